#include "data/upgrade.h"

#include "data/audit.h"
#include "data/db.h"

#include <sqlite3.h>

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
        // Readers beside writers: in the rollback-journal mode a long search keeps a Save of
        // another window from committing until it times out.
        {4, "wal", {}, use_wal},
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

void use_wal(SQLite::Database& db) {
    Records mode = query(db, "PRAGMA journal_mode = WAL");
    const std::string now = mode.empty() ? std::string("unknown") : mode.text(0, 0);
    if (now != "wal")
        throw SQLite::Exception("the database stays in journal mode " + now +
                                    " and could not be put in WAL mode",
                                SQLITE_ERROR);
}

void apply_outside_steps(SQLite::Database& db, int from_form) {
    for (const auto& step : steps())
        if (step.number > from_form && step.outside_transaction)
            step.outside_transaction(db);
}

namespace {
void run_step(SQLite::Database& db, const Step& step) {
    if (step.outside_transaction)
        step.outside_transaction(db); // made already: only confirmed here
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
            // Read without writing: a current database stays as it is, companions and all.
            report.from = report.to = read_database(path, form_of);
        }
        if (report.from > current_form())
            throw std::runtime_error(path + " is of form " + std::to_string(report.from) +
                                     ", newer than this program's form " +
                                     std::to_string(current_form()) + "; it is left as it is");
        if (report.from == current_form())
            return report;
        SQLite::Database db = open_db_at(path, Access::read_write);
        for (const auto& step : steps()) {
            if (step.outside_transaction && step.number > form_of(db))
                step.outside_transaction(db);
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
