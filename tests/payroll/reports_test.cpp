#include "app/dashboard.h"
#include "payroll/epfrpt.h"
#include "payroll/itaxrpt.h"
#include "payroll/siprpt.h"
#include "payroll/socsorpt.h"

#include "payroll_fixture.h"
#include "support/workdir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace ems;
using namespace ems::test;

namespace {

class ReportTest : public WindowTest {
protected:
    // Opens a report the way the user does, from its dashboard button.
    DeductionReport* open(const QString& button, const char* class_name) {
        auto* dash = kit::open_window<PMS>(nullptr);
        dash->buttons.at(button)->click();
        settle();
        auto windows = open_windows(class_name);
        EXPECT_EQ(windows.size(), 1u);
        return windows.empty() ? nullptr : qobject_cast<DeductionReport*>(windows[0]);
    }
    DeductionReport* open_epf() { return open("EPF Deduction Report", "epfrptClass"); }
    static void search(DeductionReport* w, const QString& by, const QString& text,
                       const QString& year) {
        w->var_searchby->setCurrentIndex(w->var_searchby->findText(by));
        w->var_searchtxt->clear();
        QTest::keyClicks(w->var_searchtxt, text);
        w->var_searchtxt_year->clear();
        QTest::keyClicks(w->var_searchtxt_year, year);
        w->btn_search->click();
    }
    void seed() {
        add_employee({{"e_id", "E1"},
                      {"name", "Ali Bin Abu"},
                      {"epfno", "EPF-1"},
                      {"soscono", "SOC-1"},
                      {"itaxno", "TAX-1"},
                      {"proof_id", "900101-14-5678"}});
        add_payroll({{"e_id", "E1"},
                     {"name", "Ali Bin Abu"},
                     {"month", "Jan"},
                     {"year", "2023"},
                     {"basic_salary", "3000"},
                     {"epf", "330"},
                     {"epfempr", "390"},
                     {"socso", "14.75"},
                     {"socsoempr", "51.65"},
                     {"sip", "5.9"},
                     {"sipempr", "5.91"},
                     {"itax", "120"}});
    }
};

} // namespace

TEST_F(ReportTest, EachReportHasItsTitleAndColumns) {
    seed();
    struct Case {
        QString button;
        const char* class_name;
        std::vector<QString> ids;
        std::vector<QString> headings;
        std::vector<QString> row;
    };
    const std::vector<Case> cases = {
        {"EPF Deduction Report",
         "epfrptClass",
         {"epfno", "proof_id", "name", "basic_salary", "epfempr", "epf"},
         {"EPF No", "IC", "Name", "SALARY", "Employer Contribution", "Employee Deduction"},
         {"EPF-1", "900101-14-5678", "Ali Bin Abu", "3000", "390", "330"}},
        {"SOCSO Deduction Report",
         "socsorptClass",
         {"soscono", "proof_id", "name", "basic_salary", "socsoempr", "socso"},
         {"SOCSO No", "IC", "Name", "SALARY", "Employer Contribution", "Employee Deduction"},
         {"SOC-1", "900101-14-5678", "Ali Bin Abu", "3000", "51.65", "14.75"}},
        {"SIP Deduction Report",
         "siprptClass",
         {"soscono", "proof_id", "name", "basic_salary", "sipempr", "sip"},
         {"SOCSO No", "IC", "Name", "SALARY", "Employer Contribution", "Employee Deduction"},
         {"SOC-1", "900101-14-5678", "Ali Bin Abu", "3000", "5.91", "5.9"}},
        {"Tax Deduction Report",
         "itaxrptClass",
         {"itaxno", "proof_id", "name", "basic_salary", "itax"},
         {"ITAX No", "IC", "Name", "SALARY", "Monthly Tax Deduction"},
         {"TAX-1", "900101-14-5678", "Ali Bin Abu", "3000", "120"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.class_name);
        DeductionReport* w = open(c.button, c.class_name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(220, 130));
        EXPECT_EQ(w->size(), QSize(1040, 500));
        bool titled = false;
        for (auto* l : w->findChildren<QLabel*>())
            titled = titled || l->text() == c.button;
        EXPECT_TRUE(titled) << "no title bar reading " << c.button.toStdString();
        EXPECT_EQ(column_ids(w->PayrollTable), c.ids);
        EXPECT_EQ(headings(w->PayrollTable), c.headings);
        EXPECT_EQ(shown_rows(w->PayrollTable), std::vector<std::vector<QString>>{c.row});
        EXPECT_EQ(w->PayrollTable->model()->columns()[0].width, 50);
        EXPECT_EQ(w->PayrollTable->model()->columns()[1].width, 90);
        w->close();
        settle();
        for (QWidget* d : open_windows("PMS"))
            d->close();
        settle();
    }
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(ReportTest, PayrollRowWithoutEmployeeIsListedWithoutMasterData) {
    seed();
    add_payroll({{"e_id", "E9"},
                 {"name", "Imported"},
                 {"month", "Feb"},
                 {"year", "2023"},
                 {"basic_salary", "2000"},
                 {"epf", "220"},
                 {"epfempr", "260"}});
    auto* w = open_epf();
    auto rows = shown_rows(w->PayrollTable);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<QString>{"", "", "", "2000", "260", "220"}));
}

TEST_F(ReportTest, NameSearchUsesThePayrollNameAndShowsTheMasterName) {
    seed();
    sql("update emp_salary set name = 'Ali Bin Abu Bakar' where e_id = 'E1'");
    add_payroll({{"e_id", "E1"},
                 {"name", "Ali Bin Abu Bakar"},
                 {"month", "Feb"},
                 {"year", "2023"},
                 {"basic_salary", "3100"}});
    auto* w = open_epf();
    struct Case {
        QString by, text, year;
        std::vector<QString> salaries;
    };
    const std::vector<Case> cases = {
        {"Name", "Abu", "2023", {"3000", "3100"}},
        {"Name", "Bakar", "2023", {"3100"}},
        {"Month", "jan", "23", {"3000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.by + " " + c.text).toStdString());
        search(w, c.by, c.text, c.year);
        std::vector<QString> salaries;
        for (const auto& r : shown_rows(w->PayrollTable)) {
            EXPECT_EQ(r[2], "Ali Bin Abu Bakar");
            salaries.push_back(r[3]);
        }
        EXPECT_EQ(salaries, c.salaries);
    }
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(ReportTest, BonusSearchFindsTheBonusRowsOfThatYear) {
    seed();
    add_payroll({{"e_id", "E1"},
                 {"name", "Ali Bin Abu"},
                 {"month", "Bonus"},
                 {"year", "2023"},
                 {"basic_salary", "5000"}});
    add_payroll({{"e_id", "E1"},
                 {"name", "Ali Bin Abu"},
                 {"month", "Bonus"},
                 {"year", "2022"},
                 {"basic_salary", "4000"}});
    auto* w = open("SIP Deduction Report", "siprptClass");
    ASSERT_EQ(w->PayrollTable->row_count(), 3);
    testing::internal::CaptureStdout();
    search(w, "Month", "Bonus", "2023");
    const std::string echo = testing::internal::GetCapturedStdout();
    auto rows = shown_rows(w->PayrollTable);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], "5000");
    // The query is echoed, with the typed texts bound rather than written into it.
    EXPECT_NE(echo.find("emp_payroll.month like '%' || ? || '%'"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("Bonus"), std::string::npos) << echo;
}

TEST_F(ReportTest, RefusedAndFruitlessSearchesKeepTheList) {
    seed();
    auto* w = open_epf();
    const auto before = shown_rows(w->PayrollTable);
    struct Case {
        QString by, text, year, message;
    };
    const std::vector<Case> cases = {
        {"Select", "Ali", "2023", "Select Search by option"},
        {"Name", "Ali", "", "Search input should be required"},
        {"Month", "", "2023", "Search input should be required"},
        {"Name", "x' or '1'='1", "2023", "No record found"},
        {"Month", "Jan", "2024", "No record found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.by + " " + c.text + " " + c.year).toStdString());
        dialogs->reset();
        search(w, c.by, c.text, c.year);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, "Error");
        EXPECT_EQ(dialogs->last().text, c.message);
        EXPECT_EQ(shown_rows(w->PayrollTable), before);
    }
}

TEST_F(ReportTest, EmptyHistoryOpensQuietlyAndExportsTheHeader) {
    auto* w = open("Tax Deduction Report", "itaxrptClass");
    EXPECT_EQ(w->PayrollTable->row_count(), 0);
    EXPECT_TRUE(dialogs->shown.empty());
    // Clicks do nothing in the reports.
    QTest::mouseClick(w->PayrollTable->view()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(dialogs->shown.empty());

    const auto file = work.path() / "tax";
    dialogs->file_names.push_back(QString::fromStdString(file.string()));
    w->btn_excel->click();
    EXPECT_TRUE(dialogs->shown.empty());
    Workbook book = read_xlsx(file.string() + ".xlsx");
    ASSERT_EQ(book.rows.size(), 1u);
    std::vector<QString> header;
    for (const auto& c : book.rows[0])
        header.push_back(c.value.toString());
    EXPECT_EQ(header, (std::vector<QString>{"itaxno", "proof_id", "name", "basic_salary", "itax"}));
}

TEST_F(ReportTest, ExportAfterASearchHasOnlyTheRowsFound) {
    seed();
    add_employee({{"e_id", "E2"}, {"name", "Siti"}, {"soscono", "0042"}});
    add_payroll({{"e_id", "E2"},
                 {"name", "Siti"},
                 {"month", "Feb"},
                 {"year", "2023"},
                 {"basic_salary", "2500"},
                 {"socso", "12.25"},
                 {"socsoempr", "43"}});
    auto* w = open("SOCSO Deduction Report", "socsorptClass");
    search(w, "Month", "Feb", "2023");
    dialogs->file_names.push_back(QString::fromStdString((work.path() / "socso.xlsx").string()));
    w->btn_excel->click();
    Workbook book = read_xlsx((work.path() / "socso.xlsx").string());
    ASSERT_EQ(book.rows.size(), 2u);
    const auto& r = book.rows[1];
    EXPECT_EQ(r[0].value, QJsonValue(42)); // a SOCSO number of digits arrives as a number
    EXPECT_EQ(r[2].value, QJsonValue("Siti"));
    EXPECT_EQ(r[3].value, QJsonValue(2500));
    EXPECT_EQ(r[4].value, QJsonValue(43));
    EXPECT_EQ(r[5].value, QJsonValue("12.25"));
}

TEST_F(ReportTest, MissingTableIsShownByTheCatchAll) {
    sql("drop table emp_salary");
    auto* w = open_epf();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->last().text.startsWith("Error due to : no such table: emp_salary"))
        << dialogs->last().text.toStdString();
    EXPECT_EQ(w->PayrollTable->row_count(), 0);
}
