#pragma once
// The Tools window: backup, check and restore of the working directory, the check of the data
// and the month's e-payslips, through the same functions as the command-line tools. Each job
// runs on another thread under the kit's progress dialog.
#include "data/session.h"
#include "kit/kit.h"
#include "toolswindow/tools_jobs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class toolsClass : public ems::kit::ChildWindow {
    Q_OBJECT
public:
    toolsClass(QWidget* parent, ems::Session session);

    QPushButton* btn_backup;
    QPushButton* btn_check_backup;
    QPushButton* btn_restore;
    QLineEdit* txt_head; // the last backup's chain head
    QLineEdit* txt_seal; // and its seal
    QPushButton* btn_copy;
    QLabel* lbl_keep;

    QLineEdit* var_since;
    QPushButton* btn_check_data;

    QComboBox* var_month;
    QLineEdit* var_year;
    QLineEdit* var_folder;
    QPushButton* btn_folder;
    // One control per entry of ems::toolswindow::payslip_options(), in its order: a QCheckBox
    // or a QLineEdit.
    std::vector<QWidget*> option_controls;
    QLabel* lbl_mail;
    QLineEdit* var_password; // emptied after each sending, never kept
    QPushButton* btn_make;
    QPushButton* btn_send;
    QPushButton* btn_resend;

    QTableWidget* results;

    // Tests: how long a job runs before its dialog shows, and a call at each named step of a
    // job ("snapshot taken", "archive written", "file staged", "sending E001"), made on the
    // job's thread.
    std::chrono::milliseconds progress_delay{500};
    std::function<void(const std::string& step)> step_hook;

    // The working directory the program runs in, which no job changes.
    std::filesystem::path workdir() const { return workdir_; }

public slots:
    void backup();
    void check_backup();
    void restore();
    void check_data();
    void make_payslips();
    void send_payslips();
    void resend_payslips();
    void copy_head();
    void choose_folder();

private:
    void show_rows(const std::vector<ems::toolswindow::ResultRow>& rows);
    // A job that ended without its work: cancelled (the job's name given) or failed.
    void show_stopped(const QString& item, const QString& cancelled_job, const QString& failure,
                      const QString& nothing_done);
    void run_payslips(bool send, bool resend);
    // The pay date's placeholder for the month and year shown.
    void show_pay_date();
    void step(const std::string& name) const;

    ems::Session session_;
    std::filesystem::path workdir_;
};
