#include "launch.h"

#include "data/db.h"
#include "data/files.h"
#include "data/upgrade.h"
#include "data/workdir_trust.h"
#include "kit/dialogs.h"
#include "setup.h"

#include <QApplication>
#include <QIcon>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace ems::launch {

namespace fs = std::filesystem;

namespace {

const QString window_title = QStringLiteral("Orvalis Payroll System");

const char* const usage = "usage: orvalis-launch [--prepare-only]\n"
                          "Starts Orvalis Payroll System in $EMS_WORKDIR, else in\n"
                          "$XDG_DATA_HOME/orvalis (~/.local/share/orvalis), preparing it on\n"
                          "first use. --prepare-only prepares the directory and exits.\n";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

[[noreturn]] void throw_errno(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Creates `dir` and its missing parents with mode 0700: payroll data is for its user alone.
// True when `dir` itself was created.
bool make_private_directories(const fs::path& dir) {
    if (fs::is_directory(dir))
        return false;
    if (dir.has_parent_path() && dir.parent_path() != dir)
        make_private_directories(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) == 0)
        return true;
    int err = errno;
    if (err == EEXIST && fs::is_directory(dir))
        return false; // another launcher made it just now
    errno = err;
    throw_errno("cannot create directory", dir);
}

// An exclusive lock on the directory itself, so that nothing is added to the user's data
// directory for it. Two launchers started together prepare the directory once.
class DirectoryLock {
public:
    explicit DirectoryLock(const fs::path& dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0)
            throw_errno("cannot open directory", dir);
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                int err = errno;
                ::close(fd_);
                errno = err;
                throw_errno("cannot lock directory", dir);
            }
        }
    }
    ~DirectoryLock() { ::close(fd_); }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int fd_;
};

// On the offscreen platform nobody sees a window: the texts go to a private file instead.
class TranscriptDialogs final : public Dialogs {
public:
    explicit TranscriptDialogs(fs::path file) : file_(std::move(file)) {}
    void message(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
        record(kind == MessageKind::Error ? "Error" : "Information", title, text);
    }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        record("Question", title, text);
        return false;
    }
    QString open_file_name(QWidget*, const FileDialogSpec& spec) override {
        record("Open", spec.title, {});
        return {};
    }
    QString save_file_name(QWidget*, const FileDialogSpec& spec) override {
        record("Save", spec.title, {});
        return {};
    }
    bool start_detached(const QString&, const QStringList&, QString* error) override {
        if (error)
            *error = QStringLiteral("no screen");
        return false;
    }

private:
    void record(const char* kind, const QString& title, const QString& text) {
        transcript_ += "[" + std::string(kind) + "] " + title.toStdString() + "\n" +
                       text.toStdString() + "\n\n";
        try {
            write_file_atomically(file_, transcript_, private_file_mode);
        } catch (const std::exception& e) {
            // The reason only: the text may hold a password.
            std::cerr << "orvalis-launch: " << e.what() << "\n";
        }
    }
    fs::path file_;
    std::string transcript_;
};

// The application, made only when a window is needed: a prepared start goes straight on.
class Gui {
public:
    Gui(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    // False when no window can be shown (no screen and no transcript).
    bool ready() {
        if (!app_) {
            app_ = std::make_unique<QApplication>(argc_, argv_);
            QGuiApplication::setDesktopFileName(QStringLiteral("orvalis"));
            QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvalis")));
            const QString platform = QGuiApplication::platformName();
            const bool headless =
                platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
            const std::string transcript = env(transcript_variable);
            can_show_ = !headless || !transcript.empty();
            if (headless && !transcript.empty())
                set_dialogs(std::make_unique<TranscriptDialogs>(transcript));
        }
        return can_show_;
    }

    // Before the process is replaced by the program: windows and display connection go first.
    void close() { app_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> app_;
    bool can_show_ = false;
};

// Replaces the process with the program beside the launcher, in `dir`, without arguments.
// Returns only on failure, with the reason.
std::string start_program(const fs::path& dir) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "Could not find where orvalis-launch is installed: " + ec.message();
    const fs::path program = self.parent_path() / "orvalis";
    if (::chdir(dir.c_str()) != 0)
        return "Could not enter " + dir.string() + ": " + std::strerror(errno);
    std::string arg0 = program.string();
    char* args[] = {arg0.data(), nullptr};
    ::execv(program.c_str(), args);
    return "Could not start " + program.string() + ": " + std::strerror(errno);
}

} // namespace

Places places_from_environment() {
    Places p{env("EMS_WORKDIR"), env("XDG_DATA_HOME"), env("HOME")};
    if (p.home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            p.home = pw->pw_dir;
    }
    return p;
}

fs::path working_directory(const Places& places) {
    if (!places.ems_workdir.empty())
        return fs::absolute(places.ems_workdir).lexically_normal();
    // A relative XDG_DATA_HOME is invalid and is to be ignored.
    if (fs::path xdg(places.xdg_data_home); xdg.is_absolute())
        return (xdg / "orvalis").lexically_normal();
    if (places.home.empty())
        throw std::runtime_error("no home directory is known: set HOME or EMS_WORKDIR");
    return (fs::path(places.home) / ".local/share/orvalis").lexically_normal();
}

bool is_prepared(const fs::path& dir) {
    std::error_code ec;
    const fs::path db = dir / "ems.db";
    return fs::is_regular_file(db, ec) && fs::file_size(db, ec) > 0 && !ec;
}

std::string first_admin_text(const fs::path& dir, const std::string& admin_id,
                             const std::string& password) {
    return "Orvalis Payroll System is ready in\n" + dir.string() +
           "\n\nFirst administrator ID: " + admin_id + "\nPassword: " + password +
           "\n\nWrite the password down now: it is shown only this once. Sign in with this ID "
           "and password and press \"Admin\"; then give the account a password of your own in "
           "the User window.";
}

bool upgrade_in_place(const fs::path& dir) {
    const std::string path = (dir / db_file_name).string();
    try {
        const auto report = upgrade::upgrade_database(path);
        if (!report.applied.empty() || !report.restored.empty())
            std::cerr << "orvalis-launch: " << upgrade::report_text(path, report) << "\n";
        return true;
    } catch (const std::exception& e) {
        std::cerr << "orvalis-launch: could not upgrade: " << e.what()
                  << "; starting on the form it has\n";
        return false;
    }
}

bool prepare_on_first_use(const fs::path& dir) {
    const bool created = make_private_directories(dir);
    setup::Result first;
    {
        DirectoryLock lock(dir);
        if (is_prepared(dir))
            return false;
        // Not prepared: ems.db is absent or an empty file, and may go again if preparing fails,
        // so that a half-prepared directory never passes for a prepared one.
        const fs::path db = dir / "ems.db";
        std::error_code ec;
        const bool db_replaceable = !fs::exists(db, ec) || fs::is_regular_file(db, ec);
        try {
            first = setup::prepare(dir.string(), {});
        } catch (...) {
            if (created)
                fs::remove_all(dir, ec);
            else if (db_replaceable)
                fs::remove(db, ec);
            throw;
        }
    }
    dialogs().message(
        nullptr, MessageKind::Information, window_title,
        QString::fromStdString(first_admin_text(dir, first.admin_id, first.admin_password)));
    return true;
}

int run(int argc, char** argv) {
    bool prepare_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--prepare-only") {
            prepare_only = true;
        } else if (arg == "--help") {
            std::cout << usage;
            return 0;
        } else {
            std::cerr << "orvalis-launch: unknown argument " << arg << "\n" << usage;
            return 2;
        }
    }

    Gui gui(argc, argv);
    auto fail = [&gui](const std::string& text) {
        std::cerr << "orvalis-launch: " << text << "\n";
        if (gui.ready())
            show_error(nullptr, QString::fromStdString(text));
        return 1;
    };

    fs::path dir;
    try {
        dir = working_directory(places_from_environment());
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // A directory (or the one a link leads to) that another user owns or can write is not
    // used as it is: they could swap ems.db or set print/command to a program of theirs.
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        try {
            for (const std::string& notice : secure_working_directory(dir)) {
                std::cerr << "orvalis-launch: " << notice << "\n";
                if (gui.ready())
                    dialogs().message(nullptr, MessageKind::Information, window_title,
                                      QString::fromStdString(notice));
            }
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }

    bool prepared = false;
    if (!is_prepared(dir)) {
        if (!gui.ready()) {
            std::cerr << "orvalis-launch: there is no screen to show the first administrator's "
                         "password on; nothing was prepared. Prepare "
                      << dir.string() << " with ems-setup instead.\n";
            return 1;
        }
        try {
            prepared = prepare_on_first_use(dir);
        } catch (const std::exception& e) {
            return fail("Could not prepare " + dir.string() + ": " + e.what());
        }
    }
    upgrade_in_place(dir);
    if (prepare_only) {
        std::cout << (prepared ? "Prepared " : "Already prepared: ") << dir.string() << "\n";
        return 0;
    }
    gui.close();
    return fail(start_program(dir));
}

} // namespace ems::launch
