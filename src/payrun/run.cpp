#include "payrun/run.h"

#include "data/audit.h"
#include "data/files.h"
#include "data/numtext.h"
#include "data/sha256.h"
#include "data/stored_row.h"
#include "data/workdir_lock.h"
#include "payrun/closing.h"
#include "payslip/slip.h"
#include "statutory/closed_months.h"
#include "statutory/contributions.h"
#include "statutory/employer.h"
#include "statutory/month_check.h"
#include "statutory/pcb.h"
#include "statutory/working.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>

namespace ems::payrun {

namespace st = ems::statutory;
using payslip::Row;

namespace {

// Posting waits no longer than a payslip Save does for a backup to let the lock go.
constexpr std::chrono::seconds lock_wait{5};
// Slip files put in place per directory sync: a few hundred descriptors open at a time.
constexpr size_t slip_batch = 256;

const char* const draft_extra_columns[] = {"entries", "seen", "holds", "flags", "slip", "skbbk"};

std::string join_texts(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : sep) + p;
    return out;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Entries as stored: "name=value" lines. Values are numbers or "Yes", never a line break.
std::string entries_text(const Entries& e) {
    std::vector<std::string> lines;
    for (const auto& [k, v] : e)
        lines.push_back(k + "=" + v);
    return join_texts(lines, "\n");
}
Entries parse_entries(std::string_view text) {
    Entries e;
    for (const auto& line : split_lines(text))
        if (const size_t eq = line.find('='); eq != std::string::npos)
            e[line.substr(0, eq)] = line.substr(eq + 1);
    return e;
}

std::string entry(const Entries& e, const std::string& name) {
    auto it = e.find(name);
    return it == e.end() ? std::string() : it->second;
}

// A stored amount as sen by the one stored-amount rule; nothing when the rule refuses it.
std::optional<Sen> stored_amount(const Value& v) {
    const auto read = st::read_stored_amount(v);
    if (const Sen* sen = std::get_if<Sen>(&read))
        return *sen;
    return std::nullopt;
}

std::string digest_of(const LoadedRow& r) {
    std::string bytes;
    for (const auto& v : r.values) {
        bytes += std::to_string(v.type) + ":" + std::to_string(v.bytes.size()) + ":";
        bytes += v.bytes;
    }
    return sha256_hex(bytes);
}

std::string month_year(const std::string& month, const std::string& year) {
    return month + " " + year;
}

std::string day_text(const Date& d) {
    return std::to_string(d.day) + " " + st::month_name(d.month);
}

// "February": the month as the clerk reads it in a flag.
std::string month_full_name(int month) {
    const std::string words = st::month_words({2000, month});
    return words.substr(0, words.find(' '));
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// ---- What a whole month's Prepare reads once ----------------------------------------------

struct Previous {
    Sen gross = 0, net = 0;
};

struct Context {
    std::string month, year;
    YearMonth ym; // a Bonus run: the month it is paid with
    bool bonus = false;
    RunSettings settings;
    std::optional<payslip::Company> company;
    std::string date;
    std::optional<st::MinimumWage> wage;
    std::map<std::string, Previous> previous;         // last month's Jan..Dec rows, by code
    std::map<std::string, std::set<int>> months_paid; // this year's Jan..Dec months stored
    // The employee master's salary changes recorded after each employee's standing pay was
    // weighed, the latest of each: audit_log id and salary.
    std::map<std::string, std::pair<std::int64_t, std::string>> master_changes;
    std::int64_t audit_head = 0;
};

YearMonth previous_month(YearMonth m) {
    return m.month == 1 ? YearMonth{m.year - 1, 12} : YearMonth{m.year, m.month - 1};
}

Sen sen_or_zero(const Value& v) {
    return stored_amount(v).value_or(0);
}

void add_to(Totals& t, const std::array<Sen, 9>& a) {
    t.gross += a[0];
    t.epf += a[1];
    t.epfempr += a[2];
    t.socso += a[3];
    t.socsoempr += a[4];
    t.sip += a[5];
    t.sipempr += a[6];
    t.itax += a[7];
    t.net += a[8];
    ++t.payslips;
}

const char* const totals_columns =
    "basic_salary, convence, overtime, epf, epfempr, socso, socsoempr, sip, sipempr, itax, "
    "net_salary";

std::array<Sen, 9> totals_of(const Records& r, size_t row, int first) {
    auto v = [&](int c) -> Value {
        if (r.is_null(row, first + c))
            return std::nullopt;
        return r.text(row, first + c);
    };
    std::array<Sen, 9> a{};
    a[0] = sen_or_zero(v(0)) + sen_or_zero(v(1)) + sen_or_zero(v(2));
    for (int i = 1; i <= 8; ++i)
        a[i] = sen_or_zero(v(i + 2));
    return a;
}

Context load_context(SQLite::Database& db, const std::string& month, const std::string& year,
                     const std::optional<std::string>& only, Totals* previous_totals,
                     const std::string& paid_with) {
    Context c;
    c.month = month;
    c.year = year;
    c.bonus = month == "Bonus";
    c.ym = {std::stoi(year), *st::month_number(c.bonus ? paid_with : month)};
    auto settings = read_run_settings();
    if (auto* r = std::get_if<st::Refusal>(&settings))
        throw std::runtime_error(r->message);
    c.settings = std::get<RunSettings>(settings);
    c.company = payslip::read_company(db);
    c.date = payslip::today_text();
    c.wage = st::minimum_wage_in_force(c.ym.year, c.ym.month, st::under_five_employees(db));

    const std::string code_filter = only ? " and e_id = ?3" : "";
    auto with_code = [&](std::vector<Value> v) {
        if (only)
            v.push_back(*only);
        return v;
    };
    // A Bonus run has no last month to compare with.
    const YearMonth prev = previous_month(c.ym);
    Records p = c.bonus ? Records(12)
                        : query(db,
                                std::string("select e_id, ") + totals_columns +
                                    " from emp_payroll where month = ?1 and year = ?2" +
                                    code_filter + " order by id",
                                with_code({st::month_name(prev.month), std::to_string(prev.year)}));
    for (size_t i = 0; i < p.size(); ++i) {
        const auto a = totals_of(p, i, 1);
        Previous& pr = c.previous[p.text(i, 0)];
        pr.gross = a[0];
        pr.net = a[8];
        if (previous_totals)
            add_to(*previous_totals, a);
    }
    Records m = query(db, "select e_id, month from emp_payroll where year = ?2" + code_filter,
                      with_code({Value{}, year}));
    for (size_t i = 0; i < m.size(); ++i)
        if (const auto n = st::month_number(m.at(i, 1)))
            c.months_paid[m.text(i, 0)].insert(*n);

    if (audit::trail_on(db)) {
        Records head = query(db, "select coalesce(max(id), 0) from audit_log");
        c.audit_head = std::stoll(head.text(0, 0));
        // The employee master window's salary changes, as its audit records show them.
        Records ch =
            query(db, "select a.id, json_extract(c.value, '$.key.e_id'), "
                      "json_extract(c.value, '$.after.basic_salary') from audit_log a, "
                      "json_each(a.changes) c where a.action = 'Employee / Update' and "
                      "a.id > (select coalesce(min(master_seen), 0) from payrun_standing) and "
                      "json_extract(c.value, '$.table') = 'emp_salary' and "
                      "json_type(c.value, '$.after.basic_salary') = 'text' order by a.id");
        for (size_t i = 0; i < ch.size(); ++i)
            if (!ch.is_null(i, 1))
                c.master_changes[ch.text(i, 1)] = {std::stoll(ch.text(i, 0)), ch.text(i, 2)};
    }
    return c;
}

// ---- Standing pay -------------------------------------------------------------------------

std::optional<Standing> read_standing(SQLite::Database& db, const std::string& code) {
    Records r = query(db,
                      "select basic_salary, convence, deduction, zakat, taken_from, confirmed, "
                      "master_seen from payrun_standing where e_id = ?",
                      {code});
    if (r.empty())
        return std::nullopt;
    Standing s{r.text(0, 0),
               r.text(0, 1),
               r.text(0, 2),
               r.text(0, 3),
               r.text(0, 4),
               r.text(0, 5) == "Yes",
               r.is_null(0, 6) ? 0 : std::stoll(r.text(0, 6))};
    return s;
}

std::map<std::string, Standing> read_all_standing(SQLite::Database& db) {
    std::map<std::string, Standing> out;
    Records r = query(db, "select e_id, basic_salary, convence, deduction, zakat, taken_from, "
                          "confirmed, master_seen from payrun_standing");
    for (size_t i = 0; i < r.size(); ++i)
        out[r.text(i, 0)] = {r.text(i, 1),
                             r.text(i, 2),
                             r.text(i, 3),
                             r.text(i, 4),
                             r.text(i, 5),
                             r.text(i, 6) == "Yes",
                             r.is_null(i, 7) ? 0 : std::stoll(r.text(i, 7))};
    return out;
}

std::string standing_amount(const Value& v) {
    const auto sen = stored_amount(v);
    return sen ? st::ringgit_text(*sen) : std::string();
}

// The standing pay of an employee who has none yet: the latest Jan..Dec payslip that covered a
// whole month without unpaid days, else the employee row.
Standing take_standing(SQLite::Database& db, const Row& employee, const Date& joined,
                       const std::optional<Date>& resigned, const std::string& run_year) {
    std::optional<std::tuple<int, int, std::int64_t>> best;
    std::array<Value, 4> amounts;
    std::string from;
    // The last two years first, read from the index alone for the rest of the history; the
    // older rows only when those hold no whole month. Years are four digits, so text order is
    // number order.
    const std::string recent = std::to_string(std::stoi(run_year) - 1);
    for (const char* years : {"year >= ?2", "year < ?2"}) {
        SQLite::Statement q(db, std::string("select month, year, basic_salary, convence, "
                                            "deduction, zakat, absent_days, id from emp_payroll "
                                            "where e_id = ?1 and month <> 'Bonus' and ") +
                                    years);
        q.bind(1, employee[payslip::e_id]);
        q.bind(2, recent);
        auto cell = [&](int c) -> Value {
            if (q.getColumn(c).isNull())
                return std::nullopt;
            return q.getColumn(c).getString();
        };
        while (q.executeStep()) {
            const auto month = st::month_number(q.getColumn(0).getString());
            const std::string year_text = q.getColumn(1).getString();
            const auto unpaid = parse_hundredths(cell(6).value_or(""));
            if (!month || year_text.size() != 4 ||
                year_text.find_first_not_of("0123456789") != std::string::npos || !unpaid ||
                *unpaid != 0)
                continue;
            const YearMonth ym{std::stoi(year_text), *month};
            // A month the employee joined or left inside was not a whole one.
            if (joined > Date{ym.year, ym.month, 1} ||
                (resigned && *resigned < Date{ym.year, ym.month, days_in_month(ym)}))
                continue;
            const auto key = std::tuple{ym.year, ym.month, q.getColumn(7).getInt64()};
            if (best && key < *best)
                continue;
            std::array<Value, 4> a = {cell(2), cell(3), cell(4), cell(5)};
            if (!stored_amount(a[0]))
                continue;
            best = key;
            amounts = a;
            from = st::month_name(ym.month) + " " + year_text + " payslip";
        }
        if (best)
            break;
    }
    if (!best) {
        amounts = {employee[payslip::basic_salary], employee[payslip::convence],
                   employee[payslip::deduction], employee[payslip::zakat]};
        from = "employee row";
    }
    return {standing_amount(amounts[0]),
            standing_amount(amounts[1]),
            standing_amount(amounts[2]),
            standing_amount(amounts[3]),
            from,
            false,
            0};
}

audit::Fields standing_fields(const std::string& code, const Standing& s) {
    return {{"e_id", code},
            {"basic_salary", s.basic_salary},
            {"convence", s.convence},
            {"deduction", s.deduction},
            {"zakat", s.zakat},
            {"taken_from", s.taken_from},
            {"confirmed", std::string(s.confirmed ? "Yes" : "")},
            {"master_seen", std::to_string(s.master_seen)}};
}

void write_standing(SQLite::Database& db, const std::string& code, const Standing& s) {
    execute(db,
            "insert into payrun_standing (e_id, basic_salary, convence, deduction, zakat, "
            "taken_from, confirmed, master_seen) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) on "
            "conflict (e_id) do update set basic_salary = ?2, convence = ?3, deduction = ?4, "
            "zakat = ?5, taken_from = ?6, confirmed = ?7, master_seen = ?8",
            {code, s.basic_salary, s.convence, s.deduction, s.zakat, s.taken_from,
             std::string(s.confirmed ? "Yes" : ""), std::to_string(s.master_seen)});
}

std::int64_t audit_head(SQLite::Database& db) {
    if (!audit::trail_on(db))
        return 0;
    return std::stoll(query(db, "select coalesce(max(id), 0) from audit_log").text(0, 0));
}

// ---- One row --------------------------------------------------------------------------------

struct Employment {
    Date joined;
    std::optional<Date> resigned;
};

void set_sen(Row& row, int column, Sen sen) {
    row[column] = st::ringgit_text(sen);
}

std::string missing_months_flag(const Context& c, const std::string& code, const Date& joined) {
    const int from = joined.year == c.ym.year ? joined.month : 1;
    std::vector<std::string> missing;
    const auto it = c.months_paid.find(code);
    for (int m = from; m < c.ym.month; ++m)
        if (it == c.months_paid.end() || !it->second.count(m))
            missing.push_back(month_full_name(m));
    if (missing.empty())
        return {};
    return "no payslip for " + join_texts(missing, ", ");
}

// What the Statutory button's fill reads of a draft row.
st::FillInputs fill_inputs_of(const RunRow& r, const std::string& month, const std::string& year) {
    const Row& row = r.row;
    st::FillInputs in;
    in.code = r.e_id;
    in.month = month;
    in.year = year;
    in.salary = row[payslip::basic_salary];
    in.allowance = row[payslip::convence];
    in.overtime = row[payslip::overtime];
    in.dob = row[payslip::dob];
    in.proof_id = row[payslip::proof_id];
    return in;
}

// The Statutory button's fill on the row's figures, overtyped figures kept and marked; false,
// with the hold, when the engine refuses.
bool fill_statutory(SQLite::Database& db, const Context& c, RunRow& r) {
    Row& row = r.row;
    const Entries& entries = r.entries;
    const auto fill =
        st::fill_payslip_with_pcb(db, fill_inputs_of(r, c.month, c.year), row[payslip::zakat]);
    if (const auto* refusal = std::get_if<st::Refusal>(&fill)) {
        r.holds.push_back(refusal->message);
        return false;
    }
    const st::Fill& f = std::get<st::Fill>(fill);
    for (auto [column, sen] :
         {std::pair{payslip::epf, f.epf}, std::pair{payslip::epfempr, f.epfempr},
          std::pair{payslip::socso, f.socso}, std::pair{payslip::socsoempr, f.socsoempr},
          std::pair{payslip::sip, f.sip}, std::pair{payslip::sipempr, f.sipempr},
          std::pair{payslip::itax, f.itax.value_or(0)}})
        set_sen(row, column, sen);
    for (const auto& name : statutory_entries()) {
        const std::string typed = entry(entries, name);
        if (typed.empty())
            continue;
        const int column = static_cast<int>(
            std::find(payslip::column_names().begin(), payslip::column_names().end(), name) -
            payslip::column_names().begin());
        r.flags.push_back(name + " overtyped: " + typed + " (schedule " + row[column] + ")");
        row[column] = typed;
    }
    // The SKBBK part of the SOCSO figure the fill put in, posted as the row's split record as
    // the payslip window's Save records it; an overtyped figure is no split of the engine's.
    r.skbbk = entry(entries, "socso").empty() ? std::optional<Sen>(f.skbbk) : std::nullopt;
    const auto profile = st::read_profile(db, r.e_id);
    if (const auto* refusal = std::get_if<st::Refusal>(&profile)) {
        r.holds.push_back(refusal->message);
        return false;
    }
    const st::ProfileRead& pr = std::get<st::ProfileRead>(profile);
    r.profile = pr.profile;
    if (!pr.stored && entry(entries, "defaults") != "Yes")
        r.holds.push_back("no statutory profile: worked out with the defaults; accept them or "
                          "save a profile");

    return true;
}

// The net salary and slip of a row whose figures are set, as the payslip window's Calculate
// works them out; false, with the hold, when they cannot be.
bool finish_row(const Context& c, RunRow& r) {
    Row& row = r.row;
    payslip::SlipInputs si;
    si.month = c.month;
    si.year = c.year;
    si.code = r.e_id;
    si.salary = row[payslip::basic_salary];
    si.allowance = row[payslip::convence];
    si.overtime = row[payslip::overtime];
    si.deduction = row[payslip::deduction];
    si.epf = row[payslip::epf];
    si.epfempr = row[payslip::epfempr];
    si.socso = row[payslip::socso];
    si.socsoempr = row[payslip::socsoempr];
    si.sip = row[payslip::sip];
    si.sipempr = row[payslip::sipempr];
    si.itax = row[payslip::itax];
    const auto amounts = payslip::read_amounts(si);
    if (const auto* bad = std::get_if<payslip::NotANumber>(&amounts)) {
        r.holds.push_back(bad->field + " is not a number");
        return false;
    }
    const payslip::Amounts& a = std::get<payslip::Amounts>(amounts);
    const double net = payslip::net_salary(a);
    if (!std::isfinite(net)) {
        r.holds.push_back("the net salary is beyond the range of numbers");
        return false;
    }
    row[payslip::net_salary_] = number_text(net);
    if (c.company)
        r.slip = payslip::slip_text(*c.company, si, a, row[payslip::net_salary_], c.date);
    else
        r.holds.push_back("the company details are missing: no slip can be written");

    r.net = std::llround(net * 100.0);
    return true;
}

// A Bonus payslip: an amount, or months of the standing salary; no allowance, overtime or
// deduction; the engine's bonus steps.
RunRow compute_bonus_row(SQLite::Database& db, const Context& c, RunRow r,
                         const Standing& standing) {
    Row& row = r.row;
    const std::string amount = entry(r.entries, "bonus");
    const std::string months = entry(r.entries, "bonus_months");
    Sen bonus = 0;
    if (!amount.empty()) {
        bonus = st::parse_ringgit(amount).value_or(0);
    } else if (!months.empty()) {
        const auto monthly = st::parse_ringgit(standing.basic_salary);
        if (!monthly) {
            r.holds.push_back("the standing salary " + quoted(standing.basic_salary) +
                              " is not an amount");
            return r;
        }
        if (!standing.confirmed)
            r.holds.push_back("standing pay taken from the " + standing.taken_from +
                              ", not yet confirmed");
        const auto months_bonus = months_of_salary(*monthly, parse_hundredths(months).value_or(0));
        if (!months_bonus) {
            r.holds.push_back("the bonus of " + months + " months is beyond any amount");
            return r;
        }
        bonus = *months_bonus;
    } else {
        r.holds.push_back("no bonus entered");
    }
    row[payslip::month] = c.month;
    row[payslip::year] = c.year;
    set_sen(row, payslip::basic_salary, bonus);
    for (int column : {payslip::convence, payslip::overtime, payslip::deduction, payslip::zakat})
        set_sen(row, column, 0);
    row[payslip::salary_receipt] = payslip::receipt_file_name(r.e_id);
    r.flags.push_back("paid with " + st::month_name(c.ym.month) + " " + c.year);
    if (!fill_statutory(db, c, r) || !finish_row(c, r))
        return r;
    r.gross = bonus;
    return r;
}

RunRow compute_row(SQLite::Database& db, const Context& c, const payslip::LoadedEmployee& emp,
                   const Employment& e, const Standing& standing, const Entries& entries) {
    RunRow r;
    r.kind = RowKind::draft;
    r.row = emp.row;
    Row& row = r.row;
    r.e_id = row[payslip::e_id];
    r.name = row[payslip::name];
    r.entries = entries;
    r.standing = standing;
    r.seen = digest_of(emp.stored);
    if (c.bonus)
        return compute_bonus_row(db, c, std::move(r), standing);

    if (!standing.confirmed)
        r.holds.push_back("standing pay taken from the " + standing.taken_from +
                          ", not yet confirmed");
    if (auto it = c.master_changes.find(r.e_id);
        it != c.master_changes.end() && it->second.first > standing.master_seen) {
        const auto master = stored_amount(it->second.second);
        const auto kept = st::parse_ringgit(standing.basic_salary);
        if (!master || !kept || *master != *kept) {
            r.master_salary = it->second.second;
            r.holds.push_back("the employee master's salary is " + it->second.second +
                              ", the standing salary " + standing.basic_salary + ": pick one");
        }
    }

    const auto unpaid = parse_hundredths(entry(entries, "absent_days"));
    const auto monthly = st::parse_ringgit(standing.basic_salary);
    if (!monthly) {
        r.holds.push_back("the standing salary " + quoted(standing.basic_salary) +
                          " is not an amount");
        return r;
    }
    if (!unpaid || *unpaid % 100 != 0) {
        r.holds.push_back("unpaid days must be whole days");
        return r;
    }
    const int month_days = days_in_month(c.ym);
    const int unpaid_days = static_cast<int>(*unpaid / 100);
    const int paid = days_paid(c.ym, e.joined, e.resigned, unpaid_days);
    const Sen salary = prorated_salary(*monthly, paid, month_days);

    auto month_text = [&](const char* name, const std::string& standing_text) {
        const std::string typed = entry(entries, name);
        return typed.empty() ? standing_text : typed;
    };
    Sen overtime = 0;
    if (const std::string typed = entry(entries, "overtime"); !typed.empty()) {
        overtime = st::parse_ringgit(typed).value_or(0);
    } else {
        OvertimeHours h;
        h.normal = parse_hundredths(entry(entries, "ot_normal")).value_or(0);
        h.rest = parse_hundredths(entry(entries, "ot_rest")).value_or(0);
        h.holiday = parse_hundredths(entry(entries, "ot_holiday")).value_or(0);
        overtime = overtime_pay(*monthly, h, c.settings.normal_hours_100);
    }

    row[payslip::month] = c.month;
    row[payslip::year] = c.year;
    set_sen(row, payslip::basic_salary, salary);
    row[payslip::t_days] = std::to_string(month_days);
    row[payslip::absent_days] = std::to_string(unpaid_days);
    row[payslip::convence] = month_text("convence", standing.convence);
    row[payslip::deduction] = month_text("deduction", standing.deduction);
    row[payslip::zakat] = month_text("zakat", standing.zakat);
    set_sen(row, payslip::overtime, overtime);
    row[payslip::salary_receipt] = payslip::receipt_file_name(r.e_id);

    if (!fill_statutory(db, c, r) || !finish_row(c, r))
        return r;
    r.gross = salary + st::parse_ringgit(row[payslip::convence]).value_or(0) + overtime;

    const Date first{c.ym.year, c.ym.month, 1};
    if (e.joined >= first)
        r.flags.push_back("joins " + day_text(e.joined));
    if (e.resigned && *e.resigned <= Date{c.ym.year, c.ym.month, month_days})
        r.flags.push_back("leaves " + day_text(*e.resigned));
    if (const std::string m = missing_months_flag(c, r.e_id, e.joined); !m.empty())
        r.flags.push_back(m);
    if (st::below_minimum_wage(c.wage, row[payslip::basic_salary],
                               std::to_string(r.profile.employment_status)))
        r.flags.push_back("below the minimum wage of " + st::ringgit_text(c.wage->sen));
    if (auto it = c.previous.find(r.e_id); it != c.previous.end()) {
        r.previous_gross = it->second.gross;
        r.previous_net = it->second.net;
        const long long t = c.settings.change_threshold_100;
        if (beyond_threshold(it->second.gross, r.gross, t))
            r.flags.push_back("gross " + change_percent_text(it->second.gross, r.gross) +
                              "% on last month");
        if (beyond_threshold(it->second.net, r.net, t))
            r.flags.push_back("net " + change_percent_text(it->second.net, r.net) +
                              "% on last month");
    }
    return r;
}

void write_draft(SQLite::Database& db, const RunRow& r) {
    std::string names, marks;
    std::vector<Value> values;
    for (int col = 0; col < payslip::column_count; ++col) {
        names += (names.empty() ? "" : ", ") + payslip::column_names()[col];
        values.emplace_back(r.row[col]);
    }
    for (const char* extra : draft_extra_columns)
        names += std::string(", ") + extra;
    values.emplace_back(entries_text(r.entries));
    values.emplace_back(r.seen);
    values.emplace_back(join_texts(r.holds, "\n"));
    values.emplace_back(join_texts(r.flags, "\n"));
    values.emplace_back(r.slip);
    values.emplace_back(r.skbbk ? Value(std::to_string(*r.skbbk)) : Value());
    for (size_t i = 0; i < values.size(); ++i)
        marks += i == 0 ? "?" : ", ?";
    execute(db, "insert or replace into payrun_draft (" + names + ") values (" + marks + ")",
            values);
}

Totals totals_of_rows(const std::vector<RunRow>& rows) {
    Totals t;
    for (const auto& r : rows) {
        if (r.kind != RowKind::draft && r.kind != RowKind::stored)
            continue;
        const Row& row = r.row;
        auto v = [&](int c) { return stored_amount(Value{row[c]}).value_or(0); };
        add_to(t,
               {v(payslip::basic_salary) + v(payslip::convence) + v(payslip::overtime),
                v(payslip::epf), v(payslip::epfempr), v(payslip::socso), v(payslip::socsoempr),
                v(payslip::sip), v(payslip::sipempr), v(payslip::itax), v(payslip::net_salary_)});
    }
    return t;
}

// The employee's dates, or the reason the row is not prepared.
std::variant<Employment, std::string> employment_of(const std::string& doj,
                                                    const std::string& resign) {
    Employment e;
    const auto joined = parse_date(doj);
    if (!joined)
        return doj.empty() ? std::string("no D.O.J")
                           : "D.O.J " + quoted(doj) + " is not a date (YYYY-MM-DD)";
    e.joined = *joined;
    if (!resign.empty()) {
        const auto left = parse_date(resign);
        if (!left)
            return "D/Resign " + quoted(resign) + " is not a date (YYYY-MM-DD)";
        e.resigned = *left;
    }
    return e;
}

// Why an employee gets no Bonus payslip paid with the run's month: a Bonus counts in the month
// the payslip rule gives it (the employee's Jan..Dec payslip stored last before it), which must
// be the run's.
std::optional<std::string> bonus_refusal(SQLite::Database& db, const Context& c,
                                         const std::string& code) {
    const std::string paid_with = st::month_name(c.ym.month) + " " + c.year;
    const auto belongs = st::payslip_month(db, code, "Bonus", c.year);
    if (std::holds_alternative<st::Refusal>(belongs))
        return "no payslip of " + paid_with +
               " is posted yet: the bonus belongs to the month stored before it";
    const YearMonth m = std::get<st::PayslipMonth>(belongs).month;
    if (m.month != c.ym.month)
        return "the last payslip stored is of " + st::month_name(m.month) + " " + c.year +
               ": the bonus would count in that month, not " + paid_with;
    return std::nullopt;
}

RunRow listed_row(RowKind kind, const std::string& code, const std::string& name,
                  const std::string& why) {
    RunRow r;
    r.kind = kind;
    r.e_id = code;
    r.name = name;
    r.row[payslip::e_id] = code;
    r.row[payslip::name] = name;
    r.holds.push_back(why);
    return r;
}

} // namespace

// ---- Public ---------------------------------------------------------------------------------

const std::vector<std::string>& entry_names() {
    static const std::vector<std::string> names = {
        "absent_days", "convence",   "deduction", "zakat",    "overtime", "ot_normal",
        "ot_rest",     "ot_holiday", "epf",       "epfempr",  "socso",    "socsoempr",
        "sip",         "sipempr",    "itax",      "defaults", "bonus",    "bonus_months"};
    return names;
}

const std::vector<std::string>& statutory_entries() {
    static const std::vector<std::string> names = {"epf", "epfempr", "socso", "socsoempr",
                                                   "sip", "sipempr", "itax"};
    return names;
}

std::optional<std::string> run_month_refusal(const std::string& month, const std::string& year,
                                             const std::string& paid_with) {
    if (month == "Bonus" && !st::month_number(paid_with))
        return "Choose the month the bonus is paid with, from Jan to Dec.";
    if (month != "Bonus" && !st::month_number(month))
        return "Choose a month from Jan to Dec, or Bonus.";
    if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string::npos)
        return "Type the year in four digits.";
    return std::nullopt;
}

std::optional<std::string> save_standing(SQLite::Database& db, const Session& session,
                                         const std::string& code, const Standing& typed) {
    Standing s = typed;
    for (auto [label, text] :
         {std::pair{"Salary", &s.basic_salary}, std::pair{"Allowance", &s.convence},
          std::pair{"Deduction", &s.deduction}, std::pair{"Zakat", &s.zakat}}) {
        const auto v = st::entry_amount(label, *text);
        if (const auto* r = std::get_if<st::Refusal>(&v))
            return r->message;
        *text = st::ringgit_text(std::get<Sen>(v));
    }
    audit::Action tx(db, session, "Pay Run / Standing pay");
    tx.watch("payrun_standing", "e_id = ?", {code});
    s.taken_from = "Pay Run";
    s.confirmed = true;
    s.master_seen = audit_head(db);
    write_standing(db, code, s);
    tx.commit();
    return std::nullopt;
}

std::optional<std::string> confirm_standing(SQLite::Database& db, const Session& session,
                                            const std::string& code,
                                            const std::optional<std::string>& master_salary) {
    audit::Action tx(db, session, "Pay Run / Standing pay");
    tx.watch("payrun_standing", "e_id = ?", {code});
    auto s = read_standing(db, code);
    if (!s)
        return "No standing pay is kept for " + code + "; prepare the month first.";
    if (master_salary) {
        const auto v = stored_amount(*master_salary);
        if (!v)
            return "The employee master's salary " + quoted(*master_salary) + " is not an amount.";
        s->basic_salary = st::ringgit_text(*v);
    }
    s->confirmed = true;
    s->master_seen = audit_head(db);
    write_standing(db, code, *s);
    tx.commit();
    return std::nullopt;
}

int confirm_all_standing(SQLite::Database& db, const Session& session,
                         const std::vector<std::string>& codes) {
    audit::Action tx(db, session, "Pay Run / Standing pay");
    tx.watch("payrun_standing", "confirmed is not 'Yes'");
    int confirmed = 0;
    for (const auto& code : codes) {
        auto s = read_standing(db, code);
        if (!s || s->confirmed)
            continue;
        s->confirmed = true;
        write_standing(db, code, *s);
        ++confirmed;
    }
    tx.commit();
    return confirmed;
}

Run prepare(SQLite::Database& db, const Session& session, const std::string& month,
            const std::string& year, const ProgressFn& progress, const std::string& paid_with) {
    if (auto refusal = run_month_refusal(month, year, paid_with))
        throw std::invalid_argument(*refusal);
    Run run;
    run.month = month;
    run.year = year;
    // The draft is the clerk's working state and is not recorded; the standing pay taken is.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    std::vector<audit::Change> taken;
    const Context c = load_context(db, month, year, std::nullopt, &run.previous_totals, paid_with);

    std::map<std::string, Entries> kept;
    {
        Records k = query(db, "select e_id, entries from payrun_draft where month = ? and year = ?",
                          {month, year});
        for (size_t i = 0; i < k.size(); ++i)
            kept[k.text(i, 0)] = parse_entries(k.at(i, 1));
    }
    execute(db, "delete from payrun_draft where month = ? and year = ?", {month, year});

    std::set<std::string> listed;
    // Already paid this month: the stored rows, read-only.
    {
        std::string cols;
        for (const auto& n : payslip::column_names())
            cols += (cols.empty() ? "" : ", ") + n;
        Records s = query(
            db, "select " + cols + " from emp_payroll where month = ? and year = ? order by id",
            {month, year});
        std::map<std::string, size_t> at;
        for (size_t i = 0; i < s.size(); ++i) {
            RunRow r;
            r.kind = RowKind::stored;
            for (int col = 0; col < payslip::column_count; ++col)
                r.row[col] = s.text(i, col);
            r.e_id = r.row[payslip::e_id];
            r.name = r.row[payslip::name];
            r.net = sen_or_zero(r.row[payslip::net_salary_]);
            if (auto it = c.previous.find(r.e_id); it != c.previous.end()) {
                r.previous_gross = it->second.gross;
                r.previous_net = it->second.net;
            }
            // Two rows of one month for a code (an import's): the later one is shown.
            if (auto it = at.find(r.e_id); it != at.end()) {
                run.rows[it->second] = std::move(r);
                continue;
            }
            at[r.e_id] = run.rows.size();
            listed.insert(r.e_id);
            run.rows.push_back(std::move(r));
        }
    }

    Records emps = query(db, "select e_id, name, doj, date_resigned, status from emp_salary "
                             "order by rowid");
    std::map<std::string, int> holders;
    for (size_t i = 0; i < emps.size(); ++i)
        ++holders[emps.text(i, 0)];
    auto standing = read_all_standing(db);

    for (size_t i = 0; i < emps.size(); ++i) {
        if (progress)
            progress(i, emps.size());
        const std::string code = emps.text(i, 0);
        if (listed.count(code))
            continue;
        const std::string name = emps.text(i, 1);
        if (holders[code] > 1) {
            run.rows.push_back(listed_row(RowKind::unprepared, code, name,
                                          "the code is held by " + std::to_string(holders[code]) +
                                              " employee rows"));
            listed.insert(code);
            continue;
        }
        if (emps.text(i, 4) == "Inactive")
            continue;
        const auto employment = employment_of(emps.text(i, 2), emps.text(i, 3));
        if (const auto* why = std::get_if<std::string>(&employment)) {
            run.rows.push_back(listed_row(RowKind::unprepared, code, name, *why));
            listed.insert(code);
            continue;
        }
        const Employment& e = std::get<Employment>(employment);
        if (!employed_in(c.ym, e.joined, e.resigned))
            continue;
        if (c.bonus) {
            if (auto why = bonus_refusal(db, c, code)) {
                run.rows.push_back(listed_row(RowKind::unprepared, code, name, *why));
                listed.insert(code);
                continue;
            }
            kept[code]["paid_with"] = st::month_name(c.ym.month);
        }
        auto emp = payslip::load_employee(db, code);
        if (!emp)
            continue;
        auto it = standing.find(code);
        if (it == standing.end()) {
            Standing s = take_standing(db, emp->row, e.joined, e.resigned, year);
            s.master_seen = c.audit_head;
            write_standing(db, code, s);
            taken.push_back(
                {"payrun_standing", {{"e_id", code}}, std::nullopt, standing_fields(code, s)});
            it = standing.emplace(code, s).first;
        }
        RunRow r = compute_row(db, c, *emp, e, it->second, kept[code]);
        write_draft(db, r);
        listed.insert(code);
        run.rows.push_back(std::move(r));
    }

    // Paid last month, not employed now.
    for (const auto& [code, prev] : c.previous) {
        if (listed.count(code))
            continue;
        RunRow r = listed_row(RowKind::not_employed, code, {},
                              "paid in " + st::month_name(previous_month(c.ym).month) +
                                  ", not employed in " + month);
        r.previous_gross = prev.gross;
        r.previous_net = prev.net;
        r.holds.clear();
        r.flags.push_back("paid in " + st::month_name(previous_month(c.ym).month) +
                          ", not employed in " + month);
        run.rows.push_back(std::move(r));
    }
    for (auto& r : run.rows)
        if (r.kind == RowKind::not_employed) {
            auto n = query(db, "select name from emp_salary where e_id = ? limit 1", {r.e_id});
            if (!n.empty())
                r.name = r.row[payslip::name] = n.text(0, 0);
        }
    run.totals = totals_of_rows(run.rows);
    if (!taken.empty())
        audit::record(db, session, "Pay Run / Standing pay taken", taken);
    tx.commit();
    if (progress)
        progress(emps.size(), emps.size());
    return run;
}

bool has_draft(SQLite::Database& db, const std::string& month, const std::string& year) {
    return !query(db, "select 1 from payrun_draft where month = ? and year = ? limit 1",
                  {month, year})
                .empty();
}

std::optional<std::string> set_entry(SQLite::Database& db, const std::string& month,
                                     const std::string& year, const std::string& code,
                                     const std::string& name, const std::string& value,
                                     RunRow* updated) {
    if (std::find(entry_names().begin(), entry_names().end(), name) == entry_names().end())
        throw std::invalid_argument("no such entry: " + name);
    if (!value.empty()) {
        const bool hours = name == "absent_days" || name.rfind("ot_", 0) == 0;
        if (name == "defaults") {
            if (value != "Yes")
                return "The defaults are accepted with Yes.";
        } else if (hours) {
            const auto v = parse_hundredths(value);
            if (!v || (name == "absent_days" && *v % 100 != 0))
                return "\"" + value + "\" is not a number of " +
                       (name == "absent_days" ? "whole days." : "hours such as 4 or 2.5.");
        } else if (!st::parse_ringgit(value)) {
            return "\"" + value +
                   "\" is not an amount in ringgit and sen, such as 2500 or 2500.50.";
        }
    }
    // The draft is the clerk's working state: only what it posts is recorded.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    Records d =
        query(db, "select entries from payrun_draft where month = ? and year = ? and e_id = ?",
              {month, year, code});
    if (d.empty())
        return code + " is not in the draft of " + month_year(month, year) + "; prepare it again.";
    Entries entries = parse_entries(d.at(0, 0));
    if (value.empty())
        entries.erase(name);
    else
        entries[name] = name == "absent_days" || name.rfind("ot_", 0) == 0 || name == "defaults"
                            ? value
                            : st::ringgit_text(*st::parse_ringgit(value));
    const Context c = load_context(db, month, year, code, nullptr, entry(entries, "paid_with"));
    auto emp = payslip::load_employee(db, code);
    const auto standing = read_standing(db, code);
    if (!emp || !standing)
        return code + " is no longer an employee to prepare; prepare the month again.";
    const auto employment = employment_of(emp->row[payslip::doj], emp->row[payslip::date_resigned]);
    if (const auto* why = std::get_if<std::string>(&employment))
        return code + ": " + *why;
    RunRow r = compute_row(db, c, *emp, std::get<Employment>(employment), *standing, entries);
    write_draft(db, r);
    if (updated)
        *updated = std::move(r);
    tx.commit();
    return std::nullopt;
}

void discard(SQLite::Database& db, const std::string& month, const std::string& year) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    execute(db, "delete from payrun_draft where month = ? and year = ?", {month, year});
    tx.commit();
}

std::vector<const RunRow*> shown_rows(const Run& run, bool exceptions_only) {
    std::vector<const RunRow*> out;
    for (const auto& r : run.rows)
        if (!exceptions_only || r.exception())
            out.push_back(&r);
    return out;
}

const std::vector<RunColumn>& run_columns() {
    static const std::vector<RunColumn> cols = {
        {"e_id", "Code", 70},         {"name", "Name", 140},
        {"state", "State", 90},       {"notes", "Holds and flags", 320},
        {"standing", "Standing", 90}, {"basic_salary", "Salary", 90},
        {"days", "Days", 60},         {"convence", "Allowance", 80},
        {"overtime", "Overtime", 80}, {"deduction", "Deduction", 80},
        {"epf", "EPF", 70},           {"epfempr", "EPF ER", 70},
        {"socso", "SOCSO", 70},       {"socsoempr", "SOCSO ER", 80},
        {"sip", "SIP", 60},           {"sipempr", "SIP ER", 60},
        {"itax", "PCB", 70},          {"zakat", "Zakat", 60},
        {"net_salary", "Net", 90},    {"previous_net", "Last net", 90},
        {"change", "Change", 80},     {"change_percent", "Change %", 80},
    };
    return cols;
}

Records run_records(const std::vector<const RunRow*>& rows) {
    Records out(static_cast<int>(run_columns().size()));
    for (const auto& c : run_columns())
        out.column_names.emplace_back(c.id);
    for (const RunRow* r : rows) {
        const bool figures = r->kind == RowKind::draft || r->kind == RowKind::stored;
        auto cell = [&](int column) { out.add_cell(figures ? r->row[column] : std::string()); };
        out.add_cell(r->e_id);
        out.add_cell(r->name);
        const char* state = r->kind == RowKind::stored         ? "Stored"
                            : r->kind == RowKind::unprepared   ? "Not prepared"
                            : r->kind == RowKind::not_employed ? "Not employed"
                            : r->ready()                       ? "Ready"
                                                               : "Held";
        out.add_cell(state);
        // What holds the row back and what to look at, beside its state for the review.
        std::vector<std::string> notes = r->holds;
        notes.insert(notes.end(), r->flags.begin(), r->flags.end());
        out.add_cell(join_texts(notes, "; "));
        out.add_cell(r->kind == RowKind::draft ? r->standing.basic_salary : std::string());
        cell(payslip::basic_salary);
        out.add_cell(figures ? std::to_string(std::max(
                                   0, std::atoi(r->row[payslip::t_days].c_str()) -
                                          std::atoi(r->row[payslip::absent_days].c_str()))) +
                                   "/" + r->row[payslip::t_days]
                             : std::string());
        for (int c : {payslip::convence, payslip::overtime, payslip::deduction, payslip::epf,
                      payslip::epfempr, payslip::socso, payslip::socsoempr, payslip::sip,
                      payslip::sipempr, payslip::itax, payslip::zakat, payslip::net_salary_})
            cell(c);
        out.add_cell(r->previous_net ? st::ringgit_text(*r->previous_net) : std::string());
        const bool change = r->previous_net && figures;
        out.add_cell(change ? st::ringgit_text(r->net - *r->previous_net) : std::string());
        out.add_cell(change ? change_percent_text(*r->previous_net, r->net) : std::string());
    }
    return out;
}

// ---- Post -----------------------------------------------------------------------------------

namespace {

audit::Fields given_fields(const Row& row) {
    audit::Fields f;
    for (int c = 0; c < payslip::column_count; ++c)
        f.emplace_back(payslip::column_names()[c], row[c]);
    return f;
}

// The employee row's columns that Update rewrites, before and after, where they differ.
std::optional<audit::Change> employee_change(const LoadedRow& before, const Row& row) {
    audit::Change ch{
        "emp_salary", {{"e_id", row[payslip::e_id]}}, audit::Fields{}, audit::Fields{}};
    for (int c = payslip::designation; c < payslip::column_count; ++c) {
        if (c == payslip::zakat)
            continue;
        const StoredValue* was = before.value_of(payslip::column_names()[c]);
        const Value old = !was || was->type == 5 ? Value{} : Value{was->bytes};
        if (old == Value{row[c]} && was && was->type == 3)
            continue;
        ch.before->emplace_back(payslip::column_names()[c], old);
        ch.after->emplace_back(payslip::column_names()[c], row[c]);
    }
    if (ch.after->empty())
        return std::nullopt;
    return ch;
}

// Slip files take whole blocks of the file system.
constexpr size_t block = 4096;

// Takes `bytes` of room in Salary_receipt and gives it back: a disk too full for the slip
// files fails here, while the run can still be rolled back.
void reserve_room(size_t bytes) {
    if (bytes == 0)
        return;
    const std::filesystem::path name = std::filesystem::path(payslip::receipt_dir) / ".payrun-room";
    remove_stale_temporaries(name);
    PendingFile room(name);
    const std::string zeros(1 << 20, '\0');
    for (size_t left = bytes; left > 0;) {
        const size_t n = std::min(left, zeros.size());
        room.write(std::string_view(zeros.data(), n));
        left -= n;
    }
    room.flush();
}

int place_waiting(SQLite::Database& db, const std::string& where, const std::vector<Value>& values,
                  const ProgressFn& progress) {
    Records w = query(db,
                      "select s.payroll_id, s.file_name, s.slip, s.e_id, "
                      "(select max(id) from emp_payroll p where p.e_id = s.e_id), "
                      "(select count(*) from emp_payroll p where p.id = s.payroll_id) "
                      "from payrun_slip s where s.placed is null" +
                          where + " order by s.payroll_id",
                      values);
    int placed = 0;
    for (size_t start = 0; start < w.size(); start += slip_batch) {
        const size_t end = std::min(w.size(), start + slip_batch);
        PendingBatch batch(private_file_mode);
        std::vector<Value> ids;
        for (size_t i = start; i < end; ++i) {
            ids.emplace_back(w.text(i, 0));
            const std::string name = w.text(i, 1);
            // A payslip saved since for the employee wrote the file that now counts; a row
            // deleted since has no slip to put back.
            const bool newer =
                !w.is_null(i, 4) && std::stoll(w.text(i, 4)) > std::stoll(w.text(i, 0));
            if (newer || w.text(i, 5) == "0" || name.empty() || name == "." || name == ".." ||
                name.find('/') != std::string::npos)
                continue;
            batch.add(std::filesystem::path(payslip::receipt_dir) / name, w.at(i, 2));
        }
        const size_t in_batch = batch.size();
        batch.commit();
        placed += static_cast<int>(in_batch);
        std::string marks;
        for (size_t i = 0; i < ids.size(); ++i)
            marks += i == 0 ? "?" : ", ?";
        ids.insert(ids.begin(), audit::utc_now());
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        execute(db, "update payrun_slip set placed = ?1 where payroll_id in (" + marks + ")", ids);
        tx.commit();
        if (progress)
            progress(end, w.size());
    }
    return placed;
}

// The SKBBK split a draft row kept from its fill (none when its SOCSO figure was overtyped).
std::optional<payslip::SocsoSplit> split_of(const Row& row, const Records& d, size_t i, int col) {
    if (d.is_null(i, col))
        return std::nullopt;
    const std::string sen = d.text(i, col);
    if (sen.empty() || sen.size() > 15 ||
        !std::all_of(sen.begin(), sen.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return std::nullopt;
    return payslip::SocsoSplit{row[payslip::socso], std::stoll(sen)};
}

} // namespace

std::optional<PostResult> post(SQLite::Database& db, const Session& session,
                               const std::string& month, const std::string& year,
                               const ProgressFn& progress, const PostHooks& hooks,
                               LockPurpose* busy_holder) {
    if (auto refusal = run_month_refusal(month, year, "Jan"))
        throw std::invalid_argument(*refusal);
    const bool bonus = month == "Bonus";
    // Held from before the transaction until the slips are in place, as a payslip Save holds
    // it, so that a backup sees the whole run or none of it; a Save that waits on it is told
    // that a pay run is being posted.
    LockAttempt lock = lock_working_directory(".", LockPurpose::pay_run_post, lock_wait);
    if (!lock.lock) {
        if (busy_holder)
            *busy_holder = lock.holder;
        return std::nullopt;
    }
    PostResult result;
    std::vector<Value> posted_ids;
    size_t room = 0;
    std::optional<std::string> asks; // the draft's digest, when the Post waits for approval
    {
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        if (!bonus)
            if (auto closed = st::closed_refusal(db, {}, month, year)) {
                result.refusal = std::move(closed);
                return result;
            }
        const std::string draft_digest = draft_sha256(db, month, year);
        const Gate gate = pass_gate(db, session, action_post, month, year, draft_digest);
        if (!gate.go)
            asks = draft_digest;
        std::string cols;
        for (const auto& n : payslip::column_names())
            cols += (cols.empty() ? "" : ", ") + n;
        Records d = query(db,
                          "select " + cols +
                              ", seen, holds, slip, skbbk from payrun_draft where month = ? "
                              "and year = ? order by e_id",
                          {month, year});
        const int seen_col = payslip::column_count, holds_col = seen_col + 1,
                  slip_col = seen_col + 2, skbbk_col = seen_col + 3;
        for (size_t i = 0; i < d.size(); ++i) {
            if (progress)
                progress(i, d.size());
            Row row;
            for (int c = 0; c < payslip::column_count; ++c)
                row[c] = d.text(i, c);
            const std::string& code = row[payslip::e_id];
            if (!d.at(i, holds_col).empty()) {
                ++result.held;
                continue;
            }
            auto refuse = [&](std::string why) {
                result.refused.emplace_back(code, std::move(why));
            };
            const auto holders = rows_with(db, "emp_salary", "e_id", code);
            auto emp = holders.size() == 1 ? payslip::load_employee(db, code) : std::nullopt;
            if (!emp) {
                refuse(holders.empty() ? "no employee row holds the code any more"
                                       : "the code is held by several employee rows");
                continue;
            }
            if (digest_of(emp->stored) != d.at(i, seen_col)) {
                refuse("the employee row changed after Prepare; prepare the month again");
                continue;
            }
            if (payslip::payroll_exists(db, code, month, year)) {
                refuse("a payslip of " + month_year(month, year) +
                       " was stored meanwhile; prepare the month again");
                continue;
            }
            if (bonus)
                if (auto closed = st::closed_refusal(db, code, month, year)) {
                    result = {};
                    result.refusal = std::move(closed);
                    return result;
                }
            if (asks)
                continue;
            // A Bonus payslip is its payroll row alone: no employee row, no slip file.
            if (bonus)
                payslip::insert_payroll_row(db, row);
            else
                payslip::write_update_rows(db, row, emp->stored.rowid,
                                           split_of(row, d, i, skbbk_col));
            const std::string id = std::to_string(db.getLastInsertRowid());
            if (!bonus)
                execute(db,
                        "insert into payrun_slip (payroll_id, e_id, file_name, slip) values (?, ?, "
                        "?, ?)",
                        {id, code, row[payslip::salary_receipt], d.text(i, slip_col)});
            std::vector<audit::Change> changes;
            if (auto ch = bonus ? std::nullopt : employee_change(emp->stored, row))
                changes.push_back(std::move(*ch));
            changes.push_back({"emp_payroll",
                               {{"id", id}, {"e_id", code}, {"month", month}, {"year", year}},
                               std::nullopt,
                               given_fields(row)});
            if (!gate.approved_by.empty())
                changes.push_back(
                    {"payrun_approval",
                     {{"action", std::string(action_post)}, {"month", month}, {"year", year}},
                     std::nullopt,
                     audit::Fields{{"approved_by", gate.approved_by}}});
            audit::record(db, session, "Pay Run / Post", changes);
            execute(db, "delete from payrun_draft where month = ? and year = ? and e_id = ?",
                    {month, year, code});
            posted_ids.emplace_back(id);
            result.posted.push_back(code);
            if (!bonus)
                room += (d.at(i, slip_col).size() / block + 1) * block;
        }
        // Waiting, nothing is committed: the checks above only read.
        if (!asks) {
            reserve_room(room);
            if (hooks.before_commit)
                hooks.before_commit();
            tx.commit();
        }
    }
    if (asks) {
        PostResult waiting;
        waiting.waiting = request_approval(db, session, action_post, month, year, *asks);
        return waiting;
    }
    if (hooks.after_commit)
        hooks.after_commit();
    if (!posted_ids.empty() && !bonus) {
        try {
            place_waiting(db,
                          " and s.payroll_id between " +
                              std::to_string(std::stoll(*posted_ids.front())) + " and " +
                              std::to_string(std::stoll(*posted_ids.back())),
                          {}, progress);
        } catch (const std::exception& e) {
            result.files_error = e.what();
        }
    }
    // A month's rows are many pages; copied into the database now, so that beside windows that
    // keep the file open the -wal file starts over at the next write instead of growing. One
    // that cannot run now is done by a later one.
    checkpoint_db(Checkpoint::passive);
    return result;
}

int finish_posted_slips(SQLite::Database& db, const ProgressFn& progress) {
    if (query(db, "select 1 from sqlite_schema where name = 'payrun_slip'").empty())
        return 0;
    if (query(db, "select 1 from payrun_slip where placed is null limit 1").empty())
        return 0;
    LockAttempt lock = lock_working_directory(".", LockPurpose::pay_run_post, lock_wait);
    if (!lock.lock)
        return 0;
    return place_waiting(db, {}, {}, progress);
}

std::vector<std::string> waiting_slips(SQLite::Database& db) {
    std::vector<std::string> out;
    if (query(db, "select 1 from sqlite_schema where name = 'payrun_slip'").empty())
        return out;
    Records w = query(db, "select s.e_id, p.month, p.year from payrun_slip s left join "
                          "emp_payroll p on p.id = s.payroll_id where s.placed is null and "
                          "p.id is not null order by s.payroll_id");
    for (size_t i = 0; i < w.size(); ++i)
        out.push_back(w.text(i, 0) + " (" + w.text(i, 1) + " " + w.text(i, 2) + ")");
    return out;
}

st::Outcome<st::Working> draft_working(SQLite::Database& db, const std::string& month,
                                       const std::string& year, const RunRow& r) {
    if (r.kind != RowKind::draft)
        return st::Refusal{r.e_id + " has no draft row to work out."};
    st::FigureTexts figures;
    const std::array<int, st::working_figures> columns = {
        payslip::epf, payslip::epfempr, payslip::socso, payslip::socsoempr,
        payslip::sip, payslip::sipempr, payslip::itax};
    for (size_t i = 0; i < columns.size(); ++i)
        figures[i] = r.row[columns[i]];
    return st::payslip_working(db, fill_inputs_of(r, month, year), r.row[payslip::zakat], figures,
                               "in the draft");
}

} // namespace ems::payrun
