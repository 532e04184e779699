#include "reports/ea_form.h"
#include "reports/eareport.h"

#include "reports_support.h"
#include "support/workdir.h"

#include <QTest>

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace ems;
using namespace ems::test;

namespace {

const std::vector<std::string> all_refs = {
    "E3",   "E4",   "AE3",  "Z4",   "AK4",  "Q10", "F12", "H13", "H14", "AI14", "K16",
    "AK22", "AK23", "AK47", "AJ58", "AJ59", "X64", "X66", "X68", "X69", "C72",  "X72"};

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

class EaTest : public WindowTest {
protected:
    void SetUp() override { install_ea_template(); }

    eareportClass* open() {
        auto* w = kit::open_window<eareportClass>(nullptr);
        settle();
        return w;
    }
    static void type(QLineEdit* e, const QString& text) {
        e->clear();
        QTest::keyClicks(e, text);
    }
    static void fill(eareportClass* w, const QString& code, const QString& year) {
        type(w->var_emp_id, code);
        type(w->var_year, year);
        type(w->var_no_siri, "EA/2023/0007");
        type(w->var_cawangan, "Kuala Lumpur");
        type(w->var_tarikh, "28-02-2024");
        type(w->var_nama_pegawai, "Siti Aminah");
        type(w->var_jawatan, "Pengurus HR");
        type(w->var_no_telefon, "03-2161 8899");
    }
    static std::vector<QString> totals(const eareportClass* w) {
        std::vector<QString> out;
        for (auto* l : w->total_labels)
            out.push_back(l->text());
        return out;
    }
    static std::vector<QString> particulars(const eareportClass* w) {
        return {w->lbl_nric->text(), w->lbl_itaxno->text(), w->lbl_epfno->text(),
                w->lbl_soscono->text(), w->lbl_co_name->text()};
    }
    std::string target(const char* name) const { return (work.path() / name).string(); }

    // One employee's year: two months and a bonus, and rows that are not of that year or of
    // that employee.
    static void sample_year() {
        add_employee({{"e_id", "E100"},
                      {"itaxno", "SG 10234567080"},
                      {"soscono", "A12345678"},
                      {"epfno", "12345678"},
                      {"proof_id", "900101-14-5678"},
                      {"name", "Nurul Huda binti Ismail"},
                      {"designation", "Accounts Executive"}});
        std::map<std::string, Value> month = {
            {"e_id", "E100"},         {"name", "Nurul Huda"}, {"year", "2023"},
            {"basic_salary", "4200"}, {"convence", "200"},    {"overtime", "100.5"},
            {"deduction", "50"},      {"epf", "462"},         {"socso", "19.75"},
            {"sip", "7.9"},           {"itax", "45"},         {"net_salary", "3900"},
            {"epfempr", "546"},       {"socsoempr", "69.05"}, {"sipempr", "7.9"}};
        month["month"] = "Jan";
        month["txt1"] = "2";
        add_payroll(month);
        add_payroll({{"e_id", "E100"},
                     {"name", "Nurul Huda"},
                     {"month", "Bonus"},
                     {"year", "2023"},
                     {"basic_salary", "4200.5"},
                     {"epf", "0"},
                     {"itax", "500"},
                     {"txt1", "3"}});
        month["month"] = "Feb";
        month["overtime"] = std::nullopt;
        month["txt1"] = "4";
        add_payroll(month);
        month["year"] = "2022";
        add_payroll(month);
        month["year"] = "2023";
        month["e_id"] = "E200";
        add_payroll(month);
    }
};

} // namespace

TEST_F(EaTest, LayoutAndOpeningListing) {
    for (int i = 0; i < 510; ++i)
        add_payroll({{"e_id", "E" + std::to_string(i)},
                     {"month", "Jan"},
                     {"year", i < 10 ? "2019" : "2023"},
                     {"txt1", "1"}});
    auto* w = open();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(column_ids(w->PayrollTable),
              (std::vector<QString>{"e_id", "name", "month", "year", "basic_salary", "convence",
                                    "overtime", "deduction", "epf", "socso", "sip", "itax",
                                    "net_salary", "epfempr", "socsoempr", "sipempr", "txt1"}));
    EXPECT_EQ(headings(w->PayrollTable).back(), "CHILDREN");
    EXPECT_EQ(w->PayrollTable->geometry(), QRect(0, 130, 1040, 250));
    ASSERT_EQ(w->PayrollTable->row_count(), 500);
    for (const auto& row : shown_rows(w->PayrollTable))
        ASSERT_EQ(row[3], "2023");
    const auto* frame = qobject_cast<QGroupBox*>(w->var_emp_id->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 1030, 130));
    EXPECT_EQ(frame->title(), "EA Report 1. First search emp   2. if data found, click Save to "
                              "Excel to produce the EA Form");
    EXPECT_EQ(totals(w), (std::vector<QString>{
                             "Baisc Salary\n[00000]", "Allowance\n[00000]", "O/T\n[0000]",
                             "Gross Salary\n[0000]", "Advance\n[0000]", "EPF\n[00000]",
                             "SOCSO\n[0000]", "SIP\n[0000]", "I/TAX\n[0000]", "Net Salary\n[00000]",
                             "EPF(EMPR)\n[0000]", "SOCSO\n[0000]", "SIP\n[0000]"}));
    const int total_x[] = {10, 100, 170, 240, 320, 380, 440, 500, 560, 650, 730, 810, 890};
    for (size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(w->total_labels[i]->pos(), QPoint(total_x[i], 430)) << i;
    }
    EXPECT_EQ(particulars(w), (std::vector<QString>{"NRIC\n", "I/Tax No\n", "EPF No\n",
                                                    "SOCSO No\n", "Co Name\n"}));
    EXPECT_EQ(w->lbl_co_name->pos(), QPoint(330, 380));
}

TEST_F(EaTest, SaveToExcelWithoutASearchFillsEveryCellOfTheForm) {
    sample_year();
    const std::string template_before = file_bytes("template/tovik.xlsx");
    const auto template_time = fs::last_write_time("template/tovik.xlsx");
    auto* w = open();
    fill(w, "E100", "2023");
    dialogs->file_names.push_back(QString::fromStdString(target("ea form")));
    testing::internal::CaptureStdout();
    w->btn_excel->click();
    const std::string echo = testing::internal::GetCapturedStdout();

    ASSERT_EQ(dialogs->shown.size(), 1u) << dialogs->last().text.toStdString();
    EXPECT_EQ(dialogs->last().title, "Success");
    EXPECT_EQ(dialogs->last().text, QString::fromStdString("EA Successfully save to excel file " +
                                                           target("ea form.xlsx")));
    EXPECT_EQ(dialogs->last().parent, w);
    ASSERT_EQ(dialogs->file_dialogs.size(), 1u);
    EXPECT_EQ(dialogs->file_dialogs[0].title, "Save Treeview Data");
    EXPECT_EQ(dialogs->file_dialogs[0].default_suffix, "xlsx");
    EXPECT_EQ(dialogs->file_dialogs[0].filter, "Excel (*.xlsx)");
    EXPECT_NE(echo.find("E100\n('SG 10234567080', 'A12345678', '12345678', '900101-14-5678', "
                        "'Nurul Huda binti Ismail', 'Accounts Executive', 'E100')"),
              std::string::npos)
        << echo;

    // The year's three rows in id order; the bonus is kept apart.
    EXPECT_EQ(w->PayrollTable->row_count(), 3);
    EXPECT_EQ(totals(w),
              (std::vector<QString>{"Baisc Salary\n[ 8400.0 ]", "Allowance\n[ 400.0 ]",
                                    "OT\n[ 100.5 ]", "Gross\n[ 8900.5 ]", "Deduction\n[ 100.0 ]",
                                    "EPF\n[ 924.0 ]", "SOCSO\n[ 39.5 ]", "SIP\n[ 15.8 ]",
                                    "I/TAX\n[ 590.0 ]", "Net Salary\n[ 7800.0 ]",
                                    "EPF[EMPR]\n[ 1092.0 ]", "SOCSO\n[ 138.1 ]", "SIP\n[ 15.8 ]"}));
    EXPECT_EQ(particulars(w),
              (std::vector<QString>{"NRIC\n[ 900101-14-5678 ]", "I/Tax No\n[ SG 10234567080 ]",
                                    "EPF No\n[ 12345678 ]", "SOCSO No\n[ A12345678 ]",
                                    "Co Name\n[ Orvalis Trading Sdn Bhd ]"}));

    const SheetRead form = read_sheet(target("ea form.xlsx"), "EA Report", all_refs);
    EXPECT_EQ(form.sheet_names, std::vector<QString>{"EA Report"});
    const std::map<std::string, std::pair<const char*, QJsonValue>> expected = {
        {"E3", {"s", "EA/2023/0007"}},
        {"E4", {"s", "E 1234567-08"}},
        {"AE3", {"s", "SG 10234567080"}},
        {"Z4", {"s", "2023"}},
        {"AK4", {"s", "Kuala Lumpur"}},
        {"Q10", {"s", "Nurul Huda binti Ismail"}},
        {"F12", {"s", "Accounts Executive"}},
        {"H13", {"s", "900101-14-5678"}},
        {"H14", {"s", "12345678"}}, // digits stay text
        {"AI14", {"s", "A12345678"}},
        {"K16", {"s", "4"}}, // the row with the highest id
        {"AK22", {"n", 8900.5}},
        {"AK23", {"n", 4200.5}},
        {"AK47", {"n", 590}},
        {"AJ58", {"n", 924}},
        {"AJ59", {"n", 39.5}},
        {"X64", {"s", "Siti Aminah"}},
        {"X66", {"s", "Pengurus HR"}},
        {"X68", {"s", "Orvalis Trading Sdn Bhd"}},
        {"X69", {"s", "12 Jalan Ampang\n50450 Kuala Lumpur"}},
        {"C72", {"s", "28-02-2024"}},
        {"X72", {"s", "03-2161 8899"}},
    };
    ASSERT_EQ(form.cells.size(), 22u);
    for (const auto& [ref, want] : expected) {
        SCOPED_TRACE(ref);
        const SheetCell& cell = form.cells.at(ref);
        EXPECT_EQ(cell.type.toStdString(), want.first);
        EXPECT_EQ(cell.value, want.second);
    }
    // The template's look stays with the cells.
    EXPECT_EQ(form.cells.at("AK22").number_format, "#,##0.00");
    EXPECT_TRUE(form.cells.at("Q10").bold);
    // The template itself is only read.
    EXPECT_EQ(file_bytes("template/tovik.xlsx"), template_before);
    EXPECT_EQ(fs::last_write_time("template/tovik.xlsx"), template_time);
}

TEST_F(EaTest, MissingValuesLeaveEmptyCells) {
    // An employee saved by the master window has no designation; payslip rows carry no
    // children count; a company row may lack its employer number. A name with a byte that is
    // not UTF-8 arrives with it replaced.
    add_employee({{"e_id", "E7"}, {"name", std::string("Jos\xE9 Ram")}});
    add_payroll({{"e_id", "E7"}, {"month", "Jan"}, {"year", "2023"}, {"basic_salary", "100"}});
    sql("update storeinfo set no_majikan_e = NULL");
    auto* w = open();
    fill(w, "E7", "2023");
    dialogs->file_names.push_back(QString::fromStdString(target("e7.xlsx")));
    testing::internal::CaptureStdout();
    w->btn_excel->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Success");
    const SheetRead form = read_sheet(target("e7.xlsx"), "EA Report", all_refs);
    for (const char* ref : {"E4", "AE3", "F12", "H13", "H14", "AI14", "K16"})
        EXPECT_EQ(form.cells.at(ref).type, "") << ref;
    EXPECT_EQ(form.cells.at("Q10").value, QJsonValue(QString::fromUtf8("Jos\uFFFD Ram")));
    // Totals to which nothing was added are numbers all the same.
    EXPECT_EQ(form.cells.at("AK23").value, QJsonValue(0));
    EXPECT_EQ(form.cells.at("AJ59").value, QJsonValue(0));
    EXPECT_EQ(w->lbl_itaxno->text(), "I/Tax No\n[  ]");
}

TEST_F(EaTest, SearchListsAndTotalsWithoutWritingAnything) {
    sample_year();
    add_payroll({{"e_id", "B1"}, {"month", "Bonus"}, {"year", "2023"}, {"basic_salary", "10"}});
    auto* w = open();
    const auto before = entries(work.path());
    fill(w, "E100", "2023");
    w->btn_search->click();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->file_dialogs.empty());
    EXPECT_EQ(w->PayrollTable->row_count(), 3);
    EXPECT_EQ(w->total_labels[3]->text(), "Gross\n[ 8900.5 ]");
    EXPECT_EQ(particulars(w), (std::vector<QString>{"NRIC\n", "I/Tax No\n", "EPF No\n",
                                                    "SOCSO No\n", "Co Name\n"}));
    EXPECT_EQ(entries(work.path()), before);

    // Only a bonus: nothing is added to the basic salary, so it and the gross show a plain 0.
    // The bonus belongs to no month (no payslip of a month before it): counted in its year,
    // and named.
    type(w->var_emp_id, "B1");
    w->btn_search->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Notice");
    EXPECT_TRUE(dialogs->last().text.contains("Counted in 2023: the Bonus payroll row"))
        << dialogs->last().text.toStdString();
    EXPECT_TRUE(dialogs->last().text.contains("of employee 'B1' belongs to no month"));
    EXPECT_EQ(w->total_labels[0]->text(), "Baisc Salary\n[ 0 ]");
    EXPECT_EQ(w->total_labels[3]->text(), "Gross\n[ 0 ]");
    EXPECT_EQ(w->total_labels[2]->text(), "OT\n[ 0 ]");
}

TEST_F(EaTest, RefusedOrFruitlessSearchChangesNothing) {
    sample_year();
    auto* w = open();
    fill(w, "E100", "2023");
    w->btn_search->click();
    const auto table = shown_rows(w->PayrollTable);
    const auto shown = totals(w);
    struct Case {
        QString code, year, message;
    };
    const std::vector<Case> cases = {
        {"", "2023", "Search input should be required"},
        {"E100", "", "Search input should be required"},
        {"E100", "2023 ", "No record found"}, // matched exactly
        {"e100", "2023", "No record found"},
        {"E10", "2023", "No record found"},
    };
    for (bool to_excel : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((c.code + "/" + c.year).toStdString());
            dialogs->reset();
            type(w->var_emp_id, c.code);
            type(w->var_year, c.year);
            (to_excel ? w->btn_excel : w->btn_search)->click();
            ASSERT_EQ(dialogs->shown.size(), 1u);
            EXPECT_EQ(dialogs->last().title, "Error");
            EXPECT_EQ(dialogs->last().text, c.message);
            EXPECT_EQ(shown_rows(w->PayrollTable), table);
            EXPECT_EQ(totals(w), shown);
        }
    }
    EXPECT_TRUE(dialogs->file_dialogs.empty());
}

TEST_F(EaTest, ClickingARowTakesItsCodeAndYear) {
    sample_year();
    auto* w = open();
    fill(w, "", "");
    type(w->var_no_siri, "S-1");
    const auto rows = shown_rows(w->PayrollTable);
    int row = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][0] == "E100" && rows[i][3] == "2023")
            row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    QTreeView* v = w->PayrollTable->view();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      v->visualRect(w->PayrollTable->model()->index(row, 1)).center());
    EXPECT_EQ(w->var_emp_id->text(), "E100");
    EXPECT_EQ(w->var_year->text(), "2023");
    EXPECT_EQ(w->var_no_siri->text(), "S-1");

    dialogs->file_names.push_back(QString::fromStdString(target("clicked.xlsx")));
    testing::internal::CaptureStdout();
    w->btn_excel->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Success");
    const SheetRead form = read_sheet(target("clicked.xlsx"), "EA Report", {"Q10", "E3"});
    EXPECT_EQ(form.cells.at("Q10").value, QJsonValue("Nurul Huda binti Ismail"));
    EXPECT_EQ(form.cells.at("E3").value, QJsonValue("S-1"));
}

TEST_F(EaTest, CancelledDialogSavesNothing) {
    sample_year();
    auto* w = open();
    fill(w, "E100", "2023");
    const auto before = entries(work.path());
    dialogs->file_names.push_back(QString());
    testing::internal::CaptureStdout();
    w->btn_excel->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text, "Please choose a location to save the file.");
    EXPECT_EQ(dialogs->last().parent, w);
    EXPECT_EQ(entries(work.path()), before);
    // The particulars were read before the question.
    EXPECT_EQ(w->lbl_nric->text(), "NRIC\n[ 900101-14-5678 ]");
}

TEST_F(EaTest, FailuresBeforeTheDialogShowTheCatchAllAndSaveNothing) {
    sample_year();
    add_payroll({{"e_id", "E300"}, {"month", "Jan"}, {"year", "2023"}, {"basic_salary", "1"}});
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString code;
        QString message;
        bool particulars_read; // NRIC shown before the failure
    };
    auto other_sheet_only = [] {
        lxw_workbook* book = workbook_new("template/tovik.xlsx");
        workbook_add_worksheet(book, "Sheet1");
        workbook_close(book);
    };
    const std::vector<Case> cases = {
        {"template missing", [] { fs::remove("template/tovik.xlsx"); }, "E100",
         "Error due to : template/tovik.xlsx: No such file or directory", false},
        {"no sheet EA Report", other_sheet_only, "E100",
         "Error due to : template/tovik.xlsx: the workbook has no sheet named 'EA Report'", false},
        {"template not a workbook",
         [] { std::ofstream("template/tovik.xlsx") << "not a zip archive at all"; }, "E100",
         "Error due to : template/tovik.xlsx: not a readable zip archive: Not a zip archive",
         false},
        {"no employee row", [] {}, "E300", "Error due to : no employee has the code 'E300'", false},
        {"no company row", [] { sql("delete from storeinfo"); }, "E100",
         "Error due to : there is no company row in storeinfo", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        install_ea_template();
        c.arrange();
        auto* w = open();
        fill(w, c.code, "2023");
        dialogs->reset();
        dialogs->file_dialogs.clear();
        const auto before = entries(work.path());
        testing::internal::CaptureStdout();
        w->btn_excel->click();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, "Error");
        EXPECT_EQ(dialogs->last().text, c.message);
        EXPECT_EQ(dialogs->last().parent, w);
        EXPECT_TRUE(dialogs->file_dialogs.empty());
        EXPECT_EQ(entries(work.path()), before);
        // The totals of the search were shown first.
        EXPECT_NE(w->total_labels[0]->text(), "Baisc Salary\n[00000]");
        EXPECT_EQ(w->lbl_nric->text() != "NRIC\n", c.particulars_read);
        EXPECT_EQ(w->lbl_co_name->text(), "Co Name\n");
        w->close();
    }
}

TEST_F(EaTest, AnAmountThatIsNotANumberStopsAtItsRow) {
    add_payroll({{"e_id", "E1"}, {"month", "Jan"}, {"year", "2023"}, {"basic_salary", "100"}});
    add_payroll({{"e_id", "E1"}, {"month", "Feb"}, {"year", "2023"}, {"basic_salary", "1,500"}});
    add_payroll({{"e_id", "E1"}, {"month", "Mar"}, {"year", "2023"}, {"basic_salary", "300"}});
    auto* w = open();
    const auto shown = totals(w);
    fill(w, "E1", "2023");
    w->btn_excel->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().text, "Error due to : could not convert string to float: '1,500'");
    // Each row is listed before its amounts are added.
    const auto rows = shown_rows(w->PayrollTable);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][2], "Feb");
    EXPECT_EQ(totals(w), shown);
    EXPECT_TRUE(dialogs->file_dialogs.empty());
}

TEST_F(EaTest, AFileThatCannotBeWrittenIsShownByTheCatchAll) {
    sample_year();
    fs::create_directories(work.path() / "taken.xlsx");
    auto* w = open();
    fill(w, "E100", "2023");
    dialogs->file_names.push_back(QString::fromStdString(target("taken.xlsx")));
    testing::internal::CaptureStdout();
    w->btn_excel->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_TRUE(dialogs->last().text.startsWith("Error due to : "));
    EXPECT_TRUE(dialogs->last().text.contains(QString::fromStdString(target("taken.xlsx"))))
        << dialogs->last().text.toStdString();
    EXPECT_TRUE(fs::is_directory(work.path() / "taken.xlsx"));
    for (const auto& e : entries(work.path()))
        EXPECT_EQ(e.find(".taken.xlsx."), std::string::npos) << e;
}

TEST_F(EaTest, SearchByTheEmployeesIndexFindsTheRowsOfTheExactMatch) {
    add_search_fixture();
    const std::string plain = "select e_id, name, month, year, basic_salary, convence, overtime, "
                              "deduction, epf, socso, sip, itax, net_salary, epfempr, socsoempr, "
                              "sipempr, txt1 from emp_payroll where e_id = ? and year = ? order "
                              "by id";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"E1", "2023"}, {"E1", "2023 "}, {"E3", "12023"}, {"E2", "2022"},
        {"E8", "2023"}, {"E5", ""},      {"E2", ""},      {"e1", "2023"},
        {"E6", "20_3"}, {"E6", "20%3"},  {"E4", "2021"},  {"E1", "%"},
    };
    for (const auto& [code, year] : cases) {
        SCOPED_TRACE(code + " '" + year + "'");
        EXPECT_EQ(cells_of(rows(reports::ea_search_sql(), {code, year})),
                  cells_of(rows(plain, {code, year})));
    }
    EXPECT_EQ(cells_of(rows(reports::ea_search_sql(), {"E1", "2023"})).size(), 2u);
}

// A row whose code is not UTF-8 is found again by its stored bytes after a click, not by the
// replacement characters the table shows.
TEST_F(EaTest, ClickingARowWhoseCodeIsNotUtf8FindsItAgain) {
    sql("insert into emp_payroll (e_id, name, month, year, basic_salary, convence, overtime, "
        "deduction, epf, socso, sip, itax, net_salary, epfempr, socsoempr, sipempr) values "
        "(?, 'Jos', 'Jan', '2024', '100', '0', '0', '0', '0', '0', '0', '0', '100', '0', '0', "
        "'0')",
        {std::string("E\xe9")});
    auto* w = open();
    ASSERT_EQ(w->PayrollTable->row_count(), 1);
    QTreeView* v = w->PayrollTable->view();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      v->visualRect(w->PayrollTable->model()->index(0, 1)).center());
    EXPECT_EQ(w->var_emp_id->text(), QString::fromUtf8("E\xef\xbf\xbd"));
    dialogs->reset();
    w->btn_search->click();
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
    EXPECT_EQ(w->total_labels[0]->text(), "Baisc Salary\n[ 100.0 ]");
}
