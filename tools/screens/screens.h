#pragma once
// Registry of windows that ems-screens renders. Each module's screens_*.cpp registers its own.
#include "kit/dialogs.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ems::screens {

struct Screen {
    std::string name; // file name without ".png"
    // Builds the window (owned by `owner`) in a freshly prepared working directory of its own;
    // may drive it (type, press) so the picture shows a meaningful state.
    std::function<QWidget*(QWidget* owner)> make;
};

std::vector<Screen>& registry();

struct Register {
    Register(std::string name, std::function<QWidget*(QWidget*)> make) {
        registry().push_back({std::move(name), std::move(make)});
    }
};

// The dialogs while a screen is made: messages are printed, and the file dialogs answer with
// the names set here (none at first).
PrintedDialogs& printed();

} // namespace ems::screens
