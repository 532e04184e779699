#pragma once
// The facts of a stored payroll row that every reader shares, each worked out in one place: the
// month a row counts in, a stored amount in sen, money written as text and the birth date an
// identity card number gives. The payslip fill, the PCB history, the agency files, the month
// check, CP8D, the EA form and the e-payslips' year to date all call these, so that one stored
// row means the same to each of them.
#include "data/db.h"
#include "statutory/basics.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ems::statutory {

// ---- Money text ----------------------------------------------------------------------------

// Sen as ringgit with two decimals: 300050 -> "3000.50", -5 -> "-0.05".
std::string ringgit_text(Sen sen);

// ---- The month a payroll row counts in -------------------------------------------------------

// "Jan".."Dec" -> 1..12; anything else (also "Select" and "Bonus") -> nothing.
std::optional<int> month_number(std::string_view name);
// 1..12 -> "Jan".."Dec".
std::string month_name(int month);
// A month typed by hand ("jan", " BONUS") as the payslip window stores it ("Jan", "Bonus"):
// trimmed, letter case aside; nothing when it is no such month.
std::optional<std::string> stored_month_text(std::string_view typed);

// A year as typed or stored, four digits and nothing else ("2026"); nothing otherwise.
std::optional<int> year_number(std::string_view text);

// One stored payroll row of an employee's year, as the month rule needs it.
struct RowKey {
    std::int64_t id = 0;
    std::string month; // as stored: "Jan".."Dec", "Bonus", or anything else
};

struct RowMonth {
    int month = 0;      // 1..12; 0 for a Bonus row that belongs to no month, or another text
    bool bonus = false; // stored as "Bonus"
    // A Bonus row that belongs to a month: the id of the Jan..Dec row it follows.
    std::optional<std::int64_t> month_row;
    bool placed() const { return month != 0; }
};

// The month of each of one employee's rows of one year, in the order given (any order): a
// Jan..Dec row its own month; a Bonus row the month of the employee's Jan..Dec row of that year
// with the highest id below its own, none when there is no such row; any other month text none.
std::vector<RowMonth> months_of_rows(const std::vector<RowKey>& rows);
std::vector<RowMonth> months_of_rows(std::span<const RowKey> rows);

// The same for one row among them; the row need not be stored yet (a Bonus payslip not yet
// saved takes an id above every stored one).
RowMonth month_of_row(const std::vector<RowKey>& rows, const RowKey& row);

// What the rule above settles before it is applied, so that a job of one month fetches the
// amounts of only the rows that may count there (every row's id and month text still go to
// months_of_rows): a Jan..Dec row counts in its own month alone, a Bonus row in whichever
// month it follows, any other text in none.
bool may_count_in(std::string_view month_text, int month);
// The same for any month from January to `month`: the rows a year so far up to it may count.
bool may_count_up_to(std::string_view month_text, int month);

// The ids and month texts of an employee's rows of a year, by id.
std::vector<RowKey> stored_row_keys(SQLite::Database& db, const std::string& code,
                                    const std::string& year);

// What every reader says of a Bonus row that belongs to no month, naming it.
std::string bonus_without_month_text(const std::string& code, const std::string& year,
                                     std::int64_t id);

// ---- A stored amount -------------------------------------------------------------------------

// Why a stored amount text cannot be read, and the text as shown (control bytes escaped).
struct StoredAmountFault {
    std::string shown;
    std::string reason; // "has more than two decimal places", "is below zero", ...
};

// The one rule for an emp_payroll amount: NULL, and a text empty after trimming, are 0; a plain
// decimal of ringgit with at most two decimal places (zeros past them add nothing) is read
// exactly (a plus sign before it is allowed). Refused: a negative amount, more than two decimal
// places, an exponent, a value that is not finite, text that is no number, a blob that does not
// hold such a text, and an amount beyond any wage (more than 13 digits of ringgit).
std::variant<Sen, StoredAmountFault> read_stored_amount(const Value& value);
// The same on a cell's bytes where they lie (nothing for NULL), for the readers that keep a
// year's cells in one text.
std::variant<Sen, StoredAmountFault> read_stored_amount_view(std::optional<std::string_view> value);

// Where a stored amount lies, for the refusal that names it.
struct StoredPlace {
    std::string_view month; // the row's month text, "Mar" or "Bonus"
    std::string_view year;
    std::string_view column; // "itax"
};

// read_stored_amount, refused in words naming the row's month and year and the column.
Outcome<Sen> stored_amount(const Value& value, const StoredPlace& where);
Outcome<Sen> stored_amount_view(std::optional<std::string_view> value, const StoredPlace& where);

// ---- Birth dates ---------------------------------------------------------------------------

struct BirthDate {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const BirthDate&) const = default;
};

// A D.O.B as the master window stores it (YYYY-MM-DD, a real date), else nothing.
std::optional<BirthDate> parse_dob(std::string_view text);

// Age in a month: whole years completed before the month begins, so that a rate tied to an
// age changes from the month after the birthday.
int age_in_month(const BirthDate& birth, YearMonth month);

// The birth date an identity card number gives: of its twelve digits (written with or without
// dashes or spaces, nothing else), the first six as YYMMDD, in the latest century that makes
// the age in `at` 0 to 99; nothing when it is no such number or gives no real date.
std::optional<BirthDate> ic_birth_date(std::string_view ic, YearMonth at);

} // namespace ems::statutory

namespace ems::statutory {

// ---- Profile fields the agency files carry ---------------------------------------------------

// The statutory profile form's rules, which the files apply again to what they read: a country
// code is two letters or empty; a passport number letters and digits only, or empty. The
// refusal names the field; none when the value may be stored.
std::optional<std::string> country_code_refusal(std::string_view code);
std::optional<std::string> passport_refusal(std::string_view passport);

} // namespace ems::statutory
