// TP1 claims, TP1 zakat, benefits in kind and TP3 on a database: the Saves (limits, refusals,
// audit records) and what the monthly deduction makes of the stored figures.
#include "audit_support.h"
#include "outcome_support.h"
#include "statutory/month_check.h"
#include "statutory/tax_claims.h"
#include "statutory/working.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ems::statutory {
namespace {

using test::has;
using test::ok;
using test::refusal;

constexpr Sen rm(double ringgit) {
    return static_cast<Sen>(ringgit * 100 + 0.5);
}

// The TP1 forms' categories by year, each list with its source: the limits the notices and the
// cut rely on, and 2026's return of domestic tourism.
TEST(Tp1Schedules, CategoriesAndLimitsOfEachYear) {
    EXPECT_EQ(tp1_schedule_for(2024), nullptr);
    int previous = 0;
    for (const Tp1Schedule& s : tp1_schedules()) {
        EXPECT_GT(s.from_year, previous);
        previous = s.from_year;
        EXPECT_TRUE(has(s.source, "LHDN")) << s.source;
        EXPECT_TRUE(has(s.source, std::to_string(s.from_year))) << s.source;
    }
    auto limit = [](int year, const std::string& id) -> std::optional<Sen> {
        for (const Tp1Category& c : tp1_schedule_for(year)->categories)
            if (c.id == id)
                return c.yearly_limit;
        return std::nullopt;
    };
    const std::vector<std::tuple<int, std::string, std::optional<Sen>>> cases = {
        {2025, "life_insurance", rm(3'000)},
        {2025, "parents_medical", rm(8'000)},
        {2025, "medical_self", rm(10'000)},
        {2025, "lifestyle", rm(2'500)},
        {2025, "education_medical_insurance", rm(4'000)},
        {2025, "socso_eis", rm(350)},
        {2025, "domestic_tourism", std::nullopt},
        {2026, "domestic_tourism", rm(1'000)},
        {2026, "childcare", rm(3'000)},
        {2027, "life_insurance", rm(3'000)}, // the latest list holds on
    };
    for (const auto& [year, id, expected] : cases)
        EXPECT_EQ(limit(year, id), expected) << year << " " << id;
}

class TaxClaims : public ::testing::Test {
protected:
    void SetUp() override {
        test::enable_audit_trail();
        execute(db, "insert into emp_salary (e_id, name) values ('A1', 'Aminah')");
    }
    test::WorkDir work;
    SQLite::Database db = open_db();

    MonthSaved claim(int month, const std::string& category, const std::string& amount) {
        MonthTexts t;
        t.tp1[category] = amount;
        return save_month_claims(db, "A1", "2026", month, t, Session{"clerk"});
    }
    std::string stored_tp1(const std::string& month, const std::string& category) {
        const Records r = query(db,
                                "select amount from pcb_tp1 where e_id = 'A1' and year = '2026' "
                                "and month = ?1 and category = ?2",
                                {month, category});
        return r.empty() ? "(none)" : r.text(0, 0);
    }
};

// Life insurance and family takaful have RM3,000 a year: each claim is cut to what the year's
// other months leave of it, and the Save says so; saving a month again replaces its claim.
TEST_F(TaxClaims, AClaimAboveWhatItsLimitHasLeftIsCutWithANotice) {
    struct Step {
        int month;
        std::string amount;
        std::string stored;
        std::string notice; // empty: none
    };
    const std::vector<Step> steps = {
        {1, "1200", "1200.00", ""},
        {2, "1500.50", "1500.50", ""},
        // 3,000 - 2,700.50 leaves 299.50.
        {3, "300", "299.50",
         "Life insurance and family takaful: 300.00 claimed, but the yearly limit of 3000.00 "
         "has 299.50 left; 299.50 was saved."},
        // Nothing left: nothing is stored for April.
        {4, "50", "(none)",
         "Life insurance and family takaful: 50.00 claimed, but the yearly limit of 3000.00 "
         "has 0.00 left; 0.00 was saved."},
        // February again, lower: its own earlier claim does not count against it.
        {2, "1000", "1000.00", ""},
        // March again: 3,000 - (1,200 + 1,000) = 800 left, so 800 stays whole.
        {3, "800", "800.00", ""},
    };
    for (const Step& s : steps) {
        const MonthSaved saved = claim(s.month, "life_insurance", s.amount);
        ASSERT_FALSE(saved.refusal) << *saved.refusal;
        EXPECT_EQ(stored_tp1(month_name(s.month), "life_insurance"), s.stored) << s.month;
        if (s.notice.empty())
            EXPECT_TRUE(saved.notices.empty()) << saved.notices.front();
        else
            EXPECT_EQ(saved.notices, std::vector<std::string>{s.notice});
    }
    // Each Save is one record of the signed-in user, with the rows it changed.
    const auto log = test::log_rows();
    ASSERT_EQ(log.size(), steps.size());
    EXPECT_EQ(log.back().uid, "clerk");
    EXPECT_EQ(log.back().action, "Statutory / Save TP1 and benefits");
    EXPECT_TRUE(has(log.back().changes, "\"800.00\"")) << log.back().changes;
    // February saved again: its claim rewritten, before and after.
    const QJsonObject feb = test::change_for(test::changes_of(log[4]), "pcb_tp1", "month", "Feb");
    EXPECT_EQ(feb.value("before").toObject().value("amount").toString(), "1500.50");
    EXPECT_EQ(feb.value("after").toObject().value("amount").toString(), "1000.00");
    EXPECT_EQ(test::first_break(), 0);
}

TEST_F(TaxClaims, RefusalsStoreNothingAndRecordNothing) {
    MonthTexts bad_amount;
    bad_amount.tp1["lifestyle"] = "2,500";
    MonthTexts unknown;
    unknown.tp1["holidays"] = "100";
    MonthTexts fine;
    fine.tp1["lifestyle"] = "100";
    struct Case {
        std::string e_id, year;
        int month;
        MonthTexts texts;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"A1", "2026", 3, bad_amount,
         "Lifestyle: reading, computer, internet, courses '2,500' is not an amount in ringgit "
         "and sen, such as 2500 or 2500.50."},
        {"A1", "2026", 3, unknown, "There is no TP1 category 'holidays'."},
        {"A1", "2024", 3, fine,
         "No TP1 categories are carried for 2024; the earliest year is 2025."},
        {"A1", "26", 3, fine, "The year '26' is not a year; type it in four digits."},
        {"A1", "2026", 0, fine, "Select the month of the claims."},
        {"NOBODY", "2026", 3, fine, "Invalid Employee Code"},
        {"", "2026", 3, fine, "Employee Code must be required"},
    };
    for (const Case& c : cases) {
        const MonthSaved saved = save_month_claims(db, c.e_id, c.year, c.month, c.texts);
        ASSERT_TRUE(saved.refusal) << c.refusal;
        EXPECT_EQ(*saved.refusal, c.refusal);
    }
    const std::vector<std::pair<Tp3Texts, std::string>> tp3 = {
        {{"30000", "3300", "6OO", "", ""},
         "TP3 PCB '6OO' is not an amount in ringgit and sen, such as 2500 or 2500.50."},
        {{"-1", "", "", "", ""},
         "TP3 remuneration '-1' is not an amount in ringgit and sen, such as 2500 or 2500.50."},
    };
    for (const auto& [texts, why] : tp3)
        EXPECT_EQ(save_tp3(db, "A1", "2026", texts).value_or("(saved)"), why);
    EXPECT_EQ(save_tp3(db, "A1", "year", {"1", "", "", "", ""}).value_or("(saved)"),
              "The year 'year' is not a year; type it in four digits.");
    for (const char* table : {"pcb_tp1", "pcb_month", "pcb_tp3"})
        EXPECT_EQ(query(db, std::string("select count(*) from ") + table).text(0, 0), "0");
    EXPECT_EQ(test::log_size(), 0u);
}

// A new joiner in July on 6,000 with the schedule's 660 EPF, single, no payslip stored here; six
// months at an earlier employer on TP3: remuneration 30,000.00, EPF 3,300.00, PCB 600.00, TP1
// claims 1,000.00. n = 5.
// Without TP3: K = 0, K1 = 660, K2 = min(660, 3,340 / 5 = 668) = 660;
//   P = 5,340 + 5,340 x 5 - 9,000 = 23,040.00; 3,040 x 3% = 91.20 - 250: nothing.
// With TP3: K = 3,300, K1 = 660, K2 = (4,000 - 3,960) / 5 = 8.00;
//   P = 26,700 + 5,340 + 5,992 x 5 - 9,000 - 1,000 = 52,000.00;
//   tax 2,000 x 11% = 220.00 + 1,500 = 1,720.00; MTD (1,720 - 600) / 6 = 186.66 -> 186.70.
// With TP3 zakat 50.00 too: (1,720 - 650) / 6 = 178.33 -> 178.35.
TEST_F(TaxClaims, Tp3OfANewJoinerInJuly) {
    const FillInputs july{"A1", "Jul", "2026", "6000", "0", "0", "1990-03-15", "", std::nullopt};
    const Fill without = ok(fill_payslip_with_pcb(db, july, ""));
    EXPECT_EQ(without.epf, rm(660));
    EXPECT_EQ(without.itax, 0);

    ASSERT_FALSE(save_tp3(db, "A1", "2026", {"30000", "3300", "600", "", "1000"}));
    const Fill with = ok(fill_payslip_with_pcb(db, july, ""));
    EXPECT_EQ(with.itax, rm(186.70));
    EXPECT_TRUE(has(with.notice, "TP3 remuneration 30000.00, TP3 PCB 600.00, sum LP 1000.00"))
        << with.notice;

    ASSERT_FALSE(save_tp3(db, "A1", "2026", {"30000", "3300", "600", "50", "1000"}));
    EXPECT_EQ(ok(fill_payslip_with_pcb(db, july, "")).itax, rm(178.35));
    // Another year's payslip takes none of it.
    FillInputs next_year = july;
    next_year.year = "2027";
    EXPECT_EQ(ok(fill_payslip_with_pcb(db, next_year, "")).itax, 0);
    // All amounts emptied: the row goes.
    ASSERT_FALSE(save_tp3(db, "A1", "2026", {}));
    EXPECT_EQ(query(db, "select count(*) from pcb_tp3").text(0, 0), "0");
    EXPECT_EQ(test::log_size(), 3u);
}

// Benefits in kind and accommodation are remuneration of their month (Y1) and, once past, of the
// year so far (sum Y); TP1 zakat comes off its month's normal payslip and counts in Z after.
// The worked example's employee (category 3, three children, 5,500 / 605) with benefits in kind
// of 300.00 and accommodation of 200.00 a month, so Y1 = 6,000:
//   Jan: K2 = 308.63; P = 5,395 + 5,691.37 x 11 - 15,000 = 53,000.07; tax 3,000.07 x 11% =
//   330.00 + 1,500 = 1,830.00 / 12 = 152.50.
//   Feb, January paid 152.50 on its 5,500 (stored) and 500 (benefits): K2 = 2,790 / 10 = 279;
//   P = 5,395 + 5,395 + 5,721 x 10 - 15,000 = 53,000.00; (1,830 - 152.50) / 11 = 152.50.
//   Feb with TP1 zakat 20.00 of its own: 132.50; March after it: Z = 20, X = 285.00, sum Y
//   12,000: K2 = 2,185 / 9 = 242.77; P = 10,790 + 5,395 + 5,757.23 x 9 - 15,000 = 53,000.07:
//   (1,830 - 305) / 10 = 152.50.
TEST_F(TaxClaims, BenefitsAndZakatOfEachMonth) {
    for (int m = 1; m <= 3; ++m) {
        MonthTexts t;
        t.benefits_in_kind = "300";
        t.accommodation = "200";
        if (m == 2)
            t.zakat = "20";
        const MonthSaved saved = save_month_claims(db, "A1", "2026", m, t);
        ASSERT_FALSE(saved.refusal) << *saved.refusal;
    }
    const YearClaims claims = ok(read_year_claims(db, "A1", "2026"));
    Profile profile;
    profile.pcb_category = 3;
    profile.children = 3;
    auto input = [&](int month, Sen sum_y, Sen sum_k, Sen x) {
        PcbInput in;
        in.year = 2026;
        in.month = month;
        in.y1 = rm(5'500);
        in.k1 = rm(605);
        in.profile = profile;
        in.so_far.remuneration = sum_y;
        in.so_far.epf = sum_k;
        in.so_far.pcb = x;
        return in;
    };
    PcbInput jan = input(1, 0, 0, 0);
    EXPECT_EQ(add_claims(jan, claims), "benefits in kind 300.00, accommodation 200.00");
    EXPECT_EQ(jan.y1, rm(6'000));
    EXPECT_EQ(ok(compute_pcb(jan)).p, rm(53'000.07));
    EXPECT_EQ(ok(compute_pcb(jan)).pcb, rm(152.50));

    PcbInput feb = input(2, rm(5'500), rm(605), rm(152.50));
    add_claims(feb, claims);
    EXPECT_EQ(feb.so_far.remuneration, rm(6'000));
    EXPECT_EQ(feb.zakat, rm(20));
    const PcbResult feb_pcb = ok(compute_pcb(feb));
    EXPECT_EQ(feb_pcb.p, rm(53'000.00));
    EXPECT_EQ(feb_pcb.pcb, rm(132.50));

    PcbInput mar = input(3, rm(11'000), rm(1'210), rm(152.50 + 132.50));
    add_claims(mar, claims);
    EXPECT_EQ(mar.so_far.zakat, rm(20));
    EXPECT_EQ(mar.zakat, 0);
    EXPECT_EQ(mar.so_far.remuneration, rm(12'000));
    EXPECT_EQ(ok(compute_pcb(mar)).pcb, rm(152.50));

    // February's Bonus payslip: the month's TP1 zakat came off its normal payslip already.
    PcbInput feb_bonus = input(2, rm(5'500), rm(605), rm(152.50));
    feb_bonus.bonus = true;
    add_claims(feb_bonus, claims);
    EXPECT_EQ(feb_bonus.zakat, 0);
    EXPECT_EQ(feb_bonus.so_far.zakat, 0);
    EXPECT_EQ(feb_bonus.y1, rm(6'000));
}

// The month check works the PCB out with the stored claims as the Statutory button does: the
// worked example's March (LP1 300.00) stored at its 108.20 shows no difference.
TEST_F(TaxClaims, TheMonthCheckTakesTheClaims) {
    execute(db, "update emp_salary set dob = '1985-07-01' where e_id = 'A1'");
    execute(db, "insert into emp_statutory (e_id, pcb_category, children) values ('A1', '3', '3')");
    for (const auto& [month, itax] : std::vector<std::pair<std::string, std::string>>{
             {"Jan", "110.00"}, {"Feb", "110.00"}, {"Mar", "108.20"}})
        execute(db,
                "insert into emp_payroll (e_id, name, month, year, dob, basic_salary, convence, "
                "overtime, epf, itax) values ('A1', 'Aminah', ?1, '2026', '1985-07-01', '5500', "
                "'0', '0', '605.00', ?2)",
                {month, itax});
    auto pcb_of_march = [&] {
        const auto rows = month_rows(db, "Mar", "2026");
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? std::optional<std::int64_t>() : rows[0].schedule[6];
    };
    EXPECT_EQ(pcb_of_march(), rm(110.00));
    ASSERT_FALSE(claim(3, "sspn", "300").refusal);
    EXPECT_EQ(pcb_of_march(), rm(108.20));
}

// The worked example stored as an office keeps it, January to March and April with its bonus,
// the TP1 deductions in the tax claims: the month check's working of each row states the
// example's figures, and names the months and the claims its sums came from.
TEST_F(TaxClaims, TheMonthChecksWorkingOfTheWorkedExampleStatesItsFiguresAndTheirSources) {
    execute(db, "insert into emp_statutory (e_id, pcb_category, children) values ('A1', '3', '3')");
    for (const auto& [month, salary, epf, itax] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"Jan", "5500", "605.00", "110.00"},
             {"Feb", "5500", "605.00", "110.00"},
             {"Mar", "5500", "605.00", "108.20"},
             {"Apr", "5500", "605.00", "106.20"},
             {"Bonus", "8250", "908.00", "727.50"}})
        execute(db,
                "insert into emp_payroll (e_id, name, month, year, dob, basic_salary, convence, "
                "overtime, epf, itax) values ('A1', 'Aminah', ?1, '2026', '1985-07-01', ?2, '0', "
                "'0', ?3, ?4)",
                {month, salary, epf, itax});
    ASSERT_FALSE(claim(3, "sspn", "300").refusal);
    ASSERT_FALSE(claim(4, "sspn", "300").refusal);
    const auto working_of = [&](const std::string& month) {
        const auto rows = month_rows(db, month, "2026");
        EXPECT_EQ(rows.size(), 1u) << month;
        return rows.empty() ? Working{} : month_row_working(rows[0], month, "2026");
    };
    const auto at = [](const Working& w,
                       const std::string& words) -> std::pair<std::string, std::string> {
        for (const WorkingSection& s : w.sections)
            if (s.heading == "PCB")
                for (const WorkingLine& l : s.lines)
                    if (l.words.rfind(words, 0) == 0)
                        return {l.result, l.source};
        return {"(no line " + words + ")", ""};
    };
    const Working mar = working_of("Mar");
    EXPECT_EQ(at(mar, "ΣY, the remuneration").first, "11000.00");
    EXPECT_TRUE(has(at(mar, "ΣY, the remuneration").second, "payroll rows of 2026: Jan, Feb"))
        << at(mar, "ΣY, the remuneration").second;
    EXPECT_EQ(at(mar, "X, the PCB of the year so far").first, "220.00");
    EXPECT_EQ(at(mar, "LP1, this month's TP1").first, "300.00");
    EXPECT_TRUE(has(at(mar, "LP1, this month's TP1").second, "LP1 300.00"));
    EXPECT_EQ(at(mar, "PCB of the month").first, "108.20");

    const Working bonus = working_of("Bonus");
    EXPECT_EQ(at(bonus, "X, the PCB of the year so far").first, "328.20");
    EXPECT_EQ(at(bonus, "Step 1 (without the bonus): ΣLP").first, "300.00");
    EXPECT_EQ(at(bonus, "Step 1 (without the bonus): The RM10 rule").first, "106.20");
    // The example takes Kt as 11% of the bonus alone (908.00). The EPF Third Schedule works the
    // bonus month on its total, RM13,750.00 (band to RM13,800.00: 1,518.00), less the 605.00
    // the salary paid: 913.00. K2 is then (4,000 - 3,333) / 8 = 83.37 and P 54,650.04, whose
    // tax is the example's 2,011.50 all the same; the stored 908.00 is named as differing.
    EXPECT_EQ(at(bonus, "Step 2 (with the bonus): Kt").first, "913.00");
    EXPECT_EQ(at(bonus, "Step 2 (with the bonus): K2").first, "83.37");
    EXPECT_EQ(at(bonus, "Step 2 (with the bonus): P,").first, "54650.04");
    EXPECT_TRUE(has(working_text(bonus), "EPF EE: stored 908.00, the schedules give 913.00: "
                                         "differs, stored 5.00 below the schedule's"));
    EXPECT_EQ(at(bonus, "Step 3 (with the bonus): The tax of the year").first, "2011.50");
    EXPECT_EQ(at(bonus, "Step 5").first, "727.50");
    EXPECT_EQ(at(bonus, "The month's whole MTD").first, "833.70");
    // The bonus's EPF on the month's total, and no SOCSO or EIS on a bonus.
    const std::string text = working_text(bonus);
    EXPECT_TRUE(has(text, "The month's total wages for EPF: salary wages + bonus wages = 5500.00 + "
                          "8250.00 = 13750.00"))
        << text;
    EXPECT_TRUE(has(text, "RM13,700.01 to RM13,800.00"));
    EXPECT_TRUE(has(text, "Employee's share of the bonus: the total's less the salary payslip's: "
                          "max(0, total's - paid) = max(0, 1518.00 - 605.00) = 913.00"))
        << text;
    EXPECT_TRUE(has(text, "No SOCSO or SKBBK: a bonus is no wage for it: 0.00"));
    EXPECT_TRUE(has(text, "No EIS: a bonus is no wage for it: 0.00"));
    EXPECT_TRUE(has(working_text(bonus), "PCB: stored 727.50, the schedules give 727.50\n"))
        << working_text(bonus);
}

// The profile reads the children by kind beside the plain count; a stored kind that is no count
// refuses, naming it.
TEST_F(TaxClaims, TheProfileReadsTheChildrenByKind) {
    execute(db, "insert into emp_statutory (e_id, pcb_category, children) values ('A1', '2', '2')");
    const Profile older = ok(read_profile(db, "A1")).profile;
    EXPECT_EQ(older.children, 2);
    EXPECT_FALSE(older.children_by_kind);
    execute(db, "insert into emp_children values ('A1', '1', '2', NULL, '03')");
    const Profile kinds = ok(read_profile(db, "A1")).profile;
    EXPECT_TRUE(kinds.children_by_kind);
    EXPECT_EQ(std::vector<int>({kinds.children, kinds.children_in_school_18,
                                kinds.children_higher_education_18, kinds.children_disabled,
                                kinds.children_disabled_higher_education}),
              std::vector<int>({2, 1, 2, 0, 3}));
    execute(db, "update emp_children set disabled = 'two'");
    EXPECT_EQ(refusal(read_profile(db, "A1")),
              "The statutory profile of 'A1' holds 'two' as disabled children; correct it in "
              "the statutory profile.");
}

// A stored amount that is not an amount refuses the PCB, naming where it is.
TEST_F(TaxClaims, AStoredAmountThatIsNotAnAmountRefuses) {
    execute(db, "insert into pcb_tp1 (e_id, year, month, category, amount) values ('A1', '2026', "
                "'Mar', 'sspn', 'lots')");
    EXPECT_EQ(refusal(read_year_claims(db, "A1", "2026")),
              "PCB cannot be worked out: the TP1 claim of Mar 2026 holds \"lots\", which is not "
              "an amount.");
    const auto all = read_all_year_claims(db, "2026");
    ASSERT_EQ(all.count("A1"), 1u);
    EXPECT_TRUE(std::holds_alternative<Refusal>(all.at("A1")));
    const FillInputs march{"A1", "Mar", "2026", "5000", "0", "0", "1990-03-15", "", std::nullopt};
    EXPECT_TRUE(has(refusal(fill_payslip_with_pcb(db, march, "")), "\"lots\""));
}

} // namespace
} // namespace ems::statutory
