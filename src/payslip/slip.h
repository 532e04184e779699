#pragma once
// Net salary and slip text of the payslip window, without any widget.
#include <optional>
#include <string>
#include <variant>

namespace ems::payslip {

// The figures as they stand in the window's fields, exactly as typed.
struct SlipInputs {
    std::string month, year, code;
    std::string salary, allowance, overtime, deduction;
    std::string epf, epfempr, socso, socsoempr, sip, sipempr, itax;
};

struct Amounts {
    double epf = 0, epfempr = 0, socso = 0, socsoempr = 0, sip = 0, sipempr = 0, itax = 0;
    double overtime = 0, salary = 0, deduction = 0, allowance = 0;
};

// The first field whose text is not a number, by the label the window shows for it.
struct NotANumber {
    std::string field;
};

// Reads the eleven amounts in the order the calculation needs them; the first text that is
// not a plain decimal number within the double range stops it.
std::variant<Amounts, NotANumber> read_amounts(const SlipInputs& in);

// (salary - (deduction + epf + socso + sip + itax)) + (allowance + overtime), in that order of
// additions, rounded to 2 decimal places. Amounts near the double range can make it infinite.
double net_salary(const Amounts& a);

struct Company {
    std::string name;
    std::string address;
};

// The slip text: the company heading, the employee and month, the figures and the footer,
// each line ending in a line break. `net_text` is the Net Salary field's text; `date` is
// today's date as DD-MM-YYYY.
std::string slip_text(const Company& company, const SlipInputs& in, const Amounts& a,
                      const std::string& net_text, const std::string& date);

// The sample slip shown before the first calculation.
std::string sample_slip();

// Today's local date as DD-MM-YYYY.
std::string today_text();

} // namespace ems::payslip
