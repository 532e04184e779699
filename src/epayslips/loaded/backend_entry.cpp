// The entry point of the loaded library: the table of the real functions.
#include "epayslips/loaded/backend.h"
#include "epayslips/pdf_protect.h"

using namespace ems::payslips;

namespace {

MailSettings settings_of(const std::filesystem::path& dir,
                         const std::optional<std::string>& password) {
    return read_mail_settings(dir, password);
}

Mailer* open_mailer(const MailSettings& s) {
    return new Mailer(s);
}

SendResult send(Mailer* m, const Mail& mail) {
    return m->send(mail);
}

void close_mailer(Mailer* m) {
    delete m;
}

const loaded::Backend table = {loaded::backend_version,
                               protect_pdf,
                               settings_of,
                               plain_address,
                               open_mailer,
                               send,
                               close_mailer};

} // namespace

extern "C" __attribute__((visibility("default"))) const loaded::Backend* ems_payslips_backend() {
    return &table;
}
