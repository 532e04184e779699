#include "data/search.h"
#include "kit/dialogs.h"
#include "kit/kit.h"
#include "kit/record_table.h"
#include "workdir.h"

#include <QHeaderView>
#include <QTest>

using namespace ems;
using namespace ems::test;

namespace {

const std::vector<SearchOption> user_options = {
    {"Email", "email"}, {"Name", "name"}, {"Contact", "contact"}};

// A minimal record window assembled from the kit, searching the user table as the real
// windows do.
class KitWindow : public kit::ChildWindow {
public:
    explicit KitWindow(QWidget* parent) : ChildWindow(parent) {
        by = kit::combo(this, {"Select", "Email", "Name", "Contact"}, 10, 10, 180);
        text = kit::entry(this, 200, 10);
        search_button = kit::button(this, "Search", kit::colour_search, 410, 9, 150, 30);
        table = new kit::RecordTable(
            this, {{"uid", "User ID", 100}, {"name", "Name", 100}, {"utype", "Type", 100}}, 0, 100,
            1040, 300);
        connect(search_button, &QPushButton::clicked, this, [this] { search(); });
        connect(table, &kit::RecordTable::row_released, this,
                [this](int row) { picked = table->row_values(row); });
        show_all();
    }
    void show_all() {
        auto db = open_db();
        table->fill(query(db, "select uid, name, utype, status from user order by uid"));
    }
    void search() {
        if (!kit::search_allowed(this, user_options, by, text))
            return;
        guarded(this, CatchAll::Standard, [&] {
            auto db = open_db();
            last_sql = "select uid, name, utype, status from user where " +
                       like_condition(kit::chosen_column(user_options, by)) + " order by uid";
            table->show_search_result(this, query(db, last_sql, {kit::text_of(text)}));
        });
    }
    QComboBox* by;
    QLineEdit* text;
    QPushButton* search_button;
    kit::RecordTable* table;
    std::vector<QString> picked;
    std::string last_sql;
};

class KitTest : public WindowTest {
protected:
    void SetUp() override {
        add_user("u1", "x", "Employee", "Active", "ALICE Tan");
        add_user("u2", "x", "Employee", "Active", "o'Brien");
        add_user("u3", "x", "Employee", "Active", "50% Ltd");
        add_user("u4", "x", "Employee", "Active", "Bob_Lim");
        sql("insert into user (uid, name) values ('u5', NULL)");
        owner = std::make_unique<QWidget>();
        w = new KitWindow(owner.get());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        settle();
    }
    void TearDown() override {
        owner.reset();
        WindowTest::TearDown();
    }
    std::vector<QString> shown_column(int col) {
        std::vector<QString> out;
        for (int r = 0; r < w->table->row_count(); ++r)
            out.push_back(w->table->model()->cell_text(r, col));
        return out;
    }
    void search(const QString& option, const QString& text) {
        w->by->setCurrentText(option);
        w->text->setText(text);
        w->search_button->click();
    }
    std::unique_ptr<QWidget> owner;
    KitWindow* w;
};

TEST_F(KitTest, StandardChildWindow) {
    EXPECT_EQ(w->windowTitle(), "Orvalis Payroll System");
    EXPECT_EQ(w->size(), QSize(1040, 500));
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(220, 130));
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), owner.get());
    auto* view = w->table->view();
    EXPECT_FALSE(view->rootIsDecorated());
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w->table->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole), "Name");
    EXPECT_EQ(view->columnWidth(0), 100);
}

TEST_F(KitTest, WindowClosesWithItsOwner) {
    QPointer<KitWindow> p = w;
    owner.reset();
    EXPECT_TRUE(p.isNull());
}

TEST_F(KitTest, SearchChecksInOrder) {
    const struct {
        const char* option;
        const char* text;
        const char* message;
    } cases[] = {
        {"Select", "", "Select Search by option"},
        {"Select", "alice", "Select Search by option"},
        {"Name", "", "Search input should be required"},
    };
    for (const auto& c : cases) {
        dialogs->reset();
        search(c.option, c.text);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().title, "Error");
        EXPECT_EQ(dialogs->last().text, c.message);
        EXPECT_EQ(dialogs->last().parent, w);
    }
    EXPECT_EQ(w->table->row_count(), 6);
}

TEST_F(KitTest, YearEntryIsRequiredToo) {
    std::string empty_year, year = "2024";
    EXPECT_EQ(search_refusal(user_options, "Name", "x", &empty_year), msg_search_required);
    EXPECT_EQ(search_refusal(user_options, "Select", "", &empty_year), msg_select_option);
    EXPECT_FALSE(search_refusal(user_options, "Name", " ", &year).has_value());
}

TEST_F(KitTest, LikeMatchesAnywhereIgnoringAsciiCase) {
    search("Name", "alice");
    EXPECT_EQ(shown_column(0), std::vector<QString>{"u1"});
    search("Name", "TAN");
    EXPECT_EQ(shown_column(0), std::vector<QString>{"u1"});
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(KitTest, QuotesAndWildcardsAreDataNotQuery) {
    search("Name", "'");
    EXPECT_EQ(shown_column(0), std::vector<QString>{"u2"});
    const std::string quote_sql = w->last_sql;
    // A typed quote cannot end the string: this is one LIKE pattern, matching nothing.
    search("Name", "' or '1'='1");
    EXPECT_EQ(dialogs->last().text, "No record found");
    EXPECT_EQ(w->last_sql, quote_sql) << "the query text never depends on the typed text";
    // "%" and "_" act as the database's wildcards.
    dialogs->reset();
    search("Name", "%");
    EXPECT_EQ(shown_column(0).size(), 5u) << "every name but the NULL one";
    search("Name", "b_l");
    EXPECT_EQ(shown_column(0), std::vector<QString>{"u4"});
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(KitTest, NoRecordFoundKeepsTheTable) {
    search("Name", "alice");
    ASSERT_EQ(w->table->row_count(), 1);
    search("Name", "zzz");
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text, "No record found");
    EXPECT_EQ(shown_column(0), std::vector<QString>{"u1"});
}

TEST_F(KitTest, NullShowsEmptyAndRowsKeepExtraValues) {
    // u5 has a NULL name; the status column is fetched but not shown.
    auto names = shown_column(1);
    EXPECT_EQ(names.back(), "");
    EXPECT_EQ(w->table->model()->columnCount(), 3);
    auto values = w->table->row_values(0);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[3], "Active");
}

TEST_F(KitTest, RowClickTakesTheFocusedRowOnly) {
    auto* vp = w->table->view()->viewport();
    // Nothing focused yet: a click below the rows does nothing.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(50, vp->height() - 5));
    EXPECT_TRUE(w->picked.empty());

    QRect second = w->table->view()->visualRect(w->table->model()->index(1, 0));
    QTest::mouseClick(vp, Qt::LeftButton, {}, second.center());
    ASSERT_FALSE(w->picked.empty());
    EXPECT_EQ(w->picked[0], "u1"); // rows: admin, u1, ...
    EXPECT_EQ(w->picked[1], "ALICE Tan");

    // A refill drops the focus: the next click on empty space does nothing.
    w->picked.clear();
    w->show_all();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(50, vp->height() - 5));
    EXPECT_TRUE(w->picked.empty());
    // A right click never loads a row.
    QTest::mouseClick(vp, Qt::RightButton, {}, second.center());
    EXPECT_TRUE(w->picked.empty());
}

TEST_F(KitTest, DoubleClickReportsRowsOfTheLeftButtonOnly) {
    std::vector<int> rows;
    QObject::connect(w->table, &kit::RecordTable::row_double_clicked,
                     [&](int r) { rows.push_back(r); });
    auto* vp = w->table->view()->viewport();
    QRect first = w->table->view()->visualRect(w->table->model()->index(0, 0));
    QRect second = w->table->view()->visualRect(w->table->model()->index(1, 0));
    double_click(vp, first.center());
    EXPECT_EQ(rows, std::vector<int>{0});
    double_click(vp, QPoint(50, vp->height() - 5));
    double_click(w->table->view()->header()->viewport(), QPoint(20, 5));
    double_click(vp, second.center(), Qt::RightButton);
    double_click(vp, second.center(), Qt::MiddleButton);
    EXPECT_EQ(rows, std::vector<int>{0});
    // A left double-click right after another button's still counts.
    double_click(vp, second.center());
    EXPECT_EQ(rows, (std::vector<int>{0, 1}));
}

TEST_F(KitTest, MaskedEntryShowsAStarPerCharacterAndKeepsItsLook) {
    QLineEdit* e = kit::entry(w, 10, 450);
    kit::mask_entry(e);
    e->show();
    QTest::keyClicks(e, "pa55 w");
    EXPECT_EQ(e->text(), "pa55 w");
    EXPECT_EQ(e->displayText(), "******");
    EXPECT_TRUE(e->styleSheet().contains("lightyellow"));
}

TEST(CatchAllText, ThreePrefixes) {
    EXPECT_EQ(catch_all_text(CatchAll::Standard, "boom"), "Error due to : boom");
    EXPECT_EQ(catch_all_text(CatchAll::Payslip, "bad {x} here"), "Error due to: bad %%x%% here");
    EXPECT_EQ(catch_all_text(CatchAll::PayslipProbe, "boom"), "Error due to:  boom");
}

} // namespace
