#include "data/schema.h"

#include "data/db.h"
#include "data/passwords.h"
#include "data/tables.h"
#include "data/upgrade.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <stdexcept>

namespace ems::schema {

using namespace ems::tables;

namespace {
std::string text_columns(const std::vector<std::string>& cols) {
    std::string out;
    for (const auto& c : cols) {
        if (!out.empty())
            out += ", ";
        out += c + " TEXT";
    }
    return out;
}
} // namespace

std::vector<std::string> create_statements() {
    return {
        "CREATE TABLE user (" + text_columns(user_columns()) + ")",
        "CREATE TABLE emp_salary (" + text_columns(emp_salary_columns()) + ", txt1 TEXT)",
        "CREATE TABLE emp_payroll (id INTEGER PRIMARY KEY, " + text_columns(emp_payroll_columns()) +
            ")",
        "CREATE TABLE storeinfo (" + text_columns(storeinfo_columns()) + ")",
        // The windows check these keys before every insert; the indexes make the checks and
        // the joins fast. They are not UNIQUE: the CSV imports may bring duplicates that the
        // windows must still be able to list.
        // Also covers the employee numbers and name that the deduction reports and the annual
        // summary join to every payroll row, so the join reads the index alone.
        "CREATE INDEX emp_salary_e_id ON emp_salary (e_id, epfno, soscono, itaxno, proof_id, name)",
        "CREATE INDEX user_uid ON user (uid)",
        "CREATE INDEX emp_payroll_key ON emp_payroll (e_id, month, year)",
        "CREATE INDEX emp_payroll_year ON emp_payroll (year)",
    };
}

void create_database(const std::string& path, const Company& company, const std::string& admin_id,
                     const std::string& admin_name, const std::string& admin_password) {
    namespace fs = std::filesystem;
    // A -wal file beside no database may hold one's last transactions, and SQLite would replay
    // it into the new file.
    if (std::error_code ec; fs::exists(path + "-wal", ec) || ec)
        throw std::runtime_error(path + "-wal is there without its database; it may hold the "
                                        "database's latest changes and is left untouched");
    // The program leaves an empty file behind when started where no database is; such a file
    // holds nothing, so it may be replaced. Anything else is never touched.
    if (fs::exists(path)) {
        if (!fs::is_regular_file(path) || fs::file_size(path) != 0)
            throw std::runtime_error(path + " already exists; it is left untouched");
        fs::remove(path);
    }
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    prepare_connection(db);
    upgrade::apply_outside_steps(db, 0);
    SQLite::Transaction tx(db);
    for (const auto& sql : create_statements())
        db.exec(sql);
    // A new database starts in the current form: every upgrade step, in the same transaction.
    upgrade::apply_steps(db, 0);
    SQLite::Statement store(db, "insert into storeinfo (sid, store_name, license, address, "
                                "no_majikan_e) values (?, ?, ?, ?, ?)");
    store.bind(1, company.sid);
    store.bind(2, company.store_name);
    store.bind(3, company.license);
    store.bind(4, company.address);
    store.bind(5, company.no_majikan_e);
    store.exec();
    SQLite::Statement user(db, "insert into user (uid, name, pass, utype, status, email, contact) "
                               "values (?, ?, ?, 'Admin', 'Active', '', '')");
    user.bind(1, admin_id);
    user.bind(2, admin_name);
    user.bind(3, hash_password(admin_password));
    user.exec();
    tx.commit();
}

} // namespace ems::schema
