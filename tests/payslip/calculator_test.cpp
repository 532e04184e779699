#include "payslip/calculator.h"
#include "payslip_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ems::test {
namespace {

struct CalcCase {
    const char* keys;
    std::optional<std::string> shown; // nothing: "=" fails
    const char* name = nullptr;       // for keys too long to spell out in a test name
};

void PrintTo(const CalcCase& c, std::ostream* os) {
    *os << '"' << (c.name ? c.name : c.keys) << '"';
}

// The keys spelt out, e.g. "7+8*2" as 7_plus_8_times_2, "2**10" as 2_pow_10, "7.5" as 7pt5.
std::string case_name(const ::testing::TestParamInfo<CalcCase>& info) {
    const CalcCase& c = info.param;
    if (c.name)
        return c.name;
    const std::string_view keys = c.keys;
    std::vector<std::string> words;
    for (size_t i = 0; i < keys.size(); ++i) {
        const char k = keys[i];
        if ((k >= '0' && k <= '9') || k == '.') {
            std::string number;
            for (; i < keys.size() && ((keys[i] >= '0' && keys[i] <= '9') || keys[i] == '.'); ++i)
                number += keys[i] == '.' ? std::string("pt") : std::string(1, keys[i]);
            --i;
            words.push_back(number);
            continue;
        }
        const bool doubled = i + 1 < keys.size() && keys[i + 1] == k && (k == '*' || k == '/');
        words.push_back(k == '+'   ? "plus"
                        : k == '-' ? "minus"
                        : k == '*' ? (doubled ? "pow" : "times")
                                   : (doubled ? "floordiv" : "div"));
        if (doubled)
            ++i;
    }
    if (words.empty())
        return "empty";
    std::string out = words[0];
    for (size_t i = 1; i < words.size(); ++i)
        out += "_" + words[i];
    return out;
}

class CalculatorCases : public ::testing::TestWithParam<CalcCase> {};

TEST_P(CalculatorCases, EvaluatesKeySequence) {
    const CalcCase& c = GetParam();
    EXPECT_EQ(payslip::evaluate(c.keys), c.shown) << "keys: " << c.keys;
}

const std::optional<std::string> fails = std::nullopt;
// A fraction too small for a double reads as zero.
const std::string tiny_literal = "." + std::string(400, '0') + "1";
const std::string huge_literal = std::string(400, '9') + ".";

INSTANTIATE_TEST_SUITE_P(
    Results, CalculatorCases,
    ::testing::Values(CalcCase{"7+8*2", "23"}, CalcCase{"8/2", "4.0"}, CalcCase{"7/2", "3.5"},
                      CalcCase{"5*-2", "-10"}, CalcCase{"2**10", "1024"}, CalcCase{"-5", "-5"},
                      CalcCase{"5--2", "7"}, CalcCase{"+-+5", "-5"}, CalcCase{".5", "0.5"},
                      CalcCase{"5.", "5.0"}, CalcCase{"00", "0"}, CalcCase{"07.5", "7.5"},
                      CalcCase{"7//2", "3"}, CalcCase{"-7//2", "-4"}, CalcCase{"7.5//2", "3.0"},
                      CalcCase{"-7.5//2", "-4.0"}, CalcCase{"-2**2", "-4"},
                      CalcCase{"2**3**2", "512"}, CalcCase{"2**-1", "0.5"}, CalcCase{"0**0", "1"},
                      CalcCase{"2*3-4/8", "5.5"}, CalcCase{"10-2-3", "5"},
                      CalcCase{"100/2/5", "10.0"}, CalcCase{"2**-2**2", "0.0625"},
                      CalcCase{"10000000000000000/1", "1e+16"}, CalcCase{"1/100000", "1e-05"},
                      CalcCase{"0.1+0.2", "0.30000000000000004"}, CalcCase{"1.5*2", "3.0"},
                      CalcCase{"--5", "5"}, CalcCase{"5//-2", "-3"},
                      CalcCase{tiny_literal.c_str(), "0.0", "fraction_below_double_range"}),
    case_name);

// Whole results stay exact well past 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Exactness, CalculatorCases,
    ::testing::Values(CalcCase{"3037000500*3037000500", "9223372037000250000"},
                      CalcCase{"9223372036854775807+1", "9223372036854775808"},
                      CalcCase{"-9223372036854775807-2", "-9223372036854775809"},
                      CalcCase{"2**64", "18446744073709551616"},
                      CalcCase{"1234567890123456789*10+9", "12345678901234567899"},
                      CalcCase{"99999999999999999999//7", "14285714285714285714"},
                      CalcCase{"1**99999999999999999999", "1"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Failures, CalculatorCases,
    ::testing::Values(CalcCase{"", fails}, CalcCase{"*5", fails}, CalcCase{"/5", fails},
                      CalcCase{"5+", fails}, CalcCase{"5*", fails}, CalcCase{"-", fails},
                      CalcCase{".", fails}, CalcCase{"5+.", fails}, CalcCase{"1.2.3", fails},
                      CalcCase{"07", fails}, CalcCase{"007", fails}, CalcCase{"+", fails},
                      CalcCase{"5**", fails}, CalcCase{"1/0", fails}, CalcCase{"1//0", fails},
                      CalcCase{"1.5//0", fails}, CalcCase{"1/0.0", fails}, CalcCase{"0**-1", fails},
                      CalcCase{"0.0**-2", fails}, CalcCase{"2***3", fails}, CalcCase{"5*/2", fails},
                      CalcCase{"5///2", fails}, CalcCase{"10.0**400", fails},
                      CalcCase{"2**200", fails}, CalcCase{"9**99999999999999999999", fails},
                      CalcCase{"170141183460469231731687303715884105727+1", fails},
                      CalcCase{"999999999999999999999999999999999999999999", fails},
                      CalcCase{huge_literal.c_str(), fails, "fraction_beyond_double_range"}),
    case_name);

// The keys build the expression; "=" shows the result and starts a new expression.
class CalculatorWindow : public WindowTest {
protected:
    void press(EmployeeSystem* w, const QString& keys) {
        for (int i = 0; i < keys.size(); ++i) {
            QString k = keys.mid(i, 1);
            if (keys.mid(i, 2) == "CE") {
                k = "CE";
                ++i;
            }
            ASSERT_TRUE(w->keys.count(k)) << k.toStdString();
            w->keys.at(k)->click();
        }
    }
};

TEST_F(CalculatorWindow, KeysShowExpressionAndResult) {
    struct Step {
        const char* keys;
        const char* display;
        const char* expression;
    };
    auto* w = open_payslip();
    for (const Step& s : std::vector<Step>{
             {"7+8*2", "7+8*2", "7+8*2"},
             {"=", "23", ""},
             {"=", "23", ""}, // nothing to evaluate: the result stays
             {"+", "+", "+"}, // the result is not carried on
             {"CE", "", ""},
             {"5+=", "5+", "5+"},      // a failure changes nothing
             {"CE1/0=", "1/0", "1/0"}, // division by zero too
             {"CE2**10=", "1024", ""},
         }) {
        press(w, s.keys);
        EXPECT_EQ(w->txt_display->text(), s.display) << "after " << s.keys;
        EXPECT_EQ(w->var_operator, s.expression) << "after " << s.keys;
    }
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(CalculatorWindow, TypingIntoDisplayIsIgnoredByEquals) {
    auto* w = open_payslip();
    press(w, "2+3");
    QTest::keyClicks(w->txt_display, "9");
    EXPECT_EQ(w->txt_display->text(), "2+39");
    press(w, "=");
    EXPECT_EQ(w->txt_display->text(), "5");
}

TEST_F(CalculatorWindow, ClearLeavesCalculatorAlone) {
    auto* w = open_payslip();
    press(w, "4*");
    w->btn_clear->click();
    EXPECT_EQ(w->txt_display->text(), "4*");
    press(w, "3=");
    EXPECT_EQ(w->txt_display->text(), "12");
}

} // namespace
} // namespace ems::test
