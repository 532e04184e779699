#pragma once
// Helpers for driving the payslip window in tests.
#include "payslip/employee.h"
#include "support/workdir.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace ems::test {

inline EmployeeSystem* open_payslip() {
    auto* w = new EmployeeSystem(nullptr);
    w->show();
    return w;
}

// Types the text key by key; a character without a key of its own (é, U+FFFD) arrives as the
// text of a key event, as an input method delivers it.
inline void type(QLineEdit* e, const QString& text) {
    e->clear();
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(e, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Sets a field as the user would; read-only entries are set directly (as a pick does).
inline void set_field(EmployeeSystem* w, int column, const QString& text) {
    QLineEdit* e = w->field(column);
    if (e->isReadOnly())
        e->setText(text);
    else
        type(e, text);
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// A new payslip window with the employee of `code` loaded by Search.
inline EmployeeSystem* open_with_employee(const QString& code) {
    auto* w = open_payslip();
    set_field(w, payslip::e_id, code);
    w->btn_search->click();
    return w;
}

struct ButtonState {
    bool code_editable, save, update, print, delete_;
    bool operator==(const ButtonState&) const = default;
};

inline ButtonState state_of(EmployeeSystem* w) {
    return {!w->field(payslip::e_id)->isReadOnly(), w->btn_save->isEnabled(),
            w->btn_update->isEnabled(), w->btn_print->isEnabled(), w->btn_delete->isEnabled()};
}

inline std::ostream& operator<<(std::ostream& os, const ButtonState& s) {
    return os << "{code_editable " << s.code_editable << ", save " << s.save << ", update "
              << s.update << ", print " << s.print << ", delete " << s.delete_ << "}";
}

inline const ButtonState new_entry{true, true, false, false, false};
inline const ButtonState new_entry_saved{true, true, false, true, false};
inline const ButtonState loaded{false, false, true, true, false};

// Fills a new employee's form with the month's figures (everything else stays as it is).
inline void fill_new_employee(EmployeeSystem* w, const QString& code, const QString& name_text,
                              const QString& month, const QString& year, const QString& salary) {
    using namespace payslip;
    set_field(w, e_id, code);
    set_field(w, name, name_text);
    w->cmb_month->setCurrentText(month);
    set_field(w, payslip::year, year);
    set_field(w, basic_salary, salary);
}

} // namespace ems::test
