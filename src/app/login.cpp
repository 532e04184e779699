#include "app/login.h"

#include "app/dashboard.h"
#include "data/audit.h"
#include "data/db.h"
#include "data/passwords.h"
#include "data/settings.h"
#include "kit/dialogs.h"
#include "kit/kit.h"
#include "payslip/employee.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QKeyEvent>
#include <QPixmap>

#include <stdexcept>

namespace ems {

namespace {

// Replaces a plain password that was just typed correctly by its hash, when the database takes
// the write at once. The user has proven the password, so a read-only file or another program's
// write lock must neither keep them out nor make them wait for the lock; the plain value then
// stays, and the next sign-in tries again.
void try_rewrite_as_hash(SQLite::Database& db, const std::string& uid, const std::string& plain) {
    try {
        const std::string hash = hash_password(plain); // before the lock: hashing takes a while
        db.setBusyTimeout(0);
        db.exec("PRAGMA secure_delete = ON"); // the plain text must not stay in a freed cell
        audit::Action action(db, Session{uid}, "Login / password form upgraded");
        action.watch("user", "uid = ? and pass = ?", {uid, plain});
        // Only while the row still holds the password that was compared.
        if (execute(db, "update user set pass = ? where uid = ? and pass = ?", {hash, uid, plain}) >
            0) {
            action.commit();
            // Nor in the -wal file's older copy of the page; without waiting for readers, like
            // the write (one that cannot finish now leaves the rest to the next checkpoint).
            checkpoint(db, Checkpoint::truncate);
        }
    } catch (const std::exception&) {
        // Not written now; nothing else depends on it.
    }
    db.setBusyTimeout(busy_timeout_ms);
}

// The login window is drawn before anything else: a family that is not installed sends each
// lookup through the family, fontconfig's aliases for it and only then its substitute; naming
// the substitute at once gives the same face without that search.
QFont login_font(const QString& family, int point_size, bool bold = false) {
    static const QStringList installed = QFontDatabase::families();
    const bool have = installed.contains(family, Qt::CaseInsensitive);
    return kit::font(have ? family : QFont::substitute(family), point_size, bold);
}

// A label's text colour on the frame's white. Through the palette, not a style sheet: each
// widget with a sheet of its own has it parsed and gets a style object of its own before the
// window can be shown.
void text_colour(QLabel* label, const QString& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(p);
}

} // namespace

SignIn sign_in(const std::string& uid, const std::string& password,
               const PasswordVerifier& verify) {
    if (uid.empty() || password.empty())
        return {SignIn::Outcome::Missing, {}};
    auto db = open_db();
    SQLite::Statement q(db, "select pass, utype, status from user where uid = ?");
    q.bind(1, uid);
    const bool found = q.executeStep();
    std::string stored = found ? q.getColumn(0).getString() : std::string();
    std::string utype = found ? q.getColumn(1).getString() : std::string();
    std::string status = found ? q.getColumn(2).getString() : std::string();
    q.reset();
    // One Argon2id verification whether or not the ID exists, so the time tells nothing.
    const PasswordCheck check = check_password(found ? &stored : nullptr, password, verify);
    bool matches = check.matches;
    if (check.matches && check.plain) {
        // A plain password from an older database: replace it by its hash.
        try_rewrite_as_hash(db, uid, password);
    }
    if (!matches || status == "Inactive")
        return {};
    return {SignIn::Outcome::Ok, utype};
}

} // namespace ems

using namespace ems;

Login_System::Login_System() : QWidget(nullptr) {
    setWindowTitle(QStringLiteral("Login System"));
    kit::place_window(this, 1350, 700, 0, 0);
    kit::set_background(this, QStringLiteral("#fafafa"));

    QImageReader reader(QStringLiteral("images/catlogin.jpg"));
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error("images/catlogin.jpg: " + reader.errorString().toStdString());
    auto* pic = new QLabel(this);
    pic->setPixmap(QPixmap::fromImage(
        picture.scaled(400, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    pic->setGeometry(200, 90, 400, 600);

    QWidget* frame = kit::ridge_frame(this, 650, 90, 350, 460, 2);
    const QString tnr = QStringLiteral("times new roman");

    auto* title = new QLabel(QStringLiteral("Login System"), frame);
    title->setFont(login_font(QStringLiteral("Elephant"), 30, true));
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(2, 30, 346, title->sizeHint().height());

    auto make_label = [&](const QString& text, int y) {
        auto* l = new QLabel(text, frame);
        l->setFont(login_font(QStringLiteral("Andalus"), 15));
        text_colour(l, QStringLiteral("#767171"));
        l->move(50, y);
        l->adjustSize();
        return l;
    };
    auto make_entry = [&](int y) {
        auto* e = new QLineEdit(frame);
        e->setFont(login_font(tnr, 15));
        e->setStyleSheet(QStringLiteral("QLineEdit{background:#ECECEC;}"));
        e->setGeometry(50, y, 250, e->sizeHint().height());
        return e;
    };
    auto make_button = [&](const QString& text, int y) {
        auto* b = new QPushButton(text, frame);
        b->setFont(login_font(QStringLiteral("Arial Rounded MT Bold"), 15));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{background:#00B0F0;color:white;border:0;}"));
        b->setGeometry(50, y, 250, 35);
        return b;
    };

    make_label(QStringLiteral("Employee ID"), 100);
    txt_user = make_entry(140);
    make_label(QStringLiteral("Password"), 200);
    txt_pass = make_entry(240);
    kit::mask_entry(txt_pass);
    btn_login = make_button(QStringLiteral("Log In as Employee"), 300);

    auto* rule = new QFrame(frame);
    rule->setGeometry(50, 370, 250, 2);
    kit::set_background(rule, QStringLiteral("lightgray"));
    auto* orl = new QLabel(QStringLiteral("OR"), frame);
    orl->setFont(login_font(tnr, 15, true));
    kit::set_background(orl, QStringLiteral("white")); // over the rule
    text_colour(orl, QStringLiteral("lightgray"));
    orl->move(150, 355);
    orl->adjustSize();
    btn_admin = make_button(QStringLiteral("Admin"), 390);

    QWidget* info_frame = kit::ridge_frame(this, 650, 570, 350, 100, 2);
    information = new QLabel(login_information(), info_frame);
    information->setFont(login_font(tnr, 11));
    information->move(30, 10);
    information->adjustSize();

    connect(btn_login, &QPushButton::clicked, this, &Login_System::login);
    connect(btn_admin, &QPushButton::clicked, this, &Login_System::login_admin);
}

void Login_System::keyPressEvent(QKeyEvent* event) {
    // The entries and buttons leave Return unhandled, so it reaches the window from any field.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        login();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Login_System::login() {
    sign_in_and_open(false);
}

void Login_System::login_admin() {
    sign_in_and_open(true);
}

void Login_System::sign_in_and_open(bool admin_button) {
    const std::string uid = kit::text_of(txt_user);
    const std::string pass = kit::text_of(txt_pass);
    if (uid.empty() || pass.empty()) {
        show_error(this, QString::fromUtf8(msg_fields_required));
        return;
    }
    guarded(this, CatchAll::Standard, [&] {
        SignIn result = sign_in(uid, pass);
        if (result.outcome != SignIn::Outcome::Ok) {
            show_error(this, QString::fromUtf8(msg_invalid_login));
            return;
        }
        txt_user->clear();
        txt_pass->clear();
        if (admin_button && result.utype == "Admin")
            kit::open_window<PMS>(this, Session{uid});
        else
            kit::open_window<EmployeeSystem>(this, Session{uid});
    });
}
