#include "screens.h"

#include "data/db.h"
#include "data/numtext.h"
#include "reports/cp8dreport.h"
#include "reports/eareport.h"
#include "reports/staffmovementrpt.h"

#include <SQLiteCpp/Transaction.h>

#include <string>

namespace {

std::string money(double v) {
    return ems::number_text(ems::round2(v));
}

// A year of payslips for three employees, with a bonus month and a resignation.
void sample_year() {
    auto db = ems::open_db();
    if (!ems::query(db, "select 1 from emp_salary where e_id = 'R001'").empty())
        return;
    SQLite::Transaction tx(db);
    struct Person {
        const char *code, *name, *designation, *ic, *doj, *resigned, *status, *basic, *children;
    };
    const Person people[] = {
        {"R001", "Nurul Huda binti Ismail", "Accounts Executive", "880512-10-5566", "2019-04-01",
         "", "Active", "4200", "2"},
        {"R002", "Lim Chee Keong", "Storekeeper", "790203-07-1188", "2023-02-15", "", "Active",
         "2850.50", "0"},
        {"R003", "Arumugam a/l Muthu", "Driver", "850930-08-4471", "2016-08-01", "2023-09-30",
         "Inactive", "2400", "3"},
    };
    for (const auto& p : people)
        ems::execute(db,
                     "insert into emp_salary (e_id, name, designation, proof_id, doj, "
                     "date_resigned, status, epfno, soscono, itaxno, txt1) values (?, ?, ?, ?, "
                     "?, ?, ?, ?, ?, ?, ?)",
                     {p.code, p.name, p.designation, p.ic, p.doj, p.resigned, p.status,
                      std::string("KWSP ") + (p.ic + 7), std::string("PKS ") + (p.ic + 7),
                      std::string("SG ") + (p.ic + 2), p.children});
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

ems::screens::Register cp8d("cp8d_search", [](QWidget* owner) -> QWidget* {
    sample_year();
    auto* w = new cp8dreportClass(owner);
    w->var_searchtxt_year->setText("2023");
    w->btn_search->click();
    return w;
});

ems::screens::Register ea("ea_report", [](QWidget* owner) -> QWidget* {
    sample_year();
    auto* w = new eareportClass(owner);
    w->var_emp_id->setText("R001");
    w->var_year->setText("2023");
    w->var_no_siri->setText("EA/2023/001");
    w->var_cawangan->setText("Kuala Lumpur");
    w->var_tarikh->setText("28-02-2024");
    w->var_nama_pegawai->setText("Siti Aminah");
    w->var_jawatan->setText("Pengurus HR");
    w->var_no_telefon->setText("03-2161 8899");
    w->btn_search->click();
    return w;
});

ems::screens::Register staff("staff_movement", [](QWidget* owner) -> QWidget* {
    sample_year();
    auto* w = new staffmovementrptClass(owner);
    w->var_searchby->setCurrentIndex(1);
    w->var_searchtxt->setText("2023");
    w->btn_search->click();
    return w;
});

} // namespace
