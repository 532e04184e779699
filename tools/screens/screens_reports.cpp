#include "screens.h"
#include "story.h"

#include "reports/cp8dreport.h"
#include "reports/eareport.h"
#include "reports/staffmovementrpt.h"

#include <QDir>

namespace {

using namespace ems::screens;

Register cp8d("cp8d_search", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    auto* w = new cp8dreportClass(owner);
    type(w->var_searchtxt_year, last_year);
    w->btn_search->click();
    return w;
});

// After "Save to Excel", which also shows the employee's and the company's particulars.
Register ea("ea_report", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    auto* w = new eareportClass(owner);
    type_ea_entries(w, "R001", last_year);
    printed().save_name = QDir::current().absoluteFilePath("EA-R001.xlsx");
    w->btn_excel->click();
    return w;
});

Register staff("staff_movement", [](QWidget* owner) -> QWidget* {
    reach(Step::payslips_saved);
    auto* w = new staffmovementrptClass(owner);
    w->var_searchby->setCurrentText("Year [YYYY]");
    type(w->var_searchtxt, last_year);
    w->btn_search->click();
    return w;
});

} // namespace
