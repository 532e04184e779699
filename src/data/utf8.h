#pragma once
// Reading UTF-8 byte by byte, for the places that must keep, replace or escape what is not
// UTF-8 (stored values are bytes, and nothing guarantees they are text).
#include <cstddef>
#include <string_view>

namespace ems {

// The length of the well-formed UTF-8 character at s[i] (1 for ASCII), or 0 when the bytes there
// do not start one: a stray continuation byte, an overlong form, a surrogate, a value beyond
// U+10FFFF or a sequence cut short.
size_t utf8_char_length(std::string_view s, size_t i);

// Where s[i] starts no character: how many bytes form the one ill-formed unit there, the longest
// start of a well-formed sequence (at least 1), as common readers count their replacements.
size_t utf8_bad_length(std::string_view s, size_t i);

// Whether the character at s[i] is U+FFFE or U+FFFF: well-formed UTF-8, but no XML may hold it.
bool utf8_is_xml_noncharacter(std::string_view s, size_t i);

} // namespace ems
