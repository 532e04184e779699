#include "screens.h"
#include "story.h"

#include "payrun/payrun.h"

namespace {

using namespace ems::screens;

// The month after the guide's payslips prepared for every employee, the standing pay of all
// confirmed, the statutory defaults of the first accepted, and its entries shown.
Register payrun("payrun", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    auto* w = new payrunClass(owner);
    w->var_month->setCurrentText(QStringLiteral("Feb"));
    type(w->var_year, slip_year);
    w->btn_prepare->click();
    w->btn_confirm_all->click();
    w->select("R001");
    w->btn_accept_defaults->click();
    w->select("R001");
    return w;
});

} // namespace
