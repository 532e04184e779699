#include "payroll/epfrpt.h"

epfrptClass::epfrptClass(QWidget* parent) : DeductionReport(parent, ems::payroll::epf_report()) {}
