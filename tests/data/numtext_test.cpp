#include "data/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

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
