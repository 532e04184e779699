// bench_import [DIR] >/dev/null: the two CSV imports on generated files of 100,000 employees and
// of 1,000,000 payroll rows. For each it reports on the error output:
//   - parsing (reading the file, the UTF-8 check and the CSV parse) in MB/s;
//   - the whole import (parse, the two debugging echoes to the standard output, the inserts,
//     the commit) against the bare insert of the same, already parsed rows with one prepared
//     statement in one transaction, measured in the same run;
//   - beside it, the bare read-back of the imported table (the second echo's reading, nothing
//     formatted) and the import against parse + bare insert + bare read-back;
//   - the whole import against SQLite's shell importing the same file (`.import --csv`);
//   - the peak memory of the import against the file's size.
// Run it with the standard output sent to /dev/null: the echoes are written there, and their
// cost is part of the import's. DIR keeps the files; without it a temporary directory is used
// and removed.
#include "bench_support.h"
#include "import_csv_generator.h"

#include "data/csv_reader.h"
#include "data/db.h"
#include "data/schema.h"
#include "data/table_import.h"
#include "masterdata/employee_import.h"
#include "payroll/payroll_import.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ems;
using namespace ems::bench;

namespace {

constexpr int runs = 3;

std::string fresh_database(const fs::path& dir, const char* name) {
    const fs::path p = dir / name;
    fs::remove(p);
    fs::remove(fs::path(p.string() + "-journal"));
    schema::create_database(p.string(), schema::Company{}, "admin", "Admin", "bench-password");
    return p.string();
}

// Both connections, the baseline's and the import's, with the program's own flags (open_db):
// one thread per connection, without SQLite's per-call locking.
SQLite::Database connect(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
    db.setBusyTimeout(busy_timeout_ms);
    return db;
}

// The baseline: the parsed rows inserted with one prepared statement in one transaction, bound
// straight from the parsed bytes.
void bare_insert(const std::string& db_path, const TableImport& spec, const csv::Table& file,
                 const std::vector<size_t>& positions) {
    auto db = connect(db_path);
    SQLite::Transaction tx(db);
    sqlite3_stmt* st = nullptr;
    const std::string sql = import_insert_sql(spec);
    if (sqlite3_prepare_v2(db.getHandle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), SQLITE_ERROR);
    for (size_t r = 0; r < file.row_count(); ++r) {
        int i = 1;
        for (size_t pos : positions) {
            if (auto v = file.value(r, pos))
                sqlite3_bind_text(st, i, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(st, i);
            ++i;
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            throw SQLite::Exception(db.getHandle(), SQLITE_ERROR);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    tx.commit();
}

// The bare cost of the second echo's reading: the whole table read back with the calls per cell
// that the import makes (the value, its type, its text and length), nothing kept or formatted.
volatile size_t read_back_sink = 0;
double bare_read_back(const std::string& db_path, const TableImport& spec) {
    auto db = connect(db_path);
    return seconds_of([&] {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("select * from ") + spec.table;
        if (sqlite3_prepare_v2(db.getHandle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw SQLite::Exception(db.getHandle(), SQLITE_ERROR);
        const int width = sqlite3_column_count(st);
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < width; ++c) {
                sqlite3_value* v = sqlite3_column_value(st, c);
                if (sqlite3_value_type(v) == SQLITE_NULL)
                    continue;
                const unsigned char* p = sqlite3_value_text(v);
                bytes += p ? static_cast<size_t>(sqlite3_value_bytes(v)) + p[0] % 2 : 0;
            }
        }
        sqlite3_finalize(st);
        read_back_sink = bytes;
    });
}

// SQLite's own shell importing the same file into a table it makes from the header, as an
// office might with the command line: the import's outside yardstick. 0 when the shell is
// missing.
double shell_import(const fs::path& dir, const fs::path& csv_path) {
    if (!fs::exists("/usr/bin/sqlite3"))
        return 0;
    const fs::path db = dir / "shell.db";
    fs::remove(db);
    const std::string cmd = "/usr/bin/sqlite3 -batch '" + db.string() + "' \".import --csv '" +
                            csv_path.string() + "' imported\"";
    int status = 0;
    const double t = seconds_of([&] { status = std::system(cmd.c_str()); });
    fs::remove(db);
    if (status != 0) {
        std::fprintf(stderr, "the shell's import failed: %s\n", cmd.c_str());
        std::exit(1);
    }
    return t;
}

bool report(const char* what, double value, const char* unit, bool met, const char* target) {
    std::fprintf(stderr, "  %-34s %10.2f %-6s target %s: %s\n", what, value, unit, target,
                 met ? "met" : "MISSED");
    return met;
}

bool bench_case(const fs::path& dir, const char* title, bench::CsvKind kind, int rows,
                const TableImport& spec, bool check_memory) {
    const fs::path csv_path = dir / (std::string(title) + ".csv");
    if (!fs::exists(csv_path))
        bench::write_import_csv(csv_path.string(), kind, rows);
    const double mb = static_cast<double>(fs::file_size(csv_path)) / 1e6;
    std::fprintf(stderr, "%s: %d rows, %.1f MB file\n", title, rows, mb);

    std::vector<double> parse, bare, whole, read_back, shell;
    long peak_kb = 0, before_kb = 0;
    for (int run = 0; run < runs; ++run) {
        {
            size_t parsed = 0;
            parse.push_back(
                seconds_of([&] { parsed = csv::read_file(csv_path.string()).row_count(); }));
            if (parsed != static_cast<size_t>(rows)) {
                std::fprintf(stderr, "parsed %zu rows, expected %d\n", parsed, rows);
                std::exit(1);
            }
        }
        {
            const std::string db = fresh_database(dir, "bare.db");
            const csv::Table file = csv::read_file(csv_path.string());
            const auto positions = import_positions(file, spec);
            bare.push_back(seconds_of([&] { bare_insert(db, spec, file, positions); }));
        }
        {
            const std::string db_path = fresh_database(dir, "import.db");
            auto db = connect(db_path);
            before_kb = status_kb("VmRSS");
            reset_peak();
            whole.push_back(
                seconds_of([&] { import_csv(db, spec, csv_path.string(), std::cout); }));
            peak_kb = std::max(peak_kb, status_kb("VmHWM"));
            read_back.push_back(bare_read_back(db_path, spec));
        }
        shell.push_back(shell_import(dir, csv_path));
    }
    const double t_parse = median(parse), t_bare = median(bare), t_import = median(whole);
    std::fprintf(stderr, "  parse %.3f s, bare insert %.3f s, import %.3f s (%.0f rows/s)\n",
                 t_parse, t_bare, t_import, rows / t_import);
    bool ok = true;
    ok &= report("parsing speed", mb / t_parse, "MB/s", mb / t_parse >= 150, ">= 150");
    ok &= report("import time / bare insert", t_import / t_bare, "x", t_import / t_bare <= 1.5,
                 "<= 1.5");
    if (const double t_shell = median(shell); t_shell > 0)
        ok &= report("import time / the shell's .import", t_import / t_shell, "x",
                     t_import / t_shell <= 2, "<= 2");
    // What the import cannot do without: the parse, the inserts and the read-back of the second
    // echo, each at its bare cost. The rest (the first echo, the formatting) runs beside them.
    const double t_read_back = median(read_back);
    const double needed = t_parse + t_bare + t_read_back;
    std::fprintf(
        stderr,
        "  bare read-back of the table %.3f s (%.2f x the bare insert); parse + bare insert + "
        "bare read-back %.3f s (%.2f x); import / that sum %.2f\n",
        t_read_back, t_read_back / t_bare, needed, needed / t_bare, t_import / needed);
    const double peak_mb = peak_kb / 1024.0;
    const double limit = 2.5 * mb + 100;
    std::fprintf(stderr, "  peak memory of the import %.1f MB (process at %.1f MB before)\n",
                 peak_mb, before_kb / 1024.0);
    if (check_memory)
        ok &=
            report("peak memory", peak_mb, "MB", peak_mb < limit,
                   ("< 2.5 x file + 100 MB = " + std::to_string(static_cast<int>(limit))).c_str());
    fs::remove(dir / "bare.db");
    fs::remove(dir / "import.db");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path dir = bench::work_directory(argc, argv, "import");
    bool ok = true;
    ok &= bench_case(dir, "employees", bench::CsvKind::Employees, 100'000,
                     masterdata::employee_import(), false);
    ok &= bench_case(dir, "payroll", bench::CsvKind::Payroll, 1'000'000, payroll::payroll_import(),
                     true);
    std::fprintf(stderr, "overall peak memory of the process: %.1f MB\n",
                 status_kb("VmHWM") / 1024.0);
    if (argc <= 1)
        fs::remove_all(dir);
    return ok ? 0 : 2;
}
