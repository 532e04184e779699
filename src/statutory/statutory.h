#pragma once
// The statutory window: each employee's statutory profile, the employer's numbers, and the
// month's check of the stored contributions against the schedules.
#include "data/session.h"
#include "kit/kit.h"
#include "kit/record_table.h"

#include "data/db.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "statutory/basics.h"
#include "statutory/month_check.h"
#include "statutory/profile_form.h"

#include <array>
#include <optional>
#include <vector>

class taxclaimsClass;

class statutoryClass : public ems::kit::ChildWindow {
    Q_OBJECT
public:
    // `session` is the signed-in user, named by the records of the two Saves.
    explicit statutoryClass(QWidget* parent, ems::Session session = {});

    // Profile frame.
    QGroupBox* profile_frame;
    QLineEdit* var_e_id;
    QPushButton* btn_profile_search;
    QLabel* lbl_name;
    QComboBox* var_citizenship;
    QComboBox* var_tax_resident;
    QComboBox* var_pcb_category;
    QLineEdit* var_children;
    QComboBox* var_disabled_self;
    QComboBox* var_disabled_spouse;
    QComboBox* var_employment_status;
    QComboBox* var_tax_borne;
    QLineEdit* var_passport_no;
    QLineEdit* var_country_code;
    QComboBox* var_socso_first_at_55;
    QComboBox* var_no_eis_before_57;
    QLineEdit* var_children_in_school_18;
    QLineEdit* var_children_higher_education_18;
    QLineEdit* var_children_disabled;
    QLineEdit* var_children_disabled_higher_education;
    QLabel* lbl_children_note;   // an older profile's plain count, read as children under 18
    QPushButton* btn_tax_claims; // the employee's TP1, TP3 and benefits, in a window of their own
    QPushButton* btn_profile_save;
    QPushButton* btn_details; // opens the employee's details window

    // Employer frame.
    QGroupBox* employer_frame;
    QLineEdit* var_lhdn_employer_no;
    QLineEdit* var_perkeso_employer_code;
    QLineEdit* var_ssm_no;
    QLineEdit* var_epf_employer_no;
    QComboBox* var_under_five;
    QLineEdit* var_branch_lhdn_no; // storeinfo's number, shown only
    QPushButton* btn_employer_save;

    // Month check. The frame keeps x 625 to 1010 free for the agency files' buttons.
    QGroupBox* check_frame;
    QComboBox* var_month;
    QLineEdit* var_year;
    QPushButton* btn_check;
    QCheckBox* chk_differences_only;
    QPushButton* btn_excel;
    // The agency files of the checked month (and CP8D of its year).
    QPushButton* btn_cp39;
    QPushButton* btn_perkeso;
    QPushButton* btn_epf;
    QPushButton* btn_cp8d;
    ems::kit::RecordTable* StatutoryTable;
    std::array<QLabel*, 14> lbl_totals{};
    // Beside the month check: whether the month checked is open or closed, and by whom.
    QLabel* lbl_month_state;

public slots:
    void search_profile();
    void save_profile();
    void load_employer();
    void save_employer();
    void check_month();
    void apply_filter();
    void save_treeview_to_excel();
    void save_cp39();
    void save_perkeso();
    void save_epf();
    void save_cp8d();
    void open_tax_claims();
    // The working of a month check row: its schedule amounts worked step by step, its stored
    // amounts beside them.
    void show_row_working(int row);

public:
    // The last tax claims window opened, for the tests.
    QPointer<taxclaimsClass> tax_claims_window;

private:
    void show_month_state(SQLite::Database& db, const std::string& month, const std::string& year);
    ems::Session session_;
    void show_defaults();
    void show_profile(const ems::statutory::ProfileTexts& p);
    // The Month and Year typed, or nothing after showing why they do not name a month.
    std::optional<ems::statutory::YearMonth> month_of_files();

    // The rows of the last check; "Differences only" filters them without reading again.
    std::vector<ems::statutory::MonthRow> rows_;
    bool checked_ = false;
    std::string checked_month_, checked_year_; // of rows_
};
