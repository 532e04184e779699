// The employee's details window, opened from the statutory window's profile frame and driven as
// the clerk does; then the database, the audit trail, and the payslip window's Statutory button
// for a foreign worker whose Proof ID is his passport.
#include "statutory_support.h"

#include "app/dashboard.h"
#include "payroll_fixture.h"
#include "payslip/employee.h"
#include "payslip/records.h"
#include "statutory/details.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

using namespace ems;
using namespace ems::test;

namespace {

class DetailsWindow : public WindowTest {
protected:
    void SetUp() override {
        add_employee({{"e_id", "E1"}, {"name", "Ali Bin Abu"}, {"dob", "1970-05-05"}});
        add_employee({{"e_id", "E2"}, {"name", "Mei Ling"}});
    }
    // The details window as the Details button opens it, for the code typed in the profile.
    detailsClass* opened(const QString& code) {
        statutoryClass* w = open_statutory();
        if (!w)
            return nullptr;
        type_into(w->var_e_id, code);
        w->btn_details->click();
        auto found = open_windows("detailsClass");
        return found.size() == 1 ? static_cast<detailsClass*>(found[0]) : nullptr;
    }
    static std::vector<std::string> stored(const std::string& code) {
        Records r = rows("select s.dob, d.payslip_email, d.bank, d.account_no from emp_salary s "
                         "left join emp_details d on d.e_id = s.e_id where s.e_id = ?",
                         {code});
        return r.empty() ? std::vector<std::string>{} : r.row_texts(0);
    }
};

TEST_F(DetailsWindow, SaveStoresTheDobInTheEmployeeRowAndTheRestBesideItWithARecord) {
    detailsClass* d = opened("E1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lbl_name->text(), "Ali Bin Abu");
    EXPECT_EQ(d->var_dob->text(), "1970-05-05") << "the employee row's own D.O.B";
    EXPECT_EQ(d->lbl_passport->text(), "none");
    type_into(d->var_dob, "1971-06-30");
    type_into(d->var_payslip_email, "ali@example.com");
    choose_in(d->var_bank, "Public Bank");
    type_into(d->var_account_no, "3123-4567-01");
    d->btn_save->click();
    EXPECT_EQ(dialogs->texts(), (std::vector<QString>{"Employee details saved"}));
    EXPECT_EQ(stored("E1"), (std::vector<std::string>{"1971-06-30", "ali@example.com",
                                                      "Public Bank", "3123-4567-01"}));
    EXPECT_EQ(stored("E2"), (std::vector<std::string>{"", "", "", ""})) << "only E1 changed";
    // A new window shows what was saved.
    d->close();
    detailsClass* again = opened("E1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->var_bank->currentText(), "Public Bank");
    EXPECT_EQ(again->var_account_no->text(), "3123-4567-01");
    EXPECT_EQ(again->var_payslip_email->text(), "ali@example.com");
}

TEST_F(DetailsWindow, AFieldThatMayNotBeStoredIsNamedAndNothingIsWritten) {
    struct Case {
        QString dob, email, bank, account;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"1971-02-30", "", "", "", "D.O.B '1971-02-30' is not a date as YYYY-MM-DD"},
        {"30-06-1971", "", "", "", "D.O.B '30-06-1971' is not a date as YYYY-MM-DD"},
        {"", "ali at example", "", "",
         "E-mail for payslips 'ali at example' is not an e-mail "
         "address"},
        {"", "", "Maybank", "", "Account No. is required with a bank"},
        {"", "", "", "1234567", "Bank must be chosen for the account number"},
        {"", "", "Maybank", "12AB567",
         "Account No. '12AB567' may hold only digits, blanks and "
         "'-'"},
        {"", "", "Maybank", "123", "Account No. '123' must have 5 to 20 digits"},
    };
    detailsClass* d = opened("E1");
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        dialogs->reset();
        type_into(d->var_dob, c.dob);
        type_into(d->var_payslip_email, c.email);
        choose_in(d->var_bank, c.bank);
        type_into(d->var_account_no, c.account);
        d->btn_save->click();
        EXPECT_EQ(dialogs->texts(), (std::vector<QString>{QString::fromStdString(c.message)}));
        EXPECT_EQ(stored("E1"), (std::vector<std::string>{"1970-05-05", "", "", ""}));
    }
    EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Statutory / Save details'"),
              "0");
}

TEST_F(DetailsWindow, ACodeHeldByTwoEmployeeRowsOrNoneIsRefused) {
    add_employee({{"e_id", "E2"}, {"name", "Mei Ling (again)"}});
    detailsClass* d = opened("E2");
    ASSERT_NE(d, nullptr);
    dialogs->reset();
    type_into(d->var_dob, "1990-01-01");
    d->btn_save->click();
    EXPECT_EQ(dialogs->texts(),
              (std::vector<QString>{
                  "The code E2 is held by 2 employee rows; it must be made unique first"}));
    type_into(d->var_e_id, "E9");
    dialogs->reset();
    d->btn_save->click();
    EXPECT_EQ(dialogs->texts(), (std::vector<QString>{"Invalid Employee Code"}));
    EXPECT_EQ(scalar("select count(*) from emp_salary where dob = '1990-01-01'"), "0");
}

// A foreign worker whose passport, typed where the IC goes, is digits that begin like a date of
// birth (910203...): read as an IC it would make him 34. Known as the profile's passport, the
// age comes from the D.O.B alone, which Details stores.
TEST_F(DetailsWindow, AForeignWorkersStatutoryFillTakesTheAgeFromTheDobNotThePassport) {
    add_employee({{"e_id", "F1"}, {"name", "Ram Bahadur"}, {"proof_id", "91020344"}});
    statutoryClass* w = open_statutory();
    ASSERT_NE(w, nullptr);
    type_into(w->var_e_id, "F1");
    w->btn_profile_search->click();
    choose_in(w->var_citizenship, "Non-citizen");
    type_into(w->var_passport_no, "91020344");
    type_into(w->var_country_code, "NP");
    w->btn_profile_save->click();

    auto statutory_button = [&] {
        dialogs->reset();
        auto* slip = kit::open_window<EmployeeSystem>(nullptr);
        type_into(slip->field(payslip::e_id), "F1");
        slip->btn_search->click();
        choose_in(slip->cmb_month, "Jan");
        type_into(slip->field(payslip::year), "2026");
        type_into(slip->field(payslip::basic_salary), "2000");
        type_into(slip->field(payslip::convence), "0");
        type_into(slip->field(payslip::overtime), "0");
        slip->btn_statutory->click();
        const QString epf = slip->field(payslip::epf)->text();
        slip->close();
        return epf;
    };
    statutory_button();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_NE(dialogs->last().text.indexOf("the Proof ID is the passport number"), -1)
        << dialogs->last().text.toStdString();

    type_into(w->var_e_id, "F1");
    w->btn_details->click();
    auto found = open_windows("detailsClass");
    ASSERT_EQ(found.size(), 1u);
    auto* d = static_cast<detailsClass*>(found[0]);
    EXPECT_EQ(d->lbl_passport->text(), "91020344 (NP)");
    type_into(d->var_dob, "1960-03-01");
    dialogs->reset();
    d->btn_save->click();
    ASSERT_EQ(dialogs->texts(), (std::vector<QString>{"Employee details saved"}));

    const QString epf = statutory_button();
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
    EXPECT_FALSE(epf.isEmpty());
}

} // namespace
