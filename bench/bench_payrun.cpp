// bench_payrun [DIR]: a payroll history of 1,000,000 rows for 6,000 employees up to November
// 2025, then the Pay Run of December 2025:
//   - Prepare, the first time (standing pay taken from each employee's history) and again (the
//     standing pay kept): target under 2 s;
//   - Post of the 6,000 payslips with their rows, slip texts, files and audit records: target
//     under 10 s;
//   - the bare limit beside them: the same 6,000 payroll rows inserted by one prepared
//     statement in one transaction, and the same files written plainly with one sync.
// DIR keeps the database between runs (Post is measured on a copy of it); without it a new
// temporary directory is used.
#include "bench_support.h"
#include "data/db.h"
#include "data/numtext.h"
#include "data/schema.h"
#include "payrun/run.h"
#include "payslip/records.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace ems;
using namespace ems::bench;

namespace {

constexpr int history_rows = 1'000'000;
constexpr int employees = 6'000;
void fill_history() {
    auto db = open_for_fill();
    SQLite::Transaction tx(db);
    SQLite::Statement emp(db, "insert into emp_salary (e_id, name, doj, dob, proof_id, status, "
                              "basic_salary, convence, date_resigned) values (?, ?, "
                              "'2010-01-01', ?, '800115-10-1234', 'Active', ?, '150', '')");
    SQLite::Statement prof(db, "insert into emp_statutory (e_id, citizenship, tax_resident, "
                               "pcb_category, children, disabled_self, disabled_spouse, "
                               "employment_status, tax_borne_by_employer, socso_first_at_55, "
                               "no_eis_before_57) values (?, 'Citizen', 'Yes', ?, ?, 'No', 'No', "
                               "'2', 'No', 'No', 'No')");
    for (int e = 0; e < employees; ++e) {
        const std::string code = code_of(e);
        emp.bind(1, code);
        emp.bind(2, "Employee " + std::to_string(e));
        emp.bind(3, "19" + std::to_string(60 + e % 40) + "-03-15");
        emp.bind(4, amount(150000 + (e % 400) * 1250));
        emp.exec();
        emp.reset();
        prof.bind(1, code);
        prof.bind(2, std::to_string(1 + e % 3));
        prof.bind(3, std::to_string(e % 4));
        prof.exec();
        prof.reset();
    }
    SQLite::Statement pay(
        db, "insert into emp_payroll (e_id, name, month, year, basic_salary, absent_days, "
            "convence, overtime, deduction, zakat, epf, epfempr, socso, socsoempr, sip, sipempr, "
            "itax, net_salary) values (?, ?, ?, ?, ?, '0', '150', '0', '0', '0', ?, ?, '14.75', "
            "'51.65', '5.9', '5.9', ?, ?)");
    for (int i = 0; i < history_rows; ++i) {
        const int e = i % employees;
        const int back = i / employees; // months before November 2025
        const int month = (10 - back % 12 + 12) % 12;
        const int year = 2025 - (back + 1) / 12;
        const int basic = 150000 + (e % 400) * 1250;
        int k = 1;
        pay.bind(k++, code_of(e));
        pay.bind(k++, "Employee " + std::to_string(e));
        pay.bind(k++, month_texts[month]);
        pay.bind(k++, std::to_string(year));
        pay.bind(k++, amount(basic));
        pay.bind(k++, amount(basic * 11 / 100));
        pay.bind(k++, amount(basic * 13 / 100));
        pay.bind(k++, amount((e % 5) * 4000));
        pay.bind(k++, amount(basic - basic * 11 / 100));
        pay.exec();
        pay.reset();
    }
    tx.commit();
}

// The same rows and files without any of the Pay Run's work: one prepared insert per row in
// one transaction, then each file written plainly and one sync.
double bare_limit(const std::vector<payslip::Row>& rows, const std::vector<std::string>& slips,
                  const fs::path& out_dir) {
    return seconds_of([&] {
        auto db = open_db();
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        std::string names, marks;
        for (const auto& n : payslip::column_names()) {
            names += (names.empty() ? "" : ", ") + n;
            marks += marks.empty() ? "?" : ", ?";
        }
        SQLite::Statement ins(db, "insert into emp_payroll (" + names + ") values (" + marks + ")");
        for (const auto& r : rows) {
            for (int c = 0; c < payslip::column_count; ++c)
                ins.bind(c + 1, r[c]);
            ins.exec();
            ins.reset();
        }
        tx.commit();
        fs::create_directories(out_dir);
        for (size_t i = 0; i < slips.size(); ++i)
            std::ofstream(out_dir / (rows[i][payslip::e_id] + ".txt"), std::ios::binary)
                << slips[i];
        ::sync();
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const fs::path dir = work_directory(argc, argv, "payrun");
    const fs::path base = dir / "base.db";
    if (!fs::exists(base)) {
        fs::create_directories(dir / "fill");
        schema::create_database((dir / "fill" / "ems.db").string(), schema::Company{}, "admin",
                                "Admin", "bench-password");
        fs::current_path(dir / "fill");
        std::printf("filled %d payroll rows (%d employees) in %.1f s\n", history_rows, employees,
                    seconds_of(fill_history));
        fs::current_path(dir);
        fs::rename(dir / "fill" / "ems.db", base);
        fs::remove_all(dir / "fill");
    }
    // Each run on a fresh copy: Post changes the database.
    const fs::path run = dir / "run";
    fs::remove_all(run);
    fs::create_directories(run / "Salary_receipt");
    fs::copy_file(base, run / "ems.db");
    fs::current_path(run);

    auto db = open_db();
    const Session clerk{"bench"};
    payrun::Run prepared;
    const double first = seconds_of([&] { prepared = payrun::prepare(db, clerk, "Dec", "2025"); });
    std::vector<std::string> codes;
    for (const auto& r : prepared.rows)
        codes.push_back(r.e_id);
    payrun::confirm_all_standing(db, clerk, codes);
    const double again = seconds_of([&] { prepared = payrun::prepare(db, clerk, "Dec", "2025"); });
    int ready = 0;
    std::vector<payslip::Row> rows;
    std::vector<std::string> slips;
    for (const auto& r : prepared.rows)
        if (r.ready()) {
            ++ready;
            rows.push_back(r.row);
            slips.push_back(r.slip);
        }
    std::printf("Prepare of %zu employees for December 2025 from the %d-row history: %.2f s the "
                "first time (standing pay taken), %.2f s again (target under 2 s)\n",
                prepared.rows.size(), history_rows, first, again);

    std::optional<payrun::PostResult> posted;
    const double post = seconds_of([&] { posted = payrun::post(db, clerk, "Dec", "2025"); });
    std::printf("Post of %zu payslips (%d ready) with their texts, files and audit records: %.2f s "
                "(target under 10 s)\n",
                posted ? posted->posted.size() : 0, ready, post);

    // The bare limit, on another copy of the history.
    fs::current_path(dir);
    const fs::path bare = dir / "bare";
    fs::remove_all(bare);
    fs::create_directories(bare);
    fs::copy_file(base, bare / "ems.db");
    fs::current_path(bare);
    std::printf("bare limit: the same %zu rows inserted and %zu files written: %.2f s\n",
                rows.size(), slips.size(), bare_limit(rows, slips, bare / "Salary_receipt"));
    fs::current_path(dir);
    fs::remove_all(run);
    fs::remove_all(bare);
    return posted && posted->posted.size() == rows.size() ? 0 : 1;
}
