#include "app/dashboard.h"
#include "app/login.h"
#include "audit_support.h"
#include "workdir.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

using namespace ems;
using namespace ems::test;

namespace {

class DashboardTest : public WindowTest {
protected:
    void SetUp() override {
        login = std::make_unique<Login_System>();
        login->show();
    }
    void TearDown() override {
        login.reset();
        WindowTest::TearDown();
    }
    PMS* sign_in_admin() {
        login->txt_user->setText(QString::fromStdString(admin_id));
        login->txt_pass->setText(QString::fromStdString(admin_password));
        auto before = open_windows("PMS");
        login->btn_admin->click();
        for (QWidget* w : open_windows("PMS"))
            if (std::find(before.begin(), before.end(), w) == before.end())
                return static_cast<PMS*>(w);
        return nullptr;
    }
    std::unique_ptr<Login_System> login;
};

TEST(ClockText, ExactFormat) {
    QDateTime t(QDate(2026, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(clock_text(t), "Welcome to Orvalis Payroll System\t\tVersion 10\t\t Date: "
                             "05-03-2026\t\t Time: 07:08:09");
}

TEST_F(DashboardTest, ClockShowsNowAndAdvancesByItself) {
    PMS* d = sign_in_admin();
    ASSERT_NE(d, nullptr);
    static const QRegularExpression form(
        "^Welcome to Orvalis Payroll System\t\tVersion 10\t\t Date: (\\d\\d-\\d\\d-\\d{4})\t\t "
        "Time: (\\d\\d:\\d\\d:\\d\\d)$");
    auto m = form.match(d->lbl_clock->text());
    ASSERT_TRUE(m.hasMatch()) << d->lbl_clock->text().toStdString();
    EXPECT_EQ(m.captured(1), QDate::currentDate().toString("dd-MM-yyyy"));
    const QString first = d->lbl_clock->text();
    QTRY_VERIFY_WITH_TIMEOUT(d->lbl_clock->text() != first, 3000);
}

TEST_F(DashboardTest, LayoutAndButtons) {
    PMS* d = sign_in_admin();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Orvalis Payroll System");
    EXPECT_EQ(d->size(), QSize(1350, 700));
    EXPECT_EQ(d->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(d->btn_logout->geometry(), QRect(1100, 10, 150, 50));
    EXPECT_EQ(d->lbl_clock->geometry(), QRect(0, 70, 1350, 30));
    for (const char* text :
         {"Store Info", "User", "Employee", "Payslip", "Payroll", "C.P.8D Report", "EA Report",
          "Staff Movement Report", "Exit", "EPF Deduction Report", "SOCSO Deduction Report",
          "SIP Deduction Report", "Tax Deduction Report", "Statutory", "Pay Run"})
        EXPECT_EQ(d->buttons.count(text), 1u) << text;
    const std::pair<const char*, QPoint> places[] = {
        {"EPF Deduction Report", {250, 300}},
        {"SOCSO Deduction Report", {500, 300}},
        {"SIP Deduction Report", {750, 300}},
        {"Tax Deduction Report", {250, 350}},
        {"Statutory", {500, 350}},
        {"Pay Run", {1000, 300}},
    };
    for (const auto& [text, at] : places)
        EXPECT_EQ(d->buttons[text]->pos(), at) << text;
}

TEST_F(DashboardTest, PayRunButtonOpensANewPayRunOnEveryPress) {
    PMS* d = sign_in_admin();
    ASSERT_NE(d, nullptr);
    d->buttons["Pay Run"]->click();
    d->buttons["Pay Run"]->click();
    EXPECT_EQ(open_windows("payrunClass").size(), 2u);
    EXPECT_EQ(d->buttons["Pay Run"]->font(), d->buttons["Statutory"]->font());
}

TEST_F(DashboardTest, ExitDoesNothing) {
    PMS* d = sign_in_admin();
    ASSERT_NE(d, nullptr);
    const auto before = open_windows().size();
    d->buttons["Exit"]->click();
    settle();
    EXPECT_EQ(open_windows().size(), before);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(DashboardTest, LogoutClosesDashboardAndItsChildrenOnly) {
    // A payslip window opened from the login window, and one child of the dashboard.
    login->txt_user->setText(QString::fromStdString(admin_id));
    login->txt_pass->setText(QString::fromStdString(admin_password));
    login->btn_login->click();
    ASSERT_EQ(open_windows("EmployeeSystem").size(), 1u);
    QPointer<PMS> d = sign_in_admin();
    ASSERT_TRUE(d);
    QPointer<QWidget> child = new QWidget(d, Qt::Window);
    child->show();

    d->btn_logout->click();
    settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(open_windows("EmployeeSystem").size(), 1u);
}

TEST_F(DashboardTest, TwoDashboardsAreIndependent) {
    QPointer<PMS> a = sign_in_admin();
    QPointer<PMS> b = sign_in_admin();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.data(), b.data());
    a->btn_logout->click();
    settle();
    EXPECT_TRUE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_TRUE(b->isVisible());
}

} // namespace

namespace {

TEST_F(DashboardTest, AuditLogButtonAndTheTrailLabel) {
    disable_audit_trail(); // a database never upgraded
    PMS* d = sign_in_admin();
    ASSERT_NE(d, nullptr);
    // Never upgraded: the label says how to turn the trail on.
    EXPECT_EQ(d->lbl_audit->pos(), QPoint(250, 420));
    EXPECT_EQ(d->lbl_audit->font().family(), "times new roman");
    EXPECT_EQ(d->lbl_audit->font().pointSize(), 12);
    EXPECT_TRUE(d->lbl_audit->text().contains("ems-setup DIR --upgrade"));
    ASSERT_EQ(d->buttons.count("Audit Log"), 1u);
    EXPECT_EQ(d->buttons["Audit Log"]->pos(), QPoint(750, 350));
    EXPECT_EQ(d->buttons["Audit Log"]->font(), d->buttons["Tax Deduction Report"]->font());
    d->buttons["Audit Log"]->click();
    EXPECT_EQ(open_windows("auditlogClass").size(), 1u);
    EXPECT_EQ(d->session().uid, admin_id);

    enable_audit_trail();
    PMS* upgraded = sign_in_admin();
    ASSERT_NE(upgraded, nullptr);
    EXPECT_TRUE(upgraded->lbl_audit->text().isEmpty());
}

} // namespace
