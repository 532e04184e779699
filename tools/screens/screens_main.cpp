// ems-screens OUTDIR: renders every registered window offscreen to OUTDIR/NAME.png, each in a
// throw-away working directory of its own with the guide's sample data.
// ems-screens --workdir DIR: prepares DIR as the working directory at the end of the guide's
// first month, for trying the tools on.
#include "screens.h"
#include "story.h"

#include "kit/kit.h"
#include "setup.h"

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace ems::screens {
std::vector<Screen>& registry() {
    static std::vector<Screen> r;
    return r;
}

namespace {
PrintedDialogs* current_dialogs = nullptr;
} // namespace

PrintedDialogs& printed() {
    return *current_dialogs;
}
} // namespace ems::screens

namespace {

// A new dialogs object for each screen, so that no answer is left over from the one before.
void install_dialogs() {
    auto d = std::make_unique<ems::PrintedDialogs>();
    d->starts = true; // printing "works": nothing is printed
    ems::screens::current_dialogs = d.get();
    ems::set_dialogs(std::move(d));
}

void prepare(const fs::path& dir) {
    ems::setup::Options opt;
    opt.admin_password = "password";
    ems::setup::prepare(dir.string(), opt);
    fs::current_path(dir);
    install_dialogs();
}

int sample_workdir(const fs::path& dir) {
    try {
        prepare(dir);
        ems::screens::reach(ems::screens::Step::details_saved);
    } catch (const std::exception& e) {
        std::cerr << "ems-screens: " << e.what() << "\n";
        return 1;
    }
    std::cout << "Prepared " << dir.string() << " (admin, password \"password\")\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ems::kit::install_font_substitutes();
    if (argc == 3 && std::strcmp(argv[1], "--workdir") == 0)
        return sample_workdir(fs::absolute(argv[2]));
    if (argc != 2) {
        std::cerr << "usage: ems-screens OUTDIR\n       ems-screens --workdir DIR\n";
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);
    // One directory per run, so two runs at once do not remove each other's files.
    std::string pattern = (fs::temp_directory_path() / "ems-screens-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path runs = pattern;
    int failed = 0;
    for (const auto& s : ems::screens::registry()) {
        std::cout << s.name << "\n";
        QWidget owner;
        try {
            prepare(runs / s.name);
            QWidget* w = s.make(&owner);
            w->show();
            QTest::qWait(100);
            const QString file = QString::fromStdString((out / (s.name + ".png")).string());
            if (!w->grab().save(file))
                throw std::runtime_error("could not write " + file.toStdString());
            w->close();
            QTest::qWait(10);
        } catch (const std::exception& e) {
            std::cerr << "  failed: " << e.what() << "\n";
            ++failed;
        }
        fs::current_path(runs);
    }
    fs::current_path(out);
    fs::remove_all(runs);
    return failed ? 1 : 0;
}
