// Prepare: where standing pay comes from and what changes it, the rows listed without being
// prepared, the rows the engine refuses, and the flags against last month.
#include "masterdata/employee_records.h"
#include "payrun_fixture.h"
#include "support/payroll_fixture.h"

#include <gtest/gtest.h>

namespace ems::test {
namespace {

namespace pr = ems::payrun;

const Session clerk{"clerk"};

void add_row(const std::string& code, const std::string& month, const std::string& year,
             const std::string& salary, const std::string& absent, const std::string& allowance,
             const std::string& deduction = "0", const std::string& zakat = "0") {
    sql("insert into emp_payroll (e_id, month, year, basic_salary, absent_days, convence, "
        "deduction, zakat, overtime, epf, itax) values (?, ?, ?, ?, ?, ?, ?, ?, '0', '0', '0')",
        {code, month, year, salary, absent, allowance, deduction, zakat});
}

TEST(PayRunStanding, TakenFromTheLatestWholeMonthPayslipElseTheEmployeeRowAndNeverFollowsOne) {
    WorkDir work;
    add_employee({"S1", "Siti", "2024-06-10", "", "Active", "9999", true});
    add_employee({"S2", "Sam", "2020-01-01", "", "Active", "2500", true});
    add_row("S1", "Jun", "2024", "2100", "0", "0");              // joined inside that month
    add_row("S1", "Jul", "2024", "3000", "0", "100");            // whole, but older
    add_row("S1", "Nov", "2025", "3200", "", "150", "20", "30"); // whole: the one taken
    add_row("S1", "Dec", "2025", "3300", "2", "150");            // unpaid days
    add_row("S1", "Bonus", "2025", "6000", "0", "0");            // a Bonus is no month's pay
    // S3's last whole month lies years back, before two recent months with unpaid days.
    add_employee({"S3", "Suri", "2015-01-01", "", "Active", "9999", true});
    add_row("S3", "Jun", "2021", "2900", "0", "0");
    add_row("S3", "Nov", "2025", "3100", "1", "0");
    add_row("S3", "Dec", "2025", "3100", "2", "0");
    auto db = open_db();
    pr::Run run = pr::prepare(db, clerk, "Jan", "2026");
    const pr::Standing s1 = row_in(run, "S1").standing;
    EXPECT_EQ(s1.taken_from, "Nov 2025 payslip");
    EXPECT_EQ((std::vector<std::string>{s1.basic_salary, s1.convence, s1.deduction, s1.zakat}),
              (std::vector<std::string>{"3200.00", "150.00", "20.00", "30.00"}));
    // January compares with the previous December: S1's gross then was RM3,300 and RM150.
    EXPECT_EQ(row_in(run, "S1").previous_gross, std::optional<pr::Sen>(345000));
    EXPECT_EQ(row_in(run, "S3").standing.taken_from, "Jun 2021 payslip");
    EXPECT_EQ(row_in(run, "S3").standing.basic_salary, "2900.00");
    EXPECT_EQ(row_in(run, "S2").standing.taken_from, "employee row");
    EXPECT_EQ(row_in(run, "S2").standing.basic_salary, "2500.00");

    // The payslip window's Update of a Bonus rewrites the employee row with the bonus: the
    // standing pay stays, and nothing is flagged (no employee master change).
    sql("update emp_salary set basic_salary = '6000', convence = '0' where e_id = 'S1'");
    pr::confirm_all_standing(db, clerk, {"S1", "S2"});
    run = pr::prepare(db, clerk, "Jan", "2026");
    EXPECT_EQ(row_in(run, "S1").row[payslip::basic_salary], "3200.00");
    EXPECT_TRUE(row_in(run, "S1").ready());

    // The employee master changes S2's salary: held with both figures until the clerk picks one.
    masterdata::EmployeeFields f;
    f.e_id = "S2";
    f.name = "Sam";
    f.doj = "2020-01-01";
    f.basic_salary = "2700";
    f.status = "Active";
    std::optional<LoadedRow> none;
    ASSERT_FALSE(masterdata::update_employee(f, none, Session{"hr"}));
    run = pr::prepare(db, clerk, "Jan", "2026");
    const pr::RunRow& s2 = row_in(run, "S2");
    EXPECT_FALSE(s2.ready());
    EXPECT_TRUE(mentions(s2.holds, "the employee master's salary is 2700, the standing salary "
                                   "2500.00: pick one"));
    ASSERT_EQ(s2.master_salary, std::optional<std::string>("2700"));
    ASSERT_FALSE(pr::confirm_standing(db, clerk, "S2", *s2.master_salary));
    run = pr::prepare(db, clerk, "Jan", "2026");
    EXPECT_TRUE(row_in(run, "S2").ready());
    EXPECT_EQ(row_in(run, "S2").row[payslip::basic_salary], "2700.00");
    // Keeping the standing figure instead is a confirmation too; both are recorded.
    EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Pay Run / Standing pay' and "
                     "uid = 'clerk' and changes like '%\"basic_salary\":\"2700.00\"%'"),
              "1");

    // Standing pay typed in the Pay Run: kept as ringgit and sen, recorded, refused when no
    // amount.
    EXPECT_TRUE(pr::save_standing(db, clerk, "S1", {"3,300", "150", "20", "30", {}}));
    ASSERT_FALSE(pr::save_standing(db, clerk, "S1", {"3300", "150", "", "30", {}}));
    run = pr::prepare(db, clerk, "Jan", "2026");
    EXPECT_EQ(row_in(run, "S1").standing.basic_salary, "3300.00");
    EXPECT_EQ(row_in(run, "S1").standing.deduction, "0.00");
    EXPECT_EQ(row_in(run, "S1").standing.taken_from, "Pay Run");
}

TEST(PayRunListing, RowsNotPreparedRefusedOrFlaggedCarryTheirReasons) {
    WorkDir work;
    add_employee({"A1", "Ann", "2020-01-01", "", "Active", "3000", true});
    add_employee({"D1", "Dup", "2020-01-01", "", "Active", "3000", true});
    add_employee({"D1", "Dup again", "2020-01-01", "", "Active", "3000", false});
    add_employee({"R1", "Ron", "2020-01-01", "31/03/2026", "Active", "3000", true});
    add_employee({"B1", "Bad", "2020-01-01", "", "Active", "3000", true});
    add_employee({"L1", "Late", "2026-04-01", "", "Active", "3000", true}); // joins after March
    add_employee({"G1", "Gone", "2020-01-01", "2026-02-28", "Active", "3000", true});
    add_employee({"M1", "Mini", "2020-01-01", "", "Active", "1500", true});
    // A1 paid January only; B1's January holds an income tax that is no amount.
    add_row("A1", "Jan", "2026", "3000", "0", "0");
    sql("insert into emp_payroll (e_id, month, year, basic_salary, itax) values ('B1', 'Jan', "
        "'2026', '3000', 'abc')");
    auto db = open_db();
    const pr::Run run = pr::prepare(db, clerk, "Mar", "2026");

    EXPECT_EQ(row_in(run, "D1").kind, pr::RowKind::unprepared);
    EXPECT_TRUE(mentions(row_in(run, "D1").holds, "held by 2 employee rows"));
    EXPECT_EQ(row_in(run, "R1").kind, pr::RowKind::unprepared);
    EXPECT_TRUE(mentions(row_in(run, "R1").holds, "D/Resign \"31/03/2026\" is not a date"));
    for (const char* code : {"L1", "G1"})
        EXPECT_THROW(row_in(run, code), std::runtime_error) << code;

    EXPECT_TRUE(mentions(row_in(run, "A1").flags, "no payslip for February"));
    EXPECT_TRUE(mentions(row_in(run, "M1").flags, "no payslip for January, February"));
    // The engine refuses B1: held with its reason, never posted.
    const pr::RunRow& b1 = row_in(run, "B1");
    EXPECT_EQ(b1.kind, pr::RowKind::draft);
    EXPECT_TRUE(mentions(b1.holds, "abc")) << (b1.holds.empty() ? "" : b1.holds.back());
    // RM1,500 is below the RM1,700 of February 2025 on.
    EXPECT_TRUE(mentions(row_in(run, "M1").flags, "below the minimum wage of 1700.00"));
    EXPECT_FALSE(mentions(row_in(run, "A1").flags, "minimum wage"));

    // Standing pay confirmed counts from the next Prepare, as the window prepares again.
    pr::confirm_all_standing(db, clerk, {"A1", "B1", "M1"});
    pr::prepare(db, clerk, "Mar", "2026");
    const auto posted = pr::post(db, clerk, "Mar", "2026");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->posted, (std::vector<std::string>{"A1", "M1"}));
    EXPECT_EQ(posted->held, 1);
    EXPECT_EQ(scalar("select count(*) from emp_payroll where e_id = 'B1' and month = 'Mar'"), "0");
}

// Last month's nets of 2747.50 and 2747.80 against this month's 2472.75 (E01's February): a fall
// of 10.00% is not beyond the threshold, one of 10.01% is.
class PayRunFlags : public WindowTest {};

TEST_F(PayRunFlags, ChangesBeyondTheThresholdAndExceptionsOnlyWithItsExport) {
    add_employee({"E01", "Aina", "2020-01-06", "", "Active", "2800", true});
    add_employee({"E11", "Aziz", "2020-01-06", "", "Active", "2800", true});
    add_payroll("E01", "Jan", "2800", "308", "0", "2747.50");
    add_payroll("E11", "Jan", "2800", "308", "0", "2747.80");
    payrunClass* w = open_payrun();
    prepare_month(w, "Feb", "2026");
    w->btn_confirm_all->click();
    const pr::RunRow* e01 = w->row_of("E01");
    const pr::RunRow* e11 = w->row_of("E11");
    ASSERT_TRUE(e01 && e11);
    EXPECT_EQ(e01->row[payslip::net_salary_], "2472.75");
    EXPECT_EQ(e11->row[payslip::net_salary_], "2472.75");
    EXPECT_TRUE(e01->flags.empty()) << e01->flags.front();
    EXPECT_EQ(e11->flags, std::vector<std::string>{"net -10.01% on last month"});

    auto shown_codes = [&] {
        std::vector<std::string> codes;
        for (int i = 0; i < w->PayrunTable->row_count(); ++i)
            codes.push_back(w->PayrunTable->row_stored(i)[0]);
        std::sort(codes.begin(), codes.end());
        return codes;
    };
    EXPECT_EQ(shown_codes(), (std::vector<std::string>{"E01", "E11"}));
    w->chk_exceptions_only->click();
    EXPECT_EQ(shown_codes(), std::vector<std::string>{"E11"});
    // Save to Excel writes what the table shows, through the shared export.
    dialogs->file_names.push_back(QString::fromStdString((work.path() / "draft.xlsx").string()));
    w->btn_excel->click();
    const Workbook book = read_xlsx((work.path() / "draft.xlsx").string());
    ASSERT_EQ(book.rows.size(), 2u);
    EXPECT_EQ(book.rows[0][0].value.toString(), "e_id");
    EXPECT_EQ(book.rows[1][0].value.toString(), "E11");
    EXPECT_EQ(book.rows[1][3].value.toString(), "net -10.01% on last month");
    w->chk_exceptions_only->click();
    EXPECT_EQ(shown_codes().size(), 2u);

    // The totals beside last month's: nets 4945.50 against 5495.30.
    EXPECT_TRUE(w->lbl_totals->text().contains("net 4945.50"))
        << w->lbl_totals->text().toStdString();
    EXPECT_TRUE(w->lbl_previous_totals->text().contains("net 5495.30"))
        << w->lbl_previous_totals->text().toStdString();
}

// Prepared on Monday, reviewed on Tuesday: a new Prepare keeps the clerk's entries and the draft
// table holds what will be posted; Discard forgets them.
TEST(PayRunDraft, KeptWithItsEntriesUntilDiscarded) {
    WorkDir work;
    make_company();
    auto db = open_db();
    pr::prepare(db, clerk, "Feb", "2026");
    ASSERT_FALSE(pr::set_entry(db, "Feb", "2026", "E04", "absent_days", "3"));
    EXPECT_TRUE(pr::set_entry(db, "Feb", "2026", "E04", "absent_days", "1.5")); // whole days
    EXPECT_TRUE(pr::set_entry(db, "Feb", "2026", "E04", "convence", "2,00"));
    EXPECT_TRUE(pr::set_entry(db, "Feb", "2026", "E99", "convence", "200"));
    EXPECT_TRUE(pr::has_draft(db, "Feb", "2026"));

    const pr::Run again = pr::prepare(db, clerk, "Feb", "2026");
    EXPECT_EQ(row_in(again, "E04").entries.at("absent_days"), "3");
    EXPECT_EQ(row_in(again, "E04").row[payslip::basic_salary], "2500.00");
    EXPECT_EQ(scalar("select basic_salary || ' ' || absent_days || ' ' || net_salary from "
                     "payrun_draft where e_id = 'E04'"),
              "2500.00 3 " + row_in(again, "E04").row[payslip::net_salary_]);

    pr::discard(db, "Feb", "2026");
    EXPECT_FALSE(pr::has_draft(db, "Feb", "2026"));
    EXPECT_TRUE(row_in(pr::prepare(db, clerk, "Feb", "2026"), "E04").entries.empty());
}

} // namespace
} // namespace ems::test
