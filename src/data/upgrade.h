#pragma once
// The upgrade of a working directory's database to the program's current form: one ordered
// list of numbered steps, the number of the last one applied kept in PRAGMA user_version. A
// step adds what later forms need (tables, indexes, triggers) and never touches the four tables
// of the file format (user, emp_salary, emp_payroll, storeinfo).
#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

namespace ems::upgrade {

struct Step {
    int number;       // 1, 2, 3, ...: the user_version once applied
    const char* name; // what it adds, for the report
    std::vector<std::string> statements;
    // What SQLite refuses inside a transaction (the journal mode): run on its own before the
    // step's transaction, so it must give the same result when run again after an
    // interruption, and inside a transaction when its change is already made.
    void (*outside_transaction)(SQLite::Database&) = nullptr;
};

// Every step, in order; the numbers run from 1 without a gap.
const std::vector<Step>& steps();
// The form this program works on: the number of the last step.
int current_form();

// The form a database is in (its user_version).
int form_of(SQLite::Database& db);

// An object that a step makes (a table, an index, a trigger, a view), read from its statements.
struct Object {
    std::string type; // "table", "trigger", ...: as sqlite_schema names it
    std::string name;
    int step = 0;
    std::string statement; // the step's statement that makes it (only where it is missing)
};

// The objects that the steps up to `form` make, in step order.
std::vector<Object> required_objects(int form);

// The objects that a database's form must hold and it lacks (dropped after its step ran).
std::vector<Object> missing_objects(SQLite::Database& db);

// Applies the steps after the database's form, each in a transaction of its own with its
// user_version, so that an interruption leaves the database in the form of the last step
// completed. For a new database (set-up) inside the caller's transaction: no transaction here;
// the caller runs apply_outside_steps before beginning it.
void apply_steps(SQLite::Database& db, int from_form);
// Runs the parts of the steps after `from_form` that cannot run inside a transaction; outside
// any transaction.
void apply_outside_steps(SQLite::Database& db, int from_form);

// Puts the database in WAL mode (it stays in the file): readers then never block a writer's
// commit. Throws naming the mode it stays in when the file cannot take it.
void use_wal(SQLite::Database& db);

struct Report {
    int from = 0;
    int to = 0;
    std::vector<std::string> applied;  // "1 emp_statutory"
    std::vector<std::string> restored; // "trigger audit_log_no_delete", objects made again
};

// The first record of an audit trail that was found missing and made again: the records kept
// before it are gone, and the trail says so where Verify and the Audit Log window show it.
inline constexpr const char* trail_found_missing_action =
    "ems-setup --upgrade: the audit trail was found missing and made again; the records "
    "before this one are lost";

// Brings the ems.db at `path` to the current form, and makes again what its form must hold and
// it lacks (an object dropped since its step ran; steps make their objects only where they are
// missing, so nothing else changes): a dropped audit_log is made again with a first record
// that says it was found missing; an emptied one stays empty. A database already current and
// whole is only read (not a byte of it changes). Throws std::runtime_error naming the file, with
// SQLite's words, when there is no database, when it is of a newer form than this program knows, or
// when a step cannot be written (a read-only or locked file); the steps completed before stay.
Report upgrade_database(const std::string& path);

// The report's one line: "ems.db upgraded from form 0 to 1: 1 emp_statutory" or
// "ems.db is current (form 1)", followed by what was made again, if anything.
std::string report_text(const std::string& path, const Report& report);

} // namespace ems::upgrade
