#pragma once
// The files the agencies take (CP39 for LHDN's e-PCB, the SOCSO and EIS file for PERKESO, the
// EPF contribution file for KWSP, the CP8D text for e-Filing), written from plain records by the
// layout in force (agency_layouts.h). A writer checks every record before it writes a byte:
// when any field cannot be written as the layout asks, the file is refused whole and every
// fault is listed, so the clerk mends them all at once.
#include "statutory/agency_layouts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ems::statutory {

// One fault to mend: the employee code (empty for the employer's own numbers), the field and
// why it cannot be written.
struct Fault {
    std::string code;
    std::string field;
    std::string reason;
    bool operator==(const Fault&) const = default;
};

// The stored amount texts that add up to one figure (one per payroll row and column summed).
using Amounts = std::vector<std::string>;

struct AgencyFile {
    std::string bytes;                // empty when refused
    std::vector<Fault> refusals;      // every fault found; none when written
    std::vector<std::string> notices; // what the clerk should know of a written file
    int records = 0;                  // employee records written
};

// --- CP39 -----------------------------------------------------------------------------------

struct Cp39Employer {
    std::string head_office_no; // LHDN employer number of the head office ("E 1234567-08")
    std::string branch_no;      // the branch's (the company row's no_majikan_e)
};

struct Cp39Employee {
    std::string code;
    std::string name;
    std::string tax_no;
    std::string ic; // identity card number as stored
    std::string passport;
    std::string country;
    Amounts pcb;
};

// A detail record for every employee with PCB (or CP38) above zero, in the order given.
AgencyFile write_cp39(const Cp39Layout& layout, YearMonth month, const Cp39Employer& employer,
                      const std::vector<Cp39Employee>& employees);

// --- PERKESO (SOCSO and EIS) ----------------------------------------------------------------

struct PerkesoEmployer {
    std::string employer_code;
    std::string ssm_no;
};

struct PerkesoEmployee {
    std::string code;
    std::string name;
    std::string ic;
    std::string socso_no;
    std::string passport;
    Amounts wages;
    Amounts socso_employer;
    Amounts socso_employee;
    Amounts eis_employer;
    Amounts eis_employee;
    Amounts skbbk_employee{}; // the SKBBK parts of the stored SOCSO deductions
};

// By the layout in force on the day `made` (perkeso_layout_for); a layout without an SKBBK
// field leaves the share out, with a notice. `socso_employee` holds the first-category shares.
AgencyFile write_perkeso(FileDay made, YearMonth month, const PerkesoEmployer& employer,
                         const std::vector<PerkesoEmployee>& employees);

// --- EPF ------------------------------------------------------------------------------------

struct EpfEmployee {
    std::string code;
    std::string name;
    std::string member_no;
    std::string ic;
    std::string passport;
    Amounts wages;
    Amounts employer_share;
    Amounts employee_share;
};

AgencyFile write_epf(const EpfLayout& layout, const std::vector<EpfEmployee>& employees);

// --- CP8D -----------------------------------------------------------------------------------

struct Cp8dEmployer {
    std::string employer_no; // LHDN employer number of the head office
    std::string name;
};

struct Cp8dEmployee {
    std::string code;
    std::string name;
    std::string tax_no;
    std::string ic;
    std::string category;       // "1" | "2" | "3"
    std::string status;         // "1".."6"
    std::string end_date;       // retirement or end of contract, YYYY-MM-DD
    std::string tax_borne;      // "Yes" | "No"
    std::string children;       // "0".."99"
    long long child_relief = 0; // whole ringgit
    Amounts gross;
    Amounts epf;
    Amounts zakat;
    Amounts pcb;
    Amounts socso; // the employee's SOCSO and EIS
    // The year's stored TP1 claims and zakat, benefits in kind and accommodation, in sen.
    Sen benefits_in_kind = 0, accommodation = 0, tp1_relief = 0, tp1_zakat = 0;
    std::string passport{}; // the profile's: a Proof ID equal to it is no IC number
};

// The employees' file: a line for every employee with remuneration in the year.
AgencyFile write_cp8d(const Cp8dLayout& layout, const std::vector<Cp8dEmployee>& employees);
// The employer's file, Eno|Name|Year, for a submission outside e-Filing.
AgencyFile write_cp8d_employer(const Cp8dLayout& layout, int year, const Cp8dEmployer& employer);

// --- Pieces the row selection and the window share --------------------------------------------

// The digits of a number the agencies take as digits: a leading letter prefix ("E", "SG", "IG")
// and the separators blank, '-', '(', ')' and '/' are dropped; empty when anything else is
// there (letters inside the number).
std::optional<std::string> number_digits(std::string_view text);

// The file names the agencies' layouts give (or, where they give none, a plain one).
std::string cp39_file_name(const Cp39Employer& employer, YearMonth month);
std::string perkeso_file_name(YearMonth month);
std::string epf_file_name(const std::string& epf_employer_no, YearMonth month);
std::string cp8d_file_name(const std::string& employer_no, int year);
std::string cp8d_employer_file_name(const std::string& employer_no, int year);

// "CODE: field: reason" lines, one per refusal, for the message that lists them.
std::string refusal_lines(const std::vector<Fault>& refusals);

} // namespace ems::statutory
