#include "data/numtext.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Bit for bit, so that 0.0 and -0.0 are told apart.
uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Compares two readings over many inputs, reporting the number of differences and the first.
template <typename Input> class Differences {
public:
    template <typename Show> void add(bool same, const Input& input, Show show) {
        ++checked_;
        if (same)
            return;
        if (count_++ == 0)
            first_ = show(input);
    }
    size_t checked() const { return checked_; }
    ::testing::AssertionResult none() const {
        if (count_ == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << count_ << " of " << checked_ << " differ, the first: " << first_;
    }

private:
    size_t checked_ = 0;
    size_t count_ = 0;
    std::string first_;
};

std::string hex_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a (%.17g)", v, v);
    return buf;
}

TEST(NumberText, ShortestFormWithAPointOrExponent) {
    const std::pair<double, const char*> cases[] = {
        {2500.0, "2500.0"},
        {150.5, "150.5"},
        {1234.57, "1234.57"},
        {1e16, "1e+16"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-100.0, "-100.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {9999999999999998.0, "9999999999999998.0"},
        {1.5e16, "1.5e+16"},
        {123456789.125, "123456789.125"},
        {2949.85, "2949.85"},
        {-1e-07, "-1e-07"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        // A sum beyond a double, as the database gives it.
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (auto [value, text] : cases)
        EXPECT_EQ(ems::number_text(value), text) << value;
}

TEST(Round2, NearestOnTheExactValueTiesToEven) {
    const std::pair<double, double> cases[] = {
        {1000.125, 1000.12}, // exact tie in binary: goes to the even digit
        {0.005, 0.01},       // 0.005 lies slightly above the tie
        {0.015, 0.01},       // lies slightly below
        {2.675, 2.67},       // lies below
        {0.125, 0.12},       {0.375, 0.38}, {-1000.125, -1000.12},
        {2949.85, 2949.85},  {1e16, 1e16},  {-0.001, -0.0},
    };
    for (auto [value, expected] : cases) {
        EXPECT_EQ(ems::round2(value), expected) << value;
    }
    EXPECT_TRUE(std::signbit(ems::round2(-0.001)));
}

// The quick rounding must give exactly what the rounding by way of the exact decimal text gives,
// ties and near-ties included, at every magnitude and for either sign.
TEST(GroupedMoneyText, TwoDecimalsAndThousandsSeparatorsAfterRounding) {
    const std::vector<std::pair<double, std::string>> cases = {{1320, "1,320.00"},
                                                               {11.9, "11.90"},
                                                               {0, "0.00"},
                                                               {-0.05, "-0.05"},
                                                               {999.995, "1,000.00"},
                                                               {1000.125, "1,000.12"},
                                                               {12345678.9, "12,345,678.90"},
                                                               {-1000, "-1,000.00"},
                                                               {100, "100.00"},
                                                               {1e15, "1,000,000,000,000,000.00"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ems::grouped_money_text(value), text) << value;
}

TEST(Round2, QuickRoundingIsTheExactRounding) {
    // Ties and near-ties of cents, small and tiny values, the edge of the quick road (2^53
    // cents), whole numbers beyond it, and the values that are no numbers.
    std::vector<double> values = {1000.125, 0.285, 1.005, 0.005, 0.015, 2.675,
                                  0.125,    0.375, 0.045, 1.115, 8.345, 5.905,
                                  2949.85,  0.0,   1.0,   0.5,   0.25,  0.05};
    values.insert(values.end(), {0.0049999999999999999, 0.00500000000000001, 5e-324, DBL_MIN,
                                 1e-300, 1e-20, 1e-3});
    values.insert(values.end(), {1e13, 9.9e13, 90071992547409.91, 90071992547409.92,
                                 90071992547409.93, 9007199254740.995});
    values.insert(values.end(), {4503599627370495.5, 4503599627370496.0, 9007199254740993.0, 1e16,
                                 1e300, DBL_MAX});
    values.insert(values.end(), {std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()});
    // Ties lie on multiples of 1/200 and 1/8; near-ties a few steps of a double either side.
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 15000; ++i) {
        const auto k = static_cast<int64_t>(rng() % 2'000'000'000'000);
        values.push_back(static_cast<double>(k % 2'000'000) / 200.0);
        values.push_back(static_cast<double>(k) / 200.0);
        values.push_back(static_cast<double>(k % 100'000'000) / 1000.0);
        values.push_back(static_cast<double>(k) / 8.0);
    }
    // Any double at all: every exponent, subnormals and the values beyond 2^53 / 100.
    for (int i = 0; i < 15000; ++i) {
        const uint64_t b = rng();
        double v;
        std::memcpy(&v, &b, sizeof v);
        values.push_back(v);
        // Spread evenly over the magnitudes that amounts have.
        std::uniform_real_distribution<double> power(-8, 17);
        values.push_back(std::pow(10.0, power(rng)));
    }
    Differences<double> diff;
    for (double base : values) {
        double up = base, down = base;
        for (int step = 0; step < 3; ++step) {
            for (double v : {up, down, -up, -down}) {
                diff.add(bits_of(ems::round2(v)) == bits_of(ems::numtext_detail::round2_exact(v)),
                         v, hex_text);
            }
            up = std::nextafter(up, std::numeric_limits<double>::infinity());
            down = std::nextafter(down, -std::numeric_limits<double>::infinity());
        }
    }
    EXPECT_TRUE(diff.none());
    EXPECT_GT(diff.checked(), 500'000u);
}

// The quick reading of the usual amount texts must give exactly the double that the general
// reading gives, and refuse exactly what it refuses; texts outside its form must go the long way.
TEST(ParseAmount, QuickReadingIsTheExactReading) {
    // Zeros and signs, texts outside the form, ties and the edge of the quick road (2^53, 19
    // digits, 19 decimals).
    std::vector<std::string> texts = {
        "0",      "-0",       "+0",    "0.0",   "-0.0", "+.5",  "-.5",      "7.",   ".",   "+",
        "-",      "",         " ",     "-+1",   "+-1",  "1..2", "1.2.3",    ".e1",  "1e5", "1E5",
        "1.5e-3", "2.5e-330", "1e999", "1e+16", " 12",  "12 ",  "\t12",     "12\n", "1 2", "1,5",
        "1_0",    "0x10",     "inf",   "nan",   "12a",  "a12",  "\xd9\xa1", "1\0"s};
    texts.insert(texts.end(), {"1000.125", "0.285", "1.005", "-1.005", "+2949.85", "5.905", "0.1",
                               "0.3", "0.30000000000000004"});
    texts.insert(texts.end(),
                 {"9007199254740992", "9007199254740993", "9007199254740991", "900719925474099.3",
                  "90071992547409.93", "0.9007199254740993", "1234567890123456789",
                  "12345678901234567890", "99999999999999999999", "0.0000000000000000001",
                  "0.00000000000000000001", "00000000000000000001", "000000000000000000001"});
    std::mt19937_64 rng(20240612);
    auto digits = [&](size_t n) {
        std::string d;
        for (size_t i = 0; i < n; ++i)
            d += static_cast<char>('0' + rng() % 10);
        return d;
    };
    // Every text of up to four characters over digits, the marks of the form and their
    // neighbours in the character table.
    const std::string alphabet = "059.+-e /:\xd9\0"s;
    std::vector<std::string> level = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& t : level)
            for (char c : alphabet)
                longer.push_back(t + c);
        texts.insert(texts.end(), longer.begin(), longer.end());
        level = std::move(longer);
    }
    const std::string strays = " \t\n,_xe.+-/:\xd9\0"s;
    for (int i = 0; i < 150000; ++i) {
        // Built from the form's parts, now and then with an exponent, a blank or a stray character.
        std::string t;
        const unsigned sign = rng() % 4;
        if (sign == 1)
            t += '-';
        else if (sign == 2)
            t += '+';
        t += digits(rng() % 21);
        if (rng() % 4 != 0)
            t += '.' + digits(rng() % 23);
        switch (rng() % 16) {
        case 0:
            t += (rng() % 2 ? "e" : "E") + std::string(rng() % 2 ? "-" : "") + digits(rng() % 4);
            break;
        case 1:
            t.insert(rng() % (t.size() + 1), 1, strays[rng() % strays.size()]);
            break;
        default:
            break;
        }
        texts.push_back(t);
    }
    for (int i = 0; i < 100000; ++i) {
        // Amounts as they are stored: whole cents, and any double in its shortest form.
        char buf[64];
        const auto cents = static_cast<int64_t>(rng() % 100'000'000'000) - 50'000'000'000;
        const auto written = std::to_chars(
            buf, buf + sizeof buf, static_cast<double>(cents) / 100.0, std::chars_format::fixed, 2);
        texts.emplace_back(buf, written.ptr);
        const uint64_t b = rng();
        double v;
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v))
            texts.push_back(ems::number_text(v));
        std::uniform_real_distribution<double> power(-6, 18);
        texts.push_back(ems::number_text(std::pow(10.0, power(rng))));
    }
    Differences<std::string> diff;
    for (const std::string& t : texts) {
        const std::optional<double> quick = ems::parse_amount(t);
        const std::optional<double> exact = ems::numtext_detail::parse_amount_exact(t);
        const bool same = quick.has_value() == exact.has_value() &&
                          (!quick || bits_of(*quick) == bits_of(*exact));
        diff.add(same, t, [&](const std::string& s) {
            std::ostringstream out;
            out << '"' << s << "\" gives " << (quick ? hex_text(*quick) : "nothing") << ", exactly "
                << (exact ? hex_text(*exact) : "nothing");
            return out.str();
        });
    }
    EXPECT_TRUE(diff.none());
    EXPECT_GT(diff.checked(), 400'000u);
}

TEST(ParseAmount, PlainDecimalsOnly) {
    const std::pair<const char*, double> accepted[] = {
        {"12", 12},          {"-3.5", -3.5},     {"+7", 7},    {".5", 0.5},     {"7.", 7},
        {" 150.50 ", 150.5}, {"\t3000\n", 3000}, {"0012", 12}, {"1e+16", 1e16}, {"2.5E-3", 0.0025},
    };
    for (auto [text, value] : accepted) {
        auto v = ems::parse_amount(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(*v, value) << text;
    }
    for (const char* text :
         {"", " ", "abc", "inf", "-inf", "nan", "NaN", "infinity", "0x10", "1,000", "1_000",
          "1.2.3", "--1", "+", ".", "1e", "e5", "12abc", "1 000"}) {
        EXPECT_FALSE(ems::parse_amount(text).has_value()) << '"' << text << '"';
    }
}

TEST(ParseAmount, ThrowingFormNamesTheText) {
    try {
        ems::to_amount("abc");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "could not convert string to float: 'abc'");
    }
    EXPECT_THROW(ems::to_amount("1e400"), std::invalid_argument);
}

// Texts beyond the range of a double: too large is not a number, too small is zero. The same
// in every locale: a comma-decimal one must not cut "1.5e999" short at its point.
TEST(ParseAmount, OutOfRangeTextsReadTheSameInEveryLocale) {
    for (const char* text : {"1e999", "1.5e999", "-1e400", "+2e308", "1e99999999999999999999",
                             "123456789e301", "0.0000001e316"}) {
        EXPECT_FALSE(ems::parse_amount(text).has_value()) << text;
    }
    const std::pair<const char*, double> read[] = {
        {"2.5e-330", 0.0},    {"-2.5e-330", -0.0}, {"1e-99999999999999999999", 0.0},
        {"12345e-330", 0.0},  {"5e-324", 5e-324}, // the smallest subnormal still reads as itself
        {"1.7e308", 1.7e308},                     // the largest values still read
        {"0e999999", 0.0},                        // zero times any power of ten is zero
        {"1000e-3", 1.0},
    };
    for (auto [text, value] : read) {
        auto v = ems::parse_amount(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(*v, value) << text;
        EXPECT_EQ(std::signbit(*v), std::signbit(value)) << text;
    }
}

// The run of this program under a comma-decimal locale checks that it really is one:
// QApplication applies the environment's locale to the C library.
TEST(ParseAmount, LocaleRunHasACommaDecimalPoint) {
    if (!std::getenv("EMS_EXPECT_COMMA_LOCALE"))
        GTEST_SKIP() << "only in the run under a comma-decimal locale";
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.0) << "the C library reads with the locale's comma";
}

TEST(WholeNumber, DigitsWithOptionalSign) {
    for (const char* t : {"0", "0012", "-5", "+5", "1500"})
        EXPECT_TRUE(ems::is_whole_number(t)) << t;
    for (const char* t : {"", "-", "1500.0", "1500.50", " 1", "1e3", "１"})
        EXPECT_FALSE(ems::is_whole_number(t)) << t;
}

} // namespace
