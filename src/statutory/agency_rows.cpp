#include "statutory/agency_rows.h"

#include "data/trim.h"
#include "data/visible_text.h"
#include "statutory/identity.h"
#include "statutory/pcb.h"
#include "statutory/skbbk_rows.h"
#include "statutory/tax_claims.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace ems::statutory {

namespace {

std::string column_text(SQLite::Statement& q, int i) {
    auto c = q.getColumn(i);
    return c.isNull() ? std::string() : std::string(c.getString());
}

bool table_exists(SQLite::Database& db, const char* name) {
    SQLite::Statement q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.bind(1, name);
    return q.executeStep();
}

// The employee master's numbers, the first row of each code as the tables list them.
struct Master {
    std::string name, proof_id, itaxno, epfno, soscono, dob, date_resigned;
};

std::unordered_map<std::string, Master> read_masters(SQLite::Database& db) {
    std::unordered_map<std::string, Master> out;
    RowReader q(db,
                "SELECT e_id, name, proof_id, itaxno, epfno, soscono, dob, date_resigned FROM "
                "emp_salary ORDER BY rowid",
                {});
    const auto text = [&](int i) { return std::string(q.bytes(i)); }; // NULL as empty
    while (q.step()) {
        if (q.is_null(0))
            continue;
        out.try_emplace(text(0),
                        Master{text(1), text(2), text(3), text(4), text(5), text(6), text(7)});
    }
    return out;
}

// The payroll row columns the files read, in this order.
constexpr const char* row_columns =
    "id, e_id, month, name, proof_id, itaxno, epfno, soscono, dob, date_resigned, basic_salary, "
    "convence, overtime, medical, pf, itax, zakat, epf, epfempr, socso, socsoempr, sip, sipempr";
enum Col {
    c_id,
    c_code,
    c_month,
    c_name,
    c_proof_id,
    c_itaxno,
    c_epfno,
    c_soscono,
    c_dob,
    c_resigned,
    c_basic,
    c_convence,
    c_overtime,
    c_medical,
    c_pf,
    c_itax,
    c_zakat,
    c_epf,
    c_epfempr,
    c_socso,
    c_socsoempr,
    c_sip,
    c_sipempr,
    c_count
};

// The cells of the rows a job read, their bytes one after another in one text: a row is then a
// few numbers, not an allocation for each of its cells.
struct RowCells {
    struct Cell {
        std::uint32_t at = 0;
        std::int32_t size = -1; // NULL
    };
    std::string text;
    std::vector<Cell> cells;

    // The column's cell of the current row of `q`.
    void add(const RowReader& q, int column) {
        const std::string_view bytes = q.bytes(column);
        if (bytes.empty() && q.is_null(column)) {
            cells.emplace_back();
            return;
        }
        if (text.size() + bytes.size() > static_cast<size_t>(INT32_MAX))
            throw std::length_error("the payroll rows read hold more text than one job keeps");
        cells.push_back(
            {static_cast<std::uint32_t>(text.size()), static_cast<std::int32_t>(bytes.size())});
        text.append(bytes);
    }
    std::optional<std::string_view> at(size_t i) const {
        const Cell c = cells[i];
        if (c.size < 0)
            return std::nullopt;
        return std::string_view(text.data() + c.at, static_cast<size_t>(c.size));
    }
};

// A payroll row of the year: its id, code and month always, which the month rule needs for
// every row; its other cells only when the job takes the row, and then those it uses.
struct Row {
    std::int64_t key = 0;
    std::optional<std::string> code, month;
    const RowCells* table = nullptr; // none: read for its month alone
    std::uint32_t first = 0;         // its c_count cells in the table
    std::optional<std::string_view> operator[](Col c) const {
        if (c == c_code)
            return code;
        if (c == c_month)
            return month;
        if (!table) // read for its month alone: a job that takes it must have read it
            throw std::logic_error("payroll row " + std::to_string(key) +
                                   " was read without its cells");
        return table->at(first + static_cast<size_t>(c));
    }
    std::string text(Col c) const {
        const auto v = (*this)[c];
        return v ? std::string(*v) : std::string();
    }
    std::int64_t id() const { return key; }
};

// A payslip amount column by name: the wages settings name basic_salary, convence and
// overtime, the remuneration setting also medical and pf; both are checked when read.
Col amount_column(const std::string& name) {
    if (name == "basic_salary")
        return c_basic;
    if (name == "convence")
        return c_convence;
    if (name == "overtime")
        return c_overtime;
    if (name == "medical")
        return c_medical;
    if (name == "pf")
        return c_pf;
    throw std::logic_error("no payslip amount column " + name);
}

// The emp_payroll column of each amount, as a refusal names it.
const char* column_name(Col c) {
    static constexpr std::array<const char*, c_count> names = {
        "id",       "e_id",    "month",     "name",          "proof_id",     "itaxno",
        "epfno",    "soscono", "dob",       "date_resigned", "basic_salary", "convence",
        "overtime", "medical", "pf",        "itax",          "zakat",        "epf",
        "epfempr",  "socso",   "socsoempr", "sip",           "sipempr"};
    return names[static_cast<size_t>(c)];
}

// Every amount by the one stored-amount rule: the writers get it back as plain ringgit text,
// and a refusal, naming the row's month and year and the column, goes to the faults of the
// file that needs the amount.
struct AmountReader {
    std::string year;
    std::vector<Fault>* faults = nullptr;

    // The amount in sen, or nothing with the refusal in the faults.
    std::optional<Sen> sen(const Row& r, Col c) const {
        const std::string month = r.text(c_month);
        auto v = stored_amount_view(r[c], {month, year, column_name(c)});
        if (const auto* refused = std::get_if<Refusal>(&v)) {
            faults->push_back({r.text(c_code), column_name(c), refused->message});
            return std::nullopt;
        }
        return std::get<Sen>(v);
    }

    void add(Amounts& to, const Row& r, Col c) const {
        if (const auto v = sen(r, c))
            to.push_back(ringgit_text(*v));
    }

    void add_columns(Amounts& to, const Row& r, const std::vector<std::string>& columns) const {
        for (const auto& c : columns)
            add(to, r, amount_column(c));
    }
};

// A row's c_count cells into `cells`, those not in `uses` (and its code and month, which the
// row keeps) as NULL; where the first of them lies.
std::uint32_t take_cells(const RowReader& q, const std::array<bool, c_count>& uses,
                         RowCells& cells) {
    const auto first = static_cast<std::uint32_t>(cells.cells.size());
    for (int i = 0; i < c_count; ++i) {
        if (i == c_id || (i > c_month && uses[static_cast<size_t>(i)]))
            cells.add(q, i);
        else
            cells.cells.emplace_back();
    }
    return first;
}

// The rows of the year in id order, the year's index giving them so without a sort. A row
// whose month text `takes` refuses keeps its id, code and month alone; of the others only the
// columns in `uses` are read (the rest stay empty).
template <class Takes>
std::vector<Row> rows_of_year(SQLite::Database& db, int year, const Takes& takes,
                              const std::array<bool, c_count>& uses, RowCells& cells) {
    const std::string y = std::to_string(year);
    std::vector<Row> out;
    {
        RowReader count(db, "SELECT count(*) FROM emp_payroll WHERE year = ?1", {y});
        if (count.step())
            out.reserve(static_cast<size_t>(count.integer(0)));
    }
    RowReader q(
        db, std::string("SELECT ") + row_columns + " FROM emp_payroll WHERE year = ?1 ORDER BY id",
        {y});
    while (q.step()) {
        Row& r = out.emplace_back();
        r.key = q.integer(c_id);
        r.code = q.value(c_code);
        r.month = q.value(c_month);
        if (takes(r.month.value_or(""))) {
            r.table = &cells;
            r.first = take_cells(q, uses, cells);
        }
    }
    return out;
}

// Every row of a year as the month rule needs it: its id and month text, each employee's rows
// together, the employees by code in ascending byte order, and the month each row counts in by
// the one rule. Only the id, e_id and month of each row are read, which lie at the head of the
// row; the rows come as the year's index gives them, in id order with the employees' rows
// among each other's, and are gathered here (rows stored each employee's together, in code
// order, need no gathering).
struct YearKeys {
    struct Employee {
        std::string code;
        std::uint32_t begin = 0, end = 0; // into keys and months
    };
    std::vector<Employee> employees;
    std::vector<RowKey> keys;
    std::vector<RowMonth> months;
};

YearKeys read_year_keys(SQLite::Database& db, const std::string& year) {
    constexpr std::uint32_t none = UINT32_MAX;
    std::vector<std::string> codes;
    std::unordered_map<std::string, std::uint32_t, PcbYearRows::CodeHash, std::equal_to<>> index;
    std::vector<std::uint32_t> owner; // each key's place in codes
    std::vector<RowKey> keys;
    bool scattered = false; // an employee's rows not all together
    {
        RowReader q(db, "SELECT e_id, month, id FROM emp_payroll WHERE year = ?1", {year});
        std::uint32_t current = none;
        while (q.step()) {
            if (q.is_null(0))
                continue; // a row of no employee is in no file
            const std::string_view code = q.bytes(0);
            if (current == none || codes[current] != code) {
                auto at = index.find(code);
                if (at == index.end()) {
                    at = index.emplace(code, static_cast<std::uint32_t>(codes.size())).first;
                    codes.emplace_back(code);
                } else {
                    scattered = true;
                }
                current = at->second;
            }
            owner.push_back(current);
            keys.push_back({q.integer(2), std::string(q.bytes(1))});
        }
    }
    std::vector<std::uint32_t> by_code(codes.size());
    std::iota(by_code.begin(), by_code.end(), 0u);
    const bool in_order = std::is_sorted(codes.begin(), codes.end());
    if (!in_order)
        std::sort(by_code.begin(), by_code.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return codes[a] < codes[b]; });
    YearKeys out;
    out.employees.resize(codes.size());
    if (!scattered && in_order) {
        for (std::uint32_t i = 0; i < keys.size(); ++i)
            ++out.employees[owner[i]].end;
        std::uint32_t place = 0;
        for (auto& e : out.employees) {
            e.begin = place;
            place = e.end += place;
        }
        out.keys = std::move(keys);
    } else {
        // A counting sort by code, each employee's rows keeping the order they came in.
        std::vector<std::uint32_t> rank(codes.size()), count(codes.size());
        for (std::uint32_t r = 0; r < by_code.size(); ++r)
            rank[by_code[r]] = r;
        for (const std::uint32_t o : owner)
            ++count[rank[o]];
        std::uint32_t place = 0;
        for (std::uint32_t r = 0; r < count.size(); ++r) {
            out.employees[r].begin = place;
            place = out.employees[r].end = place + count[r];
        }
        out.keys.resize(keys.size());
        std::vector<std::uint32_t> next(codes.size());
        for (std::uint32_t r = 0; r < next.size(); ++r)
            next[r] = out.employees[r].begin;
        for (size_t i = 0; i < keys.size(); ++i)
            out.keys[next[rank[owner[i]]]++] = std::move(keys[i]);
    }
    for (std::uint32_t r = 0; r < by_code.size(); ++r)
        out.employees[r].code = std::move(codes[by_code[r]]);
    out.months.resize(out.keys.size());
    for (const auto& e : out.employees) {
        const auto months =
            months_of_rows(std::span<const RowKey>(out.keys.data() + e.begin, e.end - e.begin));
        std::copy(months.begin(), months.end(), out.months.begin() + e.begin);
    }
    return out;
}

// The rows of `ids` (ascending) in id order, with their code and month and the columns in
// `uses`, on one statement: the ids go in bound as one JSON array.
std::vector<Row> rows_by_id(SQLite::Database& db, const std::vector<std::int64_t>& ids,
                            const std::array<bool, c_count>& uses, RowCells& cells) {
    std::vector<Row> out;
    if (ids.empty())
        return out;
    out.reserve(ids.size());
    std::string list = "[";
    for (const std::int64_t id : ids) {
        if (list.size() > 1)
            list += ',';
        list += std::to_string(id);
    }
    list += ']';
    RowReader q(db,
                std::string("SELECT ") + row_columns +
                    " FROM emp_payroll WHERE id IN (SELECT value FROM json_each(?1)) ORDER BY id",
                {list});
    while (q.step()) {
        Row& r = out.emplace_back();
        r.key = q.integer(c_id);
        r.code = q.value(c_code);
        r.month = q.value(c_month);
        r.table = &cells;
        r.first = take_cells(q, uses, cells);
    }
    return out;
}

constexpr std::array<bool, c_count> every_column() {
    std::array<bool, c_count> all{};
    for (auto& u : all)
        u = true;
    return all;
}

// One employee's identity: the master's, else the latest selected row's.
struct Identity {
    std::string name, ic, tax_no, epf_no, socso_no, dob, resigned;
};

Identity identity_of(const std::unordered_map<std::string, Master>& masters,
                     const std::string& code, const Row& latest) {
    auto m = masters.find(code);
    if (m != masters.end())
        return {m->second.name,    m->second.proof_id, m->second.itaxno,       m->second.epfno,
                m->second.soscono, m->second.dob,      m->second.date_resigned};
    return {latest.text(c_name),    latest.text(c_proof_id), latest.text(c_itaxno),
            latest.text(c_epfno),   latest.text(c_soscono),  latest.text(c_dob),
            latest.text(c_resigned)};
}

// The employees' rows, by code in ascending byte order.
using ByEmployee = std::map<std::string, std::vector<const Row*>>;

std::optional<Profile> profile_of(const ProfileMap& profiles, const std::string& code,
                                  std::vector<Fault>& faults) {
    auto read = profile_in(profiles, code);
    if (auto* r = std::get_if<Refusal>(&read)) {
        faults.push_back({code, "statutory profile", r->message});
        return std::nullopt;
    }
    return std::get<ProfileRead>(read).profile;
}

// Each employee's rows of the year, in storage order, with the month each counts in.
using RowsWithMonths = std::map<std::string, std::vector<std::pair<const Row*, RowMonth>>>;

RowsWithMonths by_employee(const std::vector<Row>& rows) {
    // Each code's rows gathered by a counting sort of their places: the rows lie in id order,
    // and so stay within each code.
    constexpr std::uint32_t no_code = UINT32_MAX;
    std::unordered_map<std::string_view, std::uint32_t> index;
    std::vector<std::string_view> codes;
    std::vector<std::uint32_t> first; // each code's first place in `order`, then its next
    std::vector<std::uint32_t> employee(rows.size(), no_code);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].code)
            continue;
        const auto [at, fresh] =
            index.try_emplace(*rows[i].code, static_cast<std::uint32_t>(codes.size()));
        if (fresh) {
            codes.push_back(*rows[i].code);
            first.push_back(0);
        }
        employee[i] = at->second;
        ++first[at->second];
    }
    std::vector<std::uint32_t> counts = first;
    std::uint32_t place = 0;
    for (auto& f : first)
        place += std::exchange(f, place);
    std::vector<std::uint32_t> order(place);
    {
        std::vector<std::uint32_t> next = first;
        for (size_t i = 0; i < rows.size(); ++i)
            if (employee[i] != no_code)
                order[next[employee[i]]++] = static_cast<std::uint32_t>(i);
    }
    // By code in ascending byte order, as the files list them.
    std::vector<std::uint32_t> by_code(codes.size());
    std::iota(by_code.begin(), by_code.end(), 0u);
    std::sort(by_code.begin(), by_code.end(),
              [&](std::uint32_t a, std::uint32_t b) { return codes[a] < codes[b]; });
    RowsWithMonths out;
    std::vector<RowKey> keys;
    for (const std::uint32_t e : by_code) {
        const std::uint32_t* begin = order.data() + first[e];
        const std::uint32_t* end = begin + counts[e];
        keys.clear();
        for (const std::uint32_t* r = begin; r != end; ++r)
            keys.push_back({rows[*r].id(), rows[*r].month.value_or("")});
        const auto months = months_of_rows(keys);
        auto& to = out.emplace_hint(out.end(), std::string(codes[e]),
                                    std::vector<std::pair<const Row*, RowMonth>>())
                       ->second;
        to.reserve(counts[e]);
        for (size_t k = 0; k < keys.size(); ++k)
            to.emplace_back(&rows[begin[k]], months[k]);
    }
    return out;
}

// A row's stored SOCSO deduction for the PERKESO file, split into its first-category and SKBBK
// parts; the stored amount and the wages are read by the one stored-amount rule, and what does
// not read, or does not split, goes to the file's faults naming the row.
void add_socso(PerkesoEmployee& p, const Row& r, YearMonth month, bool non_citizen,
               const WagesRule& wages, const SplitMap& splits, const AmountReader& amounts,
               std::vector<Fault>& faults) {
    const auto socso_text = r[c_socso];
    if (!socso_text)
        return;
    // Each amount read once; any refusal (the stored deduction's first) keeps the row unsplit.
    const std::optional<Sen> stored = amounts.sen(r, c_socso);
    bool read = stored.has_value();
    Sen socso_wages = 0;
    for (const auto& c : wages.columns) {
        if (const auto w = amounts.sen(r, amount_column(c)))
            socso_wages += *w;
        else
            read = false;
    }
    if (!read)
        return;
    auto split = split_row(month, non_citizen, socso_wages, *stored,
                           recorded_skbbk(splits, r.text(c_id), std::string(*socso_text)));
    if (auto* refused = std::get_if<Refusal>(&split)) {
        faults.push_back({r.text(c_code), "SKBBK employee", refused->message});
        return;
    }
    const RowSplit& sp = std::get<RowSplit>(split);
    if (!sp.mend.empty())
        faults.push_back({r.text(c_code), "SOCSO employee", sp.mend});
    p.socso_employee.push_back(ringgit_text(sp.parts.first_category));
    p.skbbk_employee.push_back(ringgit_text(sp.parts.skbbk));
}

} // namespace

AgencyEmployer read_employer_numbers(SQLite::Database& db) {
    AgencyEmployer n;
    if (table_exists(db, "statutory_employer")) {
        SQLite::Statement q(db, "SELECT lhdn_employer_no, perkeso_employer_code, ssm_no, "
                                "epf_employer_no FROM statutory_employer WHERE id = 1");
        if (q.executeStep()) {
            n.lhdn_head_office = column_text(q, 0);
            n.perkeso_code = column_text(q, 1);
            n.ssm_no = column_text(q, 2);
            n.epf_employer_no = column_text(q, 3);
        }
    }
    // The company row is the first of storeinfo, as everywhere else.
    SQLite::Statement s(db, "SELECT store_name, no_majikan_e FROM storeinfo");
    if (s.executeStep()) {
        n.company_name = column_text(s, 0);
        n.lhdn_branch = column_text(s, 1);
    }
    return n;
}

MonthRecords select_month(SQLite::Database& db, YearMonth month, const WagesSettings& wages,
                          MonthFiles files) {
    MonthRecords out;
    // The keys and the rows they pick are read in two statements: one snapshot for both.
    std::optional<SQLite::Transaction> snapshot;
    if (sqlite3_get_autocommit(db.getHandle()))
        snapshot.emplace(db);
    const std::string year = std::to_string(month.year);
    const YearKeys year_keys = read_year_keys(db, year);

    // The rows that count in the month, by the one rule; a Bonus row of no month is a fault of
    // every month's CP39 and EPF files.
    std::vector<std::pair<std::int64_t, bool>> wanted; // id, and whether a Bonus row
    for (const auto& e : year_keys.employees)
        for (std::uint32_t i = e.begin; i < e.end; ++i) {
            const RowMonth& m = year_keys.months[i];
            if (m.bonus && !m.placed()) {
                // Its PCB and EPF are in no month's file: mended before any month is sent.
                const Fault f{e.code, "month",
                              bonus_without_month_text(e.code, year, year_keys.keys[i].id)};
                out.cp39_faults.push_back(f);
                out.epf_faults.push_back(f);
            } else if (m.month == month.month) {
                wanted.emplace_back(year_keys.keys[i].id, m.bonus);
                ++(m.bonus ? out.bonus_rows : out.month_rows);
            }
        }
    if (out.month_rows == 0 && out.bonus_rows == 0)
        return out;
    std::sort(wanted.begin(), wanted.end());
    std::vector<std::int64_t> ids;
    ids.reserve(wanted.size());
    for (const auto& w : wanted)
        ids.push_back(w.first);

    // The files read neither medical, pf nor zakat.
    std::array<bool, c_count> uses = every_column();
    uses[c_medical] = uses[c_pf] = uses[c_zakat] = false;
    RowCells cells;
    const std::vector<Row> rows = rows_by_id(db, ids, uses, cells);
    ByEmployee month_rows, bonus_rows;
    // Both in id order: each row with the month the rule gave it.
    auto w = wanted.begin();
    for (const Row& r : rows) {
        while (w != wanted.end() && w->first < r.id())
            ++w;
        if (w == wanted.end() || w->first != r.id())
            continue;
        (w->second ? bonus_rows : month_rows)[r.text(c_code)].push_back(&r);
    }

    const auto masters = read_masters(db);
    const ProfileMap profiles = read_profiles(db);
    const SplitMap splits =
        files.perkeso ? read_splits(db, std::to_string(month.year)) : SplitMap{};
    ByEmployee all = month_rows;
    for (const auto& [code, list] : bonus_rows)
        all[code].insert(all[code].end(), list.begin(), list.end());

    const AmountReader cp39_amounts{year, &out.cp39_faults}, epf_amounts{year, &out.epf_faults},
        perkeso_amounts{year, &out.perkeso_faults};
    for (auto& [code, list] : all) {
        // The rows lie in storage order in `rows`: their addresses sort them by id.
        std::sort(list.begin(), list.end(), std::less<const Row*>());
        auto profile = profile_of(profiles, code, out.faults);
        const Identity id = identity_of(masters, code, *list.back());
        const std::string passport = profile ? profile->passport_no : std::string();
        const std::string country = profile ? profile->country_code : std::string();
        // What the profile form refuses is not written from the stored row either.
        const std::string employee = code; // a lambda may not capture a structured binding
        const auto profile_fault = [&](std::vector<Fault>& to, const char* field,
                                       const std::string& stored,
                                       const std::optional<std::string>& why) {
            if (why)
                to.push_back({employee, field,
                              *why + " (stored: '" + visible_text(stored) +
                                  "'); mend it in the statutory profile"});
        };
        if (files.cp39) {
            profile_fault(out.cp39_faults, "passport number", passport, passport_refusal(passport));
            profile_fault(out.cp39_faults, "country code", country, country_code_refusal(country));
            Cp39Employee t{code, id.name, id.tax_no, id.ic, passport, country, {}};
            for (const Row* r : list)
                cp39_amounts.add(t.pcb, *r, c_itax);
            out.cp39.push_back(std::move(t));
        }
        if (files.epf) {
            profile_fault(out.epf_faults, "passport number", passport, passport_refusal(passport));
            EpfEmployee e{code, id.name, id.epf_no, id.ic, passport, {}, {}, {}};
            for (const Row* r : list) {
                epf_amounts.add_columns(e.wages, *r, wages.epf.columns);
                epf_amounts.add(e.employer_share, *r, c_epfempr);
                epf_amounts.add(e.employee_share, *r, c_epf);
            }
            out.epf.push_back(std::move(e));
        }

        auto m = month_rows.find(code);
        if (!files.perkeso || m == month_rows.end())
            continue; // a Bonus row alone: nothing for PERKESO
        profile_fault(out.perkeso_faults, "passport number", passport, passport_refusal(passport));
        PerkesoEmployee p{code, id.name, id.ic, id.socso_no, passport, {}, {}, {}, {}, {}, {}};
        const bool non_citizen = profile && profile->citizenship == Citizenship::non_citizen;
        for (const Row* r : m->second) {
            perkeso_amounts.add_columns(p.wages, *r, wages.socso.columns);
            perkeso_amounts.add(p.socso_employer, *r, c_socsoempr);
            add_socso(p, *r, month, non_citizen, wages.socso, splits, perkeso_amounts,
                      out.perkeso_faults);
            perkeso_amounts.add(p.eis_employer, *r, c_sipempr);
            perkeso_amounts.add(p.eis_employee, *r, c_sip);
        }
        out.perkeso.push_back(std::move(p));
    }
    return out;
}

YearRecords select_year(SQLite::Database& db, int year,
                        const std::vector<std::string>& remuneration, Sen child_relief) {
    YearRecords out;
    RowCells cells;
    const auto rows = rows_of_year(
        db, year, [](std::string_view) { return true; }, every_column(), cells);
    const std::string year_text = std::to_string(year);
    ByEmployee all;
    // Every row of the year counts, a Bonus row that belongs to no month too (named).
    for (const auto& [code, list] : by_employee(rows))
        for (const auto& [row, m] : list) {
            all[code].push_back(row);
            ++out.rows;
            if (m.bonus && !m.placed())
                out.notices.push_back("Counted in " + year_text + ": " +
                                      bonus_without_month_text(code, year_text, row->id()) + ".");
        }
    if (out.rows == 0)
        return out;
    const auto masters = read_masters(db);
    const ProfileMap profiles = read_profiles(db);
    const AmountReader amounts{year_text, &out.faults};
    const auto claims = read_all_year_claims(db, std::to_string(year));
    const PcbReliefs* reliefs = pcb_reliefs_for(year);
    for (const auto& [code, list] : all) {
        auto profile = profile_of(profiles, code, out.faults);
        if (!profile)
            continue;
        const Identity id = identity_of(masters, code, *list.back());
        Cp8dEmployee e;
        e.code = code;
        e.name = id.name;
        e.tax_no = id.tax_no;
        e.ic = id.ic;
        e.passport = profile->passport_no;
        e.category = std::to_string(profile->pcb_category);
        e.status = std::to_string(profile->employment_status);
        e.tax_borne = profile->tax_borne_by_employer ? "Yes" : "No";
        // Children count for relief in categories 2 and 3, each kind by its weight, as the
        // monthly deduction counts them.
        const int counted = reliefs ? weighted_children(*reliefs, *profile) : profile->children;
        e.children = std::to_string(counted);
        if (profile->pcb_category == 2 || profile->pcb_category == 3)
            e.child_relief = static_cast<long long>(counted) * (child_relief / 100);
        if (const auto c = claims.find(code); c != claims.end()) {
            if (auto* refused = std::get_if<Refusal>(&c->second)) {
                out.faults.push_back({code, "TP1 and benefits", refused->message});
                continue;
            }
            for (const MonthClaims& m : std::get<YearClaims>(c->second).months) {
                e.benefits_in_kind += m.benefits_in_kind;
                e.accommodation += m.accommodation;
                e.tp1_relief += m.tp1_total();
                e.tp1_zakat += m.zakat;
            }
        }
        const auto resigned = trim(id.resigned).empty() ? std::string() : id.resigned;
        // A Proof ID that is the passport holds no date of birth.
        const auto who = person_id(id.ic, profile->passport_no, {});
        const bool passport = std::holds_alternative<PersonId>(who) &&
                              std::get<PersonId>(who).kind == PersonId::Kind::passport;
        e.end_date =
            resigned.empty() ? sixtieth_birthday(id.dob, passport ? "" : id.ic, year) : resigned;
        for (const Row* r : list) {
            amounts.add_columns(e.gross, *r, remuneration);
            amounts.add(e.epf, *r, c_epf);
            amounts.add(e.zakat, *r, c_zakat);
            amounts.add(e.pcb, *r, c_itax);
            amounts.add(e.socso, *r, c_socso);
            amounts.add(e.socso, *r, c_sip);
        }
        out.employees.push_back(std::move(e));
    }
    return out;
}

std::string sixtieth_birthday(const std::string& dob, const std::string& ic, int year) {
    std::optional<BirthDate> birth = parse_dob(dob);
    if (!birth)
        birth = ic_birth_date(ic, {year, 12});
    if (!birth)
        return {};
    int y = birth->year + 60, m = birth->month, d = birth->day;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap)
        d = 28;
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
    return out;
}

} // namespace ems::statutory
