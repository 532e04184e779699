#include "killed_child.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace ems::test {

void kill_child_at_mark(const std::string& test_name, const std::map<std::string, std::string>& env,
                        const std::filesystem::path& mark, const std::function<void()>& at_mark) {
    namespace fs = std::filesystem;
    fs::remove(mark);
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(
        {QString::fromStdString("--gtest_filter=" + test_name), "--gtest_also_run_disabled_tests"});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env)
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start();
    ASSERT_TRUE(child.waitForStarted(20000));
    QElapsedTimer waited;
    waited.start();
    while (!fs::exists(mark) && child.state() == QProcess::Running && waited.elapsed() < 120000)
        child.waitForFinished(20);
    ASSERT_TRUE(fs::exists(mark)) << child.readAllStandardError().toStdString();
    if (at_mark)
        at_mark();
    child.kill(); // SIGKILL
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    fs::remove(mark);
}

} // namespace ems::test
