#pragma once
// The SKBBK part of a stored payroll row, as the agency file and the month check read it.
#include "statutory/contributions.h"
#include "statutory/skbbk.h"

#include <optional>
#include <string>

namespace ems::statutory {

// A payroll row's stored SOCSO deduction split as the agency file and the month check read
// it: the schedule's SKBBK for the row's month and SOCSO wages, the row's record where it
// matches. `mend` says why the row is to mend (its amount below the SKBBK figure), else is
// empty. Refused when the month's SKBBK table is not carried.
struct RowSplit {
    StoredSocso parts;
    Sen schedule = 0; // the schedule's SKBBK figure
    std::string mend;
};
Outcome<RowSplit> split_row(YearMonth month, bool non_citizen, Sen socso_wages, Sen stored,
                            std::optional<Sen> recorded);

} // namespace ems::statutory
