#pragma once
// The payslip window: an employee's master details and contributions, the month's figures,
// the net salary and slip text, a small calculator, saving, the employee picker and printing.
#include "data/session.h"
#include "payslip/records.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ems::statutory {
struct FillInputs;
struct SlipComputation;
} // namespace ems::statutory

class EmployeeSystem : public QWidget {
    Q_OBJECT
public:
    // `session` is the signed-in user, named by the records of Save and Update.
    explicit EmployeeSystem(QWidget* parent, ems::Session session = {});

    // The entries by the column they stand for (all but month, address and the hidden ones).
    std::map<int, QLineEdit*> fields;
    QLineEdit* field(int column) const { return fields.at(column); }
    QComboBox* cmb_month;
    QPlainTextEdit* txt_address;
    QPlainTextEdit* txt_salary_receipt;

    QPushButton* btn_search;
    QPushButton* btn_calculate;
    QPushButton* btn_save;
    QPushButton* btn_clear;
    QPushButton* btn_update;
    QPushButton* btn_delete;
    QPushButton* btn_print;
    QPushButton* btn_all;
    QPushButton* btn_logout;
    // Fills the six contribution entries from the statutory schedules.
    QPushButton* btn_statutory;
    // Opens the working of the statutory figures: of the last fill, or of a loaded payslip.
    QPushButton* btn_working;

    // The calculator: its display, its keys by label, and the expression built from the keys.
    QLineEdit* txt_display;
    std::map<QString, QPushButton*> keys;
    QString var_operator;

    // The notice line: what stopped without a message box (Calculate, Print), and what the
    // Statutory button's fill worked from, shown whole until the next fill or Clear.
    QLabel* lbl_notice;

    // A value without a widget (status, t_days, absent_days, medical, pf, zakat), as shown.
    QString hidden(int column) const { return QString::fromStdString(hidden_.at(column)); }

public slots:
    void search();
    void calculate();
    void add();
    void update();
    void clear();
    void print();
    void employee_frame();
    void logout();
    void statutory();
    void working();

private:
    ems::Session session_;
    QString statutory_notice_; // the last fill's notice, kept until the next fill or Clear
    void check_connection();
    void doupdate(SQLite::Database& db, const ems::payslip::Row& row);
    void press_key(const QString& key);
    void equals();
    void set_values(const ems::payslip::Row& row);
    ems::payslip::Row form_row() const;
    ems::payslip::SlipInputs slip_inputs() const;
    bool save_allowed();
    void show_loaded_state();
    void notice(const QString& text);

    // As stored: they are written back as they were loaded.
    std::map<int, std::string> hidden_;
    // The employee row last loaded (or written by Update), which the next Update checks.
    std::optional<ems::LoadedRow> loaded_;
    // What the Statutory button last put into the SOCSO entry, with its SKBBK part.
    std::optional<ems::payslip::SocsoSplit> statutory_split_;
    // That split while the SOCSO entry still holds its text, for Save and Update to record.
    std::optional<ems::payslip::SocsoSplit> split_to_record() const;
    // The payslip's entries as the statutory fill reads them.
    ems::statutory::FillInputs fill_inputs() const;
    // What the last Statutory fill computed, until the next load or Clear.
    std::shared_ptr<const ems::statutory::SlipComputation> last_fill_;
};
