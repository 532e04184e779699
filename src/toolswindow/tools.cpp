#include "toolswindow/tools.h"

#include "backup/backup.h"
#include "check/check.h"
#include "epayslips/payment_list.h"
#include "epayslips/payslips.h"
#include "kit/dialogs.h"
#include "kit/progress.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>

#include <optional>
#include <stdexcept>

using namespace ems;
using namespace ems::toolswindow;
namespace fs = std::filesystem;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString joined(const std::vector<std::string>& codes) {
    QStringList out;
    for (const auto& c : codes)
        out << qs(c);
    return out.join(QStringLiteral(", "));
}

QString plural(size_t n, const QString& word) {
    return QString::number(n) + QStringLiteral(" ") + word + (n == 1 ? QString() : "s");
}

std::uint64_t total_rows(const backup::Manifest& m) {
    std::uint64_t n = 0;
    for (const auto& [name, rows] : m.tables)
        n += static_cast<std::uint64_t>(rows);
    return n;
}

// "ems.db (7 tables, 52 rows) and 8 files from version 10.0.0, made ..."
QString manifest_text(const backup::Manifest& m) {
    return QStringLiteral("ems.db (%1, %2) and %3 from version %4, made %5")
        .arg(plural(m.tables.size(), QStringLiteral("table")),
             plural(total_rows(m), QStringLiteral("row")),
             plural(m.files.empty() ? 0 : m.files.size() - 1, QStringLiteral("file")),
             qs(m.version), qs(m.created));
}

const QString keep_advice = QStringLiteral(
    "Keep the chain head outside this computer (on paper, or with the archive on another disk): "
    "Check the Data with it shows whether today's audit trail still passes through it.");

} // namespace

toolsClass::toolsClass(QWidget* parent, Session session)
    : kit::ChildWindow(parent), session_(std::move(session)), workdir_(fs::current_path()) {
    kit::place_window(this, 1040, 640, 220, 60);
    kit::title_bar(this, QStringLiteral("Tools"), 50, 0, 940);

    QGroupBox* b = kit::titled_frame(this, QStringLiteral("Backup"), 10, 40, 500, 190);
    btn_backup = kit::button(b, QStringLiteral("Backup..."), kit::colour_save, 10, 25, 150, 30, 12);
    btn_check_backup = kit::button(b, QStringLiteral("Check a Backup..."), kit::colour_search, 170,
                                   25, 150, 30, 12);
    btn_restore =
        kit::button(b, QStringLiteral("Restore..."), kit::colour_clear, 330, 25, 150, 30, 12);
    kit::label(b, QStringLiteral("Chain head"), 10, 68, 12);
    txt_head = kit::entry(b, 100, 65, 300, 10);
    txt_head->setReadOnly(true);
    kit::label(b, QStringLiteral("Seal"), 10, 100, 12);
    txt_seal = kit::entry(b, 100, 97, 300, 10);
    txt_seal->setReadOnly(true);
    btn_copy = kit::button(b, QStringLiteral("Copy"), kit::colour_clear, 410, 65, 70, 62, 12);
    btn_copy->setEnabled(false);
    lbl_keep = kit::label(b, keep_advice, 10, 132, 10, 480, 50);
    lbl_keep->setWordWrap(true);

    QGroupBox* c = kit::titled_frame(this, QStringLiteral("Check the Data"), 10, 240, 500, 110);
    kit::label(c, QStringLiteral("Chain head of a backup (may be left empty)"), 10, 25, 12);
    var_since = kit::entry(c, 10, 50, 480, 10);
    btn_check_data =
        kit::button(c, QStringLiteral("Check the Data"), kit::colour_search, 10, 75, 150, 28, 12);

    QGroupBox* e = kit::titled_frame(this, QStringLiteral("E-payslips"), 520, 40, 510, 350);
    kit::label(e, QStringLiteral("Month"), 10, 25, 12);
    QStringList months;
    for (const char* m : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                          "Nov", "Dec", "Bonus"})
        months << QString::fromLatin1(m);
    var_month = kit::combo(e, months, 70, 22, 90, 12);
    var_month->setCurrentIndex(QDate::currentDate().month() - 1);
    kit::label(e, QStringLiteral("Year"), 180, 25, 12);
    var_year = kit::entry(e, 220, 22, 70, 12);
    var_year->setText(QString::number(QDate::currentDate().year()));
    kit::label(e, QStringLiteral("Folder"), 10, 57, 12);
    var_folder = kit::entry(e, 70, 54, 330, 12);
    btn_folder =
        kit::button(e, QStringLiteral("Choose..."), kit::colour_clear, 410, 52, 90, 28, 12);
    int y = 88;
    for (const PayslipOption& o : payslip_options()) {
        if (o.text) {
            kit::label(e, o.label, 10, y + 3, 12);
            QLineEdit* entry = kit::entry(e, 200, y, 300, 12);
            entry->setPlaceholderText(o.placeholder);
            option_controls.push_back(entry);
        } else {
            auto* box = new QCheckBox(o.label, e);
            box->setFont(kit::font(kit::child_font_family, 12));
            box->move(10, y);
            box->adjustSize();
            option_controls.push_back(box);
        }
        y += 28;
    }
    lbl_mail = kit::label(e, QString(), 10, y + 4, 10, 490, 34);
    lbl_mail->setWordWrap(true);
    kit::label(e, QStringLiteral("Mail password"), 10, y + 45, 12);
    var_password = kit::entry(e, 130, y + 42, 200, 12);
    kit::mask_entry(var_password);
    btn_make = kit::button(e, QStringLiteral("Make"), kit::colour_save, 10, y + 75, 110, 30, 12);
    btn_send = kit::button(e, QStringLiteral("Send"), kit::colour_search, 130, y + 75, 110, 30, 12);
    btn_resend =
        kit::button(e, QStringLiteral("Resend"), kit::colour_delete, 250, y + 75, 110, 30, 12);

    results = new QTableWidget(0, 3, this);
    results->setGeometry(10, 400, 1020, 230);
    results->setHorizontalHeaderLabels(
        {QStringLiteral("Item"), QStringLiteral("Result"), QStringLiteral("Detail")});
    results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results->horizontalHeader()->setStretchLastSection(true);
    results->setColumnWidth(0, 160);
    results->setColumnWidth(1, 120);
    results->verticalHeader()->hide();

    lbl_mail->setText(mail_settings_text(workdir_));
    show_pay_date();

    connect(btn_backup, &QPushButton::clicked, this, &toolsClass::backup);
    connect(btn_check_backup, &QPushButton::clicked, this, &toolsClass::check_backup);
    connect(btn_restore, &QPushButton::clicked, this, &toolsClass::restore);
    connect(btn_copy, &QPushButton::clicked, this, &toolsClass::copy_head);
    connect(btn_check_data, &QPushButton::clicked, this, &toolsClass::check_data);
    connect(btn_folder, &QPushButton::clicked, this, &toolsClass::choose_folder);
    connect(btn_make, &QPushButton::clicked, this, &toolsClass::make_payslips);
    connect(btn_send, &QPushButton::clicked, this, &toolsClass::send_payslips);
    connect(btn_resend, &QPushButton::clicked, this, &toolsClass::resend_payslips);
    connect(var_month, &QComboBox::currentTextChanged, this, &toolsClass::show_pay_date);
    connect(var_year, &QLineEdit::textChanged, this, &toolsClass::show_pay_date);
}

void toolsClass::show_pay_date() {
    for (size_t i = 0; i < payslip_options().size(); ++i)
        if (payslip_options()[i].pay_date)
            if (auto* entry = qobject_cast<QLineEdit*>(option_controls[i]))
                entry->setPlaceholderText(
                    pay_date_placeholder(workdir_, var_month->currentText().toStdString(),
                                         var_year->text().trimmed().toStdString()));
}

void toolsClass::step(const std::string& name) const {
    if (step_hook)
        step_hook(name);
}

void toolsClass::show_rows(const std::vector<ResultRow>& rows) {
    results->setRowCount(0);
    for (const ResultRow& r : rows) {
        const int at = results->rowCount();
        results->insertRow(at);
        results->setItem(at, 0, new QTableWidgetItem(r.item));
        results->setItem(at, 1, new QTableWidgetItem(r.result));
        auto* detail = new QTableWidgetItem(r.detail);
        detail->setToolTip(r.detail); // long replies and paths run past the column
        results->setItem(at, 2, detail);
    }
}

void toolsClass::show_stopped(const QString& item, const QString& cancelled_job,
                              const QString& failure, const QString& nothing_done) {
    if (!cancelled_job.isEmpty()) {
        show_rows({{item, QStringLiteral("cancelled"), nothing_done}});
        dialogs().message(this, MessageKind::Information, QStringLiteral("Cancelled"),
                          QStringLiteral("The ") + cancelled_job +
                              QStringLiteral(" was cancelled; ") + nothing_done +
                              QStringLiteral("."));
        return;
    }
    show_rows({{item, QStringLiteral("failed"), failure}});
    show_error(this, failure + QStringLiteral("; ") + nothing_done);
}

void toolsClass::backup() {
    FileDialogSpec spec{QStringLiteral("Backup"), QStringLiteral("zip"),
                        QStringLiteral("Zip archive (*.zip)"),
                        suggested_backup_name(QDate::currentDate())};
    spec.directory = qs(backup_start_directory(workdir_, QDir::homePath().toStdString()).string());
    const QString archive = dialogs().save_file_name(this, spec);
    if (archive.isEmpty())
        return;
    kit::Progress progress(this, QStringLiteral("Taking the snapshot of the database..."),
                           progress_delay);
    progress.allow_cancel(QStringLiteral("Stopping the backup..."));
    kit::WorkerReport& report = progress.worker();
    backup::BackupOptions o;
    o.after_snapshot = [&] {
        step("snapshot taken");
        report.stop_if_cancelled();
        report.set_text(QStringLiteral("Reading the files..."));
    };
    o.after_unlock = [&] {
        report.set_text(QStringLiteral("Checking the snapshot and writing the archive..."));
        step("checking");
        report.stop_if_cancelled();
    };
    o.before_commit = [&] {
        step("archive written");
        report.stop_if_cancelled();
    };
    const fs::path target = archive.toStdString();
    backup::BackupResult r;
    try {
        r = progress.in_worker([&] { return backup::make_backup(workdir_, target, o); });
    } catch (const kit::Cancelled&) {
        return show_stopped(archive, QStringLiteral("backup"), QString(),
                            QStringLiteral("no archive was written"));
    } catch (const std::exception& e) {
        return show_stopped(archive, QString(), qs(e.what()),
                            QStringLiteral("no archive was written"));
    }
    txt_head->setText(qs(r.manifest.chain_head));
    txt_seal->setText(qs(r.seal));
    txt_head->setCursorPosition(0);
    txt_seal->setCursorPosition(0);
    btn_copy->setEnabled(true);
    std::vector<ResultRow> rows = {
        {QString::fromStdString(target.filename().string()), QStringLiteral("written"),
         manifest_text(r.manifest) +
             QStringLiteral("; the snapshot passes integrity_check and the archive matches its "
                            "manifest")}};
    for (const auto& l : r.left_out)
        rows.push_back({qs(l), QStringLiteral("left out"), QStringLiteral("not a plain file")});
    show_rows(rows);
    show_success(this,
                 QStringLiteral("Backed up to ") + archive +
                     (r.manifest.chain_head.empty()
                          ? QString()
                          : QStringLiteral(".\nAudit chain head: ") + qs(r.manifest.chain_head)) +
                     QStringLiteral("\n") + keep_advice);
}

void toolsClass::copy_head() {
    QApplication::clipboard()->setText(QStringLiteral("audit chain head ") + txt_head->text() +
                                       QStringLiteral("\nseal ") + txt_seal->text());
}

void toolsClass::check_backup() {
    const QString archive =
        dialogs().open_file_name(this, {QStringLiteral("Check a Backup"), QStringLiteral("zip"),
                                        QStringLiteral("Zip archive (*.zip)")});
    if (archive.isEmpty())
        return;
    kit::Progress progress(this, QStringLiteral("Checking ") + archive + QStringLiteral("..."),
                           progress_delay);
    try {
        const backup::Manifest m =
            progress.in_worker([&] { return backup::check_archive(archive.toStdString()); });
        std::vector<ResultRow> rows = {
            {archive, QStringLiteral("sound"),
             manifest_text(m) + QStringLiteral("; every file matches the manifest and the "
                                               "database passes integrity_check")}};
        if (!m.chain_head.empty())
            rows.push_back({QStringLiteral("chain head"), QString(), qs(m.chain_head)});
        show_rows(rows);
        show_success(this, archive + QStringLiteral(" is sound."));
    } catch (const std::exception& e) {
        show_rows({{archive, QStringLiteral("damaged"), qs(e.what())}});
        show_error(this, qs(e.what()));
    }
}

void toolsClass::restore() {
    const QString archive =
        dialogs().open_file_name(this, {QStringLiteral("Restore a Backup"), QStringLiteral("zip"),
                                        QStringLiteral("Zip archive (*.zip)")});
    if (archive.isEmpty())
        return;
    FileDialogSpec spec{QStringLiteral("Restore into an empty or new folder"), {}, {}};
    spec.directory = qs(workdir_.parent_path().string());
    const QString dir = dialogs().directory_name(this, spec);
    if (dir.isEmpty())
        return;
    // The working directory is never restored over, however it is named.
    std::error_code ec;
    if (fs::exists(dir.toStdString(), ec) && fs::equivalent(dir.toStdString(), workdir_, ec)) {
        show_error(this, QStringLiteral("A backup is never restored over the working directory "
                                        "in use; choose an empty or new folder."));
        return;
    }
    kit::Progress progress(this, QStringLiteral("Restoring ") + archive + QStringLiteral("..."),
                           progress_delay);
    progress.allow_cancel(QStringLiteral("Stopping the restore..."));
    kit::WorkerReport& report = progress.worker();
    // Up to the last check the restore is only staged beside the target: it can stop there.
    std::uint64_t staged = 0;
    const auto hook = [&](const std::string& name) {
        if (name == "file staged")
            report.set_text(
                QStringLiteral("Checking and staging the files: %1 done...").arg(++staged));
        else if (name == "checked")
            report.set_text(QStringLiteral("Every file checked; putting the folder in place..."));
        step(name);
        report.stop_if_cancelled();
    };
    backup::Manifest m;
    try {
        m = progress.in_worker([&] {
            return backup::restore_archive(archive.toStdString(), dir.toStdString(), hook);
        });
    } catch (const kit::Cancelled&) {
        return show_stopped(dir, QStringLiteral("restore"), QString(),
                            QStringLiteral("nothing was restored"));
    } catch (const std::exception& e) {
        return show_stopped(archive, QString(), qs(e.what()),
                            QStringLiteral("nothing was restored"));
    }
    show_rows({{dir, QStringLiteral("restored"),
                manifest_text(m) + QStringLiteral("; every file matched the manifest")}});
    show_success(this, QStringLiteral("Restored ") + archive + QStringLiteral(" into ") + dir +
                           QStringLiteral("."));
    // This copy keeps its own directory; the restored one gets a program of its own.
    if (!dialogs().ask_yes_no(this, title_confirm,
                              QStringLiteral("Start a second copy of the program in ") + dir +
                                  QStringLiteral("? This one keeps working in ") +
                                  qs(workdir_.string()) + QStringLiteral(".")))
        return;
    QString error;
    if (!dialogs().start_detached_in(QCoreApplication::applicationFilePath(), {}, dir, &error))
        show_error(this, QStringLiteral("The program could not be started in ") + dir +
                             QStringLiteral(": ") + error);
}

void toolsClass::check_data() {
    const std::string since = var_since->text().trimmed().toStdString();
    kit::Progress progress(this, QStringLiteral("Checking the data..."), progress_delay);
    try {
        const check::Report r = progress.in_worker([&] {
            return check::check_directory(workdir_.string(),
                                          since.empty() ? std::nullopt
                                                        : std::optional<std::string>(since));
        });
        show_rows(check_rows(r));
        if (r.findings.empty())
            show_success(this, QStringLiteral("The data is sound."));
        else
            show_error(this, plural(r.findings.size(), QStringLiteral("finding")) +
                                 QStringLiteral(": see the list."));
    } catch (const std::exception& e) {
        show_rows({{qs(workdir_.string()), QStringLiteral("failed"), qs(e.what())}});
        show_error(this, qs(e.what()));
    }
}

void toolsClass::choose_folder() {
    FileDialogSpec spec{QStringLiteral("Folder for the e-payslips"), {}, {}};
    spec.directory = qs(workdir_.parent_path().string());
    const QString dir = dialogs().directory_name(this, spec);
    if (!dir.isEmpty())
        var_folder->setText(dir);
}

void toolsClass::make_payslips() {
    run_payslips(false, false);
}

void toolsClass::send_payslips() {
    run_payslips(true, false);
}

void toolsClass::resend_payslips() {
    run_payslips(true, true);
}

void toolsClass::run_payslips(bool send, bool resend) {
    const std::string month = var_month->currentText().toStdString();
    const std::string year = var_year->text().trimmed().toStdString();
    const QString folder = var_folder->text().trimmed();
    // Asked for each sending and forgotten at once, whatever happens next.
    const std::string password = var_password->text().toStdString();
    var_password->clear();
    if (year.empty() || folder.isEmpty()) {
        show_error(this,
                   QStringLiteral("Choose the month, type the year and choose a folder first."));
        return;
    }
    PayslipChoices choices;
    payslips::Options& options = choices.options;
    for (size_t i = 0; i < payslip_options().size(); ++i) {
        QWidget* c = option_controls[i];
        QString value;
        if (auto* box = qobject_cast<QCheckBox*>(c))
            value = box->isChecked() ? QStringLiteral("1") : QString();
        else if (auto* entry = qobject_cast<QLineEdit*>(c))
            value = entry->text();
        payslip_options()[i].apply(choices, value);
    }
    options.send = send;
    options.resend = resend;
    options.session = session_;
    if (send) {
        bool signs_in = false;
        lbl_mail->setText(mail_settings_text(workdir_, &signs_in));
        if (signs_in && password.empty()) {
            show_error(this, QStringLiteral("Type the mail server's password first; it is asked "
                                            "for each sending and never kept."));
            return;
        }
        options.mail_password = password;
        std::vector<std::string> before;
        if (!guarded(this, CatchAll::Standard,
                     [&] { before = already_sent(workdir_, month, year); }))
            return;
        if (!before.empty()) {
            const QString which = QStringLiteral("Already sent for ") + qs(month) +
                                  QStringLiteral(" ") + qs(year) + QStringLiteral(": ") +
                                  joined(before) + QStringLiteral(".\n");
            const QString what =
                resend ? QStringLiteral("Resend sends these again, with all the others. Go on?")
                       : QStringLiteral("Send sends only the others (Resend sends these again). "
                                        "Go on?");
            if (!dialogs().ask_yes_no(this, title_confirm, which + what))
                return;
        }
    }
    kit::Progress progress(this,
                           QStringLiteral("Making the payslips for ") + qs(month) +
                               QStringLiteral(" ") + qs(year) + QStringLiteral("..."),
                           progress_delay);
    kit::WorkerReport& report = progress.worker();
    if (send) {
        progress.allow_cancel(QStringLiteral("Stopping after the message now going..."));
        options.before_message = [&](const std::string& code, size_t index, size_t count) {
            report.set_text(QStringLiteral("Sending the payslip of ") + qs(code) +
                            QStringLiteral("..."));
            report.advance(index, count);
            step("sending " + code);
            return !report.cancel_requested();
        };
    }
    try {
        // The payment list follows the slips; its refusal is listed, the slips stand.
        std::optional<epayslips::PaymentList> list;
        QString list_refusal;
        const payslips::Result r = progress.in_worker([&] {
            payslips::Result made =
                payslips::write_payslips(workdir_, month, year, folder.toStdString(), options);
            if (choices.payment_list) {
                try {
                    list = epayslips::write_payment_list(workdir_, month, year,
                                                         folder.toStdString(), options.replace);
                } catch (const std::exception& e) {
                    list_refusal = qs(e.what());
                }
            }
            return made;
        });
        std::vector<ResultRow> rows = payslip_rows(r, send);
        if (list)
            for (ResultRow& row : payment_list_rows(*list, folder.toStdString()))
                rows.push_back(std::move(row));
        if (!list_refusal.isEmpty())
            rows.push_back(
                {QStringLiteral("payment list"), QStringLiteral("refused"), list_refusal});
        show_rows(rows);
        QString text = QStringLiteral("Wrote ") +
                       plural(r.written.size(), QStringLiteral("payslip")) +
                       QStringLiteral(" for ") + qs(month) + QStringLiteral(" ") + qs(year) +
                       QStringLiteral(" into ") + folder + QStringLiteral(".");
        if (send)
            text += QStringLiteral(" Sent ") + QString::number(r.mail.sent.size()) +
                    QStringLiteral(", not sent ") +
                    QString::number(r.mail.skipped.size() + r.mail.changed.size() +
                                    r.mail.failed.size()) +
                    QStringLiteral(", already sent ") +
                    QString::number(r.mail.already_sent.size()) +
                    (r.mail.unknown.empty() ? QString()
                                            : QStringLiteral(", may have been sent ") +
                                                  QString::number(r.mail.unknown.size())) +
                    QStringLiteral(".");
        if (list)
            text += QStringLiteral(" The payment list holds %1.")
                        .arg(plural(static_cast<size_t>(list->count), QStringLiteral("payment")));
        // A message that may have gone is no success: the clerk has to find out.
        const bool whole = r.skipped.empty() && r.mail.skipped.empty() && r.mail.failed.empty() &&
                           r.mail.changed.empty() && r.mail.unknown.empty() &&
                           r.mail.stopped.empty() && list_refusal.isEmpty() &&
                           (!list || list->to_mend.empty());
        if (whole)
            show_success(this, text);
        else
            show_error(this, text + QStringLiteral(" See the list for the others."));
    } catch (const std::exception& e) {
        show_rows({{folder, QStringLiteral("failed"), qs(e.what())}});
        show_error(this, qs(e.what()));
    }
}
