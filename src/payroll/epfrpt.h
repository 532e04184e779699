#pragma once
// The EPF deduction report.
#include "payroll/deduction_report.h"

class epfrptClass : public DeductionReport {
    Q_OBJECT
public:
    explicit epfrptClass(QWidget* parent);
};
