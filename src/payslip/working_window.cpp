#include "payslip/working_window.h"

#include "data/settings.h"
#include "kit/dialogs.h"
#include "kit/kit.h"
#include "payslip/records.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>

namespace kit = ems::kit;

namespace {
const QString tnr = QStringLiteral("times new roman");
} // namespace

WorkingWindow::WorkingWindow(QWidget* owner, const std::string& title, const std::string& text)
    : QWidget(nullptr), text_(text) {
    kit::make_owned_window(this, owner);
    setWindowTitle(QString::fromStdString(title));
    resize(1000, 600);
    move(160, 60);
    kit::set_background(this, QStringLiteral("white"));

    auto* banner = new QLabel(QStringLiteral("Why this amount"), this);
    banner->setFont(kit::font(tnr, 24, true));
    banner->setStyleSheet(
        QStringLiteral("QLabel{background:#262626;color:white;padding-left:10px;}"));
    const int top = banner->sizeHint().height();
    banner->setGeometry(0, 0, 1000, top);

    txt_working = new QPlainTextEdit(this);
    txt_working->setReadOnly(true);
    // Fixed pitch, so that the lines' sources stand under their steps.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    txt_working->setFont(mono);
    txt_working->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txt_working->setPlainText(QString::fromStdString(text));
    txt_working->setGeometry(10, top + 10, 980, 600 - top - 60);

    btn_copy = kit::button(this, QStringLiteral("Copy"), QStringLiteral("lightblue"), 10, 560, 120,
                           30, 15);
    btn_print = kit::button(this, QStringLiteral("Print"), QStringLiteral("lightblue"), 140, 560,
                            120, 30, 15);
    lbl_notice = kit::label(this, QString(), 280, 565, 12, 710, 24);
    connect(btn_copy, &QPushButton::clicked, this, &WorkingWindow::copy);
    connect(btn_print, &QPushButton::clicked, this, &WorkingWindow::print);
}

void WorkingWindow::copy() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text_));
    lbl_notice->setText(QStringLiteral("The working is on the clipboard."));
}

// Through the same seam as the slip: a kept temporary file handed to the print command.
void WorkingWindow::print() {
    std::string path;
    try {
        path = ems::payslip::write_print_file(text_);
    } catch (const std::exception& e) {
        lbl_notice->setText(QStringLiteral("Not printed: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    const QString program = ems::print_command();
    QString error;
    if (ems::dialogs().start_detached(program, {QString::fromStdString(path)}, &error))
        lbl_notice->setText(
            QStringLiteral("Sent to the printer: %1").arg(QString::fromStdString(path)));
    else
        lbl_notice->setText(
            QStringLiteral("Not printed: \"%1\" could not be started (%2).").arg(program, error));
}

namespace ems::payslip {
WorkingWindow* show_working(QWidget* owner, const std::string& title, const std::string& text) {
    auto* w = new WorkingWindow(owner, title, text);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}
} // namespace ems::payslip
