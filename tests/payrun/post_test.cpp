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

// Beside a window that keeps the file open, the -wal file only starts over once its frames are
// copied into the database: Post copies them after its commit, so the next write goes to the
// start of the -wal file instead of after the month's frames.
TEST(PayRunPost, CheckpointsAfterItsCommitSoTheNextWriteStartsTheWalFileOver) {
    WorkDir work;
    prepare_ready_month();
    auto beside = open_db();
    const auto wal_size = [] { return fs::file_size(std::string(db_file_name) + "-wal"); };
    {
        auto db = open_db();
        ASSERT_TRUE(pr::post(db, clerk, "Feb", "2026"));
    }
    const auto after_post = wal_size();
    ASSERT_GT(after_post, 0u);
    execute(
        beside,
        "insert into payrun_pay_date (month, year, pay_date) values ('Mar', '2026', '27-03-2026')");
    EXPECT_EQ(wal_size(), after_post);
    // The checkpoint took nothing of the Post away.
    EXPECT_EQ(february_rows(), "8");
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

// The month shown gets its pay date, read back when the month is shown again, and its payment
// list into the folder chosen: the posted net pay of those with a bank account, the others
// listed to mend.
TEST_F(PayRunPostWindow, SavesThePayDateOfTheMonthShownAndWritesItsPaymentList) {
    prepare_ready_month();
    payrunClass* w = open_payrun();
    prepare_month(w, "Feb", "2026");
    dialogs->answers.push_back(true);
    w->btn_post->click();
    ASSERT_EQ(february_rows(), "8");

    type_in(w->var_pay_date, "30-02-2026");
    w->btn_save_pay_date->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_TRUE(dialogs->last().text.contains("DD-MM-YYYY")) << dialogs->last().text.toStdString();
    EXPECT_EQ(scalar("select count(*) from payrun_pay_date"), "0");
    type_in(w->var_pay_date, "27-02-2026");
    w->btn_save_pay_date->click();
    EXPECT_EQ(dialogs->last().title, title_success);
    EXPECT_EQ(scalar("select month || ' ' || year || ' ' || pay_date from payrun_pay_date"),
              "Feb 2026 27-02-2026");
    EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Pay Run / Pay date'"), "1");
    w->var_month->setCurrentText("Mar");
    EXPECT_EQ(w->var_pay_date->text(), "");
    w->var_month->setCurrentText("Feb");
    EXPECT_EQ(w->var_pay_date->text(), "27-02-2026");

    sql("insert into emp_details (e_id, bank, account_no) values ('E01', 'Maybank', "
        "'0114022330987'), ('E10', 'CIMB Bank', '0000561234')");
    const fs::path bank = fs::current_path() / "bank";
    fs::create_directory(bank);
    dialogs->file_names.push_back(QString::fromStdString(bank.string()));
    w->btn_payment_list->click();
    // Partly written is no success: the rows to mend are named.
    const QString said = dialogs->last().text;
    EXPECT_EQ(dialogs->last().title, title_error);
    const std::string paid =
        scalar("select printf('%.2f', sum(net_salary)) from emp_payroll where month = 'Feb' and "
               "year = '2026' and e_id in ('E01', 'E10')");
    EXPECT_TRUE(said.contains(QString::fromStdString("2 payments, RM " + paid + " in all")))
        << said.toStdString() << " " << paid;
    for (const char* code : {"E02", "E03", "E04", "E05", "E06", "E07"})
        EXPECT_TRUE(said.contains(QString(code) + ": no bank")) << code << said.toStdString();
    const fs::path csv = bank / "payment_list_Feb_2026.csv";
    ASSERT_TRUE(fs::exists(csv));
    EXPECT_EQ(file_mode(csv), 0600u);
    EXPECT_NE(file_text(csv).find("E10,Jamal,900101-14-5678,CIMB Bank,0000561234,"),
              std::string::npos)
        << file_text(csv);
    EXPECT_TRUE(fs::exists(bank / "payment_list_Feb_2026.xlsx"));

    // Written again only when the clerk says so.
    const auto before = file_text(csv);
    sql("delete from emp_details where e_id = 'E10'");
    dialogs->file_names.push_back(QString::fromStdString(bank.string()));
    dialogs->answers.push_back(false);
    w->btn_payment_list->click();
    EXPECT_TRUE(dialogs->last().text.contains("already in")) << dialogs->last().text.toStdString();
    EXPECT_EQ(file_text(csv), before);
    dialogs->file_names.push_back(QString::fromStdString(bank.string()));
    dialogs->answers.push_back(true);
    w->btn_payment_list->click();
    EXPECT_TRUE(dialogs->last().text.contains("1 payment,")) << dialogs->last().text.toStdString();
    EXPECT_EQ(file_text(csv).find("E10,"), std::string::npos);
    delete w;
}

} // namespace
} // namespace ems::test
