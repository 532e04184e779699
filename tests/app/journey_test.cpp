// A month's work from a freshly prepared working directory: sign in as the first
// administrator, open every window, add an employee, make, save and print a payslip, and see it
// in the register.
#include "app/dashboard.h"
#include "app/login.h"
#include "masterdata/adminemployee.h"
#include "payroll/payroll.h"
#include "payslip/employee.h"
#include "payslip/records.h"
#include "setup.h"
#include "workdir.h"

#include <QTest>

#include <cstdlib>
#include <filesystem>

using namespace ems;
using namespace ems::test;
namespace fs = std::filesystem;

namespace {

template <class W> W* newest(const std::vector<QWidget*>& before) {
    for (QWidget* w : open_windows(W::staticMetaObject.className()))
        if (std::find(before.begin(), before.end(), w) == before.end())
            return static_cast<W*>(w);
    return nullptr;
}

void type(QLineEdit* e, const QString& text) {
    e->clear();
    QTest::keyClicks(e, text);
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ems-journey-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        previous = fs::current_path();
        created = setup::prepare(dir.string(), {}); // the set-up tool's own path
        fs::current_path(dir);
    }
    void TearDown() override {
        login.reset();
        settle();
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path dir, previous;
    setup::Result created;
    DialogScope dialogs;
    std::unique_ptr<Login_System> login;
};

TEST_F(Journey, FirstAdministratorRunsAMonth) {
    login = std::make_unique<Login_System>();
    login->show();
    type(login->txt_user, QString::fromStdString(created.admin_id));
    type(login->txt_pass, QString::fromStdString(created.admin_password));
    login->btn_admin->click();
    auto dashboards = open_windows("PMS");
    ASSERT_EQ(dashboards.size(), 1u) << "the generated password signs in";
    auto* dash = static_cast<PMS*>(dashboards[0]);

    // Every wired button opens a window of its own, without a message.
    const std::pair<const char*, const char*> targets[] = {
        {"Store Info", "storeClass"},
        {"User", "userClass"},
        {"Employee", "adminemployeeClass"},
        {"Payslip", "EmployeeSystem"},
        {"Payroll", "payrollClass"},
        {"EPF Deduction Report", "epfrptClass"},
        {"SOCSO Deduction Report", "socsorptClass"},
        {"SIP Deduction Report", "siprptClass"},
        {"Tax Deduction Report", "itaxrptClass"},
    };
    for (const auto& [button, cls] : targets) {
        const auto before = open_windows(cls).size();
        dash->buttons.at(button)->click();
        EXPECT_EQ(open_windows(cls).size(), before + 1) << button;
        for (QWidget* w : open_windows(cls))
            EXPECT_EQ(w->parentWidget(), dash) << button;
    }
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();

    // Add an employee in the employee master.
    auto* master = static_cast<adminemployeeClass*>(open_windows("adminemployeeClass").front());
    type(master->txt_e_id, "E001");
    type(master->txt_name, "Nur Aisyah");
    type(master->txt_designation, "Clerk");
    type(master->txt_doj, "2025-01-06");
    type(master->txt_basic_salary, "3000");
    type(master->txt_epf, "330");
    type(master->txt_epfempr, "390");
    type(master->txt_socso, "14.75");
    type(master->txt_socsoempr, "51.65");
    type(master->txt_sip, "5.9");
    type(master->txt_sipempr, "5.9");
    type(master->txt_itax, "0");
    master->btn_save->click();
    ASSERT_EQ(dialogs->last().title, "Success") << dialogs->last().text.toStdString();

    // Make January's payslip in the payslip window.
    auto* slip = static_cast<EmployeeSystem*>(open_windows("EmployeeSystem").front());
    type(slip->field(payslip::e_id), "E001");
    slip->btn_search->click();
    EXPECT_EQ(slip->field(payslip::name)->text(), "Nur Aisyah");
    slip->cmb_month->setCurrentText("Jan");
    type(slip->field(payslip::year), "2026");
    type(slip->field(payslip::convence), "200");
    type(slip->field(payslip::overtime), "150.5");
    type(slip->field(payslip::deduction), "50");
    slip->btn_calculate->click();
    EXPECT_EQ(slip->field(payslip::net_salary_)->text(), "2949.85");
    EXPECT_TRUE(slip->txt_salary_receipt->toPlainText().startsWith("Orvalis Sdn Bhd\n"));
    slip->btn_update->click();
    EXPECT_EQ(dialogs->last().text, "Record Updated successfully");
    EXPECT_EQ(scalar("select net_salary from emp_payroll where e_id = 'E001' and month = 'Jan'"),
              "2949.85");
    EXPECT_TRUE(fs::is_regular_file("Salary_receipt/E001.txt"));

    // Print hands a file to the print command.
    slip->btn_print->click();
    ASSERT_EQ(dialogs->launches.size(), 1u);
    EXPECT_EQ(dialogs->launches[0].program, "lp");
    ASSERT_EQ(dialogs->launches[0].arguments.size(), 1);
    EXPECT_TRUE(QFile::exists(dialogs->launches[0].arguments[0]));

    // A register opened now lists the payslip.
    const auto registers = open_windows("payrollClass");
    dash->buttons.at("Payroll")->click();
    auto* reg = newest<payrollClass>(registers);
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg->PayrollTable->row_count(), 1);
    EXPECT_EQ(reg->PayrollTable->model()->cell_text(0, 1), "E001");

    // Logout closes the dashboard and everything it opened; the login window stays.
    QPointer<PMS> dash_ptr = dash;
    dash->btn_logout->click();
    settle();
    EXPECT_TRUE(dash_ptr.isNull());
    EXPECT_TRUE(open_windows("EmployeeSystem").empty());
    EXPECT_TRUE(open_windows("payrollClass").empty());
    EXPECT_TRUE(login->isVisible());
}

} // namespace
