// Start-up: the login window is the main window; closing it ends the program.
#include "kit/kit.h"
#include "app/login.h"

#include <QApplication>
#include <QEvent>

#include <exception>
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
    return app.exec();
}
