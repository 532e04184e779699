// The audit trail's upgrade step: a database made before it gets the trail, and keeps it.
#include "audit_support.h"
#include "data/audit.h"
#include "data/upgrade.h"
#include "workdir.h"

#include <SQLiteCpp/SQLiteCpp.h>

using namespace ems;
using namespace ems::test;

namespace {

bool trail_in(const char* path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return audit::trail_on(db);
}

TEST(AuditStep, ANewDatabaseKeepsItsTrailFromTheStart) {
    WorkDir work;
    EXPECT_TRUE(trail_in("ems.db"));
    EXPECT_EQ(log_size(), 0u);
}

TEST(AuditStep, AnOlderDatabaseGetsTheTrailAndItsGuards) {
    WorkDir work;
    // As the form before the trail: no audit_log.
    disable_audit_trail();
    sql("PRAGMA user_version = 2");
    ASSERT_FALSE(trail_in("ems.db"));
    const auto report = upgrade::upgrade_database("ems.db");
    EXPECT_EQ(report.applied, (std::vector<std::string>{"3 audit_log", "4 wal"}));
    ASSERT_TRUE(trail_in("ems.db"));
    {
        auto db = open_db();
        audit::Action a(db, Session{"admin"}, "Test");
        a.watch("user", "uid = ?", {"u1"});
        execute(db, "insert into user (uid, name) values ('u1', 'n')");
        a.commit();
    }
    EXPECT_EQ(log_size(), 1u);
    EXPECT_THROW(sql("update audit_log set uid = 'x'"), SQLite::Exception);
    EXPECT_THROW(sql("delete from audit_log"), SQLite::Exception);
    EXPECT_EQ(first_break(), 0);
    // Current now: a second upgrade changes nothing.
    EXPECT_TRUE(upgrade::upgrade_database("ems.db").applied.empty());
    EXPECT_EQ(log_size(), 1u);
}

} // namespace
