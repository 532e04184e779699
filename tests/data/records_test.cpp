#include "data/db.h"
#include "workdir.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ems;
using namespace ems::test;

namespace {

struct Cell {
    std::optional<std::string> text; // nothing for NULL
    int type;
};

// Every cell of `r`, checked against `expected` (row by row, `width` a row).
void expect_all(const Records& r, const std::vector<Cell>& expected, int width) {
    ASSERT_EQ(r.size() * static_cast<size_t>(width), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t row = i / static_cast<size_t>(width);
        const int col = static_cast<int>(i % static_cast<size_t>(width));
        const Cell& e = expected[i];
        ASSERT_EQ(r.is_null(row, col), !e.text) << row << "," << col;
        ASSERT_EQ(r.at(row, col), e.text.value_or("")) << row << "," << col;
        ASSERT_EQ(r.type(row, col), e.type) << row << "," << col;
    }
}

// Lengths where the length written in front of a value takes one more byte (32 and 4096), a
// value larger than the text's 1 MB slices, and the empty text.
const size_t edge_lengths[] = {
    0, 1, 7, 8, 9, 31, 32, 33, 4095, 4096, 4097, 1024 * 1024, 3 * 1024 * 1024 + 5};

TEST(Records, ValuesOfEveryLengthAndClassReadBackAsAdded) {
    for (size_t narrow_limit : {size_t{0x7fffffff}, size_t{100}}) {
        SCOPED_TRACE(narrow_limit);
        // One column, so that every value meets the ones before it.
        Records r(1, narrow_limit);
        r.keep_types();
        std::vector<Cell> expected;
        auto add = [&](std::optional<std::string> text, int type) {
            r.add_typed_cell(text.value_or(""), type);
            expected.push_back({std::move(text), type});
        };
        for (size_t n : edge_lengths) {
            const std::string text(n, static_cast<char>('a' + n % 26));
            // The same bytes in three classes stay three values; NULL stays apart from all.
            add(text, SQLITE_TEXT);
            add(text, SQLITE_BLOB);
            add(std::nullopt, SQLITE_NULL);
            add(std::to_string(n), SQLITE_INTEGER);
            add(std::to_string(n), SQLITE_TEXT);
            add(std::to_string(n) + ".5", SQLITE_FLOAT);
            // One byte longer, and with a NUL inside: not taken for the value before it.
            add(text + '\0', SQLITE_TEXT);
            add(text, SQLITE_TEXT);
            add(std::string("\0", 1) + text, SQLITE_TEXT);
        }
        expect_all(r, expected, 1);
    }
}

TEST(Records, ShortValuesFillTheTextToItsLastByte) {
    // Many columns, each with a table of its own, so that no value is shared: one-byte values
    // leave the text exactly one byte of room before a new block must start, and the rows
    // after bring every short length to that edge.
    constexpr int width = 3000;
    auto value = [](size_t row, int col) {
        const size_t n = row == 0 ? 1 : 1 + (static_cast<size_t>(col) + row) % 40;
        return std::string(n, static_cast<char>('a' + (static_cast<size_t>(col) + row) % 26));
    };
    Records r(width);
    for (size_t row = 0; row < 4; ++row)
        for (int c = 0; c < width; ++c)
            r.add_cell(value(row, c));
    ASSERT_EQ(r.size(), 4u);
    for (size_t row = 0; row < 4; ++row)
        for (int c = 0; c < width; ++c)
            ASSERT_EQ(r.at(row, c), value(row, c)) << row << "," << c;
}

TEST(Records, AResultThatDropsTypesReadsEveryValueAsText) {
    Records r(2);
    r.add_typed_cell("42", SQLITE_INTEGER);
    r.add_typed_cell("42", SQLITE_TEXT);
    r.add_typed_cell("", SQLITE_BLOB);
    r.add_typed_cell("", SQLITE_NULL);
    // A NULL keeps no text, whatever it was given.
    r.add_cell("x", true);
    r.add_cell("", false);
    expect_all(r,
               {{"42", SQLITE_TEXT},
                {"42", SQLITE_TEXT},
                {"", SQLITE_TEXT},
                {std::nullopt, SQLITE_NULL},
                {std::nullopt, SQLITE_NULL},
                {"", SQLITE_TEXT}},
               2);
}

TEST(Records, RepeatedValuesAcrossPagesAreSharedAndDistinctOnesAreKept) {
    // A listing of payslips: one column of distinct numbers (more than a column's table of
    // values keeps), and columns whose values repeat every few rows, as a join repeats an
    // employee's name and numbers on each of their rows.
    constexpr int width = 4;
    const size_t rows = 20 * Records::page_rows + 3;
    auto value = [](size_t row, int col) -> std::optional<std::string> {
        switch (col) {
        case 0:
            return std::to_string(row * 7919);
        case 1:
            return "Employee " + std::to_string(row % 7001);
        case 2:
            if (row % 13 == 0)
                return std::nullopt;
            return row % 5 == 0 ? std::string() : std::to_string(2500 + row % 400) + ".0";
        default:
            return std::string(row % 3 == 0 ? 40 : 2, static_cast<char>('p' + row % 3));
        }
    };
    Records r(width);
    for (size_t row = 0; row < rows; ++row) {
        for (int c = 0; c < width; ++c) {
            auto v = value(row, c);
            r.add_cell(v.value_or(""), !v);
        }
        if (row == 3 * Records::page_rows + 17) {
            // Moved while a page is half full: the new owner goes on filling it.
            Records moved = std::move(r);
            r = std::move(moved);
        }
    }
    ASSERT_EQ(r.size(), rows);
    for (size_t row = 0; row < rows; ++row)
        for (int c = 0; c < width; ++c) {
            auto v = value(row, c);
            ASSERT_EQ(r.is_null(row, c), !v) << row << "," << c;
            ASSERT_EQ(r.at(row, c), v.value_or("")) << row << "," << c;
        }
    // The same name on the last page is the first page's copy.
    const size_t last = rows - 1, first = last % 7001;
    EXPECT_EQ(r.at(last, 1).data(), r.at(first, 1).data());
}

TEST(Records, ViewsOfCellsStayValidWhileMoreAreAdded) {
    Records r(1);
    r.add_cell("first value");
    r.add_cell("");
    const std::string_view first = r.at(0, 0), empty = r.at(1, 0);
    // Enough to grow the first page and start many blocks of text and pages.
    for (size_t i = 0; i < 3 * Records::page_rows; ++i)
        r.add_cell(std::string(200 + i % 50, 'z') + std::to_string(i));
    EXPECT_EQ(first, "first value");
    EXPECT_EQ(first.data(), r.at(0, 0).data());
    EXPECT_EQ(empty, "");
    EXPECT_EQ(r.at(3 * Records::page_rows + 1, 0),
              std::string(200 + (3 * Records::page_rows - 1) % 50, 'z') +
                  std::to_string(3 * Records::page_rows - 1));
}

TEST(Records, CellsAddedAfterTheFillingEndedReadBack) {
    // A row, then once the filling ended the same values again and the same bytes in other
    // classes.
    const std::vector<Cell> cells = {{"Employee 1", SQLITE_TEXT}, {"12", SQLITE_INTEGER},
                                     {"Employee 1", SQLITE_TEXT}, {"12", SQLITE_TEXT},
                                     {"Employee 1", SQLITE_BLOB}, {"12", SQLITE_INTEGER}};
    Records r(2);
    r.keep_types();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i == 2)
            r.end_filling();
        r.add_typed_cell(*cells[i].text, cells[i].type);
    }
    expect_all(r, cells, 2);
}

TEST(Records, ClearingKeepsTheShapeAndForgetsTheValues) {
    Records r(2);
    r.keep_types();
    r.add_typed_cell("7", SQLITE_INTEGER);
    r.add_typed_cell("seven", SQLITE_TEXT);
    r.clear();
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(r.width(), 2);
    EXPECT_TRUE(r.keeps_types());
    // A value stored before is stored afresh, not found among the forgotten ones.
    r.add_typed_cell("seven", SQLITE_TEXT);
    r.add_typed_cell("7", SQLITE_FLOAT);
    expect_all(r, {{"seven", SQLITE_TEXT}, {"7", SQLITE_FLOAT}}, 2);
}

TEST(ResultReader, KeptTypesOfAListingAcrossPages) {
    WorkDir work;
    const size_t rows = Records::page_rows + 50;
    // The same digits as an integer, a text and a blob, a real and NULL, repeated on every row.
    auto db = open_db();
    Records r = query(db,
                      "with recursive n(v) as (select 1 union all select v + 1 from n where v < "
                      "cast(?1 as integer)) "
                      "select v % 3, cast(v % 3 as text), cast(cast(v % 3 as text) as blob), "
                      "(v % 3) + 0.5, case when v % 2 = 0 then null else '' end from n",
                      {std::to_string(rows)}, CellTypes::kept);
    ASSERT_EQ(r.size(), rows);
    for (size_t i = 0; i < rows; ++i) {
        const std::string digits = std::to_string((i + 1) % 3);
        const bool even = (i + 1) % 2 == 0;
        ASSERT_EQ(r.type(i, 0), SQLITE_INTEGER) << i;
        ASSERT_EQ(r.type(i, 1), SQLITE_TEXT) << i;
        ASSERT_EQ(r.type(i, 2), SQLITE_BLOB) << i;
        ASSERT_EQ(r.type(i, 3), SQLITE_FLOAT) << i;
        ASSERT_EQ(r.type(i, 4), even ? SQLITE_NULL : SQLITE_TEXT) << i;
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(r.at(i, c), digits) << i << "," << c;
        ASSERT_EQ(r.at(i, 3), digits + ".5") << i;
        ASSERT_EQ(r.is_null(i, 4), even) << i;
    }
}

} // namespace
