#pragma once
// The CP8D report: a year's payroll summed per employee name, with the register's totals.
#include "kit/kit.h"
#include "kit/record_table.h"
#include "payroll/totals_labels.h"

#include <QLineEdit>
#include <QPushButton>

// The twelve totals labels (lbl_tol_basic ...) are the payroll register's own.
class cp8dreportClass : public ems::kit::ChildWindow, public ems::payroll::TotalsLabels {
    Q_OBJECT
public:
    explicit cp8dreportClass(QWidget* parent);

    QLineEdit* var_searchtxt_year;
    QPushButton* btn_search;
    QPushButton* btn_excel;
    ems::kit::RecordTable* PayrollTable;

public slots:
    // The opening listing (named with an underscore: QWidget::show opens the window).
    void show_();
    void search();
    void save_treeview_to_excel();
};
