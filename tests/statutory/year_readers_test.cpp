// The readers that take a whole year of every employee at once (the month check, the agency
// month files, PCB's year so far, the profiles) give what the one-employee reads give, on a
// year with Bonus rows, NULL amounts, months stored out of order, a Bonus row of no month, a
// month text that is no month and a profile that cannot be read.
#include "outcome_support.h"
#include "statutory/agency_rows.h"
#include "statutory/month_check.h"
#include "statutory/pcb.h"
#include "workdir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace ems::statutory {
namespace {

using test::sql;

const WagesRule remuneration = {{"basic_salary", "convence", "overtime"}};
const std::vector<std::string> codes = {"A1", "B2", "C3", "D4", "Z9"}; // Z9 has no row

WagesSettings default_wages() {
    return {std::get<WagesRule>(parse_wages_rule(epf_wages_key, default_epf_wages)),
            std::get<WagesRule>(parse_wages_rule(socso_wages_key, default_socso_wages))};
}

struct StoredRow {
    const char* code;
    const char* month;
    const char* year;
    Value basic, convence, overtime, epf, epfempr, socso, socsoempr, sip, sipempr, itax, zakat;
};

// In storage (id) order. A1: February before January, a Bonus after each of January and March
// (the second with NULL allowance and overtime), a row of the year before. B2: a Bonus before
// any month (it belongs to none), April with no PCB stored. D4: a row of the month "Select".
const std::vector<StoredRow> stored = {
    {"A1", "Feb", "2025", "3000", "100", "0", "330", "390", "14.75", "51.65", "5.90", "5.90",
     "120.50", "0"},
    {"A1", "Jan", "2025", "3000", "100", "0", "330", "390", "14.75", "51.65", "5.90", "5.90",
     "118.00", "0"},
    {"A1", "Bonus", "2025", "2000", "0", "0", "220", "260", {}, {}, {}, {}, "300", {}},
    {"A1",
     "Mar",
     "2025",
     "3200",
     {},
     {},
     "352",
     "416",
     "15.75",
     "55.15",
     "6.30",
     "6.30",
     "140",
     "10"},
    {"B2", "Bonus", "2025", "500", "0", "0", "55", "65", {}, {}, {}, {}, "0", {}},
    {"A1", "Bonus", "2025", "1000", {}, {}, "110", "130", {}, {}, {}, {}, "90", {}},
    {"B2", "Mar", "2025", "2500", "0", "150.5", "275", "325", "12.25", "42.85", "4.90", "4.90",
     "15", "0"},
    {"C3", "Jan", "2025", "4100", "0", "0", "451", "533", "20.25", "70.85", "8.10", "8.10", "210",
     "0"},
    {"B2", "Apr", "2025", "2500", "0", {}, "275", "325", "12.25", "42.85", "4.90", "4.90", {}, {}},
    {"D4", "Mar", "2025", "5000", "0", "0", "550", "650", "24.75", "86.65", "9.90", "9.90", "330",
     "0"},
    {"A1", "Dec", "2024", "2900", "0", "0", "319", "377", "14.25", "49.85", "5.70", "5.70", "100",
     "0"},
    {"C3", "Feb", "2025", "4100", "0", "0", "451", "533", "20.25", "70.85", "8.10", "8.10", "210",
     "0"},
    {"D4", "Select", "2025", "5000", "0", "0", "550", "650", "24.75", "86.65", "9.90", "9.90",
     "330", "0"},
    {"A1", "Dec", "2025", "3200", "0", "0", "352", "416", "15.75", "55.15", "6.30", "6.30", "150",
     "0"},
};

class YearReaders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const StoredRow& r : stored)
            sql("insert into emp_payroll (e_id, name, month, year, dob, basic_salary, convence, "
                "overtime, epf, epfempr, socso, socsoempr, sip, sipempr, itax, zakat) values "
                "(?1, 'Name ' || ?1, ?2, ?3, '1985-05-05', ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                "?13, ?14)",
                {r.code, r.month, r.year, r.basic, r.convence, r.overtime, r.epf, r.epfempr,
                 r.socso, r.socsoempr, r.sip, r.sipempr, r.itax, r.zakat});
        sql("insert into emp_statutory (e_id, citizenship, pcb_category, children, passport_no) "
            "values ('A1', 'Citizen', '2', '2', ''), ('C3', 'Martian', '1', '0', ''), "
            "('D4', 'Non-citizen', '1', '0', 'K1234567')");
        sql("insert into emp_children (e_id, in_school_18, higher_education_18, disabled, "
            "disabled_higher_education) values ('A1', '1', '0', '0', '1')");
    }
    test::WorkDir work;
};

std::string described(const Outcome<PcbHistory>& outcome) {
    if (const auto* r = std::get_if<Refusal>(&outcome))
        return "refused: " + r->message;
    const PcbHistory& h = std::get<PcbHistory>(outcome);
    std::ostringstream out;
    out << h.so_far.remuneration << " " << h.so_far.epf << " " << h.so_far.pcb << " "
        << h.so_far.zakat << " " << h.so_far.bonuses << " [";
    for (const auto& m : h.so_far.months)
        out << m << " ";
    out << "] " << h.month_remuneration.value_or(-1) << " " << h.month_epf.value_or(-1);
    return out.str();
}

std::string described(const Outcome<ProfileRead>& outcome) {
    if (const auto* r = std::get_if<Refusal>(&outcome))
        return "refused: " + r->message;
    const ProfileRead& pr = std::get<ProfileRead>(outcome);
    const Profile& p = pr.profile;
    std::ostringstream out;
    out << pr.stored << static_cast<int>(p.citizenship) << p.tax_resident << p.pcb_category << " "
        << p.children << p.children_in_school_18 << p.children_higher_education_18
        << p.children_disabled << p.children_disabled_higher_education << p.children_by_kind
        << p.disabled_self << p.disabled_spouse << p.employment_status << p.tax_borne_by_employer
        << " " << p.passport_no << "|" << p.country_code << "|" << p.socso_first_at_55
        << p.no_eis_before_57;
    return out.str();
}

std::vector<std::int64_t> bonus_ids(const std::string& code) {
    std::vector<std::int64_t> ids;
    const Records r = test::rows("select id from emp_payroll where e_id = ?1 and year = '2025' "
                                 "and month = 'Bonus' order by id",
                                 {code});
    for (size_t i = 0; i < r.size(); ++i)
        ids.push_back(std::stoll(r.text(i, 0)));
    return ids;
}

// Every employee's year so far, for every month and every Bonus payslip (stored or not), from
// the year read at once and from the employee's own rows.
TEST_F(YearReaders, TheYearTableGivesEachEmployeeTheYearSoFarOfTheirOwnRows) {
    auto db = open_db();
    const PcbYearRows whole = read_pcb_year_table(db, "2025", remuneration);
    const auto as_map = read_pcb_year_rows(db, "2025", remuneration);
    EXPECT_EQ(as_map.count("Z9"), 0u);
    for (int month = 1; month <= 12; ++month) {
        const PcbYearRows upto = read_pcb_year_table(db, "2025", remuneration, month);
        for (const std::string& code : codes) {
            SCOPED_TRACE(code + " month " + std::to_string(month));
            struct SlipCase {
                std::optional<std::int64_t> bonus_id;
                bool bonus;
            };
            std::vector<SlipCase> slips = {{std::nullopt, false}, {std::nullopt, true}};
            for (const std::int64_t id : bonus_ids(code))
                slips.push_back({id, true});
            for (const auto& [bonus_id, bonus] : slips) {
                const PcbPayslip slip{code, "2025", month, bonus, bonus_id};
                const std::string own = described(read_pcb_history(db, slip, remuneration));
                // A month's check reads the rows up to its month; a Bonus check the whole year.
                if (!bonus) {
                    EXPECT_EQ(described(pcb_history_from_rows(upto.of(code), slip, remuneration)),
                              own);
                }
                EXPECT_EQ(described(pcb_history_from_rows(whole.of(code), slip, remuneration)),
                          own);
                const auto found = as_map.find(code);
                if (found != as_map.end()) {
                    EXPECT_EQ(described(pcb_history_from_rows(found->second, slip, remuneration)),
                              own);
                }
            }
        }
    }
    // A table read through January holds A1's February row without its amounts: a March
    // payslip's year so far must not be worked from it, and says so rather than reading past.
    const PcbYearRows january = read_pcb_year_table(db, "2025", remuneration, 1);
    EXPECT_THROW(
        pcb_history_from_rows(january.of("A1"), {"A1", "2025", 3, false, {}}, remuneration),
        std::logic_error);
    EXPECT_TRUE(read_pcb_year_table(db, "2026", remuneration).of("A1").empty());
}

TEST_F(YearReaders, EveryProfileReadAtOnceIsTheProfileReadAlone) {
    for (const bool with_tables : {true, false}) {
        SCOPED_TRACE(with_tables ? "profile tables" : "an older file without them");
        if (!with_tables)
            sql("drop table emp_statutory");
        auto db = open_db();
        const ProfileMap all = read_profiles(db);
        for (const std::string& code : codes)
            EXPECT_EQ(described(profile_in(all, code)), described(read_profile(db, code))) << code;
    }
    auto db = open_db();
    EXPECT_TRUE(read_profiles(db).empty());
}

// The month check of every month (and of the Bonus rows) gives each row the schedules' amounts
// the payslip window's fill gives the same stored payslip, the employee's year read alone.
TEST_F(YearReaders, TheMonthCheckOfTheYearReadOnceIsTheFillOfEachPayslip) {
    std::map<std::string, std::vector<std::string>> refused; // by month, the codes refused
    for (const std::string& month : check_month_names()) {
        auto db = open_db();
        for (const MonthRow& row : month_rows(db, month, "2025")) {
            SCOPED_TRACE(row.e_id + " " + month + " row " + row.id);
            if (!row.refusals.empty()) {
                refused[month].push_back(row.e_id);
                continue;
            }
            const Records r = test::rows(
                "select basic_salary, convence, overtime, zakat from emp_payroll where id = ?1",
                {row.id});
            FillInputs in;
            in.code = row.e_id;
            in.month = month;
            in.year = "2025";
            in.salary = r.is_null(0, 0) ? "" : r.text(0, 0);
            in.allowance = r.is_null(0, 1) ? "" : r.text(0, 1);
            in.overtime = r.is_null(0, 2) ? "" : r.text(0, 2);
            in.dob = "1985-05-05";
            if (month == "Bonus")
                in.bonus_row_id = std::stoll(row.id);
            const auto fill = fill_payslip_with_pcb(db, in, r.is_null(0, 3) ? "" : r.text(0, 3));
            ASSERT_TRUE(std::holds_alternative<Fill>(fill)) << std::get<Refusal>(fill).message;
            const Fill& f = std::get<Fill>(fill);
            EXPECT_EQ(row.schedule,
                      (std::array<std::optional<Sen>, amount_count>{
                          f.epf, f.epfempr, f.socso, f.socsoempr, f.sip, f.sipempr, f.itax}));
        }
    }
    // C3's profile cannot be read; D4's "Select" row places no PCB; B2's first Bonus is in no
    // month, which keeps B2's PCB from every month and the Bonus itself from the check.
    const std::map<std::string, std::vector<std::string>> expected = {{"Jan", {"C3"}},
                                                                      {"Feb", {"C3"}},
                                                                      {"Mar", {"B2", "D4"}},
                                                                      {"Apr", {"B2"}},
                                                                      {"Bonus", {"B2"}}};
    EXPECT_EQ(refused, expected);
}

// What a month's agency files take, worked out employee by employee from each one's own rows,
// months (the one rule) and profile.
MonthRecords one_by_one(SQLite::Database& db, int month) {
    MonthRecords out;
    for (const std::string& code : codes) {
        const std::vector<RowKey> keys = stored_row_keys(db, code, "2025");
        const std::vector<RowMonth> months = months_of_rows(keys);
        std::vector<std::string> month_ids, all_ids;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (months[i].month != month)
                continue;
            all_ids.push_back(std::to_string(keys[i].id));
            if (!months[i].bonus)
                month_ids.push_back(std::to_string(keys[i].id));
            ++(months[i].bonus ? out.bonus_rows : out.month_rows);
        }
        if (all_ids.empty())
            continue;
        const auto profile = read_profile(db, code);
        const std::string passport = std::holds_alternative<ProfileRead>(profile)
                                         ? std::get<ProfileRead>(profile).profile.passport_no
                                         : "";
        Cp39Employee t{code, "Name " + code, "", "", passport, "", {}};
        EpfEmployee e{code, "Name " + code, "", "", passport, {}, {}, {}};
        PerkesoEmployee p{code, "Name " + code, "", "", passport, {}, {}, {}, {}, {}, {}};
        const auto amount = [&](const std::string& id, const char* column) {
            const Records r = test::rows(
                std::string("select ") + column + " from emp_payroll where id = ?1", {id});
            const Value v = r.is_null(0, 0) ? Value() : Value(r.text(0, 0));
            return ringgit_text(std::get<Sen>(read_stored_amount(v)));
        };
        for (const std::string& id : all_ids) {
            t.pcb.push_back(amount(id, "itax"));
            e.wages.push_back(amount(id, "basic_salary"));
            e.employer_share.push_back(amount(id, "epfempr"));
            e.employee_share.push_back(amount(id, "epf"));
        }
        for (const std::string& id : month_ids) {
            p.wages.push_back(amount(id, "basic_salary"));
            p.wages.push_back(amount(id, "overtime"));
            p.socso_employer.push_back(amount(id, "socsoempr"));
            p.eis_employer.push_back(amount(id, "sipempr"));
            p.eis_employee.push_back(amount(id, "sip"));
        }
        out.cp39.push_back(t);
        out.epf.push_back(e);
        if (!month_ids.empty())
            out.perkeso.push_back(p);
        if (const auto* r = std::get_if<Refusal>(&profile))
            out.faults.push_back({code, "statutory profile", r->message});
    }
    return out;
}

// The fields of each record that the readers fill, as one value to compare.
auto compared(const Cp39Employee& t) {
    return std::tie(t.code, t.name, t.passport, t.pcb);
}
auto compared(const EpfEmployee& e) {
    return std::tie(e.code, e.name, e.passport, e.wages, e.employer_share, e.employee_share);
}
auto compared(const PerkesoEmployee& p) {
    return std::tie(p.code, p.name, p.passport, p.wages, p.socso_employer, p.eis_employer,
                    p.eis_employee);
}

template <class Record>
void expect_same(const std::vector<Record>& got, const std::vector<Record>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(compared(got[i]) == compared(want[i])) << got[i].code;
}

void expect_agency_records_of_own_rows(SQLite::Database& db) {
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        const MonthRecords got = select_month(db, {2025, month}, default_wages());
        const MonthRecords want = one_by_one(db, month);
        EXPECT_EQ(got.month_rows, want.month_rows);
        EXPECT_EQ(got.bonus_rows, want.bonus_rows);
        EXPECT_EQ(got.faults, want.faults);
        expect_same(got.cp39, want.cp39);
        expect_same(got.epf, want.epf);
        expect_same(got.perkeso, want.perkeso);
        for (const PerkesoEmployee& p : got.perkeso)
            EXPECT_EQ(p.socso_employee.size() * 2, p.wages.size()) << p.code;
        // B2's Bonus of no month keeps every month's CP39 and EPF files from being written.
        ASSERT_EQ(got.cp39_faults.size(), 1u);
        EXPECT_EQ(got.cp39_faults[0].code, "B2");
        EXPECT_EQ(got.cp39_faults[0].field, "month");
    }
}

TEST_F(YearReaders, EachMonthsAgencyRecordsAreThoseOfEachEmployeesOwnRows) {
    auto db = open_db();
    expect_agency_records_of_own_rows(db);
}

// A file opened read-only gives the same records; so do employees stored in any order: one
// stored after the others whose code sorts before theirs, and a year whose rows lie each
// employee's together in code order.
TEST_F(YearReaders, AReadOnlyFileAndRowsStoredInAnyOrderGiveTheSameAgencyRecords) {
    {
        ReadOnlyDatabase file("ems.db");
        expect_agency_records_of_own_rows(file.db());
    }
    // 0A's first Bonus lies before any month of its own.
    sql("insert into emp_payroll (e_id, name, month, year, basic_salary, itax) values "
        "('0A', 'Name 0A', 'Bonus', '2025', '700', '70'), "
        "('0A', 'Name 0A', 'Dec', '2025', '2000', '20'), "
        "('0A', 'Name 0A', 'Bonus', '2025', '800', '80'), "
        "('A1', 'Name A1', 'Jan', '2026', '3000', '10'), "
        "('A1', 'Name A1', 'Bonus', '2026', '900', '20'), "
        "('B2', 'Name B2', 'Bonus', '2026', '500', '30'), "
        "('B2', 'Name B2', 'Jan', '2026', '2500', '40')");
    ReadOnlyDatabase file("ems.db");
    const MonthRecords dec = select_month(file.db(), {2025, 12}, default_wages());
    ASSERT_EQ(dec.cp39_faults.size(), 2u);
    EXPECT_EQ(dec.cp39_faults[0].code, "0A");
    EXPECT_EQ(dec.cp39_faults[1].code, "B2");
    ASSERT_EQ(dec.cp39.size(), 2u);
    EXPECT_EQ(dec.cp39[0].code, "0A");
    EXPECT_EQ(dec.cp39[0].pcb, (Amounts{"20.00", "80.00"}));
    EXPECT_EQ(dec.cp39[1].code, "A1");
    EXPECT_EQ(dec.cp39[1].pcb, (Amounts{"150.00"}));
    EXPECT_EQ(dec.month_rows, 2);
    EXPECT_EQ(dec.bonus_rows, 1);

    const MonthRecords jan = select_month(file.db(), {2026, 1}, default_wages());
    ASSERT_EQ(jan.cp39_faults.size(), 1u);
    EXPECT_EQ(jan.cp39_faults[0].code, "B2");
    ASSERT_EQ(jan.cp39.size(), 2u);
    EXPECT_EQ(jan.cp39[0].pcb, (Amounts{"10.00", "20.00"}));
    EXPECT_EQ(jan.cp39[1].pcb, (Amounts{"40.00"}));
    EXPECT_EQ(jan.month_rows, 2);
    EXPECT_EQ(jan.bonus_rows, 1);
}

} // namespace
} // namespace ems::statutory
