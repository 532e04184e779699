// Closing a month as the office does it: Post February 2026, Close Month; then every window that
// would change what was filed is refused and writes nothing, until the month is reopened with a
// reason and closed again. With the database's setting on, Post waits for a second
// administrator; ems-check finds a closed month changed around the program.
#include "audit/auditlog.h"
#include "check.h"
#include "data/upgrade.h"
#include "payroll/payroll.h"
#include "payrun/closing.h"
#include "payrun_fixture.h"
#include "payslip/payslip_support.h"
#include "statutory/closed_months.h"
#include "statutory/tax_claims.h"
#include "support/audit_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace ems::test {
namespace {

namespace pr = ems::payrun;

const QString feb_closed =
    QStringLiteral("February 2026 is closed; reopen it in the Pay Run window to change it.");

// Every row of every table, as text with NULL told apart.
std::map<std::string, std::vector<std::string>> every_table() {
    std::map<std::string, std::vector<std::string>> out;
    Records names = rows("select name from sqlite_schema where type = 'table' order by name");
    for (size_t t = 0; t < names.size(); ++t) {
        Records r = rows("select * from \"" + names.text(t, 0) + "\" order by rowid");
        auto& lines = out[names.text(t, 0)];
        for (size_t i = 0; i < r.size(); ++i) {
            std::string line;
            for (int c = 0; c < r.width(); ++c)
                line += (r.is_null(i, c) ? std::string("<NULL>") : r.text(i, c)) + "|";
            lines.push_back(line);
        }
    }
    return out;
}

payrunClass* open_as(const std::string& uid) {
    auto* w = new payrunClass(nullptr, Session{uid});
    w->show();
    return w;
}

// February prepared in the window, every standing pay confirmed and E06's defaults accepted.
void prepare_ready(payrunClass* w) {
    prepare_month(w, "Feb", "2026");
    w->btn_confirm_all->click();
    ASSERT_TRUE(w->select("E06"));
    w->btn_accept_defaults->click();
}

std::string february_rows() {
    return scalar("select count(*) from emp_payroll where month = 'Feb' and year = '2026'");
}

int check_status(std::string& out) {
    std::ostringstream o, e;
    const int status = check::run({"."}, o, e);
    out = o.str();
    return status;
}

class ClosedMonth : public WindowTest {};

TEST_F(ClosedMonth, EveryWriterRefusesUntilReopenedWithAReasonAndClosedAgain) {
    make_company();
    payrunClass* run = open_as(admin_id);
    prepare_ready(run);
    dialogs->answers.push_back(true);
    run->btn_post->click();
    ASSERT_EQ(dialogs->last().text, QStringLiteral("7 payslips posted."));

    // Close: it warns of what the month check marks (E07's February was stored by hand) and asks.
    dialogs->answers.push_back(true);
    run->btn_close_month->click();
    ASSERT_GE(dialogs->shown.size(), 2u);
    const Shown& question = dialogs->shown[dialogs->shown.size() - 2];
    EXPECT_EQ(question.kind, MessageKind::Question);
    EXPECT_TRUE(question.text.contains(QStringLiteral("E07"))) << question.text.toStdString();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("February 2026 is closed."));
    EXPECT_EQ(scalar("select closed_by from month_closed where month = 'Feb' and year = '2026'"),
              admin_id);
    const std::string first_hash = scalar("select rows_sha256 from month_closed");
    EXPECT_TRUE(run->lbl_closed->text().startsWith(QStringLiteral("Closed by admin")));

    // A newcomer prepared for February, so that a Post would have a ready row.
    sql("insert into emp_salary (e_id, name, doj, dob, status, basic_salary) values ('E11', "
        "'Kamal', '2026-02-01', '1995-03-01', 'Active', '2400')");
    sql("insert into emp_statutory (e_id, citizenship, tax_resident, pcb_category, children, "
        "employment_status) values ('E11', 'Citizen', 'Yes', '1', '0', '2')");
    prepare_month(run, "Feb", "2026");
    run->btn_confirm_all->click();
    ASSERT_TRUE(run->row_of("E11"));
    ASSERT_TRUE(run->row_of("E11")->ready())
        << (run->row_of("E11")->holds.empty() ? "" : run->row_of("E11")->holds.front());

    const auto tables = every_table();
    const size_t records = log_size();
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(every_table(), tables) << what;
        EXPECT_EQ(log_size(), records) << what;
    };

    // The payslip window's Update of a February payslip.
    EmployeeSystem* slip = open_with_employee("E01");
    slip->cmb_month->setCurrentText("Feb");
    set_field(slip, payslip::year, "2026");
    set_field(slip, payslip::convence, "50.00");
    slip->btn_calculate->click();
    dialogs->answers.push_back(true);
    slip->btn_update->click();
    EXPECT_EQ(dialogs->last().text, feb_closed);
    unchanged("Update");

    // A Bonus payslip: E01's last payslip of the year is February's, so it counts there.
    slip->cmb_month->setCurrentText("Bonus");
    set_field(slip, payslip::basic_salary, "1000.00");
    slip->btn_calculate->click();
    dialogs->answers.push_back(true);
    slip->btn_update->click();
    EXPECT_EQ(dialogs->last().text,
              QStringLiteral("February 2026 is closed (the Bonus counts in it); reopen it in the "
                             "Pay Run window to change it."));
    unchanged("Bonus");

    // The register's delete of a February row.
    auto* reg = new payrollClass(nullptr);
    reg->var_searchby->setCurrentText("Month");
    type_in(reg->var_searchtxt, "Feb");
    type_in(reg->var_searchtxt_year, "2026");
    reg->btn_search->click();
    ASSERT_GT(reg->PayrollTable->row_count(), 0);
    dialogs->answers.push_back(true);
    reg->double_tap(0);
    EXPECT_EQ(dialogs->last().text, feb_closed);
    unchanged("Delete");

    // A Post into the closed month.
    dialogs->answers.push_back(true);
    run->btn_post->click();
    EXPECT_EQ(dialogs->last().text, feb_closed);
    unchanged("Post");

    // Reopen: refused without a reason, then done with one.
    run->var_month->setCurrentText("Feb");
    run->btn_reopen->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Type the reason for reopening February 2026."));
    unchanged("Reopen without a reason");
    type_in(run->var_reopen_reason, "E01's allowance was left out");
    run->btn_reopen->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("February 2026 is open again."));
    EXPECT_EQ(scalar("select count(*) from month_closed"), "0");

    slip->cmb_month->setCurrentText("Feb");
    set_field(slip, payslip::basic_salary, "2800.00");
    set_field(slip, payslip::convence, "50.00");
    slip->btn_statutory->click();
    slip->btn_calculate->click();
    dialogs->answers.push_back(true);
    slip->btn_update->click();
    EXPECT_EQ(scalar("select convence from emp_payroll where e_id = 'E01' and month = 'Feb'"),
              "50.00");

    dialogs->answers.push_back(true);
    run->btn_close_month->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("February 2026 is closed."));
    EXPECT_NE(scalar("select rows_sha256 from month_closed"), first_hash);

    // The trail: both closings, the reopening with its reason and the Update between them.
    std::vector<std::string> actions;
    for (const auto& r : log_rows())
        if (r.action.rfind("Pay Run / Close", 0) == 0 || r.action == "Pay Run / Reopen" ||
            r.action == "Payslip / Update")
            actions.push_back(r.action);
    EXPECT_EQ(actions, (std::vector<std::string>{"Pay Run / Close Month", "Pay Run / Reopen",
                                                 "Payslip / Update", "Pay Run / Close Month"}));
    for (const auto& r : log_rows()) {
        if (r.action == "Pay Run / Reopen") {
            EXPECT_NE(r.changes.find("E01's allowance was left out"), std::string::npos);
        }
    }
    auto* log = new auditlogClass(nullptr);
    log->show();
    const Records& shown = log->AuditTable->model()->records();
    int closings = 0, updates = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        for (int c = 0; c < shown.width(); ++c) {
            closings += shown.text(i, c) == "Pay Run / Close Month";
            updates += shown.text(i, c) == "Payslip / Update";
        }
    EXPECT_EQ(closings, 2);
    EXPECT_EQ(updates, 1);
    delete log;
    delete reg;
    delete slip;
    delete run;
}

TEST_F(ClosedMonth, PostWaitsForASecondAdministratorAndADraftChangedAfterwardsWaitsAgain) {
    make_company();
    add_user("second", "pw-second", "Admin");
    add_user("clerk", "pw-clerk", "User");
    payrunClass* preparer = open_as(admin_id);
    payrunClass* approver = open_as("second");
    payrunClass* clerk = open_as("clerk");

    clerk->chk_second_approval->click();
    EXPECT_TRUE(dialogs->last().text.startsWith(QStringLiteral("Only an administrator")));
    EXPECT_FALSE(clerk->chk_second_approval->isChecked());
    preparer->chk_second_approval->click();
    ASSERT_EQ(scalar("select value from ems_setting where name = 'second_approval'"), "Yes");

    prepare_ready(preparer);
    dialogs->answers.push_back(true);
    preparer->btn_post->click();
    EXPECT_TRUE(dialogs->last().text.contains(QStringLiteral("waits for another administrator")))
        << dialogs->last().text.toStdString();
    EXPECT_EQ(february_rows(), "1");

    for (payrunClass* w : {approver, clerk})
        w->var_month->setCurrentText("Feb"), type_in(w->var_year, "2026");
    preparer->btn_approve->click();
    EXPECT_TRUE(dialogs->last().text.contains(QStringLiteral("another administrator must")));
    clerk->btn_approve->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Only an administrator may approve."));
    approver->btn_approve->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Post of February 2026 approved."));
    EXPECT_EQ(scalar("select approved_by from payrun_approval"), "second");

    // The draft changes after the approval: the Post waits for a new one.
    ASSERT_TRUE(preparer->select("E04"));
    type_in(preparer->entries.at("absent_days"), "2");
    preparer->btn_apply->click();
    dialogs->answers.push_back(true);
    preparer->btn_post->click();
    EXPECT_TRUE(dialogs->last().text.contains(QStringLiteral("waits for another administrator")));
    EXPECT_EQ(february_rows(), "1");

    approver->btn_approve->click();
    dialogs->answers.push_back(true);
    preparer->btn_post->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("7 payslips posted."));
    EXPECT_EQ(february_rows(), "8");
    EXPECT_EQ(scalar("select count(*) from payrun_approval"), "0");
    EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Pay Run / Approval asked'"),
              "2");
    EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Pay Run / Approve' and uid "
                     "= 'second'"),
              "2");
    EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Pay Run / Post' and changes "
                     "like '%\"approved_by\":\"second\"%'"),
              "7");
    delete clerk;
    delete approver;
    delete preparer;
}

TEST_F(ClosedMonth, EmsCheckNamesAClosedMonthChangedAroundTheProgramButNotAnOpenOne) {
    make_company();
    auto db = open_db();
    ASSERT_FALSE(pr::close_month(db, Session{admin_id}, "Jan", "2026", {}).refusal);
    std::string out;
    EXPECT_EQ(check_status(out), 0) << out;

    // An open month changed as sqlite3 would: nothing to report.
    sql("update emp_payroll set itax = '99.00' where e_id = 'E07' and month = 'Feb'");
    EXPECT_EQ(check_status(out), 0) << out;

    // Each part of what a closing covers, changed in turn and put back: the rows are a finding;
    // the profiles the agency files read, which change in the program too, a note.
    struct Case {
        const char *change, *back;
        bool finding;
    };
    const std::vector<Case> cases = {
        {"update emp_payroll set itax = '99.00' where e_id = 'E01' and month = 'Jan'",
         "update emp_payroll set itax = '0' where e_id = 'E01' and month = 'Jan'", true},
        {"insert into payroll_skbbk (payroll_id, socso, skbbk_sen) select id, socso, 5 from "
         "emp_payroll where e_id = 'E05' and month = 'Jan'",
         "delete from payroll_skbbk", true},
        // A Bonus row that the one Bonus-month rule places in January.
        {"insert into emp_payroll (e_id, month, year, basic_salary) values ('E03', 'Bonus', "
         "'2026', '500')",
         "delete from emp_payroll where month = 'Bonus'", true},
        {"update emp_statutory set pcb_category = '2' where e_id = 'E04'",
         "update emp_statutory set pcb_category = '1' where e_id = 'E04'", false},
        {"update emp_salary set proof_id = '900101-14-0000' where e_id = 'E01'",
         "update emp_salary set proof_id = '900101-14-5678' where e_id = 'E01'", false},
    };
    for (const auto& c : cases) {
        sql(c.change);
        EXPECT_EQ(check_status(out), c.finding ? 1 : 0) << c.change << "\n" << out;
        const std::string said =
            c.finding ? "finding: the closed month January 2026 no longer holds"
                      : "note: the profiles or employee details that the agency files of the "
                        "closed month January 2026 read changed";
        EXPECT_NE(out.find(said), std::string::npos) << c.change << "\n" << out;
        sql(c.back);
        EXPECT_EQ(check_status(out), 0) << c.back << "\n" << out;
        EXPECT_EQ(out.find("January 2026"), std::string::npos) << c.back << "\n" << out;
    }
}

TEST_F(ClosedMonth, ABonusRunPaidWithAClosedMonthPostsNothing) {
    make_company();
    auto db = open_db();
    const Session clerk{admin_id};
    // February of E01 and E10 posted, then closed.
    pr::prepare(db, clerk, "Feb", "2026");
    pr::confirm_all_standing(db, clerk, {"E01", "E10"});
    pr::prepare(db, clerk, "Feb", "2026");
    sql("delete from payrun_draft where e_id not in ('E01', 'E10')");
    ASSERT_EQ(pr::post(db, clerk, "Feb", "2026")->posted.size(), 2u);
    ASSERT_FALSE(pr::close_month(db, clerk, "Feb", "2026", {}).refusal);

    pr::prepare(db, clerk, "Bonus", "2026", {}, "Feb");
    ASSERT_FALSE(pr::set_entry(db, "Bonus", "2026", "E01", "bonus", "1000"));
    const auto tables = every_table();
    const size_t records = log_size();
    const auto result = pr::post(db, clerk, "Bonus", "2026");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->refusal, "February 2026 is closed (the Bonus counts in it); reopen it in the "
                               "Pay Run window to change it.");
    EXPECT_TRUE(result->posted.empty());
    EXPECT_EQ(every_table(), tables);
    EXPECT_EQ(log_size(), records);
}

TEST_F(ClosedMonth, CloseAndReopenWaitForASecondAdministratorOfTheMonthAsItIs) {
    make_company();
    add_user("second", "pw-second", "Admin");
    auto db = open_db();
    const Session preparer{admin_id}, approver{"second"};
    // Rows changed while the agency files were being written: no closing on their digests.
    const std::string seen = pr::month_digest(db, "Jan", "2026");
    sql("update emp_payroll set zakat = '5.00' where e_id = 'E04' and month = 'Jan'");
    EXPECT_EQ(pr::close_month(db, preparer, "Jan", "2026", {}, seen).refusal,
              "January 2026 changed while its agency files were written; press Close Month "
              "again.");
    EXPECT_FALSE(statutory::closing_of(db, "Jan", "2026"));
    ASSERT_FALSE(pr::set_second_approval(db, preparer, true));

    auto closed = pr::close_month(db, preparer, "Jan", "2026", {});
    EXPECT_TRUE(closed.waiting);
    EXPECT_FALSE(statutory::closing_of(db, "Jan", "2026"));
    // The month changes before the approval: the approval asked for no longer covers it.
    sql("update emp_payroll set itax = '1.00' where e_id = 'E01' and month = 'Jan'");
    EXPECT_EQ(pr::approve(db, approver, "Jan", "2026").refusal,
              "Close Month of January 2026 changed after approval was asked for; it must be "
              "asked for again.");
    EXPECT_TRUE(pr::close_month(db, preparer, "Jan", "2026", {}).waiting);
    EXPECT_FALSE(pr::approve(db, approver, "Jan", "2026").refusal);
    closed = pr::close_month(db, preparer, "Jan", "2026", {});
    EXPECT_FALSE(closed.waiting);
    ASSERT_TRUE(statutory::closing_of(db, "Jan", "2026"));
    EXPECT_EQ(statutory::closing_of(db, "Jan", "2026")->rows_sha256,
              statutory::month_sha256(db, "Jan", "2026"));

    // A reason of blanks is none.
    EXPECT_EQ(pr::reopen_month(db, preparer, "Jan", "2026", "  ").refusal,
              "Type the reason for reopening January 2026.");
    EXPECT_TRUE(pr::reopen_month(db, preparer, "Jan", "2026", "a late claim").waiting);
    EXPECT_TRUE(statutory::closing_of(db, "Jan", "2026"));
    EXPECT_FALSE(pr::approve(db, approver, "Jan", "2026").refusal);
    EXPECT_FALSE(pr::reopen_month(db, preparer, "Jan", "2026", "a late claim").waiting);
    EXPECT_FALSE(statutory::closing_of(db, "Jan", "2026"));
    EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Pay Run / Reopen' and changes "
                     "like '%\"approved_by\":\"second\"%'"),
              "1");
}

TEST_F(ClosedMonth, ClaimsOfAClosedMonthAreRefusedAndThoseOfAnOpenOneSaved) {
    make_company();
    auto db = open_db();
    ASSERT_FALSE(pr::close_month(db, Session{admin_id}, "Jan", "2026", {}).refusal);
    const std::string jan_closed =
        "January 2026 is closed; reopen it in the Pay Run window to change it.";
    statutory::MonthTexts benefits;
    benefits.benefits_in_kind = "100.00";
    const size_t records = log_size();
    EXPECT_EQ(statutory::save_month_claims(db, "E01", "2026", 1, benefits).refusal, jan_closed);
    // E01 was paid in January with the year's TP3 as it stood; E02 joined in February.
    EXPECT_EQ(statutory::save_tp3(db, "E01", "2026", {"1000.00", "", "", "", ""}), jan_closed);
    EXPECT_EQ(log_size(), records);
    EXPECT_EQ(scalar("select count(*) from pcb_month"), "0");
    EXPECT_EQ(scalar("select count(*) from pcb_tp3"), "0");
    EXPECT_FALSE(statutory::save_month_claims(db, "E01", "2026", 2, benefits).refusal);
    EXPECT_FALSE(statutory::save_tp3(db, "E02", "2026", {"1000.00", "", "", "", ""}));
}

TEST_F(ClosedMonth, ADatabaseOfThePreviousFormUpgradedKeepsWorkingWithNoMonthClosed) {
    make_company();
    // The form before closed months: their tables gone, the version one step back.
    for (const char* t : {"month_closed", "month_closed_file", "ems_setting", "payrun_approval"})
        sql(std::string("drop table ") + t);
    sql("PRAGMA user_version = " + std::to_string(upgrade::current_form() - 1));
    {
        auto db = open_db();
        EXPECT_FALSE(statutory::closed_refusal(db, "E01", "Jan", "2026"));
        EXPECT_FALSE(pr::second_approval_required(db));
    }
    const auto report = upgrade::upgrade_database("ems.db");
    EXPECT_EQ(report.to, upgrade::current_form());
    EXPECT_EQ(scalar("select count(*) from month_closed"), "0");

    payrunClass* run = open_as(admin_id);
    prepare_ready(run);
    dialogs->answers.push_back(true);
    run->btn_post->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("7 payslips posted."));
    EXPECT_EQ(february_rows(), "8");
    delete run;
}

} // namespace
} // namespace ems::test
