#include "screens.h"
#include "story.h"

#include "payroll/epfrpt.h"
#include "payroll/payroll.h"

namespace {

using namespace ems::screens;

Register imported("payroll_import", [](QWidget* owner) -> QWidget* {
    reach(Step::payroll_imported);
    return new payrollClass(owner);
});

// The guide's month, searched as the register and the deduction reports search.
template <class W> W* month_searched(W* w) {
    w->var_searchby->setCurrentText("Month");
    type(w->var_searchtxt, slip_month);
    type(w->var_searchtxt_year, slip_year);
    w->btn_search->click();
    return w;
}

Register payroll_register("payroll_search", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    return month_searched(new payrollClass(owner));
});

Register epf_report("epf_report", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    return month_searched(new epfrptClass(owner));
});

} // namespace
