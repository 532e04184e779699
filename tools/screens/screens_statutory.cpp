#include "screens.h"
#include "story.h"

#include "statutory/details.h"
#include "statutory/statutory.h"

#include <stdexcept>

namespace {

using namespace ems::screens;

void press_expecting(QPushButton* b, const QString& success) {
    b->click();
    if (printed().last_text != success)
        throw std::runtime_error("no \"" + success.toStdString() +
                                 "\": " + printed().last_text.toStdString());
}

// The employer's numbers and the first employee's profile saved, then the guide's month
// checked.
Register statutory("statutory", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    auto* w = new statutoryClass(owner);
    type(w->var_lhdn_employer_no, QStringLiteral("E 9123456708"));
    type(w->var_perkeso_employer_code, QStringLiteral("B3201234567K"));
    type(w->var_ssm_no, QStringLiteral("201501012345"));
    type(w->var_epf_employer_no, QStringLiteral("012345678"));
    press_expecting(w->btn_employer_save, QStringLiteral("Employer numbers saved"));
    type(w->var_e_id, QStringLiteral("R001"));
    w->btn_profile_search->click();
    w->var_pcb_category->setCurrentText(QStringLiteral("3"));
    type(w->var_children, QStringLiteral("2"));
    press_expecting(w->btn_profile_save, QStringLiteral("Statutory profile saved"));
    w->var_month->setCurrentText(slip_month);
    type(w->var_year, slip_year);
    w->btn_check->click();
    return w;
});

// The details window of the month's new employee, as the profile frame's Details button opens
// it, with his bank account typed.
Register details("details", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    auto* w = new detailsClass(owner, {}, "R004");
    type(w->var_dob, QStringLiteral("1996-08-17"));
    w->var_bank->setCurrentText(QStringLiteral("CIMB Bank"));
    type(w->var_account_no, QStringLiteral("8001234567"));
    press_expecting(w->btn_save, QStringLiteral("Employee details saved"));
    return w;
});

} // namespace
