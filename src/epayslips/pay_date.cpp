#include "epayslips/pay_date.h"

#include "data/audit.h"
#include "data/db.h"
#include "statutory/payroll_facts.h"

namespace ems::epayslips {

namespace {

std::string month_key(const std::string& typed) {
    return statutory::stored_month_text(typed).value_or(typed);
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

bool pay_date_valid(const std::string& d) {
    return d.size() == 10 && d[2] == '-' && d[5] == '-' &&
           statutory::parse_dob(d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2));
}

std::string stored_pay_date(SQLite::Database& db, const std::string& month,
                            const std::string& year) {
    if (!db.tableExists(pay_date_table))
        return {};
    const Records r = query(db, "select pay_date from payrun_pay_date where month = ? and year = ?",
                            {month_key(month), trimmed(year)});
    return r.empty() ? std::string() : r.text(0, 0);
}

std::optional<std::string> save_pay_date(SQLite::Database& db, const Session& session,
                                         const std::string& typed_month,
                                         const std::string& typed_year,
                                         const std::string& typed_date) {
    const std::string month = month_key(typed_month);
    const std::string year = trimmed(typed_year);
    const std::string date = trimmed(typed_date);
    if (month != "Bonus" && !statutory::month_number(month))
        return std::string("Choose a month from Jan to Dec, or Bonus.");
    if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string::npos)
        return std::string("Type the year in four digits.");
    if (!date.empty() && !pay_date_valid(date))
        return "The pay date \"" + date + "\" is not a date as DD-MM-YYYY.";
    audit::Action tx(db, session, "Pay Run / Pay date");
    if (!db.tableExists(pay_date_table))
        return std::string("The database has no payrun_pay_date table yet: run ems-setup DIR "
                           "--upgrade first");
    tx.watch(pay_date_table, "month = ? and year = ?", {month, year});
    if (date.empty())
        execute(db, "delete from payrun_pay_date where month = ? and year = ?", {month, year});
    else
        execute(db,
                "insert into payrun_pay_date (month, year, pay_date) values (?, ?, ?) "
                "on conflict (month, year) do update set pay_date = excluded.pay_date",
                {month, year, date});
    tx.commit();
    return std::nullopt;
}

} // namespace ems::epayslips
