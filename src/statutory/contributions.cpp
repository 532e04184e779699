#include "statutory/contributions.h"

#include "data/settings.h"
#include "data/trim.h"
#include "statutory/confirmed.h"
#include "statutory/identity.h"
#include "statutory/schedules.h"
#include "statutory/skbbk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <tuple>

namespace ems::statutory {

namespace sch = schedules;

namespace {

constexpr std::array<const char*, 12> month_long = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int to_int(std::string_view digits) {
    int v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

Refusal refuse(std::string text) {
    return Refusal{std::move(text)};
}

std::string in_quotes(std::string_view s) {
    return "'" + std::string(s) + "'";
}

} // namespace

// ---- The payslip's month -------------------------------------------------------------------

std::string month_words(YearMonth m) {
    if (m.month < 1 || m.month > 12)
        return std::to_string(m.year);
    return std::string(month_long[static_cast<size_t>(m.month - 1)]) + " " + std::to_string(m.year);
}

Outcome<PayslipMonth> payslip_month(SQLite::Database& db, const std::string& code,
                                    const std::string& month_text, const std::string& year_text,
                                    std::optional<std::int64_t> bonus_row_id) {
    // The employee's rows are read only for a Bonus payslip, the one whose month they decide.
    std::vector<RowKey> keys;
    if (month_text == "Bonus")
        keys = stored_row_keys(db, code, std::string(trim(year_text)));
    return payslip_month_of(keys, code, month_text, year_text, bonus_row_id);
}

Outcome<PayslipMonth> payslip_month_of(const std::vector<RowKey>& keys, const std::string& code,
                                       const std::string& month_text, const std::string& year_text,
                                       std::optional<std::int64_t> bonus_row_id) {
    const std::string_view year = trim(year_text);
    if (!all_digits(year) || year.size() != 4)
        return refuse("The year " + in_quotes(year_text) +
                      " is not a year; type it in four digits, such as 2025.");
    const int y = to_int(year);
    if (month_text == "Bonus") {
        // The Jan..Dec row it follows, by the one rule every reader of a Bonus row keeps; a
        // Bonus payslip not yet stored comes after every stored row.
        const RowKey self{bonus_row_id.value_or(std::numeric_limits<std::int64_t>::max()), "Bonus"};
        const RowMonth m = month_of_row(keys, self);
        if (!m.placed() && bonus_row_id) {
            std::string text = bonus_without_month_text(code, std::string(year), *bonus_row_id);
            text[0] = 'T';
            return refuse(text + ".");
        }
        if (!m.placed())
            return refuse("A Bonus payslip counts in the month of the employee's payslip of " +
                          std::string(year) + " stored before it, and employee " + in_quotes(code) +
                          " has no payslip of a month of " + std::string(year) +
                          " stored before it.");
        PayslipMonth out;
        out.month = {y, m.month};
        out.bonus = true;
        out.salary_row_id = m.month_row;
        return out;
    }
    const auto m = month_number(month_text);
    if (!m)
        return refuse("Select the payslip's month: " + in_quotes(month_text) +
                      " is not a month name.");
    PayslipMonth out;
    out.month = {y, *m};
    return out;
}

// ---- Age -----------------------------------------------------------------------------------

Outcome<AgeSource> age_for(std::string_view dob, std::string_view proof_id, YearMonth month,
                           std::string_view profile_passport) {
    // A Proof ID that is the profile's passport (the identity rule) holds no date of birth.
    const auto id = person_id(proof_id, profile_passport, {});
    const auto* read = std::get_if<PersonId>(&id);
    const bool passport = read && read->kind == PersonId::Kind::passport && !trim(proof_id).empty();
    const auto from_ic = passport ? std::nullopt : ic_birth_date(proof_id, month);
    if (const auto b = parse_dob(dob)) {
        const int age = age_in_month(*b, month);
        if (age < 0)
            return refuse("The D.O.B " + in_quotes(trim(dob)) + " lies after " +
                          month_words(month) + "; correct the D.O.B.");
        AgeSource out{age, false, std::nullopt};
        if (from_ic && *from_ic != *b)
            out.ic_disagrees = from_ic;
        return out;
    }
    if (passport)
        return refuse("The age cannot be worked out: the Proof ID is the passport number, which "
                      "holds no date of birth; type the D.O.B as YYYY-MM-DD (Details of the "
                      "statutory window).");
    if (from_ic)
        return AgeSource{age_in_month(*from_ic, month), true, std::nullopt};
    return refuse("The age cannot be worked out: type the D.O.B as YYYY-MM-DD (the Proof ID "
                  "does not begin with an identity card's date of birth).");
}

// ---- The statutory profile -----------------------------------------------------------------

std::string citizenship_text(Citizenship c) {
    switch (c) {
    case Citizenship::citizen:
        return "Citizen";
    case Citizenship::permanent_resident:
        return "Permanent resident";
    case Citizenship::non_citizen:
        return "Non-citizen";
    }
    return "";
}

std::optional<Citizenship> parse_citizenship(std::string_view text) {
    for (auto c : {Citizenship::citizen, Citizenship::permanent_resident, Citizenship::non_citizen})
        if (text == citizenship_text(c))
            return c;
    return std::nullopt;
}

namespace {

// Which of the profile tables the file holds: an older file has neither, or no emp_children.
struct ProfileTables {
    bool profiles = false, children = false;
};

ProfileTables profile_tables(SQLite::Database& db) {
    ProfileTables out;
    const Records tables =
        query(db, "select name from sqlite_master where type = 'table' and name in (?1, ?2)",
              {std::string(profile_table), std::string("emp_children")});
    for (size_t i = 0; i < tables.size(); ++i)
        (tables.text(i, 0) == profile_table ? out.profiles : out.children) = true;
    return out;
}

// The profile columns with the children of the kinds beyond under 18 (emp_children) in the
// same read: a profile without such a row is an older one, whose plain count stays the
// children under 18. Column 17 is the code.
std::string profile_select(const ProfileTables& t) {
    return std::string("select s.citizenship, s.tax_resident, s.pcb_category, s.children, "
                       "s.disabled_self, s.disabled_spouse, s.employment_status, "
                       "s.tax_borne_by_employer, s.passport_no, s.country_code, "
                       "s.socso_first_at_55, s.no_eis_before_57") +
           (t.children ? ", c.in_school_18, c.higher_education_18, c.disabled, "
                         "c.disabled_higher_education, c.e_id is not null, s.e_id from "
                         "emp_statutory s left join emp_children c on c.e_id = s.e_id"
                       : ", null, null, null, null, 0, s.e_id from emp_statutory s");
}

// One stored profile row of `rows`, checked column by column.
Outcome<ProfileRead> profile_of_row(const Records& rows, size_t row, const std::string& code) {
    ProfileRead out;
    out.stored = true;
    Profile& p = out.profile;
    std::optional<Refusal> bad;
    const auto column = [&](int col) -> std::optional<std::string_view> {
        if (rows.is_null(row, col))
            return std::nullopt; // not filled in: the default holds
        return rows.at(row, col);
    };
    const auto fail = [&](const char* name, std::string_view value) {
        if (!bad)
            bad =
                refuse("The statutory profile of " + in_quotes(code) + " holds " +
                       in_quotes(value) + " as " + name + "; correct it in the statutory profile.");
    };
    const auto yes_no = [&](int col, const char* name, bool& to) {
        if (const auto v = column(col)) {
            if (*v == "Yes")
                to = true;
            else if (*v == "No")
                to = false;
            else
                fail(name, *v);
        }
    };
    const auto number = [&](int col, const char* name, int lo, int hi, int& to) {
        if (const auto v = column(col)) {
            if (all_digits(*v) && v->size() <= 2 && to_int(*v) >= lo && to_int(*v) <= hi)
                to = to_int(*v);
            else
                fail(name, *v);
        }
    };
    if (const auto v = column(0)) {
        if (const auto c = parse_citizenship(*v))
            p.citizenship = *c;
        else
            fail("citizenship", *v);
    }
    yes_no(1, "tax resident", p.tax_resident);
    number(2, "PCB category", 1, 3, p.pcb_category);
    number(3, "children", 0, 99, p.children);
    yes_no(4, "disabled self", p.disabled_self);
    yes_no(5, "disabled spouse", p.disabled_spouse);
    number(6, "employment status", 1, 6, p.employment_status);
    yes_no(7, "tax borne by the employer", p.tax_borne_by_employer);
    if (const auto v = column(8))
        p.passport_no = std::string(*v);
    if (const auto v = column(9))
        p.country_code = std::string(*v);
    yes_no(10, "first covered by SOCSO at 55 or over", p.socso_first_at_55);
    yes_no(11, "no EIS contribution before 57", p.no_eis_before_57);
    if (rows.at(row, 16) == "1") {
        p.children_by_kind = true;
        number(12, "children 18 or over in school", 0, 99, p.children_in_school_18);
        number(13, "children 18 or over at diploma level or above", 0, 99,
               p.children_higher_education_18);
        number(14, "disabled children", 0, 99, p.children_disabled);
        number(15, "disabled children at diploma level or above", 0, 99,
               p.children_disabled_higher_education);
    }
    if (bad)
        return *bad;
    return out;
}

} // namespace

Outcome<ProfileRead> read_profile(SQLite::Database& db, const std::string& code) {
    const ProfileTables tables = profile_tables(db);
    if (!tables.profiles)
        return ProfileRead{};
    const Records rows = query(db, profile_select(tables) + " where s.e_id = ?1", {code});
    if (rows.empty())
        return ProfileRead{};
    return profile_of_row(rows, 0, code);
}

ProfileMap read_profiles(SQLite::Database& db) {
    ProfileMap out;
    const ProfileTables tables = profile_tables(db);
    if (!tables.profiles)
        return out;
    const Records rows = query(db, profile_select(tables) + " where s.e_id is not null");
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string code = rows.text(i, 17);
        auto read = profile_of_row(rows, i, code);
        out.try_emplace(std::move(code), std::move(read));
    }
    return out;
}

Outcome<ProfileRead> profile_in(const ProfileMap& profiles, const std::string& code) {
    const auto found = profiles.find(code);
    return found == profiles.end() ? Outcome<ProfileRead>(ProfileRead{}) : found->second;
}

// ---- Wages settings ------------------------------------------------------------------------

namespace {
constexpr std::array<const char*, 3> wage_columns = {"basic_salary", "convence", "overtime"};
} // namespace

Sen WagesRule::of(const PayslipAmounts& a) const {
    Sen total = 0;
    for (const auto& c : columns) {
        if (c == "basic_salary")
            total += a.basic_salary;
        else if (c == "convence")
            total += a.convence;
        else if (c == "overtime")
            total += a.overtime;
    }
    return total;
}

std::string WagesRule::text() const {
    std::string out;
    for (const auto& c : columns)
        out += (out.empty() ? "" : "+") + c;
    return out;
}

Outcome<WagesRule> parse_wages_rule(const std::string& key, std::string_view text) {
    WagesRule rule;
    const auto refusal = [&] {
        return refuse("The setting " + key + " in settings.ini reads " + in_quotes(text) +
                      "; it must join basic_salary, convence and overtime with '+'.");
    };
    std::string_view rest = text;
    while (true) {
        const size_t plus = rest.find('+');
        const std::string_view part = trim(rest.substr(0, plus));
        if (std::find(wage_columns.begin(), wage_columns.end(), part) == wage_columns.end())
            return refusal();
        if (std::find(rule.columns.begin(), rule.columns.end(), part) != rule.columns.end())
            return refusal(); // a column counted twice would count its amount twice
        rule.columns.emplace_back(part);
        if (plus == std::string_view::npos)
            break;
        rest.remove_prefix(plus + 1);
    }
    return rule;
}

Outcome<WagesSettings> read_wages_settings() {
    WagesSettings out;
    const auto read = [](const char* key, const char* fallback) {
        const auto v = setting_text(key);
        return parse_wages_rule(key, v ? *v : std::string(fallback));
    };
    auto epf = read(epf_wages_key, default_epf_wages);
    if (auto* r = std::get_if<Refusal>(&epf))
        return *r;
    auto socso = read(socso_wages_key, default_socso_wages);
    if (auto* r = std::get_if<Refusal>(&socso))
        return *r;
    out.epf = std::get<WagesRule>(std::move(epf));
    out.socso = std::get<WagesRule>(std::move(socso));
    return out;
}

// ---- Amount text ---------------------------------------------------------------------------

std::optional<Sen> parse_ringgit(std::string_view text) {
    text = trim(text);
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    std::string_view frac = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (whole.empty() && frac.empty())
        return std::nullopt;
    if ((!whole.empty() && !all_digits(whole)) || (!frac.empty() && !all_digits(frac)))
        return std::nullopt;
    // Stored amounts may carry zeros past the sen ("2500.000"); other digits there are no sen.
    while (frac.size() > 2 && frac.back() == '0')
        frac.remove_suffix(1);
    if (frac.size() > 2)
        return std::nullopt;
    std::string_view digits = whole;
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > 13) // beyond any wage; keeps the sen arithmetic far from overflow
        return std::nullopt;
    Sen sen = digits.empty() ? 0 : static_cast<Sen>(std::stoll(std::string(digits))) * 100;
    if (!frac.empty())
        sen += to_int(frac) * (frac.size() == 1 ? 10 : 1);
    return sen;
}

// ---- Contributions -------------------------------------------------------------------------

namespace {

struct EpfPart {
    const sch::EpfRates* rates = nullptr; // none: no contribution
    const char* name = "";
    const char* brief = "";
};

EpfPart epf_part(YearMonth month, int age, Citizenship c) {
    if (age >= sch::epf_age_limit)
        return {nullptr, "EPF: none from age 75", "no EPF (75 or over)"};
    switch (c) {
    case Citizenship::non_citizen:
        if (month < sch::epf_part_f_from)
            return {nullptr, "EPF: none for a non-citizen before October 2025",
                    "no EPF (non-citizen before Oct 2025)"};
        return {&sch::epf_part_f, "EPF Third Schedule Part F (from October 2025)", "EPF Part F"};
    case Citizenship::permanent_resident:
        if (age >= 60)
            return {&sch::epf_part_c, "EPF Third Schedule Part C (from January 2024)",
                    "EPF Part C"};
        return {&sch::epf_part_a, "EPF Third Schedule Part A (from January 2024)", "EPF Part A"};
    case Citizenship::citizen:
        if (age >= 60)
            return {&sch::epf_part_e, "EPF Third Schedule Part E (from January 2024)",
                    "EPF Part E"};
        return {&sch::epf_part_a, "EPF Third Schedule Part A (from January 2024)", "EPF Part A"};
    }
    return {};
}

// The band of the wages as the share is worked out, for the working.
ShareSteps epf_steps(const EpfPart& part, Sen wages) {
    ShareSteps st;
    st.wages = wages;
    st.schedule = part.name;
    if (!part.rates) {
        st.reason = part.name;
        return st;
    }
    if (wages <= sch::epf_none_up_to) {
        st.reason = "wages of RM10.00 and below pay nothing";
        return st;
    }
    const Sen upper = sch::epf_band_upper(wages);
    if (part.rates == &sch::epf_part_f || wages > sch::epf_banded_up_to) {
        st.exact_wages = true;
        return st;
    }
    st.banded = true;
    st.band_upper = upper;
    st.band_lower = upper <= 2000 ? 1001 : upper - (upper <= 500000 ? 2000 : 10000) + 1;
    return st;
}

Sen epf_share(const EpfPart& part, Sen wages, int rate) {
    if (wages <= sch::epf_none_up_to || rate == 0)
        return 0;
    // Part F goes by the actual wages, with no bands or ceiling.
    if (part.rates == &sch::epf_part_f)
        return sch::rate_up_to_ringgit(wages, rate);
    return sch::rate_up_to_ringgit(sch::epf_band_upper(wages), rate);
}

int employer_rate(const sch::EpfRates& r, Sen wages) {
    return wages >= sch::epf_high_wages_from ? r.employer_high : r.employer_low;
}

Refusal before_earliest(const char* what, YearMonth earliest, YearMonth month) {
    return refuse("No " + std::string(what) + " schedule is carried for " + month_words(month) +
                  "; the earliest is " + month_words(earliest) + ".");
}

} // namespace

namespace {

// One contribution's shares and the static names of what gave them.
struct Part {
    Sen employee = 0, employer = 0;
    const char* source = "";
    const char* brief = "";
    ShareSteps steps; // how the shares were worked out, for the working
};

Part part_named(const char* source, const char* brief) {
    Part p;
    p.source = source;
    p.brief = brief;
    return p;
}

Outcome<Part> epf_part_shares(YearMonth month, int age, Citizenship c, Sen wages) {
    if (month < sch::epf_earliest)
        return before_earliest("EPF", sch::epf_earliest, month);
    const EpfPart part = epf_part(month, age, c);
    Part out = part_named(part.name, part.brief);
    out.steps = epf_steps(part, wages);
    if (!part.rates)
        return out;
    out.steps.employer_bp = employer_rate(*part.rates, wages);
    out.steps.employee_bp = part.rates->employee;
    out.employer = epf_share(part, wages, out.steps.employer_bp);
    out.employee = epf_share(part, wages, out.steps.employee_bp);
    return out;
}

bool socso_second_category(YearMonth month, int age, const Profile& p) {
    if (age >= 60 || p.socso_first_at_55)
        return true;
    return p.citizenship == Citizenship::non_citizen &&
           month < sch::socso_non_citizen_first_category;
}

// Why the category applies, in the order socso_second_category tests it.
const char* socso_category_reason(YearMonth month, int age, const Profile& p) {
    if (age >= 60)
        return "second category (employment injury only): 60 or over";
    if (p.socso_first_at_55)
        return "second category (employment injury only): first covered at 55 or over";
    if (p.citizenship == Citizenship::non_citizen && month < sch::socso_non_citizen_first_category)
        return "second category (employment injury only): a non-citizen before July 2024";
    return "first category (employment injury and invalidity): under 60";
}

template <class Band>
void band_steps(ShareSteps& st, std::span<const Band> bands, const Band* band, Sen wages,
                Sen ceiling) {
    st.wages = wages;
    st.ceiling = ceiling;
    if (!band)
        return;
    st.banded = true;
    st.band_upper = band->upper;
    st.band_lower = band == bands.data() ? 1 : (band - 1)->upper + 1;
    st.above_ceiling = wages > ceiling;
}

// The SOCSO shares; the source is the schedule's name, its category said by `second`.
Outcome<Part> socso_part_shares(YearMonth month, int age, const Profile& p, Sen wages,
                                bool& second) {
    const auto* schedule = sch::in_force(sch::socso_schedules(), month);
    if (!schedule)
        return before_earliest("SOCSO", sch::socso_schedules().front().from, month);
    second = socso_second_category(month, age, p);
    Part out =
        part_named(schedule->name, second ? "SOCSO second category" : "SOCSO first category");
    const auto* band = sch::socso_band(wages, schedule->ceiling);
    band_steps(out.steps, sch::socso_bands(), band, wages, schedule->ceiling);
    out.steps.reason = socso_category_reason(month, age, p);
    out.steps.schedule = schedule->name;
    out.steps.second_category = second;
    if (!band)
        return out;
    if (second) {
        out.employer = band->employer_second;
    } else {
        out.employer = band->employer;
        out.employee = band->employee;
    }
    return out;
}

const char* socso_category(bool second) {
    return second ? ", second category" : ", first category";
}

Outcome<Part> eis_part_shares(YearMonth month, int age, const Profile& p, Sen wages) {
    const auto* schedule = sch::in_force(sch::eis_schedules(), month);
    if (!schedule)
        return before_earliest("EIS", sch::eis_schedules().front().from, month);
    // Nothing is due: the reason stands for the steps as for the source.
    const auto none = [&](const char* source, const char* brief) {
        Part out = part_named(source, brief);
        out.steps.schedule = schedule->name;
        out.steps.wages = wages;
        out.steps.reason = source;
        return out;
    };
    if (p.citizenship == Citizenship::non_citizen)
        return none("EIS: none for a non-citizen", "no EIS (non-citizen)");
    if (age < 18)
        return none("EIS: none under 18", "no EIS (under 18)");
    if (age >= 60)
        return none("EIS: none from age 60", "no EIS (60 or over)");
    if (age >= 57 && p.no_eis_before_57)
        return none("EIS: none from 57 without a contribution before 57",
                    "no EIS (57, none before)");
    Part out = part_named(schedule->name, "EIS");
    const auto* band = sch::eis_band(wages, schedule->ceiling);
    band_steps(out.steps, sch::eis_bands(), band, wages, schedule->ceiling);
    out.steps.schedule = schedule->name;
    if (band)
        out.employee = out.employer = band->each;
    return out;
}

Shares shares_of(const Part& p, std::string source) {
    return Shares{p.employee, p.employer, std::move(source), p.brief, p.steps};
}

} // namespace

Outcome<Shares> epf_shares(YearMonth month, int age, Citizenship c, Sen wages) {
    auto part = epf_part_shares(month, age, c, wages);
    if (auto* r = std::get_if<Refusal>(&part))
        return *r;
    const Part& p = std::get<Part>(part);
    return shares_of(p, p.source);
}

Outcome<Shares> socso_shares(YearMonth month, int age, const Profile& p, Sen wages) {
    bool second = false;
    auto part = socso_part_shares(month, age, p, wages, second);
    if (auto* r = std::get_if<Refusal>(&part))
        return *r;
    const Part& s = std::get<Part>(part);
    return shares_of(s, std::string(s.source) + socso_category(second));
}

Outcome<Shares> eis_shares(YearMonth month, int age, const Profile& p, Sen wages) {
    auto part = eis_part_shares(month, age, p, wages);
    if (auto* r = std::get_if<Refusal>(&part))
        return *r;
    const Part& e = std::get<Part>(part);
    return shares_of(e, e.source);
}

std::string contributions_source(const ContributionNotes& n) {
    if (n.bonus)
        return std::string(n.epf) +
               (n.epf_low_rate_kept ? ", the salary's employer rate kept on the bonus month's total"
                                    : "") +
               " on the month's total less the salary payslip's; SOCSO and EIS: none on a bonus";
    std::string out =
        std::string(n.epf) + "; " + n.socso + socso_category(n.socso_second) + "; " + n.eis;
    if (!n.skbbk.empty())
        out += "; " + n.skbbk;
    return out;
}

std::string contributions_brief(const ContributionNotes& n) {
    if (n.bonus)
        return std::string(n.epf_brief) + " on the month's total, no SOCSO or EIS";
    // The notice line shows SKBBK's amount beside SOCSO's (fill_payslip); the brief stays short.
    return std::string(n.epf_brief) + "; " +
           (n.socso_second ? "SOCSO second category" : "SOCSO first category") + " and " +
           n.eis_brief + ", " + n.socso_ceiling;
}

Outcome<Contributions> contributions(const ContributionInputs& in) {
    const YearMonth month = in.month.month;
    Contributions out;
    ContributionNotes& notes = out.notes;
    const auto written = [&]() -> Outcome<Contributions> {
        if (in.notes) {
            out.source = contributions_source(notes);
            out.brief = contributions_brief(notes);
        }
        return out;
    };
    if (!in.month.bonus) {
        auto epf = epf_part_shares(month, in.age, in.profile.citizenship, in.epf_wages);
        if (auto* r = std::get_if<Refusal>(&epf))
            return *r;
        bool second = false;
        auto socso = socso_part_shares(month, in.age, in.profile, in.socso_wages, second);
        if (auto* r = std::get_if<Refusal>(&socso))
            return *r;
        auto eis = eis_part_shares(month, in.age, in.profile, in.socso_wages);
        if (auto* r = std::get_if<Refusal>(&eis))
            return *r;
        auto skbbk =
            skbbk_share(month, in.profile.citizenship == Citizenship::non_citizen, in.socso_wages);
        if (auto* r = std::get_if<Refusal>(&skbbk))
            return *r;
        auto& k = std::get<SkbbkShare>(skbbk);
        const auto& e = std::get<Part>(epf);
        const auto& s = std::get<Part>(socso);
        const auto& i = std::get<Part>(eis);
        out.epf_employee = e.employee;
        out.epf_employer = e.employer;
        out.socso_employee = s.employee + k.employee;
        out.skbbk_employee = k.employee;
        out.socso_employer = s.employer;
        out.eis_employee = i.employee;
        out.eis_employer = i.employer;
        out.epf_steps = e.steps;
        out.socso_steps = s.steps;
        out.eis_steps = i.steps;
        out.skbbk_band_lower = k.band_lower;
        out.skbbk_band_upper = k.band_upper;
        out.skbbk_above_ceiling = k.above_ceiling;
        out.skbbk_phase = k.phase;
        notes.epf = e.source;
        notes.epf_brief = e.brief;
        notes.socso = s.source;
        notes.socso_second = second;
        notes.socso_ceiling = sch::in_force(sch::socso_schedules(), month)->brief;
        notes.eis = i.source;
        notes.eis_brief = i.brief;
        notes.skbbk = std::move(k.source);
        return written();
    }

    // A Bonus payslip: EPF on the month's total wages less what the salary payslip paid; the
    // bonus is no wage for SOCSO or EIS.
    if (month < sch::epf_earliest)
        return before_earliest("EPF", sch::epf_earliest, month);
    const SalaryPayslipPaid paid = in.salary_paid.value_or(SalaryPayslipPaid{});
    const Sen total = paid.epf_wages + in.epf_wages;
    const EpfPart part = epf_part(month, in.age, in.profile.citizenship);
    notes.bonus = true;
    notes.epf = part.name;
    notes.epf_brief = part.brief;
    BonusEpfSteps bs;
    bs.salary_wages = paid.epf_wages;
    bs.bonus_wages = in.epf_wages;
    bs.total = total;
    bs.paid_employer = paid.epf_employer;
    bs.paid_employee = paid.epf_employee;
    out.epf_steps = epf_steps(part, total);
    if (part.rates) {
        out.epf_steps.employer_bp = employer_rate(*part.rates, total);
        out.epf_steps.employee_bp = part.rates->employee;
        Sen employer = epf_share(part, total, employer_rate(*part.rates, total));
        // The salary alone kept the lower-wage employer rate: it stays, on the exact total.
        if (paid.epf_wages < sch::epf_high_wages_from && total >= sch::epf_high_wages_from &&
            part.rates->employer_low != part.rates->employer_high && total > sch::epf_none_up_to) {
            employer = sch::rate_up_to_ringgit(total, part.rates->employer_low);
            notes.epf_low_rate_kept = true;
            bs.salary_rate_kept = true;
            out.epf_steps.employer_bp = part.rates->employer_low;
        }
        const Sen employee = epf_share(part, total, part.rates->employee);
        bs.employer_on_total = employer;
        bs.employee_on_total = employee;
        out.epf_employer = std::max<Sen>(0, employer - paid.epf_employer);
        out.epf_employee = std::max<Sen>(0, employee - paid.epf_employee);
    }
    out.bonus_epf = bs;
    return written();
}

// ---- The payslip window's fill -------------------------------------------------------------

Outcome<Sen> entry_amount(const std::string& label, const std::string& text) {
    // An entry left empty holds nothing.
    if (trim(text).empty())
        return Sen{0};
    if (const auto v = parse_ringgit(text))
        return *v;
    return refuse(label + " " + in_quotes(text) +
                  " is not an amount in ringgit and sen, such as 2500 or 2500.50.");
}

Outcome<Fill> fill_payslip(SQLite::Database& db, const FillInputs& in) {
    auto wages = read_wages_settings();
    if (auto* r = std::get_if<Refusal>(&wages))
        return *r;
    return fill_payslip(db, in, std::get<WagesSettings>(wages));
}

Outcome<Fill> fill_payslip(SQLite::Database& db, const FillInputs& in, const WagesSettings& wages) {
    return fill_payslip(db, in, wages, FillKnown{});
}

Outcome<Fill> fill_payslip(SQLite::Database& db, const FillInputs& in, const WagesSettings& wages,
                           const FillKnown& known) {
    if (trim(in.code).empty())
        return refuse("Type the Employee Code first: the statutory profile is read by it.");
    auto month = known.keys
                     ? payslip_month_of(*known.keys, in.code, in.month, in.year, in.bonus_row_id)
                     : payslip_month(db, in.code, in.month, in.year, in.bonus_row_id);
    if (auto* r = std::get_if<Refusal>(&month))
        return *r;
    const PayslipMonth pm = std::get<PayslipMonth>(month);

    PayslipAmounts typed;
    for (auto [label, text, to] : {std::tuple{"Salary", &in.salary, &typed.basic_salary},
                                   std::tuple{"Allowance", &in.allowance, &typed.convence},
                                   std::tuple{"Overtime", &in.overtime, &typed.overtime}}) {
        auto v = entry_amount(label, *text);
        if (auto* r = std::get_if<Refusal>(&v))
            return *r;
        *to = std::get<Sen>(v);
    }

    auto profile = known.profile ? Outcome<ProfileRead>(*known.profile) : read_profile(db, in.code);
    if (auto* r = std::get_if<Refusal>(&profile))
        return *r;
    auto age =
        age_for(in.dob, in.proof_id, pm.month, std::get<ProfileRead>(profile).profile.passport_no);
    if (auto* r = std::get_if<Refusal>(&age))
        return *r;
    const AgeSource a = std::get<AgeSource>(age);
    const ProfileRead pr = std::get<ProfileRead>(profile);

    ContributionInputs ci;
    ci.month = pm;
    ci.age = a.age;
    ci.profile = pr.profile;
    ci.epf_wages = wages.epf.of(typed);
    ci.socso_wages = wages.socso.of(typed);
    ci.notes = known.notice;
    if (pm.bonus) {
        const Records row = query(db,
                                  "select basic_salary, convence, overtime, epf, epfempr from "
                                  "emp_payroll where id = ?1",
                                  {std::to_string(*pm.salary_row_id)});
        PayslipAmounts stored;
        SalaryPayslipPaid paid;
        const std::array<Sen*, 5> to = {&stored.basic_salary, &stored.convence, &stored.overtime,
                                        &paid.epf_employee, &paid.epf_employer};
        static constexpr std::array<const char*, 5> columns = {"basic_salary", "convence",
                                                               "overtime", "epf", "epfempr"};
        const std::string month_text = month_name(pm.month.month),
                          year_text = std::to_string(pm.month.year);
        for (int c = 0; c < 5; ++c) {
            const Value cell =
                row.empty() || row.is_null(0, c) ? Value() : Value(std::string(row.at(0, c)));
            auto v = stored_amount(cell, {month_text, year_text, columns[static_cast<size_t>(c)]});
            if (auto* r = std::get_if<Refusal>(&v))
                return refuse("The bonus's EPF cannot be worked out: " + r->message + ".");
            *to[static_cast<size_t>(c)] = std::get<Sen>(v);
        }
        paid.epf_wages = wages.epf.of(stored);
        ci.salary_paid = paid;
    }

    auto result = contributions(ci);
    if (auto* r = std::get_if<Refusal>(&result))
        return *r;
    const Contributions& c = std::get<Contributions>(result);

    Fill fill;
    fill.epf = c.epf_employee;
    fill.epfempr = c.epf_employer;
    fill.socso = c.socso_employee;
    fill.skbbk = c.skbbk_employee;
    fill.socsoempr = c.socso_employer;
    fill.sip = c.eis_employee;
    fill.sipempr = c.eis_employer;
    fill.month = pm;
    fill.profile = pr.profile;
    fill.amounts = typed;
    auto computation = std::make_shared<SlipComputation>();
    computation->inputs = ci;
    computation->result = c;
    computation->amounts = typed;
    computation->wages = wages;
    computation->age = a.age;
    computation->age_from_ic = a.from_ic;
    computation->profile_stored = pr.stored;
    fill.computation = std::move(computation);
    if (!known.notice)
        return fill;

    // Short enough for the notice line's two lines; the full names are in the source text.
    std::string notice;
    if (pm.bonus)
        notice += "Bonus in " + month_words(pm.month) + ": ";
    notice += c.brief + ". ";
    // The SOCSO entry holds both PERKESO deductions: the line shows them apart.
    if (c.skbbk_employee != 0 || pm.month >= skbbk::first_month)
        notice += "SOCSO " + ringgit_text(c.socso_employee - c.skbbk_employee) + " + SKBBK " +
                  ringgit_text(c.skbbk_employee) + ". ";
    for (Rules r : {Rules::epf, Rules::perkeso})
        if (const auto note = unconfirmed_note(r, pm.month))
            notice += *note + ". ";
    notice += "Age " + std::to_string(a.age) + (a.from_ic ? " (Proof ID). " : " (D.O.B). ");
    if (a.ic_disagrees) {
        const BirthDate& b = *a.ic_disagrees;
        char born[48];
        std::snprintf(born, sizeof born, "%04d-%02d-%02d", b.year, b.month, b.day);
        notice += "The D.O.B was used; it disagrees with the Proof ID's birth date " +
                  std::string(born) + ". ";
    }
    if (pr.stored) {
        notice += "Profile: " + citizenship_text(pr.profile.citizenship) + ".";
    } else {
        notice += "No profile: resident citizen, category 1, no children";
        const Records hint =
            query(db, "select txt1 from emp_salary where e_id = ?1 limit 1", {in.code});
        if (!hint.empty() && !hint.is_null(0, 0) && !trim(hint.at(0, 0)).empty())
            notice += " (record says " + std::string(trim(hint.at(0, 0))) + ")";
        notice += ".";
    }
    fill.notice = notice;
    fill.source = c.source;
    return fill;
}

} // namespace ems::statutory
