#pragma once
// The employee's details window, opened from the statutory window's profile frame: the date of
// birth, the e-mail address for e-payslips and the bank account the salary is paid into, with
// the profile's passport and country shown beside them. The rules live in employee_details.h.
#include "data/session.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <string>

class detailsClass : public QWidget {
    Q_OBJECT
public:
    // `code` is the employee code typed in the statutory window; its details are shown at once
    // when it is given.
    detailsClass(QWidget* parent, ems::Session session, const std::string& code = {});

    QLineEdit* var_e_id;
    QPushButton* btn_search;
    QLabel* lbl_name;
    QLineEdit* var_dob;
    QLineEdit* var_payslip_email;
    QComboBox* var_bank;
    QLineEdit* var_account_no;
    QLabel* lbl_passport; // the statutory profile's passport and country, shown only
    QPushButton* btn_save;

public slots:
    void search();
    void save();

private:
    ems::Session session_;
};
