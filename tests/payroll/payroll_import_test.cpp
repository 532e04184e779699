// The payroll import, driven from the payroll register's button with fixture files; and the
// import killed half-way in a child process.
#include "payroll/epfrpt.h"
#include "payroll/payroll.h"
#include "payroll/payroll_import.h"

#include "payroll_fixture.h"
#include "support/import_test.h"
#include "support/killed_child.h"
#include "support/workdir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace ems;
using namespace ems::test;
namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
    return (fs::path(EMS_SOURCE_DIR) / "tests/payroll/import" / name).string();
}

// The 25 imported columns of payroll.csv, in insert order: two rows of the same employee,
// month and year, and one of a code the employee master lacks.
// clang-format off
const Row wong_jan = {"E101", "Senior \"Accounts\"", "Wong, Siew Lan", "Female", "15/08/2016",
                      "910303-07-2222", "8, Lorong Maarof\r\n59000 Bangsar", "5200.50", "350",
                      "EPF101", "572", "676", "SG101", "310", "SOC101", "24.75", "86.65", "9.9",
                      "9.9", "0", "", "Jan", "2023", "4633.95", "3"};
const Row lim_feb = {"X999", "Driver", "Lim Chee Keong", "Male", "2018-01-01", "850505-08-1111",
                     "", "2000", "", "EPF999", "220", "260", "", "0", "SOC999", "9.75", "34.15",
                     "3.9", "3.9", "100", "2023-06-30", "Feb", "2023", "1666.45", ""};
// clang-format on

std::vector<Row> stored() {
    return imported_rows(payroll::payroll_import(), "id");
}

int payroll_count() {
    return std::stoi(scalar("select count(*) from emp_payroll"));
}

class PayrollImport : public ImportWindowTest<payrollClass> {
protected:
    std::vector<QString> labels() const {
        std::vector<QString> out;
        for (auto* l : w->total_labels())
            out.push_back(l->text());
        return out;
    }
};

} // namespace

TEST_F(PayrollImport, RowsAreStoredAsTheyStandAndListedByTheRegisterAndTheReports) {
    add_employee({{"e_id", "E101"},
                  {"name", "Wong Siew Lan"},
                  {"epfno", "EPF-M1"},
                  {"proof_id", "910303-07-2222"}});
    const auto starting_labels = labels();
    import(fixture("payroll.csv"));
    ASSERT_EQ(dialogs->file_dialogs.size(), 1u);
    EXPECT_EQ(dialogs->file_dialogs[0].title, "Select CSV File");
    EXPECT_EQ(dialogs->file_dialogs[0].filter, "CSV Files (*.csv)");
    expect_message("Success", "Payroll imported Successfully");

    // Both rows of the same employee, month and year are kept; the code the master lacks too.
    EXPECT_EQ(stored(), (std::vector<Row>{wong_jan, wong_jan, lim_feb}));
    EXPECT_EQ(scalar("select count(*) from emp_payroll where coalesce(overtime, zakat, age, email, "
                     "hr_location, dob, experience, contact, status, t_days, absent_days, medical, "
                     "pf, salary_receipt) is not null"),
              "0");

    // The register lists them and keeps its labels; a search then totals them, the overtime
    // that no imported row has adding nothing.
    EXPECT_EQ(w->PayrollTable->row_count(), 3);
    EXPECT_EQ(labels(), starting_labels);
    w->var_searchby->setCurrentIndex(w->var_searchby->findText("Month"));
    QTest::keyClicks(w->var_searchtxt, "Jan");
    QTest::keyClicks(w->var_searchtxt_year, "2023");
    w->btn_search->click();
    EXPECT_EQ(w->PayrollTable->row_count(), 2);
    EXPECT_EQ(w->lbl_tol_basic->text(), "Baisc Salary\n[ 10401.0 ]");
    EXPECT_EQ(w->lbl_tol_overtime->text(), "OT\n[ 0 ]");

    // The EPF report lists every row; the one without an employee has no master data.
    auto* epf = kit::open_window<epfrptClass>(nullptr);
    settle();
    const auto shown = shown_rows(epf->PayrollTable);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (std::vector<QString>{"EPF-M1", "910303-07-2222", "Wong Siew Lan",
                                              "5200.50", "676", "572"}));
    EXPECT_EQ(shown[2], (std::vector<QString>{"", "", "", "2000", "260", "220"}));

    // With rows in the history the import is refused before any dialog.
    import(fixture("payroll.csv"));
    EXPECT_EQ(dialogs->file_dialogs.size(), 1u);
    expect_message("Error", "Payroll already exist, can not import");
    EXPECT_EQ(payroll_count(), 3);
}

TEST_F(PayrollImport, MissingHeaderNamesAreReportedInTheOrderOfTheInsert) {
    const std::pair<const char*, QString> cases[] = {
        {"no_year_no_noschild.csv", "Error due to : 'year'"},
        {"no_net_salary.csv", "Error due to : 'net_salary'"},
        {"", "Error due to : Cannot read the file \"\": No such file or directory"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        import(*file ? fixture(file) : std::string());
        expect_message("Error", message);
        EXPECT_EQ(payroll_count(), 0);
    }
    import(fixture("no_month_header_only.csv"));
    expect_message("Success", "Payroll imported Successfully");
    EXPECT_EQ(payroll_count(), 0);
}

TEST_F(PayrollImport, RowRefusedPartWayStoresNoneOfTheFile) {
    // A database that holds one payslip per employee and month; the file's second row
    // repeats its first.
    sql("create unique index emp_payroll_slip on emp_payroll (e_id, month, year)");
    import(fixture("payroll.csv"));
    expect_message("Error", "Error due to : UNIQUE constraint failed: emp_payroll.e_id, "
                            "emp_payroll.month, emp_payroll.year");
    EXPECT_EQ(payroll_count(), 0);
}

TEST_F(PayrollImport, TableFilledWhileTheFileWasChosenIsNotImportedInto) {
    // Another copy of the program may store a payslip after the emptiness check; the import
    // looks again once it holds the write lock.
    add_payroll({{"e_id", "E1"}, {"month", "Jan"}, {"year", "2023"}});
    auto db = open_db();
    std::ostringstream echo;
    const ImportOutcome outcome =
        import_csv(db, payroll::payroll_import(), fixture("payroll.csv"), echo);
    EXPECT_TRUE(outcome.table_filled);
    EXPECT_EQ(payroll_count(), 1);
}

// Run by the next test in a child process: imports big.csv of the directory it is given and,
// half-way through the inserts, says so with a file and waits to be killed.
TEST(PayrollImportChild, DISABLED_ImportsUntilKilled) {
    const char* dir = std::getenv("EMS_KILL_TEST_DIR");
    if (!dir)
        GTEST_SKIP();
    fs::current_path(dir);
    auto db = open_db();
    std::ostream nowhere(nullptr);
    bool told = false;
    import_csv(db, payroll::payroll_import(), "big.csv", nowhere,
               [&](std::uint64_t done, std::uint64_t) {
                   if (told || done < 600)
                       return;
                   told = true;
                   std::ofstream("inserting").close();
                   std::this_thread::sleep_for(std::chrono::minutes(2));
               });
}

TEST(PayrollImportKilled, KilledHalfWayLeavesTheTableEmptyAndTheFileSound) {
    WorkDir work;
    {
        std::ofstream csv("big.csv", std::ios::binary);
        std::string header;
        for (const auto& c : payroll::payroll_import().columns)
            header += std::string(header.empty() ? "" : ",") + c.header;
        csv << header << "\r\n";
        for (int i = 0; i < 60000; ++i)
            csv << "E" << i << ",Clerk,\"Staff, " << i << "\",Female,2020-01-01,900101-14-" << i
                << ",\"Lot " << i << "\r\nKuala Lumpur\",3500.00,200,EPF" << i
                << ",385,455,SG,120,SOC,17.25,60.35,6.9,6.9,0,,Jan,2023,3170.95,2\r\n";
    }
    const auto size_before = fs::file_size("ems.db");

    kill_child_at_mark("PayrollImportChild.DISABLED_ImportsUntilKilled",
                       {{"EMS_KILL_TEST_DIR", work.path().string()}}, work.path() / "inserting",
                       [&] {
                           // Rows of the open transaction are on disk already, in the -wal file
                           // (WAL mode): only the commit that never comes would make them count.
                           EXPECT_GT(fs::file_size("ems.db-wal"), 0u);
                           EXPECT_EQ(fs::file_size("ems.db"), size_before);
                       });

    EXPECT_EQ(scalar("select count(*) from emp_payroll"), "0");
    EXPECT_EQ(scalar("pragma integrity_check"), "ok");
}
