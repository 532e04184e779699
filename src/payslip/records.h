#pragma once
// What the payslip window reads and writes: the employee row, the payroll rows, the payslip
// file in Salary_receipt and the temporary file that is printed. No widgets here.
#include "data/db.h"
#include "payslip/slip.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ems::payslip {

// The 38 columns of an employee row, in the order of emp_salary and of every write statement.
enum Column : int {
    e_id,
    designation,
    name,
    age,
    gender,
    email,
    hr_location,
    doj,
    dob,
    experience,
    proof_id,
    contact,
    status,
    address,
    month,
    year,
    basic_salary,
    t_days,
    absent_days,
    medical,
    pf,
    convence,
    net_salary_,
    salary_receipt,
    epfno,
    epf,
    epfempr,
    itaxno,
    itax,
    soscono,
    socso,
    socsoempr,
    sip,
    sipempr,
    overtime,
    zakat,
    deduction,
    date_resigned,
    column_count
};

using Row = std::array<std::string, column_count>;

const std::vector<std::string>& column_names();

inline const std::string receipt_dir = "Salary_receipt";
inline const std::string receipt_suffix = ".txt";

// Why an employee code cannot name a payslip file inside Salary_receipt (a path separator,
// a parent-directory step, a NUL byte, too long for a file name), or nothing when it can.
std::optional<std::string> code_refusal(const std::string& code);

// The payslip file name of an employee code inside Salary_receipt ("CODE.txt").
std::string receipt_file_name(const std::string& code);

// The employee by code, as the form loads it: the eleven amount columns read "0" when empty
// or without a value, every other column without a value reads as empty text.
std::optional<Row> find_employee(SQLite::Database& db, const std::string& code);

// Whether a payroll row of the code, month and year exists.
bool payroll_exists(SQLite::Database& db, const std::string& code, const std::string& month,
                    const std::string& year);

// The five write statements; each commits on its own.
void insert_employee(SQLite::Database& db, const Row& r);      // every column
void insert_saved_payroll(SQLite::Database& db, const Row& r); // all but date_resigned
void update_employee(SQLite::Database& db, const Row& r);      // all but e_id and zakat
void insert_payroll(SQLite::Database& db, const Row& r);       // every column
void update_payroll(SQLite::Database& db, const Row& r);       // all but e_id and zakat

// Writes the slip text as the employee's payslip file, whole or not at all (a temporary file
// beside it is renamed over it). Throws with the reason when it cannot.
void write_receipt(const std::string& code, const std::string& text);

// The payslip file named by a stored salary_receipt value, when it can be opened. A name that
// would lead outside Salary_receipt is never opened.
std::optional<std::string> read_receipt(const std::string& stored_name);

// The company row that heads the slip: the first row of storeinfo, or nothing without one.
std::optional<Company> read_company(SQLite::Database& db);

// Writes the text and one line break to a new temporary ".txt" file that is kept, and gives
// its path. Throws with the reason when it cannot.
std::string write_print_file(const std::string& text);

} // namespace ems::payslip
