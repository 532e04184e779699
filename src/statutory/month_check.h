#pragma once
// The month's contribution check, without any widget: every payroll row of one month and year
// with its stored amounts beside the schedules' amounts, what differs, and the minimum wage.
#include "data/db.h"
#include "statutory/contributions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ems::statutory {

// The seven amounts checked, in the table's order.
inline constexpr int amount_count = 7;
struct AmountDef {
    const char* name;   // as "Differs" names it and its heading: "EPF EE"
    const char* column; // the emp_payroll column holding the stored amount
};
const std::array<AmountDef, amount_count>& amount_defs();

// "Jan".."Dec", then "Bonus".
const std::vector<std::string>& check_month_names();

// The minimum monthly wage in force for a month, with the order that set it; none before the
// first carried (May 2022, or July 2023 for an employer with fewer than five employees).
struct MinimumWage {
    int from_year, from_month;
    bool under_five; // the rule for employers with fewer than five employees
    std::int64_t sen;
    const char* source;
};
const std::vector<MinimumWage>& minimum_wages();
std::optional<MinimumWage> minimum_wage_in_force(int year, int month, bool under_five);
// Whether a stored basic salary is below the wage in force, as the month check flags it: a
// salary recorded (not empty), of an employee not in employment status "4", below the wage.
bool below_minimum_wage(const std::optional<MinimumWage>& wage, const Value& basic_salary,
                        const std::string& employment_status);

// One payroll row of the month.
struct MonthRow {
    std::string id;                                                 // emp_payroll.id
    std::string e_id, name;                                         // as stored on the payroll row
    Value basic_salary;                                             // as stored
    std::string employment_status = "2";                            // of the profile, "1".."6"
    std::array<Value, amount_count> stored;                         // NULL kept
    std::array<std::optional<std::int64_t>, amount_count> schedule; // sen; none when refused
    // The wages the schedules were applied to (by the wages settings), once worked out.
    std::optional<std::int64_t> epf_wages, socso_wages;
    std::vector<std::string> refusals; // the engine's reasons, each naming what it refused
    std::string differs;               // the "Differs" cell
    bool below_minimum_wage = false;
    // SKBBK, part of the SOCSO EE amounts: the stored share as split (the row's record, else
    // the schedule's figure) and the schedule's; none when not worked out.
    std::optional<std::int64_t> skbbk_stored, skbbk_schedule;
    std::string skbbk_mend; // the stored SOCSO EE is below the SKBBK figure
    // The rules beyond what their agencies have confirmed for the month, or empty.
    std::string rules_note;
    // What gave the schedule's amounts, for their working (working.h); none when refused
    // before any was worked out.
    std::shared_ptr<const SlipComputation> computation;
};

// The rows of exactly that month and year, in payroll id order, with stored and schedule
// amounts. A month that is not one of check_month_names() or a year that is not four digits
// is refused (std::invalid_argument). Every row is listed: one the engine refuses carries the
// reason in `refusals` and in `differs`.
std::vector<MonthRow> month_rows(SQLite::Database& db, const std::string& month,
                                 const std::string& year);

// The refusal of the month and year as typed, or none when a check may run.
std::optional<std::string> month_check_refusal(const std::string& month, const std::string& year);

// Whether the row is kept by "Differences only".
bool row_differs(const MonthRow& row);

// The row the record table shows at `index` (all rows, or those that differ), or none.
const MonthRow* shown_row(const std::vector<MonthRow>& rows, bool differences_only, int index);

// The record table: its columns, and the rows (all, or those that differ) as its records.
struct CheckColumn {
    std::string id, heading;
    int width;
};
const std::vector<CheckColumn>& month_check_columns();
Records month_check_records(const std::vector<MonthRow>& rows, bool differences_only);

// The fourteen totals under the table (stored and schedule amounts side by side) over the
// rows shown: texts with two decimals. A stored NULL, or a stored text the stored-amount rule
// refuses (named in "Differs"), adds nothing; nor does the schedule of a refused amount.
std::array<std::string, 2 * amount_count> month_totals(const std::vector<MonthRow>& rows,
                                                       bool differences_only);
const std::array<std::string, 2 * amount_count>& total_label_starting_texts();
std::string total_label_text(int index, const std::string& total);

} // namespace ems::statutory
