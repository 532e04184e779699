#pragma once
// A fixture month (March 2024, with a Bonus row that belongs to it and one that belongs to
// February) and year for the agency files, and the files expected of it, built from field
// tables typed from the agencies' layouts.
#include <string>
#include <vector>

namespace ems::test {

// Writes the fixture into ems.db of the working directory: employees, payroll rows of 2023 and
// 2024, profiles, the employer's numbers.
void add_agency_fixture();

// One field of an expected fixed-width record: 1-based position, width, fill ('T' text
// left-justified with spaces, 'Z' number right-justified with zeros, 'S' number
// right-justified with spaces) and the value.
struct FieldSpec {
    int pos;
    int width;
    char fill;
    std::string value;
};

// The record the table describes; fails the test when the table has gaps, a value does not
// fit or the length differs.
std::string fixed_record(const std::vector<FieldSpec>& table, int length);

// One CP39 detail record and one PERKESO record of the fixture's employer, from their field
// tables.
std::string cp39_detail(const std::string& tax, const std::string& name, const std::string& ic,
                        const std::string& passport, const std::string& country,
                        const std::string& pcb, const std::string& code);
struct PerkesoLine {
    std::string id, name, wages, socso_er, socso_ee, eis_er, eis_ee;
    std::string skbbk = "0"; // version 2.0 only
};
// `version` "1.0" or "2.0"; `period` MMYYYY.
std::string perkeso_record(const std::string& version, const std::string& period,
                           const PerkesoLine& line);

// Records (without their line ends) of the files for March 2024, and of CP8D for 2024.
std::vector<std::string> expected_cp39_march();
std::vector<std::string> expected_perkeso_march(const std::string& version);
std::vector<std::string> expected_epf_march();
std::vector<std::string> expected_cp8d_2024();
std::string expected_cp8d_employer_2024();

// The file's records split at CR LF; fails the test when a record lacks its line end.
std::vector<std::string> crlf_lines(const std::string& bytes);

} // namespace ems::test
