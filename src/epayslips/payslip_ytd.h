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

// For every slip of `year`, the sums over the employee's payroll rows of that year that count
// before it: each row placed in its month by the one rule of every reader (a Bonus row in the
// month of the employee's Jan-Dec row with the highest id below its own), the rows of the
// months before the slip's, and of its own month the Jan-Dec rows and the Bonus rows up to and
// including the slip's own row. Amounts are read by the one stored-amount rule (NULL and empty
// are 0); one it refuses refuses the slips whose sums it would enter, naming its row's month
// and year and the column, and so does a Bonus row that belongs to no month, named. Rows of
// other month texts are part of no year to date. Keyed by payroll row id.
std::map<long long, std::variant<YearToDate, YtdRefusal>>
year_to_date(SQLite::Database& db, const std::string& year, const std::vector<SlipKey>& slips);

// The block's lines, as printed under the slip.
std::string ytd_block_text(const std::string& year, const YearToDate& ytd);

} // namespace ems::payslips
