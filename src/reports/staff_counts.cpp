#include "reports/staff_counts.h"

#include "data/search.h"

#include <charconv>

namespace ems::reports {

bool is_year_number(std::string_view text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    // Leading zeros are allowed; any value beyond four digits is out of range.
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    if (text.size() > 4)
        return false;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return !negative && value >= 1 && value <= 9999;
}

namespace {
long long count(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values) {
    Records r = query(db, sql, values);
    return r.empty() ? 0 : std::stoll(r.text(0, 0));
}
} // namespace

StaffCounts count_staff(SQLite::Database& db, const std::string& year_text) {
    StaffCounts c;
    c.joined =
        count(db, "select count(*) from emp_salary where " + like_condition("doj"), {year_text});
    c.resigned =
        count(db, "select count(*) from emp_salary where " + like_condition("date_resigned"),
              {year_text});
    c.existing = count(db,
                       "select count(*) from emp_salary where date_resigned = '' and "
                       "status != 'Inactive'",
                       {});
    return c;
}

std::string existing_text(const StaffCounts& c) {
    return "Existing: " + std::to_string(c.existing);
}

std::string joined_text(const std::string& year_text, const StaffCounts& c) {
    return "Year " + year_text + " Newly Join : " + std::to_string(c.joined);
}

std::string resigned_text(const std::string& year_text, const StaffCounts& c) {
    return "Year " + year_text + " Resigned: " + std::to_string(c.resigned);
}

} // namespace ems::reports
