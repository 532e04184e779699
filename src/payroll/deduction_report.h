#pragma once
// The window shared by the four deduction reports; each report gives its title and columns.
#include "kit/kit.h"
#include "kit/record_table.h"
#include "payroll/deduction_queries.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

class DeductionReport : public ems::kit::ChildWindow {
    Q_OBJECT
public:
    DeductionReport(QWidget* parent, const ems::payroll::ReportDefinition& report);

    QComboBox* var_searchby;
    QLineEdit* var_searchtxt;
    QLineEdit* var_searchtxt_year;
    QPushButton* btn_search;
    QPushButton* btn_excel;
    ems::kit::RecordTable* PayrollTable;

public slots:
    // The opening listing (named with an underscore: QWidget::show opens the window).
    void show_();
    void search();
    void save_treeview_to_excel();

private:
    const ems::payroll::ReportDefinition& report_;
};
