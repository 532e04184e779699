#include "statutory/employer.h"

#include "data/audit.h"
#include "data/trim.h"

#include <SQLiteCpp/Transaction.h>

#include <algorithm>

namespace ems::statutory {

namespace {
bool employer_table_exists(SQLite::Database& db) {
    return !query(db, "select 1 from sqlite_master where type = 'table' and "
                      "name = 'statutory_employer'")
                .empty();
}
} // namespace

EmployerNumbers read_employer(SQLite::Database& db) {
    EmployerNumbers e;
    if (!employer_table_exists(db))
        return e;
    Records r = query(db, "select lhdn_employer_no, perkeso_employer_code, ssm_no, "
                          "epf_employer_no, under_five_employees from statutory_employer "
                          "where id = 1");
    if (r.empty())
        return e;
    e.lhdn_employer_no = r.text(0, 0);
    e.perkeso_employer_code = r.text(0, 1);
    e.ssm_no = r.text(0, 2);
    e.epf_employer_no = r.text(0, 3);
    e.under_five_employees = r.text(0, 4);
    return e;
}

bool under_five_employees(SQLite::Database& db) {
    return read_employer(db).under_five_employees == "Yes";
}

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool letter_or_digit(char c) {
    return digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The digits of a number written with spaces or dashes between them; none when anything else
// is there.
std::optional<std::string> digits_only(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (digit(c))
            out += c;
        else if (c != ' ' && c != '-')
            return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<std::string> employer_refusal(const EmployerNumbers& e) {
    // Each number in the form its agency's file takes it; empty is "not known yet" (the files
    // refuse a number they need that is missing). LHDN's employer number is "E" and its digits,
    // which the CP39 file fills with zeros to its 10-digit field (cp39_layouts), so at most 10.
    const std::string_view lhdn = trim(e.lhdn_employer_no);
    if (!lhdn.empty()) {
        const auto d = lhdn.front() == 'E' ? digits_only(lhdn.substr(1)) : std::nullopt;
        if (!d || d->empty() || d->size() > 10)
            return std::string("LHDN employer no.: type E and at most 10 digits, such as "
                               "E 1234567890");
    }
    // The PERKESO file carries the employer code in 12 characters of letters and digits.
    const std::string_view perkeso = trim(e.perkeso_employer_code);
    if (perkeso.size() > 12 || !std::all_of(perkeso.begin(), perkeso.end(), letter_or_digit))
        return std::string("PERKESO employer code: type its letters and digits, at most 12, "
                           "such as A3700012345X");
    // The EPF employer number is digits (the EPF file's name carries them).
    const std::string_view epf = trim(e.epf_employer_no);
    if (!epf.empty()) {
        const auto d = digits_only(epf);
        if (!d || d->empty())
            return std::string("EPF employer no.: type its digits, such as 012345678");
    }
    if (e.under_five_employees != "Yes" && e.under_five_employees != "No")
        return std::string("Fewer than five employees: choose Yes or No");
    return std::nullopt;
}

std::optional<std::string> save_employer(SQLite::Database& db, const EmployerNumbers& e,
                                         const Session& session) {
    if (auto refusal = employer_refusal(e))
        return refusal;
    audit::Action tx(db, session, "Statutory / Save employer");
    tx.watch("statutory_employer", "id = 1");
    execute(db,
            "insert into statutory_employer (id, lhdn_employer_no, perkeso_employer_code, "
            "ssm_no, epf_employer_no, under_five_employees) values (1, ?, ?, ?, ?, ?) "
            "on conflict (id) do update set lhdn_employer_no = excluded.lhdn_employer_no, "
            "perkeso_employer_code = excluded.perkeso_employer_code, ssm_no = excluded.ssm_no, "
            "epf_employer_no = excluded.epf_employer_no, "
            "under_five_employees = excluded.under_five_employees",
            {e.lhdn_employer_no, e.perkeso_employer_code, e.ssm_no, e.epf_employer_no,
             e.under_five_employees});
    tx.commit();
    return std::nullopt;
}

std::string branch_lhdn_number(SQLite::Database& db) {
    Records r = query(db, "select no_majikan_e from storeinfo limit 1");
    return r.empty() ? std::string() : r.text(0, 0);
}

} // namespace ems::statutory
