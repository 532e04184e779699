#pragma once
// Timing and memory figures shared by the benchmarks, and the pieces their histories are made of.
#include "data/db.h"
#include "data/numtext.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ems::bench {

// The month texts as payroll rows store them.
inline constexpr const char* month_texts[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The code of the benches' employee `e`: E00042.
inline std::string code_of(int e) {
    char code[16];
    std::snprintf(code, sizeof code, "E%05d", e);
    return code;
}

// A whole number of sen as the windows store the amount.
inline std::string amount(long long sen) {
    return number_text(static_cast<double>(sen) / 100.0);
}

// The working directory's database, for filling a history fast: no journal and no syncs, since a
// fill that is stopped is simply made again.
inline SQLite::Database open_for_fill() {
    auto db = open_db();
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    return db;
}

inline double seconds_of(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A bare limit's loop: the statement prepared on the raw handle, `binds` bound to ?1.., every
// cell's bytes looked at and nothing kept; their count, so that nothing is left out.
inline size_t bare_cells(sqlite3* db, const std::string& sql,
                         const std::vector<std::string>& binds = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
            if (sqlite3_column_type(st, c) != SQLITE_NULL)
                bytes += static_cast<size_t>(sqlite3_column_bytes(st, c)) +
                         (static_cast<const char*>(sqlite3_column_blob(st, c))[0] == 0);
    sqlite3_finalize(st);
    return bytes;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Kilobytes of a /proc/self/status field (VmHWM, VmRSS).
inline long status_kb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts a fresh peak-memory measurement (Linux: clear_refs 5 resets VmHWM to VmRSS).
inline void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The benchmark's directory: the one given on the command line (created when missing, never
// emptied), or else a new temporary one of its own, so that two runs at once share nothing.
inline std::filesystem::path work_directory(int argc, char** argv, const std::string& name) {
    namespace fs = std::filesystem;
    if (argc > 1) {
        fs::path dir = fs::absolute(argv[1]);
        fs::create_directories(dir);
        return dir;
    }
    std::string pattern = (fs::temp_directory_path() / ("ems-bench-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(pattern + ": " + std::strerror(errno));
    return pattern;
}

} // namespace ems::bench
