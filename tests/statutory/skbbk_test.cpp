// LINDUNG 24 Jam (SKBBK) against the figures of PERKESO's integrated contribution table for
// phase 1 (RM12.35 for RM1,600.01–1,700, RM37.15 for RM4,900.01–5,000, RM44.65 for
// RM5,900.01–6,000 and above), and how the engine adds it to the SOCSO deduction.
#include "outcome_support.h"
#include "statutory/confirmed.h"
#include "statutory/contributions.h"
#include "statutory/skbbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ems::statutory {
namespace {

using test::has;
using test::ok;
using test::refusal;

constexpr YearMonth may_2026{2026, 5}, jun_2026{2026, 6}, jan_2027{2027, 1}, may_2028{2028, 5},
    jun_2028{2028, 6};

// The published bands: wages at both edges and one sen past each.
TEST(Skbbk, PublishedBandsHoldFromTheirLowerEdgeToTheirUpperOne) {
    struct Case {
        Sen wages;
        Sen share;
    };
    const std::vector<Case> in_band = {
        {160001, 1235}, {165000, 1235},  {170000, 1235}, // RM1,600.01–1,700
        {490001, 3715}, {500000, 3715},                  // RM4,900.01–5,000
        {590001, 4465}, {600000, 4465},                  // RM5,900.01–6,000
        {600001, 4465}, {1500000, 4465},                 // above the ceiling
    };
    for (const auto& c : in_band)
        EXPECT_EQ(ok(skbbk_share(jun_2026, false, c.wages)).employee, c.share) << c.wages;
    // One sen outside a published band is another band's figure.
    for (Sen outside : {Sen{160000}, Sen{170001}, Sen{490000}, Sen{500001}, Sen{590000}})
        for (Sen published : {Sen{1235}, Sen{3715}, Sen{4465}})
            EXPECT_NE(ok(skbbk_share(jun_2026, false, outside)).employee, published) << outside;
    EXPECT_EQ(ok(skbbk_share(jun_2026, false, 0)).employee, 0);
}

TEST(Skbbk, BandsRiseWithTheWagesUpToTheCeilingAndStayWithinItsRate) {
    Sen before = 0, lower = 0;
    for (const auto& band : skbbk::phases().front().bands) {
        EXPECT_GT(band.employee, before) << band.upper;
        // 0.75% of the band's middle, give or take the 5-sen rounding of two figures.
        const Sen middle2 = lower + band.upper;
        EXPECT_NEAR(static_cast<double>(band.employee), middle2 * 0.0075 / 2, 5.0) << band.upper;
        before = band.employee;
        lower = band.upper;
    }
    EXPECT_EQ(lower, 600000);
}

TEST(Skbbk, StartsWithTheJune2026MonthAndRefusesPhaseTwoWithoutItsTable) {
    EXPECT_EQ(ok(skbbk_share(may_2026, false, 170000)).employee, 0);
    EXPECT_TRUE(ok(skbbk_share(may_2026, false, 170000)).source.empty());
    EXPECT_EQ(ok(skbbk_share(may_2028, false, 170000)).employee, 1235);
    const std::string why = refusal(skbbk_share(jun_2028, false, 170000));
    EXPECT_TRUE(has(why, "June 2028")) << why;
    EXPECT_TRUE(has(why, "Jadual Caruman Bersepadu")) << why;
}

// The whole PERKESO deduction is what the SOCSO entry holds: first category plus SKBBK.
TEST(Skbbk, SocsoDeductionAddsSkbbkInBothCategoriesAtEveryAge) {
    struct Case {
        const char* what;
        YearMonth month;
        int age;
        Citizenship citizenship;
        Sen first_category; // PERKESO's table, RM1,600.01–1,700
        Sen skbbk;
    };
    const std::vector<Case> cases = {
        {"May 2026, before the scheme", may_2026, 30, Citizenship::citizen, 825, 0},
        {"June 2026, first category", jun_2026, 30, Citizenship::citizen, 825, 1235},
        {"over 60: second category, no employee SOCSO", jun_2026, 64, Citizenship::citizen, 0,
         1235},
        {"a non-citizen", jan_2027, 30, Citizenship::non_citizen, 825, 1235},
    };
    for (const auto& c : cases) {
        ContributionInputs in;
        in.month.month = c.month;
        in.age = c.age;
        in.profile.citizenship = c.citizenship;
        in.epf_wages = in.socso_wages = 170000;
        const Contributions got = ok(contributions(in));
        EXPECT_EQ(got.socso_employee, c.first_category + c.skbbk) << c.what;
        EXPECT_EQ(got.skbbk_employee, c.skbbk) << c.what;
        EXPECT_EQ(has(got.source, "SKBBK"), c.skbbk != 0) << c.what;
    }
    // A bonus is no SOCSO wage: no SKBBK either.
    ContributionInputs bonus;
    bonus.month = {jan_2027, true, 1};
    bonus.age = 30;
    bonus.epf_wages = bonus.socso_wages = 300000;
    EXPECT_EQ(ok(contributions(bonus)).skbbk_employee, 0);
    ContributionInputs later;
    later.month.month = jun_2028;
    later.age = 30;
    later.socso_wages = 170000;
    EXPECT_TRUE(has(refusal(contributions(later)), "SKBBK"));
}

TEST(Skbbk, AStoredDeductionSplitsByItsRecordElseByTheSchedule) {
    struct Case {
        const char* what;
        Sen stored;
        std::optional<Sen> recorded;
        Sen schedule;
        StoredSocso want;
    };
    const std::vector<Case> cases = {
        {"recorded", 2060, Sen{1235}, 1235, {825, 1235, true, false}},
        {"recorded figure kept against the schedule",
         2060,
         Sen{1000},
         1235,
         {1060, 1000, true, false}},
        {"no record: the schedule's figure", 2060, std::nullopt, 1235, {825, 1235, false, false}},
        {"no record, below the figure: to mend", 825, std::nullopt, 1235, {0, 825, false, true}},
        {"a record above the amount is no split of it",
         825,
         Sen{1235},
         1235,
         {0, 825, false, true}},
        {"before the scheme", 825, std::nullopt, 0, {825, 0, false, false}},
    };
    for (const auto& c : cases) {
        const StoredSocso got = split_stored(c.stored, c.recorded, c.schedule);
        EXPECT_EQ(got.first_category, c.want.first_category) << c.what;
        EXPECT_EQ(got.skbbk, c.want.skbbk) << c.what;
        EXPECT_EQ(got.recorded, c.want.recorded) << c.what;
        EXPECT_EQ(got.below_skbbk, c.want.below_skbbk) << c.what;
    }
}

TEST(Confirmed, AMonthAfterThePublicationSaysSo) {
    EXPECT_EQ(unconfirmed_note(Rules::pcb, {2026, 12}), std::nullopt);
    EXPECT_EQ(unconfirmed_note(Rules::pcb, jan_2027),
              std::optional<std::string>("LHDN's 2026 rules; not yet confirmed for 2027"));
    EXPECT_EQ(unconfirmed_note(Rules::perkeso, jan_2027), std::nullopt);
    EXPECT_EQ(unconfirmed_note(Rules::epf, {2040, 1}), std::nullopt);
    for (const auto& c : confirmations())
        EXPECT_STRNE(c.source, "") << c.words;
}

} // namespace
} // namespace ems::statutory
