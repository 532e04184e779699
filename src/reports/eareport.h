#pragma once
// The EA form: one employee's payroll rows of a year with their totals, and the form filled
// into the template workbook and saved.
#include "kit/kit.h"
#include "kit/record_table.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

class eareportClass : public ems::kit::ChildWindow {
    Q_OBJECT
public:
    explicit eareportClass(QWidget* parent);

    QLineEdit* var_emp_id;
    QLineEdit* var_year;
    QLineEdit* var_no_siri;
    QLineEdit* var_cawangan;
    QLineEdit* var_tarikh;
    QLineEdit* var_nama_pegawai;
    QLineEdit* var_jawatan;
    QLineEdit* var_no_telefon;
    QPushButton* btn_search;
    QPushButton* btn_excel;
    ems::kit::RecordTable* PayrollTable;

    // Particulars, shown after an export.
    QLabel* lbl_nric;
    QLabel* lbl_itaxno;
    QLabel* lbl_epfno;
    QLabel* lbl_soscono;
    QLabel* lbl_co_name;
    // The thirteen total labels, left to right (basic, allowance, overtime, gross, deduction,
    // EPF, SOCSO, SIP, income tax, net salary, and the employer's EPF, SOCSO and SIP).
    std::array<QLabel*, 13> total_labels;

public slots:
    // The opening listing (named with an underscore: QWidget::show opens the window).
    void show_();
    void get_data(int row);
    // `to_excel` false: list and total ("Search"); true: then fill and save the form.
    void search(bool to_excel = false);
    void save_to_excel() { search(true); }
};
