#pragma once
// ems-check: reads a working directory and reports what would make its data untrustworthy
// (findings) and what is odd but normal (notes). It never writes.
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

// Checks DIR/ems.db and DIR/Salary_receipt; `since` is a chain head kept elsewhere that the
// audit chain must still pass through. Throws std::runtime_error when DIR holds no ems.db or
// the database cannot be read at all.
Report check_directory(const std::string& dir, const std::optional<std::string>& since = {});

// The command: ems-check DIR [--since HEAD]. Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace ems::check
