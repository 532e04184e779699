#pragma once
// Sending the month's slips one message after another, under a lock of its own so that two
// runs never send the same slip twice, each message's attempt recorded before its transfer and
// its outcome after, so that a message the server may have taken is never sent again unasked.
#include "data/session.h"
#include "payslip_mail.h"
#include "payslips.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ems::payslips {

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
