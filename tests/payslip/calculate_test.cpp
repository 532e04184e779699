#include "masterdata/store.h"
#include "payslip/slip.h"
#include "payslip_support.h"

#include <gtest/gtest.h>

#include <QTreeView>

namespace ems::test {
namespace {

using namespace payslip;

class Calculate : public WindowTest {};

struct Figures {
    const char* salary;
    const char* allowance = "0";
    const char* overtime = "0";
    const char* deduction = "0";
    const char* epf = "0";
    const char* socso = "0";
    const char* sip = "0";
    const char* itax = "0";
    const char* net;
};

void enter(EmployeeSystem* w, const Figures& f) {
    fill_new_employee(w, "E7", "Siti", "Mar", "2024", f.salary);
    set_field(w, convence, f.allowance);
    set_field(w, overtime, f.overtime);
    set_field(w, deduction, f.deduction);
    set_field(w, epf, f.epf);
    set_field(w, socso, f.socso);
    set_field(w, sip, f.sip);
    set_field(w, itax, f.itax);
}

TEST_F(Calculate, NetSalaryCases) {
    const std::vector<Figures> cases = {
        {.salary = "3000",
         .allowance = "200",
         .overtime = "150.5",
         .deduction = "50",
         .epf = "330",
         .socso = "14.75",
         .sip = "5.9",
         .itax = "0",
         .net = "2949.85"},
        {.salary = "2500", .net = "2500.0"},
        {.salary = "100", .deduction = "200", .net = "-100.0"},
        {.salary = "2000", .allowance = "0.005", .net = "2000.01"},
        {.salary = "1000.125", .net = "1000.12"},
        {.salary = "1234.567", .net = "1234.57"},
        {.salary = " 1500 ", .allowance = "+10", .deduction = "-5", .net = "1515.0"},
        {.salary = ".5", .overtime = "7.", .net = "7.5"},
    };
    auto* w = open_payslip();
    for (const auto& f : cases) {
        enter(w, f);
        w->btn_calculate->click();
        EXPECT_EQ(w->field(net_salary_)->text(), f.net) << "salary " << f.salary;
    }
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(state_of(w), new_entry);
}

TEST_F(Calculate, WholeSlipText) {
    auto* w = open_payslip();
    enter(w, {.salary = "3000",
              .allowance = "200",
              .overtime = "150.5",
              .deduction = "50",
              .epf = "330",
              .socso = "14.75",
              .sip = "5.9",
              .itax = "0",
              .net = ""});
    w->btn_calculate->click();
    const std::string expected = "Orvalis Trading Sdn Bhd\n"
                                 "12 Jalan Ampang\n"
                                 "50450 Kuala Lumpur\n"
                                 "----------------------\n"
                                 "Employee ID: E7\n"
                                 "Salary Of: Mar-2024\n"
                                 "Generated On: " +
                                 QDate::currentDate().toString("dd-MM-yyyy").toStdString() +
                                 "\n"
                                 "----------------------\n"
                                 "Gross Salary: 3000\n"
                                 "Add:Allowance: 200\n"
                                 "    Overtime: 150.5\n"
                                 "Less:Deduction: 50\n"
                                 "    EPF: 330.0\n"
                                 "    SOCSO: 14.75\n"
                                 "    SIP: 5.9\n"
                                 "    I/Tax: 0.0\n"
                                 "Net Salary: 2949.85\n"
                                 "----------------------\n"
                                 "This is computer\n"
                                 "generated slip, not\n"
                                 "required any signature\n";
    const std::string shown = w->txt_salary_receipt->toPlainText().toStdString();
    auto got = lines_of(shown), want = lines_of(expected);
    ASSERT_EQ(got.size(), want.size()) << shown;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(shown, expected);
}

// Amounts typed with trailing zeros: "as typed" fields keep them, number text drops them.
TEST_F(Calculate, TypedTextVersusNumberText) {
    auto* w = open_payslip();
    enter(w, {.salary = "3000.00",
              .allowance = "200.0",
              .overtime = "150.50",
              .deduction = "05",
              .epf = "330.000",
              .net = ""});
    w->btn_calculate->click();
    auto lines = lines_of(w->txt_salary_receipt->toPlainText().toStdString());
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(lines[8], "Gross Salary: 3000.00");
    EXPECT_EQ(lines[9], "Add:Allowance: 200.0");
    EXPECT_EQ(lines[10], "    Overtime: 150.5");
    EXPECT_EQ(lines[11], "Less:Deduction: 05");
    EXPECT_EQ(lines[12], "    EPF: 330.0");
    EXPECT_EQ(lines[16], "Net Salary: 3015.5");
}

TEST_F(Calculate, SelectMonthPassesAndAddressLineBreakKept) {
    sql("update storeinfo set address = 'Jalan 1' || char(10)");
    auto* w = open_payslip();
    set_field(w, payslip::year, "2025");
    set_field(w, basic_salary, "10");
    ASSERT_EQ(w->cmb_month->currentText(), "Select");
    w->btn_calculate->click();
    auto lines = lines_of(w->txt_salary_receipt->toPlainText().toStdString());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Jalan 1");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], std::string(22, '-'));
    EXPECT_EQ(lines[5], "Salary Of: Select-2025");
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Calculate, RequiredFields) {
    struct Case {
        bool clear_month;
        const char* year;
        const char* salary;
    };
    auto* w = open_payslip();
    for (const Case& c :
         {Case{true, "2024", "100"}, Case{false, "", "100"}, Case{false, "2024", ""}}) {
        w->btn_clear->click();
        if (!c.clear_month)
            w->cmb_month->setCurrentText("Jan");
        set_field(w, payslip::year, c.year);
        set_field(w, basic_salary, c.salary);
        dialogs->reset();
        w->btn_calculate->click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, "Error");
        EXPECT_EQ(dialogs->last().text, "Month, Year and Salary are required");
        EXPECT_EQ(w->field(net_salary_)->text(), "");
        EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), sample_slip());
    }
}

// An amount that is not a number stops the calculation with a notice, not a message box.
TEST_F(Calculate, NotANumberStopsWithNotice) {
    struct Case {
        int column;
        const char* text;
        const char* named;
    };
    auto* w = open_payslip();
    for (const Case& c :
         {Case{sipempr, "", "SIP employer share"}, Case{epfempr, "abc", "EPF employer share"},
          Case{basic_salary, "1,000", "Salary"}, Case{itax, "inf", "Income tax"},
          Case{overtime, "nan", "Overtime"}, Case{convence, "0x10", "Allowance"},
          Case{deduction, "1 000", "Deduction"}, Case{basic_salary, "1e999", "Salary"},
          Case{socso, "-1e400", "SOCSO employee share"}}) {
        w->btn_clear->click();
        fill_new_employee(w, "E1", "A", "Jan", "2024", "1000");
        w->btn_calculate->click();
        ASSERT_EQ(w->field(net_salary_)->text(), "1000.0");
        const QString slip = w->txt_salary_receipt->toPlainText();
        set_field(w, c.column, c.text);
        w->btn_calculate->click();
        EXPECT_EQ(w->field(net_salary_)->text(), "1000.0") << c.named;
        EXPECT_EQ(w->txt_salary_receipt->toPlainText(), slip) << c.named;
        EXPECT_TRUE(w->lbl_notice->text().contains(c.named)) << w->lbl_notice->text().toStdString();
    }
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(state_of(w), new_entry);
}

// Amounts each within range whose net salary is not: nothing is set, the notice says why.
TEST_F(Calculate, NetSalaryBeyondRangeStopsWithNotice) {
    auto* w = open_payslip();
    fill_new_employee(w, "E1", "A", "Jan", "2024", "1e308");
    set_field(w, convence, "1e308");
    set_field(w, overtime, "1e308");
    w->btn_calculate->click();
    EXPECT_EQ(w->field(net_salary_)->text(), "");
    EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), sample_slip());
    EXPECT_TRUE(w->lbl_notice->text().contains("Net Salary"))
        << w->lbl_notice->text().toStdString();
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Calculate, NoCompanyRowSetsNetButKeepsSlip) {
    sql("delete from storeinfo");
    auto* w = open_payslip();
    fill_new_employee(w, "E1", "A", "Jan", "2024", "1200");
    w->btn_calculate->click();
    EXPECT_EQ(w->field(net_salary_)->text(), "1200.0");
    EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), sample_slip());
    EXPECT_FALSE(w->lbl_notice->text().isEmpty());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Calculate, UnreadableCompanyTableChangesNothing) {
    sql("drop table storeinfo");
    auto* w = open_payslip();
    fill_new_employee(w, "E1", "A", "Jan", "2024", "1200");
    w->btn_calculate->click();
    EXPECT_EQ(w->field(net_salary_)->text(), "");
    EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), sample_slip());
    EXPECT_TRUE(w->lbl_notice->text().contains("storeinfo"));
    EXPECT_TRUE(dialogs->shown.empty());
}

// The company window's Update heads the next slip, also in a payslip window already open.
TEST_F(Calculate, CompanyUpdateHeadsTheNextSlip) {
    auto* w = open_payslip();
    fill_new_employee(w, "E1", "A", "Jan", "2024", "1200");
    w->btn_calculate->click();
    auto lines = lines_of(w->txt_salary_receipt->toPlainText().toStdString());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Orvalis Trading Sdn Bhd");

    auto* store = new storeClass(nullptr);
    store->show();
    QTreeView* v = store->StoreTable->view();
    const QModelIndex first = store->StoreTable->model()->index(0, 0);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(first).center());
    ASSERT_EQ(store->txt_sid->text(), "1");
    type(store->txt_name, "Orvalis Holdings Bhd");
    store->txt_address->clear();
    QTest::keyClicks(store->txt_address, "Lot 5, Jalan Baru");
    QTest::keyClick(store->txt_address, Qt::Key_Return);
    QTest::keyClicks(store->txt_address, "43000 Kajang");
    store->btn_update->click();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{"Store Info Updated Successfully"});

    w->btn_calculate->click();
    lines = lines_of(w->txt_salary_receipt->toPlainText().toStdString());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Orvalis Holdings Bhd");
    EXPECT_EQ(lines[1], "Lot 5, Jalan Baru");
    EXPECT_EQ(lines[2], "43000 Kajang");
    EXPECT_EQ(lines[3], std::string(22, '-'));
    EXPECT_EQ(lines[4], "Employee ID: E1");
}

} // namespace
} // namespace ems::test
