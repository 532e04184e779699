// A Bonus run: paid with a month already posted, an amount or months of standing salary, the
// engine's bonus steps, and nothing written beyond the payroll rows.
#include "payrun_fixture.h"

#include <gtest/gtest.h>

namespace ems::test {
namespace {

namespace pr = ems::payrun;

const Session clerk{"clerk"};

std::string whole_table(const std::string& table) {
    std::string out;
    Records r = rows("select * from " + table + " order by rowid");
    for (size_t i = 0; i < r.size(); ++i)
        for (int c = 0; c < r.width(); ++c)
            out += (r.is_null(i, c) ? "<NULL>" : r.text(i, c)) + "|";
    return out;
}

TEST(PayRunBonus, PaidWithAPostedMonthWritesOnlyItsPayrollRows) {
    WorkDir work;
    make_company();
    add_employee({"E12", "Kamal", "2020-01-01", "", "Active", "3000", true});
    add_payroll("E12", "Jan", "3000", "330", "0", "2600");
    auto db = open_db();
    // February of E01 and E10 posted by the Pay Run.
    pr::prepare(db, clerk, "Feb", "2026");
    pr::confirm_all_standing(db, clerk, {"E01", "E10"});
    pr::prepare(db, clerk, "Feb", "2026");
    sql("delete from payrun_draft where e_id not in ('E01', 'E10')");
    ASSERT_EQ(pr::post(db, clerk, "Feb", "2026")->posted, (std::vector<std::string>{"E01", "E10"}));

    const std::string employees_before = whole_table("emp_salary");
    const auto files_before = names_in("Salary_receipt");
    EXPECT_THROW(pr::prepare(db, clerk, "Bonus", "2026"), std::invalid_argument);
    pr::prepare(db, clerk, "Bonus", "2026", {}, "Feb");
    ASSERT_FALSE(pr::set_entry(db, "Bonus", "2026", "E10", "bonus_months", "1"));
    ASSERT_FALSE(pr::set_entry(db, "Bonus", "2026", "E01", "bonus", "1000"));
    const pr::Run run = pr::prepare(db, clerk, "Bonus", "2026", {}, "Feb");

    // E12's last payslip is January's; E02 has none this year.
    EXPECT_EQ(row_in(run, "E12").kind, pr::RowKind::unprepared);
    EXPECT_NE(row_in(run, "E12").holds.front().find("the last payslip stored is of Jan 2026"),
              std::string::npos);
    EXPECT_NE(row_in(run, "E02").holds.front().find("no payslip of Feb 2026 is posted yet"),
              std::string::npos);
    EXPECT_EQ(row_in(run, "E07").holds, std::vector<std::string>{"no bonus entered"});

    // EPF on the bonus is the month's total wages' contribution less the salary's: E10's
    // RM11,000 at 11% and 12% less RM605 and RM660; E01's RM3,800 at 11% and 13% less RM308 and
    // RM364. SOCSO and EIS take nothing on a bonus.
    struct Expected {
        const char *code, *bonus, *epf, *epfempr;
    };
    for (const auto& e : {Expected{"E10", "5500.00", "605.00", "660.00"},
                          Expected{"E01", "1000.00", "110.00", "130.00"}}) {
        const pr::RunRow& r = row_in(run, e.code);
        EXPECT_TRUE(r.ready()) << e.code << ": " << (r.holds.empty() ? "" : r.holds.front());
        EXPECT_EQ(r.row[payslip::month], "Bonus");
        EXPECT_EQ(r.row[payslip::basic_salary], e.bonus) << e.code;
        EXPECT_EQ(r.row[payslip::epf], e.epf) << e.code;
        EXPECT_EQ(r.row[payslip::epfempr], e.epfempr) << e.code;
        for (int c : {payslip::socso, payslip::socsoempr, payslip::sip, payslip::sipempr})
            EXPECT_EQ(r.row[c], "0.00") << e.code << " " << payslip::column_names()[c];
    }

    const auto posted = pr::post(db, clerk, "Bonus", "2026");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->posted, (std::vector<std::string>{"E01", "E10"}));
    EXPECT_EQ(whole_table("emp_salary"), employees_before);
    EXPECT_EQ(names_in("Salary_receipt"), files_before);
    EXPECT_EQ(scalar("select count(*) from payrun_slip"), "2"); // February's only
    EXPECT_EQ(scalar("select group_concat(e_id || ' ' || basic_salary, ', ') from (select * from "
                     "emp_payroll where month = 'Bonus' order by e_id)"),
              "E01 1000.00, E10 5500.00");
    // The year's Bonus row shows as stored.
    EXPECT_EQ(row_in(pr::prepare(db, clerk, "Bonus", "2026", {}, "Feb"), "E10").kind,
              pr::RowKind::stored);
}

class PayRunBonusWindow : public WindowTest {};

// The window's Bonus run: Paid with opens for Bonus only and names the month of every row.
TEST_F(PayRunBonusWindow, PaidWithOpensForABonusAndNamesTheMonth) {
    make_company();
    payrunClass* w = open_payrun();
    EXPECT_FALSE(w->var_paid_with->isEnabled());
    w->var_month->setCurrentText("Bonus");
    ASSERT_TRUE(w->var_paid_with->isEnabled());
    w->var_paid_with->setCurrentText("Jan");
    prepare_month(w, "Bonus", "2026");
    // January is the last month stored for E01 and E10; E07's February came after it.
    EXPECT_TRUE(mentions(w->row_of("E01")->flags, "paid with Jan 2026"));
    EXPECT_EQ(w->row_of("E01")->holds, std::vector<std::string>{"no bonus entered"});
    EXPECT_EQ(w->row_of("E07")->kind, pr::RowKind::unprepared);
    ASSERT_TRUE(w->select("E10"));
    type_in(w->entries.at("bonus"), "2000");
    w->btn_apply->click();
    EXPECT_TRUE(w->row_of("E10")->ready());
    EXPECT_EQ(w->row_of("E10")->row[payslip::basic_salary], "2000.00");
}

} // namespace
} // namespace ems::test
