#include "data/passwords.h"
#include "data/settings.h"
#include "setup.h"
#include "workdir.h"

#include <QImage>
#include <QSettings>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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
TEST_F(SetupTest, DatabaseAndPayslipDirectoryArePrivate) {
    const mode_t mask = ::umask(022);
    setup::prepare(dir.string(), {});
    ::umask(mask);
    EXPECT_EQ(test::file_mode(dir / "ems.db"), 0600u);
    EXPECT_EQ(test::file_mode(dir / "Salary_receipt"), 0700u);
    EXPECT_EQ(test::file_mode(dir / "images"), 0755u) << "the rest keeps the umask";
    EXPECT_EQ(test::file_mode(dir / "settings.ini"), 0644u);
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

TEST_F(SetupTest, AnEmptyDatabaseFileLeftByTheProgramIsPrepared) {
    fs::create_directories(dir);
    std::ofstream(dir / "ems.db").close();
    setup::prepare(dir.string(), {});
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(test::scalar("select count(*) from user"), "1");
    fs::current_path(previous);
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

} // namespace
