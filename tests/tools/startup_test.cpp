#include "data/db.h"
#include "workdir.h"

#include <QProcess>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(Startup, UnreadableLoginPictureStopsWithTheReasonOnTheErrorOutput) {
    ems::test::WorkDir work;
    std::filesystem::remove("images/catlogin.jpg");
    QProcess p;
    p.setProgram(ORVALIS_BINARY);
    p.setWorkingDirectory(QString::fromStdString(work.path().string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("images/catlogin.jpg"));
}

// `quit_when_shown`: the program ends by itself once its login window is drawn.
QProcess* start_program(QProcess& p, const std::filesystem::path& dir,
                        bool quit_when_shown = false) {
    p.setProgram(ORVALIS_BINARY);
    p.setWorkingDirectory(QString::fromStdString(dir.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (quit_when_shown)
        env.insert("EMS_QUIT_WHEN_SHOWN", "1");
    p.setProcessEnvironment(env);
    p.start();
    return &p;
}

// The program itself, started in a directory by other means than the launcher: settings or a
// database that others can write are tightened before anything is read, with a notice.
TEST(Startup, SettingsAndDatabaseOthersCanWriteAreMadeTheOwnersBeforeUse) {
    namespace fs = std::filesystem;
    ems::test::WorkDir work;
    std::ofstream("settings.ini") << "[print]\ncommand=lp\n";
    fs::permissions("settings.ini", fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::group_write |
                                        fs::perms::others_read | fs::perms::others_write);
    fs::permissions("ems.db", fs::perms::group_write, fs::perm_options::add);
    QProcess p;
    start_program(p, work.path());
    // Both notices, in whichever order they come: read until both are in or the program ends.
    const std::string notice = " could be changed by other users";
    const QByteArray settings_notice = ((work.path() / "settings.ini").string() + notice).c_str();
    const QByteArray db_notice = ("ems.db" + notice).c_str();
    QByteArray err;
    while (!(err.contains(settings_notice) && err.contains(db_notice)) &&
           p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        err += p.readAllStandardError();
    }
    p.kill();
    p.waitForFinished(20000);
    err += p.readAllStandardError();
    EXPECT_EQ(ems::test::file_mode("settings.ini"), 0644u);
    EXPECT_EQ(ems::test::file_mode("ems.db") & 022, 0u);
    EXPECT_TRUE(err.contains(settings_notice)) << err.toStdString();
    EXPECT_TRUE(err.contains(db_notice)) << err.toStdString();
}

// The program ends by folding what the -wal file holds into ems.db, so that a copy of the
// closed directory is whole; it does so when the file holds anything, even though this run
// wrote nothing (another program's connection left it there).
TEST(Startup, AWalFileLeftByAnotherConnectionIsFoldedInOnTheWayOut) {
    namespace fs = std::filesystem;
    ems::test::WorkDir work;
    auto other = ems::open_db(); // held open, so its -wal file stays after its write
    other.exec("create table probe(x); drop table probe");
    ASSERT_GT(fs::file_size("ems.db-wal"), 0u);
    QProcess p;
    start_program(p, work.path(), true);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(fs::file_size("ems.db-wal"), 0u);
}

TEST(Startup, AWorkingDirectoryOrFileOfAnotherUserIsRefusedNamingIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root; the tests do not run as root "
                        "here";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ems::test::WorkDir work;
    std::ofstream("settings.ini") << "[print]\ncommand=lp\n";
    for (const std::filesystem::path& p :
         {work.path(), work.path() / "ems.db", work.path() / "settings.ini"}) {
        ASSERT_EQ(::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        QProcess program;
        start_program(program, work.path());
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_TRUE(program.readAllStandardError().contains(
            (p.string() + " belongs to another user").c_str()))
            << p;
        ASSERT_EQ(::chown(p.c_str(), ::geteuid(), ::getegid()), 0);
    }
}

} // namespace
