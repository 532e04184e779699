#include "data/numtext.h"

#include "data/visible_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace ems {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string number_text(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Shortest round-trip digits in scientific form, then laid out by the decimal exponent.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool negative = !sci.empty() && sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    auto e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    int exponent = std::stoi(sci.substr(e_pos + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    std::string out;
    if (exponent >= 16 || exponent < -4) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += ebuf;
    } else if (exponent >= 0) {
        int int_len = exponent + 1;
        if (static_cast<int>(digits.size()) <= int_len) {
            out = digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    } else {
        out = "0." + std::string(-exponent - 1, '0') + digits;
    }
    return negative ? "-" + out : out;
}

double round2(double value) {
    if (!std::isfinite(value))
        return value;
    // to_chars with a precision rounds the exact binary value correctly, ties to even.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    double out = 0;
    std::from_chars(buf, res.ptr, out);
    if (out == 0)
        out = std::copysign(0.0, value);
    return out;
}

std::optional<double> parse_amount(std::string_view text) {
    std::string_view s = trim(text);
    if (s.empty())
        return std::nullopt;
    std::string_view body = s;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    auto digits_from = [&](size_t i) {
        while (i < body.size() && body[i] >= '0' && body[i] <= '9')
            ++i;
        return i;
    };
    // digits [. digits] [e [sign] digits]; at least one digit in the mantissa.
    const size_t int_end = digits_from(0);
    size_t frac_begin = int_end, frac_end = int_end;
    if (int_end < body.size() && body[int_end] == '.') {
        frac_begin = int_end + 1;
        frac_end = digits_from(frac_begin);
    }
    if (int_end == 0 && frac_end == frac_begin)
        return std::nullopt;
    size_t i = frac_end;
    std::string_view exponent;
    bool exponent_negative = false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        size_t j = i + 1;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) {
            exponent_negative = body[j] == '-';
            ++j;
        }
        const size_t exp_end = digits_from(j);
        if (exp_end == j)
            return std::nullopt;
        exponent = body.substr(j, exp_end - j);
        i = exp_end;
    }
    if (i != body.size())
        return std::nullopt;
    double value = 0;
    auto res =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond a double either way, told apart by the power of ten of the leading digit
        // (without the C library, whose reading follows the locale's decimal point): too large
        // is not a number, too small reads as zero.
        int64_t power = 0;
        const std::string_view int_part = body.substr(0, int_end);
        const std::string_view frac_part = body.substr(frac_begin, frac_end - frac_begin);
        if (auto lead = int_part.find_first_not_of('0'); lead != std::string_view::npos) {
            power = static_cast<int64_t>(int_part.size() - lead) - 1;
        } else {
            power = -static_cast<int64_t>(frac_part.find_first_not_of('0')) - 1;
        }
        int64_t exp = 0;
        for (char c : exponent)
            exp = std::min<int64_t>(exp * 10 + (c - '0'), int64_t{1} << 40);
        power += exponent_negative ? -exp : exp;
        if (power >= 0)
            return std::nullopt;
        value = 0;
    } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    // Infinity and nan cannot be spelled in the accepted form; the check keeps it so.
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

double to_amount(std::string_view text) {
    if (auto v = parse_amount(text))
        return *v;
    throw std::invalid_argument("could not convert string to float: '" + visible_text(text) + "'");
}

bool is_whole_number(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace ems
