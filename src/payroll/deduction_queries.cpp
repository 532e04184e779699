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

std::string select_part(const ReportDefinition& report) {
    // Written as the reports have always echoed it.
    std::string out = "SELECT ";
    for (size_t i = 0; i < report.columns.size(); ++i) {
        if (i > 0)
            out += i < 3 ? ", " : ",";
        out += report.columns[i].source;
    }
    return out + " FROM emp_payroll LEFT JOIN emp_salary ON emp_payroll.e_id = emp_salary.e_id";
}

} // namespace

const ReportDefinition& epf_report() {
    static const ReportDefinition report{"EPF Deduction Report",
                                         columns_of({{"epfno", "EPF No", 50}, "emp_salary.epfno"},
                                                    {employer("epfempr"), employee("epf")})};
    return report;
}

const ReportDefinition& socso_report() {
    static const ReportDefinition report{
        "SOCSO Deduction Report", columns_of({{"soscono", "SOCSO No", 50}, "emp_salary.soscono"},
                                             {employer("socsoempr"), employee("socso")})};
    return report;
}

const ReportDefinition& sip_report() {
    // SIP is registered under the employee's SOCSO number.
    static const ReportDefinition report{
        "SIP Deduction Report", columns_of({{"soscono", "SOCSO No", 50}, "emp_salary.soscono"},
                                           {employer("sipempr"), employee("sip")})};
    return report;
}

const ReportDefinition& itax_report() {
    static const ReportDefinition report{
        "Tax Deduction Report", columns_of({{"itaxno", "ITAX No", 50}, "emp_salary.itaxno"},
                                           {employee("itax", "Monthly Tax Deduction")})};
    return report;
}

const std::vector<SearchOption>& report_search_options() {
    static const std::vector<SearchOption> options = {{"Name", "emp_payroll.name"},
                                                      {"Month", "emp_payroll.month"}};
    return options;
}

std::string report_listing_sql(const ReportDefinition& report) {
    return select_part(report) + ";";
}

std::string report_search_sql(const ReportDefinition& report, const std::string& column) {
    return select_part(report) + " WHERE " + like_condition(column) + " AND " +
           like_condition("emp_payroll.year") + ";";
}

} // namespace ems::payroll
