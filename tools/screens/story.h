#pragma once
// The first month of the guide (docs/guide.md), done through the windows as an office clerk
// does it, in a freshly prepared working directory (the current one). The screenshots start
// from its steps, and so does the EA form sample; the texts typed are those the guide tells of.
#include "kit/record_table.h"
#include "masterdata/adminemployee.h"
#include "reports/eareport.h"

#include <QLineEdit>
#include <QString>

namespace ems::screens {

enum class Step {
    company,            // the company's details, in the company information window
    employees_imported, // the employees, from the previous program's CSV file
    payroll_imported,   // last year's payroll rows, from its CSV file
    statuses_set,       // each imported employee given a status in the employee master
    employee_added,     // a new employee, joined this month
    payslips_saved,     // this month's payslips, made in the payslip window
    details_saved,      // the employees' bank accounts, and a Bonus payslip of the month
};

// Does every step from the first one up to `last`. Throws when a step does not end in its
// success message.
void reach(Step last);

// The month of the guide's payslips, and last year, whose annual reports it makes.
inline const QString slip_month = QStringLiteral("Jan");
inline const QString slip_year = QStringLiteral("2026");
inline const QString last_year = QStringLiteral("2025");

// Driving the windows: an entry emptied and typed into; a record table's row found by its first
// cell and clicked (the window is shown, as a click needs it on the screen).
void type(QLineEdit* e, const QString& text);
int row_of(const kit::RecordTable* table, const QString& first_cell);
void click_row(kit::RecordTable* table, int row);

// The month's new employee, typed into the employee master (not saved).
void type_new_employee(adminemployeeClass* w);

// The EA window's employee, year and six texts, typed.
void type_ea_entries(eareportClass* w, const QString& code, const QString& year);

} // namespace ems::screens
