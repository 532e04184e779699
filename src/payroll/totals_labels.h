#pragma once
// The twelve totals labels under a payroll table, shared by the payroll register and the CP8D
// report: the same names, places, texts and search fill in both windows.
#include "data/db.h"
#include "kit/record_table.h"
#include "payroll/payroll_register.h"

#include <QLabel>
#include <QWidget>

#include <array>

namespace ems::payroll {

class TotalsLabels {
public:
    QLabel* lbl_tol_basic = nullptr;
    QLabel* lbl_tol_allowance = nullptr;
    QLabel* lbl_tol_overtime = nullptr;
    QLabel* lbl_tol_deduction = nullptr;
    QLabel* lbl_tol_epf = nullptr;
    QLabel* lbl_tol_socso = nullptr;
    QLabel* lbl_tol_sip = nullptr;
    QLabel* lbl_tol_itax = nullptr;
    QLabel* lbl_tol_net_salary = nullptr;
    QLabel* lbl_tol_epfempr = nullptr;
    QLabel* lbl_tol_socsoempr = nullptr;
    QLabel* lbl_tol_sipempr = nullptr;

    // The twelve labels in the order of the totals.
    std::array<QLabel*, total_count> total_labels() const;

protected:
    // Places the labels in `parent` at y 420 with their starting texts.
    void create_total_labels(QWidget* parent);

    // Search results: empties `table`, adds each row's amounts to the totals and places the
    // row. A value that is not a number stops at its row: the rows before it are placed, the
    // labels keep their texts and the failure is thrown (std::invalid_argument) for the
    // catch-all. Otherwise every label shows its total.
    void fill_with_totals(kit::RecordTable* table, Records rows);
};

} // namespace ems::payroll
