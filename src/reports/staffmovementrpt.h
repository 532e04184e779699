#pragma once
// Staff movement: how many employees are on the staff, and how many joined and resigned in a
// year.
#include "kit/kit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class staffmovementrptClass : public ems::kit::ChildWindow {
    Q_OBJECT
public:
    explicit staffmovementrptClass(QWidget* parent);

    QComboBox* var_searchby; // its choice changes nothing
    QLineEdit* var_searchtxt;
    QPushButton* btn_search;
    QLabel* lbl_existing;
    QLabel* lbl_newly_join;
    QLabel* lbl_resigned;

public slots:
    // A text that is not a year number, or a failure of the database, does nothing at all:
    // this window has no message.
    void search();
};
