#include "data/numtext.h"

#include "data/trim.h"
#include "data/visible_text.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace ems {

namespace {

// The fast paths below lean on IEEE double arithmetic evaluated in double precision, rounding
// to nearest (the default mode, which the program never changes).
static_assert(std::numeric_limits<double>::is_iec559);
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
constexpr bool exact_double_arithmetic = true;
#else
constexpr bool exact_double_arithmetic = false;
#endif

// Every power of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t two_to_53 = uint64_t{1} << 53;

// The usual amount text, [sign] digits [. digits] with nothing around it and at most 19
// digits, read in one pass. Its digits as a whole number m and its count k of decimals give the
// value m / 10^k; when m <= 2^53 and k <= 22 both are exact doubles, so the one division,
// correctly rounded by IEEE arithmetic, is the correctly rounded reading of the text, the very
// double that the general path gives. False for every other text, which the general path reads
// (or refuses).
bool parse_plain_decimal(std::string_view text, double& out) {
    if (!exact_double_arithmetic)
        return false;
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // At most 19 digits and a point: m < 10^19 then fits in 64 bits.
    const auto length = end - p;
    if (length == 0 || length > 20)
        return false;
    uint64_t m = 0;
    const char* point = nullptr;
    for (const char* q = p; q != end; ++q) {
        const unsigned digit = static_cast<unsigned char>(*q) - unsigned{'0'};
        if (digit < 10)
            m = m * 10 + digit; // wraps only for 20 digits, refused below
        else if (*q == '.' && point == nullptr)
            point = q;
        else
            return false; // an exponent, a blank, another character: the long way
    }
    const auto digits = length - (point != nullptr ? 1 : 0);
    if (digits == 0 || digits > 19 || m > two_to_53)
        return false;
    const auto decimals = point != nullptr ? end - point - 1 : 0;
    const double v = static_cast<double>(m) / exact_powers_of_ten[decimals];
    out = negative ? -v : v;
    return true;
}

// The value as m * 2^e exactly (m < 2^53) makes 100 * value = 100m * 2^e, an integer times a
// power of two: its nearest whole number n, a tie going to the even one, is found exactly in
// integer arithmetic. When n <= 2^53 it is an exact double, and n / 100 in one correctly rounded
// division is the double nearest to the decimal result, which is what the general path reads
// back from the rounded text. False (the general path) for the rare values beyond that.
bool round2_fast(double value, double& out) {
    if (!exact_double_arithmetic)
        return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased_exponent == 0x7ff)
        return false; // inf and nan
    uint64_t m = bits & (two_to_53 / 2 - 1);
    int e = -1074; // subnormals and zero
    if (biased_exponent != 0) {
        m |= two_to_53 / 2;
        e = biased_exponent - 1075;
    }
    if (e >= 0) { // a whole number already
        out = value;
        return true;
    }
    const int shift = -e;
    uint64_t n = 0;
    // 100m < 2^60: beyond a shift of 60, |100 * value| < 1/2 and n is 0.
    if (shift <= 60) {
        const uint64_t scaled = m * 100;
        const uint64_t whole = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        n = whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
    }
    if (n > two_to_53)
        return false;
    // A result of zero keeps the value's sign (-0.001 gives -0.0).
    const double v = static_cast<double>(n) / 100.0;
    out = (bits >> 63) != 0 ? -v : v;
    return true;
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

namespace numtext_detail {

double round2_exact(double value) {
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

std::optional<double> parse_amount_exact(std::string_view text) {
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

} // namespace numtext_detail

double round2(double value) {
    double out;
    if (round2_fast(value, out))
        return out;
    return numtext_detail::round2_exact(value);
}

std::optional<double> parse_amount(std::string_view text) {
    double out;
    if (parse_plain_decimal(text, out))
        return out;
    return numtext_detail::parse_amount_exact(text);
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

namespace ems {

std::string grouped_money_text(double value) {
    const double r = round2(value);
    // Beyond whole sen in an int64 no payslip goes; printed plainly rather than wrapped.
    if (!std::isfinite(r) || std::fabs(r) >= 9.0e15)
        return number_text(r);
    const long long sen = std::llround(r * 100.0);
    const unsigned long long a = sen < 0 ? 0ULL - static_cast<unsigned long long>(sen)
                                         : static_cast<unsigned long long>(sen);
    std::string whole = std::to_string(a / 100);
    for (size_t i = whole.size(); i > 3; i -= 3)
        whole.insert(i - 3, 1, ',');
    const unsigned long long cents = a % 100;
    return (sen < 0 ? "-" : "") + whole + "." + static_cast<char>('0' + cents / 10) +
           static_cast<char>('0' + cents % 10);
}

} // namespace ems
