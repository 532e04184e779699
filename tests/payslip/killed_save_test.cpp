// A Save or Update killed (SIGKILL) with its rows written but not committed, or right after its
// commit: the next connection finds the rows whole or not at all, a sound file and an audit
// chain that holds.
#include "data/audit.h"
#include "payslip/records.h"
#include "payslip_support.h"
#include "support/killed_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace ems::test {
namespace {

using namespace payslip;
namespace fs = std::filesystem;

// The child half: in the directory the parent names, saves or updates through the window and,
// at the named step, says so with a file and waits to be killed.
TEST(KilledSaveChild, DISABLED_StopsAtAStep) {
    const char* dir = std::getenv("EMS_KILL_TEST_DIR");
    if (!dir)
        GTEST_SKIP();
    const std::string op = std::getenv("EMS_KILL_OP"), step = std::getenv("EMS_KILL_STEP");
    fs::current_path(dir);
    DialogScope dialogs;
    set_save_step_hook([&](const std::string& s) {
        if (s != step)
            return;
        std::ofstream("reached").close();
        std::this_thread::sleep_for(std::chrono::minutes(2));
    });
    auto* w = open_payslip();
    if (op == "save") {
        fill_new_employee(w, "E200", "Siti Hajar", "Jan", "2024", "4000");
        w->btn_calculate->click();
        w->btn_save->click();
    } else {
        set_field(w, e_id, "E100");
        w->btn_search->click();
        w->cmb_month->setCurrentText("Feb");
        set_field(w, basic_salary, "3100");
        w->btn_calculate->click();
        w->btn_update->click();
    }
    ADD_FAILURE() << "the step " << step << " never came";
}

void kill_at_step(const fs::path& dir, const std::string& op, const std::string& step) {
    kill_child_at_mark(
        "KilledSaveChild.DISABLED_StopsAtAStep",
        {{"EMS_KILL_TEST_DIR", dir.string()}, {"EMS_KILL_OP", op}, {"EMS_KILL_STEP", step}},
        dir / "reached");
}

TEST_F(WindowTest, ASaveOrUpdateKilledBeforeOrAfterItsCommitLeavesItsRowsWholeOrAbsent) {
    // E100 saved for January, as the Update finds it.
    auto* w = open_payslip();
    fill_new_employee(w, "E100", "Nur Aisyah", "Jan", "2024", "3000");
    w->btn_calculate->click();
    w->btn_save->click();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    w->close();
    const fs::path pristine = work.path().parent_path() / (work.path().filename().string() + "-0");
    fs::copy(work.path(), pristine, fs::copy_options::recursive);

    struct Case {
        const char* op;
        const char* step;
        bool kept; // whether the rows count
    };
    const Case cases[] = {
        {"save", "rows written", false},
        {"save", "committed", true},
        {"update", "rows written", false},
        {"update", "committed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " killed at " + c.step);
        fs::current_path(work.path().parent_path());
        fs::remove_all(work.path());
        fs::copy(pristine, work.path(), fs::copy_options::recursive);
        fs::current_path(work.path());
        const std::string log_before = scalar("select count(*) from audit_log");
        kill_at_step(work.path(), c.op, c.step);

        // The next connection finds the -wal file the killed one left and takes what it holds.
        EXPECT_EQ(scalar("pragma integrity_check"), "ok");
        {
            auto db = open_db();
            EXPECT_TRUE(audit::verify(db).ok());
        }
        EXPECT_EQ(scalar("select count(*) from audit_log"),
                  std::to_string(std::stoi(log_before) + (c.kept ? 1 : 0)));
        if (std::string(c.op) == "save") {
            EXPECT_EQ(scalar("select count(*) from emp_salary where e_id = 'E200'"),
                      c.kept ? "1" : "0");
            EXPECT_EQ(scalar("select count(*) from emp_payroll where e_id = 'E200'"),
                      c.kept ? "1" : "0");
            if (c.kept) {
                EXPECT_EQ(scalar("select p.net_salary = s.net_salary and p.basic_salary = '4000' "
                                 "from emp_payroll p join emp_salary s using (e_id) "
                                 "where e_id = 'E200'"),
                          "1");
            }
        } else {
            EXPECT_EQ(scalar("select count(*) from emp_payroll where e_id = 'E100'"),
                      c.kept ? "2" : "1");
            EXPECT_EQ(scalar("select month || ' ' || basic_salary from emp_salary"),
                      c.kept ? "Feb 3100" : "Jan 3000");
        }
    }
    fs::remove_all(pristine);
}

} // namespace
} // namespace ems::test
