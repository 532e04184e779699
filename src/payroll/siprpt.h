#pragma once
// The SIP deduction report.
#include "payroll/deduction_report.h"

class siprptClass : public DeductionReport {
    Q_OBJECT
public:
    explicit siprptClass(QWidget* parent);
};
