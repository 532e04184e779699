#pragma once
// The employee import: fills an empty employee table from a CSV file of the other payroll
// program, with its 22 columns.
#include "data/table_import.h"

namespace ems::masterdata {

inline constexpr const char* msg_employees_exist = "Employee already exist, can not import";
inline constexpr const char* msg_employees_imported = "Employee imported Successfully";

// The header names and the emp_salary columns they fill, in the order of the insert.
const TableImport& employee_import();

} // namespace ems::masterdata
