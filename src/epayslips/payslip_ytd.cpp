#include "payslip_ytd.h"

#include "data/numtext.h"
#include "statutory/contributions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

namespace ems::payslips {

namespace {

// Columns of the year query after id, e_id and month, as a refusal names them.
constexpr std::array<const char*, 7> amount_columns = {
    "basic_salary", "convence", "overtime", "epf", "socso", "sip", "itax"};

struct YearRow {
    statutory::RowKey key;
    statutory::RowMonth month;
    std::array<statutory::Sen, amount_columns.size()> amounts{};
    std::optional<std::string> bad; // the first amount the stored-amount rule refuses
};

std::string money(double v) {
    return number_text(round2(v));
}

double ringgit(statutory::Sen sen) {
    return static_cast<double>(sen) / 100.0;
}

} // namespace

std::map<long long, std::variant<YearToDate, YtdRefusal>>
year_to_date(SQLite::Database& db, const std::string& year, const std::vector<SlipKey>& slips) {
    // Stepped on the raw statement, each cell read where SQLite holds it: the year's rows are
    // most of the time of a month's e-payslips before the first is drawn.
    RowReader r(db,
                "SELECT id, e_id, month, basic_salary, convence, overtime, epf, socso, sip, itax "
                "FROM emp_payroll WHERE year = ? ORDER BY id",
                {year});
    std::unordered_map<std::string, std::vector<YearRow>> by_code;
    std::string row_code;
    while (r.step()) {
        YearRow row{};
        row.key = {r.integer(0), std::string(r.bytes(2))};
        for (size_t c = 0; c < amount_columns.size(); ++c) {
            const int col = static_cast<int>(c) + 3;
            const auto cell = r.is_null(col) ? std::optional<std::string_view>() : r.bytes(col);
            const auto v =
                statutory::stored_amount_view(cell, {row.key.month, year, amount_columns[c]});
            if (const auto* refused = std::get_if<statutory::Refusal>(&v)) {
                row.bad = refused->message;
                break;
            }
            row.amounts[c] = std::get<statutory::Sen>(v);
        }
        row_code.assign(r.bytes(1));
        by_code[row_code].push_back(std::move(row));
    }
    // Each row's month by the one rule every reader of a Bonus row keeps.
    for (auto& [code, rows] : by_code) {
        std::vector<statutory::RowKey> keys;
        keys.reserve(rows.size());
        for (const YearRow& row : rows)
            keys.push_back(row.key);
        const auto months = statutory::months_of_rows(keys);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].month = months[i];
    }

    std::map<long long, std::variant<YearToDate, YtdRefusal>> out;
    for (const SlipKey& slip : slips) {
        const auto found = by_code.find(slip.code);
        static const std::vector<YearRow> none;
        const std::vector<YearRow>& rows = found == by_code.end() ? none : found->second;
        const auto own = std::find_if(rows.begin(), rows.end(),
                                      [&](const YearRow& row) { return row.key.id == slip.id; });
        const statutory::RowMonth slip_month = own != rows.end()
                                                   ? own->month
                                                   : statutory::month_of_row(
                                                         [&] {
                                                             std::vector<statutory::RowKey> keys;
                                                             for (const YearRow& row : rows)
                                                                 keys.push_back(row.key);
                                                             return keys;
                                                         }(),
                                                         {slip.id, slip.month});
        statutory::Sen gross = 0, epf = 0, socso = 0, sip = 0, pcb = 0;
        std::optional<std::string> bad;
        for (const YearRow& row : rows) {
            // A Bonus row of no month cannot be placed before or after the slip: it is named.
            if (row.month.bonus && !row.month.placed()) {
                bad = statutory::bonus_without_month_text(slip.code, year, row.key.id);
                break;
            }
            if (!row.month.placed() || !slip_month.placed())
                continue;
            // The months before the slip's, and of its own month the Jan..Dec rows and the
            // Bonus rows up to the slip's own row.
            const bool counts =
                row.month.month < slip_month.month || (row.month.month == slip_month.month &&
                                                       (!row.month.bonus || row.key.id <= slip.id));
            if (!counts)
                continue;
            if (row.bad) {
                bad = row.bad;
                break;
            }
            const auto& a = row.amounts;
            gross += a[0] + a[1] + a[2];
            epf += a[3];
            socso += a[4];
            sip += a[5];
            pcb += a[6];
        }
        if (bad)
            out.emplace(slip.id, YtdRefusal{"the year to date cannot be summed: " + *bad});
        else
            out.emplace(slip.id, YearToDate{ringgit(gross), ringgit(epf), ringgit(socso),
                                            ringgit(sip), ringgit(pcb)});
    }
    return out;
}

std::string ytd_block_text(const std::string& year, const YearToDate& y) {
    std::string t = "Year to date (" + year + ")\n";
    auto line = [&](const char* label, double v) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "  %-6s %12s\n", label, money(v).c_str());
        t += buf;
    };
    line("Gross", y.gross);
    line("EPF", y.epf);
    line("SOCSO", y.socso);
    line("SIP", y.sip);
    line("PCB", y.pcb);
    return t;
}

} // namespace ems::payslips
