// bench_pcb [DIR]: PCB of 6,000 employees for December, with each one's year so far read from a
// payroll history of about 1,000,000 rows (fourteen years) and the year's TP1 claims, benefits
// and TP3, beside the bare loop over the same statement. Also the window's road: the year so far
// read one employee at a time. DIR keeps the database between runs; without it a new temporary
// directory is used and removed.
#include "bench_support.h"
#include "data/db.h"
#include "data/numtext.h"
#include "data/schema.h"
#include "statutory/pcb.h"
#include "statutory/tax_claims.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ems;
using namespace ems::bench;
using namespace ems::statutory;

namespace {

constexpr int employees = 6'000;
constexpr int first_year = 2012;
constexpr int last_year = 2025; // its January to November are stored; December is worked out
Sen salary_of(int e) {
    return 250'000 + (e % 400) * 2'500;
}

int fill_history() {
    auto db = open_for_fill();
    SQLite::Transaction tx(db);
    SQLite::Statement pay(db, "insert into emp_payroll (e_id, month, year, basic_salary, "
                              "convence, overtime, epf, itax, zakat) values (?, ?, ?, ?, ?, ?, ?, "
                              "?, ?)");
    int rows = 0;
    auto insert = [&](int e, const char* month, int year, Sen basic, Sen pcb) {
        int k = 1;
        pay.bind(k++, code_of(e));
        pay.bind(k++, month);
        pay.bind(k++, std::to_string(year));
        pay.bind(k++, amount(basic));
        pay.bind(k++, "150.0");
        pay.bind(k++, amount((e % 7) * 2'575));
        pay.bind(k++, amount(basic * 11 / 100));
        pay.bind(k++, amount(pcb));
        if (e % 9 == 0)
            pay.bind(k++, "20.0");
        else
            pay.bind(k++);
        pay.exec();
        pay.reset();
        ++rows;
    };
    for (int year = first_year; year <= last_year; ++year)
        for (int m = 0; m < (year == last_year ? 11 : 12); ++m) {
            for (int e = 0; e < employees; ++e)
                insert(e, month_texts[m], year, salary_of(e), 5'000 + (e % 50) * 1'000);
            if (m == 5) // June bonuses for one in ten
                for (int e = 0; e < employees; e += 10)
                    insert(e, "Bonus", year, salary_of(e), 40'000);
        }
    // TP1 claims and benefits in kind in every month of the last year for one in ten, and a
    // TP3 for one in fifty: what the run reads beside the history.
    SQLite::Statement tp1(db, "insert into pcb_tp1 (e_id, year, month, category, amount) values "
                              "(?, ?, ?, 'life_insurance', '150.00')");
    SQLite::Statement month(db, "insert into pcb_month (e_id, year, month, benefits_in_kind) "
                                "values (?, ?, ?, '300.00')");
    SQLite::Statement tp3(db, "insert into pcb_tp3 (e_id, year, remuneration, epf, pcb) values "
                              "(?, ?, '20000.00', '2200.00', '300.00')");
    for (int e = 0; e < employees; e += 10)
        for (int m = 0; m < 12; ++m)
            for (SQLite::Statement* st : {&tp1, &month}) {
                st->bind(1, code_of(e));
                st->bind(2, std::to_string(last_year));
                st->bind(3, month_texts[m]);
                st->exec();
                st->reset();
            }
    for (int e = 5; e < employees; e += 50) {
        tp3.bind(1, code_of(e));
        tp3.bind(2, std::to_string(last_year));
        tp3.exec();
        tp3.reset();
    }
    tx.commit();
    return rows;
}

const std::string year_statement = "SELECT e_id, id, month, year, basic_salary, convence, "
                                   "overtime, epf, itax, zakat FROM emp_payroll WHERE year = ? "
                                   "ORDER BY id";

// The bare loop: prepare, bind, step and read every cell's text; nothing kept.
size_t bare_query() {
    auto db = open_db();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.getHandle(), year_statement.c_str(), -1, &st, nullptr);
    const std::string year = std::to_string(last_year);
    sqlite3_bind_text(st, 1, year.c_str(), -1, SQLITE_TRANSIENT);
    size_t bytes = 0, rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 10; ++c)
            if (sqlite3_column_type(st, c) != SQLITE_NULL)
                bytes += static_cast<size_t>(sqlite3_column_bytes(st, c)) +
                         sqlite3_column_text(st, c)[0] % 2;
        ++rows;
    }
    sqlite3_finalize(st);
    return rows + bytes % 2;
}

// The bare limit of the run: one GROUP BY of the year, each employee's remuneration, EPF, PCB
// and zakat summed by SQLite itself, nothing kept.
size_t bare_group_by() {
    auto db = open_db();
    SQLite::Statement grouped(db, "SELECT e_id, total(basic_salary) + total(convence) + "
                                  "total(overtime), total(epf), total(itax), total(zakat) FROM "
                                  "emp_payroll WHERE year = ?1 GROUP BY e_id");
    grouped.bind(1, std::to_string(last_year));
    size_t groups = 0;
    double sum = 0;
    // Six thousand groups: the C++ API's per-cell cost is nothing beside the grouping.
    while (grouped.executeStep()) {
        sum += grouped.getColumn(1).getDouble() + grouped.getColumn(3).getDouble();
        ++groups;
    }
    return groups + (sum < 0);
}

Profile profile_of(int e) {
    Profile p;
    p.pcb_category = 1 + e % 3;
    p.children = p.pcb_category == 1 ? 0 : e % 4;
    p.tax_resident = e % 50 != 0;
    return p;
}

template <class T> T ok(Outcome<T> outcome) {
    if (const auto* r = std::get_if<Refusal>(&outcome))
        throw std::runtime_error(r->message);
    return std::get<T>(std::move(outcome));
}

// The whole December run: the year's rows at once, then each employee's year so far and PCB.
Sen december_run() {
    auto db = open_db();
    const WagesRule columns = ok(read_pcb_remuneration());
    const auto rows = read_pcb_year_table(db, std::to_string(last_year), columns);
    const auto claims = read_all_year_claims(db, std::to_string(last_year));
    Sen total = 0;
    for (int e = 0; e < employees; ++e) {
        const std::string code = code_of(e);
        const PcbPayslip slip{code, std::to_string(last_year), 12, false, {}};
        PcbInput in;
        in.year = last_year;
        in.month = 12;
        in.y1 = salary_of(e) + 15'000 + (e % 7) * 2'575;
        in.k1 = salary_of(e) * 11 / 100;
        in.profile = profile_of(e);
        in.notes = false; // a run that shows no notice line
        if (const auto mine = rows.of(code); !mine.empty())
            in.so_far = ok(pcb_history_from_rows(mine, slip, columns)).so_far;
        if (const auto c = claims.find(code); c != claims.end())
            add_claims(in, ok(c->second));
        total += ok(compute_pcb(in)).pcb;
    }
    return total;
}

// The window's road: one employee's year so far at a time, each its own statement.
Sen one_at_a_time() {
    auto db = open_db();
    const WagesRule columns = ok(read_pcb_remuneration());
    Sen total = 0;
    for (int e = 0; e < employees; ++e) {
        const PcbHistory h = ok(
            read_pcb_history(db, {code_of(e), std::to_string(last_year), 12, false, {}}, columns));
        total += h.so_far.pcb;
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    const bool keep = argc > 1;
    const fs::path dir = work_directory(argc, argv, "pcb");
    fs::current_path(dir);
    if (!fs::exists(db_file_name)) {
        schema::create_database(db_file_name, schema::Company{}, "admin", "Admin", "bench-pw");
        const double t =
            seconds_of([] { std::cout << "history rows: " << fill_history() << "\n"; });
        std::printf("history filled in %.1f s\n", t);
    }
    // A first pass reads the file into the page cache, as a month's work would find it.
    bare_query();
    std::vector<double> bare, grouped, run, single, table;
    Sen total = 0;
    for (int i = 0; i < 5; ++i) {
        bare.push_back(seconds_of([] { bare_query(); }));
        grouped.push_back(seconds_of([] { bare_group_by(); }));
        run.push_back(seconds_of([&] { total = december_run(); }));
        single.push_back(seconds_of([] { one_at_a_time(); }));
        table.push_back(seconds_of([] {
            auto db = open_db();
            read_pcb_year_table(db, std::to_string(last_year), ok(read_pcb_remuneration()));
        }));
    }
    std::printf("PCB of %d employees for December %d, year so far from the history: %.3f s "
                "(median of 5; target under 0.5 s); total PCB RM %s\n",
                employees, last_year, median(run), amount(total).c_str());
    std::printf("  bare loop over the same year's rows: %.3f s\n", median(bare));
    const double ratio = median(run) / median(grouped);
    std::printf("PCB December: ours %.3f s, one GROUP BY of the year %.3f s, ratio %.2f "
                "(target <= 1.3) %s\n",
                median(run), median(grouped), ratio, ratio <= 1.3 ? "ok" : "MISSED");
    std::printf("  of which the year's rows read into the table: %.3f s\n", median(table));
    std::printf("  the year so far read one employee at a time (the window's road): %.3f s\n",
                median(single));
    if (!keep) {
        fs::current_path(dir.parent_path());
        fs::remove_all(dir);
    }
    return 0;
}
