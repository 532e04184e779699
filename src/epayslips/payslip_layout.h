#pragma once
// The e-payslip as a payslip: what it shows (PayslipFacts, read from the stored payroll row,
// the employee's details and the company) and its drawing on one A4 portrait page with
// QPdfWriter, in black on white so that it prints the same on any printer. Drawing needs a
// QGuiApplication (offscreen will do).
#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ems::epayslips {

// One labelled amount of the slip.
struct Line {
    std::string label;
    double amount = 0;
};

struct PayslipFacts {
    // Header.
    std::string company, company_address, ssm_no;
    std::string month, year; // as stored: "Mar", "Bonus"
    // For a Bonus slip, the month it is paid with ("Mar"); empty when it belongs to none.
    std::string bonus_month;
    std::string pay_date; // dd-mm-yyyy
    // The employee.
    std::string name, code, designation, department;
    std::string id_label, id_number; // "IC No." / "Passport No." and the number
    std::string epf_no, socso_no, tax_no;
    std::string bank, account_masked;
    // Earnings and deductions in the order shown; earnings of zero are left out when drawn.
    std::vector<Line> earnings, deductions;
    double gross = 0, total_deductions = 0, net = 0;
    double zakat = 0;           // counted against PCB, not among the deductions above
    std::vector<Line> employer; // EPF, SOCSO, EIS: paid by the employer, not deducted
    std::vector<Line> year_to_date;
    std::string footer; // the company's footer text, if its settings give one
};

// The earnings and deduction lines with their labels as the slip prints them, from the stored
// amounts of a payroll row, with the gross and the total deductions; the net is the caller's,
// by the net salary's own rule, which subtracts exactly these deductions (other deduction, EPF,
// SOCSO, EIS and PCB) from the salary and adds the allowance and overtime.
struct PayAmounts {
    double salary = 0, allowance = 0, overtime = 0; // a Bonus slip's salary is the bonus
    double deduction = 0, epf = 0, socso = 0, eis = 0, pcb = 0;
    double epf_employer = 0, socso_employer = 0, eis_employer = 0;
};
void set_amounts(PayslipFacts& facts, const PayAmounts& a, bool bonus_slip);

// The period as printed: "March 2024", or "Bonus 2024 (paid with March 2024)".
std::string period_text(const PayslipFacts& facts);

// Every field of the slip, each with its length, for telling whether a slip changed since it
// was sent: the pay date aside, as it is the day of the run unless given.
std::string facts_bytes(const PayslipFacts& facts);

// The slip on one A4 portrait page; a working, when given, on the pages after it
// (payslip_working.h).
QByteArray payslip_pdf(const PayslipFacts& facts, const QString& title,
                       const std::string& working = {});

} // namespace ems::epayslips
