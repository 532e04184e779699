#include "data/db.h"
#include "workdir.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ems;
using namespace ems::test;

namespace {

// One value selected on its own, as the result reader turns it into a cell.
Records one_value(const std::string& expression) {
    auto db = open_db();
    return query(db, "select " + expression);
}

TEST(ResultReader, RealValuesReadAsTheSharedNumberText) {
    WorkDir work;
    struct Case {
        const char* expression;
        const char* text;
    };
    const Case cases[] = {
        // SQLite's own text keeps 15 digits and writes 1.0e+16.
        {"round(12345678901234.56, 2)", "12345678901234.56"},
        {"round(1e16, 2)", "1e+16"},
        {"1000.0", "1000.0"},
        {"round(sum(v), 2) from (select '1000' as v)", "1000.0"},
        {"0.1 + 0.2", "0.30000000000000004"},
        {"1e-5", "1e-05"},
        {"-2.5", "-2.5"},
        {"9e999", "inf"},
        {"-9e999", "-inf"},
        {"sum(v) from (select 9e999 as v union all select 1)", "inf"},
        // Whole numbers and texts are as SQLite writes them.
        {"42", "42"},
        {"'1000.0'", "1000.0"},
        {"'1,000'", "1,000"},
    };
    for (const Case& c : cases) {
        Records r = one_value(c.expression);
        ASSERT_EQ(r.size(), 1u) << c.expression;
        EXPECT_FALSE(r.is_null(0, 0)) << c.expression;
        EXPECT_EQ(r.at(0, 0), c.text) << c.expression;
    }
    // SQLite has no not-a-number value: an infinity less itself is NULL.
    EXPECT_TRUE(one_value("9e999 - 9e999").is_null(0, 0));
}

TEST(ResultReader, NullIsToldFromEmptyTextExactly) {
    WorkDir work;
    sql("insert into emp_salary (e_id, name, age) values ('E1', '', NULL)");
    auto db = open_db();
    Records r = query(db, "select name, age, x'', cast(x'61006200' as text), e_id from emp_salary");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FALSE(r.is_null(0, 0));
    EXPECT_EQ(r.at(0, 0), "");
    EXPECT_TRUE(r.is_null(0, 1));
    EXPECT_EQ(r.at(0, 1), "");
    EXPECT_FALSE(r.is_null(0, 2)) << "a zero-length blob is a value";
    EXPECT_EQ(r.at(0, 2), "");
    EXPECT_EQ(r.at(0, 3), std::string("a\0b\0", 4)) << "the text's length, not its first NUL";
    EXPECT_EQ(r.at(0, 4), "E1");
}

TEST(ResultReader, RunningOutOfMemoryWhileMakingTextIsAFailureNotANull) {
    WorkDir work;
    // The heap limit needs SQLite's memory statistics, which are set before it starts.
    ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1), SQLITE_OK);
    ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
    auto db = open_db();
    // The statement makes a blob of 10 MB; turning it into text copies it, which the limit
    // refuses.
    const sqlite3_int64 before = sqlite3_hard_heap_limit64(sqlite3_memory_used() + 15'000'000);
    try {
        query(db, "select 'kept', randomblob(10000000)");
        ADD_FAILURE() << "expected a failure";
    } catch (const SQLite::Exception& e) {
        EXPECT_EQ(e.getErrorCode(), SQLITE_NOMEM);
        EXPECT_STREQ(e.what(), "out of memory");
    }
    sqlite3_hard_heap_limit64(before);
    EXPECT_EQ(query(db, "select length(cast(randomblob(10000000) as text))").size(), 1u);
}

// The text of row r, column c in the paging test: sizes vary, some are empty, some NULL.
std::optional<std::string> cell(size_t r, int c) {
    if ((r + static_cast<size_t>(c)) % 7 == 3)
        return std::nullopt;
    if ((r * 3 + static_cast<size_t>(c)) % 11 == 0)
        return std::string();
    return std::to_string(r) + std::string(r % 97, static_cast<char>('a' + c));
}

void expect_cells(const Records& r, size_t rows, int width) {
    ASSERT_EQ(r.size(), rows);
    for (size_t row = 0; row < rows; ++row) {
        for (int c = 0; c < width; ++c) {
            auto expected = cell(row, c);
            ASSERT_EQ(r.is_null(row, c), !expected) << row << "," << c;
            ASSERT_EQ(r.at(row, c), expected.value_or("")) << row << "," << c;
        }
    }
}

TEST(Records, ManyPagesOfRowsReadBackExactly) {
    constexpr int width = 3;
    const size_t rows = 3 * Records::page_rows + 5;
    for (size_t narrow_limit : {size_t{0x7fffffff}, size_t{100}}) {
        SCOPED_TRACE(narrow_limit);
        // A small narrow limit makes every page keep wide offsets after its first cells.
        Records r(width, narrow_limit);
        for (size_t row = 0; row < rows; ++row) {
            for (int c = 0; c < width; ++c) {
                auto v = cell(row, c);
                r.add_cell(v.value_or(""), !v);
            }
            if (row == Records::page_rows) {
                // Moved while a page is half full: the new owner goes on filling it.
                Records moved = std::move(r);
                r = std::move(moved);
            }
        }
        expect_cells(r, rows, width);
    }
    // A cell larger than the page's text room.
    Records big(2);
    big.add_cell("x");
    big.add_cell(std::string(100000, 'y'));
    EXPECT_EQ(big.at(0, 1).size(), 100000u);
    EXPECT_EQ(big.at(0, 0), "x");
}

TEST(Records, ListingOfAllRowsKeepsOrderAcrossPages) {
    WorkDir work;
    const size_t rows = Records::page_rows + 10;
    sql("with recursive n(value) as (select 1 union all select value + 1 from n where value < "
        "cast(? as integer)) "
        "insert into emp_payroll (e_id, name) select printf('E%05d', value), "
        "case when value % 5 = 0 then NULL else 'n' || value end from n",
        {std::to_string(rows)});
    Records r = ems::test::rows("select id, e_id, name from emp_payroll order by id");
    ASSERT_EQ(r.size(), rows);
    for (size_t i = 0; i < rows; ++i) {
        const size_t v = i + 1;
        char code[16];
        std::snprintf(code, sizeof code, "E%05zu", v);
        ASSERT_EQ(r.at(i, 0), std::to_string(v));
        ASSERT_EQ(r.at(i, 1), code);
        ASSERT_EQ(r.is_null(i, 2), v % 5 == 0) << i;
        ASSERT_EQ(r.at(i, 2), v % 5 == 0 ? "" : "n" + std::to_string(v));
    }
}

TEST(Connection, OpensWithoutTheSerializingMutex) {
    WorkDir work;
    auto db = open_db();
    // A connection opened with SQLITE_OPEN_NOMUTEX has no mutex of its own.
    EXPECT_EQ(sqlite3_db_mutex(db.getHandle()), nullptr);
}

} // namespace
