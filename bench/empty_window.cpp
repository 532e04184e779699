// The start-up benchmark's yardstick: a Qt window of the login window's size, shown and ended
// as the program is with EMS_QUIT_WHEN_SHOWN, linked with Qt Widgets alone.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(1366, 768);
    w.show();
    QTimer::singleShot(0, &app, [&app] { app.quit(); });
    return app.exec();
}
