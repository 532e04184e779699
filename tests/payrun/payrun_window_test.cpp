// The Pay Run as a clerk runs February 2026 for the ten-employee company: Prepare, the entries,
// Post; then the register, the payslip window's Search and the slip files hold exactly what the
// payslip window's own Update stores. Every expected figure is typed from the schedules: EPF
// Third Schedule Part A, PERKESO's SOCSO and EIS tables (the bands above those printed by the
// rule they follow), and LHDN's worked PCB example for E10.
#include "payroll/payroll.h"
#include "payrun_fixture.h"
#include "payslip/payslip_support.h"
#include "payslip/working_window.h"

#include <gtest/gtest.h>

#include <map>

namespace ems::test {
namespace {

namespace pr = ems::payrun;

using Columns = std::map<std::string, std::string>;

// Every column of the one row `where` picks, by name, but `skip`.
Columns row_columns(const std::string& table, const std::string& where, const std::string& code,
                    const std::string& skip = "") {
    Records r = rows("select * from " + table + " where " + where, {code});
    EXPECT_EQ(r.size(), 1u) << table << " " << code;
    Columns out;
    if (r.empty())
        return out;
    for (int c = 0; c < r.width(); ++c)
        if (r.column_names[c] != skip)
            out[r.column_names[c]] = r.is_null(0, c) ? "<NULL>" : r.text(0, c);
    return out;
}

const std::string feb_row = "e_id = ? and month = 'Feb' and year = '2026'";

struct Saved {
    Columns payroll, employee;
    std::string file;
};

// E01's February as the payslip window stores it: Search, the figures typed, Statutory,
// Calculate, Update.
Saved through_the_payslip_window() {
    WorkDir other;
    make_company();
    EmployeeSystem* w = open_with_employee("E01");
    w->cmb_month->setCurrentText("Feb");
    set_field(w, payslip::year, "2026");
    set_field(w, payslip::basic_salary, "2800.00");
    set_field(w, payslip::convence, "0.00");
    set_field(w, payslip::overtime, "0.00");
    set_field(w, payslip::deduction, "0.00");
    w->btn_statutory->click();
    w->btn_calculate->click();
    w->btn_update->click();
    Saved s{row_columns("emp_payroll", feb_row, "E01", "id"),
            row_columns("emp_salary", "e_id = ?", "E01"), file_text("Salary_receipt/E01.txt")};
    delete w;
    return s;
}

const pr::RunRow& row(payrunClass* w, const std::string& code) {
    const pr::RunRow* r = w->row_of(code);
    if (!r)
        throw std::runtime_error("no row " + code);
    return *r;
}

void enter(payrunClass* w, const std::string& code, const std::string& entry,
           const QString& value) {
    ASSERT_TRUE(w->select(code)) << code;
    type_in(w->entries.at(entry), value);
    w->btn_apply->click();
}

class PayRunWindow : public WindowTest {};

TEST_F(PayRunWindow, FebruaryPostedAsThePayslipWindowWouldStoreEachPayslip) {
    const Saved by_window = through_the_payslip_window();
    make_company();
    payrunClass* w = open_payrun();
    prepare_month(w, "Feb", "2026");

    // The whole company: the paid one stored, the one without a D.O.J named, the inactive one
    // left out; every draft held until its standing pay is confirmed.
    EXPECT_EQ(row(w, "E07").kind, pr::RowKind::stored);
    EXPECT_EQ(row(w, "E09").kind, pr::RowKind::unprepared);
    EXPECT_TRUE(mentions(row(w, "E09").holds, "no D.O.J"));
    EXPECT_EQ(w->row_of("E08"), nullptr);
    // The stored row is read-only: selecting it opens no entry.
    ASSERT_TRUE(w->select("E07"));
    EXPECT_FALSE(w->entries.at("convence")->isEnabled());
    EXPECT_FALSE(w->btn_apply->isEnabled());
    for (const char* code : {"E01", "E02", "E03", "E04", "E05", "E06", "E10"}) {
        EXPECT_EQ(row(w, code).kind, pr::RowKind::draft) << code;
        EXPECT_TRUE(mentions(row(w, code).holds, "not yet confirmed")) << code;
    }
    EXPECT_EQ(row(w, "E01").standing.taken_from, "Jan 2026 payslip");
    EXPECT_EQ(row(w, "E02").standing.taken_from, "employee row");
    EXPECT_TRUE(mentions(row(w, "E02").flags, "joins 15 Feb"));
    EXPECT_TRUE(mentions(row(w, "E03").flags, "leaves 10 Feb"));

    w->btn_confirm_all->click();
    enter(w, "E04", "absent_days", "3");
    enter(w, "E05", "ot_rest", "4");
    enter(w, "E03", "itax", "10.00");
    EXPECT_TRUE(mentions(row(w, "E03").flags, "itax overtyped: 10.00 (schedule 0.00)"));
    EXPECT_TRUE(mentions(row(w, "E06").holds, "no statutory profile"));
    ASSERT_TRUE(w->select("E06"));
    w->btn_accept_defaults->click();

    struct Expected {
        const char* code;
        const char* salary; // 28-day February: joined 15th = 14 days, left 10th = 10, 3 unpaid = 25
        const char* t_days;
        const char* absent;
        const char* overtime;
        const char *epf, *epfempr, *socso, *socsoempr, *sip, *sipempr, *itax, *net;
    };
    const std::vector<Expected> expected = {
        {"E01", "2800.00", "28", "0", "0.00", "308.00", "364.00", "13.75", "48.15", "5.50", "5.50",
         "0.00", "2472.75"},
        {"E02", "1400.00", "28", "0", "0.00", "154.00", "182.00", "6.75", "23.65", "2.70", "2.70",
         "0.00", "1236.55"},
        {"E03", "1000.00", "28", "0", "0.00", "110.00", "130.00", "4.75", "16.65", "1.90", "1.90",
         "10.00", "873.35"},
        {"E04", "2500.00", "28", "3", "0.00", "275.00", "325.00", "12.25", "42.85", "4.90", "4.90",
         "0.00", "2207.85"},
        // RM2,600 / 26 / 8 = RM12.50 an hour, 4 rest-day hours at twice that; SOCSO and EIS on
        // the salary with the overtime.
        {"E05", "2600.00", "28", "0", "100.00", "286.00", "338.00", "13.25", "46.35", "5.30",
         "5.30", "0.00", "2395.45"},
        {"E06", "2000.00", "28", "0", "0.00", "220.00", "260.00", "9.75", "34.15", "3.90", "3.90",
         "0.00", "1766.35"},
        // LHDN's example in February: January paid RM5,500, EPF RM605, PCB RM110; MTD RM110.00.
        {"E10", "5500.00", "28", "0", "0.00", "605.00", "660.00", "27.25", "95.35", "10.90",
         "10.90", "110.00", "4746.85"},
    };
    for (const auto& e : expected) {
        const pr::RunRow& r = row(w, e.code);
        EXPECT_TRUE(r.ready()) << e.code << ": " << (r.holds.empty() ? "" : r.holds.front());
        using namespace payslip;
        const std::vector<std::pair<int, const char*>> want = {{basic_salary, e.salary},
                                                               {t_days, e.t_days},
                                                               {absent_days, e.absent},
                                                               {overtime, e.overtime},
                                                               {epf, e.epf},
                                                               {epfempr, e.epfempr},
                                                               {socso, e.socso},
                                                               {socsoempr, e.socsoempr},
                                                               {sip, e.sip},
                                                               {sipempr, e.sipempr},
                                                               {itax, e.itax},
                                                               {net_salary_, e.net}};
        for (auto [column, text] : want)
            EXPECT_EQ(r.row[column], text) << e.code << " " << column_names()[column];
    }

    dialogs->answers.push_back(true);
    w->btn_post->click();
    EXPECT_EQ(dialogs->last().title, title_success) << dialogs->last().text.toStdString();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("7 payslips posted."));

    // E01 exactly as the payslip window stores it: every column of both rows, and the file.
    EXPECT_EQ(row_columns("emp_payroll", feb_row, "E01", "id"), by_window.payroll);
    EXPECT_EQ(row_columns("emp_salary", "e_id = ?", "E01"), by_window.employee);
    EXPECT_EQ(file_text("Salary_receipt/E01.txt"), by_window.file);

    // Every posted payslip: its row with the figures above, its file with its stored slip, one
    // audit record; the draft is gone.
    for (const auto& e : expected) {
        const Columns p = row_columns("emp_payroll", feb_row, e.code);
        EXPECT_EQ(p.at("basic_salary"), e.salary) << e.code;
        EXPECT_EQ(p.at("net_salary"), e.net) << e.code;
        EXPECT_EQ(p.at("itax"), e.itax) << e.code;
        const std::string slip =
            scalar("select slip from payrun_slip where payroll_id = ?", {p.at("id")});
        EXPECT_EQ(file_text(std::string("Salary_receipt/") + e.code + ".txt"), slip) << e.code;
        EXPECT_NE(slip.find("Net Salary: " + std::string(e.net) + "\n"), std::string::npos);
        EXPECT_EQ(scalar("select count(*) from audit_log where action = 'Pay Run / Post' and "
                         "changes like ?",
                         {"%\"id\":\"" + p.at("id") + "\"%"}),
                  "1")
            << e.code;
    }
    EXPECT_EQ(scalar("select count(*) from emp_payroll where month = 'Feb' and year = '2026'"),
              "8");
    EXPECT_EQ(scalar("select count(*) from payrun_draft"), "0");

    // The register finds the month; the payslip window's Search shows a posted payslip.
    auto* reg = new payrollClass(nullptr);
    reg->var_searchby->setCurrentText("Month");
    type_in(reg->var_searchtxt, "Feb");
    type_in(reg->var_searchtxt_year, "2026");
    reg->btn_search->click();
    EXPECT_EQ(reg->PayrollTable->row_count(), 8);
    delete reg;
    EmployeeSystem* slip_window = open_with_employee("E02");
    EXPECT_EQ(slip_window->field(payslip::basic_salary)->text(), "1400.00");
    EXPECT_EQ(slip_window->txt_salary_receipt->toPlainText().toStdString(),
              file_text("Salary_receipt/E02.txt"));
    delete slip_window;
}

// Working shows the selected draft row's working: the same fill as its figures, the draft's
// figures (an overtyped one as typed) beside the schedules'. A stored row has no draft to work.
TEST_F(PayRunWindow, WorkingSetsTheSelectedDraftRowsFiguresBesideTheSchedules) {
    make_company();
    payrunClass* w = open_payrun();
    prepare_month(w, "Feb", "2026");
    w->btn_confirm_all->click();
    enter(w, "E03", "itax", "10.00");
    ASSERT_TRUE(w->select("E03"));
    ASSERT_TRUE(w->btn_working->isEnabled());
    w->btn_working->click();
    const auto windows = w->findChildren<WorkingWindow*>();
    ASSERT_EQ(windows.size(), 1);
    const std::string text = windows.front()->txt_working->toPlainText().toStdString();
    // E03's RM1,000.00 (left on the 10th): EPF Part A RM980.01-1,000.00, 110.00 / 130.00.
    for (const char* part : {"Worked from the inputs as they read now", "RM980.01 to RM1,000.00",
                             "EPF EE: in the draft 110.00, the schedules give 110.00",
                             "EPF ER: in the draft 130.00, the schedules give 130.00",
                             "PCB: in the draft 10.00, the schedules give 0.00: differs"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    ASSERT_TRUE(w->select("E07"));
    EXPECT_FALSE(w->btn_working->isEnabled());
}

} // namespace
} // namespace ems::test
