// The month's pay rules of the Employment Act 1955, worked by hand in each case: the days an
// incomplete month pays (s.18A), overtime at the Act's rates (s.60A(3), s.60I), the change
// threshold.
#include "payrun/pay_rules.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

namespace ems::payrun {
namespace {

TEST(IncompleteMonth, DaysPaidAndSalaryInMonthsOf28To31Days) {
    struct Case {
        YearMonth month;
        const char* joined;
        const char* resigned; // "" still employed
        int unpaid;
        Sen monthly;
        int days, paid;
        Sen salary;
    };
    const std::vector<Case> cases = {
        // 31 days: joined on the 15th is 17 days counted with the joining day.
        {{2026, 3}, "2026-03-15", "", 0, 310000, 31, 17, 170000},
        {{2026, 3}, "2020-01-01", "", 0, 310000, 31, 31, 310000},
        // 28 days: leaving on the 10th is 10 days; 3 unpaid days leave 25.
        {{2026, 2}, "2020-01-01", "2026-02-10", 0, 280000, 28, 10, 100000},
        {{2026, 2}, "2020-01-01", "", 3, 280000, 28, 25, 250000},
        // 29 days (a leap February): RM3,000 x 15 / 29 = 1551.724..., to 1551.72.
        {{2028, 2}, "2028-02-15", "", 0, 300000, 29, 15, 155172},
        // 30 days: joining and leaving inside the month, both days paid: 11th to 20th.
        {{2026, 4}, "2026-04-11", "2026-04-20", 0, 300000, 30, 10, 100000},
        // Half a sen rounds up: RM1,000.10 x 5 / 30 = 166.6833... -> 166.68; RM1.00 x 15 / 30 =
        // 0.50 exactly; RM0.01 x 15 / 30 = half a sen -> 0.01.
        {{2026, 4}, "2026-04-26", "", 0, 100010, 30, 5, 16668},
        {{2026, 4}, "2026-04-16", "", 0, 100, 30, 15, 50},
        {{2026, 4}, "2026-04-16", "", 0, 1, 30, 15, 1},
        // More unpaid days than paid ones pay nothing.
        {{2026, 4}, "2026-04-26", "", 9, 300000, 30, 0, 0},
    };
    for (const auto& c : cases) {
        const Date joined = *parse_date(c.joined);
        const std::optional<Date> resigned =
            *c.resigned ? parse_date(c.resigned) : std::optional<Date>{};
        EXPECT_EQ(days_in_month(c.month), c.days) << c.joined;
        const int paid = days_paid(c.month, joined, resigned, c.unpaid);
        EXPECT_EQ(paid, c.paid) << c.joined << " " << c.resigned;
        EXPECT_EQ(prorated_salary(c.monthly, paid, c.days), c.salary) << c.joined;
    }
}

TEST(IncompleteMonth, EmployedInTheMonth) {
    const YearMonth mar{2026, 3};
    EXPECT_TRUE(employed_in(mar, *parse_date("2026-03-31"), std::nullopt)); // joins on the last day
    EXPECT_FALSE(employed_in(mar, *parse_date("2026-04-01"), std::nullopt)); // joins after
    EXPECT_TRUE(employed_in(mar, *parse_date("2020-01-01"), parse_date("2026-03-01")));
    EXPECT_FALSE(employed_in(mar, *parse_date("2020-01-01"), parse_date("2026-02-28")));
    for (const char* bad :
         {"", "2026-02-30", "15/03/2026", "2026-3-15", "2026-13-01", "abcd-ef-gh"})
        EXPECT_FALSE(parse_date(bad)) << bad;
}

TEST(Overtime, RatesOfTheActOnTheHourlyRateOfTheMonthlySalary) {
    struct Case {
        Sen monthly;
        OvertimeHours hours;
        long long normal_hours_100;
        Sen pay;
    };
    const std::vector<Case> cases = {
        // RM2,600 / 26 / 8 = RM12.50 an hour: 4 hours on a rest day at twice that.
        {260000, {0, 400, 0}, 800, 10000},
        // 2 hours at 1.5 times RM12.50, 1 on a public holiday at 3 times: 37.50 + 37.50.
        {260000, {200, 0, 100}, 800, 7500},
        // RM3,000 / 26 / 8 = 14.4230...; 1.5 hours at 1.5 times = 32.451... -> 32.45.
        {300000, {150, 0, 0}, 800, 3245},
        // Normal hours of 7.5 from the settings: RM3,000 / 26 / 7.5 = 15.384...; 2 hours x 2.
        {300000, {0, 200, 0}, 750, 6154},
        {300000, {}, 800, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overtime_pay(c.monthly, c.hours, c.normal_hours_100), c.pay) << c.monthly;
    EXPECT_EQ(parse_hundredths("2.5"), 250);
    EXPECT_EQ(parse_hundredths(""), 0);
    for (const char* bad : {"-1", "1.234", "1,5", "x", "."})
        EXPECT_FALSE(parse_hundredths(bad)) << bad;
}

TEST(ChangeThreshold, TenPercentIsNotBeyondItTenPointZeroOneIs) {
    EXPECT_FALSE(beyond_threshold(100000, 110000, 1000)); // 10.00%
    EXPECT_TRUE(beyond_threshold(100000, 110010, 1000));  // 10.01%
    EXPECT_FALSE(beyond_threshold(100000, 90000, 1000));  // -10.00%
    EXPECT_TRUE(beyond_threshold(100000, 89990, 1000));
    EXPECT_TRUE(beyond_threshold(0, 100, 1000)); // from nothing
    EXPECT_FALSE(beyond_threshold(0, 0, 1000));
    EXPECT_EQ(change_percent_text(100000, 110010), "10.01");
    EXPECT_EQ(change_percent_text(100000, 90000), "-10.00");
    EXPECT_EQ(change_percent_text(0, 5), "");
}

TEST(Overtime, AbsurdEntriesAreRefusedOrBoundedRatherThanOverflowing) {
    // Hours and months take at most four whole digits; a bonus past the largest amount is none.
    EXPECT_EQ(parse_hundredths("9999.99"), 999999);
    EXPECT_FALSE(parse_hundredths("10000"));
    EXPECT_EQ(months_of_salary(300000, 150), 450000); // one and a half months of RM3,000
    EXPECT_EQ(months_of_salary(100001, 50), 50001);   // half of RM1,000.01, half a sen up
    EXPECT_FALSE(months_of_salary(largest_amount, 200));
    EXPECT_GT(overtime_pay(largest_amount, {999999, 999999, 999999}, 100), 0);
}

TEST(RunSettingsFile, NormalHoursAndThresholdFromSettingsIniOrRefusedByName) {
    test::WorkDir work;
    struct Case {
        const char* ini;
        std::optional<RunSettings> read; // nothing: refused
    };
    const std::vector<Case> cases = {
        {"", RunSettings{800, 1000}},
        {"[payrun]\nnormal_hours=7.5\nchange_threshold=12.5\n", RunSettings{750, 1250}},
        {"[payrun]\nnormal_hours=0.5\n", std::nullopt},
        {"[payrun]\nnormal_hours=25\n", std::nullopt},
        {"[payrun]\nchange_threshold=ten\n", std::nullopt},
    };
    for (const auto& c : cases) {
        std::ofstream("settings.ini") << c.ini;
        const auto got = read_run_settings();
        if (!c.read) {
            ASSERT_TRUE(std::holds_alternative<statutory::Refusal>(got)) << c.ini;
            EXPECT_NE(std::get<statutory::Refusal>(got).message.find("payrun/"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<RunSettings>(got)) << c.ini;
        EXPECT_EQ(std::get<RunSettings>(got).normal_hours_100, c.read->normal_hours_100) << c.ini;
        EXPECT_EQ(std::get<RunSettings>(got).change_threshold_100, c.read->change_threshold_100)
            << c.ini;
    }
}

} // namespace
} // namespace ems::payrun
