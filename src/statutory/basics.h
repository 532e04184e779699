#pragma once
// The small types every statutory rule shares: money in sen, a calendar month, a refusal.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ems::statutory {

using Sen = std::int64_t;

// Why a figure cannot be worked out, in words for the clerk.
struct Refusal {
    std::string message;
};

template <class T> using Outcome = std::variant<T, Refusal>;

// A calendar month, comparable ("from October 2025" is `month >= YearMonth{2025, 10}`).
struct YearMonth {
    int year = 0;
    int month = 0; // 1..12
    auto operator<=>(const YearMonth&) const = default;
};

// The entry of a dated list (oldest first, each with its `from_year`) in force in a year: the
// last that starts by then, or none before the first.
template <class T> const T* in_force_in_year(const std::vector<T>& list, int year) {
    const T* found = nullptr;
    for (const T& entry : list)
        if (entry.from_year <= year)
            found = &entry;
    return found;
}

} // namespace ems::statutory
