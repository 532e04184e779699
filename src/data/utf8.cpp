#include "data/utf8.h"

namespace ems {

namespace {

struct Lead {
    size_t length = 0;                     // 0: the byte starts no character
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
};

Lead lead_of(unsigned char b) {
    if (b < 0x80)
        return {1};
    if (b >= 0xC2 && b <= 0xDF)
        return {2};
    if (b >= 0xE0 && b <= 0xEF)
        return {3, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)}; // no surrogates
    if (b >= 0xF0 && b <= 0xF4)
        return {4, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// How many bytes from s[i] fit the sequence that its lead byte starts.
size_t fitting(std::string_view s, size_t i, const Lead& lead) {
    if (lead.length == 0)
        return 0;
    size_t good = 1;
    while (good < lead.length && i + good < s.size()) {
        const auto b = static_cast<unsigned char>(s[i + good]);
        const unsigned char low = good == 1 ? lead.low : 0x80;
        const unsigned char high = good == 1 ? lead.high : 0xBF;
        if (b < low || b > high)
            break;
        ++good;
    }
    return good;
}

} // namespace

size_t utf8_char_length(std::string_view s, size_t i) {
    const Lead lead = lead_of(static_cast<unsigned char>(s[i]));
    return fitting(s, i, lead) == lead.length ? lead.length : 0;
}

size_t utf8_bad_length(std::string_view s, size_t i) {
    const size_t good = fitting(s, i, lead_of(static_cast<unsigned char>(s[i])));
    return good == 0 ? 1 : good;
}

bool utf8_is_xml_noncharacter(std::string_view s, size_t i) {
    return s.size() >= i + 3 && s.compare(i, 2, "\xEF\xBF") == 0 &&
           static_cast<unsigned char>(s[i + 2]) >= 0xBE;
}

} // namespace ems
