// The profile frame and the employer frame, driven as the clerk does: type, choose, press,
// answer; then the database and what the window shows.
#include "statutory_support.h"

#include "app/dashboard.h"
#include "payroll_fixture.h"
#include "payslip/employee.h"
#include "payslip/records.h"
#include "statutory/pcb.h"
#include "support/workdir.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ems;
using namespace ems::test;

namespace {

class ProfileFrame : public WindowTest {
protected:
    void SetUp() override {
        add_employee({{"e_id", "E1"}, {"name", "Ali Bin Abu"}});
        add_employee({{"e_id", "E2"}, {"name", "Mei Ling"}});
    }
    statutoryClass* searched(const QString& code) {
        statutoryClass* w = open_statutory();
        if (!w)
            return nullptr;
        type_into(w->var_e_id, code);
        w->btn_profile_search->click();
        return w;
    }
    static std::vector<std::string> stored_row(const std::string& code) {
        Records r = rows("select citizenship, tax_resident, pcb_category, children, "
                         "disabled_self, disabled_spouse, employment_status, "
                         "tax_borne_by_employer, passport_no, country_code, socso_first_at_55, "
                         "no_eis_before_57 from emp_statutory where e_id = ?",
                         {code});
        return r.empty() ? std::vector<std::string>{} : r.row_texts(0);
    }
    // What the form shows, in the same order as stored_row.
    static std::vector<QString> shown(statutoryClass* w) {
        return {w->var_citizenship->currentText(),
                w->var_tax_resident->currentText(),
                w->var_pcb_category->currentText(),
                w->var_children->text(),
                w->var_disabled_self->currentText(),
                w->var_disabled_spouse->currentText(),
                w->var_employment_status->currentText(),
                w->var_tax_borne->currentText(),
                w->var_passport_no->text(),
                w->var_country_code->text(),
                w->var_socso_first_at_55->currentText(),
                w->var_no_eis_before_57->currentText()};
    }
};

TEST_F(ProfileFrame, SaveThenSearchAgainShowsWhatWasSaved) {
    statutoryClass* w = searched("E1");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogs->shown.empty());
    // No row yet: the defaults, and the name says so.
    EXPECT_EQ(w->lbl_name->text(), "Ali Bin Abu (defaults)");
    EXPECT_EQ(shown(w), (std::vector<QString>{"Citizen", "Yes", "1 single", "0", "No", "No",
                                              "2 permanent", "No", "", "", "No", "No"}));
    // Each category says what it means, and stores its number as before.
    std::vector<QString> categories;
    for (int i = 0; i < w->var_pcb_category->count(); ++i)
        categories.push_back(w->var_pcb_category->itemText(i));
    EXPECT_EQ(categories, (std::vector<QString>{"1 single", "2 married, spouse not working",
                                                "3 married, spouse working, or divorced or "
                                                "widowed"}));

    choose_in(w->var_citizenship, "Non-citizen");
    choose_in(w->var_tax_resident, "No");
    choose_in(w->var_pcb_category, "2 married, spouse not working");
    type_into(w->var_children, "3");
    choose_in(w->var_disabled_self, "Yes");
    choose_in(w->var_disabled_spouse, "Yes");
    choose_in(w->var_employment_status, "4 part-time");
    choose_in(w->var_tax_borne, "Yes");
    type_into(w->var_passport_no, "A12345678");
    type_into(w->var_country_code, "id");
    choose_in(w->var_socso_first_at_55, "Yes");
    choose_in(w->var_no_eis_before_57, "Yes");
    w->btn_profile_save->click();
    ASSERT_EQ(dialogs->texts(), (std::vector<QString>{"Statutory profile saved"}));
    EXPECT_EQ(dialogs->last().title, "Success");
    const std::vector<std::string> expected = {
        "Non-citizen", "No", "2", "3", "Yes", "Yes", "4", "Yes", "A12345678", "ID", "Yes", "Yes"};
    EXPECT_EQ(stored_row("E1"), expected);
    EXPECT_EQ(scalar("select count(*) from emp_statutory"), "1");

    // A second window finds the same profile; another employee still has none.
    statutoryClass* again = searched("E1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->lbl_name->text(), "Ali Bin Abu");
    EXPECT_EQ(shown(again), (std::vector<QString>{
                                "Non-citizen", "No", "2 married, spouse not working", "3", "Yes",
                                "Yes", "4 part-time", "Yes", "A12345678", "ID", "Yes", "Yes"}));
    type_into(again->var_e_id, "E2");
    again->btn_profile_search->click();
    EXPECT_EQ(again->lbl_name->text(), "Mei Ling (defaults)");
    EXPECT_EQ(shown(again)[2], "1 single");
}

TEST_F(ProfileFrame, SaveRewritesTheRowInPlace) {
    statutoryClass* w = searched("E1");
    ASSERT_NE(w, nullptr);
    choose_in(w->var_pcb_category, "3 married, spouse working, or divorced or widowed");
    w->btn_profile_save->click();
    choose_in(w->var_pcb_category, "2 married, spouse not working");
    type_into(w->var_children, "1");
    w->btn_profile_save->click();
    EXPECT_EQ(dialogs->texts(),
              (std::vector<QString>{"Statutory profile saved", "Statutory profile saved"}));
    EXPECT_EQ(scalar("select count(*) from emp_statutory where e_id = 'E1'"), "1");
    EXPECT_EQ(stored_row("E1")[2], "2");
    EXPECT_EQ(stored_row("E1")[3], "1");
}

TEST_F(ProfileFrame, EveryRefusalNamesItsFieldAndStoresNothing) {
    // A stored profile that a refused Save must leave as it was.
    sql("insert into emp_statutory (e_id, citizenship, tax_resident, pcb_category, children, "
        "disabled_self, disabled_spouse, employment_status, tax_borne_by_employer, passport_no, "
        "country_code, socso_first_at_55, no_eis_before_57) values ('E2', 'Citizen', 'Yes', "
        "'3', '2', 'No', 'No', '2', 'No', '', '', 'No', 'No')");
    struct Case {
        QString code, children, country;
        QString message;
    };
    const std::vector<Case> cases = {
        {"", "0", "", "Employee Code must be required"},
        {"E9", "0", "", "Invalid Employee Code"},
        {"e2", "0", "", "Invalid Employee Code"}, // the code is matched exactly
        {"E2", "100", "", "Children counted for relief must be a whole number from 0 to 99"},
        {"E2", "-1", "", "Children counted for relief must be a whole number from 0 to 99"},
        {"E2", "2.5", "", "Children counted for relief must be a whole number from 0 to 99"},
        {"E2", "", "", "Children counted for relief must be a whole number from 0 to 99"},
        {"E2", " 2", "", "Children counted for relief must be a whole number from 0 to 99"},
        {"E2", "0", "M", "Country code must be two letters (for example MY), or empty"},
        {"E2", "0", "MYS", "Country code must be two letters (for example MY), or empty"},
        {"E2", "0", "1A", "Country code must be two letters (for example MY), or empty"},
        {"E2", "0", "M ", "Country code must be two letters (for example MY), or empty"},
    };
    statutoryClass* w = open_statutory();
    ASSERT_NE(w, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " / " + c.children.toStdString() + " / " +
                     c.country.toStdString());
        dialogs->reset();
        type_into(w->var_e_id, c.code);
        choose_in(w->var_pcb_category, "1 single");
        type_into(w->var_children, c.children);
        type_into(w->var_country_code, c.country);
        w->btn_profile_save->click();
        ASSERT_EQ(dialogs->texts(), (std::vector<QString>{c.message}));
        EXPECT_EQ(dialogs->last().title, "Error");
        EXPECT_EQ(scalar("select count(*) from emp_statutory"), "1");
        EXPECT_EQ(stored_row("E2")[2], "3");
    }
}

TEST_F(ProfileFrame, SearchRefusesAnEmptyOrUnknownCode) {
    statutoryClass* w = open_statutory();
    ASSERT_NE(w, nullptr);
    w->btn_profile_search->click();
    type_into(w->var_e_id, "E404");
    w->btn_profile_search->click();
    EXPECT_EQ(dialogs->texts(),
              (std::vector<QString>{"Employee Code must be required", "Invalid Employee Code"}));
    EXPECT_EQ(w->lbl_name->text(), "");
}

// A profile saved in the window is what the payslip fill and the month check then use: for the
// same RM6,000 January, category 2 with two children pays less than category 1. Worked by hand
// from P = 59000.07 for category 1 (see the month check's PCB tests): category 2 deducts the
// spouse's 4,000 and 2 x 2,000 for the children, P = 51000.07, tax = 1000.07 x 11% (110.00) +
// 1500 = 1610.00, MTD = 1610.00 / 12 = 134.16, rounded up to 5 sen: 134.20 (against 207.50).
TEST_F(ProfileFrame, ASavedProfileDecidesThePcb) {
    for (const char* code : {"E1", "E2"}) {
        sql("update emp_salary set dob = '1980-01-01' where e_id = ?", {std::string(code)});
        add_payroll({{"e_id", code},
                     {"name", code},
                     {"month", "Jan"},
                     {"year", "2025"},
                     {"dob", "1980-01-01"},
                     {"basic_salary", "6000"},
                     {"itax", "207.50"}});
    }
    statutoryClass* w = searched("E1");
    ASSERT_NE(w, nullptr);
    choose_in(w->var_pcb_category, "2 married, spouse not working");
    type_into(w->var_children, "2");
    w->btn_profile_save->click();
    ASSERT_EQ(dialogs->texts(), (std::vector<QString>{"Statutory profile saved"}));

    auto db = open_db();
    auto pcb_of = [&](const char* code) -> statutory::Sen {
        statutory::FillInputs in;
        in.code = code;
        in.month = "Jan";
        in.year = "2025";
        in.salary = "6000";
        in.dob = "1980-01-01";
        auto fill = statutory::fill_payslip_with_pcb(db, in, "");
        EXPECT_TRUE(std::holds_alternative<statutory::Fill>(fill));
        return std::holds_alternative<statutory::Fill>(fill)
                   ? std::get<statutory::Fill>(fill).itax.value_or(-1)
                   : -1;
    };
    EXPECT_EQ(pcb_of("E1"), 13420);
    EXPECT_EQ(pcb_of("E2"), 20750);

    choose_in(w->var_month, "Jan");
    type_into(w->var_year, "2025");
    w->btn_check->click();
    const auto shown = shown_rows(w->StatutoryTable);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0][0], "E1");
    EXPECT_EQ(shown[0][15], "134.20");
    // Only the PCB counts here (the contributions were left empty on these payslips).
    EXPECT_TRUE(shown[0][16].endsWith(", PCB")) << shown[0][16].toStdString();
    EXPECT_EQ(shown[1][15], "207.50");
    EXPECT_FALSE(shown[1][16].contains("PCB")) << shown[1][16].toStdString();
}

// An older profile's plain count shows as children under 18, and the frame says so; the kinds
// typed beside it are saved with the profile and the PCB weighs them. Category 3 on RM6,000 in
// January 2025 with the schedule's 660 EPF: K2 = 3,340 / 11 = 303.63, so before the child relief
// P = 5,340 + 5,696.37 x 11 - 9,000 = 59,000.07.
//   Two children under 18 (the old count): 4,000 off, P = 55,000.07: 5,000.07 x 11% = 550.00
//   + 1,500 = 2,050.00 / 12 = 170.83 -> 170.85.
//   One more of 18 at diploma level, who counts 4: 12,000 off, P = 47,000.07: 12,000.07 x 6%
//   = 720.00 + 600 = 1,320.00 / 12 = 110.00.
TEST_F(ProfileFrame, ChildrenByKindAndAnOlderPlainCount) {
    sql("insert into emp_statutory values ('E1', 'Citizen', 'Yes', '3', '2', 'No', 'No', '2', "
        "'No', '', '', 'No', 'No')");
    auto db = open_db();
    auto pcb = [&] {
        statutory::FillInputs in;
        in.code = "E1";
        in.month = "Jan";
        in.year = "2025";
        in.salary = "6000";
        in.dob = "1980-01-01";
        auto fill = statutory::fill_payslip_with_pcb(db, in, "");
        return std::holds_alternative<statutory::Fill>(fill)
                   ? std::get<statutory::Fill>(fill).itax.value_or(-1)
                   : -1;
    };
    EXPECT_EQ(pcb(), 17085);

    statutoryClass* w = searched("E1");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->var_children->text(), "2");
    EXPECT_EQ(w->lbl_children_note->text(), "Stored as a plain count: read as children under 18");
    for (QLineEdit* e : {w->var_children_in_school_18, w->var_children_higher_education_18,
                         w->var_children_disabled, w->var_children_disabled_higher_education})
        EXPECT_EQ(e->text(), "0");

    // A kind that is no count is refused, and nothing is stored.
    type_into(w->var_children_disabled, "one");
    w->btn_profile_save->click();
    EXPECT_EQ(dialogs->texts(),
              (std::vector<QString>{"Children of each kind must be a whole number from 0 to 99"}));
    EXPECT_TRUE(rows("select * from emp_children").empty());

    dialogs->reset();
    type_into(w->var_children_disabled, "0");
    type_into(w->var_children_higher_education_18, "1");
    w->btn_profile_save->click();
    ASSERT_EQ(dialogs->texts(), (std::vector<QString>{"Statutory profile saved"}));
    EXPECT_EQ(rows("select in_school_18, higher_education_18, disabled, "
                   "disabled_higher_education from emp_children where e_id = 'E1'")
                  .row_texts(0),
              (std::vector<std::string>{"0", "1", "0", "0"}));
    EXPECT_EQ(w->lbl_children_note->text(), "");
    EXPECT_EQ(pcb(), 11000);

    statutoryClass* again = searched("E1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->var_children_higher_education_18->text(), "1");
    EXPECT_EQ(again->lbl_children_note->text(), "");
}

// The same through the payslip window, as the clerk goes: the profile saved in the statutory
// window, then the payslip's Statutory button for a RM6,000 January fills I/tax with 134.20
// for the category 2 employee with two children, and 207.50 for the one without a profile.
TEST_F(ProfileFrame, ThePayslipWindowsStatutoryButtonUsesTheSavedProfile) {
    sql("update emp_salary set dob = '1980-01-01'");
    statutoryClass* w = searched("E1");
    ASSERT_NE(w, nullptr);
    choose_in(w->var_pcb_category, "2 married, spouse not working");
    type_into(w->var_children, "2");
    w->btn_profile_save->click();
    ASSERT_EQ(dialogs->texts(), (std::vector<QString>{"Statutory profile saved"}));

    auto filled_itax = [&](const QString& code) {
        auto* slip = kit::open_window<EmployeeSystem>(nullptr);
        type_into(slip->field(payslip::e_id), code);
        slip->btn_search->click();
        choose_in(slip->cmb_month, "Jan");
        type_into(slip->field(payslip::year), "2025");
        type_into(slip->field(payslip::basic_salary), "6000");
        type_into(slip->field(payslip::convence), "0");
        type_into(slip->field(payslip::overtime), "0");
        slip->btn_statutory->click();
        const QString itax = slip->field(payslip::itax)->text();
        slip->close();
        return itax;
    };
    dialogs->reset();
    EXPECT_EQ(filled_itax("E1"), "134.20");
    EXPECT_EQ(filled_itax("E2"), "207.50");
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
}

class EmployerFrame : public WindowTest {};

TEST_F(EmployerFrame, SaveThenReopenShowsTheNumbers) {
    sql("update storeinfo set no_majikan_e = 'E 9876543-02'");
    statutoryClass* w = open_statutory();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->var_branch_lhdn_no->text(), "E 9876543-02");
    EXPECT_TRUE(w->var_branch_lhdn_no->isReadOnly());
    EXPECT_EQ(w->var_under_five->currentText(), "No");

    type_into(w->var_lhdn_employer_no, "E 1234567890");
    type_into(w->var_perkeso_employer_code, "A3700012345X");
    type_into(w->var_ssm_no, "201901012345 (1234567-A)");
    type_into(w->var_epf_employer_no, "012345678");
    choose_in(w->var_under_five, "Yes");
    w->btn_employer_save->click();
    ASSERT_EQ(dialogs->texts(), (std::vector<QString>{"Employer numbers saved"}));
    EXPECT_EQ(dialogs->last().title, "Success");
    Records r = rows("select id, lhdn_employer_no, perkeso_employer_code, ssm_no, "
                     "epf_employer_no, under_five_employees from statutory_employer");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.row_texts(0),
              (std::vector<std::string>{"1", "E 1234567890", "A3700012345X",
                                        "201901012345 (1234567-A)", "012345678", "Yes"}));
    // The branch's number is Store Info's, never written here.
    EXPECT_EQ(scalar("select no_majikan_e from storeinfo"), "E 9876543-02");

    w->close();
    statutoryClass* again = open_statutory();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->var_lhdn_employer_no->text(), "E 1234567890");
    EXPECT_EQ(again->var_perkeso_employer_code->text(), "A3700012345X");
    EXPECT_EQ(again->var_ssm_no->text(), "201901012345 (1234567-A)");
    EXPECT_EQ(again->var_epf_employer_no->text(), "012345678");
    EXPECT_EQ(again->var_under_five->currentText(), "Yes");

    // Saving again rewrites the one row.
    type_into(again->var_epf_employer_no, "099999999");
    choose_in(again->var_under_five, "No");
    again->btn_employer_save->click();
    EXPECT_EQ(scalar("select count(*) from statutory_employer"), "1");
    EXPECT_EQ(scalar("select epf_employer_no || '/' || under_five_employees from "
                     "statutory_employer"),
              "099999999/No");
}

TEST_F(EmployerFrame, EachNumberIsCheckedAgainstItsAgencysFormAndARefusalStoresNothing) {
    statutoryClass* w = open_statutory();
    ASSERT_NE(w, nullptr);
    struct Case {
        QLineEdit* entry;
        const char* text;
        const char* refusal; // empty: saved
    };
    const char* lhdn = "LHDN employer no.: type E and at most 10 digits, such as E 1234567890";
    const char* perkeso = "PERKESO employer code: type its letters and digits, at most 12, such "
                          "as A3700012345X";
    const char* epf = "EPF employer no.: type its digits, such as 012345678";
    const Case cases[] = {
        {w->var_lhdn_employer_no, "E 1234567890", ""},
        {w->var_lhdn_employer_no, "E1234567-08", ""},
        {w->var_lhdn_employer_no, "E 12345678901", lhdn}, // 11 digits: CP39 has 10
        {w->var_lhdn_employer_no, "1234567890", lhdn},
        {w->var_lhdn_employer_no, "E", lhdn},
        {w->var_lhdn_employer_no, "E 12A4", lhdn},
        {w->var_perkeso_employer_code, "A3700012345X", ""},
        {w->var_perkeso_employer_code, "A3700012345XY", perkeso}, // 13 characters
        {w->var_perkeso_employer_code, "A370-0012", perkeso},
        {w->var_epf_employer_no, "012345678", ""},
        {w->var_epf_employer_no, "01234567X", epf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string before = scalar("select count(*) || '/' || coalesce(max(lhdn_employer_no "
                                          "|| perkeso_employer_code || epf_employer_no), '') from "
                                          "statutory_employer");
        for (QLineEdit* e :
             {w->var_lhdn_employer_no, w->var_perkeso_employer_code, w->var_epf_employer_no})
            type_into(e, "");
        type_into(c.entry, c.text);
        dialogs->reset();
        w->btn_employer_save->click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        if (*c.refusal) {
            EXPECT_EQ(dialogs->last().title, "Error");
            EXPECT_EQ(dialogs->last().text, c.refusal);
            EXPECT_EQ(scalar("select count(*) || '/' || coalesce(max(lhdn_employer_no || "
                             "perkeso_employer_code || epf_employer_no), '') from "
                             "statutory_employer"),
                      before);
        } else {
            EXPECT_EQ(dialogs->last().text, "Employer numbers saved");
        }
    }
}

TEST_F(EmployerFrame, ASaveThatFailsSaysSoAndChangesNothing) {
    statutoryClass* w = open_statutory();
    ASSERT_NE(w, nullptr);
    type_into(w->var_lhdn_employer_no, "E 1");
    w->btn_employer_save->click();
    ASSERT_EQ(scalar("select count(*) from statutory_employer"), "1");
    // The database refuses the write: the save fails in its words and says so.
    dialogs->reset();
    sql("create trigger refuse before update on statutory_employer begin "
        "select raise(abort, 'database or disk is full'); end");
    type_into(w->var_lhdn_employer_no, "E 2");
    w->btn_employer_save->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text, "Error due to : database or disk is full");
    EXPECT_EQ(scalar("select lhdn_employer_no from statutory_employer"), "E 1");
}

TEST(StatutoryButton, StandsInTheDeductionReportsRowInTheirLook) {
    WorkDir work;
    DialogScope dialogs;
    auto* d = kit::open_window<PMS>(nullptr);
    QPushButton* b = d->buttons.at("Statutory");
    QPushButton* tax = d->buttons.at("Tax Deduction Report");
    EXPECT_EQ(b->pos(), QPoint(500, 350));
    EXPECT_EQ(b->y(), tax->y());
    EXPECT_GT(b->x(), tax->x() + tax->width()); // clear of the row's first button
    EXPECT_EQ(b->font(), tax->font());
    EXPECT_EQ(b->styleSheet(), tax->styleSheet());
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    b->click();
    b->click();
    settle();
    auto windows = open_windows("statutoryClass");
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->size(), QSize(1040, 584)); // taller by the children and claims rows
    EXPECT_EQ(windows[0]->windowTitle(), "Orvalis Payroll System");
    EXPECT_EQ(windows[0]->parentWidget(), d);
    d->close();
    settle();
    EXPECT_TRUE(open_windows("statutoryClass").empty());
}

} // namespace
