#include "payroll/deduction_queries.h"

namespace ems::payroll {

namespace {

std::vector<ReportColumn> columns_of(ReportColumn registration,
                                     const std::vector<ReportColumn>& amounts) {
    std::vector<ReportColumn> out = {
        std::move(registration),
        {{"proof_id", "IC", 90}, "emp_salary.proof_id"},
        {{"name", "Name", 100}, "emp_salary.name"},
        {{"basic_salary", "SALARY", 100}, "emp_payroll.basic_salary"},
    };
    out.insert(out.end(), amounts.begin(), amounts.end());
    return out;
}

ReportColumn employer(const std::string& id) {
    return {{id, "Employer Contribution", 100}, "emp_payroll." + id};
}
ReportColumn employee(const std::string& id, const std::string& heading = "Employee Deduction") {
    return {{id, heading, 100}, "emp_payroll." + id};
}

std::string select_part(const DeductionReportSpec& spec) {
    // Written as the reports have always echoed it.
    std::string out = "SELECT ";
    for (size_t i = 0; i < spec.columns.size(); ++i) {
        if (i > 0)
            out += i < 3 ? ", " : ",";
        out += spec.columns[i].source;
    }
    return out + " FROM emp_payroll LEFT JOIN emp_salary ON emp_payroll.e_id = emp_salary.e_id";
}

} // namespace

const DeductionReportSpec& epf_report() {
    static const DeductionReportSpec spec{"EPF Deduction Report",
                                          columns_of({{"epfno", "EPF No", 50}, "emp_salary.epfno"},
                                                     {employer("epfempr"), employee("epf")})};
    return spec;
}

const DeductionReportSpec& socso_report() {
    static const DeductionReportSpec spec{
        "SOCSO Deduction Report", columns_of({{"soscono", "SOCSO No", 50}, "emp_salary.soscono"},
                                             {employer("socsoempr"), employee("socso")})};
    return spec;
}

const DeductionReportSpec& sip_report() {
    // SIP is registered under the employee's SOCSO number.
    static const DeductionReportSpec spec{
        "SIP Deduction Report", columns_of({{"soscono", "SOCSO No", 50}, "emp_salary.soscono"},
                                           {employer("sipempr"), employee("sip")})};
    return spec;
}

const DeductionReportSpec& itax_report() {
    static const DeductionReportSpec spec{
        "Tax Deduction Report", columns_of({{"itaxno", "ITAX No", 50}, "emp_salary.itaxno"},
                                           {employee("itax", "Monthly Tax Deduction")})};
    return spec;
}

const std::vector<SearchOption>& report_search_options() {
    static const std::vector<SearchOption> options = {{"Name", "emp_payroll.name"},
                                                      {"Month", "emp_payroll.month"}};
    return options;
}

std::string report_listing_sql(const DeductionReportSpec& spec) {
    return select_part(spec) + ";";
}

std::string report_search_sql(const DeductionReportSpec& spec, const std::string& column) {
    return select_part(spec) + " WHERE " + like_condition(column) + " AND " +
           like_condition("emp_payroll.year") + ";";
}

} // namespace ems::payroll
