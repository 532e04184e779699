#include "reports/ea_form.h"

#include "data/numtext.h"
#include "reports/ea_cells.h"
#include "statutory/payroll_facts.h"

#include <algorithm>
#include <stdexcept>

namespace ems::reports {

namespace {

constexpr size_t index_of(EaTotal t) {
    return static_cast<size_t>(t);
}

// Row positions of the record table.
constexpr int col_e_id = 0, col_month = 2, col_basic = 4, col_children = 16;

// Columns 5 to 15 of a row and the totals they go to (the basic salary goes by the month).
constexpr std::array<std::pair<int, EaTotal>, 11> summed = {{
    {5, EaTotal::allowance},
    {6, EaTotal::overtime},
    {7, EaTotal::deduction},
    {8, EaTotal::epf},
    {9, EaTotal::socso},
    {10, EaTotal::sip},
    {11, EaTotal::itax},
    {12, EaTotal::net_salary},
    {13, EaTotal::epfempr},
    {14, EaTotal::socsoempr},
    {15, EaTotal::sipempr},
}};

Value value_at(const Records& r, size_t row, int col) {
    if (col >= r.width() || r.is_null(row, col))
        return std::nullopt;
    return r.text(row, col);
}

} // namespace

const std::vector<payroll::ColumnDef>& ea_columns() {
    static const std::vector<payroll::ColumnDef> cols = [] {
        // The register's columns without its id, and the children count.
        const auto& reg = payroll::register_columns();
        std::vector<payroll::ColumnDef> out(reg.begin() + 1, reg.end());
        out.push_back({"txt1", "CHILDREN", 100});
        return out;
    }();
    return cols;
}

namespace {
std::string select_columns() {
    std::string out = "select ";
    for (size_t i = 0; i < ea_columns().size(); ++i)
        out += (i ? ", " : "") + ea_columns()[i].id;
    return out + " from emp_payroll";
}
} // namespace

std::string ea_listing_sql() {
    return select_columns() + " order by year desc limit " + std::to_string(payroll::listing_limit);
}

std::string ea_search_sql() {
    // The unary plus keeps the planner off the year index, which holds a year of every
    // employee: the employee's index finds the few rows of the code at once.
    return select_columns() + " where e_id = ? and +year = ? order by id";
}

double EaTotals::value(EaTotal t) const {
    const double v = sum[index_of(t)];
    return t == EaTotal::bonus ? v : round2(v);
}

double EaTotals::gross() const {
    // Each part is rounded to cents, so their sum is rounded again only to shed the binary
    // remainder of the addition (0.1 + 0.2 shows as 0.3, not 0.30000000000000004).
    return round2(value(EaTotal::basic) + value(EaTotal::allowance) + value(EaTotal::overtime));
}

std::string EaTotals::text(EaTotal t) const {
    return added[index_of(t)] ? number_text(value(t)) : std::string("0");
}

std::string EaTotals::gross_text() const {
    const bool any = added[index_of(EaTotal::basic)] || added[index_of(EaTotal::allowance)] ||
                     added[index_of(EaTotal::overtime)];
    return any ? number_text(gross()) : std::string("0");
}

EaTotalsResult sum_ea_rows(const Records& rows) {
    EaTotalsResult out;
    EaTotals& t = out.totals;
    const auto& cols = ea_columns();
    auto add = [&](size_t row, int col, EaTotal total) {
        if (col >= rows.width() || rows.is_null(row, col))
            return;
        double v = to_amount(rows.at(row, col));
        if (total == EaTotal::socsoempr || total == EaTotal::sipempr)
            v = round2(v);
        double& sum = t.sum[index_of(total)];
        payroll::check_total(sum + v, cols[static_cast<size_t>(col)].id, rows.at(row, col));
        sum += v;
        t.added[index_of(total)] = true;
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        t.children = value_at(rows, r, col_children);
        t.e_id = rows.width() > col_e_id ? rows.text(r, col_e_id) : std::string();
        try {
            const bool bonus = rows.width() > col_month && !rows.is_null(r, col_month) &&
                               rows.at(r, col_month) == "Bonus";
            add(r, col_basic, bonus ? EaTotal::bonus : EaTotal::basic);
            for (const auto& [col, total] : summed)
                add(r, col, total);
        } catch (const std::exception& e) {
            out.stopped_at = r;
            out.failure = e.what();
            break;
        }
        t.rows = r + 1;
    }
    return out;
}

std::vector<std::string> ea_year_notices(SQLite::Database& db, const std::string& code,
                                         const std::string& year) {
    const auto keys = statutory::stored_row_keys(db, code, year);
    const auto months = statutory::months_of_rows(keys);
    std::vector<std::string> out;
    for (size_t i = 0; i < keys.size(); ++i)
        if (months[i].bonus && !months[i].placed())
            out.push_back("Counted in " + year + ": " +
                          statutory::bonus_without_month_text(code, year, keys[i].id) + ".");
    return out;
}

namespace {
// The register's twelve labels, with the gross total's after overtime.
constexpr size_t gross_label = 3;
} // namespace

const std::array<std::string, ea_total_label_count>& ea_total_label_starting_texts() {
    static const std::array<std::string, ea_total_label_count> texts = [] {
        const auto& reg = payroll::total_label_starting_texts();
        std::array<std::string, ea_total_label_count> t;
        std::copy(reg.begin(), reg.begin() + gross_label, t.begin());
        t[gross_label] = "Gross Salary\n[0000]";
        std::copy(reg.begin() + gross_label, reg.end(), t.begin() + gross_label + 1);
        return t;
    }();
    return texts;
}

std::array<std::string, ea_total_label_count> ea_total_label_texts(const EaTotals& totals) {
    std::array<std::string, ea_total_label_count> out;
    // The totals up to the employer's SIP stand in the register's order.
    for (int i = 0; i < payroll::total_count; ++i) {
        const size_t at = static_cast<size_t>(i) + (static_cast<size_t>(i) < gross_label ? 0 : 1);
        out[at] = payroll::total_label_text(i, totals.text(static_cast<EaTotal>(i)));
    }
    out[gross_label] = "Gross\n[ " + totals.gross_text() + " ]";
    return out;
}

EaEmployee read_ea_employee(SQLite::Database& db, const std::string& e_id) {
    Records r = query(db,
                      "select itaxno, soscono, epfno, proof_id, name, designation, e_id from "
                      "emp_salary where e_id = ?",
                      {e_id});
    if (r.empty())
        throw std::runtime_error("no employee has the code '" + e_id + "'");
    return {value_at(r, 0, 0), value_at(r, 0, 1), value_at(r, 0, 2), value_at(r, 0, 3),
            value_at(r, 0, 4), value_at(r, 0, 5), value_at(r, 0, 6)};
}

std::string ea_employee_echo(const EaEmployee& e) {
    std::string out = "(";
    bool first = true;
    for (const Value* v :
         {&e.itaxno, &e.soscono, &e.epfno, &e.proof_id, &e.name, &e.designation, &e.e_id}) {
        out += first ? "" : ", ";
        out += *v ? "'" + **v + "'" : std::string("NULL");
        first = false;
    }
    return out + ")";
}

EaCompany read_ea_company(SQLite::Database& db) {
    Records r = query(db, "select * from storeinfo");
    if (r.empty())
        throw std::runtime_error("there is no company row in storeinfo");
    return {value_at(r, 0, 1), value_at(r, 0, 3), value_at(r, 0, 4)};
}

void fill_ea_form(XlsxTemplate& form, const EaInputs& in, const EaTotals& totals,
                  const EaEmployee& employee, const EaCompany& company) {
    auto text = [&](EaField f, const Value& v) {
        if (v)
            form.set_text(ea_ref(f), *v);
        else
            form.set_empty(ea_ref(f));
    };
    auto number = [&](EaField f, double v) { form.set_number(ea_ref(f), v); };
    text(EaField::serial_no, in.serial_no);
    text(EaField::employer_no, company.no_majikan_e);
    text(EaField::employee_tax_no, employee.itaxno);
    text(EaField::year, in.year);
    text(EaField::lhdnm_branch, in.lhdnm_branch);
    text(EaField::name, employee.name);
    text(EaField::designation, employee.designation);
    text(EaField::ic_no, employee.proof_id);
    text(EaField::epf_no, employee.epfno);
    text(EaField::socso_no, employee.soscono);
    text(EaField::children, totals.children);
    number(EaField::gross, totals.gross());
    number(EaField::bonus, totals.value(EaTotal::bonus));
    number(EaField::income_tax, totals.value(EaTotal::itax));
    number(EaField::epf, totals.value(EaTotal::epf));
    number(EaField::socso, totals.value(EaTotal::socso));
    text(EaField::officer_name, in.officer_name);
    text(EaField::officer_position, in.officer_position);
    text(EaField::company_name, company.store_name);
    text(EaField::company_address, company.address);
    text(EaField::date, in.date);
    text(EaField::employer_phone, in.employer_phone);
}

} // namespace ems::reports
