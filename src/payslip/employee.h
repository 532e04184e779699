#pragma once
// The payslip window. (Stand-in until the window is built: an empty top-level window.)
#include <QWidget>

class EmployeeSystem : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeSystem(QWidget* parent);
};
