// The SKBBK split kept beside a payroll row goes with the row: the register's delete removes it
// and the payroll import, which fills an emptied table whose ids come back, clears them all.
#include "data/db.h"
#include "data/table_import.h"
#include "payroll/payroll_import.h"
#include "payroll/payroll_register.h"
#include "statutory/skbbk.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ems;
using namespace ems::test;

namespace {

std::string splits() {
    return scalar("select group_concat(payroll_id || ':' || socso || ':' || skbbk_sen, ' ') "
                  "from (select * from payroll_skbbk order by payroll_id)");
}

void two_rows_with_splits() {
    sql("insert into emp_payroll (id, e_id, month, year, socso) values (1, 'A1', 'Jan', "
        "'2027', '20.60'), (2, 'B2', 'Jan', '2027', '37.55')");
    auto db = open_db();
    statutory::record_split(db, 1, statutory::SocsoSplit{"20.60", 1235});
    statutory::record_split(db, 2, statutory::SocsoSplit{"37.55", 2000});
    // A split of another text records nothing.
    statutory::record_split(db, 2, statutory::SocsoSplit{"99.00", 2000});
}

TEST(SkbbkSplit, ARecordIsKeptOnlyForTheTextItSplitAndReadOnlyWhileTheRowHoldsIt) {
    WorkDir work;
    two_rows_with_splits();
    EXPECT_EQ(splits(), "1:20.60:1235");
    auto db = open_db();
    const auto map = statutory::read_splits(db, "2027");
    EXPECT_EQ(statutory::recorded_skbbk(map, "1", std::string("20.60")), statutory::Sen{1235});
    EXPECT_EQ(statutory::recorded_skbbk(map, "1", std::string("20.6")), std::nullopt);
    EXPECT_EQ(statutory::recorded_skbbk(map, "1", std::nullopt), std::nullopt);
    EXPECT_EQ(statutory::recorded_skbbk(map, "2", std::string("37.55")), std::nullopt);
}

TEST(SkbbkSplit, TheRegistersDeleteRemovesTheRowsRecordOnly) {
    WorkDir work;
    sql("insert into emp_payroll (id, e_id, month, year, socso) values (1, 'A1', 'Jan', "
        "'2027', '20.60'), (2, 'B2', 'Jan', '2027', '20.60')");
    {
        auto db = open_db();
        statutory::record_split(db, 1, statutory::SocsoSplit{"20.60", 1235});
        statutory::record_split(db, 2, statutory::SocsoSplit{"20.60", 1235});
    }
    auto db = open_db();
    const Records shown = query(db,
                                "select id, e_id, name, month, year from emp_payroll where "
                                "id = 1",
                                {}, CellTypes::kept);
    EXPECT_TRUE(payroll::delete_register_row(db, payroll::shown_payslip(shown, 0)));
    EXPECT_EQ(splits(), "2:20.60:1235");
    // The id given again to a row typed by hand: no record speaks for it.
    sql("insert into emp_payroll (id, e_id, month, year, socso) values (1, 'C3', 'Jan', "
        "'2027', '20.60')");
    EXPECT_EQ(statutory::read_splits(db, "2027").count("1"), 0u);
}

TEST(SkbbkSplit, ThePayrollImportClearsTheRecordsOfTheEmptiedTable) {
    WorkDir work;
    two_rows_with_splits();
    sql("delete from emp_payroll");
    { std::ofstream("payroll.csv") << "employeecode\n"; }
    auto db = open_db();
    std::ostringstream echo;
    import_csv(db, payroll::payroll_import(), "payroll.csv", echo);
    EXPECT_EQ(scalar("select count(*) from payroll_skbbk"), "0");
}

} // namespace
