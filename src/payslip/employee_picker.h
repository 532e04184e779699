#pragma once
// The employee picker of a payslip window: every employee row; a double-click on a row closes
// the picker and reports that row's employee code, which the payslip window then loads.
#include "kit/record_table.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

class EmployeePicker : public QWidget {
    Q_OBJECT
public:
    // Belongs to `owner` (it closes with it), over which a failed listing is shown.
    explicit EmployeePicker(QWidget* owner);

    ems::kit::RecordTable* employee_tree;

    // Fills the table from every employee row (named with an underscore: QWidget has show()).
    void show_();
    void double_tap(int row);

signals:
    // A row was picked: its first column, the employee code, exactly as stored (bytes that
    // are not UTF-8 included).
    void employee_picked(const std::string& code);

private:
    QPointer<QWidget> owner_;
};
