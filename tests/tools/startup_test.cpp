#include "workdir.h"

#include <QProcess>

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

} // namespace
