// Start-up: the login window is the main window; closing it ends the program.
#include "app/login.h"
#include "data/db.h"
#include "data/workdir_trust.h"
#include "kit/kit.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

namespace {
// Other windows stay open while the login window does; its closing ends the event loop.
class QuitOnClose : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close)
            QApplication::quit();
        return false;
    }
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ems::kit::install_font_substitutes();
    // The working directory is the current one: refused when another user could swap its
    // database or settings, tightened (with a notice) when only its permissions are too wide.
    try {
        for (const std::string& notice :
             ems::secure_working_directory(std::filesystem::current_path()))
            std::cerr << notice << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::unique_ptr<Login_System> login;
    try {
        login = std::make_unique<Login_System>();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    QuitOnClose quit_on_close;
    login->installEventFilter(&quit_on_close);
    login->show();
    // For the start-up benchmark: end as soon as the login window has been drawn once.
    if (std::getenv("EMS_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, [&app] { app.quit(); });
    const int status = app.exec();
    // What is in the -wal file goes into ems.db, so a copy of the closed directory is whole
    // even while another program still reads it; no waiting on the way out. With no -wal file,
    // or an empty one, there is nothing to fold in, and no connection to open and prepare.
    std::error_code ec;
    const auto wal_size = std::filesystem::file_size(std::string(ems::db_file_name) + "-wal", ec);
    if (!ec && wal_size > 0)
        ems::checkpoint_db(ems::Checkpoint::truncate, 0);
    return status;
}
