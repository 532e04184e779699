// bench_month_check [DIR]: a payroll history of 1,000,000 rows for 6,000 employees (a third
// with a statutory profile), then the month check of its last month:
//   - the window's Check, from the press to the filled table and totals (target under 1 s);
//   - the month's rows with stored and schedule amounts alone, without the window;
//   - the bare read of the month's rows, for the floor the database sets.
// DIR keeps the database between runs; without it a new temporary directory is used.
#include "bench_support.h"
#include "data/db.h"
#include "data/numtext.h"
#include "data/schema.h"
#include "kit/dialogs.h"
#include "statutory/month_check.h"
#include "statutory/pcb.h"
#include "statutory/statutory.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace ems;
using namespace ems::bench;

namespace {

constexpr int history_rows = 1'000'000;
constexpr int employees = 6'000;
// The history runs back from December 2025, one payslip per employee and month.
constexpr int last_year = 2025;

void fill_history() {
    auto db = open_for_fill();
    SQLite::Transaction tx(db);
    SQLite::Statement emp(db, "insert into emp_salary (e_id, name, proof_id, dob, status) "
                              "values (?, ?, ?, ?, 'Active')");
    SQLite::Statement prof(db, "insert into emp_statutory (e_id, citizenship, pcb_category, "
                               "children, employment_status) values (?, ?, ?, ?, ?)");
    for (int e = 0; e < employees; ++e) {
        const std::string code = code_of(e);
        emp.bind(1, code);
        emp.bind(2, "Employee " + std::to_string(e));
        emp.bind(3, "8" + std::to_string(10000 + e % 9000).substr(1) + "15-10-" +
                        std::to_string(1000 + e % 9000).substr(0, 4));
        // Half give a D.O.B, the others leave the age to the identity card number.
        emp.bind(4, e % 2 ? std::string() : "19" + std::to_string(60 + e % 40) + "-03-15");
        emp.exec();
        emp.reset();
        if (e % 3 == 0) {
            prof.bind(1, code);
            prof.bind(2, e % 30 == 0 ? "Permanent resident" : "Citizen");
            prof.bind(3, std::to_string(1 + e % 3));
            prof.bind(4, std::to_string(e % 4));
            prof.bind(5, e % 9 == 0 ? "4" : "2");
            prof.exec();
            prof.reset();
        }
    }
    SQLite::Statement pay(
        db, "insert into emp_payroll (e_id, name, month, year, dob, proof_id, basic_salary, "
            "convence, overtime, epf, epfempr, socso, socsoempr, sip, sipempr, itax, zakat) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0')");
    for (int i = 0; i < history_rows; ++i) {
        const int e = i % employees;
        const int back = i / employees; // months before December of the last year
        const int month = 11 - back % 12;
        const int year = last_year - back / 12;
        const int basic = 150000 + (e % 400) * 1250;
        int k = 1;
        pay.bind(k++, code_of(e));
        pay.bind(k++, "Employee " + std::to_string(e));
        pay.bind(k++, month_texts[month]);
        pay.bind(k++, std::to_string(year));
        pay.bind(k++, e % 2 ? std::string() : "19" + std::to_string(60 + e % 40) + "-03-15");
        pay.bind(k++, "8" + std::to_string(10000 + e % 9000).substr(1) + "15-10-" +
                          std::to_string(1000 + e % 9000).substr(0, 4));
        pay.bind(k++, amount(basic));
        pay.bind(k++, amount(15000));
        pay.bind(k++, amount((e % 7) * 2575));
        pay.bind(k++, amount(basic * 11 / 100));
        pay.bind(k++, amount(basic * 13 / 100));
        pay.bind(k++, "14.75");
        pay.bind(k++, "51.65");
        pay.bind(k++, "5.9");
        pay.bind(k++, "5.9");
        pay.bind(k++, amount((e % 5) * 4000));
        pay.exec();
        pay.reset();
    }
    tx.commit();
}

// The bare limit of the check: the month's rows, the year so far's rows and the profiles it
// uses, each read once, every cell's bytes looked at, nothing worked out.
size_t bare_check_read() {
    auto db = open_db();
    SQLite::Transaction snapshot(db);
    return bare_cells(db.getHandle(),
                      "select id, e_id, name, basic_salary, convence, overtime, epf, epfempr, "
                      "socso, socsoempr, sip, sipempr, itax, dob, proof_id, zakat from "
                      "emp_payroll where month = 'Dec' and year = '2025' order by id") +
           bare_cells(db.getHandle(),
                      "select e_id, id, month, year, basic_salary, convence, overtime, epf, "
                      "itax, zakat from emp_payroll where year = '2025' order by id") +
           bare_cells(db.getHandle(), "select * from emp_statutory");
}

size_t bare_month_read() {
    auto db = open_db();
    SQLite::Statement st(db, "select id, e_id, name, basic_salary, convence, overtime, epf, "
                             "epfempr, socso, socsoempr, sip, sipempr, itax, dob, proof_id from "
                             "emp_payroll where month = 'Dec' and year = '2025' order by id");
    size_t n = 0;
    while (st.executeStep())
        n += st.getColumn(1).getString().size() > 0;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path dir = work_directory(argc, argv, "month-check");
    const bool reuse = argc > 1 && fs::exists(dir / "ems.db");
    if (!reuse)
        schema::create_database((dir / "ems.db").string(), schema::Company{}, "admin", "Admin",
                                "bench-password");
    fs::current_path(dir);
    auto* printed = new PrintedDialogs;
    set_dialogs(std::unique_ptr<Dialogs>(printed));
    if (!reuse)
        std::printf("filled %d payroll rows (%d employees) in %.1f s\n", history_rows, employees,
                    seconds_of(fill_history));

    QWidget owner;
    auto* w = new statutoryClass(&owner);
    w->var_month->setCurrentText(QStringLiteral("Dec"));
    w->var_year->setText(QString::number(last_year));
    std::vector<double> window, rows, bare, year_rows, bare_check;
    size_t listed = 0;
    for (int run = 0; run < 3; ++run) {
        window.push_back(seconds_of([&] { w->btn_check->click(); }));
        rows.push_back(seconds_of([&] {
            auto db = open_db();
            listed = statutory::month_rows(db, "Dec", std::to_string(last_year)).size();
        }));
        bare.push_back(seconds_of([&] { bare_month_read(); }));
        bare_check.push_back(seconds_of([&] { bare_check_read(); }));
        year_rows.push_back(seconds_of([&] {
            auto db = open_db();
            auto rule = statutory::read_pcb_remuneration();
            statutory::read_pcb_year_table(db, std::to_string(last_year),
                                           std::get<statutory::WagesRule>(rule), 12);
        }));
    }
    if (printed->messages)
        std::printf("message: [%s] %s\n", printed->last_title.toUtf8().constData(),
                    printed->last_text.toUtf8().constData());
    std::printf("month check, Dec %d: %zu rows of %d in the history\n", last_year, listed,
                history_rows);
    std::printf("%-46s %8.3f s (target < 1 s) %s\n",
                "Check pressed: rows, schedules, table, totals", median(window),
                median(window) < 1.0 ? "ok" : "MISSED");
    std::printf("%-46s %8.3f s\n", "the month's rows with schedules, no window", median(rows));
    std::printf("%-46s %8.3f s\n", "of which the year so far of every employee", median(year_rows));
    std::printf("%-46s %8.3f s\n", "bare read of the month's rows", median(bare));
    const double ratio = median(rows) / median(bare_check);
    std::printf("month check Dec: ours %.3f s, bare read of the month's and year-so-far rows and "
                "profiles %.3f s, ratio %.2f (target <= 3) %s\n",
                median(rows), median(bare_check), ratio, ratio <= 3.0 ? "ok" : "MISSED");
    std::printf("table rows shown: %d\n", w->StatutoryTable->row_count());
    return 0;
}
