// An employee brought in by the employee master's CSV import gets its payslips here, also when
// its code holds a "/" that cannot stand in a file name as it is.
#include "kit/kit.h"
#include "masterdata/adminemployee.h"
#include "payslip_support.h"

#include <gtest/gtest.h>

namespace ems::test {
namespace {

using namespace payslip;
namespace fs = std::filesystem;

class ImportedEmployee : public WindowTest {
protected:
    // The employee master's import button, the file dialog answered with `file`.
    void import_employees(const std::string& file) {
        auto* master = kit::open_window<adminemployeeClass>(nullptr);
        settle();
        dialogs->file_names.push_back(
            QString::fromStdString((fs::path(EMS_SOURCE_DIR) / "tests/payslip/import" / file)));
        master->btn_import->click();
        settle();
        ASSERT_EQ(dialogs->texts(), std::vector<QString>{"Employee imported Successfully"});
        master->close();
        settle();
        dialogs->reset();
    }
};

TEST_F(ImportedEmployee, CodeWithSlashGetsItsPayslipSavedAndReloaded) {
    import_employees("emp_slash.csv");
    ASSERT_EQ(scalar("select e_id from emp_salary"), "EMP/001");
    ASSERT_TRUE(rows("select salary_receipt from emp_salary").is_null(0, 0));

    auto* w = open_with_employee("EMP/001");
    ASSERT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
    ASSERT_EQ(state_of(w), loaded); // Save is for new employees: Update stores the month
    EXPECT_EQ(w->field(name)->text(), "Siti, Aminah");
    EXPECT_EQ(w->field(basic_salary)->text(), "2500");
    EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), sample_slip());
    w->cmb_month->setCurrentText("Mar");
    set_field(w, payslip::year, "2024");
    set_field(w, overtime, "50");
    w->btn_calculate->click();
    ASSERT_EQ(w->field(net_salary_)->text(), "2357.75");
    const std::string slip = w->txt_salary_receipt->toPlainText().toStdString();
    ASSERT_NE(slip, sample_slip());
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Updated successfully"});

    const Records payroll =
        rows("select e_id, name, month, year, basic_salary, overtime, net_salary, salary_receipt, "
             "address from emp_payroll");
    ASSERT_EQ(payroll.size(), 1u);
    const std::vector<std::string> expected = {"EMP/001", "Siti, Aminah",  "Mar",
                                               "2024",    "2500",          "50",
                                               "2357.75", "EMP%2F001.txt", "Lot 1\r\nJalan Mawar"};
    for (int c = 0; c < payroll.width(); ++c)
        EXPECT_EQ(payroll.text(0, c), expected[static_cast<size_t>(c)])
            << payroll.column_names[static_cast<size_t>(c)];
    EXPECT_EQ(scalar("select salary_receipt || ' ' || month from emp_salary"), "EMP%2F001.txt Mar");
    const fs::path file = work.path() / "Salary_receipt" / "EMP%2F001.txt";
    EXPECT_EQ(file_text(file), slip);
    EXPECT_EQ(names_in(work.path() / "Salary_receipt"), std::vector<std::string>{"EMP%2F001.txt"});

    // A new window finds the slip again through the stored file name.
    dialogs->reset();
    w->btn_logout->click();
    settle();
    w = open_with_employee("EMP/001");
    ASSERT_EQ(state_of(w), loaded);
    EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), slip);
    EXPECT_EQ(w->cmb_month->currentText(), "Mar");
    EXPECT_EQ(w->field(net_salary_)->text(), "2357.75");
    EXPECT_TRUE(dialogs->shown.empty());
}

} // namespace
} // namespace ems::test
