#include "masterdata/adminemployee.h"

#include "app/login.h"
#include "masterdata_support.h"
#include "support/other_writer.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace ems;
using namespace ems::test;

// The 18 columns the window writes, with a distinct value each.
const std::vector<std::pair<std::string, QString>> sample = {{"e_id", "E1"},
                                                             {"name", "Aminah"},
                                                             {"designation", "Clerk"},
                                                             {"doj", "2020-01-15"},
                                                             {"proof_id", "900101-14"},
                                                             {"epfno", "EPF1"},
                                                             {"soscono", "SOC1"},
                                                             {"itaxno", "TAX1"},
                                                             {"epf", "330.0"},
                                                             {"epfempr", "390.0"},
                                                             {"socso", "14.75"},
                                                             {"socsoempr", "51.65"},
                                                             {"itax", "12.5"},
                                                             {"sip", "5.9"},
                                                             {"sipempr", "5.95"},
                                                             {"basic_salary", "3000"},
                                                             {"date_resigned", "2024-2-9"},
                                                             {"status", "Inactive"}};

class EmployeeWindow : public WindowTest {
protected:
    void SetUp() override {
        w = open_from_dashboard<adminemployeeClass>(QStringLiteral("Employee"), &main);
        ASSERT_NE(w, nullptr);
    }

    std::map<std::string, QLineEdit*> fields() const {
        return {{"e_id", w->txt_e_id},
                {"name", w->txt_name},
                {"designation", w->txt_designation},
                {"doj", w->txt_doj},
                {"proof_id", w->txt_proof_id},
                {"epfno", w->txt_epfno},
                {"soscono", w->txt_soscono},
                {"itaxno", w->txt_itaxno},
                {"epf", w->txt_epf},
                {"epfempr", w->txt_epfempr},
                {"socso", w->txt_socso},
                {"socsoempr", w->txt_socsoempr},
                {"itax", w->txt_itax},
                {"sip", w->txt_sip},
                {"sipempr", w->txt_sipempr},
                {"basic_salary", w->txt_basic_salary},
                {"date_resigned", w->txt_date_resigned}};
    }

    // Types the values into the form (status is chosen in the drop-down).
    void fill_form(const std::vector<std::pair<std::string, QString>>& values) {
        auto f = fields();
        for (const auto& [column, value] : values) {
            if (column == "status")
                w->cmb_status->setCurrentText(value);
            else
                type_into(f.at(column), value);
        }
    }

    void insert_employee(const std::string& e_id, const std::string& name,
                         const Value& status = std::string("Active")) {
        sql("insert into emp_salary (e_id, name, status, date_resigned) values (?, ?, ?, '')",
            {e_id, name, status});
    }

    std::string employees() { return scalar("select count(*) from emp_salary"); }

    adminemployeeClass* w = nullptr;
    QWidget* main = nullptr;
};

TEST(ValidateDate, YearMonthDayAndNothingElse) {
    const std::pair<const char*, bool> cases[] = {{"2024-02-29", true},
                                                  {"2023-02-29", false},
                                                  {"05-01-2023", false},
                                                  {"23-01-05", false},
                                                  {"2023-01-05 ", false},
                                                  {" 2023-01-05", false},
                                                  {"2023-1-5", true},
                                                  {"2023-1-05", true},
                                                  {"", false},
                                                  {"0000-01-01", false},
                                                  {"0001-01-01", true},
                                                  {"9999-12-31", true},
                                                  {"1900-02-29", false},
                                                  {"2000-02-29", true},
                                                  {"2023-13-01", false},
                                                  {"2023-00-10", false},
                                                  {"2023-01-00", false},
                                                  {"2023-04-31", false},
                                                  {"2023-04-30", true},
                                                  {"2023-001-05", false},
                                                  {"2023-01-005", false},
                                                  {"12023-01-05", false},
                                                  {"2023/01/05", false},
                                                  {"20230105", false},
                                                  {"+2023-01-05", false},
                                                  {"2023-+1-05", false},
                                                  {"2023-01-05\n", false},
                                                  {"2023-01-", false},
                                                  {"2023--05", false},
                                                  {"\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92"
                                                   "\xef\xbc\x93-01-05",
                                                   false}};
    for (auto [text, valid] : cases)
        EXPECT_EQ(adminemployeeClass::validate_date(QString::fromUtf8(text)), valid)
            << '"' << text << '"';
}

TEST_F(EmployeeWindow, SaveStoresExactlyTheFormsColumnsAsTyped) {
    fill_form(sample);
    w->btn_save->click();
    EXPECT_EQ(dialogs->last().title, title_success);
    EXPECT_EQ(dialogs->last().text, "Employee Added Successfully");
    EXPECT_EQ(dialogs->last().parent, w);

    Records r = rows("select * from emp_salary");
    ASSERT_EQ(r.size(), 1u);
    std::map<std::string, int> pos;
    for (int c = 0; c < r.width(); ++c)
        pos[r.column_names[static_cast<size_t>(c)]] = c;
    for (const auto& [column, value] : sample)
        EXPECT_EQ(r.text(0, pos.at(column)), value.toStdString()) << column;
    for (const char* untouched : {"age", "gender", "email", "address", "contact", "overtime",
                                  "zakat", "net_salary", "deduction", "txt1"})
        EXPECT_TRUE(r.is_null(0, pos.at(untouched))) << untouched;

    // Listed again; the form and the buttons stay as they were.
    EXPECT_EQ(row_of(w->employeeTable, "E1"), 0);
    EXPECT_EQ(w->txt_name->text(), "Aminah");
    EXPECT_TRUE(w->btn_save->isEnabled());
    EXPECT_FALSE(w->btn_update->isEnabled());

    w->btn_save->click();
    EXPECT_EQ(dialogs->last().text, "This Employee ID already assigned, try different ID");
    EXPECT_EQ(employees(), "1");
}

TEST_F(EmployeeWindow, SaveRefusesInItsOrder) {
    insert_employee("E9", "Existing");
    struct Case {
        QString e_id, name, doj, resigned, message;
    };
    const QString required = "Employee ID and Name must be required";
    const QString taken = "This Employee ID already assigned, try different ID";
    const QString bad_date = "Invalid date format, please use YYYY-MM-DD";
    const Case cases[] = {
        {"", "", "bad", "bad", required},
        {"E1", "", "", "", required},
        {"", "Someone", "", "", required},
        {"E9", "Someone", "2023-02-29", "bad", taken}, // the code test comes first
        {"e9x", "Someone", "2023-02-29", "", bad_date},
        {"E2", "Someone", "05-01-2023", "", bad_date},
        {"E2", "Someone", "23-01-05", "", bad_date},
        {"E2", "Someone", "2023-01-05 ", "", bad_date},
        {"E2", "Someone", "", "2023-02-29", bad_date},
        {"E2", "Someone", "2024-01-01", "31-12-2024", bad_date},
    };
    for (const auto& c : cases) {
        fill_form(
            {{"e_id", c.e_id}, {"name", c.name}, {"doj", c.doj}, {"date_resigned", c.resigned}});
        dialogs->reset();
        w->btn_save->click();
        ASSERT_EQ(dialogs->shown.size(), 1u) << c.e_id.toStdString();
        EXPECT_EQ(dialogs->last().title, title_error);
        EXPECT_EQ(dialogs->last().text, c.message)
            << c.e_id.toStdString() << " " << c.doj.toStdString();
        EXPECT_EQ(dialogs->last().parent, w);
        EXPECT_EQ(employees(), "1");
        EXPECT_EQ(w->txt_doj->text(), c.doj); // the form is left as it was
    }
}

TEST_F(EmployeeWindow, SaveAcceptsValidAndEmptyDatesStoredAsTyped) {
    const std::pair<QString, QString> cases[] = {
        {"2024-02-29", ""}, {"2023-1-5", "2024-12-31"}, {"", ""}, {"", "2024-2-9"}};
    int n = 0;
    for (const auto& [doj, resigned] : cases) {
        const QString id = QStringLiteral("D%1").arg(n++);
        fill_form({{"e_id", id}, {"name", "Dated"}, {"doj", doj}, {"date_resigned", resigned}});
        w->btn_save->click();
        EXPECT_EQ(dialogs->last().text, "Employee Added Successfully") << doj.toStdString();
        Records r =
            rows("select doj, date_resigned from emp_salary where e_id = ?", {id.toStdString()});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r.text(0, 0), doj.toStdString());
        EXPECT_EQ(r.text(0, 1), resigned.toStdString());
        EXPECT_FALSE(r.is_null(0, 1)); // an empty date is the empty text, never NULL
    }
}

TEST_F(EmployeeWindow, UpdateChecksDatesFirstAndShowsThemOverTheMainWindow) {
    insert_employee("E1", "One");
    struct Case {
        QString e_id, doj, resigned, message;
        bool main_window;
    };
    const Case cases[] = {
        {"", "", "2023-02-29", "Invalid date format, please use YYYY-MM-DD", true},
        {"", "2023-13-01", "", "Invalid date format, please use YYYY-MM-DD", true},
        {"NOPE", "bad", "", "Invalid date format, please use YYYY-MM-DD", true},
        {"", "", "", "Employee ID must be required", false},
        {"NOPE", "2024-02-29", "", "Invalid Employee ID", false},
        {"e1", "", "", "Invalid Employee ID", false}, // codes compare exactly
    };
    w->show_();
    click_row(w->employeeTable, 0); // enables Update
    for (const auto& c : cases) {
        fill_form(
            {{"e_id", c.e_id}, {"name", "Changed"}, {"doj", c.doj}, {"date_resigned", c.resigned}});
        dialogs->reset();
        w->btn_update->click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, title_error);
        EXPECT_EQ(dialogs->last().text, c.message) << c.e_id.toStdString();
        EXPECT_EQ(dialogs->last().parent, c.main_window ? main : static_cast<QWidget*>(w))
            << c.message.toStdString();
    }
    EXPECT_EQ(scalar("select name from emp_salary where e_id = 'E1'"), "One");
}

TEST_F(EmployeeWindow, UpdateWritesTheFormOverWhicheverCodeTheFieldHolds) {
    insert_employee("A", "Alice");
    insert_employee("B", "Bob");
    w->show_();
    click_row(w->employeeTable, row_of(w->employeeTable, "A"));
    ASSERT_EQ(w->txt_name->text(), "Alice");
    EXPECT_FALSE(w->btn_save->isEnabled());
    EXPECT_TRUE(w->btn_update->isEnabled());
    EXPECT_FALSE(w->btn_delete->isEnabled());

    auto changed = sample;
    changed.erase(changed.begin()); // keep the code typed below
    fill_form(changed);
    type_into(w->txt_e_id, "B");
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().title, title_success);
    EXPECT_EQ(dialogs->last().text, "User Updated Successfully");

    std::string cols;
    for (const auto& [column, value] : changed)
        cols += (cols.empty() ? "" : ", ") + column;
    Records b = rows("select " + cols + " from emp_salary where e_id = 'B'");
    ASSERT_EQ(b.size(), 1u);
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_EQ(b.text(0, static_cast<int>(i)), changed[i].second.toStdString())
            << changed[i].first;
    EXPECT_EQ(scalar("select name from emp_salary where e_id = 'A'"), "Alice");
    EXPECT_EQ(scalar("select status from emp_salary where e_id = 'A'"), "Active");
    // The state stays loaded and the listing shows the change.
    EXPECT_TRUE(w->btn_update->isEnabled());
    EXPECT_EQ(w->employeeTable->model()->cell_text(row_of(w->employeeTable, "B"), 2), "Aminah");
}

TEST_F(EmployeeWindow, LoadingARowFillsEachFieldFromItsColumn) {
    // Every column gets its own name as its value, so a wrong position shows at once; the code
    // and the dates need values of their own kind.
    std::string names, marks;
    std::vector<Value> values;
    for (const char* c :
         {"e_id",        "designation",  "name",  "age",        "gender",   "email",
          "hr_location", "doj",          "dob",   "experience", "proof_id", "contact",
          "address",     "basic_salary", "epfno", "epf",        "epfempr",  "itaxno",
          "itax",        "soscono",      "socso", "socsoempr",  "sip",      "sipempr",
          "zakat",       "date_resigned"}) {
        names += (names.empty() ? "" : ", ") + std::string(c);
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(std::string("v_") + c);
    }
    sql("insert into emp_salary (" + names + ", status) values (" + marks + ", 'Inactive')",
        values);
    sql("update emp_salary set e_id = '007', doj = '2019-3-1', date_resigned = '2024-12-31'");
    w->show_();
    click_row(w->employeeTable, 0);
    EXPECT_EQ(w->txt_e_id->text(), "007");
    for (const auto& [column, field] : fields())
        if (column != "e_id" && column != "doj" && column != "date_resigned") {
            EXPECT_EQ(field->text().toStdString(), "v_" + column);
        }
    EXPECT_EQ(w->txt_doj->text(), "2019-3-1");
    EXPECT_EQ(w->txt_date_resigned->text(), "2024-12-31");
    EXPECT_EQ(w->cmb_status->currentText(), "Inactive");

    // The same row found by a search loads the same values, and Update stores them unchanged.
    Records before = rows("select * from emp_salary");
    w->cmb_search_by->setCurrentText("Name");
    type_into(w->txt_search, "v_name");
    w->btn_search->click();
    click_row(w->employeeTable, 0);
    EXPECT_EQ(w->txt_e_id->text(), "007");
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().text, "User Updated Successfully");
    Records after = rows("select * from emp_salary");
    for (int c = 0; c < before.width(); ++c)
        EXPECT_EQ(after.at(0, c), before.at(0, c)) << before.column_names[static_cast<size_t>(c)];
}

// Stored bytes that are not UTF-8 (a Latin-1 name from an older program) show with a
// replacement character; a row click and Update must write back the bytes, not that character.
TEST_F(EmployeeWindow, BytesThatAreNotUtf8SurviveALoadAndUpdate) {
    // One employee with a Latin-1 name alone; one with such a byte in every written column but
    // the two dates, which must be dates.
    insert_employee("E1", "Jos\xe9");
    std::string names, marks;
    std::vector<Value> values;
    for (const auto& [column, value] : sample) {
        names += (names.empty() ? "" : ", ") + column;
        marks += marks.empty() ? "?" : ", ?";
        const bool date = column == "doj" || column == "date_resigned";
        values.push_back(column == "e_id" ? "E\xe9" : date ? value.toStdString() : column + "\xe9");
    }
    sql("insert into emp_salary (" + names + ") values (" + marks + ")", values);
    auto stored = [](const std::string& e_id) {
        return rows("select * from emp_salary where e_id = ?", {e_id});
    };

    w->show_();
    for (const std::string e_id : {"E1", "E\xe9"}) {
        SCOPED_TRACE(QByteArray::fromStdString(e_id).toHex().toStdString());
        dialogs->reset();
        w->btn_clear->click();
        const Records before = stored(e_id);
        ASSERT_EQ(before.size(), 1u);
        const int row = row_of(w->employeeTable, QString::fromStdString(e_id));
        ASSERT_GE(row, 0);
        click_row(w->employeeTable, row);
        w->btn_update->click();
        ASSERT_EQ(dialogs->texts(), std::vector<QString>{"User Updated Successfully"});
        expect_same_rows(before, stored(e_id));
    }
    EXPECT_EQ(scalar("select hex(name) from emp_salary where e_id = 'E1'"), "4A6F73E9");

    // A field typed into stores what it shows now; the untouched ones keep their bytes.
    type_into(w->txt_name, "Jos");
    QTest::sendKeyEvent(QTest::Click, w->txt_name, Qt::Key_Eacute, QString::fromUtf8("\xc3\xa9"),
                        Qt::NoModifier);
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().text, "User Updated Successfully");
    EXPECT_EQ(scalar("select hex(name) || ' ' || hex(designation) from emp_salary where e_id = ?",
                     {std::string("E\xe9")}),
              "4A6F73C3A9 64657369676E6174696F6EE9");
}

TEST_F(EmployeeWindow, TheStatusLoadsAsStoredAndUpdateWritesItBack) {
    // An imported employee has no status; a status written elsewhere must not be lost either.
    const std::tuple<Value, QString, std::string> cases[] = {
        {std::nullopt, "", ""},
        {std::string(""), "", ""},
        {std::string("Inactive"), "Inactive", "Inactive"},
        {std::string("On leave"), "On leave", "On leave"},
    };
    for (const auto& [stored, shown, written] : cases) {
        sql("delete from emp_salary");
        insert_employee("0012", "Imported", stored);
        w->btn_clear->click();
        EXPECT_EQ(w->cmb_status->count(), 2); // Clear leaves the drop-down its two values
        click_row(w->employeeTable, 0);
        EXPECT_EQ(w->txt_e_id->text(), "0012");
        EXPECT_EQ(w->cmb_status->currentText(), shown);
        w->btn_update->click();
        EXPECT_EQ(dialogs->last().text, "User Updated Successfully");
        Records r = rows("select status from emp_salary where e_id = '0012'");
        EXPECT_FALSE(r.is_null(0, 0));
        EXPECT_EQ(r.text(0, 0), written);
    }
    w->btn_clear->click();
    EXPECT_EQ(w->cmb_status->currentText(), "Active");
    EXPECT_EQ(w->cmb_status->count(), 2);
}

TEST_F(EmployeeWindow, AnUnusualStatusIsOfferedOnlyWhileItsRowIsLoaded) {
    insert_employee("E1", "Odd", std::string("On leave"));
    insert_employee("E2", "Plain", std::string("Inactive"));
    w->show_();
    click_row(w->employeeTable, row_of(w->employeeTable, "E1"));
    EXPECT_EQ(w->cmb_status->currentText(), "On leave");
    click_row(w->employeeTable, row_of(w->employeeTable, "E2"));
    EXPECT_EQ(w->cmb_status->currentText(), "Inactive");
    QStringList offered;
    for (int i = 0; i < w->cmb_status->count(); ++i)
        offered << w->cmb_status->itemText(i);
    EXPECT_EQ(offered, (QStringList{"Active", "Inactive"}));
}

TEST_F(EmployeeWindow, TheListingIsCappedAndTheSearchIsNot) {
    {
        auto db = open_db();
        SQLite::Transaction tx(db);
        for (int i = 0; i < 600; ++i)
            execute(db, "insert into emp_salary (e_id, name) values (?, ?)",
                    {std::to_string(i), i < 520 ? "Ali " + std::to_string(i) : "Zed"});
        tx.commit();
    }
    w->show_();
    EXPECT_EQ(w->employeeTable->row_count(), 500);
    w->cmb_search_by->setCurrentText("Name");
    type_into(w->txt_search, "ali");
    w->btn_search->click();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(w->employeeTable->row_count(), 520);
    w->btn_clear->click();
    EXPECT_EQ(w->employeeTable->row_count(), 500);
}

TEST_F(EmployeeWindow, SearchFollowsTheSafeSearchRule) {
    sql("insert into emp_salary (e_id, name, email, contact) values "
        "('1', 'ALI BAKAR', 'ali@x.my', '012-111'), ('2', 'Mohd Ali', 'mohd@x.my', '013-222'), "
        "('3', 'O''Brien', 'ob@x.my', '012-333'), ('4', '50% Lee', 'lee@x.my', '014-444')");
    w->show_();
    struct Case {
        QString option, text;
        std::vector<QString> codes; // empty: "No record found"
    };
    const Case cases[] = {
        {"Name", "ali", {"1", "2"}},
        {"Name", "'", {"3"}},
        {"Name", "' or '1'='1", {}},
        {"Name", "%", {"1", "2", "3", "4"}}, // a typed % is LIKE's wildcard
        {"Name", "0%", {"4"}},
        {"Email", "MOHD@", {"2"}},
        {"Contact", "012", {"1", "3"}},
        {"Contact", "999", {}},
    };
    for (const auto& c : cases) {
        w->show_();
        w->cmb_search_by->setCurrentText(c.option);
        type_into(w->txt_search, c.text);
        dialogs->reset();
        w->btn_search->click();
        if (c.codes.empty()) {
            EXPECT_EQ(dialogs->last().text, "No record found") << c.text.toStdString();
            EXPECT_EQ(w->employeeTable->row_count(), 4); // the table keeps its rows
            continue;
        }
        EXPECT_TRUE(dialogs->shown.empty()) << c.text.toStdString();
        std::vector<QString> got;
        for (int r = 0; r < w->employeeTable->row_count(); ++r)
            got.push_back(w->employeeTable->model()->cell_text(r, 0));
        EXPECT_EQ(got, c.codes) << c.text.toStdString();
    }
    EXPECT_EQ(scalar("select count(*) from emp_salary"), "4");
}

TEST_F(EmployeeWindow, SearchChecksOptionThenText) {
    const std::tuple<QString, QString, QString> cases[] = {
        {"Select", "", "Select Search by option"},
        {"Select", "ali", "Select Search by option"},
        {"Name", "", "Search input should be required"},
    };
    for (const auto& [option, text, message] : cases) {
        w->cmb_search_by->setCurrentText(option);
        type_into(w->txt_search, text);
        dialogs->reset();
        w->btn_search->click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, title_error);
        EXPECT_EQ(dialogs->last().text, message);
    }
}

TEST_F(EmployeeWindow, ClearEmptiesTheFormAndReturnsToNew) {
    insert_employee("E1", "One", std::string("Inactive"));
    w->show_();
    click_row(w->employeeTable, 0);
    fill_form(sample);
    w->cmb_search_by->setCurrentText("Email");
    type_into(w->txt_search, "x");
    w->btn_clear->click();
    for (const auto& [column, field] : fields())
        EXPECT_TRUE(field->text().isEmpty()) << column;
    EXPECT_EQ(w->cmb_status->currentText(), "Active");
    EXPECT_EQ(w->cmb_search_by->currentText(), "Select");
    EXPECT_TRUE(w->txt_search->text().isEmpty());
    EXPECT_TRUE(w->btn_save->isEnabled());
    EXPECT_FALSE(w->btn_update->isEnabled());
    EXPECT_FALSE(w->btn_delete->isEnabled());
    EXPECT_EQ(w->employeeTable->row_count(), 1);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(EmployeeWindow, OpensNewAndAClickWithoutARowChangesNothing) {
    EXPECT_EQ(w->windowTitle(), "Orvalis Payroll System");
    EXPECT_EQ(w->size(), QSize(1040, 500));
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(220, 130));
    EXPECT_TRUE(w->btn_save->isEnabled());
    EXPECT_FALSE(w->btn_update->isEnabled());
    EXPECT_FALSE(w->btn_delete->isEnabled());
    EXPECT_EQ(w->cmb_status->currentText(), "Active");
    EXPECT_EQ(w->cmb_search_by->currentText(), "Select");
    EXPECT_EQ(headings(w->employeeTable), (QStringList{"0 Employee ID/90",
                                                       "1 Designation/100",
                                                       "2 Name/100",
                                                       "3 Age/100",
                                                       "4 Gender/100",
                                                       "5 Email/100",
                                                       "6 Hired Location/100",
                                                       "7 D.O.J/100",
                                                       "8 D.O.B/100",
                                                       "9 Experience/100",
                                                       "10 Proof ID/100",
                                                       "11 Contact/100",
                                                       "12 Status/100",
                                                       "13 Address/100",
                                                       "14 Basic salary/100",
                                                       "15 EPF No/100",
                                                       "16 EPF/100",
                                                       "17 EPF Employer/100",
                                                       "18 I/TAX No/100",
                                                       "19 I/TAX Deduction/100",
                                                       "20 SOCSO No/100",
                                                       "21 SOCSO/100",
                                                       "22 SOCSO Employer/100",
                                                       "23 SIP/100",
                                                       "24 SIP Employer/100",
                                                       "25 zakat/100",
                                                       "26 Date resigned/100"}));

    type_into(w->txt_name, "typed");
    QTest::mouseClick(w->employeeTable->view()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(w->txt_name->text(), "typed");
    EXPECT_TRUE(w->btn_save->isEnabled());
}

TEST_F(EmployeeWindow, EachPressOpensAFurtherWindowAndSavesShowInTheOther) {
    auto* dash = qobject_cast<PMS*>(w->parentWidget());
    ASSERT_NE(dash, nullptr);
    dash->buttons.at("Employee")->click();
    settle();
    auto windows = open_windows("adminemployeeClass");
    ASSERT_EQ(windows.size(), 2u);
    auto* other = qobject_cast<adminemployeeClass*>(windows[0] == w ? windows[1] : windows[0]);
    fill_form({{"e_id", "N1"}, {"name", "New"}});
    w->btn_save->click();
    EXPECT_EQ(other->employeeTable->row_count(), 0);
    other->btn_clear->click();
    EXPECT_EQ(row_of(other->employeeTable, "N1"), 0);
}

TEST_F(EmployeeWindow, ADatabaseFailureIsShownWithItsOwnText) {
    sql("drop table emp_salary");
    fill_form({{"e_id", "E1"}, {"name", "One"}});
    w->btn_save->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_TRUE(dialogs->last().text.startsWith("Error due to : "));
    EXPECT_TRUE(dialogs->last().text.contains("emp_salary")) << dialogs->last().text.toStdString();
}

TEST_F(EmployeeWindow, AFailedWriteStoresNothingAndKeepsTheTable) {
    insert_employee("E1", "One");
    sql("create trigger no_insert before insert on emp_salary begin "
        "select raise(abort, 'insert refused by the file'); end");
    sql("create trigger no_update before update on emp_salary begin "
        "select raise(abort, 'update refused by the file'); end");
    const std::tuple<QPushButton * adminemployeeClass::*, QString, QString> cases[] = {
        {&adminemployeeClass::btn_save, "N1", "Error due to : insert refused by the file"},
        {&adminemployeeClass::btn_update, "E1", "Error due to : update refused by the file"},
    };
    const Records before = rows("select * from emp_salary");
    for (const auto& [button, e_id, message] : cases) {
        w->btn_clear->click();
        if (button == &adminemployeeClass::btn_update)
            click_row(w->employeeTable, 0);
        fill_form({{"e_id", e_id}, {"name", "Changed"}});
        dialogs->reset();
        (w->*button)->click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, title_error);
        EXPECT_EQ(dialogs->last().text, message);
        EXPECT_EQ(dialogs->last().parent, w);
        EXPECT_EQ(rows("select * from emp_salary").row_texts(0), before.row_texts(0));
        EXPECT_EQ(employees(), "1");
        EXPECT_EQ(w->employeeTable->row_count(), 1);
        EXPECT_EQ(w->txt_name->text(), "Changed");
    }
}

// Another copy of the program stores the same code while Save runs: the write lock is taken
// before the code is looked up, so the code is found taken and stored once.
TEST_F(EmployeeWindow, SaveTakesTheWriteLockBeforeLookingUpTheCode) {
    fill_form({{"e_id", "E1"}, {"name", "This window"}});
    {
        OtherWriter other("insert into emp_salary (e_id, name) values ('E1', 'Other copy')", {});
        w->btn_save->click();
        EXPECT_EQ(other.finish(), "");
    }
    EXPECT_EQ(dialogs->texts(),
              std::vector<QString>{"This Employee ID already assigned, try different ID"});
    EXPECT_EQ(employees(), "1");
    EXPECT_EQ(scalar("select name from emp_salary"), "Other copy");
}

} // namespace

namespace {

using namespace ems;
using namespace ems::test;

class SignedInAdmin : public WindowTest {};

TEST_F(SignedInAdmin, UpdatesDateMessageBelongsToTheLoginWindow) {
    sql("insert into emp_salary (e_id, name) values ('E1', 'One')");
    auto* login = new Login_System;
    login->show();
    type_into(login->txt_user, QString::fromStdString(admin_id));
    type_into(login->txt_pass, QString::fromStdString(admin_password));
    login->btn_admin->click();
    settle();
    auto dashboards = open_windows("PMS");
    ASSERT_EQ(dashboards.size(), 1u);
    qobject_cast<PMS*>(dashboards[0])->buttons.at("Employee")->click();
    auto windows = open_windows("adminemployeeClass");
    ASSERT_EQ(windows.size(), 1u);
    auto* w = qobject_cast<adminemployeeClass*>(windows[0]);

    click_row(w->employeeTable, 0);
    type_into(w->txt_e_id, "");
    type_into(w->txt_doj, "2023-02-29");
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().text, "Invalid date format, please use YYYY-MM-DD");
    EXPECT_EQ(dialogs->last().parent, login);
    type_into(w->txt_doj, "");
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().text, "Employee ID must be required");
    EXPECT_EQ(dialogs->last().parent, w);
}

} // namespace
