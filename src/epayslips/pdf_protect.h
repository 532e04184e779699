#pragma once
// Password protection of a finished PDF: AES-256 encryption (PDF 2.0's revision 6), so that the
// file does not open without the password.
#include <stdexcept>
#include <string>

namespace ems::payslips {

class ProtectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `pdf` encrypted with `password` to open it. The owner password, which would lift the
// restrictions, is random and forgotten: nobody needs it, and a known one would be a way round.
// Printing and copying text stay allowed for whoever has opened the file.
std::string protect_pdf(const std::string& pdf, const std::string& password);

} // namespace ems::payslips
