// The texts the Pay Run reads from its entries and settings.ini: a D.O.J or D/Resign, hours and
// days in hundredths. Any bytes are refused or give a real date and a non-negative number, and
// the month's pay worked from them stays within its bounds.
#include "payrun/pay_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void check(bool ok) {
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ems::payrun;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const YearMonth month{2028, 2};
    if (const auto d = parse_date(text)) {
        check(d->month >= 1 && d->month <= 12 && d->day >= 1 &&
              d->day <= days_in_month({d->year, d->month}));
        for (int unpaid : {0, 3, 40}) {
            const int paid = days_paid(month, *d, std::nullopt, unpaid);
            check(paid >= 0 && paid <= days_in_month(month));
            check(employed_in(month, *d, std::nullopt) || paid == 0);
            const Sen salary = prorated_salary(300000, paid, days_in_month(month));
            check(salary >= 0 && salary <= 300000);
        }
    }
    if (const auto h = parse_hundredths(text)) {
        check(*h >= 0);
        const Sen pay = overtime_pay(300000, {*h, *h, *h}, 800);
        check(pay >= 0);
        check(!beyond_threshold(*h, *h, 1000));
        if (const auto bonus = months_of_salary(largest_amount, *h))
            check(*bonus >= 0 && *bonus <= largest_amount);
        change_percent_text(1, largest_amount);
    }
    return 0;
}
