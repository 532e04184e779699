#include "screens.h"

#include "report_samples.h"

#include "reports/cp8dreport.h"
#include "reports/eareport.h"
#include "reports/staffmovementrpt.h"

namespace {

ems::screens::Register cp8d("cp8d_search", [](QWidget* owner) -> QWidget* {
    ems::screens::add_report_samples();
    auto* w = new cp8dreportClass(owner);
    w->var_searchtxt_year->setText("2023");
    w->btn_search->click();
    return w;
});

ems::screens::Register ea("ea_report", [](QWidget* owner) -> QWidget* {
    ems::screens::add_report_samples();
    auto* w = new eareportClass(owner);
    ems::screens::fill_ea_entries(w, "R001", "2023");
    w->btn_search->click();
    return w;
});

ems::screens::Register staff("staff_movement", [](QWidget* owner) -> QWidget* {
    ems::screens::add_report_samples();
    auto* w = new staffmovementrptClass(owner);
    w->var_searchby->setCurrentIndex(1);
    w->var_searchtxt->setText("2023");
    w->btn_search->click();
    return w;
});

} // namespace
