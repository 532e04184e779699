#pragma once
// Which payroll rows the agency files take, read into the writers' records: one record per
// employee, its amounts the texts of every row summed. The identity numbers come from the
// employee master (emp_salary), where the clerk mends them, else from the payroll row.
#include "statutory/agency_files.h"
#include "statutory/contributions.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

namespace ems::statutory {

// The employer's numbers as the files write them: the statutory_employer row (empty when the
// table or the row is not there) and the company row of storeinfo. A name of its own: the
// employer frame's EmployerNumbers (statutory/employer.h) is another type.
struct AgencyEmployer {
    std::string lhdn_head_office;
    std::string perkeso_code;
    std::string ssm_no;
    std::string epf_employer_no;
    std::string lhdn_branch;  // storeinfo.no_majikan_e
    std::string company_name; // storeinfo.store_name
};

AgencyEmployer read_employer_numbers(SQLite::Database& db);

// A month's records. CP39 and EPF take the month's rows and the Bonus rows that belong to the
// month (months_of_rows: the month of the employee's Jan–Dec row of the year with the highest
// id below the Bonus row's); PERKESO takes the month's rows only, bonus not being wages for
// SOCSO and EIS. Every amount is read by the one stored-amount rule (stored_amount).
struct MonthRecords {
    std::vector<Cp39Employee> cp39;
    std::vector<PerkesoEmployee> perkeso;
    std::vector<EpfEmployee> epf;
    std::vector<Fault> faults; // profiles that cannot be read
    // The rows each file must not be written without mending: amounts that are not amounts,
    // profile fields the profile form refuses, and (CP39 and EPF, in every month of the year)
    // a Bonus row that belongs to no month, its PCB and EPF being in no month's file.
    std::vector<Fault> cp39_faults, perkeso_faults, epf_faults;
    int month_rows = 0; // rows of exactly the month
    int bonus_rows = 0; // Bonus rows that belong to it
};

// Which of the month's files the records are for: a file made alone builds only its own.
struct MonthFiles {
    bool cp39 = true, perkeso = true, epf = true;
};

// The rows are those whose year is stored as the year's digits ("2024"). The records of a file
// not asked for are left empty (with its faults); the profile faults and counts are the same.
MonthRecords select_month(SQLite::Database& db, YearMonth month, const WagesSettings& wages,
                          MonthFiles files = {});

// A year's CP8D records: every row of the year, Bonus rows included; gross is the sum of the
// remuneration columns (the monthly deduction's setting). `child_relief` is the relief for one
// child counted (categories 2 and 3).
struct YearRecords {
    std::vector<Cp8dEmployee> employees;
    std::vector<Fault> faults;
    // A Bonus row that belongs to no month is counted in its year all the same, and named here.
    std::vector<std::string> notices;
    int rows = 0;
};

YearRecords select_year(SQLite::Database& db, int year,
                        const std::vector<std::string>& remuneration, Sen child_relief);

// The 60th birthday as YYYY-MM-DD from the D.O.B (YYYY-MM-DD), else from the IC number's birth
// date (ic_birth_date, as the age of December of `year`); empty when neither gives a date. A 29
// February birthday falls on 28 February in a common year.
std::string sixtieth_birthday(const std::string& dob, const std::string& ic, int year);

} // namespace ems::statutory
