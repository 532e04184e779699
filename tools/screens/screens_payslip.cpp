#include "screens.h"

#include "data/db.h"
#include "payslip/employee.h"
#include "payslip/employee_picker.h"

#include <QTest>

namespace {

using namespace ems::payslip;

void add_sample_employees() {
    auto db = ems::open_db();
    ems::execute(db, "delete from emp_salary");
    ems::execute(db,
                 "insert into emp_salary (e_id, designation, name, age, gender, email, "
                 "hr_location, doj, dob, experience, proof_id, contact, status, address, month, "
                 "year, basic_salary, convence, net_salary, salary_receipt, epfno, epf, epfempr, "
                 "soscono, socso, socsoempr, sip, sipempr, itaxno, itax, date_resigned) values "
                 "('007', 'Driver', 'Ahmad Bin Ali', '41', 'Male', 'ahmad@example.my', "
                 "'Kuala Lumpur', '2019-03-01', '1983-05-12', '6', '830512-14-5531', "
                 "'012-3456789', 'Active', 'No. 5, Jalan Mawar' || char(10) || '43000 Kajang', "
                 "'Feb', '2024', '3000', '200', '2949.85', '007.txt', 'EPF1001', '330', '390', "
                 "'SO2001', '14.75', '51.65', '5.9', '5.9', 'SG3001', '0', '')");
    ems::execute(db, "insert into emp_salary (e_id, designation, name, status, basic_salary) "
                     "values ('E102', 'Clerk', 'Siti Nurhaliza', 'Active', '2500'), "
                     "('E103', 'Manager', 'Tan Wei Ming', 'Inactive', '6500')");
}

ems::screens::Register payslip_new("payslip", [](QWidget* owner) -> QWidget* {
    return new EmployeeSystem(owner);
});

ems::screens::Register payslip_loaded("payslip_calculated", [](QWidget* owner) -> QWidget* {
    add_sample_employees();
    auto* w = new EmployeeSystem(owner);
    w->field(e_id)->setText("007");
    w->search();
    w->cmb_month->setCurrentText("Mar");
    w->field(overtime)->setText("150.5");
    w->field(deduction)->setText("50");
    w->calculate();
    for (const char* k : {"7", "+", "8", "*", "2"})
        w->keys.at(k)->click();
    return w;
});

ems::screens::Register picker("employee_picker", [](QWidget* owner) -> QWidget* {
    add_sample_employees();
    auto* w = new EmployeeSystem(owner);
    return new EmployeePicker(w);
});

} // namespace
