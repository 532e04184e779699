#pragma once
// The income-tax deduction report.
#include "payroll/deduction_report.h"

class itaxrptClass : public DeductionReport {
    Q_OBJECT
public:
    explicit itaxrptClass(QWidget* parent);
};
