// The monthly tax deduction by the computerised method. Every expected figure is worked out
// here by hand from the method's formula and LHDN's rate table, the working written beside it.
#include "outcome_support.h"
#include "statutory/pcb.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include <string>
#include <vector>

namespace ems::statutory {
namespace {

using test::ok;
using test::refusal;

PcbResult pcb(const PcbInput& in) {
    return ok(compute_pcb(in));
}

constexpr Sen rm(double ringgit) {
    return static_cast<Sen>(ringgit * 100 + (ringgit < 0 ? -0.5 : 0.5));
}

// Each row of the history: this salary, its EPF and the PCB it deducted.
PcbYearSoFar months_of(int count, double salary, double epf, double pcb) {
    PcbYearSoFar so_far;
    for (int i = 0; i < count; ++i) {
        so_far.remuneration += rm(salary);
        so_far.epf += rm(epf);
        so_far.pcb += rm(pcb);
    }
    return so_far;
}

PcbInput payslip(int year, int month, double salary, double epf, Profile profile = {}) {
    PcbInput in;
    in.year = year;
    in.month = month;
    in.y1 = rm(salary);
    in.k1 = rm(epf);
    in.profile = profile;
    return in;
}

TEST(PcbRounding, UpToTheNextFiveSen) {
    // The method's own examples of its rounding: 287.02 becomes 287.05, 152.06 becomes 152.10.
    const std::vector<std::pair<Sen, Sen>> cases = {
        {28702, 28705}, {15206, 15210}, {15205, 15205}, {15200, 15200}, {1, 5}, {0, 0},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(round_up_to_5_sen(in), out) << in;
}

// The tax on the top of each band is the published schedule's (150, 600, 1,500, 3,700, 9,400,
// 84,400, 136,400 and 528,400 on 20,000 .. 2,000,000), less the rebate up to 35,000; one
// ringgit above, the next band's rate starts.
TEST(PcbRateTable, BandEdges) {
    struct Case {
        double p;
        int category;
        double tax;
    };
    const std::vector<Case> cases = {
        {5'000.00, 1, 0},         // no tax up to 5,000
        {5'001.00, 1, 0},         // 0.01 - 400: the rebate leaves nothing
        {20'000.00, 1, 0},        // 150 - 400
        {28'400.00, 1, 2.00},     // 8,400 x 3% = 252 - 250
        {35'000.00, 1, 200.00},   // 15,000 x 3% = 450 - 250
        {35'000.00, 3, 200.00},   // category 3 has the single rebate
        {35'000.00, 2, 0},        // 450 - 650: the spouse's rebate too
        {35'000.99, 1, 200.02},   // still the band up to 35,000 in whole ringgit: 450.0297
        {35'001.00, 1, 600.06},   // 1 x 6% + 600: no rebate above 35,000
        {35'001.00, 2, 600.06},   //
        {50'000.00, 1, 1'500.00}, // 15,000 x 6% + 600
        {50'001.00, 1, 1'500.11}, //
        {70'000.00, 1, 3'700.00}, // 20,000 x 11% + 1,500
        {70'001.00, 1, 3'700.19},
        {100'000.00, 1, 9'400.00}, // 30,000 x 19% + 3,700
        {100'001.00, 1, 9'400.25},
        {400'000.00, 1, 84'400.00}, // 300,000 x 25% + 9,400
        {400'001.00, 1, 84'400.26},
        {600'000.00, 2, 136'400.00}, // 200,000 x 26% + 84,400
        {600'001.00, 2, 136'400.28},
        {2'000'000.00, 1, 528'400.00}, // 1,400,000 x 28% + 136,400
        {2'000'001.00, 1, 528'400.30},
        {2'000'000.50, 1, 528'400.14}, // 1,400,000.50 x 28% = 392,000.14 + 136,400
        {-1'000.00, 1, 0},
    };
    const PcbRates& rates = *pcb_rates_for(2025);
    for (const Case& c : cases)
        EXPECT_EQ(pcb_annual_tax(rates, rm(c.p), c.category), rm(c.tax))
            << "P " << c.p << " category " << c.category;
}

// Reliefs by year: the disability reliefs rose in 2025. A single January payslip of 5,000 with
// 550 EPF: K2 = (4,000 - 550) / 11 = 313.63, so before reliefs 4,450 + 4,686.37 x 11 =
// The schedules' names are written out when shown: a computation asked for no notes gives the
// same PCB, leaves name and source empty, and writes the same texts from what it used later.
TEST(PcbMethod, TheNotesAreWrittenWhenShownAndReadTheSame) {
    Profile non_resident;
    non_resident.tax_resident = false;
    for (const Profile& profile : {Profile{}, non_resident}) {
        SCOPED_TRACE(profile.tax_resident ? "resident" : "non-resident");
        PcbInput in = payslip(2025, 6, 6'000, 660, profile);
        const PcbResult shown = pcb(in);
        in.notes = false;
        const PcbResult quiet = pcb(in);
        EXPECT_EQ(quiet.pcb, shown.pcb);
        EXPECT_EQ(quiet.name, "");
        EXPECT_EQ(quiet.source, "");
        EXPECT_EQ(pcb_name(quiet), shown.name);
        EXPECT_EQ(pcb_source(quiet), shown.source);
        // The rates of the year and, for a resident, its reliefs, each by its own source.
        EXPECT_NE(shown.source.find(pcb_rates_for(2025)->source), std::string::npos);
        EXPECT_EQ(shown.source.find(pcb_reliefs_for(2025)->source) != std::string::npos,
                  profile.tax_resident);
        EXPECT_EQ(shown.name.find("non-resident 30%") != std::string::npos, !profile.tax_resident);
    }
}

// 55,999.93.
TEST(PcbReliefs, DatedByYear) {
    struct Case {
        int year;
        Profile profile;
        double pcb;
    };
    Profile disabled;
    disabled.disabled_self = true;
    Profile spouse_disabled;
    spouse_disabled.pcb_category = 2;
    spouse_disabled.disabled_spouse = true;
    const std::vector<Case> cases = {
        // P = 55,999.93 - 9,000 = 46,999.93: 11,999.93 x 6% = 719.99 + 600 = 1,319.99 / 12
        {2024, {}, 110.00},
        {2025, {}, 110.00},
        // - 6,000 (2024): 40,999.93: 359.99 + 600 = 959.99 / 12 = 79.99
        {2024, disabled, 80.00},
        // - 7,000 (2025): 39,999.93: 299.99 + 600 = 899.99 / 12 = 74.99
        {2025, disabled, 75.00},
        {2026, disabled, 75.00}, // the 2025 reliefs stay in force
        // category 2, - 4,000 - 5,000 (2024): 37,999.93: 179.99 + 600 = 779.99 / 12 = 64.99
        {2024, spouse_disabled, 65.00},
        // - 4,000 - 6,000 (2025): 36,999.93: 119.99 + 600 = 719.99 / 12 = 59.99
        {2025, spouse_disabled, 60.00},
    };
    for (const Case& c : cases) {
        const PcbResult r = pcb(payslip(c.year, 1, 5'000, 550, c.profile));
        EXPECT_EQ(r.pcb, rm(c.pcb)) << c.year << " disabled " << c.profile.disabled_self;
        EXPECT_NE(r.source.find(std::to_string(std::min(c.year, 2025))), std::string::npos)
            << r.source;
    }
    EXPECT_EQ(refusal(compute_pcb(payslip(2023, 1, 5'000, 550))),
              "No PCB schedule is carried for 2023; the earliest is 2024.");
}

// Children count in categories 2 and 3 only; a single person's count is ignored.
TEST(PcbReliefs, ChildrenByCategory) {
    Profile single_with_children;
    single_with_children.children = 3;
    Profile parent;
    parent.pcb_category = 3;
    parent.children = 3;
    EXPECT_EQ(pcb(payslip(2025, 1, 5'000, 550, single_with_children)).pcb, rm(110.00));
    // 46,999.93 - 6,000 = 40,999.93: 359.99 + 600 = 959.99 / 12 = 79.99
    EXPECT_EQ(pcb(payslip(2025, 1, 5'000, 550, parent)).pcb, rm(80.00));
}

// A category 3 employee with two children, 6,000 a month with 660 EPF, through the year: the
// earlier months' salary, EPF and PCB carry the year, and the EPF relief stops at 4,000 in
// July. Reliefs 9,000 + 2 x 2,000 = 13,000. Each month P comes back to 55,000: tax 5,000 x 11%
// + 1,500 = 2,050.00.
TEST(PcbMethod, CategoryThreeWithChildrenOverTheYear) {
    Profile profile;
    profile.pcb_category = 3;
    profile.children = 2;
    struct Case {
        int month;
        int earlier; // months before, each 6,000 / 660 / 170.85
        double p;
        double pcb;
    };
    const std::vector<Case> cases = {
        // Jan: K2 = 3,340 / 11 = 303.63; P = 5,340 + 5,696.37 x 11 - 13,000 = 55,000.07;
        // 2,050.00 / 12 = 170.83 -> 170.85
        {1, 0, 55'000.07, 170.85},
        // Feb: K2 = 2,680 / 10 = 268; P = 5,340 x 2 + 5,732 x 10 - 13,000 = 55,000;
        // (2,050 - 170.85) / 11 = 170.83 -> 170.85
        {2, 1, 55'000.00, 170.85},
        // Mar: K2 = 2,020 / 9 = 224.44; P = 10,680 + 5,340 + 5,775.56 x 9 - 13,000 = 55,000.04;
        // (2,050 - 341.70) / 10 = 170.83
        {3, 2, 55'000.04, 170.85},
        // Jul: K = 3,960, K1 = 40 (the cap's rest), K2 = 0; P = 32,040 + 5,960 + 6,000 x 5 -
        // 13,000 = 55,000; (2,050 - 1,025.10) / 6 = 170.81 -> 170.85
        {7, 6, 55'000.00, 170.85},
        // Aug: K = 4,620 counts as 4,000, K1 = 0; P = 38,000 + 6,000 + 24,000 - 13,000 = 55,000;
        // (2,050 - 1,195.95) / 5 = 170.81
        {8, 7, 55'000.00, 170.85},
        // Dec: n = 0; P = 62,000 + 6,000 - 13,000 = 55,000; 2,050 - 1,879.35 = 170.65
        {12, 11, 55'000.00, 170.65},
    };
    for (const Case& c : cases) {
        PcbInput in = payslip(2025, c.month, 6'000, 660, profile);
        in.so_far = months_of(c.earlier, 6'000, 660, 170.85);
        const PcbResult r = pcb(in);
        EXPECT_EQ(r.p, rm(c.p)) << "month " << c.month;
        EXPECT_EQ(r.annual_tax, rm(2'050.00)) << "month " << c.month;
        EXPECT_EQ(r.pcb, rm(c.pcb)) << "month " << c.month;
    }
}

// PCB that was not deducted is caught up over the months left; PCB paid ahead lowers them.
TEST(PcbMethod, TaxAlreadyPaidSpreadsOverTheMonthsLeft) {
    Profile profile;
    profile.pcb_category = 3;
    profile.children = 2;
    struct Case {
        double x;
        double pcb;
    };
    // Mar, two earlier months of 6,000 / 660: P = 55,000.04, tax 2,050.00, n + 1 = 10.
    const std::vector<Case> cases = {
        {0, 205.00},        // 2,050 / 10
        {341.70, 170.85},   // 1,708.30 / 10 = 170.83
        {1'000.00, 105.00}, // 1,050 / 10
        {1'960.00, 0},      // 90 / 10 = 9.00: below RM10, nothing
        {2'500.00, 0},      // paid more than the year's tax: nothing, never a refund
    };
    for (const Case& c : cases) {
        PcbInput in = payslip(2025, 3, 6'000, 660, profile);
        in.so_far = months_of(2, 6'000, 660, 0);
        in.so_far.pcb = rm(c.x);
        EXPECT_EQ(pcb(in).pcb, rm(c.pcb)) << "X " << c.x;
    }
}

// Nothing is deducted when the MTD before zakat is below RM10; zakat then comes off, and what is
// left is deducted even below RM10. A single January payslip without EPF: P = 12 x Y - 9,000.
TEST(PcbMethod, TenRinggitRuleAndZakat) {
    struct Case {
        double salary;
        double zakat;
        double pcb;
    };
    const std::vector<Case> cases = {
        // 3,443.11: P = 32,317.32; 12,317.32 x 3% = 369.51 - 250 = 119.51 / 12 = 9.95
        {3'443.11, 0, 0},
        // 3,443.12: P = 32,317.44; 369.52 - 250 = 119.52 / 12 = 9.96 -> 10.00
        {3'443.12, 0, 10.00},
        {3'443.12, 5.00, 5.00},
        {3'443.12, 12.00, 0}, // zakat above the MTD leaves nothing
        // 5,000 / 550: 110.00 less 30 zakat
        {5'000, 30.00, 80.00},
    };
    for (const Case& c : cases) {
        PcbInput in = payslip(2025, 1, c.salary, c.salary == 5'000 ? 550 : 0);
        in.zakat = rm(c.zakat);
        EXPECT_EQ(pcb(in).pcb, rm(c.pcb)) << c.salary << " zakat " << c.zakat;
    }
}

// Zakat paid earlier in the year counts with the PCB paid (Z + X).
TEST(PcbMethod, ZakatPaidEarlierCounts) {
    PcbInput in = payslip(2025, 3, 6'000, 660);
    in.profile.pcb_category = 3;
    in.profile.children = 2;
    in.so_far = months_of(2, 6'000, 660, 0);
    in.so_far.zakat = rm(50.00);
    // (2,050 - 50) / 10 = 200.00
    EXPECT_EQ(pcb(in).pcb, rm(200.00));
}

TEST(PcbMethod, NonResidentPaysThirtyPercent) {
    Profile non_resident;
    non_resident.tax_resident = false;
    non_resident.pcb_category = 2; // neither reliefs nor the year so far matter
    non_resident.children = 4;
    struct Case {
        double salary;
        double pcb;
    };
    const std::vector<Case> cases = {
        {5'000.00, 1'500.00},
        {1'234.57, 370.40}, // 370.371 -> 370.37 -> 370.40
        {30.00, 0},         // 9.00: below RM10
    };
    for (const Case& c : cases) {
        PcbInput in = payslip(2025, 6, c.salary, 0, non_resident);
        in.so_far = months_of(5, 9'000, 990, 2'000);
        in.zakat = rm(100);
        EXPECT_EQ(pcb(in).pcb, rm(c.pcb)) << c.salary;
    }
    PcbInput bonus = payslip(2025, 6, 5'000, 0, non_resident);
    bonus.bonus = true;
    bonus.yt = rm(2'000);
    EXPECT_EQ(pcb(bonus).pcb, rm(600.00)); // 30% of the bonus itself
}

// A bonus in June: single, 5,000 a month with 550 EPF, five earlier months each deducting
// 110.00 (X = 550), bonus 10,000 with 1,100 EPF.
TEST(PcbMethod, BonusMonth) {
    PcbInput in = payslip(2025, 6, 5'000, 550);
    in.so_far = months_of(5, 5'000, 550, 110.00);
    in.bonus = true;
    in.yt = rm(10'000);
    in.kt = rm(1'100);
    const PcbResult r = pcb(in);
    // Normal MTD: K = 2,750, K1 = 550, K2 = 700 / 6 = 116.66; P = 22,250 + 4,450 + 4,883.34 x 6
    // - 9,000 = 47,000.04; 12,000.04 x 6% = 720.00 + 600 = 1,320.00; (1,320 - 550) / 7 = 110.
    EXPECT_EQ(r.p, rm(47'000.04));
    EXPECT_EQ(r.annual_tax, rm(1'320.00));
    EXPECT_EQ(r.mtd, rm(110.00));
    // With the bonus: Kt = 1,100 counts 700 (the cap's rest), K2 = 0; P = 22,250 + 4,450 +
    // 5,000 x 6 + 9,300 - 9,000 = 57,000; 7,000 x 11% + 1,500 = 2,270.00;
    // bonus MTD = 2,270 - (550 + 110 x 7) = 950.00.
    EXPECT_EQ(r.p_with_bonus, rm(57'000.00));
    EXPECT_EQ(r.annual_tax_with_bonus, rm(2'270.00));
    EXPECT_EQ(r.pcb, rm(950.00));

    in.zakat = rm(200);
    EXPECT_EQ(pcb(in).pcb, rm(750.00)); // the bonus payslip's own zakat comes off

    // A bonus whose tax stays within the normal MTD's: nothing more.
    in.zakat = 0;
    in.yt = rm(1);
    in.kt = 0;
    // P = 22,250 + 4,450 + 4,883.34 x 6 + 1 - 9,000 = 47,001.04: 720.06 + 600 = 1,320.06;
    // 1,320.06 - 1,320 = 0.06 -> 0.10: deducted, the month's MTD being above RM10 with it.
    EXPECT_EQ(pcb(in).pcb, rm(0.10));
}

TEST(PcbMethod, Refusals) {
    PcbInput in = payslip(2025, 0, 5'000, 550);
    EXPECT_EQ(refusal(compute_pcb(in)),
              "PCB needs the payslip's month (Jan to Dec, or a Bonus of one).");
    in.month = 13;
    EXPECT_NE(refusal(compute_pcb(in)), "(not refused)");
    in.month = 1;
    in.profile.pcb_category = 4;
    EXPECT_EQ(refusal(compute_pcb(in)), "The PCB category must be 1, 2 or 3, not 4.");
    in.profile.pcb_category = 3;
    in.profile.children = -1;
    EXPECT_NE(refusal(compute_pcb(in)), "(not refused)");
    in.profile.children = 0;
    in.profile.children_disabled = -1;
    EXPECT_EQ(refusal(compute_pcb(in)),
              "The children counted for relief cannot be fewer than none.");
    in.profile.children_disabled = 0;
    in.lp1 = -1;
    EXPECT_EQ(refusal(compute_pcb(in)), "The TP1 deductions cannot be below nothing.");
}

// LHDN's worked example of the computerised method, every figure it states typed from it:
// resident, category 3, three children; Y1 5,500.00 and K1 605.00 every month; a TP1
// deduction LP1 of 300.00 in March and again in April, with a bonus Yt 8,250.00 and its EPF Kt
// 908.00 in April. The example's rate table and method stand for 2024 to 2026.
TEST(PcbWorkedExample, JanuaryToApril) {
    Profile profile;
    profile.pcb_category = 3;
    profile.children = 3;
    struct Case {
        int month;
        double sum_y, sum_k, x, sum_lp, lp1;
        std::optional<double> k2, p;
        double mtd;
    };
    const std::vector<Case> cases = {
        {1, 0, 0, 0, 0, 0, 308.63, 47'000.07, 110.00},
        {2, 5'500.00, 605.00, 110.00, 0, 0, std::nullopt, 47'000.00, 110.00},
        {3, 11'000.00, 1'210.00, 220.00, 0, 300.00, std::nullopt, std::nullopt, 108.20},
        {4, 16'500.00, 1'815.00, 328.20, 300.00, 300.00, std::nullopt, std::nullopt, 106.20},
    };
    for (int year : {2024, 2025, 2026}) {
        for (const Case& c : cases) {
            PcbInput in = payslip(year, c.month, 5'500.00, 605.00, profile);
            in.so_far.remuneration = rm(c.sum_y);
            in.so_far.epf = rm(c.sum_k);
            in.so_far.pcb = rm(c.x);
            in.lp = rm(c.sum_lp);
            in.lp1 = rm(c.lp1);
            const PcbResult r = pcb(in);
            if (c.k2) {
                EXPECT_EQ(r.k2, rm(*c.k2)) << year << " month " << c.month;
            }
            if (c.p) {
                EXPECT_EQ(r.p, rm(*c.p)) << year << " month " << c.month;
            }
            EXPECT_EQ(r.pcb, rm(c.mtd)) << year << " month " << c.month;
            if (c.month == 2) {
                // P falls in the band of M 35,000, R 6%, B 600 (category 3).
                const PcbRates* rates = pcb_rates_for(year);
                ASSERT_NE(rates, nullptr);
                const PcbBand* band = nullptr;
                for (const PcbBand& b : rates->bands)
                    if (r.p / 100 * 100 > b.over)
                        band = &b;
                ASSERT_NE(band, nullptr);
                EXPECT_EQ(band->over, rm(35'000));
                EXPECT_EQ(band->rate_percent, 6);
                EXPECT_EQ(band->b_category_1_and_3, rm(600));
            }
            if (c.month == 4) {
                // The bonus payslip of April.
                in.bonus = true;
                in.yt = rm(8'250.00);
                in.kt = rm(908.00);
                const PcbResult b = pcb(in);
                EXPECT_EQ(b.mtd, rm(106.20)) << year;
                EXPECT_EQ(b.p_with_bonus, rm(54'650.00)) << year;
                EXPECT_EQ(b.annual_tax_with_bonus, rm(2'011.50)) << year;
                EXPECT_EQ(b.pcb, rm(727.50)) << year;
                EXPECT_EQ(b.mtd + b.pcb, rm(833.70)) << year;
            }
        }
    }
}

// Children by kind, each counted by the year's weight; the relief takes them in categories 2 and
// 3 only. January of the worked example's pay (5,500 / 605, K2 308.63): before the child relief
// P = 4,895 + 5,191.37 x 11 - 9,000 = 53,000.07.
TEST(PcbReliefs, ChildrenCountByKindWithTheWeightsOfTheYear) {
    struct Case {
        int year;
        int category;
        int under_18, in_school_18, higher_18, disabled, disabled_higher;
        int counted;
        double pcb;
    };
    const std::vector<Case> cases = {
        // One disabled child at diploma level: 8 x 2,000 = 16,000 from 2025; P = 37,000.07,
        // 2,000.07 x 6% = 120.00 + 600 = 720.00 / 12 = 60.00.
        {2025, 3, 0, 0, 0, 0, 1, 8, 60.00},
        // Category 2 adds the spouse's 4,000: P = 33,000.07, 13,000.07 x 3% = 390.00 less the
        // 650 of category 2's B: nothing.
        {2026, 2, 0, 0, 0, 0, 1, 8, 0},
        // 2024 weighed it 7 (6,000 + 8,000): P = 39,000.07, 4,000.07 x 6% = 240.00 + 600 = 840
        // / 12 = 70.00.
        {2024, 3, 0, 0, 0, 0, 1, 7, 70.00},
        // A disabled child counts 4 from 2025 (3 in 2024), one of 18 at diploma level 4, one
        // under 18 and one of 18 in school 1 each: 10 from 2025, 20,000: P = 33,000.07,
        // 13,000.07 x 3% = 390.00 - 250 = 140.00 / 12 = 11.66 -> 11.70.
        {2026, 3, 1, 1, 1, 1, 0, 10, 11.70},
        // 2024: 9, 18,000: P = 35,000.07 in whole ringgit stays in the band up to 35,000:
        // 15,000.07 x 3% = 450.00 - 250 = 200.00 / 12 = 16.66 -> 16.70.
        {2024, 3, 1, 1, 1, 1, 0, 9, 16.70},
        // Category 1 counts them (as CP8D shows them) but takes no relief: P = 53,000.07,
        // 3,000.07 x 11% = 330.00 + 1,500 = 1,830.00 / 12 = 152.50.
        {2026, 1, 1, 1, 1, 1, 1, 18, 152.50},
    };
    for (const Case& c : cases) {
        Profile p;
        p.pcb_category = c.category;
        p.children = c.under_18;
        p.children_in_school_18 = c.in_school_18;
        p.children_higher_education_18 = c.higher_18;
        p.children_disabled = c.disabled;
        p.children_disabled_higher_education = c.disabled_higher;
        EXPECT_EQ(weighted_children(*pcb_reliefs_for(c.year), p), c.counted) << c.year;
        EXPECT_EQ(pcb(payslip(c.year, 1, 5'500.00, 605.00, p)).pcb, rm(c.pcb))
            << c.year << " category " << c.category << " counted " << c.counted;
    }
}

// Every schedule names its source and the year it applies from, oldest first.
TEST(PcbSchedules, CarryTheirSources) {
    int previous = 0;
    for (const PcbReliefs& r : pcb_relief_schedules()) {
        EXPECT_GT(r.from_year, previous);
        EXPECT_NE(std::string(r.source).find("LHDN"), std::string::npos);
        EXPECT_NE(std::string(r.source).find(std::to_string(r.from_year)), std::string::npos);
        previous = r.from_year;
    }
    for (const PcbRates& r : pcb_rate_schedules()) {
        EXPECT_NE(std::string(r.source).find("LHDN"), std::string::npos);
        EXPECT_NE(std::string(r.source).find(std::to_string(r.from_year)), std::string::npos);
    }
}

} // namespace
} // namespace ems::statutory
