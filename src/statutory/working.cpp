#include "statutory/working.h"

#include "statutory/payroll_facts.h"
#include "statutory/schedules.h"

#include <algorithm>
#include <cstdlib>

namespace ems::statutory {

namespace {

std::string m(Sen sen) {
    return ringgit_text(sen);
}

// Basis points as a percentage: 1100 is "11%", 650 "6.5%".
std::string percent(int basis_points) {
    std::string out = std::to_string(basis_points / 100);
    if (const int rest = basis_points % 100; rest != 0) {
        out += "." + std::to_string(rest / 10);
        if (rest % 10 != 0)
            out += std::to_string(rest % 10);
    }
    return out + "%";
}

std::string with_commas(Sen sen) {
    const std::string plain = ringgit_text(sen < 0 ? -sen : sen);
    const size_t point = plain.find('.');
    std::string whole = plain.substr(0, point);
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(static_cast<size_t>(i), ",");
    return (sen < 0 ? "-" : "") + whole + plain.substr(point);
}

std::string joined(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* p : parts)
        out += (out.empty() ? "" : ", then ") + std::string(p);
    return out;
}

struct Lines {
    std::vector<WorkingLine>& to;
    void read(std::string words, std::string result, std::string source) {
        to.push_back({std::move(words), "", "", "", std::move(result), std::move(source)});
    }
    void worked(std::string words, std::string formula, std::string numbers, std::string rounding,
                std::string result, std::string source) {
        to.push_back({std::move(words), std::move(formula), std::move(numbers), std::move(rounding),
                      std::move(result), std::move(source)});
    }
};

// The wages or remuneration of a setting: each column with its amount, and their sum.
void wages_line(Lines& out, const char* what, const char* key, const WagesRule& rule,
                const PayslipAmounts& a, Sen total) {
    std::string formula, numbers;
    for (const std::string& c : rule.columns) {
        formula += (formula.empty() ? "" : " + ") + c;
        WagesRule one{{c}};
        numbers += (numbers.empty() ? "" : " + ") + m(one.of(a));
    }
    out.worked(what, formula, numbers, "", m(total),
               std::string("settings.ini ") + key + " (" + rule.text() + ")");
}

void epf_section(const SlipComputation& c, Lines& out) {
    const Contributions& r = c.result;
    const ShareSteps& st = r.epf_steps;
    std::string source = st.schedule;
    if (r.bonus_epf)
        source += std::string(r.bonus_epf->salary_rate_kept
                                  ? ", the salary's employer rate kept on the bonus month's total"
                                  : "") +
                  " on the month's total less the salary payslip's";
    if (r.bonus_epf) {
        const BonusEpfSteps& b = *r.bonus_epf;
        wages_line(out, "Bonus: its wages for EPF", epf_wages_key, c.wages.epf, c.amounts,
                   b.bonus_wages);
        out.read("The month's salary payslip: its wages for EPF, as stored", m(b.salary_wages),
                 "the payroll row of " + month_words(c.inputs.month.month));
        out.worked("The month's total wages for EPF", "salary wages + bonus wages",
                   m(b.salary_wages) + " + " + m(b.bonus_wages), "", m(b.total), source);
    } else {
        wages_line(out, "Wages for EPF", epf_wages_key, c.wages.epf, c.amounts, st.wages);
    }
    out.read("Schedule and part, aged " + std::to_string(c.inputs.age) + ", " +
                 citizenship_text(c.inputs.profile.citizenship),
             "", source);
    if (!st.banded && !st.exact_wages) {
        out.read(std::string("No EPF: ") + st.reason, "0.00", source);
        return;
    }
    const Sen on = st.exact_wages ? st.wages : st.band_upper;
    if (st.exact_wages)
        out.read(st.wages > schedules::epf_banded_up_to
                     ? "Wages above RM20,000.00: the percentage rule on the wages themselves"
                     : "Part F: the rate on the wages themselves, no bands",
                 m(st.wages), source);
    else
        out.read("Band of the wages (shares on its upper limit)",
                 band_text(st.band_lower, st.band_upper), source);
    const bool kept = r.bonus_epf && r.bonus_epf->salary_rate_kept;
    const Sen employer = r.bonus_epf ? r.bonus_epf->employer_on_total : r.epf_employer;
    const Sen employee = r.bonus_epf ? r.bonus_epf->employee_on_total : r.epf_employee;
    out.worked(kept ? "Employer's share: the salary's lower-wage rate kept, on the exact total"
                    : "Employer's share",
               "rate × wages", percent(st.employer_bp) + " × " + m(kept ? st.wages : on),
               up_to_ringgit, m(employer), source);
    out.worked("Employee's share", "rate × wages", percent(st.employee_bp) + " × " + m(on),
               up_to_ringgit, m(employee), source);
    if (r.bonus_epf) {
        const BonusEpfSteps& b = *r.bonus_epf;
        out.worked("Employer's share of the bonus: the total's less the salary payslip's",
                   "max(0, total's - paid)",
                   "max(0, " + m(employer) + " - " + m(b.paid_employer) + ")", "",
                   m(r.epf_employer), source);
        out.worked("Employee's share of the bonus: the total's less the salary payslip's",
                   "max(0, total's - paid)",
                   "max(0, " + m(employee) + " - " + m(b.paid_employee) + ")", "",
                   m(r.epf_employee), source);
    }
}

void band_line(Lines& out, const ShareSteps& st, const std::string& source) {
    if (st.above_ceiling)
        out.read("Wages above the ceiling of RM" + with_commas(st.ceiling) + ": the ceiling's band",
                 m(st.ceiling), source);
    out.read("Band of the wages", band_text(st.band_lower, st.band_upper), source);
}

// A bonus is no wage for SOCSO, SKBBK or EIS: the section says so and ends.
bool none_on_a_bonus(const SlipComputation& c, Lines& out, const std::string& what) {
    if (c.inputs.month.bonus)
        out.read("No " + what + ": a bonus is no wage for it", "0.00",
                 "SOCSO Act 4 and EIS Act 800: contributions on wages only");
    return c.inputs.month.bonus;
}

void socso_section(const SlipComputation& c, Lines& out) {
    const Contributions& r = c.result;
    if (none_on_a_bonus(c, out, "SOCSO or SKBBK"))
        return;
    const ShareSteps& st = r.socso_steps;
    const std::string socso_source =
        std::string(st.schedule) + (st.second_category ? ", second category" : ", first category");
    const std::string skbbk_source = r.skbbk_phase;
    wages_line(out, "Wages for SOCSO", socso_wages_key, c.wages.socso, c.amounts, st.wages);
    out.read("Category: " + std::string(st.reason) + ", aged " + std::to_string(c.inputs.age), "",
             socso_source);
    if (!st.banded) {
        out.read("No wages: no SOCSO", "0.00", socso_source);
    } else {
        band_line(out, st, socso_source);
        out.read("Employer's share", m(r.socso_employer), socso_source);
        out.read("Employee's share", m(r.socso_employee - r.skbbk_employee), socso_source);
    }
    if (skbbk_source.empty())
        return;
    if (r.skbbk_band_upper != 0) {
        if (r.skbbk_above_ceiling)
            out.read("SKBBK: wages above its ceiling: the ceiling's band", "", skbbk_source);
        out.read("SKBBK band of the wages", band_text(r.skbbk_band_lower, r.skbbk_band_upper),
                 skbbk_source);
    }
    out.read("SKBBK, the employee's share", m(r.skbbk_employee), skbbk_source);
    out.worked("SOCSO deduction of the employee: the employee's SOCSO share + SKBBK",
               "employee's share + SKBBK",
               m(r.socso_employee - r.skbbk_employee) + " + " + m(r.skbbk_employee), "",
               m(r.socso_employee), socso_source + "; " + skbbk_source);
}

void eis_section(const SlipComputation& c, Lines& out) {
    const Contributions& r = c.result;
    if (none_on_a_bonus(c, out, "EIS"))
        return;
    const ShareSteps& st = r.eis_steps;
    const std::string eis_source = st.schedule;
    wages_line(out, "Wages for EIS", socso_wages_key, c.wages.socso, c.amounts, st.wages);
    if (*st.reason) {
        out.read("Exempt, aged " + std::to_string(c.inputs.age) + ": " + st.reason, "0.00",
                 std::string(st.reason) + "; " + eis_source);
        return;
    }
    if (!st.banded) {
        out.read("No wages: no EIS", "0.00", eis_source);
        return;
    }
    band_line(out, st, eis_source);
    out.read("Employer's share", m(r.eis_employer), eis_source);
    out.read("Employee's share", m(r.eis_employee), eis_source);
}

std::string months_text(const PcbYearSoFar& y) {
    std::vector<std::string> seen;
    for (const std::string& month : y.months)
        if (std::find(seen.begin(), seen.end(), month) == seen.end())
            seen.push_back(month);
    std::string out;
    for (const std::string& month : seen)
        out += (out.empty() ? "" : ", ") + month;
    if (out.empty())
        out = "no earlier payslip";
    if (y.bonuses > 0)
        out += " (" + std::to_string(y.bonuses) + (y.bonuses == 1 ? " bonus" : " bonuses") + ")";
    return out;
}

struct PcbSources {
    std::string rows;    // the payroll rows counted
    std::string reliefs; // the year's reliefs
    std::string rates;   // the rate table
    std::string claims;  // TP3 and TP1
};

// A year-so-far sum: the payroll rows', and the TP3 and claims added to it.
void so_far_line(Lines& out, const std::string& words, Sen rows, Sen total, const PcbSources& src) {
    if (rows == total) {
        out.read(words + ", from the payroll rows", m(total), src.rows);
        return;
    }
    out.worked(words + ": the payroll rows' and what TP3 and the claims add",
               "rows + TP3 and claims", m(rows) + " + " + m(total - rows), "", m(total),
               src.rows + "; " + src.claims);
}

void chargeable_lines(Lines& out, const std::string& step, const SlipComputation& c,
                      const PcbChargeableSteps& s, bool bonus, const PcbSources& src) {
    const std::string at = step.empty() ? "" : step + ": ";
    out.worked(at + "K, the EPF of the year so far counted, at most the yearly cap", "min(ΣK, cap)",
               "min(" + m(s.sum_k_paid) + ", " + m(s.cap) + ")", "", m(s.k), src.reliefs);
    if (!c.inputs.month.bonus) {
        const Sen typed = c.pcb->remuneration.of(c.amounts);
        std::string formula, numbers;
        for (const std::string& col : c.pcb->remuneration.columns) {
            formula += (formula.empty() ? "" : " + ") + col;
            numbers += (numbers.empty() ? "" : " + ") + m(WagesRule{{col}}.of(c.amounts));
        }
        if (s.y1 != typed) {
            formula += " + benefits in kind and accommodation";
            numbers += " + " + m(s.y1 - typed);
        }
        out.worked(at + "Y1, this month's remuneration", formula, numbers, "", m(s.y1),
                   std::string("settings.ini ") + pcb_remuneration_key +
                       (s.y1 != typed ? "; " + src.claims : ""));
    } else {
        out.read(at + "Y1, the month's normal remuneration (its salary payslip)", m(s.y1),
                 "the payroll row of " + month_words(c.inputs.month.month));
    }
    out.worked(at + "K1, this month's EPF counted, at most what the cap leaves", "min(K1, cap - K)",
               "min(" + m(s.k1_paid) + ", " + m(s.cap) + " - " + m(s.k) + ")", "", m(s.k1),
               src.reliefs);
    if (bonus) {
        out.read(at + "Yt, the bonus", m(s.yt), "this payslip");
        out.worked(at + "Kt, the bonus's EPF counted, at most what the cap leaves",
                   "min(Kt, cap - K - K1)",
                   "min(" + m(s.kt_paid) + ", " + m(s.cap) + " - " + m(s.k) + " - " + m(s.k1) + ")",
                   "", m(s.kt), src.reliefs);
    }
    out.worked(at + "n, the months left after this one", "12 - month",
               "12 - " + std::to_string(c.inputs.month.month.month), "", std::to_string(s.n),
               src.rates);
    out.read(at + "Y2, the remuneration of each month left, estimated as Y1", m(s.y2), src.rates);
    if (s.n > 0)
        out.worked(at + "K2, the EPF of each month left", "min(K1, (cap - (K + K1 + Kt)) ÷ n)",
                   "min(" + m(s.k1) + ", (" + m(s.cap) + " - (" + m(s.k) + " + " + m(s.k1) + " + " +
                       m(s.kt) + ")) ÷ " + std::to_string(s.n) + ")",
                   cut_to_sen, m(s.k2), src.reliefs);
    else
        out.read(at + "K2: no month left", m(s.k2), src.reliefs);
    out.read(at + "D, the individual relief", m(s.d), src.reliefs);
    out.read(at + "S, the spouse relief (category 2 only)", m(s.s), src.reliefs);
    out.read(at + "DU, the disabled individual's relief", m(s.du), src.reliefs);
    out.read(at + "SU, the disabled spouse's relief", m(s.su), src.reliefs);
    const Profile& p = c.pcb->input.profile;
    if (p.pcb_category == 1) {
        out.read(at + "C, the children counted: none in category 1", "0", src.reliefs);
    } else if (const PcbReliefs* r = pcb_reliefs_for(c.pcb->input.year)) {
        const ChildWeights& w = r->child_weights;
        const auto kind = [](int count, int weight) {
            return std::to_string(count) + " × " + std::to_string(weight);
        };
        out.worked(at + "C, the children counted by kind (under 18, 18+ in school, 18+ at "
                        "diploma level or above, disabled, disabled and so studying), each by "
                        "its weight",
                   "Σ children × weight",
                   kind(p.children, w.under_18) + " + " +
                       kind(p.children_in_school_18, w.in_school_18) + " + " +
                       kind(p.children_higher_education_18, w.higher_education_18) + " + " +
                       kind(p.children_disabled, w.disabled) + " + " +
                       kind(p.children_disabled_higher_education, w.disabled_higher_education),
                   "", std::to_string(s.c), src.reliefs);
    }
    out.worked(at + "Q × C, the child relief", "Q × C", m(s.q) + " × " + std::to_string(s.c), "",
               m(s.q * s.c), src.reliefs);
    out.read(at + "ΣLP, the TP1 deductions of the earlier months and employers", m(s.lp),
             src.claims);
    out.read(at + "LP1, this month's TP1 deductions", m(s.lp1), src.claims);
    out.worked(at + "P, the chargeable income of the year",
               "(ΣY - K) + (Y1 - K1) + (Y2 - K2) × n + (Yt - Kt) - (D + S + DU + SU + Q × C) - "
               "(ΣLP + LP1)",
               "(" + m(s.sum_y) + " - " + m(s.k) + ") + (" + m(s.y1) + " - " + m(s.k1) + ") + (" +
                   m(s.y2) + " - " + m(s.k2) + ") × " + std::to_string(s.n) + " + (" + m(s.yt) +
                   " - " + m(s.kt) + ") - (" + m(s.d) + " + " + m(s.s) + " + " + m(s.du) + " + " +
                   m(s.su) + " + " + m(s.q * s.c) + ") - (" + m(s.lp) + " + " + m(s.lp1) + ")",
               "", m(s.p), src.rates);
}

void tax_lines(Lines& out, const std::string& step, const PcbTaxSteps& t, Sen p,
               const PcbSources& src) {
    const std::string at = step.empty() ? "" : step + ": ";
    if (!t.band) {
        out.read(at + "P " + m(p) + " is not above the first band's M: no tax", "0.00", src.rates);
        return;
    }
    out.read(at + "M, R and B: the band P falls in, counted in whole ringgit",
             "M " + m(t.m) + ", R " + std::to_string(t.r) + "%, B " + m(t.b), src.rates);
    out.worked(at + "The tax of the year", "(P - M) × R + B",
               "(" + m(p) + " - " + m(t.m) + ") × " + std::to_string(t.r) + "% + " + m(t.b),
               joined({cut_to_sen, at_least_nothing}), m(t.tax), src.rates);
}

void pcb_section(const SlipComputation& c, Lines& out) {
    const PcbInput& in = c.pcb->input;
    const PcbResult& r = c.pcb->result;
    const PcbSteps& s = r.steps;
    const std::string year = std::to_string(in.year);
    PcbSources src;
    src.rows = "payroll rows of " + year + ": " + months_text(c.pcb->rows_so_far);
    src.reliefs = "LHDN, Spesifikasi Kaedah Pengiraan Berkomputer PCB: reliefs of " +
                  std::to_string(s.reliefs_year) + " (from January " +
                  std::to_string(s.reliefs_year) + ")";
    src.rates = "LHDN, Spesifikasi Kaedah Pengiraan Berkomputer PCB: rate table of " +
                std::to_string(s.rates_year) + " (from January " + std::to_string(s.rates_year) +
                ")";
    src.claims = c.pcb->claims.empty() ? "no TP1, TP3 or benefits recorded for " + year
                                       : "tax claims of " + year + ": " + c.pcb->claims;
    if (!in.profile.tax_resident) {
        const Sen remuneration = in.bonus ? in.yt : in.y1;
        out.worked("Not resident: the flat rate on the remuneration", "remuneration × rate",
                   m(remuneration) + " × " + std::to_string(s.non_resident_percent) + "%",
                   joined({cut_to_sen, up_to_5_sen}), m(r.mtd), src.rates);
        out.read("The RM10 rule: below RM10.00 nothing is deducted; the PCB", m(r.pcb), src.rates);
        return;
    }
    so_far_line(out, "ΣY, the remuneration of the year so far", c.pcb->rows_so_far.remuneration,
                in.so_far.remuneration, src);
    so_far_line(out, "ΣK, the EPF of the year so far, as deducted", c.pcb->rows_so_far.epf,
                in.so_far.epf, src);
    so_far_line(out, "X, the PCB of the year so far", c.pcb->rows_so_far.pcb, s.x, src);
    so_far_line(out, "Z, the zakat of the year so far", c.pcb->rows_so_far.zakat, s.z, src);
    const std::string step1 = in.bonus ? "Step 1 (without the bonus)" : "";
    const std::string at1 = step1.empty() ? "" : step1 + ": ";
    chargeable_lines(out, step1, c, s.normal, false, src);
    tax_lines(out, step1, s.tax, r.p, src);
    const int n = s.normal.n;
    out.worked(at1 + "The month's MTD", "(tax - (Z + X)) ÷ (n + 1)",
               "(" + m(r.annual_tax) + " - (" + m(s.z) + " + " + m(s.x) + ")) ÷ (" +
                   std::to_string(n) + " + 1)",
               cut_to_sen, m(s.mtd_cut), src.rates);
    out.worked(at1 + "The month's MTD, rounded", "max(0, MTD)", "max(0, " + m(s.mtd_cut) + ")",
               up_to_5_sen, m(s.mtd_rounded), src.rates);
    out.read(at1 + "The RM10 rule: an MTD below RM10.00 deducts nothing", m(r.mtd), src.rates);
    if (!in.bonus) {
        if (r.mtd == 0)
            out.read("PCB of the month: nothing under the RM10 rule", m(r.pcb), src.rates);
        else
            out.worked("PCB of the month: the MTD less this payslip's zakat", "max(0, MTD - zakat)",
                       "max(0, " + m(s.mtd_cut) + " - " + m(s.zakat) + ")", up_to_5_sen, m(r.pcb),
                       src.rates);
        return;
    }
    chargeable_lines(out, "Step 2 (with the bonus)", c, s.with_bonus, true, src);
    tax_lines(out, "Step 3 (with the bonus)", s.tax_with_bonus, r.p_with_bonus, src);
    out.worked("Step 4: the MTD on the bonus: the tax with it less what was and will be paid",
               "tax with the bonus - (Z + X + MTD × (n + 1))",
               m(r.annual_tax_with_bonus) + " - (" + m(s.z) + " + " + m(s.x) + " + " + m(r.mtd) +
                   " × (" + std::to_string(n) + " + 1))",
               joined({at_least_nothing, up_to_5_sen}), m(r.bonus_mtd), src.rates);
    if (r.mtd + r.bonus_mtd < 1000)
        out.read("Step 5: the RM10 rule on the month's MTD and the bonus's together: nothing",
                 m(r.pcb), src.rates);
    else
        out.worked("Step 5: the PCB of the bonus payslip, less its zakat",
                   "max(0, MTD on the bonus - zakat)",
                   "max(0, " + m(s.bonus_before_rounding) + " - " + m(s.zakat) + ")", up_to_5_sen,
                   m(r.pcb), src.rates);
    out.worked("The month's whole MTD: the normal MTD and the bonus's", "MTD + bonus PCB",
               m(r.mtd) + " + " + m(r.pcb), "", m(r.mtd + r.pcb), src.rates);
}

const char* figure_name(int i) {
    static constexpr const char* names[working_figures] = {
        "EPF EE", "EPF ER", "SOCSO EE", "SOCSO ER", "SIP EE", "SIP ER", "PCB"};
    return names[i];
}

} // namespace

std::string band_text(Sen lower, Sen upper) {
    return "RM" + with_commas(lower) + " to RM" + with_commas(upper);
}

Working working_of(const SlipComputation& c, const std::string& title,
                   const std::optional<FigureTexts>& stored, const std::string& stored_name) {
    Working w;
    w.title = title;
    const Profile& p = c.inputs.profile;
    w.notes.push_back("Worked from the inputs as they read now: " +
                      std::string(c.inputs.month.bonus ? "a Bonus payslip in " : "") +
                      month_words(c.inputs.month.month) + ", aged " + std::to_string(c.age) +
                      (c.age_from_ic ? " (from the Proof ID)" : " (from the D.O.B)") + ", " +
                      (c.profile_stored ? "profile " : "no profile: ") +
                      citizenship_text(p.citizenship) +
                      (p.tax_resident ? ", tax resident" : ", not tax resident") +
                      ", PCB category " + std::to_string(p.pcb_category) + ".");
    const Contributions& r = c.result;
    w.schedule = {r.epf_employee, r.epf_employer, r.socso_employee, r.socso_employer,
                  r.eis_employee, r.eis_employer, std::nullopt};
    if (c.pcb)
        w.schedule[6] = c.pcb->result.pcb;
    for (const char* heading : {"EPF", "SOCSO", "EIS", "PCB"}) {
        WorkingSection section{heading, {}};
        Lines out{section.lines};
        const std::string h = heading;
        if (h == "EPF")
            epf_section(c, out);
        else if (h == "SOCSO")
            socso_section(c, out);
        else if (h == "EIS")
            eis_section(c, out);
        else if (c.pcb)
            pcb_section(c, out);
        else
            continue;
        w.sections.push_back(std::move(section));
    }
    if (!stored)
        return w;
    bool any = false;
    for (int i = 0; i < working_figures; ++i) {
        const auto& schedule = w.schedule[static_cast<size_t>(i)];
        const auto read = read_stored_amount((*stored)[static_cast<size_t>(i)]);
        std::string line = std::string(figure_name(i)) + ": " + stored_name + " ";
        if (const auto* fault = std::get_if<StoredAmountFault>(&read)) {
            line += "'" + fault->shown + "', which " + fault->reason + ", beside the schedules' " +
                    (schedule ? m(*schedule) : "nothing");
            any = true;
        } else {
            const Sen value = std::get<Sen>(read);
            line += m(value) + ", the schedules give " + (schedule ? m(*schedule) : "nothing");
            if (schedule && value != *schedule) {
                const Sen d = value - *schedule;
                line += ": differs, " + stored_name + " " + m(d < 0 ? -d : d) +
                        (d < 0 ? " below" : " above") + " the schedule's";
                any = true;
            }
        }
        w.comparison.push_back(std::move(line));
    }
    w.comparison.push_back(
        any ? "Where a stored figure differs, this working explains the schedule's figure only: "
              "the stored one was typed over, imported, or its inputs (profile, TP1 claims, "
              "earlier payslips) changed since."
            : "Every stored figure is the schedule's.");
    return w;
}

std::string working_text(const Working& w) {
    std::string out = w.title + "\n";
    for (const std::string& n : w.notes)
        out += n + "\n";
    for (const WorkingSection& s : w.sections) {
        out += "\n" + s.heading + "\n";
        for (const WorkingLine& l : s.lines) {
            out += "  " + l.words;
            if (!l.formula.empty())
                out += ": " + l.formula + " = " + l.numbers;
            if (!l.rounding.empty())
                out += ", " + l.rounding;
            if (!l.result.empty())
                out += (l.formula.empty() ? ": " : " = ") + l.result;
            out += "\n      [" + l.source + "]\n";
        }
    }
    if (!w.comparison.empty()) {
        out += "\nStored beside the schedules\n";
        for (const std::string& c : w.comparison)
            out += "  " + c + "\n";
    }
    return out;
}

Outcome<Working> payslip_working(SQLite::Database& db, const FillInputs& in,
                                 const std::string& zakat, const std::optional<FigureTexts>& stored,
                                 const std::string& stored_name) {
    auto filled = fill_payslip_with_pcb(db, in, zakat);
    if (auto* r = std::get_if<Refusal>(&filled))
        return *r;
    const Fill& f = std::get<Fill>(filled);
    if (!f.computation)
        return Refusal{"The figures were not worked out by the schedules."};
    return working_of(*f.computation,
                      "Working of the statutory figures of " + in.code + ", " + in.month + " " +
                          in.year,
                      stored, stored_name);
}

Working month_row_working(const MonthRow& row, const std::string& month, const std::string& year) {
    const std::string title = "Working of " + row.e_id + " (" + row.name + "), " + month + " " +
                              year + ", payroll row " + row.id;
    Working w;
    if (row.computation) {
        w = working_of(*row.computation, title, row.stored, "stored");
    } else {
        w.title = title;
        w.notes.push_back("The schedules' figures could not be worked out for this row.");
    }
    for (const std::string& refusal : row.refusals)
        w.notes.push_back("Not worked out: " + refusal);
    if (row.skbbk_stored && row.skbbk_schedule &&
        (*row.skbbk_stored != 0 || *row.skbbk_schedule != 0)) {
        std::string line = "SKBBK part of SOCSO EE: stored " + m(*row.skbbk_stored) +
                           ", the schedule gives " + m(*row.skbbk_schedule);
        if (*row.skbbk_stored != *row.skbbk_schedule)
            line += ": differs";
        if (!row.skbbk_mend.empty())
            line += "; " + row.skbbk_mend;
        w.comparison.insert(w.comparison.end() - (w.comparison.empty() ? 0 : 1), line);
    }
    if (!row.differs.empty())
        w.comparison.push_back("The month check's Differs: " + row.differs);
    return w;
}

} // namespace ems::statutory
