#include "reports/staffmovementrpt.h"

#include "reports_support.h"
#include "support/workdir.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ems;
using namespace ems::test;

namespace {

class StaffMovementTest : public WindowTest {
protected:
    void SetUp() override {
        struct Staff {
            const char* code;
            const char* doj;
            const char* resigned;
            Value status;
        };
        const Staff staff[] = {
            {"S1", "2023-01-15", "", Value{"Active"}},
            {"S2", "2023-12-01", "", Value{""}}, // status left empty: still staff
            {"S3", "2019-06-12", "2023-12-31", Value{"Active"}},
            {"S4", "2012-03-03", "", Value{"Inactive"}},
            {"S5", "2022-07-07", "", std::nullopt}, // imported: no status
            {"S6", "2023-05-05", "2023-11-30", Value{"Inactive"}},
        };
        for (const auto& s : staff)
            add_employee({{"e_id", s.code},
                          {"name", std::string("Staff ") + s.code},
                          {"doj", s.doj},
                          {"date_resigned", s.resigned},
                          {"status", s.status}});
    }
    staffmovementrptClass* open() {
        auto* w = kit::open_window<staffmovementrptClass>(nullptr);
        settle();
        return w;
    }
    static std::vector<QString> shown(const staffmovementrptClass* w) {
        return {w->lbl_existing->text(), w->lbl_newly_join->text(), w->lbl_resigned->text()};
    }
    static void search(staffmovementrptClass* w, int option, const QString& text) {
        w->var_searchby->setCurrentIndex(option);
        w->var_searchtxt->clear();
        QTest::keyClicks(w->var_searchtxt, text);
        w->btn_search->click();
    }
};

} // namespace

TEST_F(StaffMovementTest, LayoutAndStartingTexts) {
    auto* w = open();
    const auto* frame = qobject_cast<QGroupBox*>(w->var_searchtxt->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Search ");
    EXPECT_EQ(frame->geometry(), QRect(250, 20, 600, 70));
    EXPECT_EQ(w->var_searchby->count(), 2);
    EXPECT_EQ(w->var_searchby->itemText(1), "Year [YYYY]");
    EXPECT_EQ(w->var_searchby->currentText(), "Select");
    EXPECT_EQ(w->var_searchby->width(), 180);
    EXPECT_EQ(w->btn_search->size(), QSize(150, 30));
    EXPECT_EQ(shown(w), (std::vector<QString>{"Existing", "Newly Join", "Resigned"}));
    EXPECT_EQ(w->lbl_existing->pos(), QPoint(50, 150));
    EXPECT_EQ(w->lbl_newly_join->pos(), QPoint(350, 150));
    EXPECT_EQ(w->lbl_resigned->pos(), QPoint(750, 150));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(StaffMovementTest, CountsForAYear) {
    auto* w = open();
    struct Case {
        QString typed;
        std::vector<QString> labels;
    };
    const std::vector<Case> cases = {
        // Existing: S1 and S2; not S3 (resigned), S4 (inactive), S5 (no status), S6.
        {"2023", {"Existing: 2", "Year 2023 Newly Join : 3", "Year 2023 Resigned: 2"}},
        {"2019", {"Existing: 2", "Year 2019 Newly Join : 1", "Year 2019 Resigned: 0"}},
        {"1990", {"Existing: 2", "Year 1990 Newly Join : 0", "Year 1990 Resigned: 0"}},
        // A short number matches anywhere: December dates, and the 12th, and 2012.
        {"12", {"Existing: 2", "Year 12 Newly Join : 3", "Year 12 Resigned: 1"}},
        // Blanks around the number are allowed; the text is matched as typed.
        {" 12 ", {"Existing: 2", "Year  12  Newly Join : 0", "Year  12  Resigned: 0"}},
        {"0023", {"Existing: 2", "Year 0023 Newly Join : 0", "Year 0023 Resigned: 0"}},
    };
    for (int option : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.toStdString() + " option " + std::to_string(option));
            search(w, option, c.typed);
            EXPECT_EQ(shown(w), c.labels);
        }
    }
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(StaffMovementTest, TextsThatAreNotAYearNumberDoNothing) {
    auto* w = open();
    search(w, 1, "2023");
    const auto before = shown(w);
    sql("delete from emp_salary"); // a query would change the counts
    for (const char* typed :
         {"abc", "0", "10000", "", "  ", "-5", "12.0", "1e3", "2023a", "99999999999999999999"}) {
        SCOPED_TRACE(typed);
        search(w, 1, typed);
        EXPECT_EQ(shown(w), before);
    }
    EXPECT_TRUE(dialogs->shown.empty());
    search(w, 1, "9999");
    EXPECT_EQ(shown(w)[0], "Existing: 0");
}

TEST_F(StaffMovementTest, ADatabaseFailureShowsNothingAndKeepsTheLabels) {
    auto* w = open();
    search(w, 0, "2023");
    const auto before = shown(w);
    sql("drop table emp_salary");
    search(w, 0, "2024");
    EXPECT_EQ(shown(w), before);
    EXPECT_TRUE(dialogs->shown.empty());
}
