#pragma once
// The employee's details that the payslip, the agencies and the salary payment need and the
// employee master lacks: the date of birth (kept in emp_salary.dob, the one place every reader
// takes it from), the e-mail address for e-payslips, and the bank and account the net pay goes
// to (table emp_details). No widgets here.
#include "data/db.h"
#include "data/session.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ems::statutory {

inline constexpr const char* details_table = "emp_details";

// The banks a salary can be paid into, as offered by the details window's list: one spelling
// each, so that the payment list's totals by bank do not split.
const std::vector<std::string>& bank_names();

struct EmployeeDetails {
    std::string e_id;
    std::string dob;           // emp_salary.dob: YYYY-MM-DD, or empty
    std::string payslip_email; // used when the employee row's own e-mail is empty
    std::string bank;          // one of bank_names(), or empty
    std::string account_no;    // digits, as the bank prints them (blanks and '-' allowed)
};

inline const std::string msg_details_saved = "Employee details saved";

// The first field that may not be stored, named in the message; none when all may.
std::optional<std::string> details_refusal(const EmployeeDetails& d);

// The details of one employee: the dob of the employee row, the rest of emp_details (empty
// when the table or the row is missing). None when no employee row has the code.
std::optional<EmployeeDetails> stored_details(SQLite::Database& db, const std::string& e_id);

// Every stored emp_details row by code (dob left empty: readers take it from their own rows).
std::map<std::string, EmployeeDetails> all_details(SQLite::Database& db);

// Checks, then writes the dob into the employee row and the rest into emp_details, in one
// action recorded in the audit trail as `session`'s user. Refused: an unknown code, a code held
// by several employee rows, a database without the emp_details table (not upgraded), a field
// that may not be stored. Gives the refusal, or none when written.
std::optional<std::string> save_details(SQLite::Database& db, const EmployeeDetails& d,
                                        const Session& session = {});

// The account number with every digit but the last four hidden ("******7890"), for what is
// printed or mailed; shorter numbers are hidden whole.
std::string masked_account(const std::string& account_no);

} // namespace ems::statutory
