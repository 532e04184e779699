#include "masterdata/store.h"

#include "masterdata_support.h"

#include <gtest/gtest.h>

namespace {

using namespace ems;
using namespace ems::test;

class StoreWindow : public WindowTest {
protected:
    void SetUp() override {
        w = open_from_dashboard<storeClass>(QStringLiteral("Store Info"));
        ASSERT_NE(w, nullptr);
    }

    // Types lines into the address box, pressing Return between them.
    void type_address(const QStringList& lines) {
        w->txt_address->clear();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(w->txt_address, Qt::Key_Return);
            QTest::keyClicks(w->txt_address, lines[i]);
        }
    }

    // The company row as the payslip and the EA form read it: the first row, by position.
    std::pair<std::string, std::string> company_name_and_address() {
        Records r = rows("select * from storeinfo");
        EXPECT_FALSE(r.empty());
        return {r.text(0, 1), r.text(0, 3)};
    }

    storeClass* w = nullptr;
};

TEST_F(StoreWindow, UpdateWritesTheLoadedRowAndTheAddressExactly) {
    ASSERT_EQ(w->StoreTable->row_count(), 1);
    click_row(w->StoreTable, 0);
    EXPECT_EQ(w->txt_sid->text(), "1");
    EXPECT_EQ(w->txt_name->text(), "Orvalis Trading Sdn Bhd");
    EXPECT_EQ(w->txt_license->text(), "LIC-001");
    EXPECT_EQ(w->txt_majikan->text(), "E 1234567-08");
    EXPECT_EQ(w->txt_address->toPlainText(), "12 Jalan Ampang\n50450 Kuala Lumpur");

    type_into(w->txt_name, "Orvalis Holdings Bhd");
    type_into(w->txt_license, "LIC-002");
    type_into(w->txt_majikan, "E 7654321-01");
    type_address({"Lot 5, Jalan Baru", "43000 Kajang", "Selangor"});
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().title, title_success);
    EXPECT_EQ(dialogs->last().text, "Store Info Updated Successfully");

    // What heads the next payslip: the first row's name and address.
    EXPECT_EQ(company_name_and_address(),
              std::make_pair(std::string("Orvalis Holdings Bhd"),
                             std::string("Lot 5, Jalan Baru\n43000 Kajang\nSelangor")));
    EXPECT_EQ(scalar("select license || '|' || no_majikan_e from storeinfo"),
              "LIC-002|E 7654321-01");
    // The form keeps its values; the listing shows the new ones.
    EXPECT_EQ(w->txt_sid->text(), "1");
    EXPECT_EQ(w->StoreTable->model()->cell_text(0, 1), "Orvalis Holdings Bhd");

    // Loading the row again and pressing Update stores the very same text.
    w->btn_clear->click();
    click_row(w->StoreTable, 0);
    w->btn_update->click();
    EXPECT_EQ(company_name_and_address().second, "Lot 5, Jalan Baru\n43000 Kajang\nSelangor");
}

TEST_F(StoreWindow, AnUntouchedAddressRoundTripsByteForByte) {
    const std::string addresses[] = {
        "Line 1\r\nLine 2\r\nLine 3", // written elsewhere with CR LF
        "No.\xc2\xa0"
        "5\nJalan\tDua\n", // a non-breaking space, a tab, a last break
        "\n\nTwo blank lines first",
        "",
    };
    for (const auto& address : addresses) {
        sql("update storeinfo set address = ?", {address});
        w->btn_clear->click();
        click_row(w->StoreTable, 0);
        w->btn_update->click();
        EXPECT_EQ(dialogs->last().text, "Store Info Updated Successfully");
        EXPECT_EQ(company_name_and_address().second, address);
    }
}

// Bytes that are not UTF-8 show with a replacement character; a row click and Update must
// write back the stored bytes of every field, the store ID that finds the row included.
TEST_F(StoreWindow, BytesThatAreNotUtf8SurviveALoadAndUpdate) {
    sql("update storeinfo set sid = ?, store_name = ?, license = ?, no_majikan_e = ?, address = ?",
        {"S\xe9", "Caf\xe9 Sdn Bhd", "LIC-\xe9", "E \xe9", "Rue\xe9 1\r\nKuala Lumpur"});
    const Records before = rows("select * from storeinfo");
    w->show_();
    click_row(w->StoreTable, 0);
    w->btn_update->click();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{"Store Info Updated Successfully"});
    expect_same_rows(before, rows("select * from storeinfo"));
    EXPECT_EQ(scalar("select hex(store_name) from storeinfo"), "436166E92053646E20426864");

    // After Clear the form belongs to no row: the loaded bytes are not written by mistake.
    w->btn_clear->click();
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().text, "Store ID. must be required");
}

TEST_F(StoreWindow, UpdateNeedsALoadedRowThatStillExists) {
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_EQ(dialogs->last().text, "Store ID. must be required");

    click_row(w->StoreTable, 0);
    w->btn_clear->click();
    EXPECT_TRUE(w->txt_sid->text().isEmpty());
    EXPECT_TRUE(w->txt_address->toPlainText().isEmpty());
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().text, "Store ID. must be required");

    // The Store ID cannot be typed into.
    EXPECT_TRUE(w->txt_sid->isReadOnly());
    QTest::keyClicks(w->txt_sid, "9");
    EXPECT_TRUE(w->txt_sid->text().isEmpty());

    click_row(w->StoreTable, 0);
    sql("delete from storeinfo");
    type_into(w->txt_name, "Gone");
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_EQ(dialogs->last().text, "Invalid Store ID.");
    EXPECT_EQ(scalar("select count(*) from storeinfo"), "0");
}

TEST_F(StoreWindow, SearchFindsOneStoreIdExactly) {
    sql("insert into storeinfo (sid, store_name, license, address, no_majikan_e) values "
        "('2', 'Branch', 'LIC-B', 'Ipoh', 'E 2'), ('1'' or ''1''=''1', 'Odd', '', '', '')");
    w->show_();
    ASSERT_EQ(w->StoreTable->row_count(), 3);
    auto* model = w->StoreTable->model();
    EXPECT_EQ(headings(w->StoreTable),
              (QStringList{"Store ID./90", "Store Name/100", "Store License/100",
                           "Majikan E No/100", "Address/100"}));

    const std::tuple<QString, QString, QString> cases[] = {
        // search text, message, the one row then shown (its name)
        {"", "Store ID. should be required", ""},
        {"3", "No record found", ""},
        {"%", "No record found", ""},
        {"2", "", "Branch"},
        {"1' or '1'='1", "", "Odd"},
    };
    for (const auto& [text, message, name] : cases) {
        w->show_();
        type_into(w->txt_search, text);
        dialogs->reset();
        w->btn_search->click();
        if (!message.isEmpty()) {
            EXPECT_EQ(dialogs->last().title, title_error);
            EXPECT_EQ(dialogs->last().text, message);
            EXPECT_EQ(w->StoreTable->row_count(), 3); // the table keeps its rows
            continue;
        }
        EXPECT_TRUE(dialogs->shown.empty());
        ASSERT_EQ(w->StoreTable->row_count(), 1) << text.toStdString();
        EXPECT_EQ(model->cell_text(0, 1), name);
    }
    // The found row shows the employer's number and the address under their headings.
    type_into(w->txt_search, "2");
    w->btn_search->click();
    EXPECT_EQ(model->cell_text(0, 3), "E 2");
    EXPECT_EQ(model->cell_text(0, 4), "Ipoh");
    click_row(w->StoreTable, 0);
    EXPECT_EQ(w->txt_majikan->text(), "E 2");
    EXPECT_EQ(w->txt_address->toPlainText(), "Ipoh");
}

TEST_F(StoreWindow, FailuresAreShownAndChangeNothing) {
    click_row(w->StoreTable, 0);
    type_into(w->txt_name, "Changed");
    sql("create trigger no_update before update on storeinfo begin "
        "select raise(abort, 'update refused by the file'); end");
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_EQ(dialogs->last().text, "Error due to : update refused by the file");
    EXPECT_EQ(scalar("select store_name from storeinfo"), "Orvalis Trading Sdn Bhd");
    EXPECT_EQ(w->txt_name->text(), "Changed");

    sql("drop table storeinfo");
    type_into(w->txt_search, "1");
    w->btn_search->click();
    EXPECT_EQ(dialogs->last().text, "Error due to : no such table: storeinfo");
    EXPECT_EQ(w->StoreTable->row_count(), 1);
}

TEST_F(StoreWindow, WithoutACompanyRowThereIsNothingToLoad) {
    sql("delete from storeinfo");
    w->btn_clear->click();
    EXPECT_EQ(w->StoreTable->row_count(), 0);
    QTest::mouseClick(w->StoreTable->view()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(w->txt_sid->text().isEmpty());
    w->btn_update->click();
    EXPECT_EQ(dialogs->last().text, "Store ID. must be required");
}

} // namespace
