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

// An employee's rows as the year so far reads them: PcbHistoryRow's vectors, or the year
// table's rows over its text.
struct HistoryRows {
    std::span<const PcbHistoryRow> rows;
    std::size_t columns; // the rule's
    std::size_t size() const { return rows.size(); }
    std::int64_t id(std::size_t i) const { return rows[i].id; }
    std::string_view month(std::size_t i) const { return rows[i].month; }
    std::string_view year(std::size_t i) const { return rows[i].year; }
    std::optional<std::string_view> amount(std::size_t i, std::size_t k) const {
        const PcbHistoryRow& r = rows[i];
        // at(): a row read without its amounts throws rather than reading past them.
        const Value& v = k < columns        ? r.remuneration.at(k)
                         : k == columns     ? r.epf
                         : k == columns + 1 ? r.itax
                                            : r.zakat;
        return v ? std::optional<std::string_view>(*v) : std::nullopt;
    }
};

struct TableRows {
    const PcbYearRows::Rows& rows;
    std::size_t size() const { return rows.size(); }
    std::int64_t id(std::size_t i) const { return rows.id(i); }
    std::string_view month(std::size_t i) const { return rows.month(i); }
    std::string_view year(std::size_t) const { return rows.year(); }
    std::optional<std::string_view> amount(std::size_t i, std::size_t k) const {
        return rows.amount(i, k);
    }
};

template <class Rows>
PcbHistory history_of(const Rows& rows, const PcbPayslip& slip, const WagesRule& rule) {
    const std::vector<std::string>& remuneration_columns = rule.columns;
    const std::size_t n = remuneration_columns.size();
    auto amount = [&](std::size_t row, std::size_t k, std::string_view column) {
        const auto value = rows.amount(row, k);
        const auto read = read_stored_amount_view(value);
        if (const Sen* sen = std::get_if<Sen>(&read))
            return *sen;
        // Refused: in the words naming the row, which only a refusal needs.
        const auto refused = stored_amount_view(value, {rows.month(row), rows.year(row), column});
        throw Refused{"PCB cannot be worked out: " + std::get<Refusal>(refused).message + "."};
    };
    auto remuneration = [&](std::size_t row) {
        Sen total = 0;
        for (std::size_t i = 0; i < n; ++i)
            total += amount(row, i, remuneration_columns[i]);
        return total;
    };

    // The month each row counts in, by the one rule; the payslip's own row among them when it
    // is a stored Bonus row, and after every stored row when it is a Bonus not yet saved.
    std::vector<RowKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back({rows.id(i), std::string(rows.month(i))});
    const std::vector<RowMonth> months = months_of_rows(keys);
    std::optional<std::int64_t> month_row_id;
    if (slip.bonus) {
        const RowMonth own = month_of_row(
            keys, {slip.bonus_id.value_or(std::numeric_limits<std::int64_t>::max()), "Bonus"});
        if (own.month == slip.month)
            month_row_id = own.month_row;
    }

    PcbHistory out;
    std::vector<std::pair<int, std::size_t>> month_texts; // the month, and the row of its text
    std::optional<std::size_t> month_row;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t id = rows.id(i);
        const RowMonth& m = months[i];
        if (!m.placed() && !m.bonus)
            throw Refused{"PCB cannot be worked out: the payroll row " + std::to_string(id) +
                          " of " + visible_text(rows.year(i)) + " has the month \"" +
                          visible_text(rows.month(i)) +
                          "\", so the tax it deducted cannot be placed in the year."};
        if (!m.placed())
            throw Refused{"PCB cannot be worked out: " +
                          bonus_without_month_text(slip.e_id, std::string(rows.year(i)), id) + "."};
        if (month_row_id && id == *month_row_id)
            month_row = i;
        bool counted = m.month < slip.month;
        if (m.bonus && m.month == slip.month && slip.bonus)
            counted = !slip.bonus_id || id < *slip.bonus_id;
        if (!counted)
            continue;
        out.so_far.remuneration += remuneration(i);
        out.so_far.epf += amount(i, n, "epf");
        out.so_far.pcb += amount(i, n + 1, "itax");
        out.so_far.zakat += amount(i, n + 2, "zakat");
        if (m.bonus)
            ++out.so_far.bonuses;
        else
            month_texts.emplace_back(m.month, i);
    }
    const auto by_month = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(month_texts.begin(), month_texts.end(), by_month))
        std::stable_sort(month_texts.begin(), month_texts.end(), by_month);
    out.so_far.months.reserve(month_texts.size());
    for (const auto& [number, row] : month_texts)
        out.so_far.months.emplace_back(rows.month(row));
    if (month_row) {
        out.month_remuneration = remuneration(*month_row);
        out.month_epf = amount(*month_row, n, "epf");
    }
    return out;
}

} // namespace

Outcome<PcbHistory> pcb_history_from_rows(std::span<const PcbHistoryRow> rows,
                                          const PcbPayslip& slip, const WagesRule& remuneration) {
    try {
        return history_of(HistoryRows{rows, remuneration.columns.size()}, slip, remuneration);
    } catch (const Refused& r) {
        return Refusal{r.message};
    }
}

Outcome<PcbHistory> pcb_history_from_rows(const PcbYearRows::Rows& rows, const PcbPayslip& slip,
                                          const WagesRule& remuneration) {
    try {
        return history_of(TableRows{rows}, slip, remuneration);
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
    const PcbYearRows table = read_pcb_year_table(db, year, remuneration);
    const std::size_t n = remuneration.columns.size();
    std::map<std::string, std::vector<PcbHistoryRow>> out;
    const auto value = [](std::optional<std::string_view> v) {
        return v ? Value(std::string(*v)) : Value();
    };
    for (const std::string& code : table.codes()) {
        const PcbYearRows::Rows rows = table.of(code);
        std::vector<PcbHistoryRow>& to = out[code];
        to.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            PcbHistoryRow& r = to.emplace_back();
            r.id = rows.id(i);
            r.month = rows.month(i);
            r.year = rows.year();
            for (std::size_t k = 0; k < n; ++k)
                r.remuneration.push_back(value(rows.amount(i, k)));
            r.epf = value(rows.amount(i, n));
            r.itax = value(rows.amount(i, n + 1));
            r.zakat = value(rows.amount(i, n + 2));
        }
    }
    return out;
}

std::string_view PcbYearRows::Rows::month(std::size_t i) const {
    return table_->text(rows_[i].month);
}

std::string_view PcbYearRows::Rows::year() const {
    return table_->year_;
}

std::optional<std::string_view> PcbYearRows::Rows::amount(std::size_t i, std::size_t k) const {
    const Row& r = rows_[i];
    if (!r.amounts || k >= table_->amount_count_)
        throw std::logic_error("payroll row " + std::to_string(r.id) +
                               " was read without its amounts");
    const Cell c = table_->cells_[r.cells + k];
    if (c.size < 0)
        return std::nullopt;
    return table_->text(c);
}

PcbYearRows::Rows PcbYearRows::of(const std::string& e_id) const {
    Rows out;
    out.table_ = this;
    const auto found = index_.find(e_id);
    if (found != index_.end())
        out.rows_ = std::span<const Row>(rows_.data() + found->second.begin,
                                         found->second.end - found->second.begin);
    return out;
}

std::vector<std::string> PcbYearRows::codes() const {
    std::vector<std::string> out;
    out.reserve(index_.size());
    for (const auto& [code, at] : index_)
        out.push_back(code);
    return out;
}

PcbYearRows read_pcb_year_table(SQLite::Database& db, const std::string& year,
                                const WagesRule& remuneration, int through_month) {
    PcbYearRows out;
    out.year_ = year;
    const std::size_t amounts = remuneration.columns.size() + 3;
    out.amount_count_ = amounts;
    // The year's index gives the rows in id order without a sort; the year itself is not read:
    // every row the statement gives holds exactly the year's text.
    RowReader rows(db,
                   "SELECT e_id, " + select_list(remuneration) +
                       " FROM emp_payroll WHERE year = ?1 ORDER BY id",
                   {year});
    std::vector<std::uint32_t> owner; // each row's employee, in the order the rows came
    std::vector<std::uint32_t> count;
    std::vector<PcbYearRows::Row> came;
    const auto add = [&](std::string_view bytes) {
        if (out.text_.size() + bytes.size() > std::numeric_limits<std::int32_t>::max())
            throw std::length_error("the payroll rows of " + visible_text(year) +
                                    " hold more text than one table keeps");
        PcbYearRows::Cell c{static_cast<std::uint32_t>(out.text_.size()),
                            static_cast<std::int32_t>(bytes.size())};
        out.text_.append(bytes);
        return c;
    };
    std::uint32_t current = 0;
    std::string_view current_code;
    bool any = false;
    while (rows.step()) {
        const std::string_view code = rows.bytes(0);
        if (!any || code != current_code) {
            auto at = out.index_.find(code);
            if (at == out.index_.end()) {
                at = out.index_
                         .emplace(std::string(code),
                                  PcbYearRows::Span{static_cast<std::uint32_t>(count.size()), 0})
                         .first;
                count.push_back(0);
            }
            current = at->second.begin; // the employee's number until the rows are placed
            current_code = at->first;
            any = true;
        }
        owner.push_back(current);
        ++count[current];
        PcbYearRows::Row& row = came.emplace_back();
        row.id = rows.integer(1);
        row.month = add(rows.bytes(2));
        // A row counted in no month the job reads: its amounts are never looked at.
        if (through_month < 12 && !may_count_up_to(out.text(row.month), through_month))
            continue;
        row.amounts = true;
        row.cells = static_cast<std::uint32_t>(out.cells_.size());
        for (std::size_t a = 0; a < amounts; ++a) {
            const int c = 4 + static_cast<int>(a);
            // A NULL gives no bytes, like an empty text: only then is the type asked.
            const std::string_view bytes = rows.bytes(c);
            out.cells_.push_back(bytes.empty() && rows.is_null(c) ? PcbYearRows::Cell{}
                                                                  : add(bytes));
        }
    }
    // Each employee's rows together, in the order they came (id order): a counting sort.
    std::vector<std::uint32_t> next(count.size());
    std::uint32_t place = 0;
    for (std::size_t e = 0; e < count.size(); ++e) {
        next[e] = place;
        place += count[e];
    }
    for (auto& [code, span] : out.index_) {
        const std::uint32_t e = span.begin;
        span = {next[e], next[e] + count[e]};
    }
    out.rows_.resize(came.size());
    for (std::size_t i = 0; i < came.size(); ++i)
        out.rows_[next[owner[i]]++] = came[i];
    return out;
}

} // namespace ems::statutory
