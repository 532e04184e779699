#include "masterdata/employee_records.h"

#include "data/audit.h"
#include "data/visible_text.h"

#include <stdexcept>

namespace ems::masterdata {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of digits of min..max characters at `pos`; moves `pos` past it.
std::optional<int> digits(std::string_view s, size_t& pos, size_t min, size_t max) {
    size_t start = pos;
    int value = 0;
    while (pos < s.size() && is_digit(s[pos]) && pos - start < max) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    if (pos - start < min || (pos < s.size() && is_digit(s[pos])))
        return std::nullopt;
    return value;
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

std::string select_columns() {
    std::string out;
    for (const auto& c : employee_table_columns())
        out += (out.empty() ? "" : ", ") + c;
    return "select " + out + ", rowid from emp_salary";
}

const std::string emp_salary = "emp_salary";

// The 17 columns that Save and Update write besides e_id, in their order.
const char* const written_columns[] = {
    "name",   "designation", "doj",          "proof_id",      "epfno",     "soscono",
    "itaxno", "epf",         "epfempr",      "socso",         "socsoempr", "itax",
    "sip",    "sipempr",     "basic_salary", "date_resigned", "status"};

std::vector<Value> written_values(const EmployeeFields& f) {
    return {f.name,   f.designation, f.doj,          f.proof_id,      f.epfno,     f.soscono,
            f.itaxno, f.epf,         f.epfempr,      f.socso,         f.socsoempr, f.itax,
            f.sip,    f.sipempr,     f.basic_salary, f.date_resigned, f.status};
}

bool date_or_empty(const std::string& s) {
    return s.empty() || validate_date(s);
}

bool employee_exists(SQLite::Database& db, const std::string& e_id) {
    return !query(db, "select 1 from emp_salary where e_id = ? limit 1", {e_id}).empty();
}

} // namespace

const std::vector<std::string>& employee_table_columns() {
    static const std::vector<std::string> cols = {
        "e_id",        "designation", "name",         "age",        "gender",    "email",
        "hr_location", "doj",         "dob",          "experience", "proof_id",  "contact",
        "status",      "address",     "basic_salary", "epfno",      "epf",       "epfempr",
        "itaxno",      "itax",        "soscono",      "socso",      "socsoempr", "sip",
        "sipempr",     "zakat",       "date_resigned"};
    return cols;
}

const std::vector<SearchOption>& employee_search_options() {
    static const std::vector<SearchOption> options = {
        {"Email", "email"}, {"Name", "name"}, {"Contact", "contact"}};
    return options;
}

bool validate_date(std::string_view text) {
    size_t pos = 0;
    auto year = digits(text, pos, 4, 4);
    if (!year || pos >= text.size() || text[pos++] != '-')
        return false;
    auto month = digits(text, pos, 1, 2);
    if (!month || pos >= text.size() || text[pos++] != '-')
        return false;
    auto day = digits(text, pos, 1, 2);
    if (!day || pos != text.size())
        return false;
    return *year >= 1 && *month >= 1 && *month <= 12 && *day >= 1 &&
           *day <= days_in_month(*year, *month);
}

Records list_employees() {
    auto db = open_db();
    return query(db, select_columns() + " limit " + std::to_string(employee_listing_limit), {},
                 CellTypes::kept);
}

Records find_employees(std::string_view option, const std::string& text) {
    auto column = search_column(employee_search_options(), option);
    if (!column)
        throw std::invalid_argument("no search by " + std::string(option));
    auto db = open_db();
    return query(db, select_columns() + " where " + like_condition(*column), {text},
                 CellTypes::kept);
}

std::optional<LoadedRow> loaded_employee(const Records& rows, size_t row) {
    return loaded_row(rows, row, emp_salary, employee_table_columns(),
                      static_cast<int>(employee_table_columns().size()));
}

std::optional<Refusal> save_employee(const EmployeeFields& f, const Session& session) {
    if (f.e_id.empty() || f.name.empty())
        return Refusal{msg_employee_required};
    if (holds_control_character(f.e_id))
        return Refusal{msg_employee_id_control};
    auto db = open_db();
    // The write lock before the look-up: another copy of the program cannot store the same
    // code between the two.
    audit::Action tx(db, session, "Employee / Save");
    tx.watch("emp_salary", "e_id = ?", {f.e_id});
    if (employee_exists(db, f.e_id))
        return Refusal{msg_employee_taken};
    if (!date_or_empty(f.doj) || !date_or_empty(f.date_resigned))
        return Refusal{msg_invalid_date};
    std::string names = "e_id";
    std::string marks = "?";
    for (const char* c : written_columns) {
        names += std::string(", ") + c;
        marks += ", ?";
    }
    std::vector<Value> values{f.e_id};
    for (auto& v : written_values(f))
        values.push_back(std::move(v));
    execute(db, "insert into emp_salary (" + names + ") values (" + marks + ")", values);
    tx.commit();
    return std::nullopt;
}

std::optional<Refusal> update_employee(const EmployeeFields& f, std::optional<LoadedRow>& loaded,
                                       const Session& session) {
    if (!date_or_empty(f.doj) || !date_or_empty(f.date_resigned))
        return Refusal{msg_invalid_date, true};
    if (f.e_id.empty())
        return Refusal{msg_employee_id_required};
    auto db = open_db();
    // The write lock before the checks: no other window or program writes between them and
    // the update.
    audit::Action tx(db, session, "Employee / Update");
    tx.watch("emp_salary", "e_id = ?", {f.e_id});
    const auto holders = rows_with(db, emp_salary, "e_id", f.e_id);
    if (holders.empty())
        return Refusal{msg_invalid_employee};
    std::int64_t target = holders.front();
    const StoredValue* loaded_code = loaded ? loaded->value_of("e_id") : nullptr;
    if (loaded_code && loaded_code->bytes == f.e_id) {
        if (!still_holds(db, *loaded))
            return Refusal{msg_changed_elsewhere};
        target = loaded->rowid;
    } else if (holders.size() > 1) {
        return Refusal{
            key_on_many_rows("Employee ID", f.e_id, static_cast<std::int64_t>(holders.size()))};
    }
    std::string sets;
    for (const char* c : written_columns)
        sets += (sets.empty() ? "" : ", ") + std::string(c) + " = ?";
    auto values = written_values(f);
    values.push_back(std::to_string(target));
    execute(db, "update emp_salary set " + sets + " where rowid = ?", values);
    auto written = load_row(db, emp_salary, target, employee_table_columns());
    tx.commit();
    loaded = std::move(written);
    return std::nullopt;
}

} // namespace ems::masterdata
