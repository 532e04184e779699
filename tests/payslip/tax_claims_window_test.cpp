// TP1 claims typed in the statutory profile's tax claims window reach the payslip window's
// Statutory button: LHDN's worked example, January to April with its bonus, through the windows.
#include "payslip_support.h"
#include "statutory/statutory.h"
#include "statutory/taxclaims.h"

#include <gtest/gtest.h>

namespace ems::test {
namespace {

using namespace payslip;

class TaxClaimsWindow : public WindowTest {
protected:
    void SetUp() override {
        // The worked example's employee: resident, category 3, three children.
        sql("insert into emp_salary (e_id, name, dob, month, year, basic_salary) values ('E1', "
            "'Aminah', '1985-07-01', 'Jan', '2026', '5500')");
        sql("insert into emp_statutory (e_id, citizenship, tax_resident, pcb_category, children) "
            "values ('E1', 'Citizen', 'Yes', '3', '3')");
    }
    taxclaimsClass* open_claims() {
        auto* profile = new statutoryClass(nullptr);
        profile->show();
        type(profile->var_e_id, "E1");
        profile->btn_tax_claims->click();
        taxclaimsClass* claims = profile->tax_claims_window;
        EXPECT_NE(claims, nullptr);
        return claims;
    }
    static QLineEdit* category(taxclaimsClass* w, const std::string& id) {
        for (const auto& row : w->categories)
            if (row.id == id)
                return row.amount;
        ADD_FAILURE() << "no TP1 row " << id;
        return nullptr;
    }
    // One payslip through the Statutory button, then Calculate and Update; gives the I/tax.
    QString payslip(EmployeeSystem* w, const QString& month, const QString& salary) {
        w->cmb_month->setCurrentText(month);
        set_field(w, year, "2026");
        set_field(w, basic_salary, salary);
        set_field(w, convence, "0");
        set_field(w, overtime, "0");
        dialogs->reset();
        w->btn_statutory->click();
        EXPECT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
        const QString pcb = w->field(itax)->text();
        notice = w->lbl_notice->text().toStdString();
        w->btn_calculate->click();
        dialogs->answers = {true};
        w->btn_update->setEnabled(true);
        w->btn_update->click();
        EXPECT_EQ(dialogs->last().text, "Record Updated successfully");
        return pcb;
    }
    std::string notice; // the Statutory button's of the last payslip
};

TEST_F(TaxClaimsWindow, Rm300OfTp1InMarchAndAprilGivesTheWorkedExamplesPcb) {
    auto* claims = open_claims();
    ASSERT_NE(claims, nullptr);
    type(claims->var_year, "2026");
    for (const char* month : {"Mar", "Apr"}) {
        claims->var_month->setCurrentText(month);
        claims->btn_show->click();
        QLineEdit* life = category(claims, "life_insurance");
        ASSERT_NE(life, nullptr);
        type(life, "300");
        dialogs->reset();
        claims->btn_month_save->click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, "Success");
        EXPECT_EQ(dialogs->last().text, "TP1 and benefits saved");
    }
    // April's window shows March's claim against the limit.
    EXPECT_EQ(category(claims, "life_insurance")->text(), "300.00");
    for (const auto& row : claims->categories) {
        if (row.id == "life_insurance") {
            EXPECT_EQ(row.other_months->text(), "300.00");
        }
    }

    auto* w = open_with_employee("E1");
    // The schedule's EPF on 5,500 is the example's K1, 605.00.
    EXPECT_EQ(payslip(w, "Jan", "5500"), "110.00");
    EXPECT_EQ(w->field(epf)->text(), "605.00");
    EXPECT_EQ(payslip(w, "Feb", "5500"), "110.00");
    EXPECT_EQ(payslip(w, "Mar", "5500"), "108.20");
    EXPECT_NE(notice.find("LP1 300.00"), std::string::npos) << notice;
    EXPECT_EQ(payslip(w, "Apr", "5500"), "106.20");
    EXPECT_NE(notice.find("LP1 300.00, sum LP 300.00"), std::string::npos) << notice;
    EXPECT_EQ(payslip(w, "Bonus", "8250"), "727.50");

    const Records stored = rows("select month, itax from emp_payroll order by id");
    ASSERT_EQ(stored.size(), 5u);
    const std::vector<std::pair<std::string, double>> expected = {
        {"Jan", 110.00}, {"Feb", 110.00}, {"Mar", 108.20}, {"Apr", 106.20}, {"Bonus", 727.50}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stored.text(i, 0), expected[i].first);
        EXPECT_DOUBLE_EQ(std::stod(stored.text(i, 1)), expected[i].second) << expected[i].first;
    }

    // May's claim above what the RM3,000 limit has left after March and April is cut, and the
    // window says so and shows what was stored.
    claims->var_month->setCurrentText("May");
    claims->btn_show->click();
    type(category(claims, "life_insurance"), "3000");
    dialogs->reset();
    claims->btn_month_save->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().text,
              "TP1 and benefits saved\nLife insurance and family takaful: 3000.00 claimed, but "
              "the yearly limit of 3000.00 has 2400.00 left; 2400.00 was saved.");
    EXPECT_EQ(category(claims, "life_insurance")->text(), "2400.00");
}

} // namespace
} // namespace ems::test
