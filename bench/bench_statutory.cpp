// bench_statutory: the EPF, SOCSO (with SKBBK) and EIS contributions of 6,000 employees for one
// month, as
// the statutory engine works them out (ages, citizenships, profiles and wages of every kind
// mixed), the middle of 21 runs, for October 2025 and for January 2027 with SKBBK. Target:
// under 20 ms.
#include "bench_support.h"
#include "statutory/contributions.h"

#include <cstdio>
#include <vector>

using namespace ems;
using namespace ems::statutory;

int main() {
    constexpr int employees = 6'000;
    std::vector<ContributionInputs> month(employees);
    for (int i = 0; i < employees; ++i) {
        ContributionInputs& in = month[static_cast<size_t>(i)];
        in.month.month = {2025, 10};
        in.age = 17 + i % 60;
        in.profile.citizenship = i % 11 == 0  ? Citizenship::non_citizen
                                 : i % 7 == 0 ? Citizenship::permanent_resident
                                              : Citizenship::citizen;
        in.profile.socso_first_at_55 = i % 53 == 0;
        in.profile.no_eis_before_57 = i % 29 == 0;
        // RM1,700 to beyond RM25,000, with sen.
        in.epf_wages = 170000 + static_cast<Sen>(i) * 397 % 2400000;
        in.socso_wages = in.epf_wages + (i % 5) * 12345;
    }
    for (const YearMonth m : {YearMonth{2025, 10}, YearMonth{2027, 1}}) {
        for (auto& in : month)
            in.month.month = m;
        Sen total = 0;
        std::vector<double> runs;
        for (int run = 0; run < 21; ++run) {
            Sen sum = 0;
            runs.push_back(bench::seconds_of([&] {
                for (const auto& in : month) {
                    const auto out = contributions(in);
                    if (const auto* c = std::get_if<Contributions>(&out))
                        sum += c->epf_employee + c->epf_employer + c->socso_employee +
                               c->socso_employer + c->eis_employee + c->eis_employer;
                }
            }));
            total = sum;
        }
        std::printf("contributions of %d employees for %s: %.2f ms (target under 20 ms); "
                    "RM%lld.%02lld in all\n",
                    employees, month_words(m).c_str(), bench::median(runs) * 1000.0,
                    static_cast<long long>(total / 100), static_cast<long long>(total % 100));
    }
    return 0;
}
