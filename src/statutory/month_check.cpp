#include "statutory/month_check.h"

#include "data/numtext.h"
#include "statutory/confirmed.h"
#include "statutory/contributions.h"
#include "statutory/employer.h"
#include "statutory/pcb.h"
#include "statutory/skbbk_rows.h"
#include "statutory/tax_claims.h"

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string_view>

namespace ems::statutory {

const std::array<AmountDef, amount_count>& amount_defs() {
    static const std::array<AmountDef, amount_count> defs = {{
        {"EPF EE", "epf"},
        {"EPF ER", "epfempr"},
        {"SOCSO EE", "socso"},
        {"SOCSO ER", "socsoempr"},
        {"SIP EE", "sip"},
        {"SIP ER", "sipempr"},
        {"PCB", "itax"},
    }};
    return defs;
}

const std::vector<std::string>& check_month_names() {
    static const std::vector<std::string> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",  "Jul",
                                                   "Aug", "Sep", "Oct", "Nov", "Dec", "Bonus"};
    return names;
}

const std::vector<MinimumWage>& minimum_wages() {
    // Monthly rates of the orders under the National Wages Consultative Council Act 2011. An
    // employer with fewer than five employees outside the professional activities of MASCO
    // had later dates; its rule is the second of each pair.
    static const std::vector<MinimumWage> rules = {
        {2022, 5, false, 150000, "Minimum Wages Order 2022 [P.U.(A) 140/2022], from 1 May 2022"},
        {2023, 7, true, 150000,
         "Minimum Wages Order 2022, employers with fewer than five employees: deferred to "
         "1 July 2023"},
        {2025, 2, false, 170000, "Minimum Wages Order 2024, from 1 February 2025"},
        {2025, 8, true, 170000,
         "Minimum Wages Order 2024, employers with fewer than five employees: from "
         "1 August 2025"},
    };
    return rules;
}

std::optional<MinimumWage> minimum_wage_in_force(int year, int month, bool under_five) {
    std::optional<MinimumWage> found;
    for (const auto& r : minimum_wages())
        if (r.under_five == under_five &&
            (year > r.from_year || (year == r.from_year && month >= r.from_month)))
            found = r;
    return found;
}

std::optional<std::string> month_check_refusal(const std::string& month, const std::string& year) {
    bool known = false;
    for (const auto& m : check_month_names())
        known = known || m == month;
    if (!known)
        return std::string("Select the month");
    if (year.empty())
        return std::string("Year must be required");
    bool digits = year.size() == 4;
    for (char c : year)
        digits = digits && c >= '0' && c <= '9';
    if (!digits)
        return std::string("Year must be four digits (for example 2025)");
    return std::nullopt;
}

namespace {

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += ", ";
        out += p;
    }
    return out;
}

// What "Differs" says of a row whose amounts are known.
std::string differs_text(const MonthRow& row) {
    std::vector<std::string> parts;
    for (int i = 0; i < amount_count; ++i) {
        const auto& def = amount_defs()[static_cast<size_t>(i)];
        const auto& schedule = row.schedule[static_cast<size_t>(i)];
        // Read by the one stored-amount rule: empty is nothing deducted; what it refuses is
        // listed to mend, never rounded.
        const auto stored = read_stored_amount(row.stored[static_cast<size_t>(i)]);
        if (const auto* f = std::get_if<StoredAmountFault>(&stored)) {
            parts.push_back(std::string(def.name) + " \"" + f->shown + "\" " + f->reason);
            continue;
        }
        if (schedule && std::get<Sen>(stored) != *schedule)
            parts.emplace_back(def.name);
    }
    if (row.skbbk_stored && row.skbbk_schedule && *row.skbbk_stored != *row.skbbk_schedule)
        parts.emplace_back("SKBBK");
    if (!row.skbbk_mend.empty())
        parts.push_back("SKBBK: " + row.skbbk_mend);
    for (const auto& r : row.refusals)
        parts.push_back(r);
    return join(parts);
}

// The payroll row's own D.O.B and Proof ID, as stored when the payslip was saved; the
// employee master's where the row has none (rows brought in by the payroll import).
const char* const rows_sql =
    "select p.id, p.e_id, p.name, p.basic_salary, p.convence, p.overtime, p.epf, p.epfempr, "
    "p.socso, p.socsoempr, p.sip, p.sipempr, p.itax, "
    "coalesce(nullif(p.dob, ''), (select s.dob from emp_salary s where s.e_id = p.e_id "
    "limit 1)), "
    "coalesce(nullif(p.proof_id, ''), (select s.proof_id from emp_salary s where s.e_id = "
    "p.e_id limit 1)), "
    "p.zakat "
    "from emp_payroll p where p.month = ?1 and p.year = ?2 order by p.id";

std::string text_or_empty(const Records& r, size_t row, int col) {
    return r.is_null(row, col) ? std::string() : r.text(row, col);
}

// An amount stored on the payroll row, in sen, by the one stored-amount rule; a refusal names
// the row's month and year and the column.
std::optional<Sen> row_amount(const Records& r, size_t row, int col, const char* column,
                              const std::string& month, const std::string& year,
                              std::vector<std::string>& refusals) {
    const Value cell = r.is_null(row, col) ? Value() : Value(std::string(r.at(row, col)));
    auto v = stored_amount(cell, {month, year, column});
    if (const auto* refused = std::get_if<Refusal>(&v)) {
        refusals.push_back(refused->message);
        return std::nullopt;
    }
    return std::get<Sen>(v);
}

// What the whole month's check reads once: the wages settings and who has a profile row.
struct MonthContext {
    Outcome<WagesSettings> wages;
    ProfileMap profiles; // every stored profile, read once
    Outcome<WagesRule> pcb_remuneration;
    // Every employee's payroll rows of the year, for the year so far of PCB and the month of a
    // Bonus row; read only when the remuneration setting reads.
    std::optional<PcbYearRows> year_rows;
    SplitMap skbbk_splits; // the SKBBK records of the year's rows
    // Every employee's TP1, TP3 and benefits of the year.
    std::map<std::string, Outcome<YearClaims>> claims;
};

// PCB of one row as the payslip window's fill works it out: the remuneration setting over the
// stored amounts, the row's zakat, the year so far from the rows stored of that year (earlier
// months, and for a Bonus row the bonuses stored before it) and the EPF just worked out.
std::optional<Sen> work_out_pcb(const MonthContext& ctx, MonthRow& row, const PayslipMonth& pm,
                                const PayslipAmounts& amounts, std::optional<Sen> zakat,
                                const std::vector<std::string>& zakat_refusal,
                                const Profile& profile, Sen epf_employee,
                                SlipComputation* computation) {
    auto fail = [&](const std::string& why) {
        row.refusals.push_back("PCB: " + why);
        return std::nullopt;
    };
    if (auto* refused = std::get_if<Refusal>(&ctx.pcb_remuneration))
        return fail(refused->message);
    const WagesRule& rule = std::get<WagesRule>(ctx.pcb_remuneration);
    if (!zakat)
        return fail(zakat_refusal.front());
    PcbPayslip slip{row.e_id, std::to_string(pm.month.year), pm.month.month, pm.bonus,
                    std::nullopt};
    if (pm.bonus)
        slip.bonus_id = std::stoll(row.id);
    auto history = pcb_history_from_rows(ctx.year_rows->of(row.e_id), slip, rule);
    if (auto* refused = std::get_if<Refusal>(&history))
        return fail(refused->message);
    const PcbHistory& h = std::get<PcbHistory>(history);
    PcbInput pin;
    pin.year = pm.month.year;
    pin.month = pm.month.month;
    pin.bonus = pm.bonus;
    const Sen remuneration = rule.of(amounts);
    if (pm.bonus) {
        pin.y1 = h.month_remuneration.value_or(0);
        pin.k1 = h.month_epf.value_or(0);
        pin.yt = remuneration;
        pin.kt = epf_employee;
    } else {
        pin.y1 = remuneration;
        pin.k1 = epf_employee;
    }
    pin.zakat = *zakat;
    pin.so_far = h.so_far;
    pin.profile = profile;
    std::string claimed;
    pin.notes = false; // the check shows the amounts, not the schedules' names
    if (const auto claims = ctx.claims.find(row.e_id); claims != ctx.claims.end()) {
        if (auto* refused = std::get_if<Refusal>(&claims->second))
            return fail(refused->message);
        claimed = add_claims(pin, std::get<YearClaims>(claims->second));
    }
    auto result = compute_pcb(pin);
    if (auto* refused = std::get_if<Refusal>(&result))
        return fail(refused->message);
    if (computation)
        computation->pcb = std::make_shared<const PcbComputation>(
            PcbComputation{pin, std::get<PcbResult>(result), rule, h.so_far, claimed});
    return std::get<PcbResult>(result).pcb;
}

// The ids and months of the employee's rows of the year, from the rows already read.
std::vector<RowKey> keys_of(const PcbYearRows& year_rows, const std::string& code) {
    const PcbYearRows::Rows rows = year_rows.of(code);
    std::vector<RowKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back({rows.id(i), std::string(rows.month(i))});
    return keys;
}

// The month a row's payslip counts in, as payslip_month gives it: for a Bonus row from the
// employee's rows of the year already read, when they were.
Outcome<PayslipMonth> row_month(SQLite::Database& db, const MonthContext& ctx, const MonthRow& row,
                                const std::string& month, const std::string& year) {
    if (month != "Bonus")
        return payslip_month_of({}, row.e_id, month, year);
    const std::int64_t id = std::stoll(row.id);
    if (!ctx.year_rows)
        return payslip_month(db, row.e_id, month, year, id);
    return payslip_month_of(keys_of(*ctx.year_rows, row.e_id), row.e_id, month, year, id);
}

// The SKBBK part of the row's stored SOCSO EE beside the schedule's (none on a bonus, whose
// SOCSO wages are nothing).
void check_skbbk(const MonthContext& ctx, MonthRow& row, YearMonth month, const Profile& profile,
                 Sen socso_wages) {
    const Value& text = row.stored[2];
    const auto stored = read_stored_amount(text);
    if (!std::holds_alternative<Sen>(stored))
        return; // the row's refusals already name the SOCSO EE amount
    auto split = split_row(month, profile.citizenship == Citizenship::non_citizen, socso_wages,
                           std::get<Sen>(stored), recorded_skbbk(ctx.skbbk_splits, row.id, text));
    if (auto* refused = std::get_if<Refusal>(&split)) {
        row.refusals.push_back(refused->message);
        return;
    }
    const RowSplit& s = std::get<RowSplit>(split);
    row.skbbk_schedule = s.schedule;
    row.skbbk_stored = s.parts.skbbk;
    row.skbbk_mend = s.mend;
}

// The schedules' amounts of one row, from the same inputs the payslip window's Statutory
// button takes: the stored salary, allowance, overtime and zakat, the month, D.O.B and Proof
// ID, and the profile. A Bonus row's contributions go the payslip fill's own way (the salary
// payslip it follows comes from the history); every other row takes the same engine steps
// with the profile read only where there is one.
void work_out_schedule(SQLite::Database& db, const Records& r, size_t i, const std::string& month,
                       const std::string& year, const MonthContext& ctx, MonthRow& row) {
    const std::string dob = text_or_empty(r, i, 13), proof_id = text_or_empty(r, i, 14);
    const auto read = profile_in(ctx.profiles, row.e_id);
    if (auto* refused = std::get_if<Refusal>(&read)) {
        row.refusals.push_back(refused->message);
        return;
    }
    const ProfileRead& profile = std::get<ProfileRead>(read);
    row.employment_status = std::to_string(profile.profile.employment_status);
    if (auto* refused = std::get_if<Refusal>(&ctx.wages)) {
        row.refusals.push_back(refused->message);
        return;
    }
    const WagesSettings& wages = std::get<WagesSettings>(ctx.wages);
    const bool bonus = month == "Bonus";
    const std::optional<std::int64_t> bonus_id =
        bonus ? std::optional<std::int64_t>(std::stoll(row.id)) : std::nullopt;
    auto month_of = row_month(db, ctx, row, month, year);
    if (auto* refused = std::get_if<Refusal>(&month_of)) {
        row.refusals.push_back(refused->message);
        return;
    }
    const PayslipMonth pm = std::get<PayslipMonth>(month_of);
    const auto salary = row_amount(r, i, 3, "basic_salary", month, year, row.refusals);
    const auto allowance = row_amount(r, i, 4, "convence", month, year, row.refusals);
    const auto overtime = row_amount(r, i, 5, "overtime", month, year, row.refusals);
    if (!salary || !allowance || !overtime)
        return;
    PayslipAmounts typed;
    typed.basic_salary = *salary;
    typed.convence = *allowance;
    typed.overtime = *overtime;
    row.epf_wages = wages.epf.of(typed);
    row.socso_wages = wages.socso.of(typed);

    std::shared_ptr<SlipComputation> computation;
    if (bonus) {
        FillInputs in;
        in.code = row.e_id;
        in.month = month;
        in.year = year;
        in.salary = ringgit_text(*salary);
        in.allowance = ringgit_text(*allowance);
        in.overtime = ringgit_text(*overtime);
        in.dob = dob;
        in.proof_id = proof_id;
        in.bonus_row_id = bonus_id;
        // The keys and the profile already read, and no notice line: the check shows neither.
        const std::vector<RowKey> keys =
            ctx.year_rows ? keys_of(*ctx.year_rows, row.e_id) : std::vector<RowKey>();
        const FillKnown known{ctx.year_rows ? &keys : nullptr, &profile, false};
        auto fill = fill_payslip(db, in, wages, known);
        if (auto* refused = std::get_if<Refusal>(&fill)) {
            row.refusals.push_back(refused->message);
            return;
        }
        const Fill& f = std::get<Fill>(fill);
        row.schedule = {f.epf, f.epfempr, f.socso, f.socsoempr, f.sip, f.sipempr, std::nullopt};
        if (f.computation)
            computation = std::make_shared<SlipComputation>(*f.computation);
        check_skbbk(ctx, row, pm.month, profile.profile, 0);
    } else {
        auto age = age_for(dob, proof_id, pm.month, profile.profile.passport_no);
        if (auto* refused = std::get_if<Refusal>(&age)) {
            row.refusals.push_back(refused->message);
            return;
        }
        ContributionInputs ci;
        ci.month = pm;
        ci.age = std::get<AgeSource>(age).age;
        ci.profile = profile.profile;
        ci.epf_wages = wages.epf.of(typed);
        ci.socso_wages = wages.socso.of(typed);
        ci.notes = false; // the check shows the amounts, not the schedules' names
        auto result = contributions(ci);
        if (auto* refused = std::get_if<Refusal>(&result)) {
            row.refusals.push_back(refused->message);
            return;
        }
        const Contributions& c = std::get<Contributions>(result);
        row.schedule = {c.epf_employee, c.epf_employer, c.socso_employee, c.socso_employer,
                        c.eis_employee, c.eis_employer, std::nullopt};
        const AgeSource& a = std::get<AgeSource>(age);
        computation = std::make_shared<SlipComputation>(
            SlipComputation{ci, c, typed, wages, a.age, a.from_ic, profile.stored, nullptr});
        check_skbbk(ctx, row, pm.month, profile.profile, *row.socso_wages);
    }
    std::vector<std::string> zakat_refusal;
    const auto zakat = row_amount(r, i, 15, "zakat", month, year, zakat_refusal);
    row.schedule[6] = work_out_pcb(ctx, row, pm, typed, zakat, zakat_refusal, profile.profile,
                                   *row.schedule[0], computation.get());
    row.computation = std::move(computation);
}

} // namespace

std::vector<MonthRow> month_rows(SQLite::Database& db, const std::string& month,
                                 const std::string& year) {
    if (auto refusal = month_check_refusal(month, year))
        throw std::invalid_argument(*refusal);
    const int year_number = std::stoi(year);
    const auto month_no = month_number(month); // none for Bonus: no minimum wage
    // One read transaction: every row, its year's history, the profiles and the employer from
    // one state of the file, so that a Save in between cannot make a row's history disagree
    // with the row (unless the caller already holds one).
    std::optional<SQLite::Transaction> snapshot;
    if (sqlite3_get_autocommit(db.getHandle()))
        snapshot.emplace(db);
    const bool under_five = under_five_employees(db);
    const auto wage =
        month_no ? minimum_wage_in_force(year_number, *month_no, under_five) : std::nullopt;
    // A wages setting that cannot be read refuses every row alike.
    MonthContext ctx{read_wages_settings(), read_profiles(db), read_pcb_remuneration(), {}, {}, {}};
    // A Bonus row's year so far may take any month's rows; a month's, those up to it.
    if (auto* rule = std::get_if<WagesRule>(&ctx.pcb_remuneration))
        ctx.year_rows = read_pcb_year_table(db, year, *rule, month_no.value_or(12));
    ctx.skbbk_splits = read_splits(db, year);
    ctx.claims = read_all_year_claims(db, year);

    Records r = query(db, rows_sql, {month, year});
    std::vector<MonthRow> out;
    out.reserve(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
        MonthRow row;
        row.id = r.text(i, 0);
        row.e_id = r.text(i, 1);
        row.name = r.text(i, 2);
        if (!r.is_null(i, 3))
            row.basic_salary = r.text(i, 3);
        for (int a = 0; a < amount_count; ++a)
            if (!r.is_null(i, 6 + a))
                row.stored[static_cast<size_t>(a)] = r.text(i, 6 + a);
        work_out_schedule(db, r, i, month, year, ctx, row);
        if (auto pm = row_month(db, ctx, row, month, year);
            std::holds_alternative<PayslipMonth>(pm)) {
            const YearMonth m = std::get<PayslipMonth>(pm).month;
            for (Rules rules : {Rules::epf, Rules::perkeso, Rules::pcb})
                if (auto note = unconfirmed_note(rules, m))
                    row.rules_note += (row.rules_note.empty() ? "" : "; ") + *note;
        }
        row.below_minimum_wage = below_minimum_wage(wage, row.basic_salary, row.employment_status);
        row.differs = differs_text(row);
        out.push_back(std::move(row));
    }
    return out;
}

bool below_minimum_wage(const std::optional<MinimumWage>& wage, const Value& basic_salary,
                        const std::string& employment_status) {
    // A salary not recorded is not one below the minimum: the schedules show what it gives.
    const bool salary_typed =
        basic_salary && basic_salary->find_first_not_of(" \t") != std::string::npos;
    if (!wage || !salary_typed || employment_status == "4")
        return false;
    const auto basic = read_stored_amount(basic_salary);
    return std::holds_alternative<Sen>(basic) && std::get<Sen>(basic) < wage->sen;
}

bool row_differs(const MonthRow& row) {
    return !row.differs.empty() || row.below_minimum_wage;
}

const std::vector<CheckColumn>& month_check_columns() {
    static const std::vector<CheckColumn> cols = [] {
        std::vector<CheckColumn> c = {{"e_id", "Code", 70}, {"name", "Name", 170}};
        for (const auto& def : amount_defs()) {
            // Wide enough for the heading: the SOCSO ones are the longest.
            const bool longer = std::string_view(def.name).size() > 6;
            c.push_back({def.column, def.name, longer ? 100 : 85});
            c.push_back({std::string(def.column) + "_sched", std::string(def.name) + " sched.",
                         longer ? 150 : 125});
        }
        c.push_back({"differs", "Differs", 260});
        c.push_back({"min_wage", "Min. wage", 90});
        // SKBBK, a part of the SOCSO EE amounts, after the columns the check always had.
        c.push_back({"skbbk", "SKBBK", 85});
        c.push_back({"skbbk_sched", "SKBBK sched.", 125});
        c.push_back({"rules", "Rules", 280});
        return c;
    }();
    return cols;
}

Records month_check_records(const std::vector<MonthRow>& rows, bool differences_only) {
    Records out(static_cast<int>(month_check_columns().size()));
    out.column_names.clear();
    for (const auto& c : month_check_columns())
        out.column_names.push_back(c.id);
    for (const auto& row : rows) {
        if (differences_only && !row_differs(row))
            continue;
        out.add_cell(row.e_id);
        out.add_cell(row.name);
        for (int a = 0; a < amount_count; ++a) {
            const Value& stored = row.stored[static_cast<size_t>(a)];
            out.add_cell(stored ? std::string_view(*stored) : std::string_view(), !stored);
            const auto& schedule = row.schedule[static_cast<size_t>(a)];
            if (schedule)
                out.add_cell(ringgit_text(*schedule));
            else
                out.add_cell({}, true);
        }
        out.add_cell(row.differs);
        out.add_cell(row.below_minimum_wage ? "below" : "");
        for (const auto& v : {row.skbbk_stored, row.skbbk_schedule}) {
            if (v)
                out.add_cell(ringgit_text(*v));
            else
                out.add_cell({}, true);
        }
        out.add_cell(row.rules_note);
    }
    return out;
}

std::array<std::string, 2 * amount_count> month_totals(const std::vector<MonthRow>& rows,
                                                       bool differences_only) {
    std::array<Sen, amount_count> stored{};
    std::array<Sen, amount_count> schedule{};
    for (const auto& row : rows) {
        if (differences_only && !row_differs(row))
            continue;
        for (size_t a = 0; a < amount_count; ++a) {
            const auto s = read_stored_amount(row.stored[a]);
            if (const Sen* sen = std::get_if<Sen>(&s))
                stored[a] += *sen;
            if (row.schedule[a])
                schedule[a] += *row.schedule[a];
        }
    }
    std::array<std::string, 2 * amount_count> out;
    for (size_t a = 0; a < amount_count; ++a) {
        out[2 * a] = ringgit_text(stored[a]);
        out[2 * a + 1] = ringgit_text(schedule[a]);
    }
    return out;
}

const std::array<std::string, 2 * amount_count>& total_label_starting_texts() {
    static const std::array<std::string, 2 * amount_count> texts = [] {
        std::array<std::string, 2 * amount_count> t;
        for (size_t a = 0; a < amount_count; ++a) {
            t[2 * a] = std::string(amount_defs()[a].name) + "\n[0000]";
            t[2 * a + 1] = "sched.\n[0000]";
        }
        return t;
    }();
    return texts;
}

std::string total_label_text(int index, const std::string& total) {
    const size_t a = static_cast<size_t>(index / 2);
    const std::string first = index % 2 == 0 ? std::string(amount_defs()[a].name) : "sched.";
    return first + "\n[ " + total + " ]";
}

const MonthRow* shown_row(const std::vector<MonthRow>& rows, bool differences_only, int index) {
    for (const MonthRow& row : rows)
        if (!differences_only || row_differs(row))
            if (index-- == 0)
                return &row;
    return nullptr;
}

} // namespace ems::statutory
