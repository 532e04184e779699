#include "reports/staff_counts.h"

#include "data/numtext.h"
#include "data/search.h"

#include <algorithm>
#include <charconv>

namespace ems::reports {

bool is_year_number(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    if (!is_whole_number(text) || text.front() == '-')
        return false;
    if (text.front() == '+')
        text.remove_prefix(1);
    // Leading zeros are allowed; any value of more than four digits is out of range.
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return text.size() <= 4 && value >= 1;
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
