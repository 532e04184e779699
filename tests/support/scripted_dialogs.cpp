#include "scripted_dialogs.h"

#include <gtest/gtest.h>

namespace ems::test {

void ScriptedDialogs::message(QWidget* parent, MessageKind kind, const QString& title,
                              const QString& text) {
    shown.push_back({parent, parent, kind, title, text});
    if (on_show)
        on_show(shown.back());
}

bool ScriptedDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    shown.push_back({parent, parent, MessageKind::Question, title, text});
    if (on_show)
        on_show(shown.back());
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return false;
    }
    bool a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedDialogs::next_file_name(const char* kind, const FileDialogSpec& spec) {
    file_dialogs.push_back(spec);
    if (file_names.empty()) {
        ADD_FAILURE() << "unexpected " << kind << " dialog: " << spec.title.toStdString();
        return {};
    }
    QString f = file_names.front();
    file_names.pop_front();
    return f;
}

QString ScriptedDialogs::open_file_name(QWidget*, const FileDialogSpec& spec) {
    return next_file_name("open", spec);
}

QString ScriptedDialogs::save_file_name(QWidget*, const FileDialogSpec& spec) {
    return next_file_name("save", spec);
}

QString ScriptedDialogs::directory_name(QWidget*, const FileDialogSpec& spec) {
    return next_file_name("directory", spec);
}

bool ScriptedDialogs::start_detached_in(const QString& program, const QStringList& arguments,
                                        const QString& directory, QString* error) {
    launches.push_back({program, arguments, directory});
    if (!launch_succeeds && error)
        *error = launch_error;
    return launch_succeeds;
}

bool ScriptedDialogs::start_detached(const QString& program, const QStringList& arguments,
                                     QString* error) {
    return start_detached_in(program, arguments, QString(), error);
}

std::vector<QString> ScriptedDialogs::texts() const {
    std::vector<QString> out;
    for (const auto& s : shown)
        out.push_back(s.text);
    return out;
}

const Shown& ScriptedDialogs::last() const {
    static const Shown none{};
    if (shown.empty()) {
        ADD_FAILURE() << "no message was shown";
        return none;
    }
    return shown.back();
}

DialogScope::DialogScope() {
    auto d = std::make_unique<ScriptedDialogs>();
    dialogs_ = d.get();
    previous_ = set_dialogs(std::move(d));
}

DialogScope::~DialogScope() {
    set_dialogs(std::move(previous_));
}

} // namespace ems::test
