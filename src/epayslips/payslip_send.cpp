#include "payslip_mail.h"
#include "payslips.h"

#include "data/db.h"
#include "payslip_sent.h"

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ems::payslips {

namespace fs = std::filesystem;

namespace {

// Held until destroyed; goes with the descriptor, also when the process is killed.
class SendLock {
public:
    explicit SendLock(const fs::path& dir) {
        const fs::path file = dir / send_lock_name;
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            throw PayslipsError(file.string() + ": " + std::strerror(errno) + "; nothing was sent");
        int rc;
        do
            rc = ::flock(fd_, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int e = errno;
            ::close(fd_);
            throw PayslipsError(file.string() + ": " + std::strerror(e) + "; nothing was sent");
        }
    }
    ~SendLock() { ::close(fd_); }
    SendLock(const SendLock&) = delete;
    SendLock& operator=(const SendLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

std::string attachment_name(const std::string& code) {
    std::string out;
    for (unsigned char c : pdf_file_name(code)) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void send_slips(const fs::path& dir, const std::string& month, const std::string& year,
                const std::vector<Outgoing>& slips, const MailSettings& settings,
                const Options& options, MailReport& report) {
    const fs::path db_path = dir / db_file_name;
    // For the whole run: a second run waits here, then finds every slip this one sent.
    SendLock lock(dir);
    SendLedger ledger(month, year);
    std::optional<Mailer> mailer;
    try {
        mailer.emplace(settings);
    } catch (const std::exception& e) {
        report.stopped = e.what();
    }
    for (const Outgoing& s : slips) {
        if (!report.stopped.empty()) {
            report.failed.push_back({s.code, "not sent: sending stopped"});
            continue;
        }
        try {
            SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
            db.setBusyTimeout(busy_timeout_ms);
            ledger.refresh(db);
        } catch (const std::exception& e) {
            report.failed.push_back({s.code, "not sent: sending stopped"});
            report.stopped = db_path.string() + ": what was sent cannot be read: " + e.what();
            continue;
        }
        const SendState state = ledger.state_of(s.code);
        if (state.unknown && !options.resend && !options.retry_unknown) {
            report.unknown.push_back(
                {s.code, "may have been sent: the server did not confirm an earlier message; "
                         "--send --retry-unknown sends it again"});
            continue;
        }
        if (state.sent && !options.resend && !(state.unknown && options.retry_unknown)) {
            if (*state.sent == s.hash)
                report.already_sent.push_back(s.code);
            else
                report.changed.push_back(
                    {s.code, "changed since it was sent; --resend sends it again"});
            continue;
        }
        if (s.address.empty()) {
            report.skipped.push_back({s.code, "no e-mail address"});
            continue;
        }
        if (!plain_address(s.address)) {
            report.skipped.push_back(
                {s.code, "the e-mail address \"" + s.address + "\" is not a plain address"});
            continue;
        }
        Mail m;
        m.to = s.address;
        m.subject = "Payslip " + month + " " + year;
        m.body =
            "Your payslip for " + month + " " + year + " is attached." +
            (options.protect ? " It opens with the digits of your identity card number, or with "
                               "your passport number in capital letters if you have no "
                               "identity card."
                             : "") +
            "\r\n";
        m.attachment_name = attachment_name(s.code);
        m.attachment = *s.pdf;
        if (options.before_message &&
            !options.before_message(s.code, static_cast<size_t>(&s - slips.data()), slips.size())) {
            report.stopped = "sending was cancelled";
            report.failed.push_back({s.code, "not sent: sending stopped"});
            continue;
        }
        const MailRecord record{s.code, month, year, s.address, s.hash};
        // Before the first byte goes: a run killed during the transfer leaves the attempt
        // open, and the next run lists the message instead of sending it again.
        try {
            record_mail(db_path, options.session, MailStep::attempt, record);
        } catch (const std::exception& e) {
            report.failed.push_back({s.code, "not sent: the attempt could not be recorded"});
            report.stopped = "the attempt to send to " + s.code +
                             " could not be recorded, so nothing more is sent: " + e.what();
            continue;
        }
        const SendResult sent = mailer->send(m);
        if (options.after_reply)
            options.after_reply(s.code);
        try {
            switch (sent.outcome) {
            case SendResult::Outcome::sent:
                record_mail(db_path, options.session, MailStep::sent, record);
                report.sent.push_back(s.code);
                break;
            case SendResult::Outcome::unknown:
                // Left open: the server took the message's data and then said nothing.
                report.unknown.push_back({s.code, "may have been sent: " + sent.reply});
                report.stopped = sent.reply;
                break;
            case SendResult::Outcome::refused:
                record_mail(db_path, options.session, MailStep::not_sent, record, sent.reply);
                report.failed.push_back({s.code, sent.reply});
                break;
            case SendResult::Outcome::fatal:
                record_mail(db_path, options.session, MailStep::not_sent, record, sent.reply);
                report.failed.push_back({s.code, sent.reply});
                report.stopped = sent.reply;
                break;
            }
        } catch (const std::exception& e) {
            // The outcome is not recorded: the attempt stays open, and the next run lists it.
            if (sent.outcome == SendResult::Outcome::sent)
                report.sent.push_back(s.code);
            report.stopped =
                "the outcome of the message to " + s.code + " could not be recorded: " + e.what();
        }
    }
}

} // namespace ems::payslips
