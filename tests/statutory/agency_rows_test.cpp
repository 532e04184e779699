// Which payroll rows the agency files take, from a fixture month in a real ems.db, written and
// compared with the records built from the agencies' field tables.
#include "statutory/agency_rows.h"

#include "agency_fixture.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

using namespace ems;
using namespace ems::statutory;
using namespace ems::test;

namespace {

WagesRule rule(const char* key, const char* text) {
    return std::get<WagesRule>(parse_wages_rule(key, text));
}

WagesSettings default_wages() {
    return {rule(epf_wages_key, default_epf_wages), rule(socso_wages_key, default_socso_wages)};
}

const std::vector<std::string> remuneration = {"basic_salary", "convence", "overtime"};
constexpr Sen child_relief = 200000; // RM2,000 a child

class AgencyRows : public ::testing::Test {
protected:
    WorkDir dir;
};

TEST_F(AgencyRows, MonthFilesTakeTheMonthsRowsAndTheBonusThatBelongsToIt) {
    add_agency_fixture();
    auto db = open_db();
    const YearMonth march{2024, 3};
    auto numbers = read_employer_numbers(db);
    auto records = select_month(db, march, default_wages());
    EXPECT_TRUE(records.faults.empty());
    EXPECT_EQ(records.month_rows, 4);
    EXPECT_EQ(records.bonus_rows, 1);

    auto cp39 = write_cp39(*cp39_layout_for(march), march,
                           {numbers.lhdn_head_office, numbers.lhdn_branch}, records.cp39);
    ASSERT_TRUE(cp39.refusals.empty()) << refusal_lines(cp39.refusals);
    EXPECT_EQ(crlf_lines(cp39.bytes), expected_cp39_march());

    auto perkeso = write_perkeso(*perkeso_layout_for(march), march,
                                 {numbers.perkeso_code, numbers.ssm_no}, records.perkeso);
    ASSERT_TRUE(perkeso.refusals.empty()) << refusal_lines(perkeso.refusals);
    EXPECT_EQ(crlf_lines(perkeso.bytes), expected_perkeso_march());

    auto epf = write_epf(*epf_layout_for(march), records.epf);
    ASSERT_TRUE(epf.refusals.empty()) << refusal_lines(epf.refusals);
    EXPECT_EQ(crlf_lines(epf.bytes), expected_epf_march());
}

TEST_F(AgencyRows, BonusRowsGoToTheMonthThePayslipRuleGivesThem) {
    add_agency_fixture();
    auto db = open_db();
    // The payslip rule itself, for each of EMP001's Bonus rows.
    auto bonus_ids = rows("SELECT id FROM emp_payroll WHERE e_id = 'EMP001' AND month = 'Bonus' "
                          "AND year = '2024' ORDER BY id");
    ASSERT_EQ(bonus_ids.size(), 2u);
    std::vector<int> months;
    for (size_t i = 0; i < bonus_ids.size(); ++i) {
        auto m = payslip_month(db, "EMP001", "Bonus", "2024", std::stoll(bonus_ids.text(i, 0)));
        ASSERT_TRUE(std::holds_alternative<PayslipMonth>(m));
        months.push_back(std::get<PayslipMonth>(m).month.month);
    }
    EXPECT_EQ(months, (std::vector<int>{2, 3}));

    // February's files take February's bonus (PCB 120.50 + 250.00), March's do not.
    auto feb = select_month(db, {2024, 2}, default_wages());
    EXPECT_EQ(feb.bonus_rows, 1);
    ASSERT_EQ(feb.cp39.size(), 1u);
    EXPECT_EQ(feb.cp39[0].pcb, (Amounts{"120.50", "250"}));
    ASSERT_EQ(feb.perkeso.size(), 1u);
    EXPECT_EQ(feb.perkeso[0].wages, (Amounts{"3500", "0"})); // the bonus is not SOCSO wages
    auto mar = select_month(db, {2024, 3}, default_wages());
    EXPECT_EQ(mar.cp39[0].pcb, (Amounts{"120.50", "300"}));
}

TEST_F(AgencyRows, YearFileTakesEveryRowOfTheYear) {
    add_agency_fixture();
    auto db = open_db();
    auto records = select_year(db, 2024, remuneration, child_relief);
    EXPECT_TRUE(records.faults.empty());
    const auto* layout = cp8d_layout_for(2024);
    auto file = write_cp8d(*layout, records.employees);
    ASSERT_TRUE(file.refusals.empty()) << refusal_lines(file.refusals);
    EXPECT_EQ(crlf_lines(file.bytes), expected_cp8d_2024());

    auto numbers = read_employer_numbers(db);
    auto employer =
        write_cp8d_employer(*layout, 2024, {numbers.lhdn_head_office, numbers.company_name});
    EXPECT_EQ(crlf_lines(employer.bytes), std::vector<std::string>{expected_cp8d_employer_2024()});
}

// The year's stored figures fill CP8D's benefits in kind, accommodation, TP1 relief and TP1
// zakat (whole ringgit cut, zakat with its sen), and the children count by kind with the
// year's weights: in 2024 one of 18 at diploma level counts 4 and a disabled child 3, so the
// three under 18 and these two count 10, RM20,000. An earlier employer's TP1 (TP3) is not this
// employer's relief.
TEST_F(AgencyRows, YearFileShowsTheStoredClaimsAndChildrenByKind) {
    add_agency_fixture();
    auto db = open_db();
    execute(db, "insert into emp_children values ('EMP001', '0', '1', '1', '0')");
    execute(db, "insert into pcb_month values ('EMP001', '2024', 'Mar', '25.50', '400.75', "
                "'1000.00'), ('EMP001', '2024', 'Apr', '', '400.75', '')");
    execute(db, "insert into pcb_tp1 values ('EMP001', '2024', 'Mar', 'sspn', '1200.60'), "
                "('EMP001', '2024', 'Apr', 'lifestyle', '300.00'), "
                "('EMP001', '2023', 'Apr', 'lifestyle', '500.00')");
    execute(db, "insert into pcb_tp3 values ('EMP001', '2024', '9000', '990', '100', '', '999')");
    auto records = select_year(db, 2024, remuneration, child_relief);
    ASSERT_TRUE(records.faults.empty());
    auto file = write_cp8d(*cp8d_layout_for(2024), records.employees);
    ASSERT_TRUE(file.refusals.empty()) << refusal_lines(file.refusals);
    auto expected = expected_cp8d_2024();
    // ALI BIN AHMAD's fields 8, 9, 11, 12, 15 and 16.
    std::vector<std::string> ali;
    for (size_t at = 0, bar; at <= expected[0].size(); at = bar + 1) {
        bar = expected[0].find('|', at);
        if (bar == std::string::npos)
            bar = expected[0].size();
        ali.push_back(expected[0].substr(at, bar - at));
    }
    ASSERT_EQ(ali.size(), 22u);
    ali[7] = "10";
    ali[8] = "20000";
    ali[10] = "801";
    ali[11] = "1000";
    ali[14] = "1500";
    ali[15] = "25.50";
    std::string line;
    for (size_t i = 0; i < ali.size(); ++i)
        line += (i ? "|" : "") + ali[i];
    expected[0] = line;
    EXPECT_EQ(crlf_lines(file.bytes), expected);

    // A stored amount that is not one is listed for its employee.
    execute(db, "update pcb_month set zakat = 'some' where month = 'Mar'");
    records = select_year(db, 2024, remuneration, child_relief);
    ASSERT_EQ(records.faults.size(), 1u);
    EXPECT_EQ(records.faults[0].code, "EMP001");
}

TEST_F(AgencyRows, AProfileThatCannotBeReadIsListedAndAnEmptyMonthHasNoRows) {
    add_agency_fixture();
    sql("UPDATE emp_statutory SET pcb_category = '7' WHERE e_id = 'EMP001'");
    auto db = open_db();
    auto records = select_month(db, {2024, 3}, default_wages());
    ASSERT_EQ(records.faults.size(), 1u);
    EXPECT_EQ(records.faults[0].code, "EMP001");
    EXPECT_EQ(records.faults[0].field, "statutory profile");

    auto may = select_month(db, {2024, 5}, default_wages());
    EXPECT_EQ(may.month_rows + may.bonus_rows, 0);
    EXPECT_TRUE(may.cp39.empty());
}

TEST_F(AgencyRows, EmployerNumbersWithoutTheirTableAreEmpty) {
    auto db = open_db();
    db.exec("DROP TABLE IF EXISTS statutory_employer");
    auto n = read_employer_numbers(db);
    EXPECT_EQ(n.lhdn_head_office, "");
    EXPECT_EQ(n.perkeso_code, "");
    EXPECT_EQ(n.lhdn_branch, "E 1234567-08");
    EXPECT_EQ(n.company_name, "Orvalis Trading Sdn Bhd");
}

TEST(SixtiethBirthday, FromTheDobElseTheIcNumber) {
    struct Case {
        const char* dob;
        const char* ic;
        int year;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"1985-01-01", "", 2024, "2045-01-01"},
        {"1985-01-01", "700615-08-1111", 2024, "2045-01-01"}, // the D.O.B comes first
        {"", "700615-08-1111", 2024, "2030-06-15"},
        {"", "100101-01-0101", 2024, "2070-01-01"}, // born 2010
        {"", "300101-01-0101", 2024, "1990-01-01"}, // born 1930: 2030 lies ahead
        {"1964-02-29", "", 2024, "2024-02-29"},
        {"2040-02-29", "", 2024, "2100-02-28"},               // 2100 is a common year
        {"01/01/1985", "850101-14-5678", 2024, "2045-01-01"}, // not the master's form: the IC
        {"", "85010114567", 2024, ""},
        {"", "A1234567", 2024, ""},
        {"", "", 2024, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sixtieth_birthday(c.dob, c.ic, c.year), c.expected) << c.dob << " " << c.ic;
}

} // namespace
