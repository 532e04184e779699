#include "data/upgrade.h"

#include "data/audit.h"
#include "data/db.h"
#include "data/session.h"

#include <cctype>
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
        {4,
         "payroll_skbbk",
         {// The SKBBK part of a payroll row's SOCSO deduction as the Statutory button split
          // it, with the socso text it split: the payroll tables keep their columns. Row ids
          // come back after a delete, so every write or delete of a payroll row rewrites or
          // removes its record in the same transaction, and a record whose socso text is not
          // the row's says nothing of it.
          "CREATE TABLE IF NOT EXISTS payroll_skbbk (payroll_id INTEGER PRIMARY KEY, "
          "socso TEXT NOT NULL, skbbk_sen INTEGER NOT NULL CHECK (skbbk_sen >= 0))"}},
        {5,
         "pcb_claims",
         {// The children counted for relief beyond those under 18, whom emp_statutory.children
          // counts; a profile without a row here has children under 18 only.
          "CREATE TABLE IF NOT EXISTS emp_children (e_id TEXT PRIMARY KEY, in_school_18 TEXT, "
          "higher_education_18 TEXT, disabled TEXT, disabled_higher_education TEXT)",
          // TP3: what the employee's earlier employers of the year paid and deducted.
          "CREATE TABLE IF NOT EXISTS pcb_tp3 (e_id TEXT NOT NULL, year TEXT NOT NULL, "
          "remuneration TEXT, epf TEXT, pcb TEXT, zakat TEXT, tp1_claims TEXT, "
          "PRIMARY KEY (e_id, year))",
          // TP1 and the benefits of one month: zakat paid outside the payslip, benefits in
          // kind and the value of living accommodation.
          "CREATE TABLE IF NOT EXISTS pcb_month (e_id TEXT NOT NULL, year TEXT NOT NULL, "
          "month TEXT NOT NULL, zakat TEXT, benefits_in_kind TEXT, accommodation TEXT, "
          "PRIMARY KEY (e_id, year, month))",
          // TP1 claims of one month, one row per category of the year's form.
          "CREATE TABLE IF NOT EXISTS pcb_tp1 (e_id TEXT NOT NULL, year TEXT NOT NULL, "
          "month TEXT NOT NULL, category TEXT NOT NULL, amount TEXT NOT NULL, "
          "PRIMARY KEY (e_id, year, month, category))"}},
        {6,
         "emp_details",
         {// What the payslip and the salary payment need beside the master: the address for
          // e-payslips and the bank account the net pay goes to.
          "CREATE TABLE IF NOT EXISTS emp_details (e_id TEXT PRIMARY KEY, payslip_email TEXT, "
          "bank TEXT, account_no TEXT)"}},
        {7,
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
          "skbbk TEXT, PRIMARY KEY (month, year, e_id))",
          // The slip text of each posted payslip, stored with its row, so that a run killed
          // after its commit puts the files in place when the Pay Run next opens.
          "CREATE TABLE IF NOT EXISTS payrun_slip (payroll_id INTEGER PRIMARY KEY, e_id TEXT, "
          "file_name TEXT, slip TEXT, placed TEXT)",
          "CREATE INDEX IF NOT EXISTS payrun_slip_waiting ON payrun_slip (placed)"}},
        // Readers beside writers: in the rollback-journal mode a long search keeps a Save of
        // another window from committing until it times out.
        {8, "wal", {}, use_wal},
        {9,
         "closed_months",
         {// A closed month: who closed it, when, and the SHA-256 of its payroll rows and of what
          // the agency files read beside them, so that a change made around the program shows.
          // Reopening removes the row; the audit trail keeps every closing.
          "CREATE TABLE IF NOT EXISTS month_closed (month TEXT NOT NULL, year TEXT NOT NULL, "
          "closed_by TEXT NOT NULL, closed_at TEXT NOT NULL, rows_sha256 TEXT NOT NULL, "
          "profiles_sha256 TEXT NOT NULL, PRIMARY KEY (month, year))",
          // The SHA-256 of each agency file of a month as it was written when it was closed.
          "CREATE TABLE IF NOT EXISTS month_closed_file (month TEXT NOT NULL, year TEXT NOT "
          "NULL, file TEXT NOT NULL, sha256 TEXT NOT NULL, PRIMARY KEY (month, year, file))",
          // Settings the users they check must not change unseen: kept here, each change with
          // its audit record, never in settings.ini.
          "CREATE TABLE IF NOT EXISTS ems_setting (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
          // An action of the Pay Run waiting for a second administrator, and the approval given:
          // it covers the SHA-256 it names and no other state of the draft or month.
          "CREATE TABLE IF NOT EXISTS payrun_approval (action TEXT NOT NULL, month TEXT NOT "
          "NULL, year TEXT NOT NULL, sha256 TEXT NOT NULL, prepared_by TEXT NOT NULL, "
          "approved_by TEXT, approved_at TEXT, PRIMARY KEY (action, month, year))"}},
        {10,
         "pay_date",
         {// The pay date the Pay Run sets for a month (or a year's Bonus run), printed on that
          // month's e-payslips; dd-mm-yyyy.
          "CREATE TABLE IF NOT EXISTS payrun_pay_date (month TEXT NOT NULL, year TEXT NOT NULL, "
          "pay_date TEXT NOT NULL, PRIMARY KEY (month, year))"}},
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

// The first words of a statement, as written: "CREATE", "TABLE", "IF", ...
std::vector<std::string> leading_words(const std::string& sql, size_t count) {
    std::vector<std::string> words;
    size_t i = 0;
    while (words.size() < count) {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
            ++i;
        const size_t start = i;
        while (i < sql.size() &&
               (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_'))
            ++i;
        if (i == start)
            break;
        words.push_back(sql.substr(start, i - start));
    }
    return words;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::vector<Object> required_objects(int form) {
    // The steps' statements are the program's own, each "CREATE <TYPE> IF NOT EXISTS <name>".
    std::vector<Object> out;
    for (const auto& step : steps()) {
        if (step.number > form)
            break;
        for (const auto& sql : step.statements) {
            const auto w = leading_words(sql, 6);
            if (w.size() < 6 || lower(w[0]) != "create" || lower(w[2]) != "if" ||
                lower(w[3]) != "not" || lower(w[4]) != "exists")
                continue;
            const std::string type = lower(w[1]);
            if (type == "table" || type == "index" || type == "trigger" || type == "view")
                out.push_back({type, w[5], step.number, sql});
        }
    }
    return out;
}

std::vector<Object> missing_objects(SQLite::Database& db) {
    std::vector<Object> out;
    for (auto& o : required_objects(form_of(db))) {
        SQLite::Statement q(db, "select 1 from sqlite_schema where type = ? and name = ?");
        q.bind(1, o.type);
        q.bind(2, o.name);
        if (!q.executeStep())
            out.push_back(std::move(o));
    }
    return out;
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

// Makes again, in one transaction, the objects of the database's form that are missing, each
// by the statement of its step that makes it (in step order, so a table comes before its
// triggers); nothing else of the steps runs again.
void restore_missing(SQLite::Database& db, Report& report) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // Read again under the write lock: another start may have mended it meanwhile.
    const std::vector<Object> missing = missing_objects(db);
    if (missing.empty())
        return;
    bool trail_made = false;
    for (const auto& o : missing) {
        db.exec(o.statement);
        report.restored.push_back(o.type + " " + o.name);
        trail_made = trail_made || (o.type == "table" && o.name == "audit_log");
    }
    if (trail_made)
        audit::record(db, os_session(), trail_found_missing_action, {});
    tx.commit();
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
        bool whole = true;
        whole =
            read_database(path, [](SQLite::Database& db) { return missing_objects(db).empty(); });
        if (report.from == current_form() && whole)
            return report;
        SQLite::Database db = open_db_at(path, Access::read_write);
        if (!whole)
            restore_missing(db, report);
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
    std::string restored;
    for (const auto& s : report.restored)
        restored += (restored.empty() ? "" : ", ") + s;
    if (!restored.empty()) {
        restored = "; it lacked objects of its form, made again: " + restored;
        for (const auto& s : report.restored)
            if (s == "table audit_log")
                restored += std::string(" (the audit trail was missing: what it recorded before "
                                        "is lost, and its first record now says so)");
    }
    if (report.applied.empty())
        return path + " is current (form " + std::to_string(report.to) + ")" + restored;
    std::string steps_text;
    for (const auto& s : report.applied)
        steps_text += (steps_text.empty() ? "" : ", ") + s;
    return path + " upgraded from form " + std::to_string(report.from) + " to " +
           std::to_string(report.to) + ": " + steps_text + restored;
}

} // namespace ems::upgrade
