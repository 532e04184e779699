#include "screens.h"
#include "story.h"

#include "statutory/details.h"
#include "statutory/statutory.h"
#include "statutory/taxclaims.h"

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
    type(w->var_children_higher_education_18, QStringLiteral("1"));
    press_expecting(w->btn_profile_save, QStringLiteral("Statutory profile saved"));
    w->var_month->setCurrentText(slip_month);
    type(w->var_year, slip_year);
    w->btn_check->click();
    return w;
});

// R001's tax claims window, opened from the profile, with the guide month's TP1 claims and
// benefits saved.
Register tax_claims("tax_claims", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    auto* profile = new statutoryClass(owner);
    type(profile->var_e_id, QStringLiteral("R001"));
    profile->btn_tax_claims->click();
    taxclaimsClass* w = profile->tax_claims_window;
    delete profile; // the claims window belongs to the owner
    if (!w)
        throw std::runtime_error("the tax claims window did not open: " +
                                 printed().last_text.toStdString());
    type(w->var_year, slip_year);
    w->var_month->setCurrentText(slip_month);
    w->btn_show->click();
    for (auto& row : w->categories) {
        if (row.id == "lifestyle")
            type(row.amount, QStringLiteral("350"));
        if (row.id == "life_insurance")
            type(row.amount, QStringLiteral("250"));
    }
    type(w->var_benefits_in_kind, QStringLiteral("400"));
    press_expecting(w->btn_month_save, QStringLiteral("TP1 and benefits saved"));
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
