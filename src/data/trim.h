#pragma once
// Blanks around a text: the one rule every reader of a typed or stored value trims by.
#include <string_view>

namespace ems {

// The text without the spaces, tabs, line ends, form feeds and vertical tabs around it.
std::string_view trim(std::string_view s);

} // namespace ems
