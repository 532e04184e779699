#pragma once
// "Why this amount": the working of a payslip's statutory figures, line by line, each with its
// words, the formula with the numbers put in, the result and the schedule it comes from. It is
// formatted from the steps the engine recorded while it computed the figures (ShareSteps,
// PcbSteps), never from a second computation, and it is of the inputs as they read now.
#include "data/db.h"
#include "statutory/contributions.h"
#include "statutory/month_check.h"
#include "statutory/pcb.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ems::statutory {

// One step. `numbers` is the formula with the figures put in, in ringgit with + - × ÷, min( , ),
// max( , ) and a rate as "11%"; evaluated and then cut or rounded as `rounding` says, it gives
// `result`. A figure read from a schedule or the history has no numbers.
struct WorkingLine {
    std::string words;
    std::string formula; // in the method's letters, or empty
    std::string numbers; // empty: a figure read, not worked
    std::string
        rounding; // "cut to the sen", "rounded up to the next 5 sen", ... joined by ", then "
    std::string result;
    std::string source; // the schedule, setting or history it comes from
};

struct WorkingSection {
    std::string heading; // "EPF", "SOCSO", "EIS", "PCB"
    std::vector<WorkingLine> lines;
};

// The rounding words, one per rule, as the lines use them.
inline constexpr const char* cut_to_sen = "cut to the sen";
inline constexpr const char* at_least_nothing = "at least 0.00";
inline constexpr const char* up_to_5_sen = "rounded up to the next 5 sen";
inline constexpr const char* up_to_ringgit = "rounded up to the next ringgit";

// The seven figures in the month check's order (amount_defs): EPF EE, EPF ER, SOCSO EE, SOCSO
// ER, EIS EE, EIS ER, PCB.
inline constexpr int working_figures = 7;
// Each as stored (read by the stored-amount rule) or as an entry holds it; none is NULL.
using FigureTexts = std::array<Value, working_figures>;

struct Working {
    std::string title;              // who, which payslip
    std::vector<std::string> notes; // "of the inputs as they read now", the inputs
    std::vector<WorkingSection> sections;
    // The schedule's figure of each of the seven (none: not worked out).
    std::array<std::optional<Sen>, working_figures> schedule;
    // The stored (or entered) figure beside the schedule's, and what differs; empty when no
    // stored figures were given.
    std::vector<std::string> comparison;
};

// The working of one computation; `stored` the figures stored or in the entries (none: a fresh
// fill whose figures are the schedule's own), named in the comparison as `stored_name`.
Working working_of(const SlipComputation& c, const std::string& title,
                   const std::optional<FigureTexts>& stored,
                   const std::string& stored_name = "stored");

// The whole working as plain text, for the window, Copy, Print and the e-payslip.
std::string working_text(const Working& w);

// The working of a payslip from its inputs as they read now: the same fill the Statutory
// button runs (fill_payslip_with_pcb), its figures set beside `stored`. One call for any window
// that has a payslip's entries (the payslip window, a pay run's draft row, the e-payslip).
Outcome<Working> payslip_working(SQLite::Database& db, const FillInputs& in,
                                 const std::string& zakat, const std::optional<FigureTexts>& stored,
                                 const std::string& stored_name = "stored");

// The working of one row of the month check, from the computation that gave its schedule
// amounts, its stored amounts beside them; what the check refused is said in its words.
Working month_row_working(const MonthRow& row, const std::string& month, const std::string& year);

// The text of a band: "RM5,000.01 to RM5,100.00".
std::string band_text(Sen lower, Sen upper);

} // namespace ems::statutory
