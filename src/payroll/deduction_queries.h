#pragma once
// The deduction reports' columns and queries, without any widget. The four reports differ only
// in their title and the columns below.
#include "data/search.h"
#include "payroll/payroll_register.h"

#include <string>
#include <vector>

namespace ems::payroll {

struct ReportColumn {
    ColumnSpec shown;
    std::string source; // table-qualified column the query selects
};

struct DeductionReportSpec {
    std::string title;
    std::vector<ReportColumn> columns;
};

const DeductionReportSpec& epf_report();
const DeductionReportSpec& socso_report();
const DeductionReportSpec& sip_report();
const DeductionReportSpec& itax_report();

// "Name" searches the name stored on the payroll row, not the master's.
const std::vector<SearchOption>& report_search_options();

// Every payroll row, joined to its employee (if any).
std::string report_listing_sql(const DeductionReportSpec& spec);
// The payroll rows whose `column` and year contain two bound texts.
std::string report_search_sql(const DeductionReportSpec& spec, const std::string& column);

} // namespace ems::payroll
