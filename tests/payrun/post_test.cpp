// Post under faults: what another window or clerk stores between Prepare and Post, a full disk,
// a kill before and after the commit; and the checks that see a run left half done.
#include "check.h"
#include "data/files.h"
#include "payrun_fixture.h"
#include "support/full_disk.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace ems::test {
namespace {

namespace pr = ems::payrun;
namespace fs = std::filesystem;

const Session clerk{"clerk"};
const std::vector<std::string> drafts = {"E01", "E02", "E03", "E04", "E05", "E06", "E10"};

// February prepared, every standing pay confirmed and E06's defaults accepted: seven ready rows.
void prepare_ready_month() {
    make_company();
    auto db = open_db();
    pr::prepare(db, clerk, "Feb", "2026");
    pr::confirm_all_standing(db, clerk, drafts);
    ASSERT_FALSE(pr::set_entry(db, "Feb", "2026", "E06", "defaults", "Yes"));
    int ready = 0;
    for (const auto& r : pr::prepare(db, clerk, "Feb", "2026").rows)
        ready += r.ready();
    ASSERT_EQ(ready, 7);
}

std::string february_rows() {
    return scalar("select count(*) from emp_payroll where month = 'Feb' and year = '2026'");
}

int slip_files() {
    int n = 0;
    for (const auto& name : names_in("Salary_receipt"))
        n += name.size() > 4 && name.substr(name.size() - 4) == ".txt";
    return n;
}

std::string check_output() {
    std::ostringstream out, err;
    check::run({"."}, out, err);
    return out.str();
}

// Runs Post in a child process that ends itself at the hook, as a kill there would.
void post_killed(bool before_commit) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto db = open_db();
        pr::PostHooks hooks;
        (before_commit ? hooks.before_commit : hooks.after_commit) = [] { ::_exit(0); };
        pr::post(db, clerk, "Feb", "2026", {}, hooks);
        ::_exit(3); // the hook was not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

TEST(PayRunPost, RowsChangedElsewhereSincePrepareAreRefusedByCodeAndTheOthersStored) {
    WorkDir work;
    prepare_ready_month();
    // Another window stores E02's February; the employee master changes E04's row.
    sql("insert into emp_payroll (e_id, month, year, basic_salary) values ('E02', 'Feb', '2026', "
        "'2800')");
    sql("update emp_salary set designation = 'Supervisor' where e_id = 'E04'");
    auto db = open_db();
    const auto result = pr::post(db, clerk, "Feb", "2026");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->posted, (std::vector<std::string>{"E01", "E03", "E05", "E06", "E10"}));
    ASSERT_EQ(result->refused.size(), 2u);
    EXPECT_EQ(result->refused[0].first, "E02");
    EXPECT_NE(result->refused[0].second.find("stored meanwhile"), std::string::npos);
    EXPECT_EQ(result->refused[1].first, "E04");
    EXPECT_NE(result->refused[1].second.find("changed after Prepare"), std::string::npos);
    // E02 keeps the other window's row alone; E04 is not written at all.
    EXPECT_EQ(scalar("select count(*) from emp_payroll where e_id = 'E02' and month = 'Feb'"), "1");
    EXPECT_EQ(scalar("select basic_salary from emp_payroll where e_id = 'E02' and month = 'Feb'"),
              "2800");
    EXPECT_EQ(scalar("select count(*) from emp_payroll where e_id = 'E04' and month = 'Feb'"), "0");
    EXPECT_EQ(scalar("select month from emp_salary where e_id = 'E04'"), "Jan");
    EXPECT_FALSE(fs::exists("Salary_receipt/E04.txt"));
    EXPECT_TRUE(fs::exists("Salary_receipt/E05.txt"));
    // The refused rows stay in the draft; the posted ones left it.
    EXPECT_EQ(scalar("select group_concat(e_id, ' ') from (select e_id from payrun_draft order "
                     "by e_id)"),
              "E02 E04");
}

// Each posted row keeps the SKBBK part of its SOCSO figure as the fill split it, as the payslip
// window's Save records it; an overtyped SOCSO figure is no split of the engine's and gets none.
TEST(PayRunPost, EachRowKeepsItsSkbbkSplitUnlessItsSocsoWasOvertyped) {
    WorkDir work;
    prepare_ready_month();
    auto db = open_db();
    ASSERT_FALSE(pr::set_entry(db, "Feb", "2026", "E02", "socso", "9.99"));
    pr::prepare(db, clerk, "Feb", "2026");
    const auto result = pr::post(db, clerk, "Feb", "2026");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->posted.size(), 7u);
    // February 2026 is before LINDUNG 24 Jam: every split's SKBBK part is nothing, and each
    // record holds the socso text it split.
    EXPECT_EQ(scalar("select group_concat(e_id, ' ') from (select p.e_id from payroll_skbbk k "
                     "join emp_payroll p on p.id = k.payroll_id and p.socso = k.socso "
                     "where k.skbbk_sen = 0 order by p.e_id)"),
              "E01 E03 E04 E05 E06 E10");
    EXPECT_EQ(scalar("select socso from emp_payroll where e_id = 'E02' and month = 'Feb'"), "9.99");
}

TEST(PayRunPost, AFullDiskStopsTheRunBeforeTheCommitWithNothingStored) {
    WorkDir work;
    SmallTmpfs disk(work.path() / "Salary_receipt");
    EMS_REQUIRE_TMPFS(disk);
    prepare_ready_month();
    disk.fill();
    auto db = open_db();
    EXPECT_THROW(pr::post(db, clerk, "Feb", "2026"), FileError);
    EXPECT_EQ(february_rows(), "1"); // E07's, stored before
    EXPECT_EQ(scalar("select count(*) from payrun_slip"), "0");
    EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Pay Run / Post'"), "0");
    EXPECT_EQ(scalar("select count(*) from payrun_draft"), "7");
    EXPECT_EQ(slip_files(), 0);
    EXPECT_EQ(names_in("Salary_receipt"), std::vector<std::string>{".filler"})
        << "no temporary left";
}

TEST(PayRunPost, KilledBeforeTheCommitLeavesNoRowAndNoFile) {
    WorkDir work;
    prepare_ready_month();
    post_killed(true);
    EXPECT_EQ(february_rows(), "1");
    EXPECT_EQ(scalar("select count(*) from payrun_slip"), "0");
    EXPECT_EQ(slip_files(), 0);
    EXPECT_EQ(scalar("select count(*) from payrun_draft"), "7");
}

TEST(PayRunPost, KilledAfterTheCommitIsFinishedWhenThePayRunNextOpens) {
    WorkDir work;
    DialogScope dialogs;
    prepare_ready_month();
    post_killed(false);
    EXPECT_EQ(february_rows(), "8");
    EXPECT_EQ(slip_files(), 0);
    const std::string before = check_output();
    EXPECT_NE(before.find("finding: 7 payslips posted by the Pay Run have no slip file in place "
                          "yet"),
              std::string::npos)
        << before;
    EXPECT_NE(before.find("E01 (Feb 2026)"), std::string::npos) << before;

    payrunClass* w = open_payrun();
    EXPECT_EQ(slip_files(), 7);
    EXPECT_TRUE(w->lbl_notice->text().contains("7 payslips posted earlier"));
    for (const char* code : {"E01", "E10"})
        EXPECT_EQ(file_text(std::string("Salary_receipt/") + code + ".txt"),
                  scalar("select slip from payrun_slip where e_id = ?", {code}))
            << code;
    EXPECT_EQ(check_output().find("Pay Run"), std::string::npos);
    delete w;
}

class PayRunPostWindow : public WindowTest {};

// The window's own Post: it asks first, tells how many were posted and names each refused row.
TEST_F(PayRunPostWindow, AsksThenNamesTheRefusedRowsBesideTheCountPosted) {
    prepare_ready_month();
    payrunClass* w = open_payrun();
    prepare_month(w, "Feb", "2026");
    sql("insert into emp_payroll (e_id, month, year) values ('E02', 'Feb', '2026')");

    dialogs->answers.push_back(false);
    w->btn_post->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Post 7 payslips of Feb 2026?"));
    EXPECT_EQ(february_rows(), "2");

    dialogs->answers.push_back(true);
    w->btn_post->click();
    const auto texts = dialogs->texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("6 payslips posted."));
    EXPECT_EQ(texts.back(), QStringLiteral("Not posted:\nE02: a payslip of Feb 2026 was stored "
                                           "meanwhile; prepare the month again"));
    EXPECT_EQ(dialogs->last().title, title_error);
    // The window prepared again: the posted rows now show as stored.
    EXPECT_EQ(w->row_of("E01")->kind, pr::RowKind::stored);
}

} // namespace
} // namespace ems::test
