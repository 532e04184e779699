#include "statutory/employee_details.h"

#include "data/audit.h"
#include "statutory/contributions.h"

#include <algorithm>

namespace ems::statutory {

const std::vector<std::string>& bank_names() {
    // The licensed commercial and Islamic banks that pay salaries, by the name staff know.
    static const std::vector<std::string> v = {"Affin Bank",    "Agrobank",
                                               "Al Rajhi Bank", "Alliance Bank",
                                               "AmBank",        "Bank Islam",
                                               "Bank Muamalat", "Bank Rakyat",
                                               "BSN",           "CIMB Bank",
                                               "Citibank",      "Hong Leong Bank",
                                               "HSBC Bank",     "Kuwait Finance House",
                                               "Maybank",       "MBSB Bank",
                                               "OCBC Bank",     "Public Bank",
                                               "RHB Bank",      "Standard Chartered",
                                               "UOB Bank"};
    return v;
}

namespace {

bool table_exists(SQLite::Database& db, const char* name) {
    return !query(db, "select 1 from sqlite_master where type = 'table' and name = ?", {name})
                .empty();
}

std::optional<std::string> account_refusal(const std::string& a) {
    int digits = 0;
    for (char c : a) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c != ' ' && c != '-')
            return "Account No. '" + a + "' may hold only digits, blanks and '-'";
    }
    if (!a.empty() && (digits < 5 || digits > 20))
        return "Account No. '" + a + "' must have 5 to 20 digits";
    return std::nullopt;
}

} // namespace

std::optional<std::string> details_refusal(const EmployeeDetails& d) {
    if (!d.dob.empty()) {
        // The same reading the age rule gives the D.O.B, so what is saved is what it uses.
        if (d.dob.size() != 10 || !parse_dob(d.dob))
            return "D.O.B '" + d.dob + "' is not a date as YYYY-MM-DD";
    }
    const std::string& e = d.payslip_email;
    if (!e.empty()) {
        const size_t at = e.find('@');
        const bool blank =
            std::any_of(e.begin(), e.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
        if (at == std::string::npos || at == 0 || at + 1 == e.size() || blank)
            return "E-mail for payslips '" + e + "' is not an e-mail address";
    }
    if (!d.bank.empty() &&
        std::find(bank_names().begin(), bank_names().end(), d.bank) == bank_names().end())
        return "Bank '" + d.bank + "' is not one of the list";
    if (auto why = account_refusal(d.account_no))
        return why;
    if (!d.account_no.empty() && d.bank.empty())
        return "Bank must be chosen for the account number";
    if (!d.bank.empty() && d.account_no.empty())
        return "Account No. is required with a bank";
    return std::nullopt;
}

std::optional<EmployeeDetails> stored_details(SQLite::Database& db, const std::string& e_id) {
    Records r =
        query(db, "select dob from emp_salary where e_id = ? order by rowid limit 1", {e_id});
    if (r.empty())
        return std::nullopt;
    EmployeeDetails d;
    d.e_id = e_id;
    d.dob = r.text(0, 0);
    if (table_exists(db, details_table)) {
        Records s = query(
            db, "select payslip_email, bank, account_no from emp_details where e_id = ?", {e_id});
        if (!s.empty()) {
            d.payslip_email = s.text(0, 0);
            d.bank = s.text(0, 1);
            d.account_no = s.text(0, 2);
        }
    }
    return d;
}

std::map<std::string, EmployeeDetails> all_details(SQLite::Database& db) {
    std::map<std::string, EmployeeDetails> out;
    if (!table_exists(db, details_table))
        return out;
    Records s = query(db, "select e_id, payslip_email, bank, account_no from emp_details");
    for (size_t i = 0; i < s.size(); ++i) {
        EmployeeDetails& d = out[s.text(i, 0)];
        d.e_id = s.text(i, 0);
        d.payslip_email = s.text(i, 1);
        d.bank = s.text(i, 2);
        d.account_no = s.text(i, 3);
    }
    return out;
}

std::optional<std::string> save_details(SQLite::Database& db, const EmployeeDetails& d,
                                        const Session& session) {
    if (d.e_id.empty())
        return std::string("Employee Code must be required");
    if (auto refusal = details_refusal(d))
        return refusal;
    audit::Action tx(db, session, "Statutory / Save details");
    if (!table_exists(db, details_table))
        return std::string("The database has no emp_details table yet: run ems-setup DIR "
                           "--upgrade first");
    const Records rows = query(db, "select count(*) from emp_salary where e_id = ?", {d.e_id});
    const std::string held = rows.text(0, 0);
    if (held == "0")
        return std::string("Invalid Employee Code");
    if (held != "1")
        return "The code " + d.e_id + " is held by " + held +
               " employee rows; it must be made unique first";
    tx.watch("emp_salary", "e_id = ?", {d.e_id});
    tx.watch("emp_details", "e_id = ?", {d.e_id});
    execute(db, "update emp_salary set dob = ? where e_id = ?", {d.dob, d.e_id});
    execute(db,
            "insert into emp_details (e_id, payslip_email, bank, account_no) values (?, ?, ?, ?) "
            "on conflict (e_id) do update set payslip_email = excluded.payslip_email, "
            "bank = excluded.bank, account_no = excluded.account_no",
            {d.e_id, d.payslip_email, d.bank, d.account_no});
    tx.commit();
    return std::nullopt;
}

std::string masked_account(const std::string& account_no) {
    std::string digits;
    for (char c : account_no)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.size() <= 4)
        return std::string(digits.size(), '*');
    return std::string(digits.size() - 4, '*') + digits.substr(digits.size() - 4);
}

} // namespace ems::statutory
