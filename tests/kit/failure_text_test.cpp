// Failure texts that quote a stored value show all of it: a BLOB in an amount column, with a
// NUL inside and bytes that are not UTF-8, is named whole in the catch-all message of the
// payroll register's totals and of the EA form's.
#include "data/numtext.h"
#include "data/visible_text.h"
#include "payroll/payroll.h"
#include "reports/eareport.h"

#include "support/payroll_fixture.h"
#include "support/workdir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace ems;
using namespace ems::test;
using namespace std::string_literals;

TEST(VisibleText, EscapesWhatAMessageCouldNotShowAndKeepsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"1,500", "1,500"},
        {"", ""},
        {"12\0"s
         "34",
         "12\\x0034"},
        {"\0"s, "\\x00"},
        {"tab\there\r\nnext", "tab\\there\\r\\nnext"},
        {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
        {"C:\\pay", "C:\\\\pay"},
        {"Jos\xe9", "Jos\\xe9"},
        {"half \xed\xa0\x80", "half \\xed\\xa0\\x80"}, // a lone surrogate, CESU style
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"over\xc0\xaf", "over\\xc0\\xaf"},
        {"RM \xe2\x82\xac 5 \xf0\x9f\x92\xb0 \xd7\xa9",
         "RM \xe2\x82\xac 5 \xf0\x9f\x92\xb0 \xd7\xa9"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(visible_text(bytes), shown) << shown;
}

TEST(VisibleText, AnAmountThatIsNotANumberIsNamedWhole) {
    try {
        to_amount("12\0"s
                  "34\xff");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "could not convert string to float: '12\\x0034\\xff'");
    }
}

namespace {

// The bytes 1 2 NUL 3 4 0xFF as a BLOB, and how the message names them.
constexpr const char* blob_amount = "X'3132003334FF'";
const std::string blob_message =
    "Error due to : could not convert string to float: '12\\x0034\\xff'";

class BlobAmount : public WindowTest {};

} // namespace

TEST_F(BlobAmount, RegisterTotalsNameTheWholeValue) {
    add_payroll({{"name", "Before"}, {"month", "Jan"}, {"year", "2023"}, {"basic_salary", "1"}});
    const std::string id =
        add_payroll({{"name", "Blob"}, {"month", "Jan"}, {"year", "2023"}, {"basic_salary", "2"}});
    sql(std::string("update emp_payroll set epf = ") + blob_amount + " where id = ?", {id});
    ASSERT_EQ(scalar("select typeof(epf) from emp_payroll where id = ?", {id}), "blob");

    auto* w = kit::open_window<payrollClass>(nullptr);
    w->var_searchby->setCurrentText("Month");
    QTest::keyClicks(w->var_searchtxt, "Jan");
    QTest::keyClicks(w->var_searchtxt_year, "2023");
    w->btn_search->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text.toStdString(), blob_message);
    EXPECT_EQ(dialogs->last().parent, w);
    ASSERT_EQ(w->PayrollTable->row_count(), 1); // the row before it
}

TEST_F(BlobAmount, EaFormTotalsNameTheWholeValue) {
    const std::string id =
        add_payroll({{"e_id", "E1"}, {"month", "Jan"}, {"year", "2023"}, {"basic_salary", "1"}});
    sql(std::string("update emp_payroll set basic_salary = ") + blob_amount + " where id = ?",
        {id});
    auto* w = kit::open_window<eareportClass>(nullptr);
    QTest::keyClicks(w->var_emp_id, "E1");
    QTest::keyClicks(w->var_year, "2023");
    w->btn_search->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().text.toStdString(), blob_message);
}
