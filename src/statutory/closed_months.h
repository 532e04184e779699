#pragma once
// Closed months: a month whose agency files were filed and salaries paid keeps its payroll rows
// as they were when it was closed. The one check every writer of a payroll row or of a month's
// claims calls inside its own transaction, the digest a closing records, and the digests of the
// agency files as they were at the closing.
#include "data/db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ems::statutory {

inline constexpr const char* closed_table = "month_closed";
inline constexpr const char* closed_file_table = "month_closed_file";

// Whether the database has the closed months' tables (a database of an older form has none and
// no month is closed in it).
bool closing_known(SQLite::Database& db);

struct Closing {
    std::string month, year; // "Mar", "2026"
    std::string closed_by, closed_at, rows_sha256, profiles_sha256;
};

// The closing of a month ("Jan".."Dec") and year, when it is closed.
std::optional<Closing> closing_of(SQLite::Database& db, const std::string& month,
                                  const std::string& year);
// Every closed month, by year and month.
std::vector<Closing> closings(SQLite::Database& db);

// "March 2026 is closed; reopen it in the Pay Run window to change it.", or with
// " (the Bonus counts in it)" after "is closed" for a Bonus payslip.
std::string closed_text(int month, int year, bool bonus);

// The ids of the payroll rows that count in a month: its own rows (month text exactly "Mar",
// year exactly "2026") and the Bonus rows of that year that the one Bonus-month rule places in
// it, by id.
std::vector<std::int64_t> month_row_ids(SQLite::Database& db, const std::string& month,
                                        const std::string& year);

// Lower-case hex SHA-256 of a month's payroll rows as a closing records it (rows_sha256). The
// bytes hashed, each field written as its byte length in decimal, ":" and its bytes: for each
// payroll row of the month (month_row_ids, by id): "emp_payroll", then for every column of the
// row in table order its name, its storage class ("null", "integer", "real", "text", "blob")
// and its value as SQLite gives it as text (empty for NULL); then "payroll_skbbk" and the row's
// record the same way, or "none".
std::string month_sha256(SQLite::Database& db, const std::string& month, const std::string& year);

// The same of what the agency files read beside those rows (profiles_sha256): for each employee
// code of the rows, in byte order, "emp_statutory" and the profile row (or "none"), and
// "emp_salary" with the columns the agency files read (e_id, name, proof_id, itaxno, epfno,
// soscono, dob, date_resigned) of every row holding the code, by rowid; then
// "statutory_employer" and its row (or "none"). Kept apart from the rows' digest: a profile
// changes in the program without reopening the month, and then only the files written again
// differ.
std::string profiles_sha256(SQLite::Database& db, const std::string& month,
                            const std::string& year);

// Lower-case hex SHA-256 of every row a statement picks, each written as month_sha256 writes a
// row ("none" for no row).
std::string rows_sha256(SQLite::Database& db, const std::string& sql,
                        const std::vector<Value>& values = {});

// The one check of a write: the refusal when the payroll row of `code` with that month text and
// year would count in a closed month, or nothing. A Jan..Dec month text counts in itself. For a
// "Bonus" text, `row_id` is the stored Bonus row written or removed; without one, the payslip
// window's save, which rewrites the year's stored Bonus rows of the code or adds one that counts
// after them. A removed Jan..Dec row (`removing`) also refuses when a Bonus row of the code
// would move out of or into a closed month. Nothing without the closed months' tables.
std::optional<std::string> closed_refusal(SQLite::Database& db, const std::string& code,
                                          const std::string& month_text,
                                          const std::string& year_text,
                                          std::optional<std::int64_t> row_id = {},
                                          bool removing = false);

// The same for a month's own figures (TP1 and benefits of month 1..12).
std::optional<std::string> closed_month_refusal(SQLite::Database& db, int month,
                                                const std::string& year_text);

// The same for figures of an employee's whole year (TP3), which the PCB of each of the year's
// payslips was worked with: the first closed month of the year holding a payroll row of `code`.
std::optional<std::string> closed_year_refusal(SQLite::Database& db, const std::string& code,
                                               const std::string& year_text);

// The digest of an agency file ("CP39 file") recorded when its month was closed, if any.
std::optional<std::string> closed_file_sha256(SQLite::Database& db, const std::string& month,
                                              const std::string& year, const std::string& file);
// What a file written again for a closed month says of its bytes: nothing when no digest was
// recorded or they are the same; else that they differ from the file at the closing.
std::optional<std::string> closed_file_difference(SQLite::Database& db, int month, int year,
                                                  const std::string& file,
                                                  const std::string& bytes);

} // namespace ems::statutory
