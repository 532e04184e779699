// The start-up benchmark's yardstick: a Qt window of the login window's size, shown and ended
// as the program is with EMS_QUIT_WHEN_SHOWN, linked with Qt Widgets alone. With
// --text-and-picture it also shows one line of text and the login picture scaled as the login
// window scales it: the part of any login window's start-up that no code of ours can remove.
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(1366, 768);
    if (argc > 1 && std::strcmp(argv[1], "--text-and-picture") == 0) {
        auto* text = new QLabel(QStringLiteral("Username"), &w);
        text->move(700, 200);
        QImageReader reader(QStringLiteral("images/catlogin.jpg"));
        const QImage picture = reader.read();
        if (picture.isNull()) {
            std::fprintf(stderr, "images/catlogin.jpg: %s\n", qPrintable(reader.errorString()));
            return 1;
        }
        auto* pic = new QLabel(&w);
        pic->setGeometry(200, 90, 400, 600);
        pic->setPixmap(QPixmap::fromImage(picture.scaled(400, 600)));
    }
    w.show();
    QTimer::singleShot(0, &app, [&app] { app.quit(); });
    return app.exec();
}
