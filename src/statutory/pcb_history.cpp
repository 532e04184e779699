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
    std::stable_sort(month_texts.begin(), month_texts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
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
    for (const auto& [code, range] : table.ranges) {
        auto& to = out[code];
        to.reserve(range.second);
        std::move(table.rows.begin() + static_cast<std::ptrdiff_t>(range.first),
                  table.rows.begin() + static_cast<std::ptrdiff_t>(range.first + range.second),
                  std::back_inserter(to));
    }
    return out;
}

std::span<const PcbHistoryRow> PcbYearRows::of(const std::string& e_id) const {
    const auto found = ranges.find(e_id);
    if (found == ranges.end())
        return {};
    return std::span<const PcbHistoryRow>(rows).subspan(found->second.first, found->second.second);
}

PcbYearRows read_pcb_year_table(SQLite::Database& db, const std::string& year,
                                const WagesRule& remuneration, int through_month) {
    // The year's index gives the rows in id order without a sort; the count, from the index
    // alone, sizes the one array they go into.
    SQLite::Statement count(db, "SELECT count(*) FROM emp_payroll WHERE year = ?");
    count.bind(1, year);
    count.executeStep();
    const auto expected = static_cast<std::size_t>(count.getColumn(0).getInt64());

    SQLite::Statement stmt(db, "SELECT e_id, " + select_list(remuneration) +
                                   " FROM emp_payroll WHERE year = ? ORDER BY id");
    stmt.bind(1, year);
    PcbYearRows out;
    out.rows.reserve(expected);
    std::vector<std::uint32_t> employee_of; // each row's employee, by first appearance
    employee_of.reserve(expected);
    std::vector<std::size_t> counts;
    std::vector<const std::string*> codes;
    out.ranges.reserve(expected / 8 + 16);
    while (stmt.executeStep()) {
        SQLite::Column code = stmt.getColumn(0);
        std::string key = code.isNull() ? std::string()
                                        : std::string(static_cast<const char*>(code.getBlob()),
                                                      static_cast<size_t>(code.getBytes()));
        auto [at, fresh] = out.ranges.try_emplace(std::move(key), counts.size(), 0);
        if (fresh) {
            counts.push_back(0);
            codes.push_back(&at->first);
        }
        const auto employee = static_cast<std::uint32_t>(at->second.first);
        ++counts[employee];
        employee_of.push_back(employee);
        out.rows.push_back(history_row(stmt, 1, remuneration.columns.size(), through_month));
    }
    // Each employee's rows together, still in id order among themselves: every row is moved
    // once into its place, within the same array.
    std::vector<std::size_t> next(counts.size());
    std::size_t first = 0;
    for (std::size_t e = 0; e < counts.size(); ++e) {
        out.ranges[*codes[e]] = {first, counts[e]};
        next[e] = first;
        first += counts[e];
    }
    std::vector<std::size_t> place(out.rows.size());
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        place[i] = next[employee_of[i]]++;
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        while (place[i] != i) {
            const std::size_t to = place[i];
            std::swap(out.rows[i], out.rows[to]);
            std::swap(place[i], place[to]);
        }
    return out;
}

} // namespace ems::statutory
