// Which payroll rows the agency files take, from a fixture month in a real ems.db, written and
// compared with the records built from the agencies' field tables.
#include "statutory/agency_rows.h"
#include "statutory/employer.h"

#include "agency_fixture.h"
#include "statutory/skbbk.h"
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

    // Made in April 2024: version 1.0.
    auto perkeso = write_perkeso({2024, 4, 10}, march, {numbers.perkeso_code, numbers.ssm_no},
                                 records.perkeso);
    ASSERT_TRUE(perkeso.refusals.empty()) << refusal_lines(perkeso.refusals);
    EXPECT_EQ(crlf_lines(perkeso.bytes), expected_perkeso_march("1.0"));

    auto epf = write_epf(*epf_layout_for(march), records.epf);
    ASSERT_TRUE(epf.refusals.empty()) << refusal_lines(epf.refusals);
    EXPECT_EQ(crlf_lines(epf.bytes), expected_epf_march());
}

// The stored SOCSO deduction reaches PERKESO's file in its two parts: the row's own split where
// its record matches, else the schedule's SKBBK for the row's wages (RM1,650: 12.35) with the
// rest as the first-category share; a row below the SKBBK figure is listed to mend.
TEST_F(AgencyRows, TheSocsoDeductionIsSplitByItsRecordElseByTheSchedule) {
    sql("insert into emp_payroll (id, e_id, name, proof_id, month, year, basic_salary, overtime, "
        "socso, socsoempr, sip, sipempr) values "
        "(1, 'R1', 'Recorded', '900101015555', 'Jan', '2027', '1600', '50', '20.60', '28.85', "
        "'3.30', '3.30'), "
        "(2, 'R2', 'Typed', '', 'Jan', '2027', '1600', '50', '20.60', '', '', ''), "
        "(3, 'R3', 'Changed', '', 'Jan', '2027', '1600', '50', '21.00', '', '', ''), "
        "(4, 'R4', 'Short', '', 'Jan', '2027', '1600', '50', '8.25', '', '', ''), "
        "(5, 'R5', 'Before', '900101015555', 'May', '2026', '1600', '50', '8.25', '28.85', "
        "'3.30', '3.30')");
    {
        auto db = open_db();
        record_split(db, 1, SocsoSplit{"20.60", 1000}); // kept as recorded
        record_split(db, 3, SocsoSplit{"21.00", 1235});
    }
    sql("update emp_payroll set socso = '20.85' where id = 3"); // typed over since
    auto db = open_db();
    const auto jan = select_month(db, {2027, 1}, default_wages());
    ASSERT_EQ(jan.perkeso.size(), 4u);
    const std::vector<std::pair<Amounts, Amounts>> parts = {
        {{"10.60"}, {"10.00"}}, {{"8.25"}, {"12.35"}}, {{"8.50"}, {"12.35"}}, {{"0.00"}, {"8.25"}}};
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(jan.perkeso[i].socso_employee, parts[i].first) << jan.perkeso[i].code;
        EXPECT_EQ(jan.perkeso[i].skbbk_employee, parts[i].second) << jan.perkeso[i].code;
    }
    // The row to mend blocks the PERKESO file alone, which is the file that needs its split.
    EXPECT_TRUE(jan.faults.empty());
    ASSERT_EQ(jan.perkeso_faults.size(), 1u);
    EXPECT_EQ(jan.perkeso_faults[0].code, "R4");
    EXPECT_NE(jan.perkeso_faults[0].reason.find("below the SKBBK share of 12.35"),
              std::string::npos)
        << jan.perkeso_faults[0].reason;

    const auto may = select_month(db, {2026, 5}, default_wages());
    ASSERT_EQ(may.perkeso.size(), 1u);
    EXPECT_EQ(may.perkeso[0].socso_employee, (Amounts{"8.25"}));
    EXPECT_EQ(may.perkeso[0].skbbk_employee, (Amounts{"0.00"}));
    EXPECT_TRUE(may.faults.empty());

    // Both months' files made today, by version 2.0's field table.
    const FileDay today{2027, 1, 4};
    const PerkesoEmployer employer{"B3200012345X", "202001012345"};
    const std::vector<PerkesoEmployee> recorded = {jan.perkeso[0]};
    const auto jan_file = write_perkeso(today, {2027, 1}, employer, recorded);
    ASSERT_TRUE(jan_file.refusals.empty()) << refusal_lines(jan_file.refusals);
    EXPECT_EQ(crlf_lines(jan_file.bytes),
              std::vector<std::string>{perkeso_record(
                  "2.0", "012027",
                  {"900101015555", "Recorded", "165000", "2885", "1060", "330", "330", "1000"})});
    const auto may_file = write_perkeso(today, {2026, 5}, employer, may.perkeso);
    ASSERT_TRUE(may_file.refusals.empty()) << refusal_lines(may_file.refusals);
    EXPECT_EQ(crlf_lines(may_file.bytes),
              std::vector<std::string>{perkeso_record(
                  "2.0", "052026",
                  {"900101015555", "Before", "165000", "2885", "825", "330", "330", "0"})});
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

    // February's files take February's bonus (PCB 120.50 + 250.00), March's do not; each
    // amount as the stored-amount rule reads it.
    auto feb = select_month(db, {2024, 2}, default_wages());
    EXPECT_EQ(feb.bonus_rows, 1);
    ASSERT_EQ(feb.cp39.size(), 1u);
    EXPECT_EQ(feb.cp39[0].pcb, (Amounts{"120.50", "250.00"}));
    ASSERT_EQ(feb.perkeso.size(), 1u);
    EXPECT_EQ(feb.perkeso[0].wages, (Amounts{"3500.00", "0.00"})); // the bonus is not SOCSO wages
    auto mar = select_month(db, {2024, 3}, default_wages());
    EXPECT_EQ(mar.cp39[0].pcb, (Amounts{"120.50", "300.00"}));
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

// What the profile form refuses is refused in the files too, when it was stored some other way;
// and an amount the stored-amount rule refuses names its row, for the file that needs it.
TEST_F(AgencyRows, StoredProfileFieldsAndAmountsTheRulesRefuseAreListedForTheirFile) {
    add_agency_fixture();
    sql("UPDATE emp_statutory SET country_code = 'I|', passport_no = 'A12|34567' "
        "WHERE e_id = 'EMP001'");
    sql("UPDATE emp_payroll SET itax = '-45.00' WHERE e_id = 'EMP002' AND month = 'Mar' AND "
        "year = '2024'");
    auto db = open_db();
    auto records = select_month(db, {2024, 3}, default_wages());
    const auto has = [](const std::vector<Fault>& faults, const std::string& code,
                        const std::string& field, const std::string& part) {
        for (const auto& f : faults)
            if (f.code == code && f.field == field && f.reason.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(records.cp39_faults, "EMP001", "country code", "two letters"))
        << refusal_lines(records.cp39_faults);
    EXPECT_TRUE(has(records.cp39_faults, "EMP001", "passport number", "letters and digits"));
    EXPECT_TRUE(has(records.epf_faults, "EMP001", "passport number", "letters and digits"));
    EXPECT_TRUE(has(records.perkeso_faults, "EMP001", "passport number", "letters and digits"));
    EXPECT_TRUE(has(records.cp39_faults, "EMP002", "itax",
                    "the payroll row of Mar 2024 holds \"-45.00\" in itax, which is below zero"))
        << refusal_lines(records.cp39_faults);
    EXPECT_FALSE(has(records.epf_faults, "EMP002", "itax", "")); // EPF takes no PCB

    // A SOCSO deduction that does not read is not split: its refusal, not a split's, is listed.
    sql("UPDATE emp_payroll SET socso = '1e2' WHERE e_id = 'EMP002' AND month = 'Mar' AND "
        "year = '2024'");
    records = select_month(db, {2024, 3}, default_wages());
    EXPECT_TRUE(has(records.perkeso_faults, "EMP002", "socso", "is written with an exponent"))
        << refusal_lines(records.perkeso_faults);
    EXPECT_FALSE(has(records.perkeso_faults, "EMP002", "SKBBK employee", ""));
    EXPECT_FALSE(has(records.perkeso_faults, "EMP002", "SOCSO employee", ""));
    EXPECT_FALSE(has(records.cp39_faults, "EMP002", "socso", "")); // CP39 takes no SOCSO
}

// The employer frame's numbers and the files' are two types: a read of either that fails
// unwinds its own (once a single name, and the linker kept one destructor for both).
TEST_F(AgencyRows, EitherEmployerReadFailsInSqlitesWordsOnATableOfAnotherForm) {
    auto db = open_db();
    db.exec("DROP TABLE statutory_employer; CREATE TABLE statutory_employer (id INTEGER PRIMARY "
            "KEY, lhdn_employer_no TEXT)");
    const auto failure = [](const auto& read) {
        try {
            read();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(no failure)");
    };
    EXPECT_NE(failure([&] { read_employer(db); }).find("no such column"), std::string::npos);
    EXPECT_NE(failure([&] { read_employer_numbers(db); }).find("no such column"),
              std::string::npos);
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
