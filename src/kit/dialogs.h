#pragma once
// Every message box, file dialog and the print launcher go through this interface, so that
// tests can answer them and check what was asked.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <iosfwd>
#include <memory>

namespace ems {

enum class MessageKind { Error, Information, Question };

inline const QString title_error = QStringLiteral("Error");
inline const QString title_success = QStringLiteral("Success");
inline const QString title_confirm = QStringLiteral("Confirm");
inline const QString title_delete = QStringLiteral("Delete");

struct FileDialogSpec {
    QString title;
    QString default_suffix; // without the dot, e.g. "xlsx"
    QString filter;         // Qt form: "Excel (*.xlsx)"
    // The file name a save dialog offers, e.g. as an agency names it.
    QString suggested_name = QString();
    // Where the dialog starts; empty: the current directory.
    QString directory = QString();
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void message(QWidget* parent, MessageKind kind, const QString& title,
                         const QString& text) = 0;
    // A yes/no question; true for "Yes".
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // The chosen file name, or an empty text when cancelled.
    virtual QString open_file_name(QWidget* parent, const FileDialogSpec& spec) = 0;
    virtual QString save_file_name(QWidget* parent, const FileDialogSpec& spec) = 0;
    // Starts a program detached, without a shell. False with a reason when it could not start.
    virtual bool start_detached(const QString& program, const QStringList& arguments,
                                QString* error) = 0;
    // A directory to work in (it may be made new in the dialog), or an empty text when
    // cancelled. Where no one can choose, it is cancelled.
    virtual QString directory_name(QWidget* parent, const FileDialogSpec& spec);
    // start_detached() with `directory` as the program's working directory. Where programs are
    // not started for real, nothing starts and the reason says so.
    virtual bool start_detached_in(const QString& program, const QStringList& arguments,
                                   const QString& directory, QString* error);
};

// Dialogs for tools and benchmarks that drive windows with nobody at the screen: each message
// is printed as "  [Title] text" to `out` (nothing when it is null) and kept; a question is
// answered No; the file dialogs answer with the names set here (empty: cancelled); starting a
// program starts nothing and reports `starts`.
class PrintedDialogs : public Dialogs {
public:
    PrintedDialogs(); // prints to the standard output

    std::ostream* out;
    bool print_successes = true; // false: messages titled "Success" are only kept
    QString open_name;
    QString save_name;
    QString directory_answer;
    bool starts = false;

    int messages = 0; // how many were shown
    QString last_title;
    QString last_text;

    void message(QWidget* parent, MessageKind kind, const QString& title,
                 const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    QString open_file_name(QWidget* parent, const FileDialogSpec& spec) override;
    QString save_file_name(QWidget* parent, const FileDialogSpec& spec) override;
    bool start_detached(const QString& program, const QStringList& arguments,
                        QString* error) override;
    QString directory_name(QWidget* parent, const FileDialogSpec& spec) override;
    bool start_detached_in(const QString& program, const QStringList& arguments,
                           const QString& directory, QString* error) override;
};

// The dialogs in use: real Qt dialogs unless replaced.
Dialogs& dialogs();
// Replaces the dialogs (tests); returns the previous ones.
std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> d);

// Shorthands with the program's titles.
void show_error(QWidget* parent, const QString& text);
void show_success(QWidget* parent, const QString& text);
void show_deleted(QWidget* parent, const QString& text);
bool confirm(QWidget* parent, const QString& text);

// The catch-all prefixes.
enum class CatchAll {
    Standard,     // "Error due to : "
    Payslip,      // "Error due to: ", braces in the text shown as "%%"
    PayslipProbe, // "Error due to:  "
};
QString catch_all_text(CatchAll kind, const QString& failure);
void show_failure(QWidget* parent, CatchAll kind, const std::exception& e);

// Runs an action inside its catch-all; false when it failed (the message was shown).
template <class F> bool guarded(QWidget* parent, CatchAll kind, F&& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        show_failure(parent, kind, e);
        return false;
    }
}

} // namespace ems
