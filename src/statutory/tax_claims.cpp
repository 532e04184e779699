#include "statutory/tax_claims.h"

#include "data/audit.h"
#include "data/visible_text.h"
#include "statutory/closed_months.h"
#include "statutory/payroll_facts.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace ems::statutory {

namespace {

constexpr Sen ringgit = 100;

bool table_exists(SQLite::Database& db, const char* name) {
    return !query(db, "select 1 from sqlite_master where type = 'table' and name = ?1", {name})
                .empty();
}

// A year typed in four digits, or nothing.
std::optional<int> year_of(const std::string& text) {
    return year_number(text);
}

} // namespace

const std::vector<Tp1Schedule>& tp1_schedules() {
    // The deductions an employee may claim through the employer on form TP1, each with the
    // yearly limit of its relief; the EPF is not among them (K counts it, up to RM4,000 a year)
    // and life insurance and family takaful have a limit of their own beside it.
    static const std::vector<Tp1Category> from_2025 = {
        {"parents_medical", "Parents' medical treatment, special needs and carer", 8'000 * ringgit},
        {"supporting_equipment", "Basic supporting equipment for a disabled family member",
         6'000 * ringgit},
        {"education_self", "Education fees (self)", 7'000 * ringgit},
        {"medical_self", "Medical expenses: self, spouse or child", 10'000 * ringgit},
        {"lifestyle", "Lifestyle: reading, computer, internet, courses", 2'500 * ringgit},
        {"sports", "Sports equipment, facilities and training", 1'000 * ringgit},
        {"breastfeeding", "Breastfeeding equipment", 1'000 * ringgit},
        {"childcare", "Child care centre and kindergarten fees", 3'000 * ringgit},
        {"sspn", "Net saving in SSPN", 8'000 * ringgit},
        {"alimony", "Alimony to a former wife", 4'000 * ringgit},
        {"life_insurance", "Life insurance and family takaful", 3'000 * ringgit},
        {"prs", "Private retirement scheme and deferred annuity", 3'000 * ringgit},
        {"education_medical_insurance", "Education and medical insurance", 4'000 * ringgit},
        {"socso_eis", "SOCSO and EIS contributions", 350 * ringgit},
        {"ev_charging", "EV charging facilities, food waste composting", 2'500 * ringgit},
        {"housing_loan_interest", "Interest on the loan of a first home", 7'000 * ringgit},
    };
    // Budget 2026 brought back the relief for domestic tourism; the other limits stand (the
    // child care one now for children of 12 and under, life insurance also for children).
    static const std::vector<Tp1Category> from_2026 = [] {
        std::vector<Tp1Category> list = from_2025;
        list.push_back({"domestic_tourism", "Domestic tourism: attractions, cultural programmes",
                        1'000 * ringgit});
        return list;
    }();
    static const std::vector<Tp1Schedule> schedules = {
        {2025, from_2025,
         "LHDN, Spesifikasi Kaedah Pengiraan Berkomputer PCB (MTD computerised calculation) "
         "2025: the TP1 form's deductions and their yearly limits, year of "
         "assessment 2025; EPF in K up to RM4,000, life insurance and family takaful in TP1 up "
         "to RM3,000"},
        {2026, from_2026,
         "LHDN, Spesifikasi Kaedah Pengiraan Berkomputer PCB (MTD computerised calculation) "
         "2026: the TP1 form's deductions and their yearly limits, year of "
         "assessment 2026 (Budget 2026: domestic tourism RM1,000 added); EPF in K up to "
         "RM4,000, life insurance and family takaful in TP1 up to RM3,000"},
    };
    return schedules;
}

const Tp1Schedule* tp1_schedule_for(int year) {
    return in_force_in_year(tp1_schedules(), year);
}

Sen MonthClaims::tp1_total() const {
    Sen total = 0;
    for (const auto& [id, sen] : tp1)
        total += sen;
    return total;
}

namespace {

struct Refused {
    std::string message;
};

// The current row of a claims statement, stepped on the raw statement: a year's claims are read
// for every employee at once. NULL reads as empty, as the tables' text does.
struct ClaimRow {
    const RowReader& q;
    bool is_null(size_t, int col) const { return q.is_null(col); }
    std::string text(size_t, int col) const { return std::string(q.bytes(col)); }
};

// `where` names the row, written only for a refusal.
template <class Where>
Sen stored_amount(const ClaimRow& r, size_t row, int col, const Where& where) {
    if (r.is_null(row, col) || r.text(row, col).empty())
        return 0;
    if (const auto sen = parse_ringgit(r.text(row, col)))
        return *sen;
    throw Refused{"PCB cannot be worked out: " + where() + " holds \"" +
                  visible_text(r.text(row, col)) + "\", which is not an amount."};
}

// Rows of the three tables, for one employee (code given) or every employee of the year.
void read_claims(SQLite::Database& db, const std::string& year, const std::string* code,
                 const std::function<YearClaims&(const std::string&)>& claims_of,
                 const std::function<void(const std::string&, const std::string&)>& refuse) {
    if (!table_exists(db, "pcb_tp3"))
        return;
    const std::string who = code ? " and e_id = ?2" : "";
    std::vector<Value> values = {year};
    if (code)
        values.push_back(*code);
    auto each = [&](const std::string& sql, auto&& take) {
        RowReader q(db, sql + who, values);
        const ClaimRow r{q};
        while (q.step()) {
            const std::string e_id = r.text(0, 0);
            try {
                take(r, 0, claims_of(e_id));
            } catch (const Refused& why) {
                refuse(e_id, why.message);
            }
        }
    };
    each("select e_id, remuneration, epf, pcb, zakat, tp1_claims from pcb_tp3 where year = ?1",
         [&](const ClaimRow& r, size_t i, YearClaims& c) {
             const auto where = [&] { return "the TP3 of " + year; };
             Tp3Figures t;
             t.remuneration = stored_amount(r, i, 1, where);
             t.epf = stored_amount(r, i, 2, where);
             t.pcb = stored_amount(r, i, 3, where);
             t.zakat = stored_amount(r, i, 4, where);
             t.tp1_claims = stored_amount(r, i, 5, where);
             c.tp3 = t;
         });
    auto month_index = [&](const ClaimRow& r, size_t i) -> size_t {
        const auto m = month_number(r.text(i, 1));
        if (!m)
            throw Refused{"PCB cannot be worked out: a TP1 row of " + year + " has the month \"" +
                          visible_text(r.text(i, 1)) + "\"."};
        return static_cast<size_t>(*m - 1);
    };
    each("select e_id, month, zakat, benefits_in_kind, accommodation from pcb_month where "
         "year = ?1",
         [&](const ClaimRow& r, size_t i, YearClaims& c) {
             MonthClaims& m = c.months.at(month_index(r, i));
             const auto where = [&] { return "the TP1 of " + r.text(i, 1) + " " + year; };
             m.zakat = stored_amount(r, i, 2, where);
             m.benefits_in_kind = stored_amount(r, i, 3, where);
             m.accommodation = stored_amount(r, i, 4, where);
         });
    each("select e_id, month, category, amount from pcb_tp1 where year = ?1",
         [&](const ClaimRow& r, size_t i, YearClaims& c) {
             MonthClaims& m = c.months.at(month_index(r, i));
             m.tp1[r.text(i, 2)] = stored_amount(
                 r, i, 3, [&] { return "the TP1 claim of " + r.text(i, 1) + " " + year; });
         });
}

} // namespace

Outcome<YearClaims> read_year_claims(SQLite::Database& db, const std::string& e_id,
                                     const std::string& year) {
    YearClaims claims;
    std::optional<std::string> refused;
    read_claims(
        db, year, &e_id, [&](const std::string&) -> YearClaims& { return claims; },
        [&](const std::string&, const std::string& why) {
            if (!refused)
                refused = why;
        });
    if (refused)
        return Refusal{*refused};
    return claims;
}

std::map<std::string, Outcome<YearClaims>> read_all_year_claims(SQLite::Database& db,
                                                                const std::string& year) {
    std::map<std::string, YearClaims> claims;
    std::map<std::string, std::string> refused;
    read_claims(
        db, year, nullptr, [&](const std::string& e_id) -> YearClaims& { return claims[e_id]; },
        [&](const std::string& e_id, const std::string& why) { refused.emplace(e_id, why); });
    std::map<std::string, Outcome<YearClaims>> out;
    for (auto& [e_id, c] : claims) {
        const auto r = refused.find(e_id);
        if (r != refused.end())
            out.emplace(e_id, Refusal{r->second});
        else
            out.emplace(e_id, std::move(c));
    }
    return out;
}

std::string add_claims(PcbInput& in, const YearClaims& claims) {
    std::string words;
    auto say = [&](const std::string& what, Sen sen) {
        if (sen != 0)
            words += (words.empty() ? "" : ", ") + what + " " + ringgit_text(sen);
    };
    if (claims.tp3) {
        const Tp3Figures& t = *claims.tp3;
        in.so_far.remuneration += t.remuneration;
        in.so_far.epf += t.epf;
        in.so_far.pcb += t.pcb;
        in.so_far.zakat += t.zakat;
        in.lp += t.tp1_claims;
        say("TP3 remuneration", t.remuneration);
        say("TP3 PCB", t.pcb);
    }
    Sen earlier_benefits = 0;
    for (int m = 1; m < in.month && m <= 12; ++m) {
        const MonthClaims& c = claims.months.at(static_cast<size_t>(m - 1));
        earlier_benefits += c.benefits_in_kind + c.accommodation;
        in.lp += c.tp1_total();
        in.so_far.zakat += c.zakat;
    }
    in.so_far.remuneration += earlier_benefits;
    if (in.month >= 1 && in.month <= 12) {
        const MonthClaims& c = claims.months.at(static_cast<size_t>(in.month - 1));
        in.y1 += c.benefits_in_kind + c.accommodation;
        in.lp1 += c.tp1_total();
        if (!in.bonus)
            in.zakat += c.zakat;
        say("benefits in kind", c.benefits_in_kind);
        say("accommodation", c.accommodation);
        say("LP1", c.tp1_total());
        if (!in.bonus)
            say("TP1 zakat", c.zakat);
    }
    say("sum LP", in.lp);
    return words;
}

// ---- The window's Saves ------------------------------------------------------------------

namespace {

std::string shown(Sen sen) {
    return sen == 0 ? std::string() : ringgit_text(sen);
}

} // namespace

StoredClaims stored_claims(SQLite::Database& db, const std::string& e_id, int year, int month) {
    StoredClaims out;
    auto read = read_year_claims(db, e_id, std::to_string(year));
    if (auto* r = std::get_if<Refusal>(&read))
        throw std::runtime_error(r->message);
    const YearClaims& c = std::get<YearClaims>(read);
    if (c.tp3) {
        out.tp3 = {shown(c.tp3->remuneration), shown(c.tp3->epf), shown(c.tp3->pcb),
                   shown(c.tp3->zakat), shown(c.tp3->tp1_claims)};
    }
    for (int m = 1; m <= 12; ++m) {
        const MonthClaims& mc = c.months.at(static_cast<size_t>(m - 1));
        if (m == month) {
            for (const auto& [id, sen] : mc.tp1)
                out.month.tp1[id] = shown(sen);
            out.month.zakat = shown(mc.zakat);
            out.month.benefits_in_kind = shown(mc.benefits_in_kind);
            out.month.accommodation = shown(mc.accommodation);
        } else {
            for (const auto& [id, sen] : mc.tp1)
                out.other_months[id] += sen;
        }
    }
    return out;
}

namespace {

// The checks both Saves make first: the code, the year and each amount typed.
std::optional<std::string> refusal_of(SQLite::Database& db, const std::string& e_id,
                                      const std::string& year) {
    if (e_id.empty())
        return std::string("Employee Code must be required");
    if (!year_of(year))
        return "The year '" + visible_text(year) + "' is not a year; type it in four digits.";
    if (query(db, "select 1 from emp_salary where e_id = ?1 limit 1", {e_id}).empty())
        return std::string("Invalid Employee Code");
    return std::nullopt;
}

struct Amounts {
    std::vector<Sen> sen;
    std::optional<std::string> refusal;
};

Amounts amounts_of(const std::vector<std::pair<std::string, const std::string*>>& fields) {
    Amounts out;
    for (const auto& [label, text] : fields) {
        auto v = entry_amount(label, *text);
        if (auto* r = std::get_if<Refusal>(&v)) {
            out.refusal = r->message;
            return out;
        }
        out.sen.push_back(std::get<Sen>(v));
    }
    return out;
}

} // namespace

std::optional<std::string> save_tp3(SQLite::Database& db, const std::string& e_id,
                                    const std::string& year, const Tp3Texts& t,
                                    const Session& session) {
    const Amounts a = amounts_of({{"TP3 remuneration", &t.remuneration},
                                  {"TP3 EPF", &t.epf},
                                  {"TP3 PCB", &t.pcb},
                                  {"TP3 zakat", &t.zakat},
                                  {"TP3 TP1 claims", &t.tp1_claims}});
    if (a.refusal)
        return a.refusal;
    audit::Action tx(db, session, "Statutory / Save TP3");
    if (auto refusal = refusal_of(db, e_id, year))
        return refusal;
    if (auto closed = closed_year_refusal(db, e_id, year))
        return closed;
    tx.watch("pcb_tp3", "e_id = ? and year = ?", {e_id, year});
    // Rewritten in place, so that the record shows each amount's before and after.
    if (std::any_of(a.sen.begin(), a.sen.end(), [](Sen s) { return s != 0; }))
        execute(db,
                "insert into pcb_tp3 (e_id, year, remuneration, epf, pcb, zakat, tp1_claims) "
                "values (?1, ?2, ?3, ?4, ?5, ?6, ?7) on conflict (e_id, year) do update set "
                "remuneration = excluded.remuneration, epf = excluded.epf, pcb = excluded.pcb, "
                "zakat = excluded.zakat, tp1_claims = excluded.tp1_claims",
                {e_id, year, ringgit_text(a.sen[0]), ringgit_text(a.sen[1]), ringgit_text(a.sen[2]),
                 ringgit_text(a.sen[3]), ringgit_text(a.sen[4])});
    else
        execute(db, "delete from pcb_tp3 where e_id = ?1 and year = ?2", {e_id, year});
    tx.commit();
    return std::nullopt;
}

MonthSaved save_month_claims(SQLite::Database& db, const std::string& e_id, const std::string& year,
                             int month, const MonthTexts& texts, const Session& session) {
    MonthSaved out;
    if (month < 1 || month > 12) {
        out.refusal = "Select the month of the claims.";
        return out;
    }
    const auto year_number = year_of(year);
    if (!year_number) {
        out.refusal =
            "The year '" + visible_text(year) + "' is not a year; type it in four digits.";
        return out;
    }
    const Tp1Schedule* schedule = tp1_schedule_for(*year_number);
    std::vector<std::pair<std::string, const std::string*>> fields = {
        {"TP1 zakat", &texts.zakat},
        {"Benefits in kind", &texts.benefits_in_kind},
        {"Living accommodation", &texts.accommodation}};
    std::vector<const Tp1Category*> claimed;
    for (const auto& [id, text] : texts.tp1) {
        const Tp1Category* category = nullptr;
        if (schedule)
            for (const Tp1Category& c : schedule->categories)
                if (id == c.id)
                    category = &c;
        if (!category) {
            if (text.find_first_not_of(" \t") == std::string::npos)
                continue;
            out.refusal = schedule ? "There is no TP1 category '" + visible_text(id) + "'."
                                   : "No TP1 categories are carried for " + visible_text(year) +
                                         "; the earliest year is " +
                                         std::to_string(tp1_schedules().front().from_year) + ".";
            return out;
        }
        fields.emplace_back(category->label, &text);
        claimed.push_back(category);
    }
    const Amounts a = amounts_of(fields);
    if (a.refusal) {
        out.refusal = a.refusal;
        return out;
    }
    const std::string month_text = month_name(month);
    audit::Action tx(db, session, "Statutory / Save TP1 and benefits");
    if (auto refusal = refusal_of(db, e_id, year)) {
        out.refusal = refusal;
        return out;
    }
    if (auto closed = closed_month_refusal(db, month, year)) {
        out.refusal = closed;
        return out;
    }
    tx.watch("pcb_month", "e_id = ? and year = ? and month = ?", {e_id, year, month_text});
    tx.watch("pcb_tp1", "e_id = ? and year = ? and month = ?", {e_id, year, month_text});
    // What each limit has left is read under the write lock, so two Saves cannot both spend it.
    const StoredClaims stored = stored_claims(db, e_id, *year_number, month);
    // Every row is rewritten in place or removed, so that the record shows each amount's before
    // and after; a category left empty this time loses its claim.
    std::map<std::string, Sen> kept;
    for (size_t i = 0; i < claimed.size(); ++i) {
        const Tp1Category& c = *claimed[i];
        Sen amount = a.sen[3 + i];
        const auto other = stored.other_months.find(c.id);
        const Sen left = std::max<Sen>(
            0, c.yearly_limit - (other == stored.other_months.end() ? 0 : other->second));
        if (amount > left) {
            out.notices.push_back(std::string(c.label) + ": " + ringgit_text(amount) +
                                  " claimed, but the yearly limit of " +
                                  ringgit_text(c.yearly_limit) + " has " + ringgit_text(left) +
                                  " left; " + ringgit_text(left) + " was saved.");
            amount = left;
        }
        if (amount == 0)
            continue;
        kept[c.id] = amount;
    }
    for (const auto& [id, text] : stored.month.tp1)
        if (!kept.count(id))
            execute(db,
                    "delete from pcb_tp1 where e_id = ?1 and year = ?2 and month = ?3 and "
                    "category = ?4",
                    {e_id, year, month_text, id});
    for (const auto& [id, amount] : kept)
        execute(db,
                "insert into pcb_tp1 (e_id, year, month, category, amount) values (?1, ?2, ?3, "
                "?4, ?5) on conflict (e_id, year, month, category) do update set "
                "amount = excluded.amount",
                {e_id, year, month_text, id, ringgit_text(amount)});
    if (a.sen[0] != 0 || a.sen[1] != 0 || a.sen[2] != 0)
        execute(db,
                "insert into pcb_month (e_id, year, month, zakat, benefits_in_kind, "
                "accommodation) values (?1, ?2, ?3, ?4, ?5, ?6) on conflict (e_id, year, month) "
                "do update set zakat = excluded.zakat, "
                "benefits_in_kind = excluded.benefits_in_kind, "
                "accommodation = excluded.accommodation",
                {e_id, year, month_text, ringgit_text(a.sen[0]), ringgit_text(a.sen[1]),
                 ringgit_text(a.sen[2])});
    else
        execute(db, "delete from pcb_month where e_id = ?1 and year = ?2 and month = ?3",
                {e_id, year, month_text});
    tx.commit();
    return out;
}

} // namespace ems::statutory
