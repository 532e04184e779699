// The employee master's date check against a second, independent reading of "YYYY-M-D".
#include "masterdata/employee_records.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Digits from pos, at least lo and at most hi of them; -1 when there are not enough.
int read_digits(std::string_view s, size_t& pos, size_t lo, size_t hi) {
    size_t start = pos;
    int value = 0;
    while (pos < s.size() && pos - start < hi && s[pos] >= '0' && s[pos] <= '9')
        value = value * 10 + (s[pos++] - '0');
    return pos - start >= lo ? value : -1;
}

bool reference_date(std::string_view s) {
    size_t pos = 0;
    const int y = read_digits(s, pos, 4, 4);
    if (y < 0 || pos >= s.size() || s[pos++] != '-')
        return false;
    const int m = read_digits(s, pos, 1, 2);
    if (m < 0 || pos >= s.size() || s[pos++] != '-')
        return false;
    const int d = read_digits(s, pos, 1, 2);
    if (d < 0 || pos != s.size() || y < 1)
        return false;
    const std::chrono::year_month_day date{std::chrono::year{y},
                                           std::chrono::month{static_cast<unsigned>(m)},
                                           std::chrono::day{static_cast<unsigned>(d)}};
    return date.ok();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (ems::masterdata::validate_date(text) != reference_date(text))
        std::abort();
    return 0;
}
