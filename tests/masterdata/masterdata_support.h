#pragma once
// Opening the master-data windows from the dashboard and working their record tables.
#include "app/dashboard.h"
#include "kit/record_table.h"
#include "support/workdir.h"

#include <QTest>
#include <QTreeView>

#include <string>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace ems::test {

// Opens a dashboard under a stand-in main window and presses one of its buttons; gives the
// window that opened.
template <class W> W* open_from_dashboard(const QString& button, QWidget** main = nullptr) {
    auto* top = new QWidget;
    auto* dash = new PMS(top);
    dash->show();
    dash->buttons.at(button)->click();
    settle();
    if (main)
        *main = top;
    auto windows = open_windows(W::staticMetaObject.className());
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? nullptr : qobject_cast<W*>(windows.back());
}

// Clicks a row of a record table with the mouse.
inline void click_row(kit::RecordTable* table, int row) {
    QTreeView* v = table->view();
    QModelIndex idx = table->model()->index(row, 0);
    v->scrollTo(idx);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(idx).center());
}

// The row whose first cell is `key`, or -1.
inline int row_of(kit::RecordTable* table, const QString& key) {
    for (int r = 0; r < table->row_count(); ++r)
        if (table->model()->cell_text(r, 0) == key)
            return r;
    return -1;
}

// Each column's heading with the width the table shows it at, as "heading/width".
inline QStringList headings(kit::RecordTable* table) {
    QStringList out;
    auto* model = table->model();
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() + '/' +
                   QString::number(table->view()->columnWidth(c));
    return out;
}

// Two readings of the same rows are equal byte for byte, column by column.
inline void expect_same_rows(const Records& before, const Records& after) {
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(after.width(), before.width());
    for (size_t r = 0; r < before.size(); ++r)
        for (int c = 0; c < before.width(); ++c)
            EXPECT_EQ(after.at(r, c), before.at(r, c))
                << before.column_names[static_cast<size_t>(c)];
}

inline void type_into(QLineEdit* e, const QString& text) {
    e->clear();
    QTest::keyClicks(e, text);
}

} // namespace ems::test
