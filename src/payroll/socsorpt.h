#pragma once
// The SOCSO deduction report.
#include "payroll/deduction_report.h"

class socsorptClass : public DeductionReport {
    Q_OBJECT
public:
    explicit socsorptClass(QWidget* parent);
};
