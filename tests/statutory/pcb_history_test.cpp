// The year so far that PCB reads from emp_payroll, and the remuneration setting.
#include "outcome_support.h"
#include "statutory/pcb.h"
#include "workdir.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace ems::statutory {
namespace {

using test::ok;

using test::sql;

const WagesRule default_columns = {{"basic_salary", "convence", "overtime"}};

// A payroll row of E1 (or another code); NULL where a value is not given.
void row(const std::string& month, const std::string& year, Value basic, Value epf, Value itax,
         Value zakat = std::nullopt, Value convence = std::nullopt, Value overtime = std::nullopt,
         const std::string& code = "E1") {
    sql("insert into emp_payroll (e_id, month, year, basic_salary, convence, overtime, epf, itax, "
        "zakat) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {code, month, year, basic, convence, overtime, epf, itax, zakat});
}

Outcome<PcbHistory> read(int month, bool bonus = false, std::optional<std::int64_t> bonus_id = {},
                         const WagesRule& columns = default_columns) {
    SQLite::Database db = open_db();
    return read_pcb_history(db, {"E1", "2025", month, bonus, bonus_id}, columns);
}

PcbHistory history(int month, bool bonus = false, std::optional<std::int64_t> bonus_id = {},
                   const WagesRule& columns = default_columns) {
    return ok(read(month, bonus, bonus_id, columns));
}

std::string refusal(int month) {
    const auto outcome = read(month);
    const auto* r = std::get_if<Refusal>(&outcome);
    return r ? r->message : "(no refusal)";
}

class PcbHistoryTest : public ::testing::Test {
protected:
    test::WorkDir work;
};

// The months before the payslip's, of the same employee and year; a row of the payslip's own
// month (an Update of it), later months, other years and other employees do not count.
TEST_F(PcbHistoryTest, EarlierMonthsOfTheYear) {
    row("Jan", "2025", "5000", "550", "110.0", "10", "200.5", "99.5");
    row("Feb", "2025", "5000.0", "550", "110.05", std::nullopt, "200.5");
    row("Mar", "2025", "7000", "770", "300");
    row("Apr", "2025", "9000", "990", "500");
    row("Jan", "2024", "1000", "110", "1");
    row("Jan", "2025", "1000", "110", "1", std::nullopt, std::nullopt, std::nullopt, "E2");

    const PcbHistory march = history(3);
    EXPECT_EQ(march.so_far.remuneration, 1'050'050); // 5,000 + 200.50 + 99.50 + 5,000 + 200.50
    EXPECT_EQ(march.so_far.epf, 110'000);
    EXPECT_EQ(march.so_far.pcb, 22'005);
    EXPECT_EQ(march.so_far.zakat, 1'000);
    EXPECT_EQ(march.so_far.months, (std::vector<std::string>{"Jan", "Feb"}));
    EXPECT_EQ(march.so_far.bonuses, 0);
    EXPECT_FALSE(march.month_remuneration);

    const PcbHistory january = history(1);
    EXPECT_EQ(january.so_far.remuneration, 0);
    EXPECT_TRUE(january.so_far.months.empty());

    EXPECT_EQ(history(12).so_far.pcb, 22'005 + 30'000 + 50'000);
}

// Rows stored out of month order still count by their month name.
TEST_F(PcbHistoryTest, MonthOrderNotStorageOrder) {
    row("Mar", "2025", "7000", "770", "300");
    row("Jan", "2025", "5000", "550", "110");
    row("Feb", "2025", "5000", "550", "110");
    const PcbHistory april = history(4);
    EXPECT_EQ(april.so_far.pcb, 52'000);
    EXPECT_EQ(april.so_far.months, (std::vector<std::string>{"Jan", "Feb", "Mar"}));
    EXPECT_EQ(history(3).so_far.pcb, 22'000);
}

// A Bonus row belongs to the month of the Jan..Dec row stored last before it; it counts for the
// later months, and for a Bonus payslip of its own month when stored before that payslip.
TEST_F(PcbHistoryTest, BonusRows) {
    row("Jan", "2025", "5000", "550", "110");
    row("Bonus", "2025", "3000", "330", "400"); // id 2, January's
    row("Feb", "2025", "5000", "550", "110");
    row("Bonus", "2025", "2000", "220", "250"); // id 4, February's
    row("Bonus", "2025", "1000", "110", "100"); // id 5, February's

    EXPECT_EQ(history(2).so_far.pcb, 11'000 + 40'000);
    EXPECT_EQ(history(2).so_far.bonuses, 1);
    EXPECT_EQ(history(3).so_far.pcb, 11'000 + 40'000 + 11'000 + 25'000 + 10'000);
    EXPECT_EQ(history(3).so_far.bonuses, 3);

    // The stored Bonus payslip id 5, of February: January, its bonus and the bonus stored
    // before it count; February's salary row is its Y1 and K1.
    const PcbHistory bonus5 = history(2, true, 5);
    EXPECT_EQ(bonus5.so_far.pcb, 11'000 + 40'000 + 25'000);
    EXPECT_EQ(bonus5.so_far.remuneration, 500'000 + 300'000 + 200'000);
    EXPECT_EQ(bonus5.month_remuneration, 500'000);
    EXPECT_EQ(bonus5.month_epf, 55'000);
    // The stored Bonus id 4: not itself, not the one stored after it.
    EXPECT_EQ(history(2, true, 4).so_far.pcb, 11'000 + 40'000);
    // A new Bonus payslip of February: every bonus stored in February counts.
    EXPECT_EQ(history(2, true).so_far.pcb, 11'000 + 40'000 + 25'000 + 10'000);
    // A Bonus row before any month of the year belongs to no month: its tax cannot be placed,
    // and every payslip of the year is refused, naming it, until it is mended.
    sql("delete from emp_payroll");
    row("Bonus", "2025", "3000", "330", "400");
    row("Jan", "2025", "5000", "550", "110");
    for (int month : {1, 2, 12})
        EXPECT_NE(refusal(month).find("Bonus payroll row 1 of 2025 of employee 'E1' belongs to no "
                                      "month"),
                  std::string::npos)
            << refusal(month);
}

// NULL and empty count as nothing; any other amount the stored-amount rule refuses (negative
// ones too) refuses, naming the row's month and year and the column, but only in a row that
// counts.
TEST_F(PcbHistoryTest, AmountsThatAreNotNumbers) {
    row("Jan", "2025", std::nullopt, std::nullopt, std::nullopt);
    row("Feb", "2025", "5000", "abc", "110");
    row("Apr", "2025", "5000", "550", "x");
    EXPECT_EQ(history(2).so_far.remuneration, 0);
    EXPECT_EQ(refusal(3), "PCB cannot be worked out: the payroll row of Feb 2025 holds \"abc\" "
                          "in epf, which is not an amount.");
    // Empty and blank are nothing, as every reader takes them.
    sql("update emp_payroll set itax = ' ', basic_salary = '' where month = 'Jan'");
    EXPECT_EQ(history(2).so_far.pcb, 0);
    sql("update emp_payroll set epf = '550' where month = 'Feb'");
    EXPECT_EQ(history(4).so_far.pcb, 11'000);
    EXPECT_EQ(refusal(5), "PCB cannot be worked out: the payroll row of Apr 2025 holds \"x\" in "
                          "itax, which is not an amount.");

    struct Case {
        const char* column;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"itax", "-45.00"},        {"convence", "1,000"}, {"overtime", "nan"}, {"zakat", "80.255"},
        {"basic_salary", "1e300"}, {"epf", "1e2"},        {"itax", "inf"},
    };
    for (const Case& c : cases) {
        sql("delete from emp_payroll");
        row("Jan", "2025", "5000", "550", "110");
        sql(std::string("update emp_payroll set ") + c.column + " = ?", {c.value});
        const std::string text = refusal(2);
        EXPECT_NE(text.find("of Jan 2025"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(" in ") + c.column + ","), std::string::npos) << text;
    }
}

TEST_F(PcbHistoryTest, RowWithoutAMonthRefuses) {
    row("Jan", "2025", "5000", "550", "110");
    row("Select", "2025", "5000", "550", "110");
    EXPECT_EQ(refusal(6), "PCB cannot be worked out: the payroll row 2 of 2025 has the month "
                          "\"Select\", so the tax it deducted cannot be placed in the year.");
}

// The remuneration counted is the setting's columns.
TEST_F(PcbHistoryTest, RemunerationColumns) {
    row("Jan", "2025", "5000", "550", "10", std::nullopt, "300", "200");
    EXPECT_EQ(history(2).so_far.remuneration, 550'000);
    EXPECT_EQ(history(2, false, {}, {{"basic_salary"}}).so_far.remuneration, 500'000);
    EXPECT_EQ(history(2, false, {}, {{"overtime", "convence"}}).so_far.remuneration, 50'000);
    // A rule names only the payslip's amount columns; any other name never reaches the SQL.
    SQLite::Database db = open_db();
    EXPECT_THROW(read_pcb_history(db, {"E1", "2025", 2, false, {}}, {{"epf"}}),
                 std::invalid_argument);
}

TEST_F(PcbHistoryTest, SettingFromSettingsFile) {
    EXPECT_EQ(ok(read_pcb_remuneration()).columns, default_columns.columns);
    {
        QSettings s("settings.ini", QSettings::IniFormat);
        s.setValue(pcb_remuneration_key, "basic_salary + overtime");
    }
    EXPECT_EQ(ok(read_pcb_remuneration()).columns,
              (std::vector<std::string>{"basic_salary", "overtime"}));
    {
        QSettings s("settings.ini", QSettings::IniFormat);
        s.setValue(pcb_remuneration_key, "basic_salary+tips");
    }
    const auto refused = read_pcb_remuneration();
    ASSERT_TRUE(std::holds_alternative<Refusal>(refused));
    EXPECT_NE(std::get<Refusal>(refused).message.find("statutory/pcb_remuneration"),
              std::string::npos);
}

// The whole year's rows of every employee at once, as a month's run reads them.
TEST_F(PcbHistoryTest, YearRowsOfEveryEmployee) {
    row("Jan", "2025", "5000", "550", "110");
    row("Jan", "2025", "4000", "440", "90", std::nullopt, std::nullopt, std::nullopt, "E2");
    row("Feb", "2025", "5000", "550", "110");
    row("Jan", "2024", "1", "1", "1");
    SQLite::Database db = open_db();
    const auto rows = read_pcb_year_rows(db, "2025", default_columns);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows.at("E1").size(), 2u);
    EXPECT_EQ(rows.at("E1")[1].month, "Feb");
    const PcbHistory e1 =
        ok(pcb_history_from_rows(rows.at("E1"), {"E1", "2025", 3, false, {}}, default_columns));
    EXPECT_EQ(e1.so_far.pcb, 22'000);
}

} // namespace
} // namespace ems::statutory
