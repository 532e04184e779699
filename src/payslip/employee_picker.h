#pragma once
// The employee picker of a payslip window: every employee row; a double-click on a row loads
// that employee into the payslip window and closes the picker.
#include "kit/record_table.h"

#include <QPointer>
#include <QWidget>

class EmployeeSystem;

class EmployeePicker : public QWidget {
    Q_OBJECT
public:
    // Belongs to the payslip window: it closes with it.
    explicit EmployeePicker(EmployeeSystem* payslip);

    ems::kit::RecordTable* employee_tree;

    // Fills the table from every employee row (named with an underscore: QWidget has show()).
    void show_();
    void double_tap(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<EmployeeSystem> payslip_;
};
