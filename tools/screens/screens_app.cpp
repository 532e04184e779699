#include "screens.h"
#include "story.h"

#include "app/dashboard.h"
#include "app/login.h"

namespace {
ems::screens::Register login("login", [](QWidget* owner) -> QWidget* {
    auto* w = new Login_System();
    w->setParent(owner, Qt::Window);
    ems::screens::type(w->txt_user, "admin");
    ems::screens::type(w->txt_pass, "password");
    return w;
});
ems::screens::Register dashboard("dashboard",
                                 [](QWidget* owner) -> QWidget* { return new PMS(owner); });
} // namespace
