#include "app/dashboard.h"

#include "audit/auditlog.h"
#include "data/audit.h"
#include "data/db.h"
#include "kit/dialogs.h"
#include "kit/kit.h"
#include "masterdata/adminemployee.h"
#include "masterdata/store.h"
#include "masterdata/user.h"
#include "payroll/epfrpt.h"
#include "payroll/itaxrpt.h"
#include "payroll/payroll.h"
#include "payroll/siprpt.h"
#include "payroll/socsorpt.h"
#include "payrun/payrun.h"
#include "payslip/employee.h"
#include "reports/cp8dreport.h"
#include "reports/eareport.h"
#include "reports/staffmovementrpt.h"
#include "statutory/statutory.h"
#include "toolswindow/tools.h"

#include <QDateTime>
#include <QImageReader>
#include <QPixmap>
#include <QVBoxLayout>

#include <stdexcept>
#include <type_traits>

namespace ems {

QString clock_text(const QDateTime& now) {
    return QStringLiteral("Welcome to Orvalis Payroll System\t\tVersion 10\t\t Date: ") +
           now.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral("\t\t Time: ") +
           now.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace ems

using namespace ems;

namespace {

QImage read_picture(const QString& path) {
    QImageReader reader(path);
    QImage img = reader.read();
    if (img.isNull())
        throw std::runtime_error(path.toStdString() + ": " + reader.errorString().toStdString());
    return img;
}

using Opener = std::function<void(QWidget*)>;

// A window that writes takes the session, so that its records name the user; the others do not.
template <class W> Opener opener(const Session* session) {
    return [session](QWidget* parent) {
        if constexpr (std::is_constructible_v<W, QWidget*, Session>)
            kit::open_window<W>(parent, *session);
        else
            kit::open_window<W>(parent);
    };
}

// A database never upgraded keeps no trail; its writes are made without records.
bool audit_trail_on() {
    try {
        auto db = open_db();
        return audit::trail_on(db);
    } catch (const std::exception&) {
        return true; // no database to say so of: the windows report that themselves
    }
}

} // namespace

PMS::PMS(QWidget* parent, Session session) : QWidget(nullptr), session_(std::move(session)) {
    kit::make_owned_window(this, parent);
    setWindowTitle(kit::window_title);
    kit::place_window(this, 1350, 700, 0, 0);
    kit::set_background(this, QStringLiteral("white"));
    const QString tnr = QStringLiteral("times new roman");
    setFont(kit::font(tnr, 12));

    QImage logo = read_picture(QStringLiteral("images/orvalis.png"));
    QImage menu_logo = read_picture(QStringLiteral("images/catlogo.png"));

    auto* title = new QLabel(this);
    title->setGeometry(0, 0, 1350, 70);
    title->setStyleSheet(QStringLiteral("QLabel{background:#010C48;color:white;}"));
    auto* title_row = new QHBoxLayout(title);
    title_row->setContentsMargins(20, 0, 0, 0);
    auto* title_pic = new QLabel(title);
    title_pic->setPixmap(QPixmap::fromImage(logo));
    auto* title_text = new QLabel(kit::window_title, title);
    title_text->setFont(kit::font(tnr, 40, true));
    title_row->addWidget(title_pic);
    title_row->addWidget(title_text);
    title_row->addStretch();

    btn_logout = new QPushButton(QStringLiteral("Logout"), this);
    btn_logout->setFont(kit::font(tnr, 15, true));
    btn_logout->setStyleSheet(QStringLiteral("QPushButton{background:yellow;}"));
    btn_logout->setCursor(Qt::PointingHandCursor);
    btn_logout->setGeometry(1100, 10, 150, 50);
    connect(btn_logout, &QPushButton::clicked, this, &PMS::logout);

    lbl_clock = new QLabel(this);
    lbl_clock->setGeometry(0, 70, 1350, 30);
    lbl_clock->setFont(kit::font(tnr, 15));
    lbl_clock->setAlignment(Qt::AlignCenter);
    lbl_clock->setStyleSheet(QStringLiteral("QLabel{background:#4d636d;color:white;}"));

    QFrame* menu = kit::ridge_frame(this, 0, 120, 200, 620, 2);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    auto* menu_pic = new QLabel(menu);
    menu_pic->setPixmap(QPixmap::fromImage(
        menu_logo.scaled(200, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    column->addWidget(menu_pic);
    auto* menu_label = new QLabel(QStringLiteral("Menu"), menu);
    menu_label->setFont(kit::font(tnr, 20));
    menu_label->setAlignment(Qt::AlignCenter);
    menu_label->setStyleSheet(QStringLiteral("QLabel{background:#009688;}"));
    column->addWidget(menu_label);

    const QString button_style =
        QStringLiteral("QPushButton{background:white;border:3px ridge #a0a0a0;padding:4px;}");
    // The window each button opens; an empty opener is a button with no action.
    // clang-format off
    const std::vector<std::pair<QString, Opener>> menu_items = {
        {QStringLiteral("Store Info"), opener<storeClass>(&session_)},
        {QStringLiteral("User"), opener<userClass>(&session_)},
        {QStringLiteral("Employee"), opener<adminemployeeClass>(&session_)},
        {QStringLiteral("Payslip"), opener<EmployeeSystem>(&session_)},
        {QStringLiteral("Payroll"), opener<payrollClass>(&session_)},
        {QStringLiteral("C.P.8D Report"), opener<cp8dreportClass>(&session_)},
        {QStringLiteral("EA Report"), opener<eareportClass>(&session_)},
        {QStringLiteral("Staff Movement Report"), opener<staffmovementrptClass>(&session_)},
        {QStringLiteral("Exit"), {}},
    };
    // clang-format on
    auto wire = [this](QPushButton* b, const Opener& open) {
        buttons[b->text()] = b;
        if (open)
            connect(b, &QPushButton::clicked, this, [this, open] { open(this); });
    };
    for (const auto& [text, open] : menu_items) {
        auto* b = new QPushButton(text, menu);
        b->setFont(kit::font(tnr, text == QStringLiteral("Staff Movement Report") ? 12 : 15, true));
        b->setStyleSheet(button_style);
        b->setCursor(Qt::PointingHandCursor);
        column->addWidget(b);
        wire(b, open);
    }
    column->addStretch();

    const std::vector<std::tuple<QString, int, int, Opener>> reports = {
        {QStringLiteral("EPF Deduction Report"), 250, 300, opener<epfrptClass>(&session_)},
        {QStringLiteral("SOCSO Deduction Report"), 500, 300, opener<socsorptClass>(&session_)},
        {QStringLiteral("SIP Deduction Report"), 750, 300, opener<siprptClass>(&session_)},
        {QStringLiteral("Tax Deduction Report"), 250, 350, opener<itaxrptClass>(&session_)},
        {QStringLiteral("Statutory"), 500, 350, opener<statutoryClass>(&session_)},
        {QStringLiteral("Audit Log"), 750, 350, opener<auditlogClass>(&session_)},
        {QStringLiteral("Pay Run"), 1000, 300, opener<payrunClass>(&session_)},
        {QStringLiteral("Tools"), 1000, 350, opener<toolsClass>(&session_)},
    };
    for (const auto& [text, x, y, open] : reports) {
        auto* b = new QPushButton(text, this);
        b->setFont(kit::font(tnr, 12, true));
        b->setStyleSheet(button_style);
        b->setCursor(Qt::PointingHandCursor);
        b->move(x, y);
        b->adjustSize();
        wire(b, open);
    }

    lbl_audit = new QLabel(this);
    lbl_audit->setFont(kit::font(tnr, 12));
    lbl_audit->setStyleSheet(QStringLiteral("QLabel{background:white;}"));
    lbl_audit->move(250, 420);
    if (!audit_trail_on())
        lbl_audit->setText(
            QStringLiteral("The audit trail is off until ems-setup DIR --upgrade is run on this "
                           "working directory."));
    lbl_audit->adjustSize();

    auto* footer = new QLabel(kit::window_title, this);
    footer->setFont(kit::font(tnr, 12));
    footer->setAlignment(Qt::AlignCenter);
    footer->setStyleSheet(QStringLiteral("QLabel{background:#4d636d;color:white;}"));
    int fh = footer->sizeHint().height();
    footer->setGeometry(0, 700 - fh, 1350, fh);

    connect(&clock_, &QTimer::timeout, this, &PMS::update_content);
    update_content();
    clock_.start(200);
}

void PMS::update_content() {
    guarded(this, CatchAll::Standard,
            [this] { lbl_clock->setText(clock_text(QDateTime::currentDateTime())); });
}

void PMS::logout() {
    close();
}
