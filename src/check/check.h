#pragma once
// ems-check: reads a working directory and reports what would make its data untrustworthy
// (findings) and what is odd but normal (notes). It never writes.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ems::check {

struct Report {
    std::optional<std::string> chain_head; // "chain head: ..." when the log has rows and holds
    std::vector<std::string> findings;     // each one line; any of them makes the exit status 1
    std::vector<std::string> notes;        // each one line; printed, exit status 0
};

// What was kept of the trail elsewhere: a chain head the trail must still pass through, and,
// from a backup's manifest, how many records it held then.
struct Kept {
    std::string head;                 // empty: the trail held no records then
    std::optional<std::int64_t> rows; // known from a backup's manifest
    std::string source;               // "the backup ARCHIVE made CREATED", for the findings
};

// Checks DIR/ems.db and DIR/Salary_receipt; `since` is a chain head kept elsewhere that the
// audit chain must still pass through. Throws std::runtime_error when DIR holds no ems.db or
// the database cannot be read at all.
Report check_directory(const std::string& dir, const std::optional<std::string>& since = {});
Report check_directory(const std::string& dir, const std::optional<Kept>& kept);

// The command: ems-check DIR [--since HEAD|ARCHIVE], ARCHIVE a backup whose manifest gives the
// head and the trail's row count. Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace ems::check
