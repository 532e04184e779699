#include "payslip/employee.h"

#include "app/kit/kit.h"

EmployeeSystem::EmployeeSystem(QWidget* parent) : QWidget(nullptr) {
    ems::kit::make_owned_window(this, parent);
    setWindowTitle(ems::kit::window_title);
    resize(1350, 700);
}
