#pragma once
// Registry of windows that ems-screens renders. Each module's screens_*.cpp registers its own.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ems::screens {

struct Screen {
    std::string name; // file name without ".png"
    // Builds the window (owned by `owner`) in the prepared working directory; may drive it
    // (type, press) so the picture shows a meaningful state.
    std::function<QWidget*(QWidget* owner)> make;
};

std::vector<Screen>& registry();

struct Register {
    Register(std::string name, std::function<QWidget*(QWidget*)> make) {
        registry().push_back({std::move(name), std::move(make)});
    }
};

} // namespace ems::screens
