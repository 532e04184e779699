// ems-screens OUTDIR: renders every registered window offscreen to OUTDIR/NAME.png, in a
// throw-away working directory with sample data.
#include "screens.h"

#include "kit/dialogs.h"
#include "kit/kit.h"
#include "data/db.h"
#include "setup.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <filesystem>
#include <iostream>

namespace ems::screens {
std::vector<Screen>& registry() {
    static std::vector<Screen> r;
    return r;
}
} // namespace ems::screens

namespace {
// Messages are not shown while rendering; they are printed instead.
class PrintedDialogs : public ems::Dialogs {
public:
    void message(QWidget*, ems::MessageKind, const QString& title, const QString& text) override {
        std::cout << "  [" << title.toStdString() << "] " << text.toStdString() << "\n";
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    QString open_file_name(QWidget*, const ems::FileDialogSpec&) override { return {}; }
    QString save_file_name(QWidget*, const ems::FileDialogSpec&) override { return {}; }
    bool start_detached(const QString&, const QStringList&, QString*) override { return true; }
};
} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ems::kit::install_font_substitutes();
    if (argc < 2) {
        std::cerr << "usage: ems-screens OUTDIR\n";
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);
    // One directory per run, so two runs at once do not remove each other's files.
    fs::path work = fs::temp_directory_path() /
                    ("ems-screens-work-" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(work);
    ems::setup::Options opt;
    opt.admin_password = "screens";
    ems::setup::prepare(work.string(), opt);
    fs::current_path(work);
    ems::set_dialogs(std::make_unique<PrintedDialogs>());

    QWidget owner;
    for (const auto& s : ems::screens::registry()) {
        std::cout << s.name << "\n";
        try {
            QWidget* w = s.make(&owner);
            w->show();
            QTest::qWait(100);
            w->grab().save(QString::fromStdString((out / (s.name + ".png")).string()));
            w->close();
            QTest::qWait(10);
        } catch (const std::exception& e) {
            std::cerr << "  failed: " << e.what() << "\n";
        }
    }
    fs::current_path(out);
    fs::remove_all(work);
    return 0;
}
