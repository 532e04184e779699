// The statutory window's Saves, and the Save of the details window it opens, each leave one
// audit record naming the signed-in user.
#include "audit_support.h"
#include "statutory/details.h"
#include "statutory/statutory.h"
#include "workdir.h"

#include <QTest>

namespace {

using namespace ems;
using namespace ems::test;

class StatutoryRecords : public WindowTest {
protected:
    void SetUp() override { enable_audit_trail(); }
};

TEST_F(StatutoryRecords, ProfileAndEmployerSaves) {
    sql("insert into emp_salary (e_id, name) values ('E1', 'Aminah')");
    auto* w = open_signed_in<statutoryClass>("boss", QStringLiteral("Statutory"));
    ASSERT_NE(w, nullptr);
    const size_t start = log_size();

    QTest::keyClicks(w->var_e_id, "E1");
    w->var_children->clear();
    QTest::keyClicks(w->var_children, "3");
    w->btn_profile_save->click();
    ASSERT_EQ(dialogs->last().title, "Success") << dialogs->last().text.toStdString();
    auto log = log_rows();
    ASSERT_EQ(log.size(), start + 1);
    EXPECT_EQ(log.back().uid, "boss");
    EXPECT_EQ(log.back().action, "Statutory / Save profile");
    const QJsonObject profile = change_for(changes_of(log.back()), "emp_statutory", "e_id", "E1");
    EXPECT_TRUE(profile.value("before").isNull());
    EXPECT_EQ(profile.value("after").toObject().value("children").toString(), "3");

    QTest::keyClicks(w->var_epf_employer_no, "001234778");
    w->btn_employer_save->click();
    ASSERT_EQ(dialogs->last().title, "Success") << dialogs->last().text.toStdString();
    log = log_rows();
    ASSERT_EQ(log.size(), start + 2);
    EXPECT_EQ(log.back().action, "Statutory / Save employer");
    const QJsonObject employer =
        change_for(changes_of(log.back()), "statutory_employer", "id", "1");
    EXPECT_EQ(employer.value("after").toObject().value("epf_employer_no").toString(), "001234778");

    // Refused (a code that has no employee): no record.
    w->var_e_id->clear();
    QTest::keyClicks(w->var_e_id, "NOBODY");
    w->btn_profile_save->click();
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(log_size(), start + 2);
    EXPECT_EQ(first_break(), 0);
}

TEST_F(StatutoryRecords, DetailsSaveRecordsTheDobAndTheAccountWithTheirValuesBefore) {
    sql("insert into emp_salary (e_id, name, dob) values ('E1', 'Aminah', '1980-01-02')");
    auto* w = open_signed_in<statutoryClass>("boss", QStringLiteral("Statutory"));
    ASSERT_NE(w, nullptr);
    const size_t start = log_size();
    QTest::keyClicks(w->var_e_id, "E1");
    w->btn_details->click();
    const auto found = open_windows("detailsClass");
    ASSERT_EQ(found.size(), 1u);
    auto* d = static_cast<detailsClass*>(found[0]);
    d->var_dob->clear();
    QTest::keyClicks(d->var_dob, "1980-02-01");
    d->var_bank->setCurrentText("RHB Bank");
    QTest::keyClicks(d->var_account_no, "21401200012345");
    d->btn_save->click();
    ASSERT_EQ(dialogs->last().title, "Success") << dialogs->last().text.toStdString();
    const auto log = log_rows();
    ASSERT_EQ(log.size(), start + 1);
    EXPECT_EQ(log.back().uid, "boss");
    EXPECT_EQ(log.back().action, "Statutory / Save details");
    const QJsonArray changes = changes_of(log.back());
    const QJsonObject master = change_for(changes, "emp_salary", "e_id", "E1");
    EXPECT_EQ(master.value("before").toObject().value("dob").toString(), "1980-01-02");
    EXPECT_EQ(master.value("after").toObject().value("dob").toString(), "1980-02-01");
    const QJsonObject details = change_for(changes, "emp_details", "rowid", "1");
    EXPECT_TRUE(details.value("before").isNull());
    EXPECT_EQ(details.value("after").toObject().value("account_no").toString(), "21401200012345");
    EXPECT_EQ(details.value("after").toObject().value("bank").toString(), "RHB Bank");
    EXPECT_EQ(first_break(), 0);
}

} // namespace
