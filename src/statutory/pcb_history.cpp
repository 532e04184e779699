// The year so far of a payslip, from the payroll history, and the remuneration setting.
#include "data/settings.h"
#include "data/visible_text.h"
#include "statutory/pcb.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace ems::statutory {

namespace {

// A refusal found deep in the rows, carried out to the public functions.
struct Refused {
    std::string message;
};

} // namespace

Outcome<WagesRule> read_pcb_remuneration() {
    const std::optional<std::string> value = setting_text(pcb_remuneration_key);
    return parse_wages_rule(pcb_remuneration_key, value ? *value : default_pcb_remuneration);
}

namespace {

PcbHistory history_of(std::span<const PcbHistoryRow> rows, const PcbPayslip& slip,
                      const WagesRule& rule) {
    const std::vector<std::string>& remuneration_columns = rule.columns;
    auto amount = [&](const PcbHistoryRow& row, const Value& value, const std::string& column) {
        auto sen = stored_amount(value, {row.month, row.year, column});
        if (const auto* refused = std::get_if<Refusal>(&sen))
            throw Refused{"PCB cannot be worked out: " + refused->message + "."};
        return std::get<Sen>(sen);
    };
    auto remuneration = [&](const PcbHistoryRow& row) {
        Sen total = 0;
        for (size_t i = 0; i < remuneration_columns.size(); ++i)
            total += amount(row, row.remuneration.at(i), remuneration_columns[i]);
        return total;
    };

    // The month each row counts in, by the one rule; the payslip's own row among them when it
    // is a stored Bonus row, and after every stored row when it is a Bonus not yet saved.
    std::vector<RowKey> keys;
    keys.reserve(rows.size());
    for (const PcbHistoryRow& row : rows)
        keys.push_back({row.id, row.month});
    const std::vector<RowMonth> months = months_of_rows(keys);
    std::optional<std::int64_t> month_row_id;
    if (slip.bonus) {
        const RowMonth own = month_of_row(
            keys, {slip.bonus_id.value_or(std::numeric_limits<std::int64_t>::max()), "Bonus"});
        if (own.month == slip.month)
            month_row_id = own.month_row;
    }

    PcbHistory out;
    std::vector<std::pair<int, std::string>> month_texts;
    const PcbHistoryRow* month_row = nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        const PcbHistoryRow& row = rows[i];
        const RowMonth& m = months[i];
        if (!m.placed() && !m.bonus)
            throw Refused{"PCB cannot be worked out: the payroll row " + std::to_string(row.id) +
                          " of " + visible_text(row.year) + " has the month \"" +
                          visible_text(row.month) +
                          "\", so the tax it deducted cannot be placed in the year."};
        if (!m.placed())
            throw Refused{"PCB cannot be worked out: " +
                          bonus_without_month_text(slip.e_id, row.year, row.id) + "."};
        if (month_row_id && row.id == *month_row_id)
            month_row = &row;
        bool counted = m.month < slip.month;
        if (m.bonus && m.month == slip.month && slip.bonus)
            counted = !slip.bonus_id || row.id < *slip.bonus_id;
        if (!counted)
            continue;
        out.so_far.remuneration += remuneration(row);
        out.so_far.epf += amount(row, row.epf, "epf");
        out.so_far.pcb += amount(row, row.itax, "itax");
        out.so_far.zakat += amount(row, row.zakat, "zakat");
        if (m.bonus)
            ++out.so_far.bonuses;
        else
            month_texts.emplace_back(m.month, row.month);
    }
    const auto by_month = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(month_texts.begin(), month_texts.end(), by_month))
        std::stable_sort(month_texts.begin(), month_texts.end(), by_month);
    for (auto& [number, text] : month_texts)
        out.so_far.months.push_back(text);
    if (month_row) {
        out.month_remuneration = remuneration(*month_row);
        out.month_epf = amount(*month_row, month_row->epf, "epf");
    }
    return out;
}

} // namespace

Outcome<PcbHistory> pcb_history_from_rows(std::span<const PcbHistoryRow> rows,
                                          const PcbPayslip& slip, const WagesRule& remuneration) {
    try {
        return history_of(rows, slip, remuneration);
    } catch (const Refused& r) {
        return Refusal{r.message};
    }
}

namespace {

// The columns a rule may name are the payslip's own amount columns, checked when it was
// parsed; they are named here only from that fixed list.
std::string select_list(const WagesRule& rule) {
    static const std::vector<std::string> allowed = {"basic_salary", "convence", "overtime"};
    std::string list = "id, month, year";
    for (const std::string& c : rule.columns) {
        const auto found = std::find(allowed.begin(), allowed.end(), c);
        if (found == allowed.end())
            throw std::invalid_argument("not a payslip amount column: " + visible_text(c));
        list += ", " + *found;
    }
    return list + ", epf, itax, zakat";
}

Value cell(SQLite::Statement& stmt, int index) {
    SQLite::Column column = stmt.getColumn(index);
    if (column.isNull())
        return std::nullopt;
    return std::string(static_cast<const char*>(column.getBlob()),
                       static_cast<size_t>(column.getBytes()));
}

PcbHistoryRow history_row(SQLite::Statement& stmt, int first, size_t remuneration_count,
                          int through_month = 12) {
    PcbHistoryRow row;
    row.id = stmt.getColumn(first).getInt64();
    row.month = cell(stmt, first + 1).value_or("");
    row.year = cell(stmt, first + 2).value_or("");
    if (through_month < 12 && !may_count_up_to(row.month, through_month))
        return row; // counted in no month the job reads: its amounts are never looked at
    row.remuneration.reserve(remuneration_count);
    int i = first + 3;
    for (size_t c = 0; c < remuneration_count; ++c)
        row.remuneration.push_back(cell(stmt, i++));
    row.epf = cell(stmt, i++);
    row.itax = cell(stmt, i++);
    row.zakat = cell(stmt, i++);
    return row;
}

} // namespace

Outcome<PcbHistory> read_pcb_history(SQLite::Database& db, const PcbPayslip& slip,
                                     const WagesRule& remuneration) {
    // "+year" keeps the planner on the employee's index: the year's index alone would walk
    // every employee's rows of the year (some 9 ms each in a history of a million rows).
    SQLite::Statement stmt(db, "SELECT " + select_list(remuneration) +
                                   " FROM emp_payroll WHERE e_id = ? AND +year = ? ORDER BY id");
    stmt.bind(1, slip.e_id);
    stmt.bind(2, slip.year);
    std::vector<PcbHistoryRow> rows;
    while (stmt.executeStep())
        rows.push_back(history_row(stmt, 0, remuneration.columns.size()));
    return pcb_history_from_rows(rows, slip, remuneration);
}

std::map<std::string, std::vector<PcbHistoryRow>>
read_pcb_year_rows(SQLite::Database& db, const std::string& year, const WagesRule& remuneration) {
    PcbYearRows table = read_pcb_year_table(db, year, remuneration);
    std::map<std::string, std::vector<PcbHistoryRow>> out;
    for (auto& [code, at] : table.index)
        out.emplace(code, std::move(table.employees[at]));
    return out;
}

std::span<const PcbHistoryRow> PcbYearRows::of(const std::string& e_id) const {
    const auto found = index.find(e_id);
    if (found == index.end())
        return {};
    return employees[found->second];
}

PcbYearRows read_pcb_year_table(SQLite::Database& db, const std::string& year,
                                const WagesRule& remuneration, int through_month) {
    // Twelve months and a bonus or two: an employee's rows of a year rarely grow the array
    // reserved for them.
    constexpr std::size_t rows_a_year = 16;
    // The year's index gives the rows in id order without a sort.
    RowReader rows(db,
                   "SELECT e_id, " + select_list(remuneration) +
                       " FROM emp_payroll WHERE year = ?1 ORDER BY id",
                   {year});
    const size_t amounts = remuneration.columns.size();
    PcbYearRows out;
    while (rows.step()) {
        const std::string_view code = rows.bytes(0);
        auto at = out.index.find(code);
        if (at == out.index.end()) {
            at = out.index.emplace(std::string(code), out.employees.size()).first;
            out.employees.emplace_back().reserve(rows_a_year);
        }
        PcbHistoryRow& row = out.employees[at->second].emplace_back();
        row.id = rows.integer(1);
        row.month = rows.bytes(2);
        row.year = rows.bytes(3);
        // A row counted in no month the job reads: its amounts are never looked at.
        if (through_month < 12 && !may_count_up_to(row.month, through_month))
            continue;
        row.remuneration.reserve(amounts);
        int c = 4;
        for (size_t a = 0; a < amounts; ++a)
            row.remuneration.push_back(rows.value(c++));
        row.epf = rows.value(c++);
        row.itax = rows.value(c++);
        row.zakat = rows.value(c++);
    }
    return out;
}

} // namespace ems::statutory
