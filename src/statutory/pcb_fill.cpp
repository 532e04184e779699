// The payslip window's fill with PCB: the contributions, then I/tax from the payslip as typed and
// the employee's year so far.
#include "statutory/confirmed.h"
#include "statutory/pcb.h"
#include "statutory/tax_claims.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace ems::statutory {

namespace {

// "Jan-Mar" for a run of months from the first, else the months named; bonuses counted.
std::string year_so_far_text(const PcbYearSoFar& y) {
    std::vector<int> numbers;
    for (const std::string& m : y.months)
        if (const auto n = month_number(m);
            n && std::find(numbers.begin(), numbers.end(), *n) == numbers.end())
            numbers.push_back(*n);
    std::string months;
    const bool run = numbers.size() > 2 &&
                     numbers.back() - numbers.front() + 1 == static_cast<int>(numbers.size());
    if (run) {
        months = month_name(numbers.front()) + "-" + month_name(numbers.back());
    } else {
        for (int n : numbers)
            months += (months.empty() ? "" : ", ") + month_name(n);
    }
    if (months.empty())
        months = "no earlier month";
    if (y.bonuses > 0)
        months += " and " + std::to_string(y.bonuses) + (y.bonuses == 1 ? " bonus" : " bonuses");
    return "so far " + months + ", paid " + ringgit_text(y.pcb) +
           (y.zakat != 0 ? ", zakat " + ringgit_text(y.zakat) : "");
}

} // namespace

Outcome<Fill> fill_payslip_with_pcb(SQLite::Database& db, const FillInputs& typed_in,
                                    const std::string& zakat) {
    FillInputs in = typed_in;
    if (!in.bonus_row_id && in.month == "Bonus") {
        // Saving this payslip rewrites the stored Bonus row of the code and year: that row is
        // this payslip, not a bonus paid before it.
        const Records stored = query(db,
                                     "select min(id) from emp_payroll where e_id = ?1 and "
                                     "month = 'Bonus' and year = ?2",
                                     {in.code, in.year});
        if (!stored.empty() && !stored.is_null(0, 0))
            in.bonus_row_id = std::stoll(stored.text(0, 0));
    }
    auto filled = fill_payslip(db, in);
    if (auto* r = std::get_if<Refusal>(&filled))
        return *r;
    Fill fill = std::get<Fill>(std::move(filled));

    auto rule = read_pcb_remuneration();
    if (auto* r = std::get_if<Refusal>(&rule))
        return *r;
    const PayslipMonth& pm = fill.month;
    const PayslipAmounts& amounts = fill.amounts;
    auto zakat_typed = entry_amount("Zakat", zakat);
    if (auto* r = std::get_if<Refusal>(&zakat_typed))
        return *r;
    const Sen zakat_sen = std::get<Sen>(zakat_typed);

    const PcbPayslip slip{in.code, std::to_string(pm.month.year), pm.month.month, pm.bonus,
                          in.bonus_row_id};
    auto history = read_pcb_history(db, slip, std::get<WagesRule>(rule));
    if (auto* r = std::get_if<Refusal>(&history))
        return *r;
    const PcbHistory& h = std::get<PcbHistory>(history);

    PcbInput pin;
    pin.year = pm.month.year;
    pin.month = pm.month.month;
    pin.bonus = pm.bonus;
    const Sen remuneration = std::get<WagesRule>(rule).of(amounts);
    if (pm.bonus) {
        // The month's salary payslip is this month's normal remuneration; the bonus and the
        // EPF just worked out on it are the additional remuneration.
        pin.y1 = h.month_remuneration.value_or(0);
        pin.k1 = h.month_epf.value_or(0);
        pin.yt = remuneration;
        pin.kt = fill.epf;
    } else {
        pin.y1 = remuneration;
        pin.k1 = fill.epf;
    }
    pin.zakat = zakat_sen;
    pin.so_far = h.so_far;
    pin.profile = fill.profile;
    auto claims = read_year_claims(db, in.code, slip.year);
    if (auto* r = std::get_if<Refusal>(&claims))
        return *r;
    const std::string claimed = add_claims(pin, std::get<YearClaims>(claims));
    auto result = compute_pcb(pin);
    if (auto* r = std::get_if<Refusal>(&result))
        return *r;
    const PcbResult& pcb = std::get<PcbResult>(result);

    fill.itax = pcb.pcb;
    if (fill.computation) {
        auto computation = std::make_shared<SlipComputation>(*fill.computation);
        computation->pcb = std::make_shared<const PcbComputation>(
            PcbComputation{pin, pcb, std::get<WagesRule>(rule), h.so_far, claimed});
        fill.computation = std::move(computation);
    }
    fill.notice += " PCB " + ringgit_text(pcb.pcb) + " (" + pcb.name;
    if (pin.profile.tax_resident) {
        fill.notice += "; " + year_so_far_text(h.so_far);
        if (!claimed.empty())
            fill.notice += "; " + claimed;
    }
    if (const auto note = unconfirmed_note(Rules::pcb, pm.month))
        fill.notice += "; " + *note;
    fill.notice += ").";
    return fill;
}

} // namespace ems::statutory
