// A long search in one window beside a Save in another: in WAL mode the reader keeps the state
// it began with and the writer commits without waiting for it.
#include "payroll/payroll_register.h"
#include "payslip_support.h"

#include <gtest/gtest.h>

namespace ems::test {
namespace {

using namespace payslip;

constexpr int history_rows = 3000;

TEST_F(WindowTest, AnUpdateCommitsWhileAnAllYearsRegisterSearchStepsThroughItsRows) {
    sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
        std::to_string(history_rows) +
        ") insert into emp_payroll (e_id, name, month, year, basic_salary) "
        "select 'H' || i, 'History ' || i, 'Jan', 2015 + i % 10, '1000' from n");
    auto* w = open_payslip();
    fill_new_employee(w, "E100", "Nur Aisyah", "Jan", "2024", "3000");
    w->btn_calculate->click();
    w->btn_save->click();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    w->btn_clear->click();
    set_field(w, e_id, "E100");
    w->btn_search->click();
    w->cmb_month->setCurrentText("Feb");
    w->btn_calculate->click();

    // The register's search over every year, by name, as its window runs it: one read
    // transaction from the first row to the last.
    auto reader = open_db();
    SQLite::Statement search(reader, payroll::register_search_sql("name"));
    search.bind(1, "");
    search.bind(2, "");
    ASSERT_TRUE(search.executeStep());
    int seen = 1;

    dialogs->reset();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Updated successfully"});
    EXPECT_EQ(scalar("select count(*) from emp_payroll where e_id = 'E100' and month = 'Feb'"),
              "1");

    while (search.executeStep())
        ++seen;
    EXPECT_EQ(seen, history_rows + 1) << "the rows the search began with, not the Update's";
    EXPECT_EQ(scalar("select count(*) from emp_payroll"), std::to_string(history_rows + 2));
    EXPECT_EQ(scalar("pragma integrity_check"), "ok");
}

} // namespace
} // namespace ems::test
