#include "statutory/confirmed.h"

#include <array>

namespace ems::statutory {

namespace {

constexpr std::array<const char*, 12> month_long = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

constexpr std::array all = {
    Confirmation{Rules::epf, "KWSP's Third Schedule", std::nullopt,
                 "Employees Provident Fund Act 1991, Third Schedule (Part F from October 2025): "
                 "a schedule of the Act, in force until it is amended"},
    Confirmation{Rules::perkeso, "PERKESO's June 2026 tables", YearMonth{2028, 5},
                 "PERKESO, Jadual Caruman Bersepadu (February 2026): SOCSO, EIS and SKBBK phase "
                 "1, which the Act sets to May 2028"},
    // LHDN's 2026 document states no change to the method, the rates or the reliefs of the
    // schedules carried; nothing for 2027 was found published.
    Confirmation{Rules::pcb, "LHDN's 2026 rules", YearMonth{2026, 12},
                 "LHDN, Spesifikasi Kaedah Pengiraan Berkomputer PCB (MTD computerised "
                 "calculation) 2026"},
};

} // namespace

std::span<const Confirmation> confirmations() {
    return all;
}

std::optional<std::string> unconfirmed_note(Rules rules, YearMonth month) {
    for (const auto& c : all) {
        if (c.rules != rules || !c.last || month <= *c.last)
            continue;
        const bool year_only = c.last->month == 12;
        return std::string(c.words) + "; not yet confirmed for " +
               (year_only ? std::to_string(month.year)
                          : std::string(month_long[static_cast<size_t>(month.month - 1)]) + " " +
                                std::to_string(month.year));
    }
    return std::nullopt;
}

} // namespace ems::statutory
