#include "payslip/employee_picker.h"

#include "kit/dialogs.h"
#include "kit/kit.h"

#include <QLabel>

namespace kit = ems::kit;

namespace {
const std::vector<kit::Column> picker_columns = {
    {"e_id", "EID", 100},
    {"designation", "Designation", 100},
    {"name", "Name", 100},
    {"age", "Age", 100},
    {"gender", "Gender", 100},
    {"email", "email", 100},
    {"hr_location", "Hired Location", 100},
    {"doj", "D.O.J", 100},
    {"dob", "D.O.B", 100},
    {"experience", "Experience", 100},
    {"proof_id", "Proof ID", 100},
    {"contact", "Contact", 100},
    {"status", "Status", 100},
    {"address", "Address", 500},
    {"month", "Month", 100},
    {"year", "Year", 100},
    {"basic_salary", "Basic Salary", 100},
    {"t_days", "Total Days", 100},
    {"absent_days", "Absent", 100},
    {"medical", "Medical", 100},
    {"pf", "PF", 100},
    {"convence", "Convence", 100},
    {"net_salary", "Net Salary", 100},
    {"salary_receipt", "Salary Receipt", 100},
};
} // namespace

EmployeePicker::EmployeePicker(QWidget* owner) : QWidget(nullptr), owner_(owner) {
    kit::make_owned_window(this, owner);
    setWindowTitle(QStringLiteral("Employee Payroll Management System"));
    resize(1000, 500);
    move(120, 100);
    kit::set_background(this, QStringLiteral("white"));
    setFocusPolicy(Qt::StrongFocus);

    auto* banner = new QLabel(QStringLiteral("All Employee Details"), this);
    banner->setFont(kit::font(QStringLiteral("times new roman"), 30, true));
    banner->setStyleSheet(
        QStringLiteral("QLabel{background:#262626;color:white;padding-left:10px;}"));
    const int top = banner->sizeHint().height();
    banner->setGeometry(0, 0, 1000, top);

    employee_tree = new kit::RecordTable(this, picker_columns, 0, top, 1000, 500 - top);
    connect(employee_tree, &kit::RecordTable::row_double_clicked, this,
            &EmployeePicker::double_tap);
    show_();
}

void EmployeePicker::show_() {
    QWidget* over = owner_ ? owner_.data() : this;
    ems::guarded(over, ems::CatchAll::PayslipProbe, [&] {
        auto db = ems::open_db();
        ems::Records rows = ems::query(db, "select * from emp_salary");
        employee_tree->fill(std::move(rows));
    });
}

void EmployeePicker::double_tap(int row) {
    const std::vector<std::string> values = employee_tree->row_stored(row);
    const std::string code = values.empty() ? std::string() : values[0];
    // Closed first, so that what the load shows stands over the payslip window alone; the
    // picker itself is deleted only once control is back in the event loop.
    close();
    emit employee_picked(code);
}
