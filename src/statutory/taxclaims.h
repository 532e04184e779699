#pragma once
// The tax claims window of one employee, opened from the statutory profile: the earlier
// employers' figures of a year (TP3), and a month's TP1 claims by the year's categories with
// their yearly limits, TP1 zakat, benefits in kind and living accommodation.
#include "data/session.h"
#include "kit/kit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

class taxclaimsClass : public ems::kit::ChildWindow {
    Q_OBJECT
public:
    taxclaimsClass(QWidget* parent, std::string e_id, const std::string& name,
                   ems::Session session = {});

    QLabel* lbl_employee;
    QLineEdit* var_year;
    QComboBox* var_month;
    QPushButton* btn_show;

    // TP3 frame.
    QGroupBox* tp3_frame;
    QLineEdit* var_tp3_remuneration;
    QLineEdit* var_tp3_epf;
    QLineEdit* var_tp3_pcb;
    QLineEdit* var_tp3_zakat;
    QLineEdit* var_tp3_tp1;
    QPushButton* btn_tp3_save;

    // The month's frames: the TP1 categories of the year, one row each, then zakat and benefits.
    QGroupBox* tp1_frame;
    struct CategoryRow {
        std::string id;
        QLabel* label;
        QLabel* limit;
        QLabel* other_months; // claimed in the year's other months
        QLineEdit* amount;
    };
    std::vector<CategoryRow> categories;
    QGroupBox* benefits_frame;
    QLineEdit* var_zakat;
    QLineEdit* var_benefits_in_kind;
    QLineEdit* var_accommodation;
    QPushButton* btn_month_save;

public slots:
    void show_claims();
    void save_tp3();
    void save_month();

private:
    std::string e_id_;
    ems::Session session_;
    int shown_year_ = 0;
    // The year and month typed, or none after saying why not.
    bool read_year(int& year);
    void build_categories(int year);
};
