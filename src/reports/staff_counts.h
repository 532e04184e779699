#pragma once
// The staff movement counts, without any widget.
#include "data/db.h"

#include <optional>
#include <string>
#include <string_view>

namespace ems::reports {

// Whether the text reads as a whole number from 1 to 9999, blanks around it allowed.
bool is_year_number(std::string_view text);

struct StaffCounts {
    long long existing = 0; // not resigned, status neither NULL nor "Inactive"
    long long joined = 0;   // doj contains the text
    long long resigned = 0; // date_resigned contains the text
};

// The three counts for the text as typed (bound inside a LIKE pattern). Throws on failures.
StaffCounts count_staff(SQLite::Database& db, const std::string& year_text);

// "Existing: 3", "Year 2023 Newly Join : 1", "Year 2023 Resigned: 0".
std::string existing_text(const StaffCounts& c);
std::string joined_text(const std::string& year_text, const StaffCounts& c);
std::string resigned_text(const std::string& year_text, const StaffCounts& c);

} // namespace ems::reports
