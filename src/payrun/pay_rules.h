#pragma once
// The month's pay of one employee by the Employment Act 1955, without the database: the days a
// month pays, the salary of an incomplete month (s.18A), overtime at the Act's rates (s.60A(3),
// hourly rate by s.60I), and the change against last month. All money is integer sen.
#include "statutory/basics.h"

#include <optional>
#include <string>
#include <string_view>

namespace ems::payrun {

using statutory::Sen;
using statutory::YearMonth;

struct Date {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const Date&) const = default;
};

// A date as the employee master stores it, YYYY-MM-DD and a real calendar date, else nothing.
std::optional<Date> parse_date(std::string_view text);
int days_in_month(YearMonth m);

// Whether an employee who joined on `joined` and resigned on `resigned` (none: still employed)
// is employed on some day of the month.
bool employed_in(YearMonth m, const Date& joined, const std::optional<Date>& resigned);

// The days of the month an employee is paid for: from the joining day or the 1st, to the
// leaving day or the last, both counted, less the unpaid days (never below 0).
int days_paid(YearMonth m, const Date& joined, const std::optional<Date>& resigned,
              int unpaid_days);

// s.18A: monthly salary x days paid / days in the month, to the nearest sen, half up.
Sen prorated_salary(Sen monthly, int paid, int month_days);

// Overtime hours in hundredths of an hour (2.5 hours is 250), by the kind of day.
struct OvertimeHours {
    long long normal = 0, rest = 0, holiday = 0;
    bool any() const { return normal != 0 || rest != 0 || holiday != 0; }
};

// s.60A(3) at 1.5, 2 and 3 times the hourly rate, the hourly rate being the monthly salary / 26 /
// the normal hours of a day (in hundredths, 8 hours is 800) as s.60I sets it; to the nearest
// sen, half up, of the exact sum.
Sen overtime_pay(Sen monthly, const OvertimeHours& hours, long long normal_hours_100);

// Hours or days as typed ("4", "2.5", "0.25"): non-negative, at most two decimals and four
// whole digits, in hundredths; nothing for anything else. Empty is 0.
std::optional<long long> parse_hundredths(std::string_view text);

// The largest amount an entry can hold: thirteen digits of ringgit and the sen, as typed amounts
// are read.
inline constexpr Sen largest_amount = 999'999'999'999'999;

// A bonus of `months_100` hundredths of months of the monthly salary, to the sen, half up;
// nothing beyond the largest amount.
std::optional<Sen> months_of_salary(Sen monthly, long long months_100);

// A change beyond the threshold: |now - before| / |before| above `threshold_100` hundredths of
// a percent (10% is 1000), worked exactly on sen; a change from nothing to something is one.
bool beyond_threshold(Sen before, Sen now, long long threshold_100);

// The change in percent with two decimals ("10.01", "-5.00"), empty when there was nothing.
std::string change_percent_text(Sen before, Sen now);

// The settings of the Pay Run in settings.ini, with their defaults.
inline constexpr const char* normal_hours_key = "payrun/normal_hours";
inline constexpr const char* change_threshold_key = "payrun/change_threshold";
struct RunSettings {
    long long normal_hours_100 = 800;
    long long change_threshold_100 = 1000;
};
// Refused naming the key when a setting is not a positive number of at most two decimals, or
// normal hours outside 1 to 24.
statutory::Outcome<RunSettings> read_run_settings();

} // namespace ems::payrun
