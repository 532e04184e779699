// The facts a payslip's contributions rest on, read from the database and settings.ini: the
// month (a Bonus payslip's month by the rows stored before it), the age, the statutory profile,
// the wages settings, and the whole fill the payslip window shows.
#include "outcome_support.h"
#include "statutory/contributions.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace ems::statutory {
namespace {

using test::has;
using test::ok;
using test::refusal;

class Facts : public ::testing::Test {
protected:
    test::WorkDir work;
    SQLite::Database db = open_db();
    std::string add_row(const std::string& code, const std::string& month, const std::string& year,
                        const std::string& salary = "3000", const std::string& epf = "330",
                        const std::string& epfempr = "390") {
        execute(db,
                "insert into emp_payroll (e_id, month, year, basic_salary, convence, overtime, "
                "epf, epfempr) values (?1, ?2, ?3, ?4, '0', '0', ?5, ?6)",
                {code, month, year, salary, epf, epfempr});
        return test::scalar("select max(id) from emp_payroll");
    }
};

TEST_F(Facts, MonthNamesYearsAndRefusals) {
    EXPECT_EQ(ok(payslip_month(db, "A1", "Mar", "2025")).month, (YearMonth{2025, 3}));
    EXPECT_FALSE(ok(payslip_month(db, "A1", "Dec", " 2024 ")).bonus);
    for (const char* month : {"Select", "March", "mar", ""})
        EXPECT_TRUE(has(refusal(payslip_month(db, "A1", month, "2025")), "month")) << month;
    for (const char* year : {"", "20x5", "25", "2025.0", "-2025"})
        EXPECT_TRUE(has(refusal(payslip_month(db, "A1", "Mar", year)), "year")) << year;
}

TEST_F(Facts, BonusBelongsToTheLastMonthRowStoredBeforeIt) {
    EXPECT_TRUE(has(refusal(payslip_month(db, "A1", "Bonus", "2025")), "no payslip"));
    add_row("A1", "Jan", "2025");
    const std::string feb = add_row("A1", "Feb", "2025");
    add_row("A1", "Nov", "2024"); // another year
    add_row("B2", "Jun", "2025"); // another employee
    const std::string bonus = add_row("A1", "Bonus", "2025");
    const std::string mar = add_row("A1", "Mar", "2025");

    // A Bonus payslip not yet saved: the last stored, March.
    const PayslipMonth unsaved = ok(payslip_month(db, "A1", "Bonus", "2025"));
    EXPECT_TRUE(unsaved.bonus);
    EXPECT_EQ(unsaved.month, (YearMonth{2025, 3}));
    EXPECT_EQ(unsaved.salary_row_id, std::stoll(mar));
    // The stored Bonus payslip: the last before it, February.
    const PayslipMonth stored = ok(payslip_month(db, "A1", "Bonus", "2025", std::stoll(bonus)));
    EXPECT_EQ(stored.month, (YearMonth{2025, 2}));
    EXPECT_EQ(stored.salary_row_id, std::stoll(feb));
    EXPECT_TRUE(has(refusal(payslip_month(db, "B2", "Bonus", "2024")), "no payslip"));
}

TEST(Age, FromTheDobElseTheIdentityCardElseRefused) {
    struct Case {
        const char* dob;
        const char* ic;
        YearMonth month;
        int age;
        bool from_ic;
    };
    const std::vector<Case> cases = {
        {"1980-05-01", "", {2025, 3}, 44, false},
        {"1980-05-01", "640301-10-5678", {2025, 3}, 44, false}, // the D.O.B wins
        {" 1980-05-01 ", "", {2025, 5}, 44, false},
        {"1980-05-01", "", {2025, 6}, 45, false},
        {"", "640301-10-5678", {2025, 3}, 60, true},
        {"", "640301105678", {2025, 4}, 61, true},
        {"01/05/1980", "640301-10-5678", {2025, 4}, 61, true}, // not the master window's form
        {"1980-02-30", "640301-10-5678", {2025, 4}, 61, true}, // no such day
        {"", "070815-14-1234", {2025, 9}, 18, true},           // this century
        {"", "260101-01-0001", {2025, 3}, 99, true},           // 1926: 2026 lies ahead
        {"", "000229-01-0001", {2025, 3}, 25, true},           // 2000 was a leap year
    };
    for (const auto& c : cases) {
        const AgeSource a = ok(age_for(c.dob, c.ic, c.month));
        EXPECT_EQ(a.age, c.age) << c.dob << " / " << c.ic;
        EXPECT_EQ(a.from_ic, c.from_ic) << c.dob << " / " << c.ic;
    }
    for (auto [dob, ic] : {std::pair{"", ""}, std::pair{"", "A1234567"}, std::pair{"1980", "64-03"},
                           std::pair{"", "641301-10-5678"}}) {
        EXPECT_TRUE(has(refusal(age_for(dob, ic, {2025, 3})), "D.O.B")) << dob << " / " << ic;
    }
    EXPECT_TRUE(has(refusal(age_for("2026-01-01", "", {2025, 3})), "D.O.B"));
}

TEST_F(Facts, ProfileRowDefaultsAndRefusals) {
    const ProfileRead none = ok(read_profile(db, "A1"));
    EXPECT_FALSE(none.stored);
    EXPECT_EQ(none.profile.citizenship, Citizenship::citizen);
    EXPECT_TRUE(none.profile.tax_resident);
    EXPECT_EQ(none.profile.pcb_category, 1);
    EXPECT_EQ(none.profile.children, 0);
    EXPECT_EQ(none.profile.employment_status, 2);

    execute(db,
            "insert into emp_statutory values ('A1', 'Permanent resident', 'No', '3', '4', 'Yes', "
            "'No', '5', 'Yes', 'P123', 'ID', 'Yes', 'Yes')");
    const ProfileRead row = ok(read_profile(db, "A1"));
    EXPECT_TRUE(row.stored);
    EXPECT_EQ(row.profile.citizenship, Citizenship::permanent_resident);
    EXPECT_FALSE(row.profile.tax_resident);
    EXPECT_EQ(row.profile.pcb_category, 3);
    EXPECT_EQ(row.profile.children, 4);
    EXPECT_TRUE(row.profile.disabled_self);
    EXPECT_FALSE(row.profile.disabled_spouse);
    EXPECT_EQ(row.profile.employment_status, 5);
    EXPECT_TRUE(row.profile.tax_borne_by_employer);
    EXPECT_EQ(row.profile.passport_no, "P123");
    EXPECT_EQ(row.profile.country_code, "ID");
    EXPECT_TRUE(row.profile.socso_first_at_55);
    EXPECT_TRUE(row.profile.no_eis_before_57);

    // Values outside their column's texts are refused, naming column and value.
    for (auto [column, value] :
         {std::pair{"citizenship", "citizen"}, std::pair{"tax_resident", "Y"},
          std::pair{"pcb_category", "4"}, std::pair{"children", "-1"},
          std::pair{"employment_status", "7"}}) {
        execute(db,
                "insert or replace into emp_statutory (e_id, " + std::string(column) +
                    ") values ('B2', ?1)",
                {std::string(value)});
        const std::string why = refusal(read_profile(db, "B2"));
        EXPECT_TRUE(has(why, "'" + std::string(value) + "'")) << column << ": " << why;
    }
}

TEST(Profile, ADatabaseWithoutTheTableReadsAsNoProfile) {
    test::WorkDir work;
    test::sql("drop table emp_statutory");
    auto db = open_db();
    const ProfileRead none = ok(read_profile(db, "A1"));
    EXPECT_FALSE(none.stored);
    EXPECT_EQ(none.profile.citizenship, Citizenship::citizen);
}

TEST(WagesSettings, ParsedFromSettingsIniOrTheDefaults) {
    test::WorkDir work;
    const PayslipAmounts a{300000, 50000, 12345};
    WagesSettings d = ok(read_wages_settings());
    EXPECT_EQ(d.epf.text(), "basic_salary");
    EXPECT_EQ(d.socso.text(), "basic_salary+overtime");
    EXPECT_EQ(d.epf.of(a), 300000);
    EXPECT_EQ(d.socso.of(a), 312345);

    std::ofstream("settings.ini") << "[statutory]\nepf_wages=basic_salary + convence\n"
                                     "socso_wages=basic_salary+convence+overtime\n";
    WagesSettings s = ok(read_wages_settings());
    EXPECT_EQ(s.epf.of(a), 350000);
    EXPECT_EQ(s.socso.of(a), 362345);

    // Each text of its own length: the settings reader notices a rewritten file by its size
    // and time.
    for (const char* bad : {"basic", "basic_salary+", "basic_salary+deduction", "",
                            "basic_salary+basic_salary", "basic_salary,  overtime"}) {
        std::ofstream("settings.ini") << "[statutory]\nsocso_wages=" << bad << "\n";
        const std::string why = refusal(read_wages_settings());
        EXPECT_TRUE(has(why, "statutory/socso_wages")) << bad << ": " << why;
    }
}

TEST(Ringgit, TypedAmountsAsSen) {
    struct Case {
        const char* text;
        std::optional<Sen> sen;
    };
    const std::vector<Case> cases = {
        {"3000", 300000},
        {"3000.5", 300050},
        {"3000.50", 300050},
        {" 12.07 ", 1207},
        {".5", 50},
        {"7.", 700},
        {"0", 0},
        {"2500.000", 250000},
        {"1.005", {}},
        {"-1", {}},
        {"3,000", {}},
        {"1e3", {}},
        {"", {}},
        {".", {}},
        {"abc", {}},
        {"12345678901234", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_ringgit(c.text), c.sen) << c.text;
    EXPECT_EQ(ringgit_text(300050), "3000.50");
    EXPECT_EQ(ringgit_text(5), "0.05");
}

TEST_F(Facts, FillNamesScheduleAgeAndProfile) {
    execute(db, "insert into emp_salary (e_id, name, txt1) values ('A1', 'Aminah', '3')");
    FillInputs in{"A1", "Mar", "2025", "3000", "200", "100", "1980-05-01", "", std::nullopt};
    const Fill f = ok(fill_payslip(db, in));
    // EPF on the salary (RM3,000): 390 / 330. SOCSO and EIS on salary and overtime (RM3,100,
    // the RM3,000-3,100 band).
    EXPECT_EQ(f.epf, 33000);
    EXPECT_EQ(f.epfempr, 39000);
    EXPECT_EQ(f.sip, 610);
    EXPECT_EQ(f.sipempr, 610);
    EXPECT_FALSE(f.itax.has_value());
    EXPECT_EQ(f.notice, "EPF Part A; SOCSO first category and EIS, RM6,000 ceiling (from Oct "
                        "2024). Age 44 (D.O.B). No profile: resident citizen, category 1, no "
                        "children (record says 3).");
    for (const char* part : {"EPF Third Schedule Part A (from January 2024)",
                             "SOCSO Act 4 Third Schedule, ceiling RM6,000 (from October 2024)",
                             "EIS Act 800 Second Schedule, ceiling RM6,000 (from October 2024)"})
        EXPECT_TRUE(has(f.source, part)) << f.source;

    execute(db, "insert into emp_statutory (e_id, citizenship) values ('A1', 'Non-citizen')");
    const Fill foreign = ok(fill_payslip(db, in));
    EXPECT_EQ(foreign.epf, 0); // Part F begins in October 2025
    EXPECT_EQ(foreign.sip, 0);
    EXPECT_TRUE(has(foreign.notice, "Profile: Non-citizen")) << foreign.notice;

    for (auto [change, part] :
         {std::pair{&FillInputs::salary, "Salary"}, std::pair{&FillInputs::overtime, "Overtime"}}) {
        FillInputs bad = in;
        bad.*change = "12,00";
        EXPECT_TRUE(has(refusal(fill_payslip(db, bad)), part));
    }
    FillInputs no_code = in;
    no_code.code = " ";
    EXPECT_TRUE(has(refusal(fill_payslip(db, no_code)), "Employee Code"));
    FillInputs early = in;
    early.year = "2023";
    EXPECT_TRUE(has(refusal(fill_payslip(db, early)), "January 2024"));
}

TEST_F(Facts, ADobThatContradictsTheIcNumberIsUsedAndSaidSo) {
    // IC 650830-...: born 30 August 1965; the D.O.B says 1990. The D.O.B is used (age 34 in
    // March 2025), and the notice says so and names the other date.
    FillInputs in{"A1", "Mar",        "2025",           "3000",      "0",
                  "0",  "1990-08-30", "650830-14-5678", std::nullopt};
    const Fill f = ok(fill_payslip(db, in));
    EXPECT_TRUE(has(f.notice, "Age 34 (D.O.B). The D.O.B was used; it disagrees with the Proof "
                              "ID's birth date 1965-08-30."))
        << f.notice;
    // Agreeing, or no IC number at all: nothing is said.
    for (const char* ic : {"900830-14-5678", ""}) {
        in.proof_id = ic;
        EXPECT_FALSE(has(ok(fill_payslip(db, in)).notice, "disagrees")) << ic;
    }
}

TEST_F(Facts, BonusFillTakesTheSalaryPayslipsPaidShares) {
    // The March payslip paid 203 / 172 on RM1,555.05; the bonus lifts March to RM5,655.05.
    add_row("A1", "Mar", "2025", "1555.05", "172", "203");
    FillInputs in{"A1", "Bonus", "2025", "4100", "0", "0", "1980-05-01", "", std::nullopt};
    const Fill f = ok(fill_payslip(db, in));
    EXPECT_EQ(f.epfempr, 53300);
    EXPECT_EQ(f.epf, 45500);
    EXPECT_EQ(f.socso + f.socsoempr + f.sip + f.sipempr, 0);
    EXPECT_TRUE(
        has(f.notice, "Bonus in March 2025: EPF Part A on the month's total, no SOCSO or EIS."))
        << f.notice;

    test::sql("update emp_payroll set epf = 'n/a'");
    EXPECT_TRUE(has(refusal(fill_payslip(db, in)), "\"n/a\" in epf"))
        << refusal(fill_payslip(db, in));
}

} // namespace
} // namespace ems::statutory
