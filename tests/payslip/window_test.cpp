#include "app/dashboard.h"
#include "payslip/slip.h"
#include "payslip_support.h"

#include <gtest/gtest.h>

namespace ems::test {
namespace {

using namespace payslip;

class PayslipWindow : public WindowTest {};

const std::vector<int> zero_at_start = {epf,     epfempr, socso,    socsoempr, sip,
                                        sipempr, itax,    convence, deduction, overtime};

void expect_start_values(EmployeeSystem* w, const QString& month_text, const QString& medical_pf) {
    for (auto& [column, entry] : w->fields) {
        bool zero =
            std::find(zero_at_start.begin(), zero_at_start.end(), column) != zero_at_start.end();
        EXPECT_EQ(entry->text(), zero ? "0" : "") << column_names()[column];
    }
    EXPECT_EQ(w->cmb_month->currentText(), month_text);
    EXPECT_EQ(w->txt_address->toPlainText(), "");
    EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), sample_slip());
    for (int c : {status, t_days, absent_days})
        EXPECT_EQ(w->hidden(c), "") << column_names()[c];
    EXPECT_EQ(w->hidden(medical), medical_pf);
    EXPECT_EQ(w->hidden(pf), medical_pf);
    EXPECT_EQ(w->hidden(zakat), "0");
    EXPECT_EQ(state_of(w), new_entry);
}

TEST_F(PayslipWindow, OpeningValues) {
    auto* w = open_payslip();
    EXPECT_EQ(w->windowTitle(), "Orvalis Payroll System");
    EXPECT_EQ(w->size(), QSize(1350, 700));
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(0, 0));
    expect_start_values(w, "Select", "");
    EXPECT_TRUE(dialogs->shown.empty()); // the database probe passed
    EXPECT_TRUE(w->field(net_salary_)->isReadOnly());
    QStringList months;
    for (int i = 0; i < w->cmb_month->count(); ++i)
        months << w->cmb_month->itemText(i);
    EXPECT_EQ(months, QStringList({"Select", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
                                   "Sep", "Oct", "Nov", "Dec", "Bonus"}));
}

TEST_F(PayslipWindow, ClearGivesItsOwnValues) {
    sql("insert into emp_salary (e_id, name, address, medical, pf, status, zakat, epf) values "
        "('E1', 'Siti', 'Jalan 1', '40', '12', 'Active', '5', '330')");
    auto* w = open_payslip();
    set_field(w, e_id, "E1");
    w->btn_search->click();
    ASSERT_EQ(w->field(name)->text(), "Siti");
    w->btn_clear->click();
    expect_start_values(w, "", "0");
}

TEST_F(PayslipWindow, SampleSlipLines) {
    const std::string sample = sample_slip();
    ASSERT_EQ(sample.back(), '\n');
    auto lines = lines_of(sample);
    ASSERT_EQ(lines.size(), 19u);
    const std::string rule(40, '-');
    for (int i : {3, 7, 16})
        EXPECT_EQ(lines[i], rule);
    EXPECT_EQ(lines[0], "Orvalis");
    EXPECT_EQ(lines[4], "Employee ID\t\t:");
    EXPECT_EQ(lines[5], "Salary Of\t\t:  Mon-YYYY");
    EXPECT_EQ(lines[6], "Generated On\t\t:  DD-MM-YYYY");
    EXPECT_EQ(lines[8], "Total Days\t\t: DD");
    EXPECT_EQ(lines[9], "Total Present\t\t: DD");
    EXPECT_EQ(lines[10], "Total Absent\t\t: DD");
    EXPECT_EQ(lines[11], "Convence\t\t:  Rm ----");
    EXPECT_EQ(lines[12], "Medical\t\t:  Rm ----");
    EXPECT_EQ(lines[13], "EPF\t\t:  Rm ----");
    EXPECT_EQ(lines[14], "Gross Payment\t\t:  Rm -----");
    EXPECT_EQ(lines[15], "Net Salary\t\t:  Rm ------");
    EXPECT_EQ(lines[17], "This is computer generated slip, not");
    EXPECT_EQ(lines[18], "required any signature");
}

// The three states and what leads to them; Delete is never enabled.
TEST_F(PayslipWindow, ButtonStatesFollowActions) {
    sql("insert into emp_salary (e_id, name) values ('E1', 'Siti')");
    auto* w = open_payslip();
    struct Step {
        const char* what;
        std::function<void()> act;
        ButtonState after;
    };
    const std::vector<Step> steps = {
        {"failed search",
         [&] {
             set_field(w, e_id, "NOPE");
             w->btn_search->click();
         },
         new_entry},
        {"search",
         [&] {
             set_field(w, e_id, "E1");
             w->btn_search->click();
         },
         loaded},
        {"search again", [&] { w->btn_search->click(); }, loaded},
        {"failed search while loaded",
         [&] {
             set_field(w, e_id, "NOPE");
             w->btn_search->click();
         },
         loaded},
        {"clear", [&] { w->btn_clear->click(); }, new_entry},
        {"calculate",
         [&] {
             fill_new_employee(w, "E2", "Ali", "Jan", "2024", "2500");
             w->btn_calculate->click();
         },
         new_entry},
        {"save", [&] { w->btn_save->click(); }, new_entry_saved},
        {"save refused as duplicate", [&] { w->btn_save->click(); }, new_entry_saved},
        {"clear after save", [&] { w->btn_clear->click(); }, new_entry},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(state_of(w), s.after) << "after " << s.what;
    }
    EXPECT_EQ(
        dialogs->texts(),
        std::vector<QString>(
            {"Invalid Employee ID, please try with another employee ID.",
             "Invalid Employee ID, please try with another employee ID.",
             "Record Added successfully",
             "This Employee ID has alreay availabe in our record, try again with another ID."}));
}

TEST_F(PayslipWindow, ProbeReportsMissingTable) {
    sql("drop table emp_salary");
    auto* w = open_payslip();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text, "Error due to:  no such table: emp_salary");
    EXPECT_EQ(dialogs->last().parent_at_show, w);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(PayslipWindow, LogoutClosesOnlyThisWindow) {
    auto* first = open_payslip();
    auto* second = open_payslip();
    QPointer<EmployeeSystem> gone = first;
    first->btn_logout->click();
    settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(open_windows("EmployeeSystem"), std::vector<QWidget*>{second});
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(PayslipWindow, DashboardButtonOpensPayslipWindow) {
    auto* dash = new PMS(nullptr);
    dash->show();
    dash->buttons.at("Payslip")->click();
    dash->buttons.at("Payslip")->click();
    auto open = open_windows("EmployeeSystem");
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0]->parentWidget(), dash);
}

} // namespace
} // namespace ems::test
