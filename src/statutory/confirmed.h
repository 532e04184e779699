#pragma once
// How far the agencies' publications confirm the rules the program carries. A payslip of a
// later month is worked out by the latest rules carried, and says that they are not yet
// confirmed for it.
#include "statutory/basics.h"

#include <optional>
#include <span>
#include <string>

namespace ems::statutory {

enum class Rules { epf, perkeso, pcb };

struct Confirmation {
    Rules rules;
    const char* words; // "LHDN's 2026 rules"
    // The last month the publication confirms; none for a standing schedule that holds until
    // it is amended.
    std::optional<YearMonth> last;
    const char* source;
};

std::span<const Confirmation> confirmations();

// "LHDN's 2026 rules; not yet confirmed for 2027" for a month after the last confirmed one,
// else nothing.
std::optional<std::string> unconfirmed_note(Rules rules, YearMonth month);

} // namespace ems::statutory
