#pragma once
// The Pay Run window: prepares the month's payslips of every employee at once, shows what holds
// a row back and what changed since last month, takes the clerk's entries and posts the ready
// rows together.
#include "data/session.h"
#include "kit/kit.h"
#include "kit/record_table.h"
#include "payrun/run.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <map>
#include <optional>
#include <string>

class payrunClass : public ems::kit::ChildWindow {
    Q_OBJECT
public:
    // `session` is the signed-in user, named by the records of Post and of standing pay.
    explicit payrunClass(QWidget* parent, ems::Session session = {});

    QComboBox* var_month;
    // A Bonus run: the month the bonus is paid with.
    QComboBox* var_paid_with;
    QLineEdit* var_year;
    QPushButton* btn_prepare;
    QPushButton* btn_post;
    QPushButton* btn_discard;
    QPushButton* btn_excel;
    QCheckBox* chk_exceptions_only;
    ems::kit::RecordTable* PayrunTable;
    QLabel* lbl_totals;
    QLabel* lbl_previous_totals;
    QLabel* lbl_notice;

    // The selected row's month entries, by entry name (see ems::payrun::entry_names).
    QLabel* lbl_selected;
    std::map<std::string, QLineEdit*> entries;
    QPushButton* btn_apply;
    QPushButton* btn_accept_defaults;
    // The selected row's standing pay.
    QLineEdit* var_standing_salary;
    QLineEdit* var_standing_allowance;
    QLineEdit* var_standing_deduction;
    QLineEdit* var_standing_zakat;
    QPushButton* btn_save_standing;
    QPushButton* btn_confirm_standing;
    QPushButton* btn_use_master;
    // Confirms the standing pay of every row the table shows.
    QPushButton* btn_confirm_all;
    // Closing the month shown, reopening it with the reason typed, and a second
    // administrator's approval of what waits.
    QPushButton* btn_close_month;
    QLineEdit* var_reopen_reason;
    QPushButton* btn_reopen;
    QPushButton* btn_approve;
    QCheckBox* chk_second_approval;
    QLabel* lbl_closed;
    // The pay date of the month and year shown, printed by its e-payslips, and its payment list.
    QLineEdit* var_pay_date;
    QPushButton* btn_save_pay_date;
    QPushButton* btn_payment_list;
    // The working of the selected draft row's statutory figures (statutory/working.h).
    QPushButton* btn_working;

    const ems::payrun::Run& run() const { return run_; }
    // The row of a code in the run, if any.
    const ems::payrun::RunRow* row_of(const std::string& code) const;
    // Selects the row of a code as a click on it does; false when the table does not show it.
    bool select(const std::string& code);

public slots:
    void prepare();
    void post();
    void discard();
    void apply_filter();
    void apply_entries();
    void accept_defaults();
    void save_standing();
    void confirm_standing();
    void use_master_salary();
    void confirm_all_standing();
    void save_treeview_to_excel();
    void close_month();
    void reopen_month();
    void approve();
    void set_second_approval(bool on);
    void save_pay_date();
    void write_payment_list();
    void show_working();

private:
    ems::Session session_;
    ems::payrun::Run run_;
    bool prepared_ = false;
    std::string selected_;
    std::vector<std::string> shown_codes_;
    void show_run();
    void show_selected();
    void row_clicked(int row);
    bool month_allowed();
    // The code of the selected row when it is a draft row.
    std::optional<std::string> selected_draft() const;
    // One entry of a draft row set and the row worked out again; false, the refusal shown.
    bool set_row_entry(SQLite::Database& db, const std::string& code, const std::string& name,
                       const std::string& value);
    // Runs a change of the selected row's standing pay, shows its refusal, prepares again.
    void change_standing(
        const std::function<std::optional<std::string>(SQLite::Database&, const std::string&)>& f);
    void finish_earlier_run();
    // Shows whether the month shown is closed and whether a second administrator approves.
    void show_closing();
    // The month and year shown when they are a month that can be closed; else the refusal shown.
    std::optional<std::pair<std::string, std::string>> closable_month();
    // The stored pay date of the month and year shown, in its field (empty when none).
    void show_pay_date();
};
