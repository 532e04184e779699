#pragma once
// Column orders of ems.db. Several windows read whole rows and pick values by position, so the
// physical order of user, emp_salary and storeinfo is part of the file format.
#include <string>
#include <vector>

namespace ems::tables {

// The 38 columns of emp_salary in their physical order (txt1 follows them).
const std::vector<std::string>& emp_salary_columns();
const std::vector<std::string>& user_columns();
const std::vector<std::string>& storeinfo_columns();
// The payroll row's columns besides id: those of emp_salary, then txt1.
const std::vector<std::string>& emp_payroll_columns();

} // namespace ems::tables
