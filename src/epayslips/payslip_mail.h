#pragma once
// Sending payslips by e-mail through the office's SMTP server, always over TLS with the
// server's certificate verified.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ems::payslips {

// The server settings are wrong or missing; nothing was sent.
class MailSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MailSettings {
    std::string host;
    long port = 0;    // 0: the usual port of the chosen TLS form (587, or 465)
    std::string user; // empty: the server takes mail without signing in
    std::string from;
    bool starttls = true; // false: implicit TLS from the first byte
    std::string cafile;   // a server certificate the system does not trust
    std::string password; // from EMS_SMTP_PASSWORD only
};

// The `mail/` group of settings.ini in `dir`, and the password from the environment. Refuses a
// missing host or sender, a port that is not a number from 1 to 65535, and a user without a
// password in EMS_SMTP_PASSWORD.
MailSettings read_mail_settings(const std::filesystem::path& dir);
// The same with the password given (unset: from the environment), as a window asks for it.
MailSettings read_mail_settings(const std::filesystem::path& dir,
                                const std::optional<std::string>& password);

struct Mail {
    std::string to;
    std::string subject;
    std::string body;
    std::string attachment_name;
    std::string attachment; // the PDF's bytes
};

struct SendResult {
    enum class Outcome {
        sent,
        refused, // this message was refused (a recipient, its size): the others may still go
        fatal,   // no message can go (connection, certificate, sign-in, a library call): stop
        // the server took the message's data but gave no final reply (the connection closed,
        // the wait ran out): it may have been sent
        unknown
    };
    Outcome outcome = Outcome::sent;
    std::string reply; // for a failure, the server's own reply, else what the library said
};

// Whether an address can be put on the envelope and in the To header as it is: one
// local@domain, printable ASCII, no spaces, brackets or line breaks.
bool plain_address(const std::string& address);

// One connection's worth of sending; messages go out one after another on it. Throws
// MailSettingsError when the library cannot be started.
class Mailer {
public:
    explicit Mailer(MailSettings settings);
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    SendResult send(const Mail& mail);

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace ems::payslips
