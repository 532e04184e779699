#pragma once
// Sample data for the annual reports, shared by the screenshots and the EA form sample: a year
// of payslips for three employees, with a bonus month and a resignation. Added once.
#include "reports/eareport.h"

namespace ems::screens {
void add_report_samples();
// Types the employee, the year and the six texts of the form into the EA window.
void fill_ea_entries(eareportClass* w, const QString& code, const QString& year);
} // namespace ems::screens
