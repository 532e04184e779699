// bench_agency_files [DIR]: over a payroll history of 1,000,000 rows, a month of 6,000
// employees (December, with the year's Bonus rows that belong to it), measures each agency file
// as its button makes it: the rows read and selected, the records written by the layout, the
// file saved through the temporary-file writer. CP8D takes the whole year. Target: each under
// 1 s. Each month file is also set beside a bare read of the month's rows plus the same write
// (target <= 1.2), and beside that read with the year's keys stepped first, which is what the
// Bonus rule cannot do without. DIR keeps the database between runs; without it a new temporary
// directory is used.
#include "bench_support.h"
#include "data/db.h"
#include "data/files.h"
#include "data/schema.h"
#include "statutory/agency_export.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ems;
using namespace ems::statutory;

namespace {

constexpr int history_rows = 1'000'000;
constexpr int staff = 6'000;

// Thirteen payslips a year (twelve months and a bonus after December) for every employee from
// 2013 on; EPF shares in whole ringgit as the schedule gives them; every third employee with
// a profile.
void make_history(const fs::path& db_path) {
    schema::create_database(db_path.string(),
                            schema::Company{"1", "Orvalis Sdn Bhd", "LIC-1",
                                            "1 Jalan Bench\n50000 Kuala Lumpur", "E 9999999-01"},
                            "admin", "Admin", "bench-password");
    auto db = open_db();
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    SQLite::Transaction tx(db);
    const std::string n = "with recursive n(i) as (select 0 union all select i + 1 from n where "
                          "i < ";
    db.exec(n + std::to_string(staff - 1) +
            ") insert into emp_salary (e_id, name, proof_id, epfno, soscono, itaxno, dob, "
            "date_resigned, status) select printf('E%05d', i), 'Staff ' || i, "
            "printf('9001011%05d', i), 100000 + i, 'SOC' || (200000 + i), 'SG ' || (300000 + i), "
            "printf('%04d-01-15', 1965 + i % 35), '', 'Active' from n");
    db.exec(n + std::to_string(history_rows - 1) + "), p as (select i, i % " +
            std::to_string(staff) + " as e, i / " + std::to_string(staff) +
            " as slot, 2500 + (i % " + std::to_string(staff) +
            " % 400) * 12.5 as basic from n) "
            "insert into emp_payroll (e_id, name, month, year, basic_salary, convence, overtime, "
            "epf, epfempr, socso, socsoempr, sip, sipempr, itax, zakat, net_salary) "
            "select printf('E%05d', e), 'Staff ' || e, "
            "case when slot % 13 = 12 then 'Bonus' else "
            "substr('JanFebMarAprMayJunJulAugSepOctNovDec', (slot % 13) * 3 + 1, 3) end, "
            "2013 + slot / 13, printf('%.2f', basic), '150', printf('%.2f', (e % 7) * 25.75), "
            "cast(basic * 0.11 + 0.99 as integer), cast(basic * 0.13 + 0.99 as integer), "
            "'14.75', '51.65', '5.90', '5.90', printf('%.2f', (e % 5) * 40), '0', "
            "printf('%.2f', basic) from p");
    db.exec("create table if not exists emp_statutory (e_id text primary key, citizenship text, "
            "tax_resident text, pcb_category text, children text, disabled_self text, "
            "disabled_spouse text, employment_status text, tax_borne_by_employer text, "
            "passport_no text, country_code text, socso_first_at_55 text, no_eis_before_57 text)");
    db.exec(n + std::to_string(staff - 1) +
            ") insert or replace into emp_statutory select printf('E%05d', i), 'Citizen', 'Yes', "
            "'2', '2', 'No', 'No', '2', 'No', '', '', 'No', 'No' from n where i % 3 = 0");
    db.exec("create table if not exists statutory_employer (id integer primary key check (id = "
            "1), lhdn_employer_no text, perkeso_employer_code text, ssm_no text, "
            "epf_employer_no text, under_five_employees text)");
    db.exec("insert or replace into statutory_employer values (1, 'E 9876543-21', "
            "'B3200012345X', '202001012345', '12345678', 'No')");
    tx.commit();
}

// Prepares and saves one file; its time, or a negative one when the file was refused.
double run(const std::function<PreparedFile()>& prepare, const fs::path& target, int& records) {
    PreparedFile f;
    const double t = bench::seconds_of([&] {
        f = prepare();
        if (f.ready())
            save_prepared(f, target);
    });
    if (!f.ready()) {
        std::printf("  refused: %s%s\n", f.refusal.c_str(),
                    f.faults.empty() ? "" : refusal_lines(f.faults).substr(0, 300).c_str());
        return -1;
    }
    records = f.records;
    return t;
}

// The bare limit of a month file: the month's rows and the columns the files take (its own
// rows and the Bonus rows), every cell's bytes looked at, in process, then the same bytes
// written through the same temporary-file writer.
// With `with_keys`, the id, code and month of every row of the year are stepped first, as the
// Bonus rule needs them to place each Bonus row: the floor of any reader that keeps that rule
// in one function rather than restating it in SQL.
double bare_file(int year, const std::string& bytes, const fs::path& target,
                 bool with_keys = false) {
    return bench::seconds_of([&] {
        auto db = open_db();
        if (with_keys &&
            bench::bare_cells(db.getHandle(),
                              "SELECT id, e_id, month FROM emp_payroll WHERE year = ?1",
                              {std::to_string(year)}) == 0)
            throw std::runtime_error("no rows of the year");
        const size_t seen = bench::bare_cells(
            db.getHandle(),
            "SELECT id, e_id, month, name, proof_id, itaxno, epfno, soscono, dob, date_resigned, "
            "basic_salary, convence, overtime, itax, epf, epfempr, socso, socsoempr, sip, sipempr "
            "FROM emp_payroll WHERE year = ?1 AND month IN ('Dec', 'Bonus') ORDER BY id",
            {std::to_string(year)});
        if (seen == 0)
            throw std::runtime_error("no rows of the month");
        write_file_atomically(target, bytes, shared_file_mode());
    });
}

} // namespace

int main(int argc, char** argv) {
    const fs::path dir = bench::work_directory(argc, argv, "agency");
    fs::current_path(dir);
    if (!fs::exists("ems.db")) {
        const double t = bench::seconds_of([] { make_history("ems.db"); });
        std::printf("filled %d payroll rows (%d employees) in %.1f s\n", history_rows, staff, t);
    }
    // The last full year of the history: 1,000,000 rows of 6,000 employees, 13 a year from 2013.
    const int year = 2013 + history_rows / staff / 13 - 1;
    const YearMonth december{year, 12};

    struct Case {
        const char* name;
        const char* period;
        std::function<PreparedFile()> prepare;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"CP39", "December", [&] { return prepare_cp39(december); }, "cp39.txt"},
        {"PERKESO", "December",
         [&] {
             return prepare_perkeso(december, {year + 1, 1, 15});
         },
         "perkeso.txt"},
        {"EPF", "December", [&] { return prepare_epf(december); }, "epf.csv"},
        {"CP8D", "the year", [&] { return prepare_cp8d(year).employees; }, "cp8d.txt"},
    };
    bool ok = true;
    for (const auto& c : cases) {
        std::vector<double> times, bare, bare_keys;
        int records = 0;
        const bool month_file = std::string(c.period) == "December";
        const std::string bytes = month_file ? c.prepare().bytes : std::string();
        for (int i = 0; i < 5; ++i) {
            const double t = run(c.prepare, dir / c.file, records);
            if (t < 0) {
                ok = false;
                break;
            }
            times.push_back(t);
            if (month_file) {
                bare.push_back(bare_file(year, bytes, dir / (std::string("bare-") + c.file)));
                bare_keys.push_back(
                    bare_file(year, bytes, dir / (std::string("bare-") + c.file), true));
            }
        }
        if (times.empty())
            continue;
        const double m = bench::median(times);
        std::printf("%-8s %s %d: %d records, median of 5: %.3f s (target under 1 s)%s\n", c.name,
                    c.period, year, records, m, m < 1.0 ? "" : "  ** over target **");
        if (month_file) {
            const double b = bench::median(bare), ratio = m / b;
            std::printf("%-8s month file: ours %.3f s, bare read of the month's rows and columns "
                        "plus writing the same bytes %.3f s, ratio %.2f (target <= 1.2, and "
                        "under 0.15 s) %s\n",
                        c.name, m, b, ratio, ratio <= 1.2 && m < 0.15 ? "ok" : "MISSED");
            const double k = bench::median(bare_keys);
            std::printf("%-8s   beside the same with the year's keys the Bonus rule reads "
                        "stepped first %.3f s: ratio %.2f\n",
                        "", k, m / k);
        }
    }
    return ok ? 0 : 1;
}
