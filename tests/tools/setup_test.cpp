#include "app/login.h"
#include "audit_support.h"
#include "data/passwords.h"
#include "data/settings.h"
#include "setup.h"
#include "workdir.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ems;
namespace fs = std::filesystem;

namespace {

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ems-setup-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SetupTest, PreparesAWorkingDirectory) {
    setup::Options opt;
    auto r = setup::prepare(dir.string(), opt);
    EXPECT_EQ(r.admin_id, "admin");
    EXPECT_GE(r.admin_password.size(), 12u);
    for (const char* f : {"ems.db", "images/catlogin.jpg", "images/orvalis.png",
                          "images/catlogo.png", "settings.ini"})
        EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
    EXPECT_TRUE(fs::is_directory(dir / "Salary_receipt"));
    QImage login(QString::fromStdString((dir / "images/catlogin.jpg").string()));
    EXPECT_FALSE(login.isNull());
    // A picture, not a blank box: more than a handful of distinct colours.
    QImage menu(QString::fromStdString((dir / "images/catlogo.png").string()));
    std::set<QRgb> colours;
    for (int y = 0; y < menu.height(); y += 3)
        for (int x = 0; x < menu.width(); x += 3)
            colours.insert(menu.pixel(x, y));
    EXPECT_GT(colours.size(), 10u);

    fs::path previous = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(test::scalar("select count(*) from storeinfo"), "1");
    EXPECT_EQ(test::scalar("select utype || '/' || status from user where uid = 'admin'"),
              "Admin/Active");
    std::string stored = test::scalar("select pass from user where uid = 'admin'");
    EXPECT_TRUE(verify_password_hash(stored, r.admin_password));
    EXPECT_EQ(login_information(), default_login_information());
    EXPECT_EQ(print_command(), "lp");
    fs::current_path(previous);
}

// The database holds password hashes, identity card numbers and salaries, and Salary_receipt
// the payslips: both are for their owner only, whatever the umask.
// The directory, the database, the payslips and the settings (print/command names a program
// that Print runs) are their owner's alone whatever the umask, also umask 000.
TEST_F(SetupTest, DatabaseAndPayslipDirectoryArePrivate) {
    for (const mode_t mask : {mode_t{022}, mode_t{000}, mode_t{077}}) {
        fs::remove_all(dir);
        const mode_t previous = ::umask(mask);
        setup::prepare(dir.string(), {});
        ::umask(previous);
        SCOPED_TRACE("umask " + std::to_string(mask));
        EXPECT_EQ(test::file_mode(dir), 0700u);
        EXPECT_EQ(test::file_mode(dir / "ems.db"), 0600u);
        EXPECT_EQ(test::file_mode(dir / "Salary_receipt"), 0700u);
        EXPECT_EQ(test::file_mode(dir / "settings.ini"), 0600u);
        EXPECT_EQ(test::file_mode(dir / "images"), 0777u & ~mask)
            << "the rest keeps the umask, inside the private directory";
    }
}

TEST_F(SetupTest, ChosenIdAndPasswordAndTwoRunsGiveDifferentPasswords) {
    setup::Options opt;
    opt.admin_id = "chief";
    opt.admin_password = "given-pw";
    auto r = setup::prepare(dir.string(), opt);
    EXPECT_EQ(r.admin_id, "chief");
    EXPECT_EQ(r.admin_password, "given-pw");

    fs::path other = dir.string() + "-b";
    fs::path third = dir.string() + "-c";
    auto a = setup::prepare(other.string(), {});
    auto b = setup::prepare(third.string(), {});
    EXPECT_NE(a.admin_password, b.admin_password) << "no password is built in";
    fs::remove_all(other);
    fs::remove_all(third);
}

TEST_F(SetupTest, RefusesAnExistingDatabaseAndLeavesItAlone) {
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "ems.db");
        f << "precious";
    }
    EXPECT_THROW(setup::prepare(dir.string(), {}), std::runtime_error);
    std::ifstream f(dir / "ems.db");
    std::string content((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(content, "precious");
}

// A -wal file beside an empty or missing ems.db may hold the last transactions of a database
// whose file was lost or emptied; SQLite would replay it into a new one. Both stay as they are.
TEST_F(SetupTest, RefusesAWalFileWithoutItsDatabaseAndLeavesBothAlone) {
    for (bool empty_db : {true, false}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (empty_db)
            std::ofstream(dir / "ems.db").close();
        std::ofstream(dir / "ems.db-wal") << "frames";
        try {
            setup::prepare(dir.string(), {});
            ADD_FAILURE() << "prepared beside a -wal file";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("ems.db-wal is there without its database"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(test::file_text(dir / "ems.db-wal"), "frames");
        EXPECT_EQ(fs::exists(dir / "ems.db"), empty_db);
        if (empty_db) {
            EXPECT_EQ(fs::file_size(dir / "ems.db"), 0u);
        }
    }
}

// A new directory's database is in WAL mode, whole in its file: no -wal or -shm is left.
TEST_F(SetupTest, ANewDatabaseIsInWalModeWithNothingBesideIt) {
    setup::prepare(dir.string(), {});
    EXPECT_TRUE(in_wal_mode((dir / "ems.db").string()));
    EXPECT_FALSE(fs::exists(dir / "ems.db-wal"));
    EXPECT_FALSE(fs::exists(dir / "ems.db-shm"));
}

TEST_F(SetupTest, AnEmptyDatabaseFileLeftByTheProgramIsPrepared) {
    fs::create_directories(dir);
    std::ofstream(dir / "ems.db").close();
    setup::prepare(dir.string(), {});
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(test::scalar("select count(*) from user"), "1");
    fs::current_path(previous);
}

// A directory that already held files keeps its mode, whatever set-up then does with it; one
// found empty (or with only the empty ems.db a start leaves) is made private like a new one.
TEST_F(SetupTest, OnlyADirectoryFoundEmptyGetsItsModeChangedAndTheResultSaysWhich) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files; // name, content
        bool refused;
        mode_t after;
        const char* note;
    };
    const Case cases[] = {
        {"a real database", {{"ems.db", "precious"}}, true, 0755, nullptr},
        {"other files", {{"notes.txt", "mine"}}, false, 0755, "is left as it was"},
        {"nothing", {}, false, 0700, "its owner's alone (mode 0700)"},
        {"an empty ems.db", {{"ems.db", ""}}, false, 0700, "its owner's alone (mode 0700)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [name, content] : c.files)
            std::ofstream(dir / name) << content;
        fs::permissions(dir, static_cast<fs::perms>(0755), fs::perm_options::replace);
        if (c.refused) {
            EXPECT_THROW(setup::prepare(dir.string(), {}), std::runtime_error);
        } else {
            const auto r = setup::prepare(dir.string(), {});
            EXPECT_NE(r.directory_note.find(c.note), std::string::npos) << r.directory_note;
            EXPECT_NE(r.directory_note.find(dir.string()), std::string::npos);
            EXPECT_TRUE(fs::is_regular_file(dir / "ems.db"));
        }
        EXPECT_EQ(test::file_mode(dir), c.after);
    }
}

TEST_F(SetupTest, InformationTextComesFromTheSettingsFile) {
    setup::prepare(dir.string(), {});
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    {
        QSettings s(settings_file_name, QSettings::IniFormat);
        s.setValue("login/information", "line 1\nline 2\nline 3\nline 4");
    }
    EXPECT_EQ(login_information(), "line 1\nline 2\nline 3\nline 4");
    fs::remove(settings_file_name);
    EXPECT_EQ(login_information(), default_login_information()) << "a default when absent";
    fs::current_path(previous);
}

// Everything a recovery must leave alone: each file's bytes and mode beside ems.db, and every
// row of every table but the user table's rows of one ID (compared byte for byte).
struct Snapshot {
    std::map<std::string, std::pair<std::string, unsigned>> files;
    std::map<std::string, std::vector<std::string>> tables;

    static Snapshot of(const fs::path& dir, const std::string& except_uid) {
        Snapshot s;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const auto rel = fs::relative(e.path(), dir).string();
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            std::string bytes;
            if (e.is_regular_file() && rel != "ems.db") {
                std::ifstream f(e.path(), std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(f), {});
            }
            s.files[rel] = {bytes, static_cast<unsigned>(st.st_mode)};
        }
        for (const char* table : {"user", "emp_salary", "emp_payroll", "storeinfo"}) {
            Records r = test::rows(std::string("select * from ") + table);
            for (size_t row = 0; row < r.size(); ++row) {
                if (std::string(table) == "user" && r.at(row, 0) == except_uid)
                    continue;
                std::string line;
                for (int c = 0; c < r.width(); ++c)
                    line += (r.is_null(row, c) ? std::string("NULL") : "'" + r.text(row, c) + "'") +
                            "|";
                s.tables[table].push_back(line);
            }
        }
        return s;
    }
    bool operator==(const Snapshot&) const = default;
};

// Signs in with the Admin button at a login window of its own; true when the dashboard opened.
bool opens_dashboard(const std::string& uid, const std::string& password) {
    test::DialogScope dialogs;
    auto login = std::make_unique<Login_System>();
    login->show();
    QTest::keyClicks(login->txt_user, QString::fromStdString(uid));
    QTest::keyClicks(login->txt_pass, QString::fromStdString(password));
    login->btn_admin->click();
    test::settle();
    bool opened = false;
    for (QWidget* w : test::open_windows("PMS"))
        opened = opened || w->parentWidget() == login.get();
    for (const auto& shown : dialogs->shown)
        ADD_FAILURE() << shown.text.toStdString();
    login.reset();
    test::settle();
    return opened;
}

// No administrator can sign in any more: the last "Admin" account was deleted, and another
// account's password is lost. The recovery makes the ID an active administrator with a new
// password and leaves every other row and file as it was.
TEST(ResetAdmin, RecoversAnAccountThatSignsInAndTouchesNothingElse) {
    test::WorkDir work;
    test::sql("delete from user where utype = 'Admin'");
    test::add_user("clerk", "forgotten", "Employee", "Inactive", "Clerk Name");
    test::add_user("other", hash_password("pw"), "Employee", "Active", "Jos\xe9");
    test::sql("insert into emp_salary (e_id, name) values ('E1', 'Ali')");
    test::sql("insert into emp_payroll (e_id, name, month, year) values ('E1', 'Ali', 'Jan', "
              "'2024')");
    {
        std::ofstream slip(work.path() / "Salary_receipt" / "E1.txt");
        slip << "slip text";
    }
    ::chmod((work.path() / "Salary_receipt" / "E1.txt").c_str(), 0600);

    struct Case {
        std::string uid;
        bool created;
    } cases[] = {{"clerk", false}, {"admin", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        const Snapshot before = Snapshot::of(work.path(), c.uid);
        const auto r = setup::reset_admin(work.path().string(), c.uid);
        EXPECT_EQ(r.admin_id, c.uid);
        EXPECT_EQ(r.created, c.created);
        EXPECT_GE(r.admin_password.size(), 12u);
        EXPECT_TRUE(Snapshot::of(work.path(), c.uid) == before) << "another row or file changed";
        Records account = test::rows("select name, pass, utype, status, email, contact from user "
                                     "where uid = ?",
                                     {c.uid});
        ASSERT_EQ(account.size(), 1u);
        EXPECT_TRUE(is_password_hash(account.text(0, 1))) << "stored only as a hash";
        EXPECT_EQ(account.text(0, 2) + "/" + account.text(0, 3), "Admin/Active");
        EXPECT_EQ(account.text(0, 0), c.created ? "Administrator" : "Clerk Name");
        EXPECT_TRUE(opens_dashboard(c.uid, r.admin_password));
    }
    // A second recovery gives a new password; the old one no longer signs in.
    const auto first = setup::reset_admin(work.path().string(), "admin");
    const auto second = setup::reset_admin(work.path().string(), "admin");
    EXPECT_NE(first.admin_password, second.admin_password);
    EXPECT_FALSE(second.created);
    EXPECT_EQ(test::scalar("select count(*) from user where uid = 'admin'"), "1");
    const std::string stored = test::scalar("select pass from user where uid = 'admin'");
    EXPECT_FALSE(verify_password_hash(stored, first.admin_password));
    EXPECT_TRUE(verify_password_hash(stored, second.admin_password));
}

// The recovery is recorded as the user of the machine who ran it, never with the password.
TEST(ResetAdmin, IsRecordedAsTheUserWhoRanItWithoutThePassword) {
    test::WorkDir work;
    test::enable_audit_trail();
    test::add_user("clerk", "forgotten", "Employee", "Inactive", "Clerk Name");
    const std::string os_uid = std::string("os:") + ::getpwuid(::geteuid())->pw_name;

    const auto reset = setup::reset_admin(work.path().string(), "clerk");
    const auto made = setup::reset_admin(work.path().string(), "boss");
    const auto log = test::log_rows();
    ASSERT_EQ(log.size(), 2u);
    for (const auto& row : log) {
        EXPECT_EQ(row.uid, os_uid);
        EXPECT_EQ(row.action, "ems-setup --reset-admin");
    }
    const QJsonObject first = test::change_for(test::changes_of(log[0]), "user", "uid", "clerk");
    EXPECT_EQ(first.value("before").toObject(),
              (QJsonObject{{"pass", "changed"}, {"utype", "Employee"}, {"status", "Inactive"}}));
    EXPECT_EQ(first.value("after").toObject(),
              (QJsonObject{{"pass", "changed"}, {"utype", "Admin"}, {"status", "Active"}}));
    const QJsonObject second = test::change_for(test::changes_of(log[1]), "user", "uid", "boss");
    EXPECT_TRUE(second.value("before").isNull());
    EXPECT_EQ(second.value("after").toObject().value("utype").toString(), "Admin");
    EXPECT_EQ(second.value("after").toObject().value("pass").toString(), "changed");
    EXPECT_EQ(test::first_break(), 0);

    const std::vector<std::string> secrets = {
        "forgotten", reset.admin_password, made.admin_password,
        test::scalar("select pass from user where uid = 'clerk'"),
        test::scalar("select pass from user where uid = 'boss'")};
    for (const auto& row : log)
        for (const auto& secret : secrets)
            for (const std::string& column : {row.at, row.uid, row.action, row.changes})
                EXPECT_EQ(column.find(secret), std::string::npos) << secret;

    // Refused by the database: neither the change nor a record.
    test::sql("create trigger no_admins before update on user begin select raise(abort, "
              "'refused'); end");
    EXPECT_THROW(setup::reset_admin(work.path().string(), "clerk"), std::runtime_error);
    EXPECT_EQ(test::log_size(), 2u);
}

TEST_F(SetupTest, ResetAdminRefusesADirectoryWithoutADatabaseAndCreatesNothing) {
    EXPECT_THROW(setup::reset_admin(dir.string(), "admin"), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir));
    fs::create_directories(dir);
    EXPECT_THROW(setup::reset_admin(dir.string(), "admin"), std::runtime_error);
    EXPECT_TRUE(fs::is_empty(dir));
}

// The command line: the password is printed once, and a missing ID changes nothing.
TEST(ResetAdmin, CommandLinePrintsTheNewPasswordOnce) {
    test::WorkDir work;
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(EMS_SETUP_BINARY),
                QStringList{QString::fromStdString(work.path().string())} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    const std::string before = test::scalar("select pass from user where uid = 'admin'");
    auto [refused, none, usage] = run({"--reset-admin"});
    EXPECT_EQ(refused, 2);
    EXPECT_TRUE(usage.contains("--reset-admin ID")) << usage.toStdString();
    EXPECT_EQ(test::scalar("select pass from user where uid = 'admin'"), before);

    auto [code, out, err] = run({"--reset-admin", QString::fromStdString(test::admin_id)});
    ASSERT_EQ(code, 0) << err.toStdString();
    const auto match =
        QRegularExpression(QStringLiteral("password \\(shown only now, write it down\\): (\\S+)\n"))
            .match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    const std::string password = match.captured(1).toStdString();
    EXPECT_EQ(out.count(QString::fromStdString(password)), 1);
    EXPECT_TRUE(
        verify_password_hash(test::scalar("select pass from user where uid = 'admin'"), password));
    EXPECT_FALSE(verify_password_hash(before, password));
}

} // namespace
