#pragma once
// A month's payslips as PDF files, one per payroll row, for sending by e-mail. No widgets; the
// PDF is drawn with Qt's PDF writer, which needs a QGuiApplication (offscreen will do).
#include "data/session.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace ems::payslips {

// Refusals (no rows, no company row, files in the way) and failures; the message says what
// was written, if anything.
class PayslipsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A payroll row that got no PDF, and why.
struct Skipped {
    std::string code;
    std::string reason;
};

// What became of the e-mail of each slip written, when sending.
struct MailReport {
    std::vector<std::string> sent;         // codes
    std::vector<std::string> already_sent; // codes sent before with the same content
    std::vector<Skipped> skipped;          // no address, no usable address
    std::vector<Skipped> changed;          // sent before, content changed since: --resend
    std::vector<Skipped> failed;           // the server's own reply
    std::string stopped;                   // why sending stopped before the end, if it did
};

struct Result {
    std::vector<std::string> written; // file names inside the output directory, in row order
    std::vector<Skipped> skipped;
    MailReport mail;
};

struct Options {
    bool replace = false; // replace PDFs of the same names already in the output directory
    bool protect = false; // encrypt each PDF, opened by the digits of the row's proof_id
    bool send = false;    // e-mail each slip to its employee (needs the audit trail)
    bool resend = false;  // with send: send again what was sent before
    Session session;      // who sends, as the audit trail records it
    // The slips' "Generated On" date (dd-mm-yyyy); empty: today. Not part of what a slip says
    // for telling whether it changed since it was sent.
    std::string date;
    // A page after each slip with the working of its statutory figures (payslip_working.h).
    bool working = false;
};

// The PDF's name for an employee code: the payslip file's name with ".pdf" for ".txt", so
// that a code never leads outside the directory.
std::string pdf_file_name(const std::string& code);

// The slip text on A5 pages, one text line per PDF line, in a monospaced font made as large
// as the longest line and the number of lines allow (legible at 6 points and up); a working,
// when given, on the pages after it.
QByteArray slip_pdf(const std::string& text, const QString& title, const std::string& working = {});

// Writes the slip of every payroll row of `month` and `year` (matched exactly) of the working
// directory `dir` into `outdir`, each as Calculate builds it from the row's stored figures,
// headed by the company row and dated today. Refuses, writing nothing, when there is no such
// row, no company row, or (without `replace`) a file of one of the names in `outdir`.
Result write_payslips(const std::filesystem::path& dir, const std::string& month,
                      const std::string& year, const std::filesystem::path& outdir,
                      const Options& options = {});

// The digits of an identity card number, the password of a protected slip.
std::string password_of(const std::string& proof_id);

// The command line "DIR MONTH YEAR OUTDIR [--replace] [--protect] [--working] [--send |
// --resend]". Returns the
// exit status: 0 every row has its PDF, 1 refused, failed or some rows skipped, 2 wrong usage.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same with the options given, printing the same summary.
int run_with(const std::filesystem::path& dir, const std::string& month, const std::string& year,
             const std::filesystem::path& outdir, const Options& options, std::ostream& out,
             std::ostream& err);

} // namespace ems::payslips
