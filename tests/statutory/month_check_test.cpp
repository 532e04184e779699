// The month's contribution check, driven as the clerk does: a month of several payslips, one
// with a SOCSO amount typed wrong and one below the minimum wage.
#include "outcome_support.h"
#include "statutory_support.h"

#include "payroll_fixture.h"
#include "payslip/working_window.h"
#include "statutory/contributions.h"
#include "statutory/month_check.h"
#include "statutory/pcb.h"
#include "statutory/skbbk.h"
#include "support/workdir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

using namespace ems;
using namespace ems::test;
using namespace ems::statutory;

namespace {

// One payslip of the fixture month: the employee's facts and the seven amounts as typed.
struct Slip {
    const char *code, *name, *dob, *salary;
    const char *epf, *epfempr, *socso, *socsoempr, *sip, *sipempr, *itax;
};

// March 2025, employer of five or more: RM1,700 in force. Amounts typed from KWSP's Third
// Schedule (Part A) and PERKESO's SOCSO and EIS tables for the salary's band.
// clang-format off
const Slip march[] = {
    {"E1", "Aminah", "1990-05-01", "3000", "330", "390", "14.75", "51.65", "5.9", "5.9", "0"},
    // SOCSO employee typed 15.75 instead of 14.75.
    {"E2", "Boon Keat", "1985-03-10", "3000", "330", "390", "15.75", "51.65", "5.9", "5.9", "0"},
    // RM1,600: every amount right, but the salary is below RM1,700.
    {"E3", "Chitra", "2000-07-07", "1600", "176", "208", "7.75", "27.15", "3.1", "3.1", "0"},
    // Part-time (profile status 4) at RM1,200: no minimum wage check.
    {"E4", "Daniel", "1995-11-20", "1200", "132", "156", "5.75", "20.15", "2.3", "2.3", "0"},
};
// clang-format on

class MonthCheck : public WindowTest {
protected:
    void SetUp() override {
        for (const Slip& s : march) {
            add_employee({{"e_id", s.code}, {"name", s.name}, {"dob", s.dob}});
            add_payroll({{"e_id", s.code},
                         {"name", s.name},
                         {"month", "Mar"},
                         {"year", "2025"},
                         {"dob", s.dob},
                         {"basic_salary", s.salary},
                         {"convence", "0"},
                         {"overtime", "0"},
                         {"epf", s.epf},
                         {"epfempr", s.epfempr},
                         {"socso", s.socso},
                         {"socsoempr", s.socsoempr},
                         {"sip", s.sip},
                         {"sipempr", s.sipempr},
                         {"itax", s.itax}});
        }
        sql("insert into emp_statutory (e_id, employment_status) values ('E4', '4')");
        // Rows of other months and years are not listed, nor a year that only contains 2025.
        add_payroll({{"e_id", "E1"}, {"name", "Aminah"}, {"month", "Apr"}, {"year", "2025"}});
        add_payroll({{"e_id", "E1"}, {"name", "Aminah"}, {"month", "Mar"}, {"year", "2024"}});
        add_payroll({{"e_id", "E1"}, {"name", "Aminah"}, {"month", "Mar"}, {"year", "12025"}});
    }
    statutoryClass* checked(const QString& month, const QString& year) {
        statutoryClass* w = open_statutory();
        if (!w)
            return nullptr;
        choose_in(w->var_month, month);
        type_into(w->var_year, year);
        w->btn_check->click();
        return w;
    }
    static int column(const char* id) {
        const auto& cols = month_check_columns();
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].id == id)
                return static_cast<int>(i);
        ADD_FAILURE() << id;
        return 0;
    }
};

// A double-click on a row shows the working of its schedule amounts, the stored beside them.
TEST_F(MonthCheck, ADoubleClickedRowShowsItsWorkingBesideWhatIsStored) {
    statutoryClass* w = checked("Mar", "2025");
    ASSERT_NE(w, nullptr);
    // Under "Differences only" the first row shown is E2's, the second of the month.
    w->chk_differences_only->click();
    QTreeView* v = w->StatutoryTable->view();
    double_click(v->viewport(), v->visualRect(v->model()->index(0, 0)).center());
    const auto opened = w->findChildren<WorkingWindow*>();
    ASSERT_EQ(opened.size(), 1u);
    const QString text = opened[0]->txt_working->toPlainText();
    for (const char* part : {
             "Working of E2 (Boon Keat), Mar 2025",
             // SOCSO's Third Schedule for RM3,000: RM2,900.01-3,000, 51.65 / 14.75.
             "Band of the wages: RM2,900.01 to RM3,000.00",
             "Employee's share: 14.75",
             "SOCSO EE: stored 15.75, the schedules give 14.75: differs, stored 1.00 above the "
             "schedule's",
             "EPF EE: stored 330.00, the schedules give 330.00\n",
             "The month check's Differs: SOCSO EE",
             "Worked from the inputs as they read now",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    opened[0]->btn_copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

TEST_F(MonthCheck, MarksExactlyTheWrongAmountAndTheLowSalary) {
    statutoryClass* w = checked("Mar", "2025");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->last().text.toStdString();
    EXPECT_EQ(
        headings(w->StatutoryTable),
        (std::vector<QString>{
            "Code",          "Name",          "EPF EE",          "EPF EE sched.", "EPF ER",
            "EPF ER sched.", "SOCSO EE",      "SOCSO EE sched.", "SOCSO ER",      "SOCSO ER sched.",
            "SIP EE",        "SIP EE sched.", "SIP ER",          "SIP ER sched.", "PCB",
            "PCB sched.",    "Differs",       "Min. wage",       "SKBBK",         "SKBBK sched.",
            "Rules"}));
    const auto shown = shown_rows(w->StatutoryTable);
    ASSERT_EQ(shown.size(), 4u);
    const int differs = column("differs"), min_wage = column("min_wage");
    std::map<QString, std::pair<QString, QString>> marks;
    for (const auto& row : shown)
        marks[row[0]] = {row[static_cast<size_t>(differs)], row[static_cast<size_t>(min_wage)]};
    EXPECT_EQ(marks["E1"], (std::pair<QString, QString>{"", ""}));
    EXPECT_EQ(marks["E2"], (std::pair<QString, QString>{"SOCSO EE", ""}));
    EXPECT_EQ(marks["E3"], (std::pair<QString, QString>{"", "below"}));
    EXPECT_EQ(marks["E4"], (std::pair<QString, QString>{"", ""}));

    // The schedule's side of a RM3,000 payslip, as the schedules publish it.
    const auto& e1 = shown[0];
    ASSERT_EQ(e1[0], "E1");
    EXPECT_EQ(e1[static_cast<size_t>(column("epf_sched"))], "330.00");
    EXPECT_EQ(e1[static_cast<size_t>(column("epfempr_sched"))], "390.00");
    EXPECT_EQ(e1[static_cast<size_t>(column("socso_sched"))], "14.75");
    EXPECT_EQ(e1[static_cast<size_t>(column("socsoempr_sched"))], "51.65");
    EXPECT_EQ(e1[static_cast<size_t>(column("sip_sched"))], "5.90");
    EXPECT_EQ(e1[static_cast<size_t>(column("sipempr_sched"))], "5.90");
    // The stored side as stored.
    EXPECT_EQ(shown[1][static_cast<size_t>(column("socso"))], "15.75");

    // "Differences only": those two rows alone, and back.
    w->chk_differences_only->click();
    auto only = shown_rows(w->StatutoryTable);
    ASSERT_EQ(only.size(), 2u);
    EXPECT_EQ(only[0][0], "E2");
    EXPECT_EQ(only[1][0], "E3");
    w->chk_differences_only->click();
    EXPECT_EQ(shown_rows(w->StatutoryTable).size(), 4u);
}

TEST_F(MonthCheck, TotalsAreTheSumsOfTheRowsShown) {
    statutoryClass* w = checked("Mar", "2025");
    ASSERT_NE(w, nullptr);
    // Summed by hand from the fixture: stored, then the schedules (E2's SOCSO EE 15.75 stored,
    // 14.75 by the schedule).
    const std::vector<QString> all = {
        "EPF EE\n[ 968.00 ]",  "sched.\n[ 968.00 ]", "EPF ER\n[ 1144.00 ]",  "sched.\n[ 1144.00 ]",
        "SOCSO EE\n[ 44.00 ]", "sched.\n[ 43.00 ]",  "SOCSO ER\n[ 150.60 ]", "sched.\n[ 150.60 ]",
        "SIP EE\n[ 17.20 ]",   "sched.\n[ 17.20 ]",  "SIP ER\n[ 17.20 ]",    "sched.\n[ 17.20 ]",
        "PCB\n[ 0.00 ]",       "sched.\n[ 0.00 ]"};
    std::vector<QString> texts;
    for (QLabel* l : w->lbl_totals)
        texts.push_back(l->text());
    EXPECT_EQ(texts, all);
    // The labels stand under the table in a row, none over another.
    for (size_t i = 1; i < w->lbl_totals.size(); ++i) {
        EXPECT_EQ(w->lbl_totals[i]->y(), w->lbl_totals[0]->y());
        EXPECT_GE(w->lbl_totals[i]->x(), w->lbl_totals[i - 1]->x() + w->lbl_totals[i - 1]->width());
    }
    EXPECT_GE(w->lbl_totals[0]->y(), w->StatutoryTable->geometry().bottom());

    w->chk_differences_only->click();
    EXPECT_EQ(w->lbl_totals[0]->text(), "EPF EE\n[ 506.00 ]");  // 330 + 176
    EXPECT_EQ(w->lbl_totals[4]->text(), "SOCSO EE\n[ 23.50 ]"); // 15.75 + 7.75
    EXPECT_EQ(w->lbl_totals[5]->text(), "sched.\n[ 22.50 ]");   // 14.75 + 7.75
}

TEST_F(MonthCheck, ScheduleColumnsAreTheSchedulesFiguresForTheSameInputs) {
    // Typed from KWSP's Third Schedule (Part A: RM3,000 and the RM1,580.01-1,600 and
    // RM1,180.01-1,200 bands) and PERKESO's SOCSO (first category) and EIS tables of
    // October 2024 for the same bands, never from the engine.
    struct Expected {
        const char* code;
        Sen epf, epfempr, socso, socsoempr, sip, sipempr;
    };
    const Expected schedule[] = {
        {"E1", 33000, 39000, 1475, 5165, 590, 590},
        {"E2", 33000, 39000, 1475, 5165, 590, 590},
        {"E3", 17600, 20800, 775, 2715, 310, 310},
        {"E4", 13200, 15600, 575, 2015, 230, 230},
    };
    auto db = open_db();
    const auto rows = month_rows(db, "Mar", "2025");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.e_id);
        ASSERT_TRUE(row.refusals.empty()) << row.refusals[0];
        const Slip* slip = nullptr;
        for (const Slip& s : march)
            if (row.e_id == s.code)
                slip = &s;
        ASSERT_NE(slip, nullptr);
        const Expected* e = nullptr;
        for (const Expected& x : schedule)
            if (row.e_id == x.code)
                e = &x;
        ASSERT_NE(e, nullptr);
        const Sen wages = *parse_ringgit(slip->salary);
        // No allowance or overtime: both wages are the salary by the default settings.
        EXPECT_EQ(row.epf_wages, wages);
        EXPECT_EQ(row.socso_wages, wages);
        EXPECT_EQ(row.schedule[0], e->epf);
        EXPECT_EQ(row.schedule[1], e->epfempr);
        EXPECT_EQ(row.schedule[2], e->socso);
        EXPECT_EQ(row.schedule[3], e->socsoempr);
        EXPECT_EQ(row.schedule[4], e->sip);
        EXPECT_EQ(row.schedule[5], e->sipempr);

        // And the payslip window's fill of the same payslip gives the same six amounts.
        FillInputs in;
        in.code = row.e_id;
        in.month = "Mar";
        in.year = "2025";
        in.salary = slip->salary;
        in.allowance = "0";
        in.overtime = "0";
        in.dob = slip->dob;
        auto fill = fill_payslip(db, in);
        ASSERT_TRUE(std::holds_alternative<Fill>(fill));
        const Fill& f = std::get<Fill>(fill);
        EXPECT_EQ(row.schedule[0], f.epf);
        EXPECT_EQ(row.schedule[1], f.epfempr);
        EXPECT_EQ(row.schedule[2], f.socso);
        EXPECT_EQ(row.schedule[3], f.socsoempr);
        EXPECT_EQ(row.schedule[4], f.sip);
        EXPECT_EQ(row.schedule[5], f.sipempr);
    }
}

// January 2027, RM1,650 of SOCSO wages: PERKESO's RM1,600.01-1,700 band, 8.25 first category
// and SKBBK's 12.35. The SKBBK columns show the stored share as split and the schedule's.
TEST_F(MonthCheck, SkbbkHasColumnsOfItsOwnAndARowBelowItIsNamed) {
    struct Row {
        const char* code;
        const char* socso;
        std::optional<Sen> recorded;
        std::optional<Sen> stored_share;
        const char* differs;
    };
    const std::vector<Row> cases = {
        {"K1", "20.60", Sen{1235}, Sen{1235}, ""},
        {"K2", "20.60", std::nullopt, Sen{1235}, ""},              // typed: the schedule's share
        {"K3", "20.60", Sen{1000}, Sen{1000}, "SKBBK"},            // split otherwise than today
        {"K4", "8.25", std::nullopt, Sen{825}, "SOCSO EE, SKBBK"}, // the first category alone
    };
    for (const auto& c : cases) {
        add_payroll({{"e_id", c.code},
                     {"name", c.code},
                     {"month", "Jan"},
                     {"year", "2027"},
                     {"dob", "1990-01-01"},
                     {"basic_salary", "1600"},
                     {"overtime", "50"},
                     {"epf", "176"},
                     {"epfempr", "208"},
                     {"socso", c.socso},
                     {"socsoempr", "28.85"},
                     {"sip", "3.30"},
                     {"sipempr", "3.30"}});
        if (c.recorded) {
            auto db = open_db();
            const std::string id = scalar("select max(id) from emp_payroll");
            record_split(db, std::stoll(id), SocsoSplit{c.socso, *c.recorded});
        }
    }
    auto db = open_db();
    const auto rows = month_rows(db, "Jan", "2027");
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.e_id);
        EXPECT_EQ(row.schedule[2], Sen{2060});
        EXPECT_EQ(row.skbbk_schedule, Sen{1235});
        EXPECT_EQ(row.skbbk_stored, cases[i].stored_share);
        // PCB is checked too; only the PERKESO parts count here.
        const std::string want = cases[i].differs;
        EXPECT_EQ(has(row.differs, "SOCSO EE"), has(want, "SOCSO EE")) << row.differs;
        EXPECT_EQ(has(row.differs, "SKBBK"), has(want, "SKBBK")) << row.differs;
        EXPECT_EQ(row.rules_note, "LHDN's 2026 rules; not yet confirmed for 2027");
    }
    EXPECT_NE(rows[3].differs.find("below the SKBBK share of 12.35"), std::string::npos)
        << rows[3].differs;
    const Records shown = month_check_records(rows, false);
    EXPECT_EQ(shown.text(0, column("skbbk")), "12.35");
    EXPECT_EQ(shown.text(2, column("skbbk")), "10.00");
    EXPECT_EQ(shown.text(2, column("skbbk_sched")), "12.35");
}

TEST_F(MonthCheck, ABonusMonthIsCheckedWithoutSocsoEisOrMinimumWage) {
    // A bonus after E3's March payslip: bonus is not wages for SOCSO and EIS, and no monthly
    // minimum applies to it, however small.
    add_payroll({{"e_id", "E3"},
                 {"name", "Chitra"},
                 {"month", "Bonus"},
                 {"year", "2025"},
                 {"dob", "2000-07-07"},
                 {"basic_salary", "500"},
                 {"socso", "0"},
                 {"socsoempr", "0"},
                 {"sip", "0"},
                 {"sipempr", "0"}});
    statutoryClass* w = checked("Bonus", "2025");
    ASSERT_NE(w, nullptr);
    const auto shown = shown_rows(w->StatutoryTable);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][0], "E3");
    for (const char* id : {"socso_sched", "socsoempr_sched", "sip_sched", "sipempr_sched"})
        EXPECT_EQ(shown[0][static_cast<size_t>(column(id))], "0.00") << id;
    EXPECT_EQ(shown[0][static_cast<size_t>(column("min_wage"))], "");
}

TEST_F(MonthCheck, ARowTheEngineRefusesIsListedWithItsReason) {
    // No D.O.B and no Proof ID: no age; and an amount stored as text.
    add_employee({{"e_id", "E5"}, {"name", "Farid"}});
    add_payroll({{"e_id", "E5"},
                 {"name", "Farid"},
                 {"month", "Mar"},
                 {"year", "2025"},
                 {"basic_salary", "2500"}});
    sql("update emp_payroll set epf = 'abc' where e_id = 'E1' and month = 'Mar' and "
        "year = '2025'");
    statutoryClass* w = checked("Mar", "2025");
    ASSERT_NE(w, nullptr);
    w->chk_differences_only->click();
    const auto shown = shown_rows(w->StatutoryTable);
    const int differs = column("differs");
    std::map<QString, QString> marks;
    for (const auto& row : shown)
        marks[row[0]] = row[static_cast<size_t>(differs)];
    EXPECT_EQ(marks.count("E1"), 1u);
    EXPECT_EQ(marks["E1"], "EPF EE \"abc\" is not an amount");
    ASSERT_EQ(marks.count("E5"), 1u);
    EXPECT_NE(marks["E5"].indexOf("D.O.B"), -1) << marks["E5"].toStdString();
    // Its schedule cells stay empty; its stored cells show what is stored.
    for (const auto& row : shown)
        if (row[0] == "E5") {
            EXPECT_EQ(row[static_cast<size_t>(column("epf_sched"))], "");
            EXPECT_EQ(row[static_cast<size_t>(column("epf"))], "");
        }
    // What is not a number adds nothing to the totals: E1's "abc", then E2 330 and E3 176.
    EXPECT_EQ(w->lbl_totals[0]->text(), "EPF EE\n[ 506.00 ]");
}

TEST_F(MonthCheck, StoredAmountsAreReadByTheOneRuleAndWhatItRefusesIsListed) {
    // A RM3,000 payslip whose amounts were stored as every reader must take them: empty and
    // blank are nothing deducted, 80.255 and -5 are no amounts of sen, a blob holds bytes that
    // are no number, and a blob that holds "5.90" is that amount.
    add_employee({{"e_id", "E8"}, {"name", "Idris"}, {"dob", "1990-05-01"}});
    add_payroll({{"e_id", "E8"},
                 {"name", "Idris"},
                 {"month", "Mar"},
                 {"year", "2025"},
                 {"dob", "1990-05-01"},
                 {"basic_salary", "3000"},
                 {"convence", "0"},
                 {"overtime", "0"},
                 {"epf", ""},
                 {"epfempr", " "},
                 {"socso", "80.255"},
                 {"socsoempr", "-5"},
                 {"itax", "0"}});
    sql("update emp_payroll set sip = X'3101', sipempr = cast('5.90' as blob) where e_id = 'E8'");
    statutoryClass* w = checked("Mar", "2025");
    ASSERT_NE(w, nullptr);
    std::map<QString, QString> marks;
    for (const auto& row : shown_rows(w->StatutoryTable))
        marks[row[0]] = row[static_cast<size_t>(column("differs"))];
    EXPECT_EQ(marks["E8"], "EPF EE, EPF ER, SOCSO EE \"80.255\" has more than two decimal places, "
                           "SOCSO ER \"-5\" is below zero, SIP EE \"1\\x01\" is not an amount");
    // What is refused adds nothing to the totals; the blob's 5.90 does.
    EXPECT_EQ(w->lbl_totals[0]->text(), "EPF EE\n[ 968.00 ]");
    EXPECT_EQ(w->lbl_totals[4]->text(), "SOCSO EE\n[ 44.00 ]");
    EXPECT_EQ(w->lbl_totals[6]->text(), "SOCSO ER\n[ 150.60 ]");
    EXPECT_EQ(w->lbl_totals[10]->text(), "SIP ER\n[ 23.10 ]");
}

TEST_F(MonthCheck, AnAmountLeftEmptyIsNothingDeducted) {
    // E1's EPF left empty: it differs from the schedule but is no "not a number"; a payslip
    // without a salary is not marked below the minimum wage.
    sql("update emp_payroll set epf = '' where e_id = 'E1' and month = 'Mar' and year = '2025'");
    add_employee({{"e_id", "E7"}, {"name", "Hui Min"}, {"dob", "1999-09-09"}});
    add_payroll({{"e_id", "E7"},
                 {"name", "Hui Min"},
                 {"month", "Mar"},
                 {"year", "2025"},
                 {"dob", "1999-09-09"},
                 {"basic_salary", ""}});
    statutoryClass* w = checked("Mar", "2025");
    ASSERT_NE(w, nullptr);
    std::map<QString, std::pair<QString, QString>> marks;
    for (const auto& row : shown_rows(w->StatutoryTable))
        marks[row[0]] = {row[static_cast<size_t>(column("differs"))],
                         row[static_cast<size_t>(column("min_wage"))]};
    EXPECT_EQ(marks["E1"], (std::pair<QString, QString>{"EPF EE", ""}));
    EXPECT_EQ(marks["E7"], (std::pair<QString, QString>{"", ""}));
    EXPECT_EQ(w->lbl_totals[0]->text(), "EPF EE\n[ 638.00 ]"); // 968 less E1's 330
}

TEST_F(MonthCheck, RefusesAMissingMonthOrYearAndReportsAnEmptyMonth) {
    statutoryClass* w = open_statutory();
    ASSERT_NE(w, nullptr);
    w->btn_check->click();
    choose_in(w->var_month, "Mar");
    w->btn_check->click();
    type_into(w->var_year, "25");
    w->btn_check->click();
    type_into(w->var_year, "2023");
    w->btn_check->click();
    EXPECT_EQ(dialogs->texts(), (std::vector<QString>{"Select the month", "Year must be required",
                                                      "Year must be four digits (for example 2025)",
                                                      "No record found"}));
    for (const auto& s : dialogs->shown)
        EXPECT_EQ(s.title, "Error");
    EXPECT_EQ(w->StatutoryTable->row_count(), 0);
}

TEST_F(MonthCheck, SaveToExcelWritesTheRowsShown) {
    statutoryClass* w = checked("Mar", "2025");
    ASSERT_NE(w, nullptr);
    w->chk_differences_only->click();
    const std::string path = (work.path() / "march.xlsx").string();
    dialogs->file_names.push_back(QString::fromStdString(path));
    w->btn_excel->click();
    ASSERT_EQ(dialogs->file_dialogs.size(), 1u);
    EXPECT_EQ(dialogs->file_dialogs[0].title, "Save Treeview Data");
    Workbook book = read_xlsx(path);
    ASSERT_EQ(book.rows.size(), 3u);
    std::vector<QString> header;
    for (const auto& c : book.rows[0])
        header.push_back(c.value.toString());
    EXPECT_EQ(header, column_ids(w->StatutoryTable));
    EXPECT_EQ(book.rows[1][0].value.toString(), "E2");
    EXPECT_EQ(book.rows[2][0].value.toString(), "E3");
    EXPECT_EQ(book.rows[2][static_cast<size_t>(column("min_wage"))].value.toString(), "below");
}

TEST(MinimumWage, TheRateInForceByMonthAndEmployerSize) {
    struct Case {
        int year, month;
        bool under_five;
        std::optional<Sen> sen;
    };
    const Case cases[] = {
        {2022, 4, false, std::nullopt}, {2022, 5, false, 150000}, {2022, 12, true, std::nullopt},
        {2023, 6, true, std::nullopt},  {2023, 7, true, 150000},  {2025, 1, false, 150000},
        {2025, 2, false, 170000},       {2025, 2, true, 150000},  {2025, 7, true, 150000},
        {2025, 8, true, 170000},        {2026, 1, false, 170000}, {2026, 1, true, 170000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) +
                     (c.under_five ? " under five" : ""));
        auto w = minimum_wage_in_force(c.year, c.month, c.under_five);
        ASSERT_EQ(w.has_value(), c.sen.has_value());
        if (w) {
            EXPECT_EQ(w->sen, *c.sen);
            EXPECT_NE(std::string(w->source).find("Minimum Wages Order"), std::string::npos);
        }
    }
}

TEST(MoneyText, TwoDecimalsFromSen) {
    const std::pair<Sen, const char*> cases[] = {{0, "0.00"},         {5, "0.05"},
                                                 {150000, "1500.00"}, {1475, "14.75"},
                                                 {-5, "-0.05"},       {-150010, "-1500.10"}};
    for (const auto& [sen, text] : cases)
        EXPECT_EQ(ringgit_text(sen), text);
}

} // namespace

namespace {

// PCB by the computerised method for a RM6,000 salary, category 1, worked by hand:
//   January: K1 = 660 (EPF 11%), K2 = (4000 - 660) / 11 = 303.63, P = (6000 - 660) +
//   (6000 - 303.63) x 11 - 9000 = 59000.07; tax = 9000.07 x 11% (990.00) + 1500 = 2490.00;
//   MTD = 2490.00 / 12 = 207.50.
//   February with January's PCB stored as 0 (X = 0): K2 = (4000 - 1320) / 10 = 268.00,
//   P = 5340 + 5340 + 5732 x 10 - 9000 = 59000.00; tax 2490.00; MTD = 2490.00 / 11 = 226.36,
//   rounded up to 5 sen: 226.40, more than January's as it catches up the tax unpaid.
class PcbCheck : public WindowTest {
protected:
    void SetUp() override {
        add_employee({{"e_id", "E6"}, {"name", "Gopal"}, {"dob", "1980-01-01"}});
        for (auto [month, itax] : {std::pair{"Jan", "0"}, std::pair{"Feb", "226.40"}})
            add_payroll({{"e_id", "E6"},
                         {"name", "Gopal"},
                         {"month", month},
                         {"year", "2025"},
                         {"dob", "1980-01-01"},
                         {"basic_salary", "6000"},
                         {"convence", "0"},
                         {"overtime", "0"},
                         {"zakat", "0"},
                         {"epf", "660"},
                         {"epfempr", "720"},
                         {"socso", "29.75"},
                         {"socsoempr", "104.15"},
                         {"sip", "11.9"},
                         {"sipempr", "11.9"},
                         {"itax", itax}});
    }
};

TEST_F(PcbCheck, TheYearSoFarComesFromTheStoredMonths) {
    auto db = open_db();
    const auto jan = month_rows(db, "Jan", "2025");
    ASSERT_EQ(jan.size(), 1u);
    ASSERT_TRUE(jan[0].refusals.empty()) << jan[0].refusals[0];
    EXPECT_EQ(jan[0].schedule[6], Sen{20750});
    EXPECT_EQ(jan[0].differs, "PCB");

    const auto feb = month_rows(db, "Feb", "2025");
    ASSERT_EQ(feb.size(), 1u);
    ASSERT_TRUE(feb[0].refusals.empty()) << feb[0].refusals[0];
    EXPECT_EQ(feb[0].schedule[6], Sen{22640});
    EXPECT_EQ(feb[0].differs, "");

    // The payslip window's fill of February gives the same seven amounts.
    FillInputs in;
    in.code = "E6";
    in.month = "Feb";
    in.year = "2025";
    in.salary = "6000";
    in.allowance = "0";
    in.overtime = "0";
    in.dob = "1980-01-01";
    auto fill = fill_payslip_with_pcb(db, in, "0");
    ASSERT_TRUE(std::holds_alternative<Fill>(fill)) << std::get<Refusal>(fill).message;
    const Fill& f = std::get<Fill>(fill);
    EXPECT_EQ(feb[0].schedule,
              (std::array<std::optional<Sen>, amount_count>{f.epf, f.epfempr, f.socso, f.socsoempr,
                                                            f.sip, f.sipempr, f.itax}));
}

TEST_F(PcbCheck, AnEarlierMonthThatIsNotANumberIsNamed) {
    sql("update emp_payroll set itax = 'abc' where month = 'Jan'");
    statutoryClass* w = open_statutory();
    ASSERT_NE(w, nullptr);
    choose_in(w->var_month, "Feb");
    type_into(w->var_year, "2025");
    w->btn_check->click();
    const auto shown = shown_rows(w->StatutoryTable);
    ASSERT_EQ(shown.size(), 1u);
    const QString differs = shown[0][16];
    EXPECT_TRUE(differs.startsWith("PCB: ")) << differs.toStdString();
    EXPECT_NE(differs.indexOf("Jan"), -1) << differs.toStdString();
    EXPECT_NE(differs.indexOf("abc"), -1) << differs.toStdString();
    // The contributions are still checked.
    EXPECT_EQ(shown[0][3], "660.00");
    EXPECT_EQ(shown[0][15], "");
}

} // namespace
