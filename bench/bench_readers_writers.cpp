// Writers beside readers, in the rollback-journal mode and in WAL mode side by side: N clerks
// (processes) each running the payslip window's Update with its audit record under the working
// directory's lock, beside 2 processes running the register's all-years search.
// bench_readers_writers [DIR] [SECONDS per run, default 2] [HISTORY rows, default 100000]
#include "bench_support.h"

#include "data/db.h"
#include "data/schema.h"
#include "data/workdir_lock.h"
#include "payroll/payroll_register.h"
#include "payslip/records.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace ems;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int reader_count = 2;
constexpr int max_writers = 16;

payslip::Row employee_row(int writer, int round) {
    payslip::Row r{};
    r[payslip::e_id] = "W" + std::to_string(writer);
    r[payslip::name] = "Clerk " + std::to_string(writer);
    r[payslip::month] = "Feb";
    r[payslip::year] = "2026";
    r[payslip::basic_salary] = std::to_string(3500 + round % 7);
    r[payslip::net_salary_] = "3012.5";
    r[payslip::salary_receipt] = "W" + std::to_string(writer) + ".txt";
    return r;
}

// A directory with the history and one employee per writer, whose February row exists, in the
// given journal mode.
void prepare(const fs::path& dir, const std::string& mode, int history) {
    fs::remove_all(dir);
    fs::create_directories(dir / "Salary_receipt");
    fs::current_path(dir);
    schema::create_database("ems.db", {}, "admin", "Administrator", "bench-password");
    auto db = open_db();
    query(db, "PRAGMA journal_mode = " + mode);
    db.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
            std::to_string(history) +
            ") insert into emp_payroll (e_id, name, month, year, basic_salary, epf, "
            "net_salary) select 'H' || (i % 6000), 'Staff ' || (i % 6000), 'Jan', "
            "2000 + i % 25, '3500', '385', '3012.5' from n");
    for (int w = 0; w < max_writers; ++w)
        if (auto refusal = payslip::save_new_employee(db, employee_row(w, 0), "slip"))
            throw std::runtime_error(*refusal);
}

// One writer's figures, written by the child to a file of its own.
struct Sample {
    double latency_ms;
    double lock_wait_ms;
    int failed;
};

[[noreturn]] void run_writer(int writer, Clock::time_point deadline, const fs::path& out) {
    std::vector<Sample> samples;
    const Session clerk{"clerk" + std::to_string(writer)};
    for (int round = 1; Clock::now() < deadline; ++round) {
        const auto t0 = Clock::now();
        Sample s{0, 0, 0};
        LockAttempt lock =
            lock_working_directory(".", LockPurpose::save, std::chrono::milliseconds(5000));
        s.lock_wait_ms = std::chrono::duration<double, std::milli>(lock.waited).count();
        if (!lock.lock) {
            s.failed = 1;
        } else {
            try {
                auto db = open_db();
                std::optional<LoadedRow> loaded;
                if (payslip::save_payslip_update(db, employee_row(writer, round), "slip", loaded,
                                                 clerk))
                    s.failed = 1;
            } catch (const std::exception&) {
                s.failed = 1; // "database is locked" after the busy timeout
            }
        }
        s.latency_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        samples.push_back(s);
    }
    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(Sample)));
    f.close();
    std::_Exit(0);
}

[[noreturn]] void run_reader(Clock::time_point deadline, const fs::path& out) {
    long searches = 0, failed = 0;
    const std::string sql = payroll::register_search_sql("name");
    while (Clock::now() < deadline) {
        try {
            auto db = open_db();
            query(db, sql, {std::string(), std::string()});
            ++searches;
        } catch (const std::exception&) {
            ++failed;
        }
    }
    std::ofstream(out) << searches << " " << failed << "\n";
    std::_Exit(0);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Figures {
    double writes_per_s = 0, p50 = 0, p99 = 0, lock_p50 = 0, lock_p99 = 0, wal_mb = 0;
    long failures = 0, searches = 0;
};

Figures run(const fs::path& dir, int writers, double seconds) {
    const fs::path results = dir / "results";
    fs::create_directories(results);
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<pid_t> children;
    for (int i = 0; i < writers + reader_count; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid == 0) {
            std::this_thread::sleep_until(start);
            if (i < writers)
                run_writer(i, deadline, results / ("w" + std::to_string(i)));
            run_reader(deadline, results / ("r" + std::to_string(i)));
        }
        children.push_back(pid);
    }
    std::this_thread::sleep_until(deadline);
    Figures f;
    std::error_code ec;
    const auto wal = fs::file_size(dir / "ems.db-wal", ec);
    f.wal_mb = ec ? 0 : static_cast<double>(wal) / 1e6;
    for (pid_t pid : children)
        ::waitpid(pid, nullptr, 0);
    std::vector<double> latencies, waits;
    long writes = 0;
    for (int i = 0; i < writers; ++i) {
        std::ifstream in(results / ("w" + std::to_string(i)), std::ios::binary);
        Sample s{};
        while (in.read(reinterpret_cast<char*>(&s), sizeof s)) {
            latencies.push_back(s.latency_ms);
            waits.push_back(s.lock_wait_ms);
            f.failures += s.failed;
            writes += s.failed ? 0 : 1;
        }
    }
    for (int i = writers; i < writers + reader_count; ++i) {
        long searches = 0, failed = 0;
        std::ifstream(results / ("r" + std::to_string(i))) >> searches >> failed;
        f.searches += searches;
    }
    fs::remove_all(results);
    f.writes_per_s = static_cast<double>(writes) / seconds;
    f.p50 = percentile(latencies, 0.50);
    f.p99 = percentile(latencies, 0.99);
    f.lock_p50 = percentile(waits, 0.50);
    f.lock_p99 = percentile(waits, 0.99);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path root = bench::work_directory(argc, argv, "readers-writers");
    const double seconds = argc > 2 ? std::stod(argv[2]) : 2.0;
    const int history = argc > 3 ? std::stoi(argv[3]) : 100000;
    const fs::path previous = fs::current_path();
    std::printf("%d s per run, %d history rows, %d register searchers beside the writers\n",
                static_cast<int>(seconds), history, reader_count);
    std::printf("%-8s %7s %9s %8s %8s %8s %9s %9s %8s %8s\n", "mode", "writers", "writes/s",
                "p50 ms", "p99 ms", "failures", "lock p50", "lock p99", "searches", "-wal MB");
    Figures rollback16, wal16;
    for (int writers : {1, 4, 16}) {
        for (const char* mode : {"delete", "wal"}) {
            const fs::path dir = root / (std::string(mode) + "-" + std::to_string(writers));
            prepare(dir, mode, history);
            const Figures f = run(dir, writers, seconds);
            std::printf("%-8s %7d %9.1f %8.1f %8.1f %8ld %9.1f %9.1f %8ld %8.2f\n",
                        std::string(mode) == "wal" ? "wal" : "rollback", writers, f.writes_per_s,
                        f.p50, f.p99, f.failures, f.lock_p50, f.lock_p99, f.searches, f.wal_mb);
            std::fflush(stdout);
            (std::string(mode) == "wal" ? wal16 : rollback16) = f;
            fs::current_path(root);
            fs::remove_all(dir);
        }
    }
    std::printf("WAL, 16 writers beside 2 searchers: %ld failures (target 0); %.1fx the "
                "rollback journal's writes/s (target at least 5x); lock wait p99 %.1f ms is "
                "%.1fx its p50 (target at most 3x)\n",
                wal16.failures,
                rollback16.writes_per_s > 0 ? wal16.writes_per_s / rollback16.writes_per_s : 0.0,
                wal16.lock_p99, wal16.lock_p50 > 0 ? wal16.lock_p99 / wal16.lock_p50 : 0.0);
    fs::current_path(previous);
    return 0;
}
