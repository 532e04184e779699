// The Working button: the working of the figures the Statutory button put in, or of a loaded
// payslip's entries as they read now; Copy and Print of the whole text.
#include "payslip/working_window.h"
#include "payslip_support.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace ems::test {
namespace {

using namespace payslip;
namespace fs = std::filesystem;

class WorkingButton : public WindowTest {
protected:
    // Aminah, born 1980: March 2025, salary 1,500, allowance 200, overtime 100.
    EmployeeSystem* payslip_of_march() {
        sql("insert into emp_salary (e_id, name, dob, proof_id, month, year, basic_salary, epf) "
            "values ('E1', 'Aminah', '1980-05-01', '', 'Mar', '2025', '1500', '150')");
        auto* w = open_with_employee("E1");
        w->cmb_month->setCurrentText("Mar");
        set_field(w, year, "2025");
        set_field(w, basic_salary, "1500");
        set_field(w, convence, "200");
        set_field(w, overtime, "100");
        return w;
    }
    static WorkingWindow* working_of(EmployeeSystem* w) {
        const int before = static_cast<int>(w->findChildren<WorkingWindow*>().size());
        w->btn_working->click();
        const auto all = w->findChildren<WorkingWindow*>();
        EXPECT_EQ(static_cast<int>(all.size()), before + 1) << "no working window opened";
        return all.empty() ? nullptr : all.back();
    }
};

TEST_F(WorkingButton, ShowsTheWorkingOfTheLastFillAndCopiesAndPrintsItWhole) {
    auto* w = payslip_of_march();
    EXPECT_EQ(w->btn_working->geometry(), QRect(10, 260, 130, 30));
    EXPECT_EQ(w->btn_working->text(), "Working");
    w->btn_statutory->click();
    ASSERT_EQ(w->field(epf)->text(), "165.00");
    WorkingWindow* ww = working_of(w);
    ASSERT_NE(ww, nullptr);
    EXPECT_TRUE(ww->txt_working->isReadOnly());
    const QString text = ww->txt_working->toPlainText();
    // EPF Part A on the salary: the RM1,480.01-1,500 band, 11% and 13% of 1,500. SOCSO and EIS
    // on salary and overtime: RM1,500.01-1,600, 7.75 / 27.15 and 3.10 each.
    for (const char* part :
         {"Wages for EPF: basic_salary = 1500.00 = 1500.00",
          "Band of the wages (shares on its upper limit): RM1,480.01 to RM1,500.00",
          "Employee's share: rate × wages = 11% × 1500.00, rounded up to the next ringgit = 165.00",
          "Employer's share: rate × wages = 13% × 1500.00, rounded up to the next ringgit = 195.00",
          "Wages for SOCSO: basic_salary + overtime = 1500.00 + 100.00 = 1600.00",
          "Band of the wages: RM1,500.01 to RM1,600.00", "Employer's share: 27.15",
          "Employee's share: 7.75", "Employee's share: 3.10",
          "n, the months left after this one: 12 - month = 12 - 3 = 9",
          "Worked from the inputs as they read now", "Every stored figure is the schedule's."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();

    ww->btn_copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    {
        QSettings s("settings.ini", QSettings::IniFormat);
        s.setValue("print/command", "stand-in-printer");
    }
    ww->btn_print->click();
    ASSERT_EQ(dialogs->launches.size(), 1u);
    EXPECT_EQ(dialogs->launches[0].program, "stand-in-printer");
    const fs::path file = dialogs->launches[0].arguments.at(0).toStdString();
    EXPECT_EQ(file.parent_path(), fs::path(QDir::tempPath().toStdString()));
    EXPECT_EQ(QString::fromStdString(file_text(file)), text + "\n");
    fs::remove(file);
}

TEST_F(WorkingButton, AnEntryTypedOverAfterTheFillIsShownBesideTheSchedulesFigure) {
    auto* w = payslip_of_march();
    w->btn_statutory->click();
    set_field(w, epf, "170");
    const QString text = working_of(w)->txt_working->toPlainText();
    EXPECT_TRUE(text.contains("EPF EE: in the entry 170.00, the schedules give 165.00: differs, "
                              "in the entry 5.00 above the schedule's"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("explains the schedule's figure only"));
}

TEST_F(WorkingButton, ALoadedPayslipIsWorkedFromItsEntriesAsTheyReadNow) {
    auto* w = payslip_of_march();
    // No Statutory since the load: the entries hold the stored 150 EPF.
    ASSERT_EQ(w->field(epf)->text(), "150");
    const QString text = working_of(w)->txt_working->toPlainText();
    EXPECT_TRUE(text.contains("EPF EE: in the entry 150.00, the schedules give 165.00: differs, "
                              "in the entry 15.00 below the schedule's"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("The schedules' figures for this payslip's entries"));
    EXPECT_TRUE(dialogs->shown.empty());
    // The entries are left as they were.
    EXPECT_EQ(w->field(epf)->text(), "150");
}

TEST_F(WorkingButton, AnInputTheSchedulesRefuseIsSaidAndOpensNothing) {
    auto* w = payslip_of_march();
    set_field(w, basic_salary, "15x");
    w->btn_working->click();
    EXPECT_TRUE(w->findChildren<WorkingWindow*>().empty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->last().text.contains("Salary")) << dialogs->last().text.toStdString();
}

} // namespace
} // namespace ems::test
