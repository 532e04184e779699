#include "payslip/slip.h"

#include "data/numtext.h"

#include <QDate>

#include <cmath>
#include <utility>
#include <vector>

namespace ems::payslip {

std::variant<Amounts, NotANumber> read_amounts(const SlipInputs& in) {
    Amounts a;
    const std::vector<std::pair<const std::string*, std::pair<double*, const char*>>> order = {
        {&in.epf, {&a.epf, "EPF employee share"}},
        {&in.epfempr, {&a.epfempr, "EPF employer share"}},
        {&in.socso, {&a.socso, "SOCSO employee share"}},
        {&in.socsoempr, {&a.socsoempr, "SOCSO employer share"}},
        {&in.sip, {&a.sip, "SIP employee share"}},
        {&in.sipempr, {&a.sipempr, "SIP employer share"}},
        {&in.itax, {&a.itax, "Income tax"}},
        {&in.overtime, {&a.overtime, "Overtime"}},
        {&in.salary, {&a.salary, "Salary"}},
        {&in.deduction, {&a.deduction, "Deduction"}},
        {&in.allowance, {&a.allowance, "Allowance"}},
    };
    for (const auto& [text, target] : order) {
        auto v = parse_amount(*text);
        // A text like 1e999 reads as infinity, which no amount can be.
        if (!v || !std::isfinite(*v))
            return NotANumber{target.second};
        *target.first = *v;
    }
    return a;
}

double net_salary(const Amounts& a) {
    double total_deduction = a.deduction + a.epf + a.socso + a.sip + a.itax;
    double addition = a.allowance + a.overtime;
    return round2((a.salary - total_deduction) + addition);
}

std::string slip_text(const Company& company, const SlipInputs& in, const Amounts& a,
                      const std::string& net_text, const std::string& date) {
    const std::string rule(22, '-');
    const std::string indent(4, ' ');
    std::string s;
    auto line = [&s](const std::string& text) { s += text + "\n"; };
    line(company.name);
    line(company.address);
    line(rule);
    line("Employee ID: " + in.code);
    line("Salary Of: " + in.month + "-" + in.year);
    line("Generated On: " + date);
    line(rule);
    line("Gross Salary: " + in.salary);
    line("Add:Allowance: " + in.allowance);
    line(indent + "Overtime: " + number_text(a.overtime));
    line("Less:Deduction: " + in.deduction);
    line(indent + "EPF: " + number_text(a.epf));
    line(indent + "SOCSO: " + number_text(a.socso));
    line(indent + "SIP: " + number_text(a.sip));
    line(indent + "I/Tax: " + number_text(a.itax));
    line("Net Salary: " + net_text);
    line(rule);
    line("This is computer");
    line("generated slip, not");
    line("required any signature");
    return s;
}

std::string sample_slip() {
    const std::string rule(40, '-');
    std::string s;
    for (const char* l : {"Orvalis", "www.orvalis.com.my", "support@orvalis.com.my"})
        s += std::string(l) + "\n";
    s += rule + "\n";
    s += "Employee ID\t\t:\n";
    s += "Salary Of\t\t:  Mon-YYYY\n";
    s += "Generated On\t\t:  DD-MM-YYYY\n";
    s += rule + "\n";
    s += "Total Days\t\t: DD\n";
    s += "Total Present\t\t: DD\n";
    s += "Total Absent\t\t: DD\n";
    s += "Convence\t\t:  Rm ----\n";
    s += "Medical\t\t:  Rm ----\n";
    s += "EPF\t\t:  Rm ----\n";
    s += "Gross Payment\t\t:  Rm -----\n";
    s += "Net Salary\t\t:  Rm ------\n";
    s += rule + "\n";
    s += "This is computer generated slip, not\n";
    s += "required any signature\n";
    return s;
}

std::string today_text() {
    return QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")).toStdString();
}

} // namespace ems::payslip
