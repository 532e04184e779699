#pragma once
// The payroll register: the payroll history with search totals, deletion and export.
#include "kit/kit.h"
#include "kit/record_table.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

class payrollClass : public ems::kit::ChildWindow {
    Q_OBJECT
public:
    explicit payrollClass(QWidget* parent);

    QComboBox* var_searchby;
    QLineEdit* var_searchtxt;
    QLineEdit* var_searchtxt_year;
    QPushButton* btn_search;
    QPushButton* btn_excel;
    QPushButton* btn_import;
    ems::kit::RecordTable* PayrollTable;

    QLabel* lbl_tol_basic;
    QLabel* lbl_tol_allowance;
    QLabel* lbl_tol_overtime;
    QLabel* lbl_tol_deduction;
    QLabel* lbl_tol_epf;
    QLabel* lbl_tol_socso;
    QLabel* lbl_tol_sip;
    QLabel* lbl_tol_itax;
    QLabel* lbl_tol_net_salary;
    QLabel* lbl_tol_epfempr;
    QLabel* lbl_tol_socsoempr;
    QLabel* lbl_tol_sipempr;
    // The same twelve labels in the order of the totals.
    std::array<QLabel*, 12> total_labels() const;

public slots:
    // The opening listing (named with an underscore: QWidget::show opens the window).
    void show_();
    void search();
    void double_tap(int row);
    void save_treeview_to_excel();
    void importdata();

private:
    void set_total_label(QLabel* l, const QString& text);
};
