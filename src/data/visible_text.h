#pragma once
// Stored values quoted in a failure's text. An exception's text is a C string, and a message
// box shows text: a value holding a NUL (a BLOB, say) would end the message there, and bytes
// that are not UTF-8 would show as replacement characters. Escaped, the whole value shows.
#include <string>
#include <string_view>

namespace ems {

// The bytes with every control character written as an escape (\x00 for NUL, \t, \n, \r, \x7f),
// a backslash as \\ and every byte that is not part of a UTF-8 character as \xHH; all other
// characters as they are. Text without such bytes comes back unchanged.
std::string visible_text(std::string_view bytes);

// Whether the bytes hold a control character (U+0000 to U+001F, or U+007F): what visible_text
// escapes, and what an employee code must not hold, since the code travels into file names,
// mail headers and the agencies' fixed-width lines.
bool holds_control_character(std::string_view bytes);

} // namespace ems
