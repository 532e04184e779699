#include "payroll/payroll_import.h"

#include "statutory/skbbk.h"

namespace ems::payroll {

const TableImport& payroll_import() {
    static const TableImport spec = [] {
        TableImport s{"emp_payroll", shared_import_columns()};
        s.code_column = "e_id";
        s.columns.insert(s.columns.end(), {{"month", "month"},
                                           {"year", "year"},
                                           {"net_salary", "net_salary"},
                                           {"noschild", "txt1"}});
        // The SKBBK splits of rows deleted before: the imported rows take their ids again.
        s.records_beside = {statutory::split_table};
        return s;
    }();
    return spec;
}

} // namespace ems::payroll
