#include "payslip_ytd.h"

#include "data/numtext.h"
#include "statutory/contributions.h"

#include <array>
#include <cstdio>
#include <unordered_map>

namespace ems::payslips {

namespace {

// Columns of the year query after id, e_id and month, with the names a refusal gives them.
constexpr std::array<const char*, 7> amount_columns = {
    "basic_salary", "convence", "overtime", "epf", "socso", "sip", "itax"};

struct YearRow {
    long long id;
    int month; // 1..12, or 0 for Bonus
    std::array<double, amount_columns.size()> amounts{};
    std::optional<std::string> bad; // the first amount that is not a number
};

std::string money(double v) {
    return number_text(round2(v));
}

} // namespace

std::map<long long, std::variant<YearToDate, YtdRefusal>>
year_to_date(SQLite::Database& db, const std::string& year, const std::vector<SlipKey>& slips) {
    const Records r = query(db,
                            "SELECT id, e_id, month, basic_salary, convence, overtime, epf, "
                            "socso, sip, itax FROM emp_payroll WHERE year = ? ORDER BY id",
                            {year});
    std::unordered_map<std::string, std::vector<YearRow>> by_code;
    for (size_t i = 0; i < r.size(); ++i) {
        const std::string month = r.text(i, 2);
        YearRow row{};
        if (auto m = statutory::month_number(month))
            row.month = *m;
        else if (month == "Bonus")
            row.month = 0;
        else
            continue;
        row.id = std::stoll(r.text(i, 0));
        for (size_t c = 0; c < amount_columns.size(); ++c) {
            const int col = static_cast<int>(c) + 3;
            if (r.is_null(i, col))
                continue;
            const auto v = parse_amount(r.at(i, col));
            if (!v) {
                row.bad = amount_columns[c] + std::string(" of the ") + month + " " + year +
                          " payroll row (id " + r.text(i, 0) + ") is not a number";
                break;
            }
            row.amounts[c] = *v;
        }
        by_code[r.text(i, 1)].push_back(std::move(row));
    }

    std::map<long long, std::variant<YearToDate, YtdRefusal>> out;
    for (const SlipKey& slip : slips) {
        const auto found = by_code.find(slip.code);
        static const std::vector<YearRow> none;
        const std::vector<YearRow>& rows = found == by_code.end() ? none : found->second;
        int upto = statutory::month_number(slip.month).value_or(0);
        if (slip.month == "Bonus") {
            const auto month = statutory::payslip_month(db, slip.code, slip.month, year, slip.id);
            if (const auto* m = std::get_if<statutory::PayslipMonth>(&month))
                upto = m->month.month;
        }
        YearToDate ytd;
        std::optional<std::string> bad;
        for (const YearRow& row : rows) {
            const bool counts = row.month == 0 ? row.id <= slip.id : row.month <= upto;
            if (!counts)
                continue;
            if (row.bad) {
                bad = row.bad;
                break;
            }
            const auto& a = row.amounts;
            ytd.gross += a[0] + a[1] + a[2];
            ytd.epf += a[3];
            ytd.socso += a[4];
            ytd.sip += a[5];
            ytd.pcb += a[6];
        }
        if (bad)
            out.emplace(slip.id, YtdRefusal{"the year to date cannot be summed: " + *bad});
        else
            out.emplace(slip.id, ytd);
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
