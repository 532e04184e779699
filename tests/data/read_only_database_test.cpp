// A database read by a check: every commit seen, nothing written in or beside the file, in each
// state a WAL-mode file can be found in.
#include "data/db.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

using namespace ems;
namespace fs = std::filesystem;

namespace {

std::string rows_seen(const std::string& path) {
    ReadOnlyDatabase file(path);
    return query(file.db(), "select count(*) from emp_payroll").text(0, 0);
}

void add_rows(SQLite::Database& db, int n) {
    for (int i = 0; i < n; ++i)
        execute(db, "insert into emp_payroll (e_id, month, year) values ('E', 'Jan', '2024')");
}

TEST(ReadOnlyDatabase, SeesEveryCommitAndWritesNothingBesideTheFile) {
    test::WorkDir work;
    {
        auto db = open_db();
        add_rows(db, 3);
    }
    // Closed: the file holds everything, and no -wal is made to read it.
    ASSERT_FALSE(fs::exists("ems.db-wal"));
    const auto names_closed = test::names_in(".");
    EXPECT_EQ(rows_seen("ems.db"), "3");
    EXPECT_EQ(test::names_in("."), names_closed);

    // A program has it open and its last commits are only in the -wal file.
    auto writer = open_db();
    query(writer, "PRAGMA wal_autocheckpoint = 0");
    add_rows(writer, 2);
    const std::string shm_before = test::file_text("ems.db-shm");
    const std::string db_before = test::file_text("ems.db");
    EXPECT_EQ(rows_seen("ems.db"), "5");
    EXPECT_EQ(test::file_text("ems.db"), db_before);

    // Left by a crash: the -wal without its -shm. Read through a private copy.
    fs::create_directories("crashed");
    fs::copy_file("ems.db", "crashed/ems.db");
    fs::copy_file("ems.db-wal", "crashed/ems.db-wal");
    const std::string wal = test::file_text("crashed/ems.db-wal");
    EXPECT_EQ(rows_seen("crashed/ems.db"), "5");
    EXPECT_EQ(test::names_in("crashed"), (std::vector<std::string>{"ems.db", "ems.db-wal"}));
    EXPECT_EQ(test::file_text("crashed/ems.db-wal"), wal);
}

TEST(ReadOnlyDatabase, AFileReadAloneIsNoLongerValidOnceAProgramWritesIt) {
    test::WorkDir work;
    ReadOnlyDatabase file("ems.db");
    EXPECT_EQ(query(file.db(), "select count(*) from user").text(0, 0), "1");
    EXPECT_TRUE(file.still_valid());
    auto writer = open_db();
    add_rows(writer, 1);
    EXPECT_FALSE(file.still_valid()) << "read again, through the -wal file";
}

// A program that begins writing while the file is read alone: the read is made again, through
// the -wal file, and gives the state after the write.
TEST(ReadOnlyDatabase, AReadThatAWriteOvertookIsMadeAgain) {
    test::WorkDir work;
    std::optional<SQLite::Database> writer;
    int reads = 0;
    const std::string seen = read_database("ems.db", [&](SQLite::Database& db) {
        ++reads;
        const std::string n = query(db, "select count(*) from emp_payroll").text(0, 0);
        if (!writer) {
            writer.emplace(open_db());
            add_rows(*writer, 2);
        }
        return n;
    });
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(seen, "2");
}

TEST(ReadOnlyDatabase, AFileInTheRollbackJournalModeIsReadAsItIs) {
    test::WorkDir work;
    test::rows("PRAGMA journal_mode = DELETE");
    ASSERT_FALSE(in_wal_mode("ems.db"));
    const auto names = test::names_in(".");
    EXPECT_EQ(rows_seen("ems.db"), "0");
    EXPECT_EQ(test::names_in("."), names);
}

} // namespace
