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
    EXPECT_EQ(report.applied, (std::vector<std::string>{
                                  "3 audit_log", "4 payroll_skbbk", "5 pcb_claims", "6 emp_details",
                                  "7 payrun", "8 wal", "9 closed_months", "10 pay_date"}));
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

// A database of the current form that lost objects its form holds: the upgrade makes them
// again instead of answering "current". A dropped trail comes back with a first record saying
// it was found missing; an emptied one stays empty; a trigger comes back without a record.
TEST(AuditStep, ACurrentDatabaseThatLostObjectsOfItsFormGetsThemAgain) {
    struct Case {
        const char* what;
        std::vector<std::string> damage;
        std::vector<std::string> restored;
        std::vector<std::string> actions; // the trail's records afterwards
    };
    const std::vector<Case> cases = {
        {"the trail dropped",
         {"drop table audit_log"},
         {"table audit_log", "trigger audit_log_no_update", "trigger audit_log_no_delete",
          "trigger audit_log_no_replace"},
         {upgrade::trail_found_missing_action}},
        {"the trail emptied, its triggers made again",
         {"drop trigger audit_log_no_delete", "delete from audit_log",
          "CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log BEGIN SELECT "
          "RAISE(ABORT, 'audit_log rows cannot be deleted'); END"},
         {},
         {}},
        {"one trigger dropped",
         {"drop trigger audit_log_no_update"},
         {"trigger audit_log_no_update"},
         {"Test"}},
        {"an earlier step's table dropped",
         {"drop table emp_statutory"},
         {"table emp_statutory"},
         {"Test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkDir work;
        {
            auto db = open_db();
            audit::Action a(db, Session{"admin"}, "Test");
            a.watch("user", "uid = ?", {"u1"});
            execute(db, "insert into user (uid, name) values ('u1', 'n')");
            a.commit();
        }
        for (const auto& statement : c.damage)
            sql(statement);
        const auto report = upgrade::upgrade_database("ems.db");
        EXPECT_TRUE(report.applied.empty());
        EXPECT_EQ(report.restored, c.restored);
        const std::string text = upgrade::report_text("ems.db", report);
        if (!c.restored.empty()) {
            EXPECT_NE(text.find("made again: " + c.restored[0]), std::string::npos) << text;
        } else {
            EXPECT_EQ(text,
                      "ems.db is current (form " + std::to_string(upgrade::current_form()) + ")");
        }
        {
            SQLite::Database db("ems.db", SQLite::OPEN_READONLY);
            EXPECT_TRUE(upgrade::missing_objects(db).empty());
        }
        std::vector<std::string> actions;
        for (const auto& row : log_rows())
            actions.push_back(row.action);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(first_break(), 0);
        // Whole again: the guards hold and a second upgrade has nothing to do.
        if (!actions.empty()) {
            EXPECT_THROW(sql("delete from audit_log"), SQLite::Exception);
        }
        EXPECT_TRUE(upgrade::upgrade_database("ems.db").restored.empty());
    }
}

} // namespace
