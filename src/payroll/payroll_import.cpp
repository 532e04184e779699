#include "payroll/payroll_import.h"

namespace ems::payroll {

const TableImport& payroll_import() {
    static const TableImport spec = [] {
        TableImport s{"emp_payroll", shared_import_columns()};
        s.code_column = "e_id";
        s.columns.insert(s.columns.end(), {{"month", "month"},
                                           {"year", "year"},
                                           {"net_salary", "net_salary"},
                                           {"noschild", "txt1"}});
        return s;
    }();
    return spec;
}

} // namespace ems::payroll
