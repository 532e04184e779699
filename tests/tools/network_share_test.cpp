// Every tool refuses a working directory on a network file system, as the program does, and
// writes nothing there.
#include "backup/backup.h"
#include "check.h"
#include "payslips.h"
#include "setup.h"

#include "data/workdir_trust.h"
#include "workdir.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ems;
namespace fs = std::filesystem;

namespace {

TEST(NetworkShare, EveryToolRefusesAWorkingDirectoryOnAShare) {
    test::WorkDir work;
    const fs::path dir = work.path();
    const fs::path archive = dir.parent_path() / (dir.filename().string() + "-share.zip");
    const std::vector<std::string> before = test::names_in(dir);
    set_file_system_type_probe([](const fs::path&) { return std::optional<long>(0x6969); });
    struct Case {
        const char* tool;
        std::function<std::string()> run; // the error text
    };
    auto by_run = [](auto run, std::vector<std::string> args) {
        return [run, args] {
            std::ostringstream out, err;
            EXPECT_NE(run(args, out, err), 0);
            return err.str();
        };
    };
    auto by_throw = [](std::function<void()> f) {
        return [f]() -> std::string {
            try {
                f();
            } catch (const std::exception& e) {
                return e.what();
            }
            return "no refusal";
        };
    };
    const Case cases[] = {
        {"ems-check", by_run(check::run, {dir.string()})},
        {"ems-backup", by_run(backup::run, {dir.string(), archive.string()})},
        {"ems-backup --restore",
         by_run(backup::run, {"--restore", archive.string(), (dir / "restored").string()})},
        {"ems-payslips", by_run(payslips::run, {dir.string(), "Jan", "2024", "out"})},
        {"ems-setup", by_throw([&] { setup::prepare((dir / "new").string(), {}); })},
        {"ems-setup --reset-admin", by_throw([&] { setup::reset_admin(dir.string(), "admin"); })},
    };
    for (const Case& c : cases) {
        const std::string err = c.run();
        EXPECT_NE(err.find("is on a network file system (NFS)"), std::string::npos)
            << c.tool << ": " << err;
    }
    set_file_system_type_probe({});
    EXPECT_EQ(test::names_in(dir), before);
    EXPECT_FALSE(fs::exists(archive));
}

} // namespace
