#pragma once
// The year's figures to date that each e-payslip shows under its slip.
#include "data/db.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ems::payslips {

struct YearToDate {
    double gross = 0; // basic salary, allowance and overtime
    double epf = 0, socso = 0, sip = 0, pcb = 0;
};

// A slip whose year to date cannot be summed: the payroll row (its month) and the column.
struct YtdRefusal {
    std::string reason;
};

// One slip's payroll row, as the year to date needs it.
struct SlipKey {
    long long id = 0;
    std::string code, month;
};

// For every slip of `year`, the sums over the employee's payroll rows of that year from January
// up to and including the slip's month (by the month names' order) and the year's Bonus rows up
// to and including the slip's own row (by id). A Bonus slip's month is that of the employee's
// Jan-Dec row of the year stored last before it; with none, only Bonus rows count. NULL counts
// as 0; an amount that does not read as a number refuses the slips whose sums it would enter.
// Rows of other month texts are not part of any year to date. Keyed by payroll row id.
std::map<long long, std::variant<YearToDate, YtdRefusal>>
year_to_date(SQLite::Database& db, const std::string& year, const std::vector<SlipKey>& slips);

// The block's lines, as printed under the slip.
std::string ytd_block_text(const std::string& year, const YearToDate& ytd);

} // namespace ems::payslips
