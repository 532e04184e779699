#include "data/visible_text.h"

#include "data/utf8.h"

namespace ems {

namespace {

void append_hex(std::string& out, unsigned char b) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

} // namespace

std::string visible_text(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b >= 0x80) {
            if (const size_t length = utf8_char_length(bytes, i)) {
                out.append(bytes.substr(i, length));
                i += length;
            } else {
                append_hex(out, b);
                ++i;
            }
            continue;
        }
        switch (b) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (b < 0x20 || b == 0x7F)
                append_hex(out, b);
            else
                out += static_cast<char>(b);
        }
        ++i;
    }
    return out;
}

bool holds_control_character(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

} // namespace ems
