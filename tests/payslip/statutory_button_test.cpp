// The Statutory button: the six contribution entries from the schedules for the figures as
// typed, the schedules named on the notice line, nothing stored; a refusal in a message box
// that changes no entry.
#include "payslip_support.h"

#include <gtest/gtest.h>

namespace ems::test {
namespace {

using namespace payslip;

class StatutoryButton : public WindowTest {
protected:
    void store_employee(const std::string& code, const std::string& dob, const std::string& ic) {
        sql("insert into emp_salary (e_id, name, dob, proof_id, month, year, basic_salary) "
            "values (?1, 'Aminah', ?2, ?3, 'Feb', '2025', '1500')",
            {code, dob, ic});
    }
    EmployeeSystem* load(const QString& code, const QString& month) {
        auto* w = open_payslip();
        set_field(w, e_id, code);
        w->btn_search->click();
        w->cmb_month->setCurrentText(month);
        set_field(w, year, "2025");
        set_field(w, basic_salary, "1500");
        set_field(w, convence, "200");
        set_field(w, overtime, "100");
        return w;
    }
    static std::vector<QString> contributions(EmployeeSystem* w) {
        std::vector<QString> out;
        for (int c : {epf, epfempr, socso, socsoempr, sip, sipempr})
            out.push_back(w->field(c)->text());
        return out;
    }
    static std::string stored() {
        std::string out;
        for (const char* table : {"emp_salary", "emp_payroll", "emp_statutory"}) {
            const Records r = rows(std::string("select * from ") + table);
            for (size_t i = 0; i < r.size(); ++i)
                for (const auto& v : r.row_texts(i))
                    out += v + "|";
            out += "\n";
        }
        return out;
    }
};

TEST_F(StatutoryButton, FillsTheSixEntriesFromTheSchedulesAndCalculateUsesThem) {
    store_employee("E1", "1980-05-01", "");
    const std::string before = stored();
    auto* w = load("E1", "Mar");
    EXPECT_EQ(w->btn_statutory->geometry(), QRect(10, 225, 130, 30));
    EXPECT_EQ(w->btn_statutory->text(), "Statutory");
    w->btn_statutory->click();
    // EPF on the salary, RM1,500: 11% and 13%. SOCSO and EIS on salary and overtime, RM1,600:
    // the RM1,500-1,600 band, 7.75 / 27.15, and 3.10 each.
    EXPECT_EQ(contributions(w),
              (std::vector<QString>{"165.00", "195.00", "7.75", "27.15", "3.10", "3.10"}));
    // PCB too: RM1,800 a month with 165 EPF, ten months left and none before: P = 1,635 x 10
    // - 9,000 = 7,350, whose 23.50 the RM400 rebate takes.
    EXPECT_EQ(w->field(itax)->text(), "0.00");
    const QString shown = w->lbl_notice->text();
    for (const char* part :
         {"EPF Part A", "SOCSO first category and EIS", "RM6,000 ceiling", "No profile"})
        EXPECT_TRUE(shown.contains(part)) << shown.toStdString();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(stored(), before) << "the button stores nothing";

    w->btn_calculate->click();
    // 1500 - (0 + 165 + 7.75 + 3.10 + 0) + (200 + 100)
    EXPECT_EQ(w->field(net_salary_)->text(), "1624.15");
}

TEST_F(StatutoryButton, AnIdentityCardAgeOf61TakesPartE) {
    store_employee("E2", "", "640301-10-5678");
    auto* w = load("E2", "Apr");
    w->btn_statutory->click();
    // Part E: the employer's 4% of RM1,500, nothing from the employee; SOCSO's second
    // category (employer only, RM1,500-1,600 band); no EIS from 60.
    EXPECT_EQ(contributions(w),
              (std::vector<QString>{"0.00", "60.00", "0.00", "19.40", "0.00", "0.00"}));
    EXPECT_TRUE(w->lbl_notice->text().contains("Part E")) << w->lbl_notice->text().toStdString();
    EXPECT_TRUE(w->lbl_notice->text().contains("Age 61 (Proof ID)"));
}

TEST_F(StatutoryButton, ANewHiresProfileIsReadByTheTypedCode) {
    // Not yet saved: only the profile row exists.
    sql("insert into emp_statutory (e_id, citizenship) values ('N9', 'Non-citizen')");
    auto* w = open_payslip();
    fill_new_employee(w, "N9", "Budi", "Oct", "2025", "1500");
    set_field(w, dob, "1990-01-01");
    w->btn_statutory->click();
    // Part F: 2% each of the actual wages; SOCSO's first category; no EIS.
    EXPECT_EQ(contributions(w),
              (std::vector<QString>{"30.00", "30.00", "7.25", "25.35", "0.00", "0.00"}));
    EXPECT_TRUE(w->lbl_notice->text().contains("Non-citizen"));
}

TEST_F(StatutoryButton, TheNoticeIsShownWholeAndStaysUntilTheNextFillOrClear) {
    // A long notice: a D.O.B that contradicts the IC number, no profile, the PCB's year so far.
    store_employee("E4", "1990-08-30", "650830-14-5678");
    auto* w = load("E4", "Mar");
    w->btn_statutory->click();
    ASSERT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
    const QString shown = w->lbl_notice->text();
    EXPECT_TRUE(shown.contains("The D.O.B was used; it disagrees with the Proof ID's birth date "
                               "1965-08-30."))
        << shown.toStdString();
    // Whole: the wrapped text needs no more height than the line has, and the line lies
    // between the Month row and the Allowance row.
    const auto whole = [&] {
        return w->lbl_notice->heightForWidth(w->lbl_notice->width()) <= w->lbl_notice->height();
    };
    EXPECT_TRUE(whole());
    EXPECT_GE(w->lbl_notice->y(), w->cmb_month->geometry().bottom());
    EXPECT_LE(w->lbl_notice->geometry().bottom(), w->field(convence)->y());

    w->btn_calculate->click();
    EXPECT_EQ(w->lbl_notice->text(), shown);
    EXPECT_TRUE(whole());
    w->btn_clear->click();
    EXPECT_EQ(w->lbl_notice->text(), "");
    w->btn_calculate->click(); // Calculate after Clear brings back no old notice
    EXPECT_EQ(w->lbl_notice->text(), "");
}

TEST_F(StatutoryButton, RefusalsShowAMessageAndChangeNoEntry) {
    store_employee("E3", "", "");
    auto* w = load("E3", "Mar");
    set_field(w, epf, "12");
    const auto entries = contributions(w);
    w->btn_statutory->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().kind, MessageKind::Error);
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_TRUE(dialogs->last().text.contains("D.O.B")) << dialogs->last().text.toStdString();
    EXPECT_EQ(contributions(w), entries);

    struct Case {
        const char* month;
        const char* year;
        const char* salary;
        const char* says;
    };
    set_field(w, dob, "1980-05-01");
    for (const Case& c :
         {Case{"Select", "2025", "1500", "month"}, Case{"Mar", "20x5", "1500", "year"},
          Case{"Mar", "2025", "1,500", "Salary"}, Case{"Mar", "2023", "1500", "January 2024"},
          Case{"Bonus", "2025", "1500", "no payslip"}}) {
        dialogs->reset();
        w->cmb_month->setCurrentText(c.month);
        set_field(w, year, c.year);
        set_field(w, basic_salary, c.salary);
        w->btn_statutory->click();
        ASSERT_EQ(dialogs->shown.size(), 1u) << c.says;
        EXPECT_TRUE(dialogs->last().text.contains(c.says)) << dialogs->last().text.toStdString();
        EXPECT_EQ(contributions(w), entries) << c.says;
    }
}

// From June 2026 the SOCSO entry holds the first-category share and SKBBK; Save and Update
// record the SKBBK part beside the payroll row while the entry still holds what the button put
// there.
TEST_F(StatutoryButton, SaveAndUpdateRecordTheSkbbkPartWhileTheEntryHoldsTheFill) {
    auto* w = open_payslip();
    fill_new_employee(w, "S1", "Siti", "Jan", "2027", "1600");
    set_field(w, overtime, "50");
    set_field(w, dob, "1990-01-01");
    w->btn_statutory->click();
    // SOCSO wages RM1,650: PERKESO's RM1,600.01-1,700 band, 8.25 first category and SKBBK's
    // 12.35; the employer's 28.85 alone.
    EXPECT_EQ(w->field(socso)->text(), "20.60");
    EXPECT_EQ(w->field(socsoempr)->text(), "28.85");
    const QString shown = w->lbl_notice->text();
    EXPECT_TRUE(shown.contains("SOCSO 8.25 + SKBBK 12.35")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("LHDN's 2026 rules; not yet confirmed for 2027"))
        << shown.toStdString();
    EXPECT_EQ(w->lbl_notice->toolTip(), shown) << "the whole line, however long";
    w->btn_calculate->click();
    w->btn_save->click();
    const auto split = [] {
        return rows("select p.socso, k.socso, k.skbbk_sen from emp_payroll p join payroll_skbbk "
                    "k on k.payroll_id = p.id");
    };
    ASSERT_EQ(split().size(), 1u);
    EXPECT_EQ(split().row_texts(0), (std::vector<std::string>{"20.60", "20.60", "1235"}));
    // The Save's audit record holds the record with the rows.
    EXPECT_NE(
        scalar("select changes from audit_log order by id desc limit 1").find("payroll_skbbk"),
        std::string::npos);

    // Typed over: the amount is no longer the engine's split, and its record goes.
    w->btn_search->click();
    set_field(w, socso, "8.25");
    w->btn_calculate->click();
    dialogs->answers.push_back(true);
    w->btn_update->click();
    EXPECT_EQ(split().size(), 0u);
    EXPECT_EQ(scalar("select count(*) from payroll_skbbk"), "0");

    // The button again: recorded again on the same row.
    w->btn_statutory->click();
    w->btn_calculate->click();
    dialogs->answers.push_back(true);
    w->btn_update->click();
    ASSERT_EQ(split().size(), 1u);
    EXPECT_EQ(split().row_texts(0), (std::vector<std::string>{"20.60", "20.60", "1235"}));
    EXPECT_EQ(scalar("select count(*) from emp_payroll"), "1");
}

} // namespace
} // namespace ems::test
