#pragma once
// What an e-payslip says of its employee and company beyond the payroll row's amounts, read
// once per run, and the rule that turns one stored payroll row into the slip's facts or into
// the reason it is to be mended first.
#include "epayslips/payslip_layout.h"
#include "payslip/slip.h"
#include "statutory/identity.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace ems::epayslips {

// An employee as the slips need them: the master row, the statutory profile's passport and
// country, the details' bank, account and e-mail for payslips.
struct Person {
    int rows = 0; // employee rows holding the code
    std::string name, designation, hr_location, proof_id, epfno, soscono, itaxno, email;
    std::string passport, country;
    std::string bank, account_no, payslip_email;
    // The address e-payslips go to: the employee row's own, else the one of the details.
    std::string mail_to() const { return email.empty() ? payslip_email : email; }
};

std::map<std::string, Person> slip_people(SQLite::Database& db);

// The heading every slip shares.
struct Heading {
    std::string company, address, ssm_no, footer;
};
// The company row's name and address, the employer's SSM number and the footer text of the
// working directory's settings (payslip/footer; none unless set).
Heading slip_heading(SQLite::Database& db, const payslip::Company& company,
                     const std::filesystem::path& dir);

// A payroll row's own texts beside its amounts; NULL is an empty optional.
struct RowTexts {
    std::string code, month, year;
    std::optional<std::string> name, designation, hr_location, proof_id, epfno, soscono, itaxno;
    std::optional<std::string> net_salary, zakat;
};

struct SlipFacts {
    PayslipFacts facts;
    statutory::PersonId id;
};

// The facts of one slip: the row's own texts where stored, else the employee's; the amounts
// as read, the year to date and, for a Bonus slip, the month it is paid with. Refused, with the
// reason to mend: a Proof ID that is neither an IC number nor the profile's passport, a net
// salary not stored or not a number, and one that is not the gross less the deductions.
std::variant<SlipFacts, std::string> slip_facts(const RowTexts& row, const Person* person,
                                                const Heading& heading, const payslip::Amounts& a,
                                                const std::vector<Line>& year_to_date,
                                                const std::string& bonus_month,
                                                const std::string& pay_date);

// The password of a protected slip: the IC's digits, or the passport in capitals; empty with
// neither.
std::string slip_password(const statutory::PersonId& id);

} // namespace ems::epayslips
