#include "screens.h"
#include "story.h"

#include "masterdata/adminemployee.h"
#include "masterdata/store.h"
#include "masterdata/user.h"

namespace {

using namespace ems::screens;

// The first administrator loaded, with a password of the clerk's own typed for Update.
Register users("user", [](QWidget* owner) -> QWidget* {
    auto* w = new userClass(owner);
    click_row(w->UserTable, row_of(w->UserTable, "admin"));
    type(w->txt_pass, "my own password");
    return w;
});

Register store("store", [](QWidget* owner) -> QWidget* {
    reach(Step::company);
    auto* w = new storeClass(owner);
    click_row(w->StoreTable, 0);
    return w;
});

Register imported("employee_import", [](QWidget* owner) -> QWidget* {
    reach(Step::employees_imported);
    return new adminemployeeClass(owner);
});

// The month's new employee typed in, before Save.
Register employee("adminemployee", [](QWidget* owner) -> QWidget* {
    reach(Step::statuses_set);
    auto* w = new adminemployeeClass(owner);
    type_new_employee(w);
    return w;
});

} // namespace
