#pragma once
// Dialogs for tests: records every message and answers questions and file dialogs from queues.
#include "kit/dialogs.h"

#include <QPointer>

#include <deque>
#include <functional>
#include <vector>

namespace ems::test {

struct Shown {
    QPointer<QWidget> parent;
    QWidget* parent_at_show = nullptr;
    MessageKind kind;
    QString title;
    QString text;
};

struct Launch {
    QString program;
    QStringList arguments;
    QString directory = QString(); // empty: the current one
};

class ScriptedDialogs : public Dialogs {
public:
    void message(QWidget* parent, MessageKind kind, const QString& title,
                 const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    QString open_file_name(QWidget* parent, const FileDialogSpec& spec) override;
    QString save_file_name(QWidget* parent, const FileDialogSpec& spec) override;
    bool start_detached(const QString& program, const QStringList& arguments,
                        QString* error) override;
    // Answered from file_names, as the file dialogs are.
    QString directory_name(QWidget* parent, const FileDialogSpec& spec) override;
    bool start_detached_in(const QString& program, const QStringList& arguments,
                           const QString& directory, QString* error) override;

    // Every message and question, in order (questions have kind Question).
    std::vector<Shown> shown;
    std::deque<bool> answers;       // for ask_yes_no; an unexpected question fails the test
    std::deque<QString> file_names; // for the file dialogs; empty text means cancel
    std::vector<FileDialogSpec> file_dialogs;
    std::vector<Launch> launches;
    bool launch_succeeds = true;
    QString launch_error = QStringLiteral("could not start");
    // Called while each message or question is shown, to look at the world at that moment.
    std::function<void(const Shown&)> on_show;

    // The texts shown, for compact assertions.
    std::vector<QString> texts() const;
    const Shown& last() const;
    void reset() { shown.clear(); }

private:
    // The next of file_names, for a dialog of `kind`; a dialog not scripted fails the test.
    QString next_file_name(const char* kind, const FileDialogSpec& spec);
};

// Installs a ScriptedDialogs for the lifetime of the object.
class DialogScope {
public:
    DialogScope();
    ~DialogScope();
    ScriptedDialogs& operator*() { return *dialogs_; }
    ScriptedDialogs* operator->() { return dialogs_; }

private:
    ScriptedDialogs* dialogs_;
    std::unique_ptr<Dialogs> previous_;
};

} // namespace ems::test
