#include "data/upgrade.h"

#include "data/audit.h"
#include "data/db.h"

#include <filesystem>
#include <stdexcept>

namespace ems::upgrade {

const std::vector<Step>& steps() {
    static const std::vector<Step> list = {
        {1,
         "emp_statutory",
         {// The statutory facts of an employee that the four tables lack; no row means a
          // resident citizen in category 1 with no children.
          "CREATE TABLE IF NOT EXISTS emp_statutory (e_id TEXT PRIMARY KEY, citizenship TEXT, "
          "tax_resident TEXT, pcb_category TEXT, children TEXT, disabled_self TEXT, "
          "disabled_spouse TEXT, employment_status TEXT, tax_borne_by_employer TEXT, "
          "passport_no TEXT, country_code TEXT, socso_first_at_55 TEXT, "
          "no_eis_before_57 TEXT)"}},
        {2,
         "statutory_employer",
         {// The employer's numbers that the agency files need and the four tables lack, in one
          // row; the branch's own LHDN number stays in storeinfo.
          "CREATE TABLE IF NOT EXISTS statutory_employer (id INTEGER PRIMARY KEY CHECK (id = 1), "
          "lhdn_employer_no TEXT, perkeso_employer_code TEXT, ssm_no TEXT, epf_employer_no TEXT, "
          "under_five_employees TEXT)"}},
        // Who changed what: one row per action, chained, with triggers that refuse UPDATE and
        // DELETE.
        {3, "audit_log", audit::create_statements()},
        {4,
         "payrun",
         {// Each employee's standing monthly pay, kept by the Pay Run and changed only there:
          // where it was first taken from, whether the clerk confirmed it, and the audit_log
          // id up to which the employee master's salary changes were weighed against it.
          "CREATE TABLE IF NOT EXISTS payrun_standing (e_id TEXT PRIMARY KEY, basic_salary TEXT, "
          "convence TEXT, deduction TEXT, zakat TEXT, taken_from TEXT, confirmed TEXT, "
          "master_seen INTEGER)",
          // The prepared month until it is posted or discarded: each row the payroll row it
          // will post, the clerk's month entries, a digest of the employee row as read, what
          // holds it back and its slip text.
          "CREATE TABLE IF NOT EXISTS payrun_draft (e_id TEXT, designation TEXT, name TEXT, "
          "age TEXT, gender TEXT, email TEXT, hr_location TEXT, doj TEXT, dob TEXT, "
          "experience TEXT, proof_id TEXT, contact TEXT, status TEXT, address TEXT, month TEXT, "
          "year TEXT, basic_salary TEXT, t_days TEXT, absent_days TEXT, medical TEXT, pf TEXT, "
          "convence TEXT, net_salary TEXT, salary_receipt TEXT, epfno TEXT, epf TEXT, "
          "epfempr TEXT, itaxno TEXT, itax TEXT, soscono TEXT, socso TEXT, socsoempr TEXT, "
          "sip TEXT, sipempr TEXT, overtime TEXT, zakat TEXT, deduction TEXT, "
          "date_resigned TEXT, entries TEXT, seen TEXT, holds TEXT, flags TEXT, slip TEXT, "
          "PRIMARY KEY (month, year, e_id))",
          // The slip text of each posted payslip, stored with its row, so that a run killed
          // after its commit puts the files in place when the Pay Run next opens.
          "CREATE TABLE IF NOT EXISTS payrun_slip (payroll_id INTEGER PRIMARY KEY, e_id TEXT, "
          "file_name TEXT, slip TEXT, placed TEXT)",
          "CREATE INDEX IF NOT EXISTS payrun_slip_waiting ON payrun_slip (placed)"}},
    };
    return list;
}

int current_form() {
    return steps().back().number;
}

int form_of(SQLite::Database& db) {
    SQLite::Statement q(db, "PRAGMA user_version");
    q.executeStep();
    return q.getColumn(0).getInt();
}

namespace {
void run_step(SQLite::Database& db, const Step& step) {
    for (const auto& sql : step.statements)
        db.exec(sql);
    // PRAGMA takes no bound values; the number is the program's own.
    db.exec("PRAGMA user_version = " + std::to_string(step.number));
}
} // namespace

void apply_steps(SQLite::Database& db, int from_form) {
    for (const auto& step : steps())
        if (step.number > from_form)
            run_step(db, step);
}

Report upgrade_database(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Opening a missing file would create an empty database: refuse before that.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0)
        throw std::runtime_error(path + " holds no database; prepare the directory with ems-setup");
    Report report;
    try {
        {
            SQLite::Database db(path, SQLite::OPEN_READONLY);
            db.setBusyTimeout(busy_timeout_ms);
            report.from = report.to = form_of(db);
        }
        if (report.from > current_form())
            throw std::runtime_error(path + " is of form " + std::to_string(report.from) +
                                     ", newer than this program's form " +
                                     std::to_string(current_form()) + "; it is left as it is");
        if (report.from == current_form())
            return report;
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        db.setBusyTimeout(busy_timeout_ms);
        for (const auto& step : steps()) {
            // Read again under the write lock: another start may have upgraded it meanwhile.
            SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
            if (step.number <= form_of(db))
                continue;
            run_step(db, step);
            tx.commit();
            report.to = step.number;
            report.applied.push_back(std::to_string(step.number) + " " + step.name);
        }
    } catch (const SQLite::Exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    return report;
}

std::string report_text(const std::string& path, const Report& report) {
    if (report.applied.empty())
        return path + " is current (form " + std::to_string(report.to) + ")";
    std::string steps_text;
    for (const auto& s : report.applied)
        steps_text += (steps_text.empty() ? "" : ", ") + s;
    return path + " upgraded from form " + std::to_string(report.from) + " to " +
           std::to_string(report.to) + ": " + steps_text;
}

} // namespace ems::upgrade
