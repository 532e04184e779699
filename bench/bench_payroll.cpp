// bench_payroll [DIR [search|listing|export]]: fills a payroll history of 1,000,000 rows and
// measures, each beside a baseline taken in the same run:
//   - the register's search with totals for one month across all years (with the table fill)
//     against the bare loop over the same statement;
//   - register searches of one year and of every year against the bare statement that reads
//     every row with a LIKE on each;
//   - the EPF report's opening listing of every row (the whole window opening) against its bare
//     loop, with the peak and the fresh memory of the listing and the result reader's own share;
//   - the export of 100,000 rows against libxlsxwriter writing the same cells directly.
// DIR keeps the database between runs; without it a new temporary directory is used and removed.
// A part named after DIR runs alone.
#include "bench_support.h"
#include "data/db.h"
#include "data/numtext.h"
#include "data/schema.h"
#include "kit/dialogs.h"
#include "payroll/deduction_queries.h"
#include "payroll/epfrpt.h"
#include "payroll/payroll.h"
#include "payroll/payroll_register.h"
#include "payroll/save_treeview.h"
#include "payroll/xlsx_export.h"

#include <QApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <sqlite3.h>
#include <xlsxwriter.h>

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

constexpr int history_rows = 1'000'000;
constexpr int employees = 7'000;
constexpr int export_rows = 100'000;

void fill_history() {
    auto db = open_for_fill();
    SQLite::Transaction tx(db);
    SQLite::Statement emp(db, "insert into emp_salary (e_id, name, designation, proof_id, epfno, "
                              "soscono, itaxno, status, date_resigned) values (?, ?, 'Clerk', ?, "
                              "?, ?, ?, 'Active', '')");
    for (int e = 0; e < employees; ++e) {
        const std::string code = code_of(e);
        emp.bind(1, code);
        emp.bind(2, "Employee " + std::to_string(e));
        emp.bind(3, "9001011" + std::to_string(40000 + e));
        emp.bind(4, "EPF" + std::to_string(100000 + e));
        emp.bind(5, "SOC" + std::to_string(200000 + e));
        emp.bind(6, "SG " + std::to_string(300000 + e));
        emp.exec();
        emp.reset();
    }
    SQLite::Statement pay(
        db, "insert into emp_payroll (e_id, designation, name, gender, month, year, "
            "basic_salary, convence, overtime, deduction, epf, epfempr, socso, socsoempr, sip, "
            "sipempr, itax, net_salary, salary_receipt, epfno, soscono, itaxno, proof_id, zakat, "
            "date_resigned) values (?, 'Clerk', ?, 'Female', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, '0', '')");
    for (int i = 0; i < history_rows; ++i) {
        const int e = i % employees;
        const int slot = i / employees; // one payslip per employee and month
        const std::string code = code_of(e);
        const int basic = 250000 + (e % 400) * 1250;
        const int epf = basic * 11 / 100, epfempr = basic * 13 / 100;
        int k = 1;
        pay.bind(k++, code);
        pay.bind(k++, "Employee " + std::to_string(e));
        pay.bind(k++, month_texts[slot % 12]);
        pay.bind(k++, std::to_string(2013 + slot / 12));
        pay.bind(k++, amount(basic));
        pay.bind(k++, amount(15000));
        pay.bind(k++, amount((e % 7) * 2575));
        pay.bind(k++, amount((e % 3) * 5000));
        pay.bind(k++, amount(epf));
        pay.bind(k++, amount(epfempr));
        pay.bind(k++, "14.75");
        pay.bind(k++, "51.65");
        pay.bind(k++, "5.9");
        pay.bind(k++, "5.905");
        pay.bind(k++, amount((e % 5) * 4000));
        pay.bind(k++, amount(basic + 15000 - epf - 1475 - 590));
        pay.bind(k++, std::string(code) + ".txt");
        pay.bind(k++, "EPF" + std::to_string(100000 + e));
        pay.bind(k++, "SOC" + std::to_string(200000 + e));
        pay.bind(k++, "SG " + std::to_string(300000 + e));
        pay.bind(k++, "9001011" + std::to_string(40000 + e));
        pay.exec();
        pay.reset();
    }
    tx.commit();
}

// The bare loop: a connection opened with the program's own flags, then prepare, bind, step and
// per cell the one type call and the one text call (with its length) that any reader of text
// makes; nothing kept. What a listing costs beyond this is the cost of our own code.
size_t bare_query(const std::string& sql, const std::vector<std::string>& values) {
    auto db = open_db();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.getHandle(), sql.c_str(), -1, &st, nullptr);
    for (size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    const int width = sqlite3_column_count(st);
    size_t bytes = 0;
    size_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < width; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL)
                continue;
            const unsigned char* p = sqlite3_column_text(st, c);
            bytes += p ? static_cast<size_t>(sqlite3_column_bytes(st, c)) + p[0] % 2 : 0;
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows + bytes % 2;
}

// libxlsxwriter alone, with cells already typed: the floor for an export of the same table.
struct BareCell {
    payroll::CellKind kind;
    double number;
    std::string text;
};
void bare_export(const std::string& path, const std::vector<std::string>& header,
                 const std::vector<std::vector<BareCell>>& rows) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (size_t c = 0; c < header.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c].c_str(), nullptr);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const BareCell& cell = rows[r][c];
            const auto row = static_cast<lxw_row_t>(r + 1);
            const auto col = static_cast<lxw_col_t>(c);
            if (cell.kind == payroll::CellKind::Number)
                worksheet_write_number(sheet, row, col, cell.number, nullptr);
            else if (cell.kind == payroll::CellKind::Text)
                worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
        }
    }
    workbook_close(book);
}

void line(const char* what, double ours, double base, double target) {
    std::printf("%-44s %8.3f s   baseline %8.3f s   ratio %5.2f (target <= %.1f) %s\n", what, ours,
                base, ours / base, target, ours / base <= target ? "ok" : "MISSED");
}

// A figure beside the targets, to show where the time goes.
void note(const char* what, double ours, double base) {
    std::printf("%-44s %8.3f s   baseline %8.3f s   ratio %5.2f\n", what, ours, base, ours / base);
}

// What a job did to the process's memory: its peak, how far that rose above the memory in use
// before it, and how much memory it wrote for the first time (minor page faults; the cost the
// listing pays per megabyte on a machine where a first touch is dear).
struct MemoryUse {
    double peak_mb = 0, growth_mb = 0, fresh_mb = 0;
};
MemoryUse measure_memory(const std::function<void()>& job) {
    const auto faults = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_minflt;
    };
    const long before_kb = status_kb("VmRSS");
    reset_peak();
    const long faults_before = faults();
    job();
    const long fresh = faults() - faults_before;
    const long peak_kb = status_kb("VmHWM");
    return {peak_kb / 1024.0, (peak_kb - before_kb) / 1024.0,
            static_cast<double>(fresh) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0};
}

std::string range_text(const std::vector<double>& runs) {
    char text[64];
    std::snprintf(text, sizeof text, "[%.3f-%.3f]", *std::min_element(runs.begin(), runs.end()),
                  *std::max_element(runs.begin(), runs.end()));
    return text;
}

// The memory figures of several runs of one job: their medians, with a target for the process's
// peak when one is given.
struct Memory {
    std::vector<double> peak, growth, fresh;
    void add(MemoryUse use) {
        peak.push_back(use.peak_mb);
        growth.push_back(use.growth_mb);
        fresh.push_back(use.fresh_mb);
    }
    void print(const char* what, double target_mb) const {
        std::printf("%-44s %8.1f MB peak, %.1f MB above the process before, %.1f MB written fresh",
                    what, median(peak), median(growth), median(fresh));
        if (target_mb > 0)
            std::printf(" (target <= %.0f MB) %s", target_mb,
                        median(peak) <= target_mb ? "ok" : "MISSED");
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path dir = bench::work_directory(argc, argv, "payroll");
    const bool reuse = argc > 1 && fs::exists(dir / "ems.db");
    if (!reuse) {
        fs::create_directories(dir); // a given directory is never emptied: only ems.db is added
        schema::create_database((dir / "ems.db").string(), schema::Company{}, "admin", "Admin",
                                "bench-password");
    }
    fs::current_path(dir);
    // Answers the save dialog with a fixed name and prints any message.
    auto* dialogs_ptr = new PrintedDialogs;
    set_dialogs(std::unique_ptr<Dialogs>(dialogs_ptr));

    if (!reuse) {
        double t = seconds_of(fill_history);
        std::printf("filled %d payroll rows (%d employees) in %.1f s\n", history_rows, employees,
                    t);
    }
    QWidget owner;
    // A second argument runs only the named part: search, export or listing.
    const auto wanted = [&](const char* part) { return argc <= 2 || std::string(argv[2]) == part; };

    // 1. Register search with totals: one month across every year.
    if (wanted("search")) {
        const std::string sql = payroll::register_search_sql("month");
        const std::vector<std::string> bound = {"Mar", "20"};
        bare_query(sql, bound); // warm the page cache
        auto* w = new payrollClass(&owner);
        w->var_searchby->setCurrentText("Month");
        w->var_searchtxt->setText("Mar");
        w->var_searchtxt_year->setText("20");
        std::vector<double> ours, base;
        for (int i = 0; i < 5; ++i) {
            base.push_back(seconds_of([&] { bare_query(sql, bound); }));
            ours.push_back(seconds_of([&] {
                w->btn_search->click();
                QApplication::processEvents();
            }));
        }
        std::printf("register search: %d rows found, totals: %s / %s\n",
                    w->PayrollTable->row_count(), w->lbl_tol_basic->text().toStdString().c_str(),
                    w->lbl_tol_net_salary->text().toStdString().c_str());
        line("register search with totals and table fill", median(ours), median(base), 1.2);
        // Where the time beyond the bare loop goes: the reader and the totals, each alone.
        std::vector<double> reader, totals;
        for (int i = 0; i < 5; ++i) {
            Records found;
            reader.push_back(seconds_of([&] {
                auto db = open_db();
                found = query(db, sql, {bound[0], bound[1]});
            }));
            totals.push_back(seconds_of([&] { payroll::sum_register_rows(found); }));
        }
        note("  of which the result reader alone", median(reader), median(base));
        std::printf("%-44s %8.3f s   (%.0f%% of the baseline)\n", "  of which the totals alone",
                    median(totals), 100 * median(totals) / median(base));
        delete w;
    }

    // 1b. Register searches of one year and of every year, beside the bare statement that reads
    // every row with the LIKE on each (the register's first statement, without an order).
    if (wanted("search")) {
        struct Search {
            const char* by;
            const char* column;
            std::string text, year;
        };
        const std::vector<Search> searches = {{"Name", "name", "Employee 42", "2023"},
                                              {"Month", "month", "Mar", "2023"},
                                              {"Name", "name", "Employee 42", "20"}};
        auto* w = new payrollClass(&owner);
        for (const auto& s : searches) {
            std::string full_read = payroll::register_search_sql(s.column);
            full_read.erase(full_read.rfind(" order by id"));
            const std::vector<std::string> bound = {s.text, s.year};
            bare_query(full_read, bound);
            w->var_searchby->setCurrentText(s.by);
            w->var_searchtxt->setText(QString::fromStdString(s.text));
            w->var_searchtxt_year->setText(QString::fromStdString(s.year));
            std::vector<double> ours, base;
            for (int i = 0; i < 7; ++i) {
                base.push_back(seconds_of([&] { bare_query(full_read, bound); }));
                ours.push_back(seconds_of([&] {
                    w->btn_search->click();
                    QApplication::processEvents();
                }));
            }
            const std::string what = std::string("register ") + s.by + " '" + s.text + "' '" +
                                     s.year + "' (" + std::to_string(w->PayrollTable->row_count()) +
                                     " rows)";
            note(what.c_str(), median(ours), median(base));
        }
        delete w;
    }

    // 2. The EPF report's opening listing of every row, its peak memory and the fresh memory
    // it writes (each page touched for the first time is a minor fault).
    if (wanted("listing")) {
        const std::string sql = payroll::report_listing_sql(payroll::epf_report());
        bare_query(sql, {});
        std::vector<double> ours, base;
        Memory window_memory, bare_memory;
        int shown = 0;
        for (int i = 0; i < 5; ++i) {
            base.push_back(
                seconds_of([&] { bare_memory.add(measure_memory([&] { bare_query(sql, {}); })); }));
            QApplication::processEvents();
            epfrptClass* w = nullptr;
            ours.push_back(seconds_of([&] {
                window_memory.add(measure_memory([&] {
                    w = new epfrptClass(&owner); // opening runs the listing
                    QApplication::processEvents();
                }));
            }));
            shown = w->PayrollTable->row_count();
            delete w;
        }
        std::printf("report listing: %d rows shown\n", shown);
        line("EPF listing, 1,000,000 rows", median(ours), median(base), 2.0);
        std::printf("%-44s ours %s s, bare %s s\n", "  ranges of 5 runs", range_text(ours).c_str(),
                    range_text(base).c_str());
        window_memory.print("  peak memory of the listing", 180);
        bare_memory.print("  peak memory of the bare loop", 0);

        // The same listing read by the result reader alone, without a window.
        std::vector<double> reader, bare;
        Memory reader_memory;
        for (int i = 0; i < 5; ++i) {
            bare.push_back(seconds_of([&] { bare_query(sql, {}); }));
            reader.push_back(seconds_of([&] {
                reader_memory.add(measure_memory([&] {
                    auto db = open_db();
                    Records r = query(db, sql);
                    if (r.size() != static_cast<size_t>(shown))
                        std::printf("  reader gave %zu rows\n", r.size());
                }));
            }));
        }
        note("  of which the result reader alone", median(reader), median(bare));
        reader_memory.print("  peak memory of the result reader alone", 0);
    }

    // 3. Export of 100,000 rows of the register.
    if (wanted("export")) {
        auto* w = new payrollClass(&owner);
        {
            std::string sql = payroll::register_listing_sql();
            sql.replace(sql.find("limit"), std::string::npos,
                        "limit " + std::to_string(export_rows));
            auto db = open_db();
            w->PayrollTable->fill(query(db, sql));
        }
        const Records& shown = w->PayrollTable->model()->records();
        std::vector<std::string> header;
        for (const auto& c : w->PayrollTable->model()->columns())
            header.push_back(c.id.toStdString());
        std::vector<std::vector<BareCell>> cells(shown.size());
        for (size_t r = 0; r < shown.size(); ++r)
            for (int c = 0; c < static_cast<int>(header.size()); ++c) {
                std::string text = shown.is_null(r, c) ? std::string() : shown.text(r, c);
                auto kind = payroll::cell_kind(text);
                cells[r].push_back(
                    {kind,
                     kind == payroll::CellKind::Number ? payroll::whole_number_value(text) : 0.0,
                     text});
            }
        const std::string base_path = (dir / "bare.xlsx").string();
        const std::string our_path = (dir / "export.xlsx").string();
        dialogs_ptr->save_name = QString::fromStdString(our_path);
        std::vector<double> ours, base;
        for (int i = 0; i < 3; ++i) {
            base.push_back(seconds_of([&] { bare_export(base_path, header, cells); }));
            ours.push_back(seconds_of([&] { w->btn_excel->click(); }));
        }
        std::printf("export: %zu rows, %.1f MB file (bare writer %.1f MB)\n", shown.size(),
                    fs::file_size(our_path) / 1e6, fs::file_size(base_path) / 1e6);
        line("export through Save to Excel", median(ours), median(base), 1.3);
        delete w;
    }
    std::printf("overall peak memory of the process: %.1f MB\n", status_kb("VmHWM") / 1024.0);
    if (argc <= 1) { // a directory of our own: do not leave a large database behind
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }
    return 0;
}
