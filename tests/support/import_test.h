#pragma once
// Driving a record window's CSV import as the user does, and reading back what it stored.
#include "data/table_import.h"
#include "kit/kit.h"
#include "workdir.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ems::test {

using Row = std::vector<Value>;

// The imported columns of every row of the table, in insert order, by `order_by`.
inline std::vector<Row> imported_rows(const TableImport& spec, const std::string& order_by) {
    std::string cols;
    for (const auto& c : spec.columns)
        cols += std::string(cols.empty() ? "" : ", ") + c.column;
    const Records r = rows("select " + cols + " from " + spec.table + " order by " + order_by);
    std::vector<Row> out;
    for (size_t i = 0; i < r.size(); ++i) {
        Row row;
        for (int c = 0; c < r.width(); ++c)
            row.push_back(r.is_null(i, c) ? Value() : Value(r.text(i, c)));
        out.push_back(row);
    }
    return out;
}

// A window W with an import button `btn_import`, opened fresh for each test.
template <class W> class ImportWindowTest : public WindowTest {
protected:
    void SetUp() override {
        w = kit::open_window<W>(nullptr);
        settle();
    }
    // Presses the import button and chooses `file` (an empty text cancels the dialog).
    void import(const std::string& file) {
        dialogs->file_names.push_back(QString::fromStdString(file));
        w->btn_import->click();
        settle();
    }
    // The last message, owned by the window.
    void expect_message(const QString& title, const QString& text) {
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->last().title, title);
        EXPECT_EQ(dialogs->last().text, text);
        EXPECT_EQ(dialogs->last().parent, w);
    }
    W* w = nullptr;
};

} // namespace ems::test
