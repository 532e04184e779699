#include "pdf_protect.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <sodium.h>

#include <array>

namespace ems::payslips {

namespace {

std::string random_owner_password() {
    if (sodium_init() < 0)
        throw ProtectError("the random number source could not be started");
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, 2 * bytes.size() + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return std::string(hex.data(), 2 * bytes.size());
}

} // namespace

std::string protect_pdf(const std::string& pdf, const std::string& password) {
    if (password.empty())
        throw ProtectError("an empty password would protect nothing");
    try {
        QPDF in;
        // Warnings about a slightly irregular input are not failures; errors still throw.
        in.setSuppressWarnings(true);
        in.processMemoryFile("payslip", pdf.data(), pdf.size());
        QPDFWriter out(in);
        out.setOutputMemory();
        const std::string owner = random_owner_password();
        out.setR6EncryptionParameters(password.c_str(), owner.c_str(),
                                      /*allow_accessibility=*/true, /*allow_extract=*/true,
                                      /*allow_assemble=*/false, /*allow_annotate_and_form=*/false,
                                      /*allow_form_filling=*/false, /*allow_modify_other=*/false,
                                      qpdf_r3p_full, /*encrypt_metadata_aes=*/true);
        out.write();
        const auto buffer = out.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const ProtectError&) {
        throw;
    } catch (const std::exception& e) {
        throw ProtectError(std::string("the PDF could not be encrypted: ") + e.what());
    }
}

} // namespace ems::payslips
