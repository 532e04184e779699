#include "payroll/payroll_register.h"

#include "data/numtext.h"
#include "statutory/skbbk.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ems::payroll {

const std::vector<ColumnDef>& register_columns() {
    static const std::vector<ColumnDef> cols = {
        {"id", "ID", 50},
        {"e_id", "EMP ID", 90},
        {"name", "Name", 100},
        {"month", "Month", 100},
        {"year", "Year", 100},
        {"basic_salary", "Basic Salary", 100},
        {"convence", "Allowance", 100},
        {"overtime", "Overtime", 100},
        {"deduction", "Deduction", 100},
        {"epf", "EPF", 100},
        {"socso", "SOCSO", 100},
        {"sip", "SIP", 100},
        {"itax", "ITAX", 100},
        {"net_salary", "Net Salary", 100},
        {"epfempr", "EPF-EMPR", 100},
        {"socsoempr", "SOCSO-EMPR", 100},
        {"sipempr", "SIP-EMPR", 100},
    };
    return cols;
}

const std::vector<SearchOption>& register_search_options() {
    static const std::vector<SearchOption> options = {{"Name", "name"}, {"Month", "month"}};
    return options;
}

namespace {
std::string select_columns() {
    std::string out = "select ";
    bool first = true;
    for (const auto& c : register_columns()) {
        if (!first)
            out += ", ";
        out += c.id;
        first = false;
    }
    return out + " from emp_payroll";
}
} // namespace

std::string register_listing_sql() {
    return select_columns() + " order by year desc limit " + std::to_string(listing_limit);
}

std::string register_search_sql(const std::string& column, bool through_years) {
    const std::string year =
        through_years ? like_through_values("year", "emp_payroll", "year") : like_condition("year");
    return select_columns() + " where " + like_condition(column) + " and " + year + " order by id";
}

bool year_text_is_narrow(SQLite::Database& db, const std::string& year) {
    const Records r =
        query(db,
              "select count(*), count(case when " + like_condition("year") + " then 1 end) from (" +
                  distinct_values_sql("emp_payroll", "year") + ")",
              {year});
    return 2 * std::stoll(r.text(0, 1)) <= std::stoll(r.text(0, 0));
}

namespace {
// socsoempr and sipempr are rounded per row before they are added.
constexpr bool rounded_per_row(int index) {
    return index == 10 || index == 11;
}
} // namespace

void check_total(double total, const std::string& column, std::string_view value) {
    if (!std::isfinite(total))
        throw std::invalid_argument("the total of " + column +
                                    " goes beyond the range of numbers at '" + std::string(value) +
                                    "'");
}

void Totals::add(const Records& rows, size_t row) {
    // Every value is read before any is added, so that a text that is not a number is the
    // failure named even when an earlier value takes its total out of range.
    std::array<double, total_count> values{};
    std::array<bool, total_count> present{};
    const int end = std::min(rows.width(), first_total_column + total_count);
    for (int col = first_total_column; col < end; ++col) {
        if (rows.is_null(row, col))
            continue;
        const auto i = static_cast<size_t>(col - first_total_column);
        const double v = to_amount(rows.at(row, col));
        values[i] = rounded_per_row(static_cast<int>(i)) ? round2(v) : v;
        present[i] = true;
    }
    // The row is refused as a whole when one of its values takes a total out of range.
    std::array<double, total_count> next = sum;
    bool finite = true;
    for (size_t i = 0; i < total_count; ++i) {
        if (present[i]) {
            next[i] += values[i];
            finite &= std::isfinite(next[i]);
        }
    }
    if (!finite) {
        for (size_t i = 0; i < total_count; ++i) {
            const int col = first_total_column + static_cast<int>(i);
            if (present[i])
                check_total(next[i], register_columns()[static_cast<size_t>(col)].id,
                            rows.at(row, col));
        }
    }
    sum = next;
    for (size_t i = 0; i < total_count; ++i)
        added[i] = added[i] || present[i];
}

std::string Totals::text(int index) const {
    const auto i = static_cast<size_t>(index);
    return added[i] ? number_text(round2(sum[i])) : std::string("0");
}

TotalsResult sum_register_rows(const Records& rows) {
    TotalsResult out;
    for (size_t r = 0; r < rows.size(); ++r) {
        try {
            out.totals.add(rows, r);
        } catch (const std::exception& e) {
            out.stopped_at = r;
            out.failure = e.what();
            break;
        }
    }
    return out;
}

namespace {
struct LabelText {
    const char* starting;
    const char* first_line_after;
};
constexpr std::array<LabelText, total_count> label_texts = {{
    {"Baisc Salary\n[00000]", "Baisc Salary"},
    {"Allowance\n[00000]", "Allowance"},
    {"O/T\n[0000]", "OT"},
    {"Advance\n[0000]", "Deduction"},
    {"EPF\n[00000]", "EPF"},
    {"SOCSO\n[0000]", "SOCSO"},
    {"SIP\n[0000]", "SIP"},
    {"I/TAX\n[0000]", "I/TAX"},
    {"Net Salary\n[00000]", "Net Salary"},
    {"EPF(EMPR)\n[0000]", "EPF[EMPR]"},
    {"SOCSO\n[0000]", "SOCSO"},
    {"SIP\n[0000]", "SIP"},
}};
} // namespace

const std::array<std::string, total_count>& total_label_starting_texts() {
    static const std::array<std::string, total_count> texts = [] {
        std::array<std::string, total_count> t;
        for (size_t i = 0; i < total_count; ++i)
            t[i] = label_texts[i].starting;
        return t;
    }();
    return texts;
}

std::string total_label_text(int index, const std::string& total) {
    return std::string(label_texts[static_cast<size_t>(index)].first_line_after) + "\n[ " + total +
           " ]";
}

std::string total_label_text(int index, const Totals& totals) {
    return total_label_text(index, totals.text(index));
}

ShownPayslip shown_payslip(const Records& rows, size_t row) {
    return {stored_value(rows, row, 0), stored_value(rows, row, 1), stored_value(rows, row, 3),
            stored_value(rows, row, 4)};
}

bool delete_register_row(SQLite::Database& db, const ShownPayslip& shown) {
    SQLite::Statement del(db, "delete from emp_payroll where id = ? and e_id is ? and month is ? "
                              "and year is ?");
    bind_stored(del, 1, shown.id);
    bind_stored(del, 2, shown.e_id);
    bind_stored(del, 3, shown.month);
    bind_stored(del, 4, shown.year);
    del.exec();
    // Its SKBBK split goes with it: the id may be given to the next row stored.
    if (query(db, "select 1 from emp_payroll where id = ?", {shown.id.bytes}).empty())
        statutory::forget_split(db, shown.id.bytes);
    // Whatever the statement reported, the row is gone only when no row with that id holds it.
    Records now = query(db, "select e_id, month, year from emp_payroll where id = ?",
                        {shown.id.bytes}, CellTypes::kept);
    for (size_t r = 0; r < now.size(); ++r)
        if (stored_value(now, r, 0) == shown.e_id && stored_value(now, r, 1) == shown.month &&
            stored_value(now, r, 2) == shown.year)
            return false;
    return true;
}

Records first_rows(const Records& rows, size_t n) {
    Records out(rows.width());
    out.column_names = rows.column_names;
    if (rows.keeps_types())
        out.keep_types();
    for (size_t r = 0; r < n && r < rows.size(); ++r)
        for (int c = 0; c < rows.width(); ++c)
            out.add_typed_cell(rows.at(r, c), rows.type(r, c));
    return out;
}

} // namespace ems::payroll
