#include "epayslips/slip_facts.h"

#include "data/db.h"
#include "data/numtext.h"
#include "data/settings.h"
#include "statutory/employee_details.h"
#include "statutory/employer.h"
#include "statutory/profile_form.h"

#include <QSettings>

#include <cmath>

namespace ems::epayslips {

namespace {

bool table_exists(SQLite::Database& db, const char* name) {
    return !query(db, "select 1 from sqlite_master where type = 'table' and name = ?", {name})
                .empty();
}

std::string or_else(const std::optional<std::string>& own, const std::string& fallback) {
    return own && own->find_first_not_of(" \t") != std::string::npos ? *own : fallback;
}

long long sen_of(double v) {
    return std::llround(round2(v) * 100.0);
}

} // namespace

std::map<std::string, Person> slip_people(SQLite::Database& db) {
    std::map<std::string, Person> out;
    Records r = query(db, "select e_id, name, designation, hr_location, proof_id, epfno, soscono, "
                          "itaxno, email from emp_salary order by rowid");
    for (size_t i = 0; i < r.size(); ++i) {
        Person& p = out[r.text(i, 0)];
        if (p.rows++ > 0)
            continue; // the first row by rowid, as every other reader takes it
        std::string* fields[] = {&p.name,  &p.designation, &p.hr_location, &p.proof_id,
                                 &p.epfno, &p.soscono,     &p.itaxno,      &p.email};
        for (int c = 0; c < 8; ++c)
            *fields[c] = r.text(i, c + 1);
    }
    if (table_exists(db, "emp_statutory")) {
        Records s = query(db, "select e_id, passport_no, country_code from emp_statutory");
        for (size_t i = 0; i < s.size(); ++i) {
            auto it = out.find(s.text(i, 0));
            if (it == out.end())
                continue;
            it->second.passport = s.text(i, 1);
            it->second.country = s.text(i, 2);
        }
    }
    for (const auto& [code, d] : statutory::all_details(db)) {
        auto it = out.find(code);
        if (it == out.end())
            continue;
        it->second.bank = d.bank;
        it->second.account_no = d.account_no;
        it->second.payslip_email = d.payslip_email;
    }
    return out;
}

Heading slip_heading(SQLite::Database& db, const payslip::Company& company,
                     const std::filesystem::path& dir) {
    Heading h;
    h.company = company.name;
    h.address = company.address;
    h.ssm_no = statutory::read_employer(db).ssm_no;
    QSettings s(QString::fromStdString((dir / settings_file_name).string()), QSettings::IniFormat);
    h.footer = s.value(QStringLiteral("payslip/footer")).toString().toStdString();
    return h;
}

std::variant<SlipFacts, std::string> slip_facts(const RowTexts& row, const Person* person,
                                                const Heading& heading, const payslip::Amounts& a,
                                                const std::vector<Line>& year_to_date,
                                                const std::string& bonus_month,
                                                const std::string& pay_date) {
    static const Person nobody;
    const Person& p = person ? *person : nobody;
    auto read = statutory::person_id(or_else(row.proof_id, p.proof_id), p.passport, p.country);
    if (auto* bad = std::get_if<statutory::IdRefusal>(&read))
        return "the Proof ID " + bad->reason;
    SlipFacts out;
    out.id = std::get<statutory::PersonId>(read);
    PayslipFacts& f = out.facts;
    f.company = heading.company;
    f.company_address = heading.address;
    f.ssm_no = heading.ssm_no;
    f.footer = heading.footer;
    f.month = row.month;
    f.year = row.year;
    f.bonus_month = row.month == "Bonus" ? bonus_month : std::string();
    f.pay_date = pay_date;
    f.code = row.code;
    f.name = or_else(row.name, p.name);
    f.designation = or_else(row.designation, p.designation);
    f.department = or_else(row.hr_location, p.hr_location);
    f.id_label = out.id.label();
    f.id_number = out.id.shown();
    f.epf_no = or_else(row.epfno, p.epfno);
    f.socso_no = or_else(row.soscono, p.soscono);
    f.tax_no = or_else(row.itaxno, p.itaxno);
    f.bank = p.bank;
    f.account_masked =
        p.account_no.empty() ? std::string() : statutory::masked_account(p.account_no);
    PayAmounts pay;
    pay.salary = a.salary;
    pay.allowance = a.allowance;
    pay.overtime = a.overtime;
    pay.deduction = a.deduction;
    pay.epf = a.epf;
    pay.socso = a.socso;
    pay.eis = a.sip;
    pay.pcb = a.itax;
    pay.epf_employer = a.epfempr;
    pay.socso_employer = a.socsoempr;
    pay.eis_employer = a.sipempr;
    set_amounts(f, pay, row.month == "Bonus");
    f.net = payslip::net_salary(a);
    f.year_to_date = year_to_date;
    if (row.zakat && !row.zakat->empty()) {
        const auto z = parse_amount(*row.zakat);
        if (!z)
            return "the zakat '" + *row.zakat + "' is not a number";
        f.zakat = *z;
    }
    if (!row.net_salary || row.net_salary->empty())
        return std::string("no net salary is stored to check the slip against");
    const auto stored = parse_amount(*row.net_salary);
    if (!stored)
        return "the stored net salary '" + *row.net_salary + "' is not a number";
    if (!std::isfinite(f.net) || std::fabs(f.net) >= 9.0e15)
        return std::string("the net salary is beyond the range of numbers");
    if (sen_of(*stored) != sen_of(f.net))
        return "the gross " + grouped_money_text(f.gross) + " less the deductions " +
               grouped_money_text(f.total_deductions) + " is " + grouped_money_text(f.net) +
               ", not the stored net salary " + grouped_money_text(*stored) +
               "; mend the payroll row";
    return out;
}

std::string slip_password(const statutory::PersonId& id) {
    using Kind = statutory::PersonId::Kind;
    if (id.kind == Kind::ic)
        return id.ic;
    std::string p;
    if (id.kind == Kind::passport)
        for (char c : id.passport)
            p += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return p;
}

} // namespace ems::epayslips
