#pragma once
// What the Tools window shows of the tools' results, and the choices it offers, as plain
// functions: the window only draws them.
#include "check/check.h"
#include "epayslips/payment_list.h"
#include "epayslips/payslips.h"

#include <QDate>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ems::toolswindow {

// One line of the window's result list.
struct ResultRow {
    QString item;   // an employee code, a file, "finding", ...
    QString result; // "written", "sent", "refused", ...
    QString detail; // the reason, in the tool's own words
    bool operator==(const ResultRow&) const = default;
};

// "orvalis-YYYY-MM-DD.zip".
QString suggested_backup_name(const QDate& day);

// Where the backup's save dialog starts: the home directory, unless that is the working
// directory or inside it (an archive there is refused), then the working directory's parent.
std::filesystem::path backup_start_directory(const std::filesystem::path& workdir,
                                             const std::filesystem::path& home);

// The findings, notes and chain head of a check of the data.
std::vector<ResultRow> check_rows(const check::Report& report);

// One line per payroll row: written (or why not) and, when sending, what became of its mail.
std::vector<ResultRow> payslip_rows(const payslips::Result& result, bool sending);

// What a Make, Send or Resend is asked to do beside the slips themselves.
struct PayslipChoices {
    payslips::Options options;
    bool payment_list = false; // also the month's payment list, into the same folder
};

// An option of the e-payslips beyond month, year and folder: a checkbox, or an entry for text.
struct PayslipOption {
    QString label;
    bool text = false;   // an entry; else a checkbox
    QString placeholder; // for an entry
    // Sets the option from the control: a checkbox gives "1" when ticked, else "".
    std::function<void(PayslipChoices&, const QString& value)> apply;
    // The pay date's entry: its placeholder shows the date the Pay Run stored for the month.
    bool pay_date = false;
};
// Every option of ems-payslips that the window offers a control for, in their order.
const std::vector<PayslipOption>& payslip_options();

// The pay date's placeholder for a month and year: the Pay Run's stored date, which the slips
// print when the entry is left empty, or that they print today's date.
QString pay_date_placeholder(const std::filesystem::path& dir, const std::string& month,
                             const std::string& year);

// The rows of a payment list written beside the slips: its files and totals, then each
// employee left out with what to mend.
std::vector<ResultRow> payment_list_rows(const epayslips::PaymentList& list,
                                         const std::filesystem::path& outdir);

// "Mail goes to HOST:PORT over STARTTLS, signed in as USER, from FROM", or what is wrong with
// the mail settings of the working directory `dir`. Reads no password.
QString mail_settings_text(const std::filesystem::path& dir, bool* signs_in = nullptr);

// The codes whose slip for `month` and `year` is already recorded as sent (none without a
// trail).
std::vector<std::string> already_sent(const std::filesystem::path& dir, const std::string& month,
                                      const std::string& year);

} // namespace ems::toolswindow
