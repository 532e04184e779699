#include "payrun/pay_rules.h"

#include "data/settings.h"

#include <algorithm>
#include <cstdlib>

namespace ems::payrun {

namespace {

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Date first_of(YearMonth m) {
    return {m.year, m.month, 1};
}
Date last_of(YearMonth m) {
    return {m.year, m.month, days_in_month(m)};
}

// Nearest whole number of num / den (both non-negative, den > 0), half up; worked in 128 bits,
// as a salary times hours or days can pass 64.
long long divide_half_up(__int128 num, __int128 den) {
    return static_cast<long long>((2 * num + den) / (2 * den));
}

} // namespace

std::optional<Date> parse_date(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    const std::string_view y = t.substr(0, 4), m = t.substr(5, 2), d = t.substr(8, 2);
    if (!digits(y) || !digits(m) || !digits(d))
        return std::nullopt;
    Date out{std::atoi(std::string(y).c_str()), std::atoi(std::string(m).c_str()),
             std::atoi(std::string(d).c_str())};
    if (out.year < 1 || out.month < 1 || out.month > 12 || out.day < 1 ||
        out.day > days_in_month({out.year, out.month}))
        return std::nullopt;
    return out;
}

int days_in_month(YearMonth m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m.month == 2 && leap(m.year) ? 29 : days[m.month - 1];
}

bool employed_in(YearMonth m, const Date& joined, const std::optional<Date>& resigned) {
    return joined <= last_of(m) && (!resigned || *resigned >= first_of(m));
}

int days_paid(YearMonth m, const Date& joined, const std::optional<Date>& resigned,
              int unpaid_days) {
    if (!employed_in(m, joined, resigned))
        return 0;
    const int from = joined > first_of(m) ? joined.day : 1;
    const int to = resigned && *resigned < last_of(m) ? resigned->day : days_in_month(m);
    return std::max(0, to - from + 1 - std::max(0, unpaid_days));
}

Sen prorated_salary(Sen monthly, int paid, int month_days) {
    if (paid >= month_days)
        return monthly;
    const Sen sign = monthly < 0 ? -1 : 1;
    return sign * divide_half_up(static_cast<__int128>(sign * monthly) * paid, month_days);
}

Sen overtime_pay(Sen monthly, const OvertimeHours& h, long long normal_hours_100) {
    if (normal_hours_100 <= 0 || monthly <= 0)
        return 0;
    // monthly / 26 / (normal / 100) x (1.5 n + 2 r + 3 h) / 100, with the rates in hundredths.
    const long long weighted = 150 * h.normal + 200 * h.rest + 300 * h.holiday;
    return divide_half_up(static_cast<__int128>(monthly) * weighted,
                          static_cast<__int128>(26) * normal_hours_100 * 100);
}

std::optional<long long> parse_hundredths(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return 0;
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view frac = point == std::string_view::npos ? "" : text.substr(point + 1);
    if ((whole.empty() && frac.empty()) || (!whole.empty() && !digits(whole)) ||
        (!frac.empty() && !digits(frac)) || frac.size() > 2 || whole.size() > 4)
        return std::nullopt;
    long long v = whole.empty() ? 0 : std::atoll(std::string(whole).c_str()) * 100;
    if (!frac.empty())
        v += std::atoll(std::string(frac).c_str()) * (frac.size() == 1 ? 10 : 1);
    return v;
}

bool beyond_threshold(Sen before, Sen now, long long threshold_100) {
    const Sen change = now > before ? now - before : before - now;
    const Sen base = before < 0 ? -before : before;
    if (base == 0)
        return change != 0;
    // change / base x 100 > threshold / 100, without a division.
    return static_cast<__int128>(change) * 10000 > static_cast<__int128>(threshold_100) * base;
}

std::string change_percent_text(Sen before, Sen now) {
    if (before == 0)
        return {};
    const Sen base = before < 0 ? -before : before;
    const Sen change = now - before;
    const bool negative = change < 0;
    const long long hundredths =
        divide_half_up(static_cast<__int128>(negative ? -change : change) * 10000, base);
    std::string frac = std::to_string(hundredths % 100);
    if (frac.size() < 2)
        frac.insert(0, 1, '0');
    return (negative && hundredths != 0 ? "-" : "") + std::to_string(hundredths / 100) + "." + frac;
}

std::optional<Sen> months_of_salary(Sen monthly, long long months_100) {
    if (monthly < 0 || months_100 < 0)
        return std::nullopt;
    const long long sen = divide_half_up(static_cast<__int128>(monthly) * months_100, 100);
    if (static_cast<__int128>(monthly) * months_100 / 100 > largest_amount)
        return std::nullopt;
    return sen;
}

statutory::Outcome<RunSettings> read_run_settings() {
    RunSettings s;
    for (auto [key, to] : {std::pair{normal_hours_key, &s.normal_hours_100},
                           std::pair{change_threshold_key, &s.change_threshold_100}}) {
        const auto text = setting_text(key);
        if (!text)
            continue;
        const auto v = parse_hundredths(*text);
        const bool hours = key == std::string_view(normal_hours_key);
        if (!v || *v <= 0 || text->find_first_not_of(' ') == std::string::npos ||
            (hours && (*v < 100 || *v > 2400)))
            return statutory::Refusal{std::string("settings.ini: ") + key + " \"" + *text +
                                      (hours ? "\" is not a number of hours from 1 to 24, such "
                                               "as 8 or 7.5."
                                             : "\" is not a positive number such as 10 or 7.5.")};
        *to = *v;
    }
    return s;
}

} // namespace ems::payrun
