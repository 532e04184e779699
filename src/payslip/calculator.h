#pragma once
// The payslip window's calculator: evaluates the expression built from its keys.
#include <optional>
#include <string>
#include <string_view>

namespace ems::payslip {

// Evaluates a key expression (digits, ".", "+", "-", "*", "/"; "**" is a power and "//" a
// floor division). Whole numbers stay whole and exact; "/" and any fractional operand give a
// double. Gives the text to display, or nothing when the expression cannot be evaluated
// (malformed, division by zero, zero to a negative power, a result out of range, more than
// 1000 powers in one chain). "/" on whole numbers is exact division rounded once to a double.
std::optional<std::string> evaluate(std::string_view expression);

} // namespace ems::payslip
