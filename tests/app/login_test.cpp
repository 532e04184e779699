#include "app/dashboard.h"
#include "app/login.h"
#include "audit_support.h"
#include "busy_waits.h"
#include "data/passwords.h"
#include "kit/kit.h"
#include "payslip/employee.h"
#include "workdir.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ems;
using namespace ems::test;

namespace {

class LoginTest : public WindowTest {
protected:
    void SetUp() override {
        window = std::make_unique<Login_System>();
        window->show();
    }
    void TearDown() override {
        window.reset();
        WindowTest::TearDown();
    }
    void type(const QString& uid, const QString& pass) {
        window->txt_user->clear();
        window->txt_pass->clear();
        QTest::keyClicks(window->txt_user, uid);
        QTest::keyClicks(window->txt_pass, pass);
    }
    // The window's label showing `text`, or nothing.
    QLabel* label(const QString& text) {
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return nullptr;
    }
    // Windows opened from the login window, by class.
    int opened(const char* cls) {
        int n = 0;
        for (QWidget* w : open_windows(cls))
            if (w->parentWidget() == window.get())
                ++n;
        return n;
    }
    std::unique_ptr<Login_System> window;
};

TEST_F(LoginTest, LayoutAndFields) {
    EXPECT_EQ(window->windowTitle(), "Login System");
    EXPECT_EQ(window->size(), QSize(1350, 700));
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(0, 0));
    QTest::keyClicks(window->txt_pass, "s3cret");
    EXPECT_EQ(window->txt_pass->displayText(), "******");
    EXPECT_EQ(window->btn_login->text(), "Log In as Employee");
    EXPECT_EQ(window->btn_admin->text(), "Admin");
    EXPECT_EQ(window->btn_login->mapTo(window.get(), QPoint(0, 0)), QPoint(700, 390));
    EXPECT_EQ(window->btn_login->size(), QSize(250, 35));
    EXPECT_EQ(window->information->text().count('\n'), 3);
}

// The window names a missing family's substitute itself: each text is still drawn in the face,
// weight and size that the family it names gives.
TEST_F(LoginTest, EachTextIsDrawnInTheFaceOfTheFamilyItNames) {
    const QString tnr = QStringLiteral("times new roman");
    const struct {
        QWidget* widget;
        QFont named;
    } cases[] = {
        {label("Login System"), kit::font("Elephant", 30, true)},
        {label("Employee ID"), kit::font("Andalus", 15)},
        {label("Password"), kit::font("Andalus", 15)},
        {window->txt_user, kit::font(tnr, 15)},
        {window->txt_pass, kit::font(tnr, 15)},
        {window->btn_login, kit::font("Arial Rounded MT Bold", 15)},
        {window->btn_admin, kit::font("Arial Rounded MT Bold", 15)},
        {label("OR"), kit::font(tnr, 15, true)},
        {window->information, kit::font(tnr, 11)},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.widget, nullptr);
        const QFontInfo got(c.widget->font()), want(c.named);
        EXPECT_EQ(got.family(), want.family()) << c.named.family().toStdString();
        EXPECT_EQ(got.bold(), want.bold()) << c.named.family().toStdString();
        EXPECT_EQ(got.pointSize(), want.pointSize()) << c.named.family().toStdString();
    }
}

// The field names are drawn grey, and "OR" grey on white across the rule, which shows on
// either side of it but not through it.
TEST_F(LoginTest, FieldNamesAreGreyAndOrCoversTheRule) {
    const auto pixels_of = [](const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    };
    for (const char* name : {"Employee ID", "Password"}) {
        QLabel* l = label(name);
        ASSERT_NE(l, nullptr) << name;
        EXPECT_GT(pixels_of(l->grab().toImage().convertToFormat(QImage::Format_RGB32),
                            qRgb(0x76, 0x71, 0x71)),
                  0)
            << name;
    }
    QLabel* orl = label("OR");
    ASSERT_NE(orl, nullptr);
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r(orl->mapTo(window.get(), QPoint(0, 0)), orl->size());
    const QRgb rule = QColor(QStringLiteral("lightgray")).rgb();
    const int rule_y = orl->parentWidget()->mapTo(window.get(), QPoint(0, 370)).y();
    ASSERT_TRUE(r.contains(r.left(), rule_y));
    int across = 0;
    for (int x = r.left(); x <= r.right(); ++x)
        across += shown.pixel(x, rule_y) == rule;
    EXPECT_LT(across, r.width() / 2) << "the rule shows through the label";
    EXPECT_EQ(shown.pixel(r.left() - 5, rule_y), rule);
    EXPECT_EQ(shown.pixel(r.right() + 5, rule_y), rule);
}

TEST_F(LoginTest, RefusalsShowTheirMessagesAndOpenNothing) {
    add_user("emp1", "pw1", "Employee", "Inactive");
    add_user("emp2", "pw2", "Employee");
    struct Case {
        const char* uid;
        const char* pass;
        const char* message;
    } cases[] = {
        {"", "", "All fields are required"},
        {"admin", "", "All fields are required"},
        {"", "x", "All fields are required"},
        {"nobody", "x", "Invalid USERNAME / PASSWORD"},
        {"admin", "wrong", "Invalid USERNAME / PASSWORD"},
        {"ADMIN", admin_password.c_str(), "Invalid USERNAME / PASSWORD"},
        {"emp1", "pw1", "Invalid USERNAME / PASSWORD"},
        {"emp2", "PW2", "Invalid USERNAME / PASSWORD"},
    };
    for (const auto& c : cases) {
        dialogs->reset();
        type(c.uid, c.pass);
        window->btn_admin->click();
        ASSERT_EQ(dialogs->shown.size(), 1u) << c.uid;
        EXPECT_EQ(dialogs->last().title, "Error");
        EXPECT_EQ(dialogs->last().text, c.message) << c.uid << "/" << c.pass;
        EXPECT_EQ(dialogs->last().parent, window.get());
        EXPECT_EQ(window->txt_user->text(), c.uid) << "entries stay after a refusal";
    }
    EXPECT_TRUE(open_windows("PMS").empty());
    EXPECT_TRUE(open_windows("EmployeeSystem").empty());
}

TEST_F(LoginTest, AdminButtonOpensDashboardOnlyForExactAdminType) {
    add_user("boss", "pw", "admin"); // differs only in capitals: not an administrator
    add_user("clerk", "pw", "Employee");

    type(QString::fromStdString(admin_id), QString::fromStdString(admin_password));
    window->btn_admin->click();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(opened("PMS"), 1);
    EXPECT_EQ(window->txt_user->text(), "");
    EXPECT_EQ(window->txt_pass->text(), "");
    EXPECT_TRUE(window->isVisible());

    for (const char* uid : {"boss", "clerk"}) {
        type(uid, "pw");
        window->btn_admin->click();
    }
    EXPECT_EQ(opened("PMS"), 1);
    EXPECT_EQ(opened("EmployeeSystem"), 2);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(LoginTest, ReturnKeyLogsInAsEmployeeEvenForAdmin) {
    type(QString::fromStdString(admin_id), QString::fromStdString(admin_password));
    QTest::keyClick(window->txt_pass, Qt::Key_Return);
    EXPECT_EQ(opened("EmployeeSystem"), 1);
    EXPECT_EQ(opened("PMS"), 0);
    auto payslips = open_windows("EmployeeSystem");
    ASSERT_EQ(payslips.size(), 1u);
    EXPECT_EQ(payslips[0]->windowTitle(), "Orvalis Payroll System");

    // Entries were emptied; a second login opens a second window.
    EXPECT_EQ(window->txt_user->text(), "");
    type(QString::fromStdString(admin_id), QString::fromStdString(admin_password));
    QTest::keyClick(window->txt_user, Qt::Key_Enter);
    EXPECT_EQ(opened("EmployeeSystem"), 2);
}

TEST_F(LoginTest, PlainStoredPasswordIsRewrittenAsHashAndStillWorks) {
    add_user("old", "plain-pw", "Admin");
    type("old", "plain-pw");
    window->btn_admin->click();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(opened("PMS"), 1);
    std::string stored = scalar("select pass from user where uid = ?", {std::string("old")});
    EXPECT_TRUE(stored.rfind("$argon2id$", 0) == 0) << stored;
    EXPECT_TRUE(verify_password_hash(stored, "plain-pw"));

    type("old", "plain-pw");
    window->btn_admin->click();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(opened("PMS"), 2);

    // The hash itself typed as a password does not sign in.
    type("old", QString::fromStdString(stored));
    window->btn_login->click();
    EXPECT_EQ(dialogs->last().text, "Invalid USERNAME / PASSWORD");
}

// Makes a file unwritable for this process: a mode without write bits, or, for root, whom
// modes do not stop, the file system's immutable flag. Undone when it goes.
class UnwritableFile {
public:
    explicit UnwritableFile(std::string path) : path_(std::move(path)) {
        if (::geteuid() != 0) {
            made_ = ::chmod(path_.c_str(), 0444) == 0;
            return;
        }
        immutable_ = true;
        made_ = set_immutable(true);
        if (!made_)
            why_not_ =
                std::string("the immutable flag cannot be set here: ") + std::strerror(errno);
    }
    ~UnwritableFile() {
        if (!made_)
            return;
        if (immutable_)
            set_immutable(false);
        else
            ::chmod(path_.c_str(), 0644);
    }
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    bool made() const { return made_; }
    const std::string& why_not() const { return why_not_; }

private:
    bool set_immutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return ok;
    }

    std::string path_;
    bool immutable_ = false;
    bool made_ = false;
    std::string why_not_;
};

// The user has proven the plain password: a database that cannot take its hash must not keep
// them out. The plain value stays for the next sign-in to rewrite.
TEST_F(LoginTest, PlainPasswordSignsInWhenTheDatabaseIsReadOnly) {
    add_user("old", "plain-pw", "Admin");
    {
        UnwritableFile read_only(db_file_name);
        if (!read_only.made())
            GTEST_SKIP() << read_only.why_not();
        type("old", "plain-pw");
        window->btn_admin->click();
        EXPECT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
        EXPECT_EQ(opened("PMS"), 1);
        EXPECT_EQ(window->txt_user->text(), "");
        // A wrong password is still refused.
        type("old", "plain-PW");
        window->btn_admin->click();
        EXPECT_EQ(dialogs->last().text, "Invalid USERNAME / PASSWORD");
    }
    EXPECT_EQ(scalar("select pass from user where uid = 'old'"), "plain-pw");

    // Writable again: the next sign-in stores the hash.
    dialogs->reset();
    type("old", "plain-pw");
    window->btn_admin->click();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(
        verify_password_hash(scalar("select pass from user where uid = 'old'"), "plain-pw"));
}

// Another program holding the write lock: the sign-in's rewrite does not wait for it at all.
// The busy handler's sleeps are counted, not timed: a wait would show as a count, however
// loaded the machine.
TEST_F(LoginTest, PlainPasswordSignsInAtOnceWhileAnotherWriterHoldsTheDatabase) {
    add_user("old", "plain-pw", "Employee");
    SQLite::Database other(db_file_name, SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    other.exec("update user set name = 'Being changed' where uid = 'admin'");
    {
        BusyWaits waits;
        // The counter sees a connection that does wait for the lock.
        SQLite::Database waiting(db_file_name, SQLite::OPEN_READWRITE);
        waiting.setBusyTimeout(busy_timeout_ms);
        EXPECT_THROW(waiting.exec("BEGIN IMMEDIATE"), SQLite::Exception);
        ASSERT_GT(waits.count(), 0);

        const int before = waits.count();
        type("old", "plain-pw");
        window->btn_login->click();
        EXPECT_EQ(waits.count(), before) << "the sign-in waited for the other writer";
    }
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
    EXPECT_EQ(opened("EmployeeSystem"), 1);
    other.exec("COMMIT");
    EXPECT_EQ(scalar("select pass from user where uid = 'old'"), "plain-pw");
    EXPECT_EQ(scalar("select name from user where uid = 'admin'"), "Being changed");
}

TEST_F(LoginTest, PasswordFormUpgradeIsRecordedWithoutThePassword) {
    enable_audit_trail();
    add_user("old", "plain-pw", "Admin");
    type("old", "plain-PW"); // refused: nothing written, nothing recorded
    window->btn_login->click();
    EXPECT_EQ(log_size(), 0u);
    type("old", "plain-pw");
    window->btn_admin->click();
    EXPECT_EQ(opened("PMS"), 1);
    const auto log = log_rows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].uid, "old");
    EXPECT_EQ(log[0].action, "Login / password form upgraded");
    const QJsonObject change = change_for(changes_of(log[0]), "user", "uid", "old");
    EXPECT_EQ(change.value("before").toObject(), (QJsonObject{{"pass", "changed"}}));
    EXPECT_EQ(change.value("after").toObject(), (QJsonObject{{"pass", "changed"}}));
    const std::string hash = scalar("select pass from user where uid = 'old'");
    for (const std::string& secret : {std::string("plain-pw"), hash})
        for (const std::string& column : {log[0].at, log[0].uid, log[0].action, log[0].changes})
            EXPECT_EQ(column.find(secret), std::string::npos) << secret;
    EXPECT_EQ(first_break(), 0);
    // Signing in against the hash writes nothing more.
    type("old", "plain-pw");
    window->btn_admin->click();
    EXPECT_EQ(log_size(), 1u);
}

TEST_F(LoginTest, WrongPlainPasswordIsNotRewritten) {
    add_user("old", "plain-pw", "Admin");
    type("old", "plain-PW");
    window->btn_login->click();
    EXPECT_EQ(dialogs->last().text, "Invalid USERNAME / PASSWORD");
    EXPECT_EQ(scalar("select pass from user where uid = 'old'"), "plain-pw");
}

TEST_F(LoginTest, MissingDatabaseShowsTheDatabaseError) {
    std::filesystem::remove("ems.db");
    type("admin", "x");
    window->btn_login->click();
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text, "Error due to : no such table: user");
}

TEST_F(LoginTest, MissingDashboardPictureShowsTheCatchAllAndLeavesNoWindow) {
    std::filesystem::remove("images/catlogo.png");
    type(QString::fromStdString(admin_id), QString::fromStdString(admin_password));
    window->btn_admin->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->last().text.startsWith("Error due to : images/catlogo.png"))
        << dialogs->last().text.toStdString();
    settle();
    EXPECT_TRUE(open_windows("PMS").empty());
}

TEST(LoginStartup, UnreadablePictureStopsStartup) {
    WorkDir work;
    std::filesystem::remove("images/catlogin.jpg");
    EXPECT_THROW({ Login_System w; }, std::runtime_error);
}

TEST(SignIn, OutcomesWithoutAWindow) {
    WorkDir work;
    add_user("e", hash_password("pw"), "Employee");
    EXPECT_EQ(sign_in("", "pw").outcome, SignIn::Outcome::Missing);
    EXPECT_EQ(sign_in("e", "nope").outcome, SignIn::Outcome::Invalid);
    auto ok = sign_in("e", "pw");
    EXPECT_EQ(ok.outcome, SignIn::Outcome::Ok);
    EXPECT_EQ(ok.utype, "Employee");
}

} // namespace
