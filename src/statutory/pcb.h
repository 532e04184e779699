#pragma once
// PCB, the monthly tax deduction (MTD), by LHDN's computerised calculation method, and the
// year so far that it needs, read from the payroll history. All money is in whole sen: the
// method cuts every intermediate value to two decimals, which on sen is exact integer division.
#include "data/db.h"
#include "statutory/contributions.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ems::statutory {

// How many children each child of a kind counts as in the child relief Q x C: the relief of
// its kind over Q.
struct ChildWeights {
    int under_18;
    int in_school_18;
    int higher_education_18; // 18 or over, at diploma level or above
    int disabled;
    int disabled_higher_education;
};

// The reliefs the method deducts from the year's income, from the year they apply.
struct PcbReliefs {
    int from_year;
    Sen individual;      // D
    Sen spouse;          // S, category 2 only
    Sen disabled_self;   // DU
    Sen disabled_spouse; // SU
    Sen per_child;       // Q, for each child counted (categories 2 and 3)
    Sen epf_cap;         // the EPF counted in the year, K + K1 + K2 x n + Kt at most
    const char* name;    // for the notice line
    const char* source;
    ChildWeights child_weights; // categories 2 and 3
};

// The children a profile counts, each kind by its weight (the relief takes them in categories
// 2 and 3 only).
int weighted_children(const PcbReliefs& reliefs, const Profile& profile);

// One band of the rate table: chargeable income P above `over` (M, in whole ringgit) pays
// `rate_percent` of P - M plus B, B being the tax on M less the rebates of the category.
struct PcbBand {
    Sen over;               // M
    int rate_percent;       // R
    Sen b_category_1_and_3; // B
    Sen b_category_2;       // B
};

struct PcbRates {
    int from_year;
    std::vector<PcbBand> bands; // ascending; no tax up to the first band's M
    int non_resident_percent;   // of the month's remuneration, flat
    const char* name;
    const char* source;
};

// The dated data, oldest first.
const std::vector<PcbReliefs>& pcb_relief_schedules();
const std::vector<PcbRates>& pcb_rate_schedules();

// The entry in force for a year, or nothing before the earliest carried.
const PcbReliefs* pcb_reliefs_for(int year);
const PcbRates* pcb_rates_for(int year);

// The rounding rule of the method's deductions, on sen: up to the next five sen.
Sen round_up_to_5_sen(Sen amount);
// The tax of a year on chargeable income P: the band is the one P falls in, counted in whole
// ringgit; nothing up to the first band, never below nothing.
Sen pcb_annual_tax(const PcbRates& rates, Sen p, int category);

// What the earlier payslips of the year paid: the sums of Y, K, X and Z.
struct PcbYearSoFar {
    Sen remuneration = 0;            // sum of Y
    Sen epf = 0;                     // sum of K, as deducted (the method caps it)
    Sen pcb = 0;                     // X
    Sen zakat = 0;                   // Z
    std::vector<std::string> months; // the month texts of the rows counted, in month order
    int bonuses = 0;                 // Bonus rows counted
};

struct PcbInput {
    int year = 0;
    int month = 0;      // 1..12; a Bonus payslip's month is the month it belongs to
    bool bonus = false; // a Bonus payslip: additional remuneration
    Sen y1 = 0, k1 = 0; // the month's normal remuneration and its EPF
    Sen yt = 0, kt = 0; // a Bonus payslip's bonus and its EPF
    Sen zakat = 0;      // this payslip's zakat
    // TP1 deductions: sum LP of the earlier months (and earlier employers), LP1 of this month.
    Sen lp = 0, lp1 = 0;
    PcbYearSoFar so_far;
    // Residence, category, children and the two disability facts count.
    Profile profile;
    // Whether the result writes out its name and source; a run that shows neither leaves them
    // to pcb_name and pcb_source.
    bool notes = true;
};

// Chargeable income P as the method worked it out, each letter as it went in (capped and cut).
struct PcbChargeableSteps {
    Sen sum_y = 0, sum_k_paid = 0, k = 0; // sum Y; sum K as deducted, and as counted (capped)
    Sen y1 = 0, k1_paid = 0, k1 = 0;
    Sen y2 = 0, k2 = 0;
    int n = 0;
    Sen yt = 0, kt_paid = 0, kt = 0;
    Sen cap = 0;
    Sen d = 0, s = 0, du = 0, su = 0, q = 0; // the reliefs that apply (0 when not)
    int c = 0;                               // the children counted, by their weights
    Sen lp = 0, lp1 = 0;
    Sen p = 0;
};

// The year's tax on P: the band it fell in, or none.
struct PcbTaxSteps {
    bool band = false;
    Sen m = 0;
    int r = 0;
    Sen b = 0;
    Sen tax = 0;
};

// Every value the method went through, recorded as it computes (for the working).
struct PcbSteps {
    PcbChargeableSteps normal, with_bonus;
    PcbTaxSteps tax, tax_with_bonus;
    Sen z = 0, x = 0;    // zakat and PCB of the year so far
    Sen mtd_cut = 0;     // (tax - (Z + X)) / (n + 1), cut to the sen
    Sen mtd_rounded = 0; // at least nothing, up to the next five sen, before the RM10 rule
    Sen zakat = 0;       // this payslip's
    Sen bonus_before_rounding = 0;
    Sen non_resident_cut = 0; // a non-resident's remuneration x the flat rate, cut
    int non_resident_percent = 0;
    int reliefs_year = 0, rates_year = 0;
    const char* reliefs_source = ""; // the schedules in force, as they name their sources
    const char* rates_source = "";
};

// The working, so that the notice and the tests can show it.
struct PcbResult {
    Sen pcb = 0;          // what this payslip deducts
    Sen k2 = 0;           // EPF counted for each month left, without the bonus
    Sen p = 0;            // chargeable income of the year without the bonus
    Sen annual_tax = 0;   // its tax
    Sen mtd = 0;          // the month's normal MTD before zakat, rounded, 0 below RM10
    Sen p_with_bonus = 0; // a Bonus payslip: P with the bonus as Yt - Kt
    Sen annual_tax_with_bonus = 0;
    Sen bonus_mtd = 0; // the year's tax with the bonus less X, Z and mtd x (n + 1), rounded
    std::string name;  // the schedules used, short, for the notice line
    std::string source;
    // What name and source are written from.
    const PcbRates* rates = nullptr;
    const PcbReliefs* reliefs = nullptr;
    bool non_resident = false;
    PcbSteps steps;
};

// What the fill's PCB worked from and gave, for its working (working.h).
struct PcbComputation {
    PcbInput input;
    PcbResult result;
    WagesRule remuneration;
    PcbYearSoFar rows_so_far; // the payroll rows' part of the year so far, before TP3
    std::string claims;       // the TP3, TP1 and benefits added, in words
};

// PcbResult::name and PcbResult::source, written from the schedules it used when shown.
std::string pcb_name(const PcbResult& result);
std::string pcb_source(const PcbResult& result);

// The method for one payslip. Refused: a month outside 1..12, a category other than 1..3, a
// negative child count or TP1 deduction, a year before the earliest carried schedule.
Outcome<PcbResult> compute_pcb(const PcbInput& in);

// -- The year so far, from emp_payroll ------------------------------------------------------

inline constexpr const char* pcb_remuneration_key = "statutory/pcb_remuneration";
inline constexpr const char* default_pcb_remuneration = "basic_salary+convence+overtime";

// The remuneration setting from settings.ini in the working directory, the default when unset:
// a "+"-joined list of the payslip's amount columns, as the wages settings are.
Outcome<WagesRule> read_pcb_remuneration();

// The payslip whose year so far is read.
struct PcbPayslip {
    std::string e_id;
    std::string year; // rows of the same year text are read
    int month = 0;    // 1..12, a Bonus payslip's own month
    bool bonus = false;
    // A Bonus payslip already stored: its row's id, so that only the bonuses stored before it
    // count. Nothing for one not yet saved (every stored bonus of its month counts).
    std::optional<std::int64_t> bonus_id;
};

// A payslip's year so far and, for a Bonus payslip, the normal payslip of its month.
struct PcbHistory {
    PcbYearSoFar so_far;
    std::optional<Sen> month_remuneration; // the Jan..Dec row the Bonus belongs to: Y1
    std::optional<Sen> month_epf;          // K1
};

// One payroll row as the year-so-far read keeps it.
struct PcbHistoryRow {
    std::int64_t id = 0;
    std::string month;
    std::string year;
    std::vector<Value> remuneration; // the setting's columns, in its order
    Value epf, itax, zakat;
};

// The rows of one employee and year, in id order: the Jan..Dec rows of months before the
// payslip's, and the Bonus rows that belong to those months (each to the month of the Jan..Dec
// row with the highest id below its own) or, for a Bonus payslip, to its own month and stored
// before it.
// Each row's month and amounts are read by the one rule of every reader (months_of_rows,
// stored_amount): an amount it refuses refuses here, naming the row's month and year and the
// column. A row whose month is neither a month name nor "Bonus", and a Bonus row that belongs
// to no month, refuse too: the tax they deducted cannot be placed in the year.
Outcome<PcbHistory> pcb_history_from_rows(std::span<const PcbHistoryRow> rows,
                                          const PcbPayslip& slip, const WagesRule& remuneration);

// The same, reading the employee's rows of the year from emp_payroll.
Outcome<PcbHistory> read_pcb_history(SQLite::Database& db, const PcbPayslip& slip,
                                     const WagesRule& remuneration);

// Every employee's rows of one year at once (a whole month's run), by e_id, in id order.
std::map<std::string, std::vector<PcbHistoryRow>>
read_pcb_year_rows(SQLite::Database& db, const std::string& year, const WagesRule& remuneration);

// The same for a run over the whole company: each employee's rows together in id order. Only
// the rows a year so far up to `through_month` may count (may_count_up_to) carry their amounts;
// the others carry their id and month alone, which place the Bonus rows. Every cell's bytes lie
// in one text of the table, each row a few numbers into it, so that a year of rows is a few
// large arrays rather than an allocation per row.
class PcbYearRows;
PcbYearRows read_pcb_year_table(SQLite::Database& db, const std::string& year,
                                const WagesRule& remuneration, int through_month = 12);

class PcbYearRows {
public:
    struct CodeHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view code) const {
            return std::hash<std::string_view>{}(code);
        }
    };
    // Where a cell's bytes lie in the table's text; a NULL has no size.
    struct Cell {
        std::uint32_t at = 0;
        std::int32_t size = -1;
    };
    struct Row {
        std::int64_t id = 0;
        Cell month;
        std::uint32_t cells = 0; // the first of its amounts in the table's cells
        bool amounts = false;    // false: read for its month alone
    };
    // One employee's rows, as pcb_history_from_rows reads them.
    class Rows {
    public:
        std::size_t size() const { return rows_.size(); }
        bool empty() const { return rows_.empty(); }
        std::int64_t id(std::size_t i) const { return rows_[i].id; }
        std::string_view month(std::size_t i) const;
        std::string_view year() const;
        // The i-th row's k-th amount: the rule's columns in its order, then epf, itax, zakat.
        // Nothing for a NULL; a row read for its month alone throws std::logic_error.
        std::optional<std::string_view> amount(std::size_t i, std::size_t k) const;

    private:
        friend class PcbYearRows;
        const PcbYearRows* table_ = nullptr;
        std::span<const Row> rows_;
    };
    // The employee's rows; none when the employee has no row of the year.
    Rows of(const std::string& e_id) const;
    // The employees with a row of the year, in no particular order.
    std::vector<std::string> codes() const;

private:
    friend PcbYearRows read_pcb_year_table(SQLite::Database&, const std::string&, const WagesRule&,
                                           int);
    std::string_view text(Cell c) const { return {text_.data() + c.at, std::size_t(c.size)}; }
    std::string year_;
    std::size_t amount_count_ = 0; // the rule's columns and three
    std::string text_;
    std::vector<Cell> cells_;
    std::vector<Row> rows_; // each employee's together, in id order
    struct Span {
        std::uint32_t begin = 0, end = 0;
    };
    std::unordered_map<std::string, Span, CodeHash, std::equal_to<>> index_;
};

// pcb_history_from_rows on the rows of the year table.
Outcome<PcbHistory> pcb_history_from_rows(const PcbYearRows::Rows& rows, const PcbPayslip& slip,
                                          const WagesRule& remuneration);

// -- The payslip window's fill, with PCB -----------------------------------------------------

// The contributions' fill (fill_payslip) and I/tax: the PCB of the payslip as typed, with the
// employee's year so far; `zakat` is the payslip's own zakat. The notice line adds the PCB's
// schedules and the year so far it used. A Bonus payslip whose code and year have a stored
// Bonus row is that row (saving it rewrites the row): the contributions and PCB take it as
// stored there, counting only what was stored before it. Stores nothing.
Outcome<Fill> fill_payslip_with_pcb(SQLite::Database& db, const FillInputs& in,
                                    const std::string& zakat);

} // namespace ems::statutory
