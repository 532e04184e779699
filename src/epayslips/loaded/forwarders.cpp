// The program's side of the e-payslips' qpdf and libcurl part: each function loads the library
// that holds it on first use and calls it there.
#include "epayslips/loaded/backend.h"
#include "epayslips/pdf_protect.h"

#include <dlfcn.h>

#include <stdexcept>
#include <vector>

namespace ems::payslips {

namespace fs = std::filesystem;

namespace {

const loaded::Backend* load() {
    std::error_code ec;
    const fs::path exe_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    // Beside the program in the build, under the library directory once installed; the test
    // programs find it in the build's top directory.
    const std::vector<fs::path> places = {exe_dir / loaded::backend_file,
                                          exe_dir / EMS_BACKEND_INSTALLED / loaded::backend_file,
                                          fs::path(EMS_BACKEND_BUILT) / loaded::backend_file};
    std::string why;
    for (const fs::path& p : places) {
        if (!fs::exists(p, ec))
            continue;
        void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            why = dlerror();
            continue;
        }
        using Entry = const loaded::Backend* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(lib, loaded::backend_entry));
        const loaded::Backend* b = entry ? entry() : nullptr;
        if (b && b->version == loaded::backend_version)
            return b; // stays loaded for the rest of the run
        why = p.string() + " is of another version of the program";
        dlclose(lib);
    }
    throw std::runtime_error(std::string("the e-payslip library ") + loaded::backend_file +
                             " could not be loaded" + (why.empty() ? "" : ": " + why));
}

const loaded::Backend& backend() {
    static const loaded::Backend* b = load();
    return *b;
}

} // namespace

std::string protect_pdf(const std::string& pdf, const std::string& password) {
    return backend().protect_pdf(pdf, password);
}

MailSettings read_mail_settings(const fs::path& dir) {
    return backend().read_mail_settings(dir, std::nullopt);
}

MailSettings read_mail_settings(const fs::path& dir, const std::optional<std::string>& password) {
    return backend().read_mail_settings(dir, password);
}

bool plain_address(const std::string& address) {
    return backend().plain_address(address);
}

// Here the state is the library's own mailer.
struct Mailer::State {
    Mailer* real = nullptr;
};

Mailer::Mailer(MailSettings settings) : state_(std::make_unique<State>()) {
    state_->real = backend().open_mailer(settings);
}

Mailer::~Mailer() {
    backend().close_mailer(state_->real);
}

SendResult Mailer::send(const Mail& mail) {
    return backend().send(state_->real, mail);
}

} // namespace ems::payslips
