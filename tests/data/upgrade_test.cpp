// The upgrade steps: numbered without gaps, a new database made in the current form, and an
// old one brought to it step by step, leaving what it cannot change untouched.
#include "data/schema.h"
#include "data/upgrade.h"
#include "support/workdir.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <stdexcept>

using namespace ems;
namespace fs = std::filesystem;

namespace {

// A database as set-up made it before there were upgrade steps: the four tables, form 0.
void make_old_database(const fs::path& path) {
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const auto& sql : schema::create_statements())
        db.exec(sql);
    db.exec("insert into emp_salary (e_id, name) values ('A1', 'Aminah')");
}

int form_at(const fs::path& path) {
    SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
    return upgrade::form_of(db);
}

bool has_table(const fs::path& path, const std::string& name) {
    SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "select count(*) from sqlite_master where type = 'table' and name = ?");
    q.bind(1, name);
    q.executeStep();
    return q.getColumn(0).getInt() == 1;
}

TEST(UpgradeSteps, NumberedFromOneWithoutAGapAndNeverOnTheFileFormatTables) {
    const auto& steps = upgrade::steps();
    ASSERT_FALSE(steps.empty());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].number, int(i) + 1);
        for (const auto& sql : steps[i].statements)
            for (const char* table : {" user ", " emp_salary ", " emp_payroll ", " storeinfo "})
                EXPECT_EQ((" " + sql + " ").find(table), std::string::npos)
                    << "step " << steps[i].number << " names" << table;
    }
    EXPECT_EQ(upgrade::current_form(), steps.back().number);
    EXPECT_EQ(steps.front().name, std::string("emp_statutory"));
}

TEST(UpgradeSteps, ANewDatabaseStartsInTheCurrentForm) {
    test::WorkDir work;
    EXPECT_EQ(form_at("ems.db"), upgrade::current_form());
    EXPECT_TRUE(has_table("ems.db", "emp_statutory"));
    EXPECT_TRUE(has_table("ems.db", "statutory_employer"));
    const auto report = upgrade::upgrade_database("ems.db");
    EXPECT_TRUE(report.applied.empty());
    EXPECT_TRUE(has_table("ems.db", "audit_log"));
    EXPECT_TRUE(has_table("ems.db", "payroll_skbbk"));
    EXPECT_EQ(upgrade::report_text("ems.db", report), "ems.db is current (form 10)");
}

TEST(UpgradeSteps, AnOldDatabaseIsBroughtToTheCurrentFormOnce) {
    test::WorkDir work(false);
    make_old_database("ems.db");
    EXPECT_EQ(form_at("ems.db"), 0);
    const auto first = upgrade::upgrade_database("ems.db");
    EXPECT_EQ(first.from, 0);
    EXPECT_EQ(first.to, upgrade::current_form());
    EXPECT_EQ(upgrade::report_text("ems.db", first),
              "ems.db upgraded from form 0 to 10: 1 emp_statutory, 2 statutory_employer, "
              "3 audit_log, 4 payroll_skbbk, 5 pcb_claims, 6 emp_details, 7 payrun, 8 wal, 9 "
              "closed_months, 10 pay_date");
    EXPECT_TRUE(has_table("ems.db", "emp_statutory"));
    EXPECT_TRUE(has_table("ems.db", "statutory_employer"));
    EXPECT_TRUE(has_table("ems.db", "audit_log"));
    EXPECT_TRUE(has_table("ems.db", "payroll_skbbk"));
    EXPECT_EQ(test::scalar("select name from emp_salary where e_id = 'A1'"), "Aminah");
    EXPECT_TRUE(upgrade::upgrade_database("ems.db").applied.empty());
}

std::string journal_mode(const fs::path& path) {
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
    return db.execAndGet("PRAGMA journal_mode").getString();
}

TEST(UpgradeSteps, WalModeIsSetOutsideTheTransactionsAndStaysInTheFile) {
    {
        test::WorkDir work;
        EXPECT_EQ(journal_mode("ems.db"), "wal") << "a new database starts in it";
        EXPECT_TRUE(in_wal_mode("ems.db"));
    }
    test::WorkDir work(false);
    make_old_database("ems.db");
    for (int i = 0; i < 300; ++i)
        test::sql("insert into emp_payroll (e_id, month, year) values (?, 'Jan', '2020')",
                  {"E" + std::to_string(i)});
    const std::string rows_before = test::scalar("select group_concat(e_id) from emp_payroll");
    EXPECT_EQ(journal_mode("ems.db"), "delete");

    // Interrupted once the mode was set but before its step was recorded: the next upgrade
    // finishes it.
    // The WAL step and the steps after it are what the next upgrade still has to do.
    int wal_step = 0;
    std::vector<std::string> still_to_do;
    for (const auto& step : upgrade::steps()) {
        if (std::string(step.name) == "wal")
            wal_step = step.number;
        if (wal_step != 0)
            still_to_do.push_back(std::to_string(step.number) + " " + step.name);
    }
    ASSERT_NE(wal_step, 0);
    {
        SQLite::Database db("ems.db", SQLite::OPEN_READWRITE);
        upgrade::apply_steps(db, 0);
        db.exec("PRAGMA user_version = " + std::to_string(wal_step - 1));
        upgrade::use_wal(db);
    }
    EXPECT_EQ(form_at("ems.db"), wal_step - 1);
    const auto report = upgrade::upgrade_database("ems.db");
    EXPECT_EQ(report.applied, still_to_do);
    EXPECT_EQ(journal_mode("ems.db"), "wal");
    EXPECT_EQ(test::scalar("select group_concat(e_id) from emp_payroll"), rows_before);
    EXPECT_EQ(test::scalar("pragma integrity_check"), "ok");

    // Inside a transaction the mode cannot change: a step that needs it says so in SQLite's
    // words instead of being recorded as done.
    test::WorkDir other(false);
    make_old_database("ems.db");
    SQLite::Database db("ems.db", SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    EXPECT_THROW(upgrade::apply_steps(db, 0), SQLite::Exception);
    db.exec("ROLLBACK");
    EXPECT_EQ(upgrade::form_of(db), 0);
}

TEST(UpgradeSteps, EveryConnectionSyncsInFull) {
    test::WorkDir work;
    auto db = open_db();
    EXPECT_EQ(db.execAndGet("PRAGMA synchronous").getInt(), 2); // FULL
    auto tool = open_db_at("ems.db", Access::read_write);
    EXPECT_EQ(tool.execAndGet("PRAGMA synchronous").getInt(), 2);
}

TEST(UpgradeSteps, RefusalsChangeNothing) {
    test::WorkDir work(false);
    // No database: none is made.
    EXPECT_THROW(upgrade::upgrade_database("ems.db"), std::runtime_error);
    EXPECT_FALSE(fs::exists("ems.db"));

    // A database of a newer form than this program knows stays as it is.
    make_old_database("ems.db");
    {
        SQLite::Database db("ems.db", SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version = 99");
    }
    const std::string newer = test::file_text("ems.db");
    try {
        upgrade::upgrade_database("ems.db");
        ADD_FAILURE() << "a newer form was upgraded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::file_text("ems.db"), newer);

    // A database another connection is writing: SQLite's reason, after the busy timeout, and
    // the form it had.
    {
        SQLite::Database db("ems.db", SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version = 0");
    }
    SQLite::Database holder("ems.db", SQLite::OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE");
    try {
        upgrade::upgrade_database("ems.db");
        ADD_FAILURE() << "a locked database was upgraded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("database is locked"), std::string::npos) << e.what();
    }
    holder.exec("ROLLBACK");
    EXPECT_EQ(form_at("ems.db"), 0);
    EXPECT_FALSE(has_table("ems.db", "emp_statutory"));
}

} // namespace
