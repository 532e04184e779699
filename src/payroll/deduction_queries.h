#pragma once
// The deduction reports' columns and queries, without any widget. The four reports differ only
// in their title and the columns below.
#include "data/search.h"
#include "payroll/payroll_register.h"

#include <string>
#include <vector>

namespace ems::payroll {

struct ReportColumn {
    ColumnDef shown;
    std::string source; // table-qualified column the query selects
};

struct ReportDefinition {
    std::string title;
    std::vector<ReportColumn> columns;
};

const ReportDefinition& epf_report();
const ReportDefinition& socso_report();
const ReportDefinition& sip_report();
const ReportDefinition& itax_report();

// "Name" searches the name stored on the payroll row, not the master's.
const std::vector<SearchOption>& report_search_options();

// Every payroll row, joined to its employee (if any).
std::string report_listing_sql(const ReportDefinition& report);
// The payroll rows whose `column` and year contain two bound texts.
std::string report_search_sql(const ReportDefinition& report, const std::string& column);

} // namespace ems::payroll
