#pragma once
// LINDUNG 24 Jam: the employee's share of the Employees' Non-Employment Injury Scheme (SKBBK),
// which the employer collects with SOCSO from the June 2026 contribution month, as dated data
// with its source; and the split of a stored SOCSO deduction into its first-category part and
// its SKBBK part.
#include "data/db.h"
#include "statutory/basics.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace ems::statutory {

namespace skbbk {

// Where a band's figure comes from.
enum class Origin {
    stated,  // a figure PERKESO's integrated table gives, as quoted to the program's developers
    derived, // worked out by the rule those figures follow (see skbbk.cpp)
};

// One band: wages above the previous band's limit up to `upper` (sen); the employee's share.
struct Band {
    Sen upper;
    Sen employee;
    Origin origin;
};

// A phase of the scheme from a contribution month. A phase without bands is announced but its
// table is not carried: months in it are refused, naming the table.
struct Phase {
    YearMonth from;
    int basis_points; // the rate of the wages, 75 = 0.75%
    Sen ceiling;
    std::span<const Band> bands;
    const char* name;          // "SKBBK phase 1, 0.75%, ceiling RM6,000 (from June 2026)"
    const char* brief;         // "SKBBK 0.75% (from Jun 2026)"
    const char* missing_table; // for a phase without bands: the refusal naming the table
};

std::span<const Phase> phases();

// The first contribution month of the scheme.
inline constexpr YearMonth first_month{2026, 6};

// Who pays, as decided where the published text leaves it open (see skbbk.cpp).
inline constexpr bool non_citizens_pay = true;

} // namespace skbbk

struct SkbbkShare {
    Sen employee = 0;
    std::string source; // empty before the scheme
    std::string brief;
    Sen band_lower = 0, band_upper = 0; // the band that gave the share; none when 0
    bool above_ceiling = false;
    const char* phase = ""; // the phase's name; empty before the scheme
};

// The employee's SKBBK share of a month's SOCSO wages. Nothing before June 2026; paid in both
// SOCSO categories with no upper age limit, by citizens and non-citizens alike
// (skbbk::non_citizens_pay). Refused for a month of a phase whose table is not carried.
Outcome<SkbbkShare> skbbk_share(YearMonth month, bool non_citizen, Sen wages);

// ---- The split kept beside a payroll row ---------------------------------------------------

inline constexpr const char* split_table = "payroll_skbbk";

// What the Statutory button put into a payslip's SOCSO entry: the entry's text and its SKBBK
// part.
struct SocsoSplit {
    std::string socso; // the entry's text as stored in emp_payroll.socso
    Sen skbbk = 0;
};

// Rewrites the records of every payroll row of the code, month and year, inside the caller's
// transaction that wrote them: each loses its old record, and with a split, those whose socso
// text is the split's own get it. A database without the table (of an older form) records
// nothing.
void record_split(SQLite::Database& db, const std::string& code, const std::string& month,
                  const std::string& year, const std::optional<SocsoSplit>& split);
// The same for the one payroll row just inserted, by its id.
void record_split(SQLite::Database& db, std::int64_t payroll_id,
                  const std::optional<SocsoSplit>& split);
// Removes the record of a payroll row deleted (or of every row: a table emptied or filled
// anew by an import), inside the caller's transaction.
void forget_split(SQLite::Database& db, const std::string& payroll_id);
void forget_all_splits(SQLite::Database& db);

// The SKBBK part recorded for a payroll row, when its record still matches the row's socso
// text.
using SplitMap = std::unordered_map<std::string, SocsoSplit>; // by payroll row id
SplitMap read_splits(SQLite::Database& db, const std::string& year);
std::optional<Sen> recorded_skbbk(const SplitMap& splits, const std::string& row_id,
                                  const std::optional<std::string>& socso_text);

// A stored SOCSO deduction split into its parts: the recorded SKBBK where the record matches,
// else the schedule's figure for the row's wages with the rest as the first-category share.
struct StoredSocso {
    Sen first_category = 0;
    Sen skbbk = 0;
    bool recorded = false;    // from the row's own record
    bool below_skbbk = false; // stored amount below the SKBBK figure: the row is to mend
};
StoredSocso split_stored(Sen stored, std::optional<Sen> recorded, Sen schedule_skbbk);

} // namespace ems::statutory
