#include "masterdata/employee_import.h"

namespace ems::masterdata {

const TableImport& employee_import() {
    static const TableImport spec = [] {
        TableImport s{"emp_salary", shared_import_columns()};
        s.code_column = "e_id";
        s.columns.push_back({"noschild", "txt1"});
        return s;
    }();
    return spec;
}

} // namespace ems::masterdata
