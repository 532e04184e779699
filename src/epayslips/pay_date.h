#pragma once
// The pay date of a month's payslips, as the Pay Run stores it for each month and year, so that
// the e-payslips of that month print the day the pay goes out rather than the day they were made.
#include "data/session.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>

namespace ems::epayslips {

inline constexpr const char* pay_date_table = "payrun_pay_date";

// A pay date as the slips print it: DD-MM-YYYY, a real date.
bool pay_date_valid(const std::string& date);

// The pay date stored for `month` (as typed: "jan" is "Jan"; "Bonus" the year's Bonus slips) and
// `year`; empty when none is stored or the database has no table for it yet.
std::string stored_pay_date(SQLite::Database& db, const std::string& month,
                            const std::string& year);

// Stores the pay date of a month and year (an empty date removes it) in one transaction with its
// audit record. Gives the refusal, nothing stored, of a month, year or date that is no such thing.
std::optional<std::string> save_pay_date(SQLite::Database& db, const Session& session,
                                         const std::string& month, const std::string& year,
                                         const std::string& date);

} // namespace ems::epayslips
