#include "screens.h"

#include "data/db.h"
#include "payroll/epfrpt.h"
#include "payroll/payroll.h"

#include <string>

namespace {

// A few months of payslips for three employees, one of them without a master row.
void sample_history() {
    auto db = ems::open_db();
    if (ems::query(db, "select count(*) from emp_payroll").text(0, 0) != "0")
        return;
    struct Person {
        const char* code;
        const char* name;
        const char* basic;
    };
    const Person people[] = {{"E001", "Ali Bin Abu", "3500"},
                             {"E002", "Siti Nurhaliza", "4200.50"},
                             {"E003", "Tan Mei Ling", "2800"}};
    for (const auto& p : people)
        if (std::string(p.code) != "E003")
            ems::execute(db,
                         "insert into emp_salary (e_id, name, proof_id, epfno, soscono, itaxno, "
                         "date_resigned) values (?, ?, ?, ?, ?, ?, '')",
                         {p.code, p.name, std::string("900101-14-") + (p.code + 1),
                          std::string("EPF") + p.code, std::string("SOC") + p.code,
                          std::string("SG ") + p.code});
    const char* months[] = {"Jan", "Feb", "Mar"};
    for (const char* m : months)
        for (const auto& p : people)
            ems::execute(db,
                         "insert into emp_payroll (e_id, name, month, year, basic_salary, "
                         "convence, overtime, deduction, epf, socso, sip, itax, net_salary, "
                         "epfempr, socsoempr, sipempr) values (?, ?, ?, '2024', ?, '150', "
                         "?, '0', '385', '17.25', '6.9', '45', '3196.85', '455', '60.35', "
                         "'6.9')",
                         {p.code, p.name, std::string(m), p.basic,
                          std::string(m) == std::string("Feb") ? ems::Value{} : "120.5"});
}

ems::screens::Register payroll_register("payroll_search", [](QWidget* owner) -> QWidget* {
    sample_history();
    auto* w = new payrollClass(owner);
    w->var_searchby->setCurrentText("Month");
    w->var_searchtxt->setText("Ma");
    w->var_searchtxt_year->setText("2024");
    w->btn_search->click();
    return w;
});

ems::screens::Register epf_report("epf_report", [](QWidget* owner) -> QWidget* {
    sample_history();
    return new epfrptClass(owner);
});

} // namespace
