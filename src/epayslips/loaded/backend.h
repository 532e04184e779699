#pragma once
// The part of the e-payslips that needs qpdf and libcurl, as a table of functions that a
// library of its own gives: the program loads that library the first time a slip is protected
// or mail is read or sent, so that its start-up does not load them. The command-line tool links
// the same code directly.
#include "epayslips/payslip_mail.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ems::payslips::loaded {

// Changes whenever the table does, so that a stale library is refused, not called.
inline constexpr int backend_version = 1;

struct Backend {
    int version;
    std::string (*protect_pdf)(const std::string& pdf, const std::string& password);
    MailSettings (*read_mail_settings)(const std::filesystem::path& dir,
                                       const std::optional<std::string>& password);
    bool (*plain_address)(const std::string& address);
    Mailer* (*open_mailer)(const MailSettings& settings);
    SendResult (*send)(Mailer* mailer, const Mail& mail);
    void (*close_mailer)(Mailer* mailer);
};

// The library's file name and its one entry point.
inline constexpr const char* backend_file = "libems-payslips-backend.so";
inline constexpr const char* backend_entry = "ems_payslips_backend";

} // namespace ems::payslips::loaded
