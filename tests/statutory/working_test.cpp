// The working of the statutory figures: each figure the published schedules and LHDN's worked
// example state, at the line that states it; and every line's numbers, evaluated again here
// with their own cut or rounding, give the line's result.
#include "outcome_support.h"
#include "statutory/working.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ems::statutory {
namespace {

using test::has;
using test::ok;

// ---- A small exact evaluator of a line's numbers: ringgit with + - × ÷, min, max, "11%" ----

struct Ratio {
    __int128 num = 0, den = 1;
};

__int128 gcd(__int128 a, __int128 b) {
    if (a < 0)
        a = -a;
    while (b != 0) {
        const __int128 t = a % b;
        a = b;
        b = t < 0 ? -t : t;
    }
    return a == 0 ? 1 : a;
}

Ratio norm(__int128 n, __int128 d) {
    if (d < 0)
        n = -n, d = -d;
    const __int128 g = gcd(n, d);
    return {n / g, d / g};
}

Ratio add(Ratio a, Ratio b) {
    return norm(a.num * b.den + b.num * a.den, a.den * b.den);
}
Ratio neg(Ratio a) {
    return {-a.num, a.den};
}
Ratio mul(Ratio a, Ratio b) {
    return norm(a.num * b.num, a.den * b.den);
}
Ratio divide(Ratio a, Ratio b) {
    if (b.num == 0)
        throw std::runtime_error("division by nothing");
    return norm(a.num * b.den, a.den * b.num);
}
bool less(Ratio a, Ratio b) {
    return a.num * b.den < b.num * a.den;
}

struct Parser {
    std::string s;
    size_t i = 0;

    void space() {
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    bool take(const std::string& token) {
        space();
        if (s.compare(i, token.size(), token) == 0) {
            i += token.size();
            return true;
        }
        return false;
    }
    Ratio number() {
        space();
        __int128 n = 0, d = 1;
        bool digits = false, point = false;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
            if (s[i] == '.') {
                point = true;
            } else {
                n = n * 10 + (s[i] - '0');
                if (point)
                    d *= 10;
                digits = true;
            }
            ++i;
        }
        if (!digits)
            throw std::runtime_error("a number expected at " + std::to_string(i) + " in " + s);
        Ratio r = norm(n, d);
        if (take("%"))
            r = divide(r, {100, 1});
        return r;
    }
    Ratio primary() {
        if (take("-"))
            return neg(primary());
        if (take("(")) {
            const Ratio r = sum();
            if (!take(")"))
                throw std::runtime_error("')' expected in " + s);
            return r;
        }
        for (const char* f : {"min(", "max("}) {
            if (take(f)) {
                const Ratio a = sum();
                if (!take(","))
                    throw std::runtime_error("',' expected in " + s);
                const Ratio b = sum();
                if (!take(")"))
                    throw std::runtime_error("')' expected in " + s);
                return (std::string(f) == "min(") == less(a, b) ? a : b;
            }
        }
        return number();
    }
    Ratio product() {
        Ratio r = primary();
        while (true) {
            if (take("×"))
                r = mul(r, primary());
            else if (take("÷"))
                r = divide(r, primary());
            else
                return r;
        }
    }
    Ratio sum() {
        Ratio r = product();
        while (true) {
            if (take("+"))
                r = add(r, product());
            else if (take("-"))
                r = add(r, neg(product()));
            else
                return r;
        }
    }
};

Ratio evaluate(const std::string& text) {
    Parser p{text};
    const Ratio r = p.sum();
    p.space();
    if (p.i != text.size())
        throw std::runtime_error("left over in " + text);
    return r;
}

// The rules as LHDN's and the agencies' documents state them, on a ratio in ringgit.
Ratio apply_rule(Ratio r, const std::string& rule) {
    const auto in_units = [&](__int128 per_ringgit, bool up) {
        // r as a count of 1/per_ringgit ringgit: cut toward zero, or up for a positive amount.
        const __int128 scaled_num = r.num * per_ringgit;
        __int128 q = scaled_num / r.den;
        if (up && scaled_num > 0 && scaled_num % r.den != 0)
            ++q;
        return norm(q, per_ringgit);
    };
    if (rule == "cut to the sen")
        return in_units(100, false);
    if (rule == "rounded up to the next 5 sen")
        return in_units(20, true);
    if (rule == "rounded up to the next ringgit")
        return in_units(1, true);
    if (rule == "at least 0.00")
        return less(r, {0, 1}) ? Ratio{0, 1} : r;
    throw std::runtime_error("unknown rule: " + rule);
}

// Every worked line of the working adds up.
void expect_lines_add_up(const Working& w, const std::string& what) {
    for (const WorkingSection& s : w.sections) {
        for (const WorkingLine& l : s.lines) {
            if (l.numbers.empty())
                continue;
            try {
                Ratio r = evaluate(l.numbers);
                std::string rules = l.rounding;
                while (!rules.empty()) {
                    const size_t then = rules.find(", then ");
                    r = apply_rule(r, rules.substr(0, then));
                    rules = then == std::string::npos ? "" : rules.substr(then + 7);
                }
                const Ratio result = evaluate(l.result);
                EXPECT_TRUE(r.num == result.num && r.den == result.den)
                    << what << ": " << s.heading << " '" << l.words << "': " << l.numbers << " "
                    << l.rounding << " does not give " << l.result;
            } catch (const std::exception& e) {
                ADD_FAILURE() << what << ": " << s.heading << " '" << l.words << "': " << e.what();
            }
        }
    }
}

// The result of the first line of a section whose words begin so.
std::string at(const Working& w, const std::string& heading, const std::string& words) {
    for (const WorkingSection& s : w.sections)
        if (s.heading == heading)
            for (const WorkingLine& l : s.lines)
                if (l.words.rfind(words, 0) == 0)
                    return l.result;
    return "(no line '" + words + "')";
}

std::string source_at(const Working& w, const std::string& heading, const std::string& words) {
    for (const WorkingSection& s : w.sections)
        if (s.heading == heading)
            for (const WorkingLine& l : s.lines)
                if (l.words.rfind(words, 0) == 0)
                    return l.source;
    return "";
}

constexpr Sen rm(double ringgit) {
    return static_cast<Sen>(ringgit * 100 + (ringgit < 0 ? -0.5 : 0.5));
}

WagesSettings default_wages() {
    return {ok(parse_wages_rule("epf", default_epf_wages)),
            ok(parse_wages_rule("socso", default_socso_wages))};
}

// A payslip's contributions worked out and their working, the wages all basic salary.
Working contributions_working(YearMonth month, int age, const Profile& profile, Sen wages) {
    SlipComputation c;
    c.inputs.month.month = month;
    c.inputs.age = age;
    c.inputs.profile = profile;
    c.inputs.epf_wages = wages;
    c.inputs.socso_wages = wages;
    c.amounts.basic_salary = wages;
    c.wages = default_wages();
    c.age = age;
    c.result = ok(contributions(c.inputs));
    return working_of(c, "test", std::nullopt);
}

// ---- EPF, SOCSO and EIS: the band and the shares, typed from the schedules -------------------

TEST(Working, ContributionsNameTheBandAndSharesOfTheSchedules) {
    const YearMonth oct_2025{2025, 10}, jun_2026{2026, 6};
    Profile citizen, first_at_55, non_citizen, late_eis;
    first_at_55.socso_first_at_55 = true;
    non_citizen.citizenship = Citizenship::non_citizen;
    late_eis.no_eis_before_57 = true;
    struct Case {
        const char* what;
        YearMonth month;
        int age;
        Profile profile;
        double wages;
        const char* heading;
        const char* band; // the band's line, or empty
        const char* employer;
        const char* employee;
        const char* source_has;
    };
    const std::vector<Case> cases = {
        // EPF Third Schedule Part A: RM4,980.01-5,000 pays 650 / 550; from RM5,000.01 the
        // employer's 12%: RM5,000.01-5,100 pays 612 / 561.
        {"EPF band edge", oct_2025, 30, citizen, 5'000.00, "EPF", "RM4,980.01 to RM5,000.00",
         "650.00", "550.00", "Part A"},
        {"EPF one sen above", oct_2025, 30, citizen, 5'000.01, "EPF", "RM5,000.01 to RM5,100.00",
         "612.00", "561.00", "Part A"},
        // Above RM20,000: 12% and 11% of the wages, to the next ringgit.
        {"EPF above RM20,000", oct_2025, 30, citizen, 25'000.00, "EPF", "", "3000.00", "2750.00",
         "Part A"},
        // Part E from 60: employer 4%, employee nothing; RM2,980.01-3,000 pays 120 / 0.
        {"EPF Part E at 60", oct_2025, 60, citizen, 3'000.00, "EPF", "RM2,980.01 to RM3,000.00",
         "120.00", "0.00", "Part E"},
        // SOCSO's Third Schedule: RM1,600.01-1,700 pays 28.85 / 8.25, RM1,700.01-1,800
        // 30.65 / 8.75; second category employer only 20.60.
        {"SOCSO band edge", oct_2025, 30, citizen, 1'700.00, "SOCSO", "RM1,600.01 to RM1,700.00",
         "28.85", "8.25", "first category"},
        {"SOCSO one sen above", oct_2025, 30, citizen, 1'700.01, "SOCSO",
         "RM1,700.01 to RM1,800.00", "30.65", "8.75", "first category"},
        {"SOCSO second category at 60", oct_2025, 60, citizen, 1'700.00, "SOCSO",
         "RM1,600.01 to RM1,700.00", "20.60", "0.00", "second category"},
        {"SOCSO second category, first at 55", oct_2025, 56, first_at_55, 1'700.00, "SOCSO",
         "RM1,600.01 to RM1,700.00", "20.60", "0.00", "second category"},
        // The RM6,000 ceiling from October 2024: 104.15 / 29.75.
        {"SOCSO ceiling", oct_2025, 30, citizen, 7'000.00, "SOCSO", "RM5,900.01 to RM6,000.00",
         "104.15", "29.75", "ceiling RM6,000"},
        // EIS, 0.2% each: RM1,600.01-1,700 3.30; at the ceiling 11.90.
        {"EIS band edge", oct_2025, 30, citizen, 1'700.00, "EIS", "RM1,600.01 to RM1,700.00",
         "3.30", "3.30", "EIS Act 800"},
        {"EIS ceiling", oct_2025, 30, citizen, 9'000.00, "EIS", "RM5,900.01 to RM6,000.00", "11.90",
         "11.90", "ceiling RM6,000"},
        {"EIS exempt at 60", oct_2025, 60, citizen, 1'700.00, "EIS", "", "0.00", "0.00",
         "none from age 60"},
        {"EIS exempt at 57, none before", oct_2025, 57, late_eis, 1'700.00, "EIS", "", "0.00",
         "0.00", "before 57"},
        {"EIS exempt, non-citizen", oct_2025, 30, non_citizen, 1'700.00, "EIS", "", "0.00", "0.00",
         "non-citizen"},
    };
    for (const Case& c : cases) {
        const Working w = contributions_working(c.month, c.age, c.profile, rm(c.wages));
        if (*c.band) {
            EXPECT_EQ(at(w, c.heading, "Band of the wages"), c.band) << c.what;
        }
        if (std::string(c.heading) == "EIS" && !*c.band) {
            EXPECT_EQ(at(w, c.heading, "Exempt"), "0.00") << c.what;
            EXPECT_TRUE(has(source_at(w, c.heading, "Exempt"), c.source_has)) << c.what;
            continue;
        }
        EXPECT_EQ(at(w, c.heading, "Employer's share"), c.employer) << c.what;
        EXPECT_EQ(at(w, c.heading, "Employee's share"), c.employee) << c.what;
        EXPECT_TRUE(has(source_at(w, c.heading, "Employer's share"), c.source_has))
            << c.what << ": " << source_at(w, c.heading, "Employer's share");
        expect_lines_add_up(w, c.what);
    }
    // The category's reason, and the percentage rule above RM20,000, are said in words.
    const Working at_60 = contributions_working(oct_2025, 60, citizen, rm(1'700.00));
    EXPECT_TRUE(has(working_text(at_60), "Category: second category (employment injury only): 60 or over, aged 60"));
    const Working high = contributions_working(oct_2025, 30, citizen, rm(25'000.00));
    EXPECT_TRUE(has(working_text(high), "Wages above RM20,000.00: the percentage rule"));
    // SKBBK from June 2026 with its phase: RM1,600.01-1,700 pays 12.35, added to SOCSO's 8.25.
    const Working skbbk = contributions_working(jun_2026, 30, citizen, rm(1'700.00));
    EXPECT_EQ(at(skbbk, "SOCSO", "SKBBK band"), "RM1,600.01 to RM1,700.00");
    EXPECT_EQ(at(skbbk, "SOCSO", "SKBBK, the employee's share"), "12.35");
    EXPECT_TRUE(has(source_at(skbbk, "SOCSO", "SKBBK, the employee's share"), "phase 1"));
    EXPECT_EQ(at(skbbk, "SOCSO", "SOCSO deduction of the employee"), "20.60");
}

// ---- PCB: LHDN's worked example, each figure at the line that states it ---------------------

// Resident, category 3, three children; Y1 5,500.00 and K1 605.00 every month; LP1 300.00 in
// March and April; in April a bonus Yt 8,250.00 with its EPF Kt 908.00.
Working example_month(int month, double sum_y, double sum_k, double x, double sum_lp, double lp1,
                      bool bonus) {
    SlipComputation c;
    PcbInput in;
    in.year = 2025;
    in.month = month;
    in.y1 = rm(5'500.00);
    in.k1 = rm(605.00);
    in.profile.pcb_category = 3;
    in.profile.children = 3;
    in.so_far.remuneration = rm(sum_y);
    in.so_far.epf = rm(sum_k);
    in.so_far.pcb = rm(x);
    in.lp = rm(sum_lp);
    in.lp1 = rm(lp1);
    in.bonus = bonus;
    if (bonus) {
        in.yt = rm(8'250.00);
        in.kt = rm(908.00);
    }
    // The contributions of the month's salary (its EPF is the example's K1).
    c.inputs.month.month = {2025, month};
    c.inputs.age = 30;
    c.inputs.profile = in.profile;
    c.inputs.epf_wages = c.inputs.socso_wages = in.y1;
    c.wages = default_wages();
    c.result = ok(contributions(c.inputs));
    EXPECT_EQ(c.result.epf_employee, in.k1);
    c.inputs.month.bonus = bonus;
    c.age = 30;
    c.pcb = std::make_shared<const PcbComputation>(PcbComputation{
        in, ok(compute_pcb(in)), ok(parse_wages_rule("pcb", "basic_salary")), in.so_far, ""});
    c.amounts.basic_salary = in.y1;
    return working_of(c, "example", std::nullopt);
}

TEST(Working, PcbOfLhdnsWorkedExampleStatesEachFigureWhereTheExampleDoes) {
    const Working jan = example_month(1, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(at(jan, "PCB", "n, the months left"), "11");
    EXPECT_EQ(at(jan, "PCB", "K2, the EPF of each month left"), "308.63");
    EXPECT_EQ(at(jan, "PCB", "P, the chargeable income"), "47000.07");
    EXPECT_EQ(at(jan, "PCB", "Q × C"), "6000.00");
    EXPECT_EQ(at(jan, "PCB", "PCB of the month"), "110.00");
    // Each from the schedule of the year it applies from: the 2025 reliefs, the 2024 rates.
    EXPECT_TRUE(has(source_at(jan, "PCB", "K2"), "reliefs of 2025 (from January 2025)"));
    EXPECT_TRUE(has(source_at(jan, "PCB", "P, the"), "rate table of 2024 (from January 2024)"));

    const Working feb = example_month(2, 5'500.00, 605.00, 110.00, 0, 0, false);
    EXPECT_EQ(at(feb, "PCB", "n, the months left"), "10");
    EXPECT_EQ(at(feb, "PCB", "ΣY, the remuneration"), "5500.00");
    EXPECT_EQ(at(feb, "PCB", "X, the PCB of the year so far"), "110.00");
    EXPECT_EQ(at(feb, "PCB", "P, the chargeable income"), "47000.00");
    EXPECT_EQ(at(feb, "PCB", "M, R and B"), "M 35000.00, R 6%, B 600.00");
    EXPECT_EQ(at(feb, "PCB", "PCB of the month"), "110.00");

    const Working mar = example_month(3, 11'000.00, 1'210.00, 220.00, 0, 300.00, false);
    EXPECT_EQ(at(mar, "PCB", "LP1, this month's TP1"), "300.00");
    EXPECT_EQ(at(mar, "PCB", "PCB of the month"), "108.20");

    const Working apr = example_month(4, 16'500.00, 1'815.00, 328.20, 300.00, 300.00, true);
    EXPECT_EQ(at(apr, "PCB", "Step 1 (without the bonus): The RM10 rule"), "106.20");
    EXPECT_EQ(at(apr, "PCB", "Step 2 (with the bonus): Yt"), "8250.00");
    EXPECT_EQ(at(apr, "PCB", "Step 2 (with the bonus): Kt"), "908.00");
    EXPECT_EQ(at(apr, "PCB", "Step 2 (with the bonus): P"), "54650.00");
    EXPECT_EQ(at(apr, "PCB", "Step 3 (with the bonus): The tax of the year"), "2011.50");
    EXPECT_EQ(at(apr, "PCB", "Step 5"), "727.50");
    EXPECT_EQ(at(apr, "PCB", "The month's whole MTD"), "833.70");

    for (const Working* w : {&jan, &feb, &mar, &apr})
        expect_lines_add_up(*w, "worked example");
    // The formula is written with its numbers put in.
    EXPECT_TRUE(has(working_text(jan), "min(605.00, (4000.00 - (0.00 + 605.00 + 0.00)) ÷ 11), "
                                       "cut to the sen = 308.63"));
}

// ---- Random payslips: every worked line adds up ---------------------------------------------

TEST(Working, EveryLineAddsUpOverRandomPayslips) {
    std::mt19937 random(34);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    for (int i = 0; i < 400; ++i) {
        SlipComputation c;
        const YearMonth month{pick(2025, 2026), pick(1, 12)};
        Profile p;
        p.citizenship = static_cast<Citizenship>(pick(0, 2));
        p.tax_resident = pick(0, 9) != 0;
        p.pcb_category = pick(1, 3);
        p.children = pick(0, 3);
        p.children_higher_education_18 = pick(0, 1);
        p.children_disabled = pick(0, 1);
        p.disabled_self = pick(0, 5) == 0;
        p.disabled_spouse = pick(0, 5) == 0;
        p.socso_first_at_55 = pick(0, 9) == 0;
        p.no_eis_before_57 = pick(0, 3) == 0;
        const bool bonus = pick(0, 3) == 0;
        const int age = pick(17, 80);
        const Sen wages = pick(0, 9) == 0 ? pick(0, 2'000) : pick(50'000, 3'000'000);
        c.inputs.month.month = month;
        c.inputs.month.bonus = bonus;
        c.inputs.age = age;
        c.inputs.profile = p;
        c.inputs.epf_wages = wages;
        c.inputs.socso_wages = wages;
        if (bonus)
            c.inputs.salary_paid = SalaryPayslipPaid{pick(100'000, 800'000), pick(10'000, 60'000),
                                                     pick(10'000, 60'000)};
        c.amounts.basic_salary = wages;
        c.wages = default_wages();
        c.age = age;
        c.result = ok(contributions(c.inputs));

        PcbInput in;
        in.year = month.year;
        in.month = month.month;
        in.bonus = bonus;
        in.y1 = bonus ? pick(100'000, 800'000) : wages + pick(0, 1) * pick(0, 50'000);
        in.k1 = bonus ? pick(0, 80'000) : c.result.epf_employee;
        if (bonus) {
            in.yt = wages;
            in.kt = c.result.epf_employee;
        }
        in.zakat = pick(0, 3) == 0 ? pick(0, 20'000) : 0;
        in.lp = pick(0, 1) * pick(0, 300'000);
        in.lp1 = pick(0, 1) * pick(0, 100'000);
        in.profile = p;
        const int before = month.month - 1;
        in.so_far.remuneration = before * static_cast<Sen>(pick(0, 1'000'000));
        in.so_far.epf = before * static_cast<Sen>(pick(0, 100'000));
        in.so_far.pcb = before * static_cast<Sen>(pick(0, 100'000));
        in.so_far.zakat = pick(0, 5) == 0 ? pick(0, 50'000) : 0;
        PcbYearSoFar rows = in.so_far;
        rows.remuneration -= pick(0, 1) * pick(0, 10'000); // TP3 or benefits added
        c.pcb = std::make_shared<const PcbComputation>(
            PcbComputation{in, ok(compute_pcb(in)), ok(parse_wages_rule("pcb", "basic_salary")),
                           rows, "TP3 remuneration"});
        const Working w = working_of(c, "random", std::nullopt);
        expect_lines_add_up(w, "payslip " + std::to_string(i));
        // The figures the working ends on are the engine's own.
        const std::string last_pcb =
            bonus && p.tax_resident ? at(w, "PCB", "Step 5") : at(w, "PCB", "PCB of the month");
        if (p.tax_resident) {
            EXPECT_EQ(last_pcb, ringgit_text(c.pcb->result.pcb)) << i;
        }
        if (HasFailure())
            break; // one payslip's report is enough to mend it
    }
}

// ---- Stored beside the schedules ------------------------------------------------------------

TEST(Working, AStoredFigureThatDiffersIsShownBesideTheSchedulesAndNamed) {
    SlipComputation c;
    c.inputs.month.month = {2025, 10};
    c.inputs.age = 30;
    c.inputs.epf_wages = c.inputs.socso_wages = c.amounts.basic_salary = rm(5'000.01);
    c.wages = default_wages();
    c.result = ok(contributions(c.inputs));
    FigureTexts stored = {"561.00", "612.00", "abc", std::nullopt, "9.90", "9.90", "0.00"};
    const std::string text = working_text(working_of(c, "stored", stored));
    EXPECT_TRUE(has(text, "EPF EE: stored 561.00, the schedules give 561.00\n")) << text;
    EXPECT_TRUE(has(text, "SOCSO EE: stored 'abc', which ")) << text;
    EXPECT_TRUE(has(text, "beside the schedules' 25.25")) << text;
    // A NULL stored figure reads as nothing.
    EXPECT_TRUE(has(text, "SOCSO ER: stored 0.00, the schedules give 88.35: differs, stored "
                          "88.35 below the schedule's"))
        << text;
    // EIS of RM5,000.01: band RM5,000.01-5,100 pays 10.10 each.
    EXPECT_TRUE(has(text, "SIP EE: stored 9.90, the schedules give 10.10: differs, stored 0.20 "
                          "below the schedule's"))
        << text;
    EXPECT_TRUE(has(text, "explains the schedule's figure only"));
    EXPECT_TRUE(has(text, "Worked from the inputs as they read now"));
}

} // namespace
} // namespace ems::statutory

namespace ems::statutory {
namespace {

// A month check row the engine refused has no steps to show: the working says why, in the
// engine's words, and still names what the check says differs.
TEST(Working, ARefusedMonthCheckRowSaysWhyItHasNoWorking) {
    MonthRow row;
    row.id = "7";
    row.e_id = "E9";
    row.name = "Nur";
    row.refusals = {"The age cannot be worked out: type the D.O.B as YYYY-MM-DD"};
    row.differs = "not worked out";
    const Working w = month_row_working(row, "Mar", "2025");
    EXPECT_TRUE(w.sections.empty());
    const std::string text = working_text(w);
    EXPECT_TRUE(has(text, "Working of E9 (Nur), Mar 2025, payroll row 7\n")) << text;
    EXPECT_TRUE(has(text, "Not worked out: The age cannot be worked out")) << text;
    EXPECT_TRUE(has(text, "The month check's Differs: not worked out")) << text;
}

} // namespace
} // namespace ems::statutory
