#pragma once
// What the payslip window reads and writes: the employee row, the payroll rows, the payslip
// file in Salary_receipt and the temporary file that is printed. No widgets here.
#include "data/db.h"
#include "data/session.h"
#include "data/stored_row.h"
#include "payslip/slip.h"
#include "statutory/skbbk.h"

#include <array>
#include <functional>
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

inline constexpr const char* msg_code_taken =
    "This Employee ID has alreay availabe in our record, try again with another ID.";
inline constexpr const char* msg_code_invalid =
    "This Employee ID is invalid , try again with valid Employee ID.";

// Why an employee code cannot be saved (a NUL byte, which no file name can hold, or a code too
// long to name its payslip file), or nothing when it can.
std::optional<std::string> code_refusal(const std::string& code);

// The payslip file name of an employee code inside Salary_receipt: the code with "%" written as
// "%25" and "/" as "%2F", then ".txt". Two codes never share a name, every name lies directly
// inside the directory, and a code without "/" or "%" keeps "CODE.txt".
std::string receipt_file_name(const std::string& code);

// The employee by code, as the form loads it: the eleven amount columns read "0" when empty
// or without a value, every other column without a value reads as empty text. With a code held
// by several rows, the first of them by rowid.
std::optional<Row> find_employee(SQLite::Database& db, const std::string& code);

// An employee row as the window loaded it: the form's values and the row as stored.
struct LoadedEmployee {
    Row row;
    LoadedRow stored;
};
std::optional<LoadedEmployee> load_employee(SQLite::Database& db, const std::string& code);

// The refusal of an Update of `row` by the window that loaded `loaded` (nothing when it loaded
// none), or nothing when it may go ahead; `target` gets the rowid of the row to rewrite. While
// the code is the loaded one, that row must still hold what was loaded; another code must be
// held by exactly one row. The payslip file name must be free (file_name_refusal).
std::optional<std::string> update_refusal(SQLite::Database& db, const Row& row,
                                          const std::optional<LoadedRow>& loaded,
                                          std::int64_t& target);

// Whether a payroll row of the code, month and year exists.
bool payroll_exists(SQLite::Database& db, const std::string& code, const std::string& month,
                    const std::string& year);

// The refusal of a payslip file name (row[salary_receipt]) that is not the employee's own
// stored one (`stored`) but the stored file of another employee, or nothing.
std::optional<std::string> file_name_refusal(SQLite::Database& db, const Row& row,
                                             const std::string& stored);

// Save and Update, each all or nothing: under the database's write lock, taken before the
// code is looked up, the rows are written, the slip text is written and flushed to a temporary
// file beside the payslip file, the rows are committed and only then is the file put in place
// (mode 0600). A refusal gives its text and stores nothing; a failure before the commit throws
// and stores nothing, leaving the old file; a failure to put the file in place after the commit
// throws with the rows kept.
//
// Save: refuses a code that exists or a file name of another employee; inserts the employee
// row and the payroll row (all but date_resigned).
// Both are recorded in the audit trail with their rows, as `session`'s user. `split`, when
// the Statutory button filled the SOCSO entry, is recorded beside the payroll rows written
// whose socso text is still the one it split, in the same transaction.
using SocsoSplit = statutory::SocsoSplit;
std::optional<std::string> save_new_employee(SQLite::Database& db, const Row& row,
                                             const std::string& slip, const Session& session = {},
                                             const std::optional<SocsoSplit>& split = {});
// Called at named steps of a Save or Update ("rows written" right before the commit,
// "committed" right after it, before the file is put in place), so that tests can stop the
// process there. Nothing by default.
using SaveStepHook = std::function<void(const std::string& step)>;
void set_save_step_hook(SaveStepHook hook);

// Update, run after any question was answered: checks again (update_refusal); rewrites the one
// employee row found there, then inserts the payroll row of the code, month and year, or
// rewrites every such row (all but e_id and zakat). On success `loaded` becomes the employee
// row as written, which the next Update compares with.
std::optional<std::string> save_payslip_update(SQLite::Database& db, const Row& row,
                                               const std::string& slip,
                                               std::optional<LoadedRow>& loaded,
                                               const Session& session = {},
                                               const std::optional<SocsoSplit>& split = {});

// The writes of an Update inside the caller's transaction, with no check: rewrites the employee
// row with that rowid, then inserts the payroll row of the code, month and year, or rewrites
// every such row (all but e_id and zakat), and records the rows' SKBBK split (none: the
// schedule's figure is read for them). The Pay Run's Post stores its payslips through it.
void write_update_rows(SQLite::Database& db, const Row& row, std::int64_t employee_rowid,
                       const std::optional<SocsoSplit>& split = {});

// The payroll row as Update inserts it (every column), inside the caller's transaction.
void insert_payroll_row(SQLite::Database& db, const Row& row);

// The payslip file named by a stored salary_receipt value, when it can be opened. A name that
// would lead outside Salary_receipt is never opened.
std::optional<std::string> read_receipt(const std::string& stored_name);

// The company row that heads the slip: the first row of storeinfo, or nothing without one.
std::optional<Company> read_company(SQLite::Database& db);

// Writes the text and one line break, whole or not at all, to a new ".txt" file of its own in
// the temporary directory that is kept, and gives its path. Throws with the reason when it
// cannot; nothing is left behind then.
std::string write_print_file(const std::string& text);

} // namespace ems::payslip
