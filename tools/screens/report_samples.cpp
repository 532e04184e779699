#include "report_samples.h"

#include "data/db.h"
#include "data/numtext.h"

#include <SQLiteCpp/Transaction.h>

#include <string>

namespace ems::screens {

namespace {
std::string money(double v) {
    return ems::number_text(ems::round2(v));
}

} // namespace

void add_report_samples() {
    auto db = ems::open_db();
    if (!ems::query(db, "select 1 from emp_salary where e_id = 'R001'").empty())
        return;
    SQLite::Transaction tx(db);
    struct Person {
        const char *code, *name, *designation, *ic, *epfno, *soscono, *itaxno, *doj, *resigned,
            *status, *basic, *children;
    };
    const Person people[] = {
        {"R001", "Nurul Huda binti Ismail", "Accounts Executive", "880512-10-5566", "18842733",
         "880512105566", "SG 20455188020", "2019-04-01", "", "Active", "4200", "2"},
        {"R002", "Lim Chee Keong", "Storekeeper", "790203-07-1188", "15520914", "790203071188",
         "SG 10877342090", "2023-02-15", "", "Active", "2850.50", "0"},
        {"R003", "Arumugam a/l Muthu", "Driver", "850930-08-4471", "17300562", "850930084471",
         "SG 11693027050", "2016-08-01", "2023-09-30", "Inactive", "2400", "3"},
    };
    for (const auto& p : people)
        ems::execute(db,
                     "insert into emp_salary (e_id, name, designation, proof_id, epfno, soscono, "
                     "itaxno, doj, date_resigned, status, txt1) values (?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?)",
                     {p.code, p.name, p.designation, p.ic, p.epfno, p.soscono, p.itaxno, p.doj,
                      p.resigned, p.status, p.children});
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const auto& p : people) {
        const double basic = std::stod(p.basic);
        for (const char* m : months) {
            if (std::string(p.code) == "R003" && std::string(m) == "Oct")
                break;
            ems::execute(db,
                         "insert into emp_payroll (e_id, name, month, year, basic_salary, "
                         "convence, overtime, deduction, epf, socso, sip, itax, net_salary, "
                         "epfempr, socsoempr, sipempr, txt1) values (?, ?, ?, '2023', ?, '200', "
                         "?, '0', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {p.code, p.name, m, p.basic, std::string(m) == "Mar" ? "310.25" : "0",
                          money(basic * 0.11), "19.75", "7.9", "45",
                          money(basic + 200 - basic * 0.11 - 72.65), money(basic * 0.13), "69.05",
                          "7.9", p.children});
        }
    }
    ems::execute(db, "insert into emp_payroll (e_id, name, month, year, basic_salary, txt1) values "
                     "('R001', 'Nurul Huda binti Ismail', 'Bonus', '2023', '4200', '2')");
    tx.commit();
}

void fill_ea_entries(eareportClass* w, const QString& code, const QString& year) {
    w->var_emp_id->setText(code);
    w->var_year->setText(year);
    w->var_no_siri->setText("EA/2023/001");
    w->var_cawangan->setText("Kuala Lumpur");
    w->var_tarikh->setText("28-02-2024");
    w->var_nama_pegawai->setText("Siti Aminah binti Yusof");
    w->var_jawatan->setText("Pengurus Sumber Manusia");
    w->var_no_telefon->setText("03-2161 8899");
}

} // namespace ems::screens
