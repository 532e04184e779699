#include "statutory/skbbk_rows.h"

namespace ems::statutory {

Outcome<RowSplit> split_row(YearMonth month, bool non_citizen, Sen socso_wages, Sen stored,
                            std::optional<Sen> recorded) {
    auto share = skbbk_share(month, non_citizen, socso_wages);
    if (auto* r = std::get_if<Refusal>(&share))
        return *r;
    RowSplit out;
    out.schedule = std::get<SkbbkShare>(share).employee;
    out.parts = split_stored(stored, recorded, out.schedule);
    if (out.parts.below_skbbk)
        out.mend = "the stored SOCSO " + ringgit_text(stored) + " is below the SKBBK share of " +
                   ringgit_text(out.schedule) +
                   " that it includes from June 2026; mend the payslip";
    return out;
}

} // namespace ems::statutory
