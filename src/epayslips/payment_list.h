#pragma once
// The month's payment list: the net pay of each payroll row of a month (or of the year's Bonus
// rows) with the bank account it goes to, totals by bank and a check line, for keying into or
// uploading to the bank's bulk-payment screen. Banks publish no common format: the list is a
// CSV and an xlsx workbook whose columns the bank's upload screen is told how to read.
#include "statutory/basics.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace ems::epayslips {

class PaymentListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PaymentLine {
    std::string code, name, id_number, bank, account;
    statutory::Sen amount = 0;
};

struct BankTotal {
    std::string bank;
    long long count = 0;
    statutory::Sen amount = 0;
};

// A payroll row left out of the list, and what to mend.
struct PaymentMend {
    std::string code, reason;
};

struct PaymentList {
    std::string month, year;
    std::vector<PaymentLine> lines; // in payroll row order
    std::vector<BankTotal> banks;   // by bank name
    long long count = 0;
    statutory::Sen total = 0;
    std::vector<PaymentMend> to_mend;
};

// The payroll rows of `month` and `year` (matched exactly; "Bonus" gives the year's Bonus rows,
// a list of their own) paid by their stored net salary. Listed to mend instead of paid: a row
// without a net salary that reads as an amount, a net pay of zero or below, an employee without
// a bank and account number (the details window), a code held by several employee rows, a
// second row of the same code in a month, a Proof ID that is neither an IC number nor the
// profile's passport.
PaymentList payment_list(SQLite::Database& db, const std::string& month, const std::string& year);

// The table both files hold: the header, a line per payment, then after an empty row the total
// of each bank and the check line (count and sum). Amounts as 1320.00.
std::vector<std::vector<std::string>> payment_rows(const PaymentList& list);

// The table as CSV (RFC 4180, CR LF). A cell that a spreadsheet would read as a formula (it
// begins with = + - @) is written with a leading apostrophe.
std::string payment_csv(const PaymentList& list);

// The files' names in `outdir`: payment_list_MONTH_YEAR.csv and .xlsx.
std::filesystem::path payment_csv_path(const std::filesystem::path& outdir,
                                       const std::string& month, const std::string& year);
std::filesystem::path payment_xlsx_path(const std::filesystem::path& outdir,
                                        const std::string& month, const std::string& year);

// The one call of the Pay Run window and of ems-payslips --payment-list: reads the working
// directory `dir`'s database, writes both files into `outdir` (0600: they hold whole account
// numbers), each through a temporary file, the CSV put in place only once the workbook is.
// Refuses, writing nothing, a month without rows or a month whose every row is to mend, and
// (without `replace`) files of the same names. Gives the list written.
PaymentList write_payment_list(const std::filesystem::path& dir, const std::string& month,
                               const std::string& year, const std::filesystem::path& outdir,
                               bool replace = false);

// ems-payslips DIR MONTH YEAR OUTDIR --payment-list [--replace]: the summary on `out`, the rows
// to mend on `err`; 0 when every row is paid, 1 when some are to mend or it was refused.
int run_payment_list(const std::filesystem::path& dir, const std::string& month,
                     const std::string& year, const std::filesystem::path& outdir, bool replace,
                     std::ostream& out, std::ostream& err);

} // namespace ems::epayslips
