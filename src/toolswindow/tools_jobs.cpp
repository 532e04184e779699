#include "toolswindow/tools_jobs.h"

#include "data/db.h"
#include "epayslips/pay_date.h"
#include "epayslips/payslip_mail.h"
#include "epayslips/payslip_sent.h"
#include "statutory/payroll_facts.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <map>

namespace ems::toolswindow {

namespace fs = std::filesystem;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

bool inside_or_same(const fs::path& p, const fs::path& dir) {
    const fs::path a = fs::weakly_canonical(p), d = fs::weakly_canonical(dir);
    const auto [di, ai] = std::mismatch(d.begin(), d.end(), a.begin(), a.end());
    return di == d.end() || (di->empty() && std::next(di) == d.end());
}

} // namespace

QString suggested_backup_name(const QDate& day) {
    return QStringLiteral("orvalis-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".zip");
}

fs::path backup_start_directory(const fs::path& workdir, const fs::path& home) {
    if (!home.empty() && !inside_or_same(home, workdir))
        return home;
    return fs::weakly_canonical(workdir).parent_path();
}

std::vector<ResultRow> check_rows(const check::Report& report) {
    std::vector<ResultRow> rows;
    for (const auto& f : report.findings)
        rows.push_back({QStringLiteral("finding"), QStringLiteral("to look into"), qs(f)});
    for (const auto& n : report.notes)
        rows.push_back({QStringLiteral("note"), QStringLiteral("normal"), qs(n)});
    if (report.chain_head)
        rows.push_back({QStringLiteral("chain head"), QString(), qs(*report.chain_head)});
    if (report.findings.empty())
        rows.push_back(
            {QStringLiteral("the data"), QStringLiteral("sound"), QStringLiteral("no findings")});
    return rows;
}

std::vector<ResultRow> payslip_rows(const payslips::Result& r, bool sending) {
    std::vector<ResultRow> rows;
    const auto code_text = [](const std::string& code) {
        return code.empty() ? QStringLiteral("(no employee code)") : qs(code);
    };
    // What became of each code's mail; a written slip without one was not up for sending.
    std::map<std::string, ResultRow> mail;
    if (sending) {
        const payslips::MailReport& m = r.mail;
        for (const auto& c : m.sent)
            mail[c] = {code_text(c), QStringLiteral("sent"), {}};
        for (const auto& c : m.already_sent)
            mail[c] = {code_text(c), QStringLiteral("already sent"),
                       QStringLiteral("sent before with the same content")};
        for (const auto& s : m.skipped)
            mail[s.code] = {code_text(s.code), QStringLiteral("not sent"), qs(s.reason)};
        // The tool's reason names its option; here the button does the same.
        for (const auto& s : m.changed)
            mail[s.code] = {code_text(s.code), QStringLiteral("not sent"),
                            QStringLiteral("changed since it was sent; Resend sends it again")};
        for (const auto& s : m.failed)
            mail[s.code] = {code_text(s.code), QStringLiteral("refused"), qs(s.reason)};
        // Never sent again by Send: the clerk asks the employee, then ticks the retry.
        for (const auto& s : m.unknown)
            mail[s.code] = {code_text(s.code), QStringLiteral("may have been sent"),
                            qs(s.reason) +
                                QStringLiteral("; ask the employee, then Send with \"Retry\" "
                                               "ticked sends it again")};
    }
    std::map<std::string, std::string> code_of_file;
    for (const auto& [code, row] : mail)
        code_of_file[payslips::pdf_file_name(code)] = code;
    for (const auto& name : r.written) {
        const auto c = code_of_file.find(name);
        if (c == code_of_file.end()) {
            // Named by the employee code, as the payslip files are.
            const QString file = qs(name);
            const QString who = file.endsWith(QStringLiteral(".pdf")) ? file.chopped(4) : file;
            rows.push_back({who, QStringLiteral("written"), QStringLiteral("written as ") + file});
            continue;
        }
        ResultRow row = mail.at(c->second);
        row.detail = row.detail.isEmpty() ? QStringLiteral("written as ") + qs(name)
                                          : row.detail + QStringLiteral("; written as ") + qs(name);
        rows.push_back(row);
    }
    for (const auto& s : r.skipped)
        rows.push_back({code_text(s.code), QStringLiteral("not written"), qs(s.reason)});
    if (sending && !r.mail.stopped.empty())
        rows.push_back({QStringLiteral("sending"), QStringLiteral("stopped"), qs(r.mail.stopped)});
    return rows;
}

const std::vector<PayslipOption>& payslip_options() {
    using C = PayslipChoices;
    // One line per option of ems-payslips.
    static const std::vector<PayslipOption> options = {
        {QStringLiteral("Replace PDFs already in the folder"),
         false,
         {},
         [](C& c, const QString& v) { c.options.replace = !v.isEmpty(); }},
        {QStringLiteral("Protect (opened by the digits of the IC number)"),
         false,
         {},
         [](C& c, const QString& v) { c.options.protect = !v.isEmpty(); }},
        {QStringLiteral("Retry those that may have been sent (with Send)"),
         false,
         {},
         [](C& c, const QString& v) { c.options.retry_unknown = !v.isEmpty(); }},
        {QStringLiteral("Working pages after each slip (how each statutory figure was worked)"),
         false,
         {},
         [](C& c, const QString& v) { c.options.working = !v.isEmpty(); }},
        {QStringLiteral("Payment list too (CSV and xlsx, for the bank)"),
         false,
         {},
         [](C& c, const QString& v) { c.payment_list = !v.isEmpty(); }},
        {QStringLiteral("Generated On"), true, QStringLiteral("dd-mm-yyyy (empty: today)"),
         [](C& c, const QString& v) { c.options.date = v.trimmed().toStdString(); }, true},
    };
    return options;
}

QString pay_date_placeholder(const fs::path& dir, const std::string& month,
                             const std::string& year) {
    std::string stored;
    try {
        stored = read_database((dir / db_file_name).string(), [&](SQLite::Database& db) {
            return epayslips::stored_pay_date(db, month, year);
        });
    } catch (const std::exception&) {
        // Only a hint: Make reads it again and says what stops it.
    }
    if (stored.empty())
        return QStringLiteral("dd-mm-yyyy (empty: today)");
    return qs(stored) + QStringLiteral(" (the Pay Run's pay date)");
}

std::vector<ResultRow> payment_list_rows(const epayslips::PaymentList& list,
                                         const fs::path& outdir) {
    std::vector<ResultRow> rows;
    rows.push_back(
        {QStringLiteral("payment list"), QStringLiteral("written"),
         QStringLiteral("%1 payment%2, RM %3 in all, as %4 and %5")
             .arg(list.count)
             .arg(
                 list.count == 1 ? QString() : QStringLiteral("s"),
                 qs(statutory::ringgit_text(list.total)),
                 qs(epayslips::payment_csv_path(outdir, list.month, list.year).filename().string()),
                 qs(epayslips::payment_xlsx_path(outdir, list.month, list.year)
                        .filename()
                        .string()))});
    for (const auto& m : list.to_mend)
        rows.push_back({m.code.empty() ? QStringLiteral("(no employee code)") : qs(m.code),
                        QStringLiteral("not in the payment list"), qs(m.reason)});
    return rows;
}

QString mail_settings_text(const fs::path& dir, bool* signs_in) {
    try {
        // A stand-in password: only the settings are read here.
        const payslips::MailSettings m =
            payslips::read_mail_settings(dir, std::optional<std::string>("-"));
        if (signs_in)
            *signs_in = !m.user.empty();
        const long port = m.port ? m.port : (m.starttls ? 587 : 465);
        QString text = QStringLiteral("Mail goes to %1:%2 over %3")
                           .arg(qs(m.host))
                           .arg(port)
                           .arg(m.starttls ? QStringLiteral("STARTTLS") : QStringLiteral("TLS"));
        if (!m.user.empty())
            text += QStringLiteral(", signed in as ") + qs(m.user);
        return text + QStringLiteral(", from ") + qs(m.from) + QStringLiteral(".");
    } catch (const std::exception& e) {
        if (signs_in)
            *signs_in = false;
        return QStringLiteral("Mail cannot go: ") + qs(e.what());
    }
}

std::vector<std::string> already_sent(const fs::path& dir, const std::string& month,
                                      const std::string& year) {
    SQLite::Database db((dir / db_file_name).string(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(busy_timeout_ms);
    std::vector<std::string> codes;
    if (!payslips::has_sent_record(db))
        return codes;
    for (const auto& [code, hash] : payslips::sent_before(db, month, year))
        codes.push_back(code);
    return codes;
}

} // namespace ems::toolswindow
