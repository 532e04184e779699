#include "statutory/closed_months.h"

#include "data/sha256.h"
#include "statutory/contributions.h"
#include "statutory/payroll_facts.h"
#include "statutory/skbbk.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace ems::statutory {

namespace {

bool table_exists(SQLite::Database& db, const char* name) {
    return !query(db, "select 1 from sqlite_master where type = 'table' and name = ?",
                  {std::string(name)})
                .empty();
}

const char* type_name(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "integer";
    case SQLITE_FLOAT:
        return "real";
    case SQLITE_BLOB:
        return "blob";
    case SQLITE_NULL:
        return "null";
    default:
        return "text";
    }
}

void field(Sha256& h, std::string_view bytes) {
    h.update(std::to_string(bytes.size()));
    h.update(":");
    h.update(bytes);
}

// Every row the statement picks, each column as name, storage class and value; "none" when it
// picks no row.
void rows_into(Sha256& h, SQLite::Database& db, const std::string& sql,
               const std::vector<Value>& values) {
    SQLite::Statement q(db, sql);
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i])
            q.bind(static_cast<int>(i + 1), *values[i]);
    bool any = false;
    while (q.executeStep()) {
        any = true;
        for (int c = 0; c < q.getColumnCount(); ++c) {
            auto col = q.getColumn(c);
            const int type = col.getType();
            field(h, q.getColumnName(c));
            field(h, type_name(type));
            if (type == SQLITE_NULL)
                field(h, "");
            else {
                const void* p = col.getBlob();
                field(h, std::string_view(static_cast<const char*>(p),
                                          static_cast<size_t>(col.getBytes())));
            }
        }
    }
    if (!any)
        field(h, "none");
}

std::string full_month_name(int month) {
    const std::string words = month_words({2000, month});
    return words.substr(0, words.find(' '));
}

} // namespace

bool closing_known(SQLite::Database& db) {
    return table_exists(db, closed_table);
}

std::optional<Closing> closing_of(SQLite::Database& db, const std::string& month,
                                  const std::string& year) {
    if (!closing_known(db))
        return std::nullopt;
    Records r = query(db,
                      "select month, year, closed_by, closed_at, rows_sha256, profiles_sha256 from "
                      "month_closed where month = ? and year = ?",
                      {month, year});
    if (r.empty())
        return std::nullopt;
    return Closing{r.text(0, 0), r.text(0, 1), r.text(0, 2),
                   r.text(0, 3), r.text(0, 4), r.text(0, 5)};
}

std::vector<Closing> closings(SQLite::Database& db) {
    std::vector<Closing> out;
    if (!closing_known(db))
        return out;
    Records r = query(db, "select month, year, closed_by, closed_at, rows_sha256, profiles_sha256 "
                          "from month_closed order by year, month");
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back(
            {r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.text(i, 5)});
    std::sort(out.begin(), out.end(), [](const Closing& a, const Closing& b) {
        return std::pair(a.year, month_number(a.month).value_or(0)) <
               std::pair(b.year, month_number(b.month).value_or(0));
    });
    return out;
}

std::string closed_text(int month, int year, bool bonus) {
    return full_month_name(month) + " " + std::to_string(year) + " is closed" +
           (bonus ? " (the Bonus counts in it)" : "") +
           "; reopen it in the Pay Run window to change it.";
}

std::vector<std::int64_t> month_row_ids(SQLite::Database& db, const std::string& month,
                                        const std::string& year) {
    const auto wanted = month_number(month);
    std::vector<std::int64_t> out;
    if (!wanted)
        return out;
    // The year's rows by code, so that each Bonus row is placed by its employee's rows.
    std::map<std::string, std::vector<RowKey>> by_code;
    SQLite::Statement q(db, "select id, e_id, month from emp_payroll where year = ? order by id");
    q.bind(1, year);
    while (q.executeStep()) {
        const std::string code = q.getColumn(1).isNull() ? "" : q.getColumn(1).getString();
        auto m = q.getColumn(2);
        by_code[code].push_back(
            {q.getColumn(0).getInt64(), m.isNull() ? std::string() : std::string(m.getString())});
    }
    for (const auto& [code, keys] : by_code) {
        const auto months = months_of_rows(keys);
        for (size_t i = 0; i < keys.size(); ++i)
            if (months[i].month == *wanted && (months[i].bonus || keys[i].month == month))
                out.push_back(keys[i].id);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string month_sha256(SQLite::Database& db, const std::string& month, const std::string& year) {
    Sha256 h;
    const bool splits = table_exists(db, split_table);
    for (const std::int64_t id : month_row_ids(db, month, year)) {
        const std::string id_text = std::to_string(id);
        field(h, "emp_payroll");
        rows_into(h, db, "select * from emp_payroll where id = ?", {id_text});
        field(h, "payroll_skbbk");
        if (splits)
            rows_into(h, db, "select * from payroll_skbbk where payroll_id = ?", {id_text});
        else
            field(h, "none");
    }
    return h.hex();
}

std::string profiles_sha256(SQLite::Database& db, const std::string& month,
                            const std::string& year) {
    Sha256 h;
    std::set<std::string> codes;
    for (const std::int64_t id : month_row_ids(db, month, year)) {
        Records c = query(db, "select e_id from emp_payroll where id = ?", {std::to_string(id)});
        if (!c.empty() && !c.is_null(0, 0))
            codes.insert(c.text(0, 0));
    }
    const bool profiles = table_exists(db, "emp_statutory");
    for (const auto& code : codes) {
        field(h, "emp_statutory");
        if (profiles)
            rows_into(h, db, "select * from emp_statutory where e_id = ?", {code});
        else
            field(h, "none");
        field(h, "emp_salary");
        rows_into(h, db,
                  "select e_id, name, proof_id, itaxno, epfno, soscono, dob, date_resigned from "
                  "emp_salary where e_id = ? order by rowid",
                  {code});
    }
    field(h, "statutory_employer");
    if (table_exists(db, "statutory_employer"))
        rows_into(h, db, "select * from statutory_employer", {});
    else
        field(h, "none");
    return h.hex();
}

std::string rows_sha256(SQLite::Database& db, const std::string& sql,
                        const std::vector<Value>& values) {
    Sha256 h;
    rows_into(h, db, sql, values);
    return h.hex();
}

std::optional<std::string> closed_refusal(SQLite::Database& db, const std::string& code,
                                          const std::string& month_text,
                                          const std::string& year_text,
                                          std::optional<std::int64_t> row_id, bool removing) {
    if (!closing_known(db))
        return std::nullopt;
    const auto year = year_number(year_text);
    if (!year)
        return std::nullopt;
    auto closed = [&](int m) { return closing_of(db, month_name(m), year_text).has_value(); };
    if (const auto m = month_number(month_text)) {
        if (closed(*m))
            return closed_text(*m, *year, false);
        if (!removing || !row_id)
            return std::nullopt;
        // Without this row, a Bonus row that followed it may count in another month.
        auto keys = stored_row_keys(db, code, year_text);
        const auto before = months_of_rows(keys);
        std::vector<RowKey> rest;
        for (const auto& k : keys)
            if (k.id != *row_id)
                rest.push_back(k);
        const auto after = months_of_rows(rest);
        for (size_t i = 0, j = 0; i < keys.size(); ++i) {
            if (keys[i].id == *row_id)
                continue;
            const RowMonth& a = after[j++];
            if (!before[i].bonus || before[i].month == a.month)
                continue;
            for (int moved : {before[i].month, a.month})
                if (moved != 0 && closed(moved))
                    return closed_text(moved, *year, true);
        }
        return std::nullopt;
    }
    if (month_text != "Bonus")
        return std::nullopt;
    const auto keys = stored_row_keys(db, code, year_text);
    std::vector<RowKey> bonus_rows;
    if (row_id)
        bonus_rows.push_back({*row_id, "Bonus"});
    else {
        for (const auto& k : keys)
            if (k.month == "Bonus")
                bonus_rows.push_back(k);
        // None stored: the save adds one after every stored row.
        if (bonus_rows.empty())
            bonus_rows.push_back({std::numeric_limits<std::int64_t>::max(), "Bonus"});
    }
    for (const auto& b : bonus_rows) {
        const RowMonth m = month_of_row(keys, b);
        if (m.placed() && closed(m.month))
            return closed_text(m.month, *year, true);
    }
    return std::nullopt;
}

std::optional<std::string> closed_month_refusal(SQLite::Database& db, int month,
                                                const std::string& year_text) {
    const auto year = year_number(year_text);
    if (!year || month < 1 || month > 12 || !closing_of(db, month_name(month), year_text))
        return std::nullopt;
    return closed_text(month, *year, false);
}

std::optional<std::string> closed_year_refusal(SQLite::Database& db, const std::string& code,
                                               const std::string& year_text) {
    const auto year = year_number(year_text);
    if (!year)
        return std::nullopt;
    for (const auto& c : closings(db)) {
        if (c.year != year_text)
            continue;
        for (const std::int64_t id : month_row_ids(db, c.month, c.year))
            if (!query(db, "select 1 from emp_payroll where id = ? and e_id = ?",
                       {std::to_string(id), code})
                     .empty())
                return closed_text(*month_number(c.month), *year, false);
    }
    return std::nullopt;
}

std::optional<std::string> closed_file_sha256(SQLite::Database& db, const std::string& month,
                                              const std::string& year, const std::string& file) {
    if (!table_exists(db, closed_file_table))
        return std::nullopt;
    Records r = query(db,
                      "select sha256 from month_closed_file where month = ? and year = ? and "
                      "file = ?",
                      {month, year, file});
    if (r.empty())
        return std::nullopt;
    return r.text(0, 0);
}

std::optional<std::string> closed_file_difference(SQLite::Database& db, int month, int year,
                                                  const std::string& file,
                                                  const std::string& bytes) {
    const auto kept = closed_file_sha256(db, month_name(month), std::to_string(year), file);
    if (!kept)
        return std::nullopt;
    const std::string now = sha256_hex(bytes);
    if (now == *kept)
        return std::nullopt;
    return "This " + file + " differs from the one of " + month_words({year, month}) +
           " when the month was closed (SHA-256 " + *kept + " then, " + now + " now).";
}

} // namespace ems::statutory
