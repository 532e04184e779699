#pragma once
// The employee master's data actions, without widgets: listing, search, the date check and the
// Save and Update rules with their refusals in their order.
#include "data/db.h"
#include "data/search.h"
#include "data/session.h"
#include "data/stored_row.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ems::masterdata {

// The listing's cap; a search shows every match.
inline constexpr int employee_listing_limit = 500;

inline constexpr const char* msg_employee_required = "Employee ID and Name must be required";
inline constexpr const char* msg_employee_taken =
    "This Employee ID already assigned, try different ID";
inline constexpr const char* msg_invalid_date = "Invalid date format, please use YYYY-MM-DD";
inline constexpr const char* msg_employee_id_required = "Employee ID must be required";
// A code travels into file names, mail headers and the agencies' lines: no line breaks.
inline constexpr const char* msg_employee_id_control =
    "The Employee ID must not contain a control character such as a line break or a tab";
inline constexpr const char* msg_invalid_employee = "Invalid Employee ID";
inline constexpr const char* msg_employee_added = "Employee Added Successfully";
// The wording is the one the users know from the account window.
inline constexpr const char* msg_employee_updated = "User Updated Successfully";

// The form's values, each the text of its field.
struct EmployeeFields {
    std::string e_id, name, designation, doj, proof_id, epfno, soscono, itaxno, epf, epfempr, socso,
        socsoempr, itax, sip, sipempr, basic_salary, date_resigned, status;
};

// The record table's 27 columns, in its order.
const std::vector<std::string>& employee_table_columns();
const std::vector<SearchOption>& employee_search_options();

// "YYYY-MM-DD": a four-digit year 0001-9999, a month and a day of one or two digits, a day that
// exists in that month, and nothing before or after.
bool validate_date(std::string_view text);

// At most employee_listing_limit rows, in storage order. Each row carries its rowid after the
// 27 shown columns, and every cell its storage class, so that a row loaded from it can be found
// and checked again.
Records list_employees();
// Every employee whose column for the option contains the text (the safe search rule), with
// the rowid as the listing. Throws std::invalid_argument for an option that is not in the table.
Records find_employees(std::string_view option, const std::string& text);

// The row `row` of a listing or search result as the window loads it.
std::optional<LoadedRow> loaded_employee(const Records& rows, size_t row);

// A refusal of Save or Update. `date` marks the date refusals of Update, which the program's
// main window shows.
struct Refusal {
    std::string text;
    bool date = false;
};

// Inserts the employee; the refusal instead when one applies. Throws on database failures.
std::optional<Refusal> save_employee(const EmployeeFields& f, const Session& session = {});
// Rewrites the employee whose code is f.e_id; the refusal instead when one applies. While the
// code is the one of the `loaded` row, only that row is rewritten, and only while it still holds
// what was loaded; another code is rewritten when exactly one row holds it. On success `loaded`
// becomes the row as written, which the next Update compares with.
// Both are recorded in the audit trail as `session`'s user.
std::optional<Refusal> update_employee(const EmployeeFields& f, std::optional<LoadedRow>& loaded,
                                       const Session& session = {});

} // namespace ems::masterdata
