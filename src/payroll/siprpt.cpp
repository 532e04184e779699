#include "payroll/siprpt.h"

siprptClass::siprptClass(QWidget* parent) : DeductionReport(parent, ems::payroll::sip_report()) {}
