#include "check.h"

#include "backup.h"
#include "payrun/run.h"
#include "statutory/closed_months.h"
#include "statutory/contributions.h"
#include "statutory/payroll_facts.h"

#include "data/audit.h"
#include "data/db.h"
#include "data/tables.h"
#include "data/upgrade.h"
#include "data/visible_text.h"
#include "data/workdir_trust.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

namespace ems::check {

namespace fs = std::filesystem;

namespace {

// Long lists are cut to a few names, with how many more there are.
constexpr size_t names_shown = 10;

std::string name_list(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size() && i < names_shown; ++i)
        out += (i ? ", " : "") + visible_text(names[i]);
    if (names.size() > names_shown)
        out += " and " + std::to_string(names.size() - names_shown) + " more";
    return out;
}

void check_integrity(SQLite::Database& db, Report& r) {
    Records rows = query(db, "PRAGMA integrity_check");
    if (rows.size() == 1 && rows.text(0, 0) == "ok")
        return;
    std::vector<std::string> lines;
    for (size_t i = 0; i < rows.size(); ++i)
        lines.push_back(rows.text(i, 0));
    r.findings.push_back("PRAGMA integrity_check does not say ok: " + name_list(lines));
}

// The objects the database's form must hold: a dropped trail, or its triggers, would let every
// later write go unrecorded, or a record be changed, without the chain showing it.
void check_form_objects(SQLite::Database& db, const std::string& dir, Report& r) {
    const int form = upgrade::form_of(db);
    const auto missing = upgrade::missing_objects(db);
    for (const auto& o : missing) {
        // A dropped table takes its step's triggers with it: the table's line says it all.
        const bool with_its_table =
            o.type == "trigger" && std::any_of(missing.begin(), missing.end(), [&](const auto& t) {
                return t.type == "table" && t.step == o.step;
            });
        if (with_its_table)
            continue;
        std::string why;
        if (o.name == "audit_log")
            why = ", which keeps the audit trail: the trail was removed with its triggers, and "
                  "writes since then went unrecorded";
        else if (o.type == "trigger")
            why = ": the audit trail's rows can be changed or deleted without a refusal";
        r.findings.push_back(o.type + " " + o.name +
                             " is missing, though the database is of form " + std::to_string(form) +
                             why + "; ems-setup " + visible_text(dir) +
                             " --upgrade makes it again");
    }
}

void check_chain(SQLite::Database& db, const std::optional<Kept>& kept, Report& r) {
    const std::optional<std::string> since =
        kept && !kept->head.empty() ? std::optional<std::string>(kept->head) : std::nullopt;
    const std::string from = kept && !kept->source.empty() ? " (" + kept->source + ")" : "";
    if (!audit::trail_on(db)) {
        if (since)
            r.findings.push_back("there is no audit_log, so the chain cannot pass through " +
                                 visible_text(*since) + from);
        return;
    }
    const audit::Verdict v = audit::verify(db, since);
    if (v.broken_at)
        r.findings.push_back("audit_log row " + std::to_string(*v.broken_at) +
                             ": the chain breaks there (" + v.reason + ")");
    else if (v.rows > 0)
        r.chain_head = "chain head: " + v.head + " (" + std::to_string(v.rows) + " rows)";
    if (since && !v.broken_at && v.rows == 0)
        r.findings.push_back("audit_log holds no records, but it held them up to the head " +
                             visible_text(*since) + from + ": the trail was emptied");
    else if (!v.passes_since)
        r.findings.push_back("the audit chain does not pass through " + visible_text(*since) +
                             from + ": the log was rewritten or cut after that head");
    if (kept && kept->rows && !v.broken_at && v.rows < *kept->rows)
        r.findings.push_back("audit_log holds " + std::to_string(v.rows) +
                             " records, fewer than the " + std::to_string(*kept->rows) + from +
                             ": records were removed");
}

void check_columns(SQLite::Database& db, Report& r) {
    const std::pair<const char*, const std::vector<std::string>*> tables[] = {
        {"user", &tables::user_columns()},
        {"emp_salary", &tables::emp_salary_columns()},
        {"storeinfo", &tables::storeinfo_columns()},
    };
    for (const auto& [table, expected] : tables) {
        Records cols =
            query(db, std::string("select name from pragma_table_info('") + table + "')");
        if (cols.empty()) {
            r.findings.push_back(std::string("table ") + table + " is missing");
            continue;
        }
        // The windows read these by position: the format's columns must stand first, in order;
        // columns after them (txt1) are read by name only.
        for (size_t i = 0; i < expected->size(); ++i) {
            const std::string have = i < cols.size() ? cols.text(i, 0) : std::string();
            if (have == (*expected)[i])
                continue;
            r.findings.push_back(std::string("table ") + table + ": column " + std::to_string(i) +
                                 " is " + (have.empty() ? "missing" : visible_text(have)) +
                                 ", the file format has " + (*expected)[i] + " there");
            break;
        }
    }
}

bool has_table(SQLite::Database& db, const char* name) {
    return !query(db, "select 1 from sqlite_schema where type = 'table' and name = ?", {name})
                .empty();
}

// A stored name the payslip window would read: one that lies directly inside Salary_receipt.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

void check_payslip_files(SQLite::Database& db, const fs::path& dir, Report& r) {
    std::set<std::string> named;
    for (const char* table : {"emp_salary", "emp_payroll"}) {
        if (!has_table(db, table))
            continue;
        Records names = query(db, std::string("select distinct salary_receipt from ") + table +
                                      " where salary_receipt is not null and salary_receipt != ''");
        for (size_t i = 0; i < names.size(); ++i)
            named.insert(names.text(i, 0));
    }
    const fs::path receipts = dir / "Salary_receipt";
    std::vector<std::string> missing;
    for (const auto& name : named) {
        std::error_code ec;
        if (plain_file_name(name) && !fs::is_regular_file(receipts / name, ec))
            missing.push_back(name);
    }
    if (!missing.empty())
        r.findings.push_back(
            std::to_string(missing.size()) +
            " payslip files named by rows are missing from Salary_receipt: " + name_list(missing));

    std::vector<std::string> unnamed;
    std::error_code ec;
    for (fs::directory_iterator it(receipts, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!named.count(name))
            unnamed.push_back(name);
    }
    std::sort(unnamed.begin(), unnamed.end());
    if (!unnamed.empty())
        r.notes.push_back(std::to_string(unnamed.size()) +
                          " files in Salary_receipt are named by no row: " + name_list(unnamed));
}

std::vector<std::string> column_texts(const Records& rows) {
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back(rows.is_null(i, 0) ? "(no code)" : rows.text(i, 0));
    return out;
}

void check_codes(SQLite::Database& db, Report& r) {
    if (!has_table(db, "emp_salary"))
        return;
    if (has_table(db, "emp_payroll")) {
        Records orphans = query(db, "select p.e_id, count(*) from emp_payroll p where not exists "
                                    "(select 1 from emp_salary s where s.e_id = p.e_id) "
                                    "group by p.e_id order by p.e_id");
        if (!orphans.empty()) {
            long long rows = 0;
            for (size_t i = 0; i < orphans.size(); ++i)
                rows += std::stoll(orphans.text(i, 1));
            r.notes.push_back(std::to_string(rows) + " payroll rows of " +
                              std::to_string(orphans.size()) +
                              " codes have no employee row: " + name_list(column_texts(orphans)));
        }
    }
    Records shared = query(db, "select e_id from emp_salary group by e_id having count(*) > 1 "
                               "order by e_id");
    if (!shared.empty())
        r.notes.push_back(
            std::to_string(shared.size()) +
            " codes are held by more than one employee row: " + name_list(column_texts(shared)));
}

// Payslips a pay run posted whose slip files were not yet put in place (a run killed after its
// commit): the Pay Run window puts them in place when it next opens.
void check_waiting_slips(SQLite::Database& db, Report& r) {
    const auto waiting = payrun::waiting_slips(db);
    if (!waiting.empty())
        r.findings.push_back(std::to_string(waiting.size()) +
                             " payslips posted by the Pay Run have no slip file in place yet "
                             "(opening the Pay Run puts them in place): " +
                             name_list(waiting));
}

// A closed month whose rows no longer hash to what its closing recorded was changed around the
// program: the agency files filed for it may no longer match its payslips.
void check_closed_months(SQLite::Database& db, Report& r) {
    for (const auto& c : statutory::closings(db)) {
        const auto m = statutory::month_number(c.month);
        const auto y = statutory::year_number(c.year);
        const std::string named =
            m && y ? statutory::month_words({*y, *m}) : c.month + " " + c.year;
        if (statutory::month_sha256(db, c.month, c.year) != c.rows_sha256)
            r.findings.push_back(
                "the closed month " + named +
                " no longer holds the payroll rows it was closed with (closed by " + c.closed_by +
                " at " + c.closed_at + ")");
        // A profile changes in the program too; the month's files written again would differ.
        else if (statutory::profiles_sha256(db, c.month, c.year) != c.profiles_sha256)
            r.notes.push_back("the profiles or employee details that the agency files of the "
                              "closed month " +
                              named +
                              " read changed since it was closed; its files written again differ");
    }
}

bool is_chain_text(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

} // namespace

Report check_directory(const std::string& dir, const std::optional<std::string>& since) {
    return check_directory(dir, since ? std::optional<Kept>(Kept{*since, std::nullopt, {}})
                                      : std::optional<Kept>());
}

Report check_directory(const std::string& dir, const std::optional<Kept>& kept) {
    const fs::path db_path = fs::path(dir) / db_file_name;
    refuse_network_file_system(dir);
    std::error_code ec;
    if (!fs::is_regular_file(db_path, ec))
        throw std::runtime_error(db_path.string() + " does not exist");
    try {
        return read_database(db_path.string(), [&](SQLite::Database& db) {
            Report r;
            // One read transaction: every check sees the same state of the file.
            db.exec("BEGIN");
            check_integrity(db, r);
            // A damaged file may fail a later check's query: that is a finding too, and the
            // other checks still run.
            const std::pair<const char*, std::function<void()>> checks[] = {
                {"the objects of the database's form", [&] { check_form_objects(db, dir, r); }},
                {"the audit chain", [&] { check_chain(db, kept, r); }},
                {"the column orders", [&] { check_columns(db, r); }},
                {"the payslip files", [&] { check_payslip_files(db, dir, r); }},
                {"the employee codes", [&] { check_codes(db, r); }},
                {"the pay run's slips", [&] { check_waiting_slips(db, r); }},
                {"the closed months", [&] { check_closed_months(db, r); }},
            };
            for (const auto& [what, run_check] : checks) {
                try {
                    run_check();
                } catch (const SQLite::Exception& e) {
                    r.findings.push_back(std::string(what) + " could not be checked: " + e.what());
                }
            }
            db.exec("COMMIT");
            return r;
        });
    } catch (const SQLite::Exception& e) {
        throw std::runtime_error(db_path.string() + ": " + e.what());
    }
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage = "usage: ems-check DIR [--since HEAD|ARCHIVE]\n";
    std::optional<Kept> kept;
    if (args.size() == 3 && args[1] == "--since") {
        std::string head = args[2];
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::error_code ec;
        if (is_chain_text(head)) {
            kept = Kept{head, std::nullopt, {}};
        } else if (fs::is_regular_file(args[2], ec)) {
            // A backup archive: its manifest, once its seal holds, gives the head and the count.
            try {
                const backup::Manifest m = backup::read_manifest_of(args[2]);
                const auto rows = m.tables.find("audit_log");
                kept = Kept{m.chain_head,
                            rows == m.tables.end() ? std::nullopt
                                                   : std::optional<std::int64_t>(rows->second),
                            "the backup " + visible_text(args[2]) + " made " + m.created};
            } catch (const std::exception& e) {
                err << "ems-check: " << e.what() << "\n";
                return 2;
            }
        } else {
            err << "ems-check: " << visible_text(args[2])
                << " is not a chain head (64 hexadecimal digits) or a backup archive\n";
            return 2;
        }
    } else if (args.size() != 1 || args[0].empty() || args[0].rfind("--", 0) == 0) {
        err << usage;
        return 2;
    }
    try {
        const Report r = check_directory(args[0], kept);
        if (r.chain_head)
            out << *r.chain_head << "\n";
        for (const auto& f : r.findings)
            out << "finding: " << f << "\n";
        for (const auto& n : r.notes)
            out << "note: " << n << "\n";
        return r.findings.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        err << "ems-check: " << e.what() << "\n";
        return 2;
    }
}

} // namespace ems::check
