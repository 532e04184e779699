#include "payroll/socsorpt.h"

socsorptClass::socsorptClass(QWidget* parent)
    : DeductionReport(parent, ems::payroll::socso_report()) {}
