#pragma once
// A month's payslips as PDF files, one per payroll row, for sending by e-mail. No widgets; the
// PDF is drawn with Qt's PDF writer (epayslips/payslip_layout.h), which needs a
// QGuiApplication (offscreen will do).
#include "data/session.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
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
    // The server may have taken these (an earlier message never confirmed, or this run's):
    // not sent again by --send, only by --resend or --send --retry-unknown.
    std::vector<Skipped> unknown;
    std::string stopped; // why sending stopped before the end, if it did
};

struct Result {
    std::vector<std::string> written; // file names inside the output directory, in row order
    std::vector<Skipped> skipped;
    MailReport mail;
};

struct Options {
    bool replace = false; // replace PDFs of the same names already in the output directory
    bool protect = false; // encrypt each PDF, opened by the IC's digits or the passport
    bool send = false;    // e-mail each slip to its employee (needs the audit trail)
    bool resend = false;  // with send: send again what was sent before
    // With send: send again the messages whose outcome is unknown (the server may have taken
    // them), and only those of what was attempted before.
    bool retry_unknown = false;
    Session session; // who sends, as the audit trail records it
    // The pay date printed on the slips (dd-mm-yyyy); empty: the pay date the Pay Run stored
    // for the month (epayslips/pay_date.h), else today. Not part of what a slip says for
    // telling whether it changed since it was sent.
    std::string date;
    // A page after each slip with the working of its statutory figures (payslip_working.h).
    bool working = false;
    // The mail server's password, asked for by the window; unset: EMS_SMTP_PASSWORD.
    std::optional<std::string> mail_password;
    // Called before each message goes, with its code and place among the slips; false stops
    // sending there, every message sent so far recorded.
    std::function<bool(const std::string& code, size_t index, size_t count)> before_message;
    // For tests: called after the server's reply to a message and before its outcome is
    // recorded, where a run can be stopped.
    std::function<void(const std::string& code)> after_reply;
};

// The PDF's name for an employee code: the payslip file's name with ".pdf" for ".txt", so
// that a code never leads outside the directory.
std::string pdf_file_name(const std::string& code);

// Writes the payslip of every payroll row of `month` and `year` (matched exactly) of the
// working directory `dir` into `outdir`, each on one A4 page drawn from the row's stored
// figures, the employee's details and the company (epayslips/payslip_layout.h), with the pay
// date of the options. A row whose gross less its deductions is not its stored net salary, or
// whose Proof ID is neither an IC number nor the profile's passport, is skipped with the
// reason. Refuses, writing nothing, when there is no such row, no company row, a pay date that
// is no date, or (without `replace`) a file of one of the names in `outdir`. With
// `options.working`, the working of the row's statutory figures follows on the pages after.
Result write_payslips(const std::filesystem::path& dir, const std::string& month,
                      const std::string& year, const std::filesystem::path& outdir,
                      const Options& options = {});

// The digits of an identity card number, the password of a protected slip (a passport's is
// epayslips::slip_password).
std::string password_of(const std::string& proof_id);

// The command line "DIR MONTH YEAR OUTDIR [--replace] [--protect] [--working] [--send
// [--retry-unknown] | --resend] [--date DD-MM-YYYY]", or "DIR MONTH YEAR OUTDIR --payment-list
// [--replace]" for the month's payment list (epayslips/payment_list.h). Returns the exit status: 0
// every row has its PDF, 1 refused, failed or some rows skipped, 2 wrong usage.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same with the options given, printing the same summary.
int run_with(const std::filesystem::path& dir, const std::string& month, const std::string& year,
             const std::filesystem::path& outdir, const Options& options, std::ostream& out,
             std::ostream& err);

// ---- Sending (payslip_send.cpp): the month's slips one message after another, under a lock
// of its own so that two runs never send the same slip twice, each message's attempt recorded
// before its transfer and its outcome after, so that a message the server may have taken is
// never sent again unasked.

struct MailSettings;

// The lock file that a sending run holds in the working directory, apart from the directory's
// own lock (which a Save takes for a moment and a send would hold for minutes).
inline constexpr const char* send_lock_name = ".ems-send-lock";

// One slip ready to go: its PDF written, its address read.
struct Outgoing {
    std::string code;
    std::string file_name;
    std::string hash;
    std::string address;
    const std::string* pdf = nullptr;
};

// The attachment's name for an employee code: the PDF file's name, with every control
// character, quote and backslash written as %XX as the file name writes % and /, so that no
// code can end the MIME header it stands in.
std::string attachment_name(const std::string& code);

// Sends the slips through `settings` and fills `report`. Waits for the sending lock of `dir`
// first; what was sent, attempted or refused is read again inside it before each message.
void send_slips(const std::filesystem::path& dir, const std::string& month, const std::string& year,
                const std::vector<Outgoing>& slips, const MailSettings& settings,
                const Options& options, MailReport& report);

} // namespace ems::payslips
