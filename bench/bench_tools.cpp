// bench_tools [DIR [payslips]]: the two tools beside the program, on databases of an office's
// scale ("payslips" stops after the first).
//   - ems-payslips: the A4 payslips of 6,000 employees for one month (target: under 20 s, and
//     at most 1.15 times QPdfWriter drawing the same 6,000 pages alone in memory on as many
//     threads with the same memory setting), and the same protected with AES-256 (target: under
//     30 s, and at most 1.3 times the same drawing with libqpdf's encryption of each page
//     alone); each ratio is what reading, checking and each file's safe write to disk (flushed
//     before it is renamed, the directory synced once) add to the bare work;
//   - ems-backup: a backup of a database with 1,000,000 payroll rows and its checks, split into
//     snapshot, hashing and checking, beside a plain copy of the same files (target: under 4 s)
//     and beside the snapshot and the longer of integrity_check and the audit chain's walk (run
//     side by side), the floor of any checked backup;
//   - ems-backup --check of archives of 10,000 and 100,000 payslip files, sound and with one
//     entry that the manifest does not list, side by side: the time must grow linearly.
// DIR keeps the working directories between runs; without it a temporary one is used and removed.
#include "backup.h"
#include "bench_support.h"
#include "data/audit.h"
#include "data/db.h"
#include "data/schema.h"
#include "epayslips/kept_memory.h"
#include "epayslips/payslip_layout.h"
#include "payslip/slip.h"
#include "payslips.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QGuiApplication>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace ems;

namespace {

constexpr int slip_employees = 6'000;
constexpr int history_rows = 1'000'000;
constexpr int history_employees = 7'000;
// The audit records of a busy office's years: one per Save of those rows, and then some.
constexpr int history_audit_records = 1'000'000;

// Processor seconds of the whole process (every thread) so far, in user space and in the
// kernel.
struct Cpu {
    double user = 0, system = 0;
    Cpu operator-(const Cpu& o) const { return {user - o.user, system - o.system}; }
};
Cpu cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {s(u.ru_utime), s(u.ru_stime)};
}

double seconds_of(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Payroll rows of `employees` employees, one per month from Jan 2013 on, `rows` in all: the
// figures of a real register (amount texts as the windows store them).
void fill(const fs::path& dir, int rows, int employees, int audit_records = 0) {
    fs::create_directories(dir / "Salary_receipt");
    fs::create_directories(dir / "template");
    fs::create_directories(dir / "images");
    schema::Company company;
    company.store_name = "Orvalis Trading Sdn Bhd";
    company.address = "12 Jalan Ampang\n50450 Kuala Lumpur";
    schema::create_database((dir / "ems.db").string(), company, "admin", "Admin", "bench-pw");
    SQLite::Database db((dir / "ems.db").string(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    SQLite::Transaction tx(db);
    SQLite::Statement emp(db, "insert into emp_salary (e_id, name, designation, status, "
                              "date_resigned, basic_salary) values (printf('E%05d', ?1), "
                              "'Employee ' || ?1, 'Clerk', 'Active', '', '3000.0')");
    for (int e = 0; e < employees; ++e) {
        emp.bind(1, e);
        emp.exec();
        emp.reset();
    }
    SQLite::Statement pay(
        db, "insert into emp_payroll (e_id, designation, name, gender, month, year, basic_salary, "
            "convence, overtime, deduction, epf, epfempr, socso, socsoempr, sip, sipempr, itax, "
            "net_salary, salary_receipt, epfno, soscono, itaxno, proof_id, zakat, date_resigned) "
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?1 - 1) "
            "select printf('E%05d', i % ?2), 'Clerk', 'Employee ' || (i % ?2), 'Female', "
            "substr('JanFebMarAprMayJunJulAugSepOctNovDec', (i / ?2) % 12 * 3 + 1, 3), "
            "cast(2013 + i / ?2 / 12 as text), printf('%.1f', 2500 + (i % ?2) % 400 * 12.5), "
            "'150.0', printf('%.2f', (i % 7) * 25.75), printf('%d', (i % 3) * 50), "
            "printf('%.1f', 275 + (i % 400) * 1.375), printf('%.2f', 325 + (i % 400) * 1.625), "
            "'14.75', '51.65', '5.9', '5.905', printf('%d', (i % 5) * 40), "
            // The net salary as the payslip window stores it: the gross less the deductions.
            "printf('%.2f', cast(printf('%.1f', 2500 + (i % ?2) % 400 * 12.5) as real) + 150 + "
            "(i % 7) * 25.75 - ((i % 3) * 50 + cast(printf('%.1f', 275 + (i % 400) * 1.375) as "
            "real) + 14.75 + 5.9 + (i % 5) * 40)), printf('E%05d.txt', i % ?2), "
            "'EPF' || (100000 + i % ?2), 'SOC' || (200000 + i % ?2), 'SG ' || (300000 + i % ?2), "
            "'9001011' || (40000 + i % ?2), '0', '' from n");
    pay.bind(1, rows);
    pay.bind(2, employees);
    pay.exec();
    // The trail of years of Saves, each record chained to the one before as the program writes
    // it: the backup walks it beside integrity_check.
    const std::vector<audit::Change> saved = {
        {"emp_payroll", {{"id", "1"}}, std::nullopt, audit::Fields{{"basic_salary", "3000.0"}}}};
    for (int i = 0; i < audit_records; ++i)
        audit::record(db, Session{"admin"}, "Payslip / Save", saved);
    tx.commit();
    for (int e = 0; e < employees; ++e) {
        char name[32];
        std::snprintf(name, sizeof name, "E%05d.txt", e);
        std::ofstream(dir / "Salary_receipt" / name)
            << "Orvalis Trading Sdn Bhd\n...slip of " << name << "\n";
    }
    std::ofstream(dir / "settings.ini") << "[print]\ncommand=lp\n";
}

// The floor of a checked backup, in the same run: SQLite's online backup of the database into a
// new file, then PRAGMA integrity_check of that copy (with the page cache the backup gives it)
// and the walk of its audit chain side by side, nothing else.
void snapshot_and_check(const fs::path& db, const fs::path& copy) {
    fs::remove(copy);
    {
        SQLite::Database src(db.string(), SQLite::OPEN_READONLY);
        SQLite::Database dst(copy.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        dst.exec("PRAGMA journal_mode = OFF");
        dst.exec("PRAGMA synchronous = OFF");
        sqlite3_backup* b = sqlite3_backup_init(dst.getHandle(), "main", src.getHandle(), "main");
        const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            throw std::runtime_error("snapshot: " + std::string(sqlite3_errstr(rc)));
    }
    // The two whole reads of the copy, side by side as a backup runs them: integrity_check and
    // the audit chain's walk. The floor is the longer of the two.
    auto chain = std::async(std::launch::async, [&] {
        SQLite::Database trail(copy.string(), SQLite::OPEN_READONLY);
        if (!audit::verify(trail).ok())
            throw std::runtime_error("the snapshot's audit chain breaks");
    });
    {
        SQLite::Database check(copy.string(), SQLite::OPEN_READONLY);
        check.exec("PRAGMA cache_size = -65536");
        if (check.execAndGet("PRAGMA integrity_check").getString() != "ok")
            throw std::runtime_error("the snapshot fails integrity_check");
    }
    chain.get();
    fs::remove(copy);
}

// A working directory of `files` small payslip files, backed up to `archive`; beside it
// `unlisted`, the same archive with one more entry that its manifest does not list.
void many_files_archives(const fs::path& dir, int files, const fs::path& archive,
                         const fs::path& unlisted) {
    if (!fs::exists(dir / "ems.db")) {
        fill(dir, 10, 10);
        for (int i = 0; i < files; ++i)
            std::ofstream(dir / "Salary_receipt" / ("E" + std::to_string(i) + ".txt"))
                << "Payslip of E" << i << "\nNet salary 2670.00\n";
    }
    if (fs::exists(archive) && fs::exists(unlisted))
        return;
    backup::make_backup(dir, archive);
    fs::copy_file(archive, unlisted, fs::copy_options::overwrite_existing);
    int error = 0;
    zip_t* z = zip_open(unlisted.c_str(), 0, &error);
    if (!z)
        throw std::runtime_error(unlisted.string() + ": cannot be opened");
    static const std::string extra = "not in the manifest";
    zip_source_t* s = zip_source_buffer(z, extra.data(), extra.size(), 0);
    if (!s || zip_file_add(z, "Salary_receipt/unlisted.txt", s, ZIP_FL_ENC_UTF_8) < 0 ||
        zip_close(z) != 0)
        throw std::runtime_error(unlisted.string() + ": the extra entry cannot be added");
}

void report(const char* what, double seconds, double target) {
    std::printf("%-58s %7.2f s  (target < %.0f s) %s\n", what, seconds, target,
                seconds < target ? "ok" : "MISSED");
}

// The slip of employee `i` of the filled month (Jan 2013) as ems-payslips reads it from the
// rows that fill() wrote: the same fields, figures and year to date, so that the yardsticks
// below draw the very pages the tool draws.
epayslips::PayslipFacts filled_slip(int i) {
    epayslips::PayslipFacts f;
    f.company = "Orvalis Trading Sdn Bhd";
    f.company_address = "12 Jalan Ampang\n50450 Kuala Lumpur";
    f.month = "Jan";
    f.year = "2013";
    f.pay_date = payslip::today_text();
    char code[16];
    std::snprintf(code, sizeof code, "E%05d", i);
    f.code = code;
    f.name = "Employee " + std::to_string(i);
    f.designation = "Clerk";
    const std::string ic = "9001011" + std::to_string(40000 + i);
    f.id_label = "IC No.";
    f.id_number = ic.substr(0, 6) + "-" + ic.substr(6, 2) + "-" + ic.substr(8);
    f.epf_no = "EPF" + std::to_string(100000 + i);
    f.socso_no = "SOC" + std::to_string(200000 + i);
    f.tax_no = "SG " + std::to_string(300000 + i);
    // fill()'s figures, rounded as it prints them.
    auto stored = [](double v, int places) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", places, v);
        return std::stod(text);
    };
    epayslips::PayAmounts a;
    a.salary = stored(2500 + i % 400 * 12.5, 1);
    a.allowance = 150;
    a.overtime = stored(i % 7 * 25.75, 2);
    a.deduction = i % 3 * 50;
    a.epf = stored(275 + i % 400 * 1.375, 1);
    a.epf_employer = stored(325 + i % 400 * 1.625, 2);
    a.socso = 14.75;
    a.socso_employer = 51.65;
    a.eis = 5.9;
    a.eis_employer = 5.905;
    a.pcb = i % 5 * 40;
    epayslips::set_amounts(f, a, false);
    f.net = f.gross - f.total_deductions;
    f.year_to_date = {{"Gross", f.gross},
                      {"EPF", a.epf},
                      {"SOCSO", a.socso},
                      {"EIS (SIP)", a.eis},
                      {"PCB (MTD)", a.pcb}};
    return f;
}

// libqpdf's AES-256 encryption of a drawn slip, called as the tool calls it, with nothing of
// ours around it (the owner password is a fixed one of the same length here).
std::string encrypted_alone(const QByteArray& pdf, const std::string& password) {
    static const std::string owner(64, 'f');
    QPDF in;
    in.setSuppressWarnings(true);
    in.processMemoryFile("payslip", pdf.constData(), static_cast<size_t>(pdf.size()));
    QPDFWriter out(in);
    out.setOutputMemory();
    out.setR6EncryptionParameters(password.c_str(), owner.c_str(), true, true, false, false, false,
                                  false, qpdf_r3p_full, true);
    out.write();
    const auto buffer = out.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

struct Drawn {
    double seconds = 0;
    size_t bytes = 0;
};

// The month's 6,000 pages drawn by QPdfWriter alone (and, with `encrypt`, each encrypted by
// libqpdf alone), in memory, on the tool's number of drawing threads and, with `keep`, its
// memory setting: what the same slips cost with nothing read, checked or written.
Drawn drawing_alone(int slips, bool encrypt, bool keep = true) {
    std::vector<epayslips::PayslipFacts> facts;
    for (int i = 0; i < slips; ++i)
        facts.push_back(filled_slip(i));
    std::optional<epayslips::KeptMemory> kept;
    if (keep)
        kept.emplace();
    std::atomic<int> next{0};
    std::atomic<size_t> bytes{0};
    auto work = [&] {
        for (int i; (i = next++) < slips;) {
            const QString title = QStringLiteral("Payslip %1 Jan-2013").arg(facts[i].code.c_str());
            const QByteArray pdf = epayslips::payslip_pdf(facts[i], title);
            if (encrypt) {
                bytes += encrypted_alone(pdf, payslips::password_of(facts[i].id_number)).size();
            } else {
                bytes += static_cast<size_t>(pdf.size());
            }
        }
    };
    Drawn d;
    d.seconds = seconds_of([&] {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < n; ++t)
            threads.emplace_back(work);
        work();
        for (auto& t : threads)
            t.join();
    });
    d.bytes = bytes;
    return d;
}

// The bytes of the PDFs ems-payslips left in `dir`.
size_t written_bytes(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.file_size();
    return n;
}

// Ours beside its bare limit from the same run, their ratio against the target.
void report_against(const char* what, double ours, double bare, double target) {
    std::printf("%-50s ours %6.2f s  bare %6.2f s  ratio %5.2f (target <= %.2f) %s\n", what, ours,
                bare, ours / bare, target, ours / bare <= target ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path root = bench::work_directory(argc, argv, "tools");
    const fs::path slips_dir = root / "slips", history_dir = root / "history";
    // "bench_tools DIR payslips" stops after the e-payslips.
    const bool payslips_only = argc > 2 && std::string(argv[2]) == "payslips";
    try {
        // 1. A month's PDF payslips.
        if (!fs::exists(slips_dir / "ems.db")) {
            const double t =
                seconds_of([&] { fill(slips_dir, slip_employees * 12, slip_employees); });
            std::printf("filled %d payroll rows (%d employees, 12 months) in %.1f s\n",
                        slip_employees * 12, slip_employees, t);
        }
        payslips::Result slips;
        payslips::Options replace;
        replace.replace = true;
        const Cpu cpu0 = cpu_seconds();
        const double t_slips = seconds_of([&] {
            slips = payslips::write_payslips(slips_dir, "Jan", "2013", root / "pdf", replace);
        });
        const Cpu cpu_slips = cpu_seconds() - cpu0;
        const size_t plain_bytes = written_bytes(root / "pdf");
        std::printf("ems-payslips: %zu PDFs written, %zu skipped, %.2f ms per slip\n",
                    slips.written.size(), slips.skipped.size(),
                    1000 * t_slips / static_cast<double>(slips.written.size()));
        report("payslips for 6,000 employees of one month", t_slips, 20);
        const Cpu cpu1 = cpu_seconds();
        const Drawn drawn = drawing_alone(slip_employees, false);
        const Cpu cpu_drawn = cpu_seconds() - cpu1;
        payslips::Options protect;
        protect.replace = protect.protect = true;
        const double t_protected = seconds_of([&] {
            slips = payslips::write_payslips(slips_dir, "Jan", "2013", root / "pdf", protect);
        });
        const size_t protected_bytes = written_bytes(root / "pdf");
        std::printf("ems-payslips --protect: %zu PDFs written, %zu skipped, %.2f ms per slip\n",
                    slips.written.size(), slips.skipped.size(),
                    1000 * t_protected / static_cast<double>(slips.written.size()));
        report("protected payslips for 6,000 employees of one month", t_protected, 30);
        const Drawn encrypted = drawing_alone(slip_employees, true);
        // The same pages on both sides: the bytes per slip must come out (nearly) the same.
        std::printf("bytes per slip: ours %zu, drawn alone %zu; protected ours %zu, drawn and "
                    "encrypted alone %zu\n",
                    plain_bytes / slip_employees, drawn.bytes / slip_employees,
                    protected_bytes / slip_employees, encrypted.bytes / slip_employees);
        // Both sides draw on the same number of threads; ours writes on as many beside them,
        // which mostly wait for the disk: the processor time shows what each side used.
        std::printf("drawing threads on both sides: %u; processor time (user + system): ours "
                    "%.2f + %.2f s, QPdfWriter alone %.2f + %.2f s\n",
                    std::clamp(std::thread::hardware_concurrency(), 1u, 8u), cpu_slips.user,
                    cpu_slips.system, cpu_drawn.user, cpu_drawn.system);
        report_against("6,000 payslips / QPdfWriter alone", t_slips, drawn.seconds, 1.15);
        report_against("6,000 --protect / QPdfWriter + qpdf encryption alone", t_protected,
                       encrypted.seconds, 1.3);
        // What the memory setting is worth: the same drawing with the allocator's defaults.
        const Drawn returned = drawing_alone(slip_employees, false, false);
        std::printf("QPdfWriter alone: %.2f s with the memory kept between slips, %.2f s with "
                    "the allocator's defaults\n",
                    drawn.seconds, returned.seconds);
        if (payslips_only)
            return 0;

        // 2. Backup of the million-row database.
        if (!fs::exists(history_dir / "ems.db")) {
            const double t = seconds_of(
                [&] { fill(history_dir, history_rows, history_employees, history_audit_records); });
            std::printf("filled %d payroll rows (%d employees) in %.1f s\n", history_rows,
                        history_employees, t);
        }
        const fs::path copy_dir = root / "copy", archive = root / "history.zip";
        fs::remove_all(copy_dir);
        // A plain copy first also brings the files into the page cache for both.
        const double t_copy =
            seconds_of([&] { fs::copy(history_dir, copy_dir, fs::copy_options::recursive); });
        fs::remove_all(copy_dir);
        const double t_copy2 =
            seconds_of([&] { fs::copy(history_dir, copy_dir, fs::copy_options::recursive); });
        backup::BackupResult b;
        std::vector<double> backups, floors;
        for (int i = 0; i < 3; ++i) {
            floors.push_back(seconds_of(
                [&] { snapshot_and_check(history_dir / "ems.db", root / "snapshot.db"); }));
            backups.push_back(seconds_of([&] { b = backup::make_backup(history_dir, archive); }));
        }
        const double t_backup = bench::median(backups), t_floor = bench::median(floors);
        const auto& t = b.timings;
        std::printf("ems.db %.1f MB, %zu files, archive %.1f MB\n",
                    static_cast<double>(fs::file_size(history_dir / "ems.db")) / 1e6,
                    b.manifest.files.size(), static_cast<double>(b.archive_size) / 1e6);
        std::printf("plain copy of the files (cp -r): %.2f s (first, cold %.2f s)\n", t_copy2,
                    t_copy);
        std::printf("backup parts: snapshot %.2f s, hashing %.2f s, checking %.2f s, "
                    "writing %.2f s (hashing and checking run side by side)\n",
                    t.snapshot, t.hashing, t.checking, t.writing);
        report("backup of the 1,000,000-row database with all checks", t_backup, 4);
        std::printf("%-58s %7.2f s  snapshot + longer check %7.2f s  ratio %5.2f (target <= "
                    "1.1) %s\n",
                    "backup with all checks (median of 3)", t_backup, t_floor, t_backup / t_floor,
                    t_backup / t_floor <= 1.1 ? "ok" : "MISSED");
        const double t_check = seconds_of([&] { backup::check_archive(archive); });
        std::printf("ems-backup --check of that archive: %.2f s\n", t_check);
        fs::remove_all(copy_dir);
        fs::remove(archive);

        // 3. --check of archives of many files, sound and with one unlisted entry.
        struct Timed {
            int files;
            double sound, unlisted;
        };
        std::vector<Timed> timed;
        for (int files : {10'000, 100'000}) {
            const std::string n = std::to_string(files);
            const fs::path dir = root / ("files" + n), sound = root / ("files" + n + ".zip"),
                           bad = root / ("files" + n + "-unlisted.zip");
            many_files_archives(dir, files, sound, bad);
            Timed row{files, seconds_of([&] { backup::check_archive(sound); }), 0};
            row.unlisted = seconds_of([&] {
                try {
                    backup::check_archive(bad);
                } catch (const backup::BackupError&) {
                    return;
                }
                throw std::runtime_error(bad.string() + " passed its check");
            });
            timed.push_back(row);
        }
        std::printf("ems-backup --check of %d and %d files: sound %.2f s and %.2f s (x%.1f), one "
                    "unlisted entry %.2f s and %.2f s (x%.1f); linear growth is x10\n",
                    timed[0].files, timed[1].files, timed[0].sound, timed[1].sound,
                    timed[1].sound / timed[0].sound, timed[0].unlisted, timed[1].unlisted,
                    timed[1].unlisted / timed[0].unlisted);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tools: %s\n", e.what());
        return 1;
    }
    if (argc <= 1)
        fs::remove_all(root);
    return 0;
}
