#include "payslip/employee_picker.h"
#include "payslip_support.h"
#include "support/full_disk.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSettings>
#include <QTreeView>

namespace ems::test {
namespace {

using namespace payslip;
namespace fs = std::filesystem;

class Picker : public WindowTest {
protected:
    void SetUp() override {
        sql("insert into emp_salary (e_id, name, designation, basic_salary, epf, txt1) values "
            "('007', 'Bond', 'Agent', '7000', '770', '3')");
        sql("insert into emp_salary (e_id, name, designation, date_resigned, status) values "
            "('E2', 'Moneypenny', 'Secretary', '2023-06-30', 'Inactive')");
    }
    EmployeePicker* open_picker(EmployeeSystem* w) {
        auto before = open_windows("EmployeePicker");
        w->btn_all->click();
        for (QWidget* p : open_windows("EmployeePicker"))
            if (std::find(before.begin(), before.end(), p) == before.end())
                return static_cast<EmployeePicker*>(p);
        ADD_FAILURE() << "no picker opened";
        return nullptr;
    }
    static int row_of(EmployeePicker* p, const QString& code) {
        auto* m = p->employee_tree->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->cell_text(r, 0) == code)
                return r;
        return -1;
    }
    static void double_click_at(EmployeePicker* p, QPoint where,
                                Qt::MouseButton button = Qt::LeftButton) {
        double_click(p->employee_tree->view()->viewport(), where, button);
        settle();
    }
    static void double_click_row(EmployeePicker* p, int row,
                                 Qt::MouseButton button = Qt::LeftButton) {
        QTreeView* v = p->employee_tree->view();
        QRect r = v->visualRect(v->model()->index(row, 0));
        double_click_at(p, r.center(), button);
    }
};

TEST_F(Picker, ListsEveryEmployeeUnderItsHeadings) {
    auto* w = open_payslip();
    EmployeePicker* p = open_picker(w);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->windowTitle(), "Employee Payroll Management System");
    EXPECT_EQ(p->size(), QSize(1000, 500));
    auto* m = p->employee_tree->model();
    ASSERT_EQ(m->columnCount(), 24);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "EID");
    EXPECT_EQ(m->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "email");
    EXPECT_EQ(m->headerData(13, Qt::Horizontal, Qt::DisplayRole).toString(), "Address");
    EXPECT_EQ(p->employee_tree->view()->columnWidth(13), 500);
    EXPECT_EQ(m->headerData(23, Qt::Horizontal, Qt::DisplayRole).toString(), "Salary Receipt");
    ASSERT_EQ(m->rowCount(), 2); // the resigned employee is listed too
    EXPECT_EQ(m->cell_text(row_of(p, "007"), 2), "Bond");
    EXPECT_EQ(m->cell_text(row_of(p, "E2"), 12), "Inactive");
    EXPECT_EQ(m->cell_text(row_of(p, "E2"), 14), ""); // NULL month
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Picker, DoubleClickOnRowLoadsEmployeeUnderStoredCode) {
    auto* w = open_payslip();
    // Another employee is loaded first: the code entry is read-only then.
    set_field(w, e_id, "E2");
    w->btn_search->click();
    ASSERT_EQ(state_of(w), loaded);
    QPointer<EmployeePicker> p = open_picker(w);
    double_click_row(p, row_of(p, "007"));
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(w->field(e_id)->text(), "007");
    EXPECT_EQ(w->field(name)->text(), "Bond");
    EXPECT_EQ(w->field(basic_salary)->text(), "7000");
    EXPECT_EQ(w->field(date_resigned)->text(), "");
    EXPECT_EQ(state_of(w), loaded);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Picker, DoubleClickOffTheRowsOrWithAnotherButtonDoesNothing) {
    auto* w = open_payslip();
    QPointer<EmployeePicker> p = open_picker(w);
    QTreeView* v = p->employee_tree->view();
    // Below the last row, then on the headings, then right and middle double-clicks on a row.
    double_click_at(p, QPoint(20, v->viewport()->height() - 5));
    double_click(v->header()->viewport(), QPoint(20, 5));
    settle();
    double_click_row(p, 0, Qt::RightButton);
    double_click_row(p, 0, Qt::MiddleButton);
    ASSERT_FALSE(p.isNull());
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(w->field(e_id)->text(), "");
    EXPECT_EQ(state_of(w), new_entry);
    EXPECT_TRUE(dialogs->shown.empty());
    // The same row with the left button picks.
    const QString code = p->employee_tree->model()->cell_text(0, 0);
    double_click_row(p, 0);
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(w->field(e_id)->text(), code);
    EXPECT_EQ(state_of(w), loaded);
}

TEST_F(Picker, EachPickerActsOnItsOwn) {
    auto* w = open_payslip();
    QPointer<EmployeePicker> older = open_picker(w);
    sql("delete from emp_salary where e_id = 'E2'");
    QPointer<EmployeePicker> newer = open_picker(w);
    EXPECT_EQ(older->employee_tree->model()->rowCount(), 2);
    EXPECT_EQ(newer->employee_tree->model()->rowCount(), 1);
    // A row that has left the database: the code is put in, the search refuses it.
    double_click_row(older, row_of(older, "E2"));
    EXPECT_TRUE(older.isNull());
    ASSERT_FALSE(newer.isNull());
    EXPECT_TRUE(newer->isVisible());
    EXPECT_EQ(w->field(e_id)->text(), "E2");
    EXPECT_EQ(dialogs->texts(),
              std::vector<QString>{"Invalid Employee ID, please try with another employee ID."});
    EXPECT_EQ(state_of(w), new_entry);
}

TEST_F(Picker, LogoutClosesItsPickersOnly) {
    auto* w = open_payslip();
    auto* other = open_payslip();
    QPointer<EmployeePicker> mine = open_picker(w);
    QPointer<EmployeePicker> theirs = open_picker(other);
    w->btn_logout->click();
    settle();
    EXPECT_TRUE(mine.isNull());
    ASSERT_FALSE(theirs.isNull());
    EXPECT_EQ(open_windows("EmployeePicker"), std::vector<QWidget*>{theirs.data()});
}

TEST_F(Picker, ListingFailureIsReportedOverPayslipWindow) {
    auto* w = open_payslip();
    sql("drop table emp_salary");
    QPointer<EmployeePicker> p = open_picker(w);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().text, "Error due to:  no such table: emp_salary");
    EXPECT_EQ(dialogs->last().parent_at_show, w);
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p->employee_tree->model()->rowCount(), 0);
}

class Print : public WindowTest {
protected:
    // Points the temporary directory somewhere else while it lives.
    struct TemporaryDirectory {
        explicit TemporaryDirectory(const fs::path& dir)
            : had(qEnvironmentVariableIsSet("TMPDIR")), previous(qgetenv("TMPDIR")) {
            qputenv("TMPDIR", dir.string().c_str());
        }
        ~TemporaryDirectory() {
            if (had)
                qputenv("TMPDIR", previous);
            else
                qunsetenv("TMPDIR");
        }
        bool had;
        QByteArray previous;
    };
};

TEST_F(Print, SlipGoesToPrintCommandAsOneFile) {
    {
        QSettings s("settings.ini", QSettings::IniFormat);
        s.setValue("print/command", "stand-in-printer");
    }
    auto* w = open_payslip();
    fill_new_employee(w, "P1", "Pat", "Jun", "2024", "1800");
    w->btn_calculate->click();
    w->btn_save->click();
    ASSERT_TRUE(w->btn_print->isEnabled());
    w->txt_salary_receipt->setPlainText("Edited by hand\n\twith a tab");
    const auto before = state_of(w);
    w->btn_print->click();
    ASSERT_EQ(dialogs->launches.size(), 1u);
    const Launch& l = dialogs->launches[0];
    EXPECT_EQ(l.program, "stand-in-printer");
    ASSERT_EQ(l.arguments.size(), 1);
    const fs::path file = l.arguments[0].toStdString();
    EXPECT_EQ(file.extension(), ".txt");
    EXPECT_EQ(file.parent_path(), fs::path(QDir::tempPath().toStdString()));
    EXPECT_EQ(file_text(file), "Edited by hand\n\twith a tab\n");
    EXPECT_EQ(state_of(w), before);
    // A second print leaves a second file; both are kept.
    w->btn_print->click();
    ASSERT_EQ(dialogs->launches.size(), 2u);
    const fs::path second = dialogs->launches[1].arguments.at(0).toStdString();
    EXPECT_NE(second, file);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    fs::remove(file);
    fs::remove(second);
}

TEST_F(Print, DefaultCommandIsLp) {
    sql("insert into emp_salary (e_id, name) values ('P2', 'Pat')");
    auto* w = open_payslip();
    set_field(w, e_id, "P2");
    w->btn_search->click();
    w->btn_print->click();
    ASSERT_EQ(dialogs->launches.size(), 1u);
    EXPECT_EQ(dialogs->launches[0].program, "lp");
    fs::remove(dialogs->launches[0].arguments.at(0).toStdString());
}

TEST_F(Print, FailureShowsNoticeOnly) {
    sql("insert into emp_salary (e_id, name) values ('P3', 'Pat')");
    auto* w = open_payslip();
    set_field(w, e_id, "P3");
    w->btn_search->click();
    dialogs->launch_succeeds = false;
    const QString slip = w->txt_salary_receipt->toPlainText();
    w->btn_print->click();
    EXPECT_TRUE(w->lbl_notice->text().startsWith("Not printed"));
    EXPECT_TRUE(w->lbl_notice->text().contains("could not start"));
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(state_of(w), loaded);
    EXPECT_EQ(w->txt_salary_receipt->toPlainText(), slip);
    fs::remove(dialogs->launches.at(0).arguments.at(0).toStdString());
}

// No temporary file can be made: nothing is started, the notice says so, nothing else changes.
TEST_F(Print, UnwritableTemporaryFileShowsNoticeOnly) {
    sql("insert into emp_salary (e_id, name) values ('P4', 'Pat')");
    auto* w = open_payslip();
    set_field(w, e_id, "P4");
    w->btn_search->click();
    {
        TemporaryDirectory tmp(work.path() / "no-such-directory");
        w->btn_print->click();
    }
    EXPECT_TRUE(dialogs->launches.empty());
    for (const Launch& l : dialogs->launches)
        fs::remove(l.arguments.at(0).toStdString());
    EXPECT_TRUE(w->lbl_notice->text().startsWith("Not printed"))
        << w->lbl_notice->text().toStdString();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(state_of(w), loaded);
}

// A print file that cannot be written whole is not left behind, empty or cut short.
TEST_F(Print, FileThatDoesNotFitLeavesNothingBehind) {
    fs::create_directories(work.path() / "tmp");
    TemporaryDirectory tmp(work.path() / "tmp");
    const std::string result = in_child_with_file_size_limit(
        1000, [] { return "written to " + write_print_file(std::string(5000, 'x')); });
    EXPECT_EQ(result.rfind("threw: ", 0), 0u) << result;
    EXPECT_NE(result.find("File too large"), std::string::npos) << result;
    EXPECT_TRUE(names_in(work.path() / "tmp").empty());
}

TEST_F(Print, FullTemporaryDirectoryShowsNoticeAndLeavesNoFile) {
    sql("insert into emp_salary (e_id, name) values ('P5', 'Pat')");
    fs::create_directories(work.path() / "tmp");
    SmallTmpfs disk(work.path() / "tmp");
    EMS_REQUIRE_TMPFS(disk);
    TemporaryDirectory tmp(work.path() / "tmp");
    auto* w = open_payslip();
    set_field(w, e_id, "P5");
    w->btn_search->click();
    disk.fill();
    w->btn_print->click();
    EXPECT_TRUE(dialogs->launches.empty());
    EXPECT_TRUE(w->lbl_notice->text().startsWith("Not printed"));
    EXPECT_TRUE(w->lbl_notice->text().contains("No space left on device"))
        << w->lbl_notice->text().toStdString();
    EXPECT_EQ(names_in(work.path() / "tmp"), std::vector<std::string>{".filler"});
    EXPECT_EQ(state_of(w), loaded);
}

} // namespace
} // namespace ems::test
