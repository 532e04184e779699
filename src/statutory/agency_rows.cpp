#include "statutory/agency_rows.h"

#include "statutory/identity.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>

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
    SQLite::Statement q(db, "SELECT e_id, name, proof_id, itaxno, epfno, soscono, dob, "
                            "date_resigned FROM emp_salary ORDER BY rowid");
    while (q.executeStep()) {
        if (q.getColumn(0).isNull())
            continue;
        out.try_emplace(column_text(q, 0),
                        Master{column_text(q, 1), column_text(q, 2), column_text(q, 3),
                               column_text(q, 4), column_text(q, 5), column_text(q, 6),
                               column_text(q, 7)});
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

struct Row {
    std::vector<std::optional<std::string>> cells;
    const std::optional<std::string>& operator[](Col c) const { return cells[c]; }
    std::string text(Col c) const { return cells[c].value_or(""); }
};

// A stored NULL counts as nothing; every other text is summed (and refused when it is not an
// amount).
void add(Amounts& to, const Row& r, Col c) {
    if (r[c])
        to.push_back(*r[c]);
}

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

void add_columns(Amounts& to, const Row& r, const std::vector<std::string>& columns) {
    for (const auto& c : columns)
        add(to, r, amount_column(c));
}

std::vector<Row> rows_of_year(SQLite::Database& db, int year) {
    SQLite::Statement q(db, std::string("SELECT ") + row_columns +
                                " FROM emp_payroll WHERE year = ? ORDER BY id");
    q.bind(1, std::to_string(year));
    std::vector<Row> out;
    while (q.executeStep()) {
        Row r;
        r.cells.reserve(c_count);
        for (int i = 0; i < c_count; ++i) {
            auto c = q.getColumn(i);
            r.cells.push_back(c.isNull() ? std::nullopt
                                         : std::optional<std::string>(c.getString()));
        }
        out.push_back(std::move(r));
    }
    return out;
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

std::optional<Profile> profile_of(SQLite::Database& db, const std::string& code,
                                  std::vector<Fault>& faults) {
    auto read = read_profile(db, code);
    if (auto* r = std::get_if<Refusal>(&read)) {
        faults.push_back({code, "statutory profile", r->message});
        return std::nullopt;
    }
    return std::get<ProfileRead>(read).profile;
}

} // namespace

EmployerNumbers read_employer_numbers(SQLite::Database& db) {
    EmployerNumbers n;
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

MonthRecords select_month(SQLite::Database& db, YearMonth month, const WagesSettings& wages) {
    MonthRecords out;
    const auto rows = rows_of_year(db, month.year);
    const std::string target = month_name(month.month);

    // One pass in storage order: a Bonus row belongs to the month of the employee's Jan–Dec
    // row stored last before it.
    std::unordered_map<std::string, int> last_month;
    ByEmployee month_rows, bonus_rows;
    for (const auto& r : rows) {
        if (!r[c_code] || !r[c_month])
            continue;
        const std::string& code = *r[c_code];
        if (auto n = month_number(*r[c_month])) {
            last_month[code] = *n;
            if (*n == month.month) {
                month_rows[code].push_back(&r);
                ++out.month_rows;
            }
        } else if (*r[c_month] == "Bonus") {
            auto it = last_month.find(code);
            if (it != last_month.end() && it->second == month.month) {
                bonus_rows[code].push_back(&r);
                ++out.bonus_rows;
            }
        }
    }
    if (out.month_rows == 0 && out.bonus_rows == 0)
        return out;

    const auto masters = read_masters(db);
    ByEmployee all = month_rows;
    for (const auto& [code, list] : bonus_rows)
        all[code].insert(all[code].end(), list.begin(), list.end());

    for (auto& [code, list] : all) {
        // The rows lie in storage order in `rows`: their addresses sort them by id.
        std::sort(list.begin(), list.end(), std::less<const Row*>());
        auto profile = profile_of(db, code, out.faults);
        const Identity id = identity_of(masters, code, *list.back());
        const std::string passport = profile ? profile->passport_no : std::string();

        Cp39Employee t{code,  id.name,  id.tax_no,
                       id.ic, passport, profile ? profile->country_code : std::string(),
                       {}};
        EpfEmployee e{code, id.name, id.epf_no, id.ic, passport, {}, {}, {}};
        for (const Row* r : list) {
            add(t.pcb, *r, c_itax);
            add_columns(e.wages, *r, wages.epf.columns);
            add(e.employer_share, *r, c_epfempr);
            add(e.employee_share, *r, c_epf);
        }
        out.cp39.push_back(std::move(t));
        out.epf.push_back(std::move(e));

        auto m = month_rows.find(code);
        if (m == month_rows.end())
            continue; // a Bonus row alone: nothing for PERKESO
        PerkesoEmployee p{code, id.name, id.ic, id.socso_no, passport, {}, {}, {}, {}, {}};
        for (const Row* r : m->second) {
            add_columns(p.wages, *r, wages.socso.columns);
            add(p.socso_employer, *r, c_socsoempr);
            add(p.socso_employee, *r, c_socso);
            add(p.eis_employer, *r, c_sipempr);
            add(p.eis_employee, *r, c_sip);
        }
        out.perkeso.push_back(std::move(p));
    }
    return out;
}

YearRecords select_year(SQLite::Database& db, int year,
                        const std::vector<std::string>& remuneration, Sen child_relief) {
    YearRecords out;
    const auto rows = rows_of_year(db, year);
    ByEmployee all;
    for (const auto& r : rows) {
        if (!r[c_code])
            continue;
        all[*r[c_code]].push_back(&r);
        ++out.rows;
    }
    if (out.rows == 0)
        return out;
    const auto masters = read_masters(db);
    for (const auto& [code, list] : all) {
        auto profile = profile_of(db, code, out.faults);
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
        e.children = std::to_string(profile->children);
        // Children count for relief in categories 2 and 3, as the monthly deduction counts them.
        if (profile->pcb_category == 2 || profile->pcb_category == 3)
            e.child_relief = static_cast<long long>(profile->children) * (child_relief / 100);
        const auto resigned =
            id.resigned.find_first_not_of(" \t") == std::string::npos ? std::string() : id.resigned;
        // A Proof ID that is the passport holds no date of birth.
        const auto who = person_id(id.ic, profile->passport_no, {});
        const bool passport = std::holds_alternative<PersonId>(who) &&
                              std::get<PersonId>(who).kind == PersonId::Kind::passport;
        e.end_date = resigned.empty() ? sixtieth_birthday(id.dob, passport ? "" : id.ic, year)
                                      : resigned;
        for (const Row* r : list) {
            add_columns(e.gross, *r, remuneration);
            add(e.epf, *r, c_epf);
            add(e.zakat, *r, c_zakat);
            add(e.pcb, *r, c_itax);
            add(e.socso, *r, c_socso);
            add(e.socso, *r, c_sip);
        }
        out.employees.push_back(std::move(e));
    }
    return out;
}

std::string sixtieth_birthday(const std::string& dob, const std::string& ic, int year) {
    std::optional<BirthDate> birth = parse_dob(dob);
    if (!birth) {
        std::string digits;
        for (char c : ic) {
            if (c >= '0' && c <= '9')
                digits += c;
            else if (c != '-' && c != ' ')
                return {};
        }
        if (digits.size() != 12)
            return {};
        const int yy = std::stoi(digits.substr(0, 2));
        const int mm = std::stoi(digits.substr(2, 2));
        const int dd = std::stoi(digits.substr(4, 2));
        for (int century : {2000, 1900}) {
            char text[48];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", century + yy, mm, dd);
            auto b = parse_dob(text);
            if (!b)
                return {};
            const int age = age_in_month(*b, {year, 12});
            if (age >= 0 && age <= 99) {
                birth = b;
                break;
            }
        }
        if (!birth)
            return {};
    }
    int y = birth->year + 60, m = birth->month, d = birth->day;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap)
        d = 28;
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
    return out;
}

} // namespace ems::statutory
