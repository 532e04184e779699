#include "statutory/pcb.h"

#include <algorithm>

namespace ems::statutory {

namespace {

constexpr Sen ringgit = 100;

} // namespace

const std::vector<PcbReliefs>& pcb_relief_schedules() {
    static const std::vector<PcbReliefs> schedules = {
        {2024,
         9'000 * ringgit,
         4'000 * ringgit,
         6'000 * ringgit,
         5'000 * ringgit,
         2'000 * ringgit,
         4'000 * ringgit,
         "2024 reliefs",
         "LHDN, Spesifikasi Kaedah Pengiraan Berkomputer PCB (MTD computerised calculation) "
         "2024: D 9,000, S 4,000, DU 6,000, SU 5,000, Q 2,000, EPF 4,000 a year; a child counts "
         "1 (under 18, or 18 or over in school), 4 (18 or over at diploma level or above: "
         "8,000), 3 (disabled: 6,000), 7 (disabled and so studying: 14,000)",
         {1, 1, 4, 3, 7}},
        // Budget 2025 raised the two disability reliefs from the year of assessment 2025.
        {2025,
         9'000 * ringgit,
         4'000 * ringgit,
         7'000 * ringgit,
         6'000 * ringgit,
         2'000 * ringgit,
         4'000 * ringgit,
         "2025 reliefs",
         "LHDN, Spesifikasi Kaedah Pengiraan Berkomputer PCB (MTD computerised calculation) "
         "2025: D 9,000, S 4,000, DU 7,000, SU 6,000, Q 2,000, EPF 4,000 a year; a child counts "
         "1 (under 18, or 18 or over in school), 4 (18 or over at diploma level or above, or "
         "disabled: 8,000), 8 (disabled and so studying: 16,000), as the 2026 edition also "
         "counts them",
         {1, 1, 4, 4, 8}},
    };
    return schedules;
}

const std::vector<PcbRates>& pcb_rate_schedules() {
    // The rates of the year of assessment 2023 onwards, as the method's table of P, M, R and B
    // gives them: B is the tax on M less the RM400 rebate (twice that in category 2) up to
    // P of RM35,000.
    static const std::vector<PcbRates> schedules = {
        {2024,
         {
             {5'000 * ringgit, 1, -400 * ringgit, -800 * ringgit},
             {20'000 * ringgit, 3, -250 * ringgit, -650 * ringgit},
             {35'000 * ringgit, 6, 600 * ringgit, 600 * ringgit},
             {50'000 * ringgit, 11, 1'500 * ringgit, 1'500 * ringgit},
             {70'000 * ringgit, 19, 3'700 * ringgit, 3'700 * ringgit},
             {100'000 * ringgit, 25, 9'400 * ringgit, 9'400 * ringgit},
             {400'000 * ringgit, 26, 84'400 * ringgit, 84'400 * ringgit},
             {600'000 * ringgit, 28, 136'400 * ringgit, 136'400 * ringgit},
             {2'000'000 * ringgit, 30, 528'400 * ringgit, 528'400 * ringgit},
         },
         30,
         "2024 rates",
         "LHDN, Spesifikasi Kaedah Pengiraan Berkomputer PCB (MTD computerised calculation) "
         "2024: table of P, M, R, B; non-resident 30%"},
    };
    return schedules;
}

namespace {

// Cuts to whole sen toward zero, as the method omits the figures after two decimals.
Sen cut(Sen numerator, Sen denominator) {
    return numerator / denominator;
}

} // namespace

const PcbReliefs* pcb_reliefs_for(int year) {
    return in_force_in_year(pcb_relief_schedules(), year);
}

const PcbRates* pcb_rates_for(int year) {
    return in_force_in_year(pcb_rate_schedules(), year);
}

Sen round_up_to_5_sen(Sen amount) {
    if (amount <= 0)
        return amount - amount % 5; // toward zero: a negative amount deducts nothing anyway
    return (amount + 4) / 5 * 5;
}

namespace {

Sen annual_tax(const PcbRates& rates, Sen p, int category, PcbTaxSteps* steps) {
    const Sen whole = p >= 0 ? p / ringgit * ringgit : -((-p + ringgit - 1) / ringgit * ringgit);
    const PcbBand* band = nullptr;
    for (const PcbBand& b : rates.bands)
        if (whole > b.over)
            band = &b;
    if (!band)
        return 0;
    const Sen b = category == 2 ? band->b_category_2 : band->b_category_1_and_3;
    const Sen tax = std::max<Sen>(0, cut((p - band->over) * band->rate_percent, 100) + b);
    if (steps)
        *steps = {true, band->over, band->rate_percent, b, tax};
    return tax;
}

} // namespace

Sen pcb_annual_tax(const PcbRates& rates, Sen p, int category) {
    return annual_tax(rates, p, category, nullptr);
}

int weighted_children(const PcbReliefs& reliefs, const Profile& profile) {
    const ChildWeights& w = reliefs.child_weights;
    return w.under_18 * profile.children + w.in_school_18 * profile.children_in_school_18 +
           w.higher_education_18 * profile.children_higher_education_18 +
           w.disabled * profile.children_disabled +
           w.disabled_higher_education * profile.children_disabled_higher_education;
}

namespace {

Sen reliefs_total(const PcbReliefs& r, const Profile& profile, PcbChargeableSteps& st) {
    st.d = r.individual;
    st.s = profile.pcb_category == 2 ? r.spouse : 0;
    st.du = profile.disabled_self ? r.disabled_self : 0;
    st.su = profile.disabled_spouse ? r.disabled_spouse : 0;
    st.q = r.per_child;
    st.c = profile.pcb_category != 1 ? weighted_children(r, profile) : 0;
    return st.d + st.s + st.du + st.su + st.q * st.c;
}

Refusal refuse(std::string text) {
    return Refusal{std::move(text)};
}

// Chargeable income P of the year: the year so far, this month, the months left estimated as
// this one, the bonus, less the reliefs and the TP1 deductions (sum LP + LP1). The EPF counted
// stops at the yearly cap, which the EPF of earlier employers in sum K shares.
Sen chargeable(const PcbReliefs& r, const PcbInput& in, int n, Sen yt, Sen kt_paid,
               PcbChargeableSteps& st) {
    const Sen cap = r.epf_cap;
    const Sen k = std::clamp<Sen>(in.so_far.epf, 0, cap);
    const Sen k1 = std::clamp<Sen>(in.k1, 0, cap - k);
    const Sen kt = std::clamp<Sen>(kt_paid, 0, cap - k - k1);
    const Sen k2 = n > 0 ? std::min(k1, cut(cap - (k + k1 + kt), n)) : 0;
    const Sen y2 = in.y1;
    const Sen reliefs = reliefs_total(r, in.profile, st);
    st.sum_y = in.so_far.remuneration;
    st.sum_k_paid = in.so_far.epf;
    st.k = k;
    st.y1 = in.y1;
    st.k1_paid = in.k1;
    st.k1 = k1;
    st.y2 = y2;
    st.k2 = k2;
    st.n = n;
    st.yt = yt;
    st.kt_paid = kt_paid;
    st.kt = kt;
    st.cap = cap;
    st.lp = in.lp;
    st.lp1 = in.lp1;
    st.p = (in.so_far.remuneration - k) + (in.y1 - k1) + (y2 - k2) * n + (yt - kt) - reliefs -
           (in.lp + in.lp1);
    return st.p;
}

} // namespace

std::string pcb_name(const PcbResult& r) {
    if (!r.rates)
        return {};
    if (r.non_resident)
        return "LHDN method, non-resident " + std::to_string(r.rates->non_resident_percent) +
               "%, " + r.rates->name;
    return std::string("LHDN method, ") + (r.reliefs ? r.reliefs->name : "") + ", " + r.rates->name;
}

std::string pcb_source(const PcbResult& r) {
    if (!r.rates)
        return {};
    if (r.non_resident)
        return std::string(r.rates->source) + " (non-resident)";
    return std::string(r.rates->source) + "; " + (r.reliefs ? r.reliefs->source : "");
}

Outcome<PcbResult> compute_pcb(const PcbInput& in) {
    if (in.month < 1 || in.month > 12)
        return refuse("PCB needs the payslip's month (Jan to Dec, or a Bonus of one).");
    if (in.profile.pcb_category < 1 || in.profile.pcb_category > 3)
        return refuse("The PCB category must be 1, 2 or 3, not " +
                      std::to_string(in.profile.pcb_category) + ".");
    const Profile& pr = in.profile;
    if (pr.children < 0 || pr.children_in_school_18 < 0 || pr.children_higher_education_18 < 0 ||
        pr.children_disabled < 0 || pr.children_disabled_higher_education < 0)
        return refuse("The children counted for relief cannot be fewer than none.");
    if (in.lp < 0 || in.lp1 < 0)
        return refuse("The TP1 deductions cannot be below nothing.");
    const PcbReliefs* reliefs_in_force = pcb_reliefs_for(in.year);
    const PcbRates* rates_in_force = pcb_rates_for(in.year);
    if (!reliefs_in_force || !rates_in_force)
        return refuse("No PCB schedule is carried for " + std::to_string(in.year) +
                      "; the earliest is " +
                      std::to_string(pcb_relief_schedules().front().from_year) + ".");
    const PcbReliefs& reliefs = *reliefs_in_force;
    const PcbRates& rates = *rates_in_force;

    PcbResult out;
    if (!in.profile.tax_resident) {
        const Sen remuneration = in.bonus ? in.yt : in.y1;
        out.steps.non_resident_cut = cut(remuneration * rates.non_resident_percent, 100);
        out.steps.non_resident_percent = rates.non_resident_percent;
        out.steps.rates_year = rates.from_year;
        out.steps.rates_source = rates.source;
        out.steps.normal.y1 = in.y1;
        out.steps.normal.yt = in.yt;
        const Sen mtd = round_up_to_5_sen(out.steps.non_resident_cut);
        out.mtd = mtd;
        out.pcb = mtd < 10 * ringgit ? 0 : mtd;
        out.rates = &rates;
        out.non_resident = true;
        if (in.notes) {
            out.name = pcb_name(out);
            out.source = pcb_source(out);
        }
        return out;
    }
    out.rates = &rates;
    out.reliefs = &reliefs;
    if (in.notes) {
        out.name = pcb_name(out);
        out.source = pcb_source(out);
    }

    const int n = 12 - in.month;
    const Sen z_x = in.so_far.zakat + in.so_far.pcb;
    PcbSteps& st = out.steps;
    st.z = in.so_far.zakat;
    st.x = in.so_far.pcb;
    st.zakat = in.zakat;
    st.reliefs_year = reliefs.from_year;
    st.rates_year = rates.from_year;
    st.reliefs_source = reliefs.source;
    st.rates_source = rates.source;

    // The month's normal MTD, without any bonus.
    out.p = chargeable(reliefs, in, n, 0, 0, st.normal);
    out.k2 = st.normal.k2;
    out.annual_tax = annual_tax(rates, out.p, in.profile.pcb_category, &st.tax);
    const Sen mtd_cut = cut(out.annual_tax - z_x, n + 1);
    const Sen mtd = round_up_to_5_sen(std::max<Sen>(0, mtd_cut));
    st.mtd_cut = mtd_cut;
    st.mtd_rounded = mtd;
    out.mtd = mtd < 10 * ringgit ? 0 : mtd;
    if (!in.bonus) {
        out.pcb = out.mtd == 0 ? 0 : std::max<Sen>(0, round_up_to_5_sen(mtd_cut - in.zakat));
        return out;
    }

    // The bonus: the year's tax again with it, less what was paid and what the normal MTD of
    // this month and the months left will pay.
    out.p_with_bonus = chargeable(reliefs, in, n, in.yt, in.kt, st.with_bonus);
    out.annual_tax_with_bonus =
        annual_tax(rates, out.p_with_bonus, in.profile.pcb_category, &st.tax_with_bonus);
    const Sen bonus_mtd = out.annual_tax_with_bonus - (z_x + out.mtd * (n + 1));
    st.bonus_before_rounding = bonus_mtd;
    out.bonus_mtd = std::max<Sen>(0, round_up_to_5_sen(bonus_mtd));
    // Nothing is deducted when the month's MTD, salary and bonus together, is below RM10.
    if (out.mtd + out.bonus_mtd < 10 * ringgit)
        out.pcb = 0;
    else
        out.pcb = std::max<Sen>(0, round_up_to_5_sen(bonus_mtd - in.zakat));
    return out;
}

} // namespace ems::statutory
