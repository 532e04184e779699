#include "payslip/calculator.h"

#include "data/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace ems::payslip {

namespace {

using Whole = __int128;
// A value is whole (exact, 128-bit; an overflow is a failure) or fractional.
using Value = std::variant<Whole, double>;

// Thrown for every failure; the caller turns it into "nothing to show".
struct Failure {};

// More "**" in one chain than any calculation needs is refused like any other bad expression.
constexpr int max_power_nesting = 1000;

enum class Kind { Number, Plus, Minus, Times, Divide, Power, FloorDivide, End };

struct Token {
    Kind kind;
    std::string_view text; // the number's characters
};

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if ((c >= '0' && c <= '9') || c == '.') {
            size_t start = i;
            while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'))
                ++i;
            out.push_back({Kind::Number, s.substr(start, i - start)});
            continue;
        }
        bool doubled = i + 1 < s.size() && s[i + 1] == c;
        switch (c) {
        case '+':
            out.push_back({Kind::Plus, {}});
            break;
        case '-':
            out.push_back({Kind::Minus, {}});
            break;
        case '*':
            out.push_back({doubled ? Kind::Power : Kind::Times, {}});
            break;
        case '/':
            out.push_back({doubled ? Kind::FloorDivide : Kind::Divide, {}});
            break;
        default:
            throw Failure{};
        }
        i += (doubled && (c == '*' || c == '/')) ? 2 : 1;
    }
    out.push_back({Kind::End, {}});
    return out;
}

double finite(double v) {
    if (!std::isfinite(v))
        throw Failure{};
    return v;
}

Value parse_number(std::string_view t) {
    size_t point = t.find('.');
    if (point == std::string_view::npos) {
        // Leading zeros are allowed only in a run of zeros ("00" but not "07").
        if (t.size() > 1 && t[0] == '0' && t.find_first_not_of('0') != std::string_view::npos)
            throw Failure{};
        Whole v = 0;
        for (char c : t)
            if (__builtin_mul_overflow(v, Whole{10}, &v) || __builtin_add_overflow(v, c - '0', &v))
                throw Failure{};
        return v;
    }
    if (t.find('.', point + 1) != std::string_view::npos || t.size() == 1)
        throw Failure{};
    double v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small reads as zero, as any decimal reader does; too large stays a failure.
        std::string digits(t);
        v = std::strtod(digits.c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != t.data() + t.size()) {
        throw Failure{};
    }
    return finite(v);
}

double as_double(const Value& v) {
    if (auto w = std::get_if<Whole>(&v))
        return static_cast<double>(*w);
    return std::get<double>(v);
}

bool both_whole(const Value& a, const Value& b) {
    return std::holds_alternative<Whole>(a) && std::holds_alternative<Whole>(b);
}

void check(bool overflowed) {
    if (overflowed)
        throw Failure{};
}

Value add(const Value& a, const Value& b) {
    if (both_whole(a, b)) {
        Whole r = 0;
        check(__builtin_add_overflow(std::get<Whole>(a), std::get<Whole>(b), &r));
        return r;
    }
    return finite(as_double(a) + as_double(b));
}

Value subtract(const Value& a, const Value& b) {
    if (both_whole(a, b)) {
        Whole r = 0;
        check(__builtin_sub_overflow(std::get<Whole>(a), std::get<Whole>(b), &r));
        return r;
    }
    return finite(as_double(a) - as_double(b));
}

Value multiply(const Value& a, const Value& b) {
    if (both_whole(a, b)) {
        Whole r = 0;
        check(__builtin_mul_overflow(std::get<Whole>(a), std::get<Whole>(b), &r));
        return r;
    }
    return finite(as_double(a) * as_double(b));
}

Value negate(const Value& a) {
    if (auto w = std::get_if<Whole>(&a)) {
        Whole r = 0;
        check(__builtin_sub_overflow(Whole{0}, *w, &r));
        return r;
    }
    return -std::get<double>(a);
}

int bit_length(unsigned __int128 v) {
    int n = 0;
    for (; v != 0; v >>= 1)
        ++n;
    return n;
}

// The nearest double to n / d, ties to even, as exact division rounded once. Converting both
// to doubles first rounds three times and can be one unit off above 2**53.
double whole_quotient(Whole n, Whole d) {
    using U = unsigned __int128;
    const bool negative = (n < 0) != (d < 0);
    const U a = n < 0 ? U(0) - U(n) : U(n);
    const U b = d < 0 ? U(0) - U(d) : U(d);
    if (a == 0)
        return negative ? -0.0 : 0.0;
    U q = a / b, r = a % b;
    int exponent = 0;
    // Long division on until the quotient has 53 bits, a rounding bit and one more.
    while (bit_length(q) < 55) {
        r <<= 1; // r < b <= 2**127, so this cannot overflow
        q <<= 1;
        if (r >= b) {
            r -= b;
            q |= 1;
        }
        --exponent;
    }
    const int shift = bit_length(q) - 53;
    U kept = q >> shift;
    const U dropped = q & ((U(1) << shift) - 1);
    const U half = U(1) << (shift - 1);
    if (dropped > half || (dropped == half && (r != 0 || (kept & 1) != 0)))
        ++kept; // at most 2**53, still exact as a double
    const double v = std::ldexp(static_cast<double>(kept), shift + exponent);
    return negative ? -v : v;
}

Value divide(const Value& a, const Value& b) {
    double d = as_double(b);
    if (d == 0)
        throw Failure{};
    if (both_whole(a, b))
        return whole_quotient(std::get<Whole>(a), std::get<Whole>(b));
    return finite(as_double(a) / d);
}

Value floor_divide(const Value& a, const Value& b) {
    if (both_whole(a, b)) {
        Whole x = std::get<Whole>(a), y = std::get<Whole>(b);
        if (y == 0)
            throw Failure{};
        Whole q;
        if (__builtin_sub_overflow(Whole{0}, x, &q) && y == -1)
            throw Failure{};
        q = x / y;
        if ((x % y != 0) && ((x < 0) != (y < 0)))
            --q;
        return q;
    }
    // Floor of the true quotient, computed from the remainder so that it is exact.
    double x = as_double(a), y = as_double(b);
    if (y == 0)
        throw Failure{};
    double mod = std::fmod(x, y);
    double div = (x - mod) / y;
    if (mod != 0 && ((y < 0) != (mod < 0)))
        div -= 1.0;
    double result;
    if (div != 0) {
        result = std::floor(div);
        if (div - result > 0.5)
            result += 1.0;
    } else {
        result = std::copysign(0.0, x / y);
    }
    return finite(result);
}

Value power(const Value& a, const Value& b) {
    if (both_whole(a, b) && std::get<Whole>(b) >= 0) {
        Whole base = std::get<Whole>(a), exp = std::get<Whole>(b), result = 1;
        if (base == 0 || base == 1)
            return exp == 0 ? Whole{1} : base;
        if (base == -1)
            return (exp % 2 == 0) ? Whole{1} : Whole{-1};
        while (exp > 0) {
            if (exp & 1)
                check(__builtin_mul_overflow(result, base, &result));
            exp >>= 1;
            if (exp > 0)
                check(__builtin_mul_overflow(base, base, &base));
        }
        return result;
    }
    double x = as_double(a), y = as_double(b);
    if (x == 0 && y < 0)
        throw Failure{};
    double r = std::pow(x, y);
    if (std::isnan(r))
        throw Failure{};
    return finite(r);
}

// expression := term (("+" | "-") term)*
// term       := unary (("*" | "/" | "//") unary)*
// unary      := ("+" | "-")* power
// power      := number ["**" unary]      (so powers group from the right and bind tighter
//                                         than a sign on their left)
// Signs are counted in a loop and powers nest at most max_power_nesting deep, so no key
// sequence can exhaust the stack.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    Value parse() {
        Value v = expression();
        if (peek() != Kind::End)
            throw Failure{};
        return v;
    }

private:
    Kind peek() const { return tokens_[pos_].kind; }
    const Token& next() { return tokens_[pos_++]; }

    Value expression() {
        Value v = term();
        while (peek() == Kind::Plus || peek() == Kind::Minus) {
            Kind op = next().kind;
            Value rhs = term();
            v = op == Kind::Plus ? add(v, rhs) : subtract(v, rhs);
        }
        return v;
    }

    Value term() {
        Value v = unary();
        while (peek() == Kind::Times || peek() == Kind::Divide || peek() == Kind::FloorDivide) {
            Kind op = next().kind;
            Value rhs = unary();
            v = op == Kind::Times    ? multiply(v, rhs)
                : op == Kind::Divide ? divide(v, rhs)
                                     : floor_divide(v, rhs);
        }
        return v;
    }

    Value unary() {
        bool negative = false;
        while (peek() == Kind::Plus || peek() == Kind::Minus)
            if (next().kind == Kind::Minus)
                negative = !negative;
        Value v = power_of();
        return negative ? negate(v) : v;
    }

    Value power_of() {
        if (peek() != Kind::Number)
            throw Failure{};
        Value base = parse_number(next().text);
        if (peek() == Kind::Power) {
            next();
            if (++power_depth_ > max_power_nesting)
                throw Failure{};
            Value exponent = unary();
            --power_depth_;
            return power(base, exponent);
        }
        return base;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int power_depth_ = 0;
};

std::string whole_text(Whole v) {
    if (v == 0)
        return "0";
    bool negative = v < 0;
    std::string digits;
    while (v != 0) {
        int d = static_cast<int>(v % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
        v /= 10;
    }
    return negative ? "-" + digits : digits;
}

} // namespace

std::optional<std::string> evaluate(std::string_view expression) {
    try {
        Value v = Parser(tokenize(expression)).parse();
        if (auto w = std::get_if<Whole>(&v))
            return whole_text(*w);
        return number_text(std::get<double>(v));
    } catch (const Failure&) {
        return std::nullopt;
    }
}

} // namespace ems::payslip
