#include "payroll/itaxrpt.h"

itaxrptClass::itaxrptClass(QWidget* parent)
    : DeductionReport(parent, ems::payroll::itax_report()) {}
