#include "screens.h"
#include "story.h"

#include "payslip/employee.h"
#include "payslip/employee_picker.h"
#include "payslip/working_window.h"

namespace {

using namespace ems::screens;
using namespace ems::payslip;

Register payslip_new("payslip",
                     [](QWidget* owner) -> QWidget* { return new EmployeeSystem(owner); });

Register picker("employee_picker", [](QWidget* owner) -> QWidget* {
    reach(Step::employee_added);
    auto* w = new EmployeeSystem(owner);
    return new EmployeePicker(w);
});

// The new employee fetched and the guide's month chosen.
EmployeeSystem* new_employee_of_the_month(QWidget* owner) {
    reach(Step::employee_added);
    auto* w = new EmployeeSystem(owner);
    type(w->field(e_id), "R004");
    w->btn_search->click();
    w->cmb_month->setCurrentText(slip_month);
    type(w->field(year), slip_year);
    return w;
}

// The new employee fetched, the month's figures typed (the overtime worked out on the
// calculator first) and Calculate pressed, before Update.
Register payslip_calculated("payslip_calculated", [](QWidget* owner) -> QWidget* {
    auto* w = new_employee_of_the_month(owner);
    for (const char* k : {"1", "0", "*", "1", "5", "="})
        w->keys.at(k)->click();
    type(w->field(overtime), w->txt_display->text());
    w->btn_calculate->click();
    return w;
});

// The same payslip's contributions and PCB filled by Statutory, then its Working window.
Register working("working", [](QWidget* owner) -> QWidget* {
    auto* w = new_employee_of_the_month(owner);
    w->btn_statutory->click();
    w->btn_working->click();
    const auto opened = w->findChildren<WorkingWindow*>();
    if (opened.empty())
        return w;
    // Scrolled to the PCB, the figure clerks are asked about most.
    QPlainTextEdit* text = opened.back()->txt_working;
    text->moveCursor(QTextCursor::End);
    text->find(QString::fromUtf8("ΣY, the remuneration"), QTextDocument::FindBackward);
    QTextCursor at = text->textCursor();
    at.clearSelection();
    text->setTextCursor(at);
    return opened.back();
});

} // namespace
