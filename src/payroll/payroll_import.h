#pragma once
// The payroll import: fills an empty payroll history from a CSV file of the other payroll
// program, with the employee file's columns and the month, year and net salary of each row.
#include "data/table_import.h"

namespace ems::payroll {

inline constexpr const char* msg_payroll_exist = "Payroll already exist, can not import";
inline constexpr const char* msg_payroll_imported = "Payroll imported Successfully";

// The 25 header names and the emp_payroll columns they fill, in the order of the insert.
const TableImport& payroll_import();

} // namespace ems::payroll
