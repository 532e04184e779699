#pragma once
// The EA form's queries, yearly totals and cells, without any widget.
#include "data/db.h"
#include "payroll/payroll_register.h"
#include "reports/xlsx_template.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ems::reports {

// The record table's seventeen columns: code, name, month, year, the twelve amounts, children.
const std::vector<payroll::ColumnDef>& ea_columns();

// At most 500 payroll rows, highest year first (compared as text).
std::string ea_listing_sql();
// One employee's payroll rows of one year, both matched exactly (two bound texts), in id order.
std::string ea_search_sql();

// The yearly totals: the payroll register's twelve in its order, and the bonus. The gross
// total is worked out from three of them.
enum class EaTotal {
    basic,
    allowance,
    overtime,
    deduction,
    epf,
    socso,
    sip,
    itax,
    net_salary,
    epfempr,
    socsoempr,
    sipempr,
    bonus, // no label: it goes to the form only
    count
};

struct EaTotals {
    std::array<double, static_cast<size_t>(EaTotal::count)> sum{};
    // Whether anything was added: a total with nothing added shows a plain 0.
    std::array<bool, static_cast<size_t>(EaTotal::count)> added{};
    Value children;   // txt1 of the last row
    std::string e_id; // code of the last row
    size_t rows = 0;  // rows added

    // Rounded to 2 places; the bonus alone stays as summed.
    double value(EaTotal t) const;
    // Basic salary, allowance and overtime, each rounded, added.
    double gross() const;
    // The total's text for its label: number text, or "0" when nothing was added.
    std::string text(EaTotal t) const;
    std::string gross_text() const;
};

// The totals of the rows in order; `stopped_at` gets the row whose amount is not a number (or
// takes a total beyond a double's range) with the failure's text: the rows before it are added.
struct EaTotalsResult {
    EaTotals totals;
    std::optional<size_t> stopped_at;
    std::string failure;
};
EaTotalsResult sum_ea_rows(const Records& rows);

// What the clerk should know of the employee's year that the totals cannot show: each Bonus row
// that belongs to no month (the month rule every reader of a Bonus row keeps) is counted in the
// year all the same, and named.
std::vector<std::string> ea_year_notices(SQLite::Database& db, const std::string& code,
                                         const std::string& year);

inline constexpr size_t ea_total_label_count = 13;
// The thirteen total labels, left to right: before any search, and after one.
const std::array<std::string, ea_total_label_count>& ea_total_label_starting_texts();
std::array<std::string, ea_total_label_count> ea_total_label_texts(const EaTotals& totals);

// The employee's numbers, from emp_salary by code.
struct EaEmployee {
    Value itaxno, soscono, epfno, proof_id, name, designation, e_id;
};
// Throws std::runtime_error when no employee has the code.
EaEmployee read_ea_employee(SQLite::Database& db, const std::string& e_id);
// The debugging echo of the row read.
std::string ea_employee_echo(const EaEmployee& e);

// The company row: the first row of storeinfo, taken by position.
struct EaCompany {
    Value store_name, address, no_majikan_e;
};
// Throws std::runtime_error when there is no company row.
EaCompany read_ea_company(SQLite::Database& db);

// The six texts typed into the window, and the year.
struct EaInputs {
    std::string year, serial_no, lhdnm_branch, date, officer_name, officer_position, employer_phone;
};

// Writes the form's 22 cells: the totals as numbers, everything else as text, NULL as an empty
// cell; the children count is a text too.
void fill_ea_form(XlsxTemplate& form, const EaInputs& in, const EaTotals& totals,
                  const EaEmployee& employee, const EaCompany& company);

} // namespace ems::reports
