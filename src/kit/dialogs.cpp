#include "kit/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>

#include <iostream>

namespace ems {

namespace {

class QtDialogs final : public Dialogs {
public:
    void message(QWidget* parent, MessageKind kind, const QString& title,
                 const QString& text) override {
        switch (kind) {
        case MessageKind::Error:
            QMessageBox::critical(parent, title, text);
            break;
        case MessageKind::Question:
        case MessageKind::Information:
            QMessageBox::information(parent, title, text);
            break;
        }
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }
    QString open_file_name(QWidget* parent, const FileDialogSpec& spec) override {
        return QFileDialog::getOpenFileName(parent, spec.title, spec.directory, spec.filter);
    }
    QString save_file_name(QWidget* parent, const FileDialogSpec& spec) override {
        QFileDialog dlg(parent, spec.title, spec.directory, spec.filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(spec.default_suffix);
        if (!spec.suggested_name.isEmpty())
            dlg.selectFile(spec.suggested_name);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        return dlg.selectedFiles().first();
    }
    bool start_detached(const QString& program, const QStringList& arguments,
                        QString* error) override {
        return start_detached_in(program, arguments, QString(), error);
    }
    QString directory_name(QWidget* parent, const FileDialogSpec& spec) override {
        return QFileDialog::getExistingDirectory(parent, spec.title, spec.directory);
    }
    bool start_detached_in(const QString& program, const QStringList& arguments,
                           const QString& directory, QString* error) override {
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        if (!directory.isEmpty())
            p.setWorkingDirectory(directory);
        if (p.startDetached())
            return true;
        if (error)
            *error = p.errorString();
        return false;
    }
};

std::unique_ptr<Dialogs>& current() {
    static std::unique_ptr<Dialogs> d = std::make_unique<QtDialogs>();
    return d;
}

} // namespace

PrintedDialogs::PrintedDialogs() : out(&std::cout) {}

void PrintedDialogs::message(QWidget*, MessageKind, const QString& title, const QString& text) {
    ++messages;
    last_title = title;
    last_text = text;
    if (out && (print_successes || title != title_success))
        *out << "  [" << title.toStdString() << "] " << text.toStdString() << "\n";
}
bool PrintedDialogs::ask_yes_no(QWidget*, const QString&, const QString&) {
    return false;
}
QString PrintedDialogs::open_file_name(QWidget*, const FileDialogSpec&) {
    return open_name;
}
QString PrintedDialogs::save_file_name(QWidget*, const FileDialogSpec&) {
    return save_name;
}
bool PrintedDialogs::start_detached(const QString&, const QStringList&, QString*) {
    return starts;
}

QString Dialogs::directory_name(QWidget*, const FileDialogSpec&) {
    return {};
}

bool Dialogs::start_detached_in(const QString&, const QStringList&, const QString&,
                                QString* error) {
    if (error)
        *error = QStringLiteral("programs are not started here");
    return false;
}

QString PrintedDialogs::directory_name(QWidget*, const FileDialogSpec&) {
    return directory_answer;
}

bool PrintedDialogs::start_detached_in(const QString&, const QStringList&, const QString&,
                                       QString*) {
    return starts;
}

Dialogs& dialogs() {
    return *current();
}

std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> d) {
    auto old = std::move(current());
    current() = d ? std::move(d) : std::make_unique<QtDialogs>();
    return old;
}

void show_error(QWidget* parent, const QString& text) {
    dialogs().message(parent, MessageKind::Error, title_error, text);
}
void show_success(QWidget* parent, const QString& text) {
    dialogs().message(parent, MessageKind::Information, title_success, text);
}
void show_deleted(QWidget* parent, const QString& text) {
    dialogs().message(parent, MessageKind::Information, title_delete, text);
}
bool confirm(QWidget* parent, const QString& text) {
    return dialogs().ask_yes_no(parent, title_confirm, text);
}

QString catch_all_text(CatchAll kind, const QString& failure) {
    switch (kind) {
    case CatchAll::Standard:
        return QStringLiteral("Error due to : ") + failure;
    case CatchAll::Payslip: {
        QString t = failure;
        t.replace('{', QStringLiteral("%%")).replace('}', QStringLiteral("%%"));
        return QStringLiteral("Error due to: ") + t;
    }
    case CatchAll::PayslipProbe:
        return QStringLiteral("Error due to:  ") + failure;
    }
    return failure;
}

void show_failure(QWidget* parent, CatchAll kind, const std::exception& e) {
    show_error(parent, catch_all_text(kind, QString::fromUtf8(e.what())));
}

} // namespace ems
