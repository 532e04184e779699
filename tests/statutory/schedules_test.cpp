// The contribution tables against PERKESO's and KWSP's published figures. Every expected amount
// is typed from the published schedules (or, for the SOCSO and EIS bands above those the stored
// copies show, worked out here from the rule the published bands follow, independently of the
// table in the program).
#include "outcome_support.h"
#include "statutory/contributions.h"
#include "statutory/schedules.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace ems::statutory {
namespace {

using test::ok;

constexpr YearMonth sep_2022{2022, 9}, jan_2024{2024, 1}, sep_2024{2024, 9}, oct_2024{2024, 10},
    mar_2025{2025, 3}, sep_2025{2025, 9}, oct_2025{2025, 10};

Profile citizen() {
    return Profile{};
}
Profile of(Citizenship c) {
    Profile p;
    p.citizenship = c;
    return p;
}

// RM and sen typed as they are printed in the tables.
constexpr Sen rm(double ringgit) {
    return static_cast<Sen>(ringgit * 100 + (ringgit >= 0 ? 0.5 : -0.5));
}

// ---- SOCSO, Act 4 ----------------------------------------------------------------------------

struct SocsoRow {
    double limit, employer, employee, second;
};
// PERKESO's "Rate of contribution" page, first and second category, bands up to RM1,900.
const std::vector<SocsoRow> perkeso_socso = {
    {30, 0.40, 0.10, 0.30},     {50, 0.70, 0.20, 0.50},     {70, 1.10, 0.30, 0.80},
    {100, 1.50, 0.40, 1.10},    {140, 2.10, 0.60, 1.50},    {200, 2.95, 0.85, 2.10},
    {300, 4.35, 1.25, 3.10},    {400, 6.15, 1.75, 4.40},    {500, 7.85, 2.25, 5.60},
    {600, 9.65, 2.75, 6.90},    {700, 11.35, 3.25, 8.10},   {800, 13.15, 3.75, 9.40},
    {900, 14.85, 4.25, 10.60},  {1000, 16.65, 4.75, 11.90}, {1100, 18.35, 5.25, 13.10},
    {1200, 20.15, 5.75, 14.40}, {1300, 21.85, 6.25, 15.60}, {1400, 23.65, 6.75, 16.90},
    {1500, 25.35, 7.25, 18.10}, {1600, 27.15, 7.75, 19.40}, {1700, 28.85, 8.25, 20.60},
    {1800, 30.65, 8.75, 21.90}, {1900, 32.35, 9.25, 23.10},
};

// The rule of the RM100 bands: a rate of the band's middle to the nearest 5 sen, a tie to the
// even multiple of 5 sen. Worked here on the band's middle in tenths of a sen.
Sen to_5_sen_even(long long tenth_millisen, long long per_sen) {
    // value = tenth_millisen / per_sen sen; in units of 5 sen:
    const long long unit = 5 * per_sen;
    long long n = tenth_millisen / unit;
    const long long rem = tenth_millisen % unit;
    if (rem * 2 > unit || (rem * 2 == unit && n % 2 == 1))
        ++n;
    return n * 5;
}
SocsoRow rule_row(int limit) {
    const long long middle_sen = (limit - 50) * 100LL;
    const Sen total = to_5_sen_even(middle_sen * 225, 10000);
    const Sen employee = to_5_sen_even(middle_sen * 50, 10000);
    const Sen second = to_5_sen_even(middle_sen * 125, 10000);
    return {double(limit), (total - employee) / 100.0, employee / 100.0, second / 100.0};
}

void expect_socso(YearMonth month, Sen wages, const SocsoRow& row, const std::string& why) {
    const Shares first = ok(socso_shares(month, 30, citizen(), wages));
    EXPECT_EQ(first.employer, rm(row.employer)) << why;
    EXPECT_EQ(first.employee, rm(row.employee)) << why;
    const Shares second = ok(socso_shares(month, 60, citizen(), wages));
    EXPECT_EQ(second.employer, rm(row.second)) << why;
    EXPECT_EQ(second.employee, 0) << why;
}

TEST(SocsoTable, EveryPublishedBandEdge) {
    for (YearMonth month : {sep_2022, oct_2024}) {
        Sen previous_limit = 0;
        for (const auto& row : perkeso_socso) {
            const Sen limit = rm(row.limit);
            const std::string why = "RM" + ringgit_text(limit) + " in " + month_words(month);
            expect_socso(month, limit, row, why);
            expect_socso(month, previous_limit + 1, row, why + ", first sen of the band");
            previous_limit = limit;
        }
    }
}

TEST(SocsoTable, BandsAboveToEachCeilingFollowTheRuleOfThePublishedBands) {
    // The rule gives every typed band back...
    for (const auto& row : perkeso_socso)
        if (row.limit >= 300) {
            const SocsoRow r = rule_row(int(row.limit));
            EXPECT_EQ(rm(r.employer), rm(row.employer)) << row.limit;
            EXPECT_EQ(rm(r.employee), rm(row.employee)) << row.limit;
            EXPECT_EQ(rm(r.second), rm(row.second)) << row.limit;
        }
    // ...and every band edge above them, up to each ceiling.
    for (auto [month, ceiling] : {std::pair{sep_2022, 5000}, std::pair{oct_2024, 6000}})
        for (int limit = 2000; limit <= ceiling; limit += 100) {
            const SocsoRow r = rule_row(limit);
            const std::string why = "RM" + std::to_string(limit) + " in " + month_words(month);
            expect_socso(month, rm(limit), r, why);
            expect_socso(month, rm(limit - 100) + 1, r, why + ", first sen of the band");
        }
}

TEST(SocsoTable, WagesAboveTheCeilingTakeTheCeilingsBand) {
    // The maximum amounts for each ceiling: at RM5,000 as payroll providers quote them from
    // PERKESO's table; at RM6,000 as PERKESO's table of October 2024 gives them (that part of
    // the table is not among the stored copies of the page).
    const SocsoRow at_5000{5000, 86.65, 24.75, 61.90};
    const SocsoRow at_6000{6000, 104.15, 29.75, 74.40};
    for (Sen wages : {rm(5000), rm(5000.01), rm(6000), rm(25000)}) {
        expect_socso(sep_2022, wages, at_5000, "September 2022, " + ringgit_text(wages));
        expect_socso(sep_2024, wages, at_5000, "September 2024, " + ringgit_text(wages));
    }
    for (Sen wages : {rm(6000), rm(6000.01), rm(25000)})
        expect_socso(oct_2024, wages, at_6000, "October 2024, " + ringgit_text(wages));
    // Under the higher ceiling, RM5,000.01 is the first sen of a band of its own.
    EXPECT_GT(ok(socso_shares(oct_2024, 30, citizen(), rm(5000.01))).employer, rm(86.65));
    EXPECT_EQ(ok(socso_shares(oct_2024, 30, citizen(), rm(5000))).employer, rm(86.65));
    EXPECT_EQ(ok(socso_shares(oct_2024, 30, citizen(), 0)).employer, 0);
}

TEST(SocsoRules, CategoryByAgeProfileAndCitizenship) {
    struct Case {
        const char* what;
        YearMonth month;
        int age;
        Profile profile;
        double employer, employee;
    };
    Profile at_55 = citizen();
    at_55.socso_first_at_55 = true;
    // RM1,850 falls in the RM1,800-1,900 band: 32.35 / 9.25, second category 23.10.
    const std::vector<Case> cases = {
        {"citizen at 59", mar_2025, 59, citizen(), 32.35, 9.25},
        {"citizen at 60", mar_2025, 60, citizen(), 23.10, 0},
        {"permanent resident at 40", mar_2025, 40, of(Citizenship::permanent_resident), 32.35,
         9.25},
        {"first covered at 55", mar_2025, 56, at_55, 23.10, 0},
        {"non-citizen in June 2024", {2024, 6}, 30, of(Citizenship::non_citizen), 23.10, 0},
        {"non-citizen in July 2024", {2024, 7}, 30, of(Citizenship::non_citizen), 32.35, 9.25},
        {"non-citizen at 60 in 2025", mar_2025, 60, of(Citizenship::non_citizen), 23.10, 0},
    };
    for (const auto& c : cases) {
        const Shares s = ok(socso_shares(c.month, c.age, c.profile, rm(1850)));
        EXPECT_EQ(s.employer, rm(c.employer)) << c.what;
        EXPECT_EQ(s.employee, rm(c.employee)) << c.what;
        EXPECT_NE(s.source.find("Act 4"), std::string::npos) << c.what;
    }
}

// ---- EIS, Act 800 ------------------------------------------------------------------------------

TEST(EisTable, EveryBandEdgeAndBothCeilings) {
    // The bands up to RM600 as published; above, 0.2% of the band's middle (RM7.90 at the
    // RM4,000 ceiling, as published).
    struct Row {
        double limit, each;
    };
    std::vector<Row> rows = {{30, 0.05},  {50, 0.10},  {70, 0.15},  {100, 0.20}, {140, 0.25},
                             {200, 0.35}, {300, 0.50}, {400, 0.70}, {500, 0.90}, {600, 1.10}};
    for (int limit = 700; limit <= 6000; limit += 100)
        rows.push_back({double(limit), (limit - 50) * 0.002});
    for (const auto& row : rows) {
        if (row.limit == 4000) {
            EXPECT_EQ(rm(row.each), rm(7.90));
        }
    }
    for (auto [month, ceiling] : {std::pair{sep_2022, 5000.0}, std::pair{oct_2024, 6000.0}}) {
        Sen previous = 0;
        for (const auto& row : rows) {
            if (row.limit > ceiling)
                break;
            for (Sen wages : {previous + 1, rm(row.limit)}) {
                const Shares s = ok(eis_shares(month, 30, citizen(), wages));
                EXPECT_EQ(s.employee, rm(row.each))
                    << ringgit_text(wages) << " " << month_words(month);
                EXPECT_EQ(s.employer, rm(row.each))
                    << ringgit_text(wages) << " " << month_words(month);
            }
            previous = rm(row.limit);
        }
    }
    for (Sen wages : {rm(5000.01), rm(6000), rm(9000)}) {
        EXPECT_EQ(ok(eis_shares(sep_2024, 30, citizen(), wages)).employee, rm(9.90));
        EXPECT_EQ(ok(eis_shares(oct_2024, 30, citizen(), wages)).employee,
                  wages >= rm(6000) ? rm(11.90) : rm(10.10));
    }
}

TEST(EisRules, Exemptions) {
    Profile late = citizen();
    late.no_eis_before_57 = true;
    struct Case {
        const char* what;
        int age;
        Profile profile;
        double each;
    };
    // RM2,000 is in the RM1,900-2,000 band: 3.90 each.
    const std::vector<Case> cases = {
        {"17", 17, citizen(), 0},
        {"18", 18, citizen(), 3.90},
        {"59", 59, citizen(), 3.90},
        {"60", 60, citizen(), 0},
        {"57 with contributions before", 57, citizen(), 3.90},
        {"56 without contributions before 57", 56, late, 3.90},
        {"57 without contributions before 57", 57, late, 0},
        {"non-citizen", 30, of(Citizenship::non_citizen), 0},
        {"permanent resident", 30, of(Citizenship::permanent_resident), 3.90},
    };
    for (const auto& c : cases) {
        const Shares s = ok(eis_shares(mar_2025, c.age, c.profile, rm(2000)));
        EXPECT_EQ(s.employee, rm(c.each)) << c.what;
        EXPECT_EQ(s.employer, rm(c.each)) << c.what;
    }
}

TEST(PerkesoSchedules, MonthsBeforeTheEarliestAreRefused) {
    for (const auto& refused : {socso_shares({2022, 8}, 30, citizen(), rm(1000)),
                                eis_shares({2022, 8}, 30, citizen(), rm(1000))}) {
        ASSERT_TRUE(std::holds_alternative<Refusal>(refused));
        const std::string& message = std::get<Refusal>(refused).message;
        EXPECT_NE(message.find("September 2022"), std::string::npos) << message;
    }
    EXPECT_NE(ok(socso_shares(sep_2022, 30, citizen(), rm(1000))).source.find("September 2022"),
              std::string::npos);
    EXPECT_NE(ok(eis_shares(oct_2024, 30, citizen(), rm(1000))).source.find("October 2024"),
              std::string::npos);
}

// ---- EPF, Third Schedule -----------------------------------------------------------------------

TEST(EpfSchedule, BandEdgesAndPublishedRows) {
    struct Case {
        const char* what;
        YearMonth month;
        int age;
        Citizenship c;
        double wages, employer, employee;
    };
    const auto citizen_c = Citizenship::citizen, pr = Citizenship::permanent_resident,
               foreign = Citizenship::non_citizen;
    const std::vector<Case> cases = {
        // Part A, as the schedule's rows print them.
        {"A 0.01", jan_2024, 30, citizen_c, 0.01, 0, 0},
        {"A 10.00", jan_2024, 30, citizen_c, 10.00, 0, 0},
        {"A 10.01", jan_2024, 30, citizen_c, 10.01, 3, 3},
        {"A 20.00", jan_2024, 30, citizen_c, 20.00, 3, 3},
        {"A 20.01", jan_2024, 30, citizen_c, 20.01, 6, 5},
        {"A 40.01", jan_2024, 30, citizen_c, 40.01, 8, 7},
        {"A 5,000.00", jan_2024, 30, citizen_c, 5000.00, 650, 550},
        {"A 5,000.01", jan_2024, 30, citizen_c, 5000.01, 612, 561},
        {"A 20,000.00", jan_2024, 30, citizen_c, 20000.00, 2400, 2200},
        {"A 20,000.01", jan_2024, 30, citizen_c, 20000.01, 2401, 2201},
        // Worked examples: RM1,555.05 is in the RM1,560 band; RM5,555.05 in the RM5,600 band;
        // RM6,250 in the RM6,300 band.
        {"A 1,555.05", mar_2025, 30, citizen_c, 1555.05, 203, 172},
        {"A 5,555.05", mar_2025, 30, citizen_c, 5555.05, 672, 616},
        {"A 6,250", mar_2025, 30, citizen_c, 6250, 756, 693},
        {"A permanent resident", mar_2025, 59, pr, 3000, 390, 330},
        // Part C: permanent resident 60 and over.
        {"C 3,000", mar_2025, 60, pr, 3000, 195, 165},
        {"C 5,000.01", mar_2025, 60, pr, 5000.01, 306, 281},
        {"C 20.01", mar_2025, 60, pr, 20.01, 3, 3},
        // Part E: citizen 60 and over.
        {"E 3,000", mar_2025, 60, citizen_c, 3000, 120, 0},
        {"E 10.01", mar_2025, 74, citizen_c, 10.01, 1, 0},
        {"E 20,000.01", mar_2025, 61, citizen_c, 20000.01, 801, 0},
        {"E 10.00", mar_2025, 61, citizen_c, 10.00, 0, 0},
        // Part F: non-citizens from October 2025, on the actual wages.
        {"F before October 2025", sep_2025, 30, foreign, 3000, 0, 0},
        {"F 3,000", oct_2025, 30, foreign, 3000, 60, 60},
        {"F 1,234.56", oct_2025, 30, foreign, 1234.56, 25, 25},
        {"F 10.00", oct_2025, 30, foreign, 10.00, 0, 0},
        {"F 10.01", oct_2025, 30, foreign, 10.01, 1, 1},
        {"F 25,000 at 65", oct_2025, 65, foreign, 25000, 500, 500},
        // From 75, nothing.
        {"75", mar_2025, 75, citizen_c, 3000, 0, 0},
        {"75 permanent resident", mar_2025, 80, pr, 3000, 0, 0},
    };
    for (const auto& c : cases) {
        const Shares s = ok(epf_shares(c.month, c.age, c.c, rm(c.wages)));
        EXPECT_EQ(s.employer, rm(c.employer)) << c.what;
        EXPECT_EQ(s.employee, rm(c.employee)) << c.what;
    }
    EXPECT_NE(ok(epf_shares(jan_2024, 30, citizen_c, rm(100))).source.find("Part A"),
              std::string::npos);
    EXPECT_NE(ok(epf_shares(oct_2025, 30, foreign, rm(100))).source.find("Part F"),
              std::string::npos);
}

TEST(EpfSchedule, RateChangesTheMonthAfterTheSixtiethBirthday) {
    const auto born = *parse_dob("1964-03-15");
    const YearMonth march{2024, 3}, april{2024, 4};
    EXPECT_EQ(age_in_month(born, march), 59);
    EXPECT_EQ(age_in_month(born, april), 60);
    const Shares in_march =
        ok(epf_shares(march, age_in_month(born, march), Citizenship::citizen, rm(3000)));
    EXPECT_EQ(in_march.employer, rm(390));
    EXPECT_EQ(in_march.employee, rm(330));
    const Shares in_april =
        ok(epf_shares(april, age_in_month(born, april), Citizenship::citizen, rm(3000)));
    EXPECT_EQ(in_april.employer, rm(120));
    EXPECT_EQ(in_april.employee, 0);
    // A birthday on the first of a month changes nothing in that month either.
    EXPECT_EQ(age_in_month(*parse_dob("1964-04-01"), april), 59);
    EXPECT_EQ(age_in_month(*parse_dob("1964-03-31"), april), 60);
}

TEST(EpfSchedule, MonthsBeforeJanuary2024AreRefused) {
    const auto r = epf_shares({2023, 12}, 30, Citizenship::citizen, rm(3000));
    ASSERT_TRUE(std::holds_alternative<Refusal>(r));
    EXPECT_NE(std::get<Refusal>(r).message.find("January 2024"), std::string::npos);
}

TEST(EpfBonus, EmployerRateOfTheSalaryStaysWhenTheBonusLiftsTheMonthOverRm5000) {
    struct Case {
        const char* what;
        Citizenship c;
        int age;
        double salary, salary_employer, salary_employee, bonus, employer, employee;
    };
    const std::vector<Case> cases = {
        // RM1,555.05 salary paid 203 / 172; with a RM4,100 bonus the month is RM5,655.05:
        // 13% of it is 735.1565, 736 in all (533 on the bonus); the employee's 11% goes by the
        // RM5,700 band, 627 in all (455 on the bonus).
        {"lifted over RM5,000", Citizenship::citizen, 30, 1555.05, 203, 172, 4100, 533, 455},
        // Staying under RM5,000: the schedule on the total, 13% of the RM3,000 band 390.
        {"still under", Citizenship::citizen, 30, 2000, 260, 220, 1000, 130, 110},
        // A salary already above RM5,000 keeps 12%: the RM8,000 band, 960 / 880 in all.
        {"salary above", Citizenship::citizen, 30, 6000, 720, 660, 2000, 240, 220},
        // Part C keeps 6.5%: 6.5% of RM5,655.05 is 367.57825, 368 in all; 5.5% of the RM5,700
        // band is 313.5, 314 in all.
        {"Part C lifted", Citizenship::permanent_resident, 62, 1555.05, 102, 86, 4100, 266, 228},
    };
    for (const auto& c : cases) {
        ContributionInputs in;
        in.month.month = mar_2025;
        in.month.bonus = true;
        in.age = c.age;
        in.profile.citizenship = c.c;
        in.epf_wages = rm(c.bonus);
        in.socso_wages = rm(c.bonus);
        in.salary_paid =
            SalaryPayslipPaid{rm(c.salary), rm(c.salary_employee), rm(c.salary_employer)};
        const Contributions out = ok(contributions(in));
        EXPECT_EQ(out.epf_employer, rm(c.employer)) << c.what;
        EXPECT_EQ(out.epf_employee, rm(c.employee)) << c.what;
        EXPECT_EQ(out.socso_employer + out.socso_employee + out.eis_employer + out.eis_employee, 0)
            << c.what << ": SOCSO and EIS take nothing on a bonus";
    }
}

TEST(Contributions, OneMonthNamesEveryScheduleUsed) {
    ContributionInputs in;
    in.month.month = mar_2025;
    in.age = 30;
    in.epf_wages = rm(3000);
    in.socso_wages = rm(3050);
    const Contributions out = ok(contributions(in));
    EXPECT_EQ(out.epf_employer, rm(390));
    EXPECT_EQ(out.epf_employee, rm(330));
    // RM3,050 is in the RM3,000-3,100 band.
    const SocsoRow band = rule_row(3100);
    EXPECT_EQ(out.socso_employer, rm(band.employer));
    EXPECT_EQ(out.socso_employee, rm(band.employee));
    EXPECT_EQ(out.eis_employee, rm(6.10));
    EXPECT_EQ(out.eis_employer, rm(6.10));
    for (const char* part : {"EPF Third Schedule Part A (from January 2024)",
                             "SOCSO Act 4 Third Schedule, ceiling RM6,000 (from October 2024)",
                             "EIS Act 800 Second Schedule, ceiling RM6,000 (from October 2024)"})
        EXPECT_NE(out.source.find(part), std::string::npos) << out.source;
}

// The schedules' names are written out when shown: a computation asked for no notes gives the
// same amounts, leaves source and brief empty, and its notes write the same texts later.
TEST(Contributions, TheNotesAreWrittenWhenShownAndReadTheSame) {
    const std::string epf_a = "EPF Third Schedule Part A (from January 2024)";
    const std::string socso = "SOCSO Act 4 Third Schedule, ceiling RM6,000 (from October 2024)";
    const std::string eis = "EIS Act 800 Second Schedule, ceiling RM6,000 (from October 2024)";
    struct Case {
        const char* what;
        int age;
        bool bonus;
        Sen salary_epf_wages;
        std::string source, brief;
    };
    const Case cases[] = {
        {"a salary at 30", 30, false, 0, epf_a + "; " + socso + ", first category; " + eis,
         "EPF Part A; SOCSO first category and EIS, RM6,000 ceiling (from Oct 2024)"},
        {"a salary at 60", 60, false, 0,
         "EPF Third Schedule Part E (from January 2024); " + socso +
             ", second category; EIS: none from age 60",
         "EPF Part E; SOCSO second category and no EIS (60 or over), RM6,000 ceiling (from Oct "
         "2024)"},
        {"a bonus", 30, true, rm(1000),
         epf_a + " on the month's total less the salary payslip's; SOCSO and EIS: none on a bonus",
         "EPF Part A on the month's total, no SOCSO or EIS"},
        {"a bonus over RM5,000 after a salary below it", 30, true, rm(4000),
         epf_a + ", the salary's employer rate kept on the bonus month's total on the month's "
                 "total less the salary payslip's; SOCSO and EIS: none on a bonus",
         "EPF Part A on the month's total, no SOCSO or EIS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContributionInputs in;
        in.month.month = mar_2025;
        in.month.bonus = c.bonus;
        in.age = c.age;
        in.epf_wages = rm(3000);
        in.socso_wages = c.bonus ? 0 : rm(3000);
        if (c.bonus)
            in.salary_paid = SalaryPayslipPaid{c.salary_epf_wages, 0, 0};
        const Contributions shown = ok(contributions(in));
        in.notes = false;
        const Contributions quiet = ok(contributions(in));
        EXPECT_EQ(shown.source, c.source);
        EXPECT_EQ(shown.brief, c.brief);
        EXPECT_EQ(quiet.source, "");
        EXPECT_EQ(quiet.brief, "");
        EXPECT_EQ(contributions_source(quiet.notes), c.source);
        EXPECT_EQ(contributions_brief(quiet.notes), c.brief);
        EXPECT_EQ(std::tie(quiet.epf_employee, quiet.epf_employer, quiet.socso_employee,
                           quiet.socso_employer, quiet.eis_employee, quiet.eis_employer),
                  std::tie(shown.epf_employee, shown.epf_employer, shown.socso_employee,
                           shown.socso_employer, shown.eis_employee, shown.eis_employer));
    }
}

} // namespace
} // namespace ems::statutory
