#pragma once
// Number text and rounding: how computed amounts are shown and stored.
#include <optional>
#include <string>
#include <string_view>

namespace ems {

// Shortest decimal text that reads back as the same double, with at least one digit
// after the point; exponent form for magnitudes >= 1e16 or < 1e-4 (2500.0, 1e+16, 1e-05).
std::string number_text(double value);

// Round to 2 decimal places on the exact binary value, an exact tie going to the even digit
// (1000.125 -> 1000.12, 0.005 -> 0.01 since 0.005 is slightly above the tie).
double round2(double value);

// Money for people to read: rounded as round2, always two decimals, thousands separated by
// commas ("1,320.00", "-0.05", "12,345,678.90"). Never stored: stored amounts stay number text.
std::string grouped_money_text(double value);

// Strict decimal amount: optional surrounding blanks, optional sign, digits with an optional
// point ("12", "-3.5", ".5", "7.") and an optional exponent, since stored number text can be
// "1e+16". Empty text, inf, nan, hex, thousands separators and underscores are refused, and
// so is a text beyond the largest double (1e999): every amount read is finite. A text below
// the smallest one reads as zero. The reading does not depend on the locale.
std::optional<double> parse_amount(std::string_view text);

// The same rule, throwing std::invalid_argument with "could not convert string to float: '...'"
// so that catch-all messages name the offending text, whole (as visible_text writes it).
double to_amount(std::string_view text);

// The general forms of round2 and parse_amount, by way of exact decimal conversion. The two
// above take a faster road for the usual amounts and give the very same doubles; these are
// where they fall back, and what the tests compare them with.
namespace numtext_detail {
double round2_exact(double value);
std::optional<double> parse_amount_exact(std::string_view text);
} // namespace numtext_detail

// True when the text is a whole number in decimal digits with an optional sign.
bool is_whole_number(std::string_view text);

} // namespace ems
