// ems-setup DIR --upgrade on a directory prepared before the upgrade steps existed: the new
// table appears, the four tables and every other file stay byte for byte, and a second run
// leaves ems.db as it was.
#include "backup/backup.h"
#include "check.h"
#include "data/schema.h"
#include "data/upgrade.h"
#include "setup.h"
#include "workdir.h"

#include <QProcess>

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace ems;
namespace fs = std::filesystem;

namespace {

std::tuple<int, std::string, std::string> run_setup(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(EMS_SETUP_BINARY), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// Every row of a table, each value as SQLite quotes it (its type and exact bytes).
std::string table_dump(SQLite::Database& db, const std::string& table) {
    std::string cols;
    SQLite::Statement info(db, "select name from pragma_table_info(?)");
    info.bind(1, table);
    while (info.executeStep())
        cols += (cols.empty() ? "quote(\"" : " || '|' || quote(\"") +
                info.getColumn(0).getString() + "\")";
    std::string out;
    SQLite::Statement q(db, "select " + cols + " from " + table + " order by rowid");
    while (q.executeStep())
        out += q.getColumn(0).getString() + "\n";
    return out;
}

std::map<std::string, std::string> four_tables(const fs::path& db_path) {
    ReadOnlyDatabase file(db_path.string());
    SQLite::Database& db = file.db();
    std::map<std::string, std::string> out;
    for (const char* t : {"user", "emp_salary", "emp_payroll", "storeinfo"}) {
        out[t] = table_dump(db, t);
        SQLite::Statement q(db, "select sql from sqlite_master where tbl_name = ? order by name");
        q.bind(1, t);
        while (q.executeStep())
            out[t] += q.getColumn(0).getString() + "\n";
    }
    return out;
}

// Every file of the directory but ems.db, by its path, with its bytes.
std::map<std::string, std::string> other_files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "ems.db")
            out[fs::relative(e.path(), dir).string()] = test::file_text(e.path());
    return out;
}

// A working directory as set-up made it before: the four tables in form 0, with rows of every
// kind of value, the pictures, a payslip file and settings.ini.
void prepare_old_directory(const fs::path& dir) {
    fs::create_directories(dir / "Salary_receipt");
    setup::draw_pictures(dir.string());
    std::ofstream(dir / "Salary_receipt/A1.txt") << "Payslip of A1\n";
    std::ofstream(dir / "settings.ini") << "[print]\ncommand=lp\n";
    SQLite::Database db((dir / "ems.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const auto& sql : schema::create_statements())
        db.exec(sql);
    db.exec("insert into user (uid, name, pass, utype, status) values "
            "('admin', 'Administrator', 'hash', 'Admin', 'Active')");
    db.exec("insert into storeinfo (sid, store_name) values ('1', 'Orvalis Sdn Bhd')");
    db.exec("insert into emp_salary (e_id, name, dob, basic_salary, epf, txt1) values "
            "('A1', 'Aminah', '1980-05-01', '3000', 330, '2'), "
            "('B2', x'4ee96d6f', NULL, 2500.5, '', NULL)");
    db.exec("insert into emp_payroll (e_id, name, month, year, basic_salary, epf) values "
            "('A1', 'Aminah', 'Mar', '2025', '3000', '330'), ('A1', 'Aminah', 'Bonus', 2025, "
            "1e16, NULL)");
}

TEST(UpgradeTool, BringsAnOldDirectoryToTheCurrentFormAndTouchesNothingElse) {
    test::WorkDir root(false);
    const fs::path dir = root.path() / "office";
    prepare_old_directory(dir);
    const auto tables_before = four_tables(dir / "ems.db");
    const auto files_before = other_files(dir);

    auto [code, out, err] = run_setup({QString::fromStdString(dir.string()), "--upgrade"});
    ASSERT_EQ(code, 0) << err;
    EXPECT_NE(out.find("upgraded from form 0 to 10: 1 emp_statutory, 2 statutory_employer, "
                       "3 audit_log, 4 payroll_skbbk, 5 pcb_claims, 6 emp_details, 7 payrun, 8 "
                       "wal, 9 closed_months, 10 pay_date"),
              std::string::npos)
        << out;
    {
        ReadOnlyDatabase file((dir / "ems.db").string());
        SQLite::Database& db = file.db();
        EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), upgrade::current_form());
        EXPECT_TRUE(db.tableExists("emp_statutory"));
        EXPECT_TRUE(db.tableExists("audit_log"));
        EXPECT_TRUE(db.tableExists("payroll_skbbk"));
        EXPECT_EQ(db.execAndGet("select count(*) from audit_log").getInt(), 0);
        EXPECT_EQ(db.execAndGet("select count(*) from emp_statutory").getInt(), 0);
    }
    EXPECT_EQ(four_tables(dir / "ems.db"), tables_before);
    EXPECT_EQ(other_files(dir), files_before);

    // Already current: only read.
    const std::string current = test::file_text(dir / "ems.db");
    auto [again, out2, err2] = run_setup({QString::fromStdString(dir.string()), "--upgrade"});
    EXPECT_EQ(again, 0) << err2;
    EXPECT_NE(out2.find("is current (form 10)"), std::string::npos) << out2;
    EXPECT_EQ(test::file_text(dir / "ems.db"), current);
    EXPECT_EQ(other_files(dir), files_before);
}

// A directory upgraded before the employer's numbers had a table: the one step after its form
// adds the table, empty, and the profiles stored meanwhile stay as they were.
TEST(UpgradeTool, ADirectoryOfTheFirstStepGetsTheEmployerTableAndNothingElse) {
    test::WorkDir root(false);
    const fs::path dir = root.path() / "office";
    prepare_old_directory(dir);
    {
        SQLite::Database db((dir / "ems.db").string(), SQLite::OPEN_READWRITE);
        db.exec(upgrade::steps().at(0).statements.at(0));
        db.exec("PRAGMA user_version = 1");
        db.exec("insert into emp_statutory (e_id, citizenship, pcb_category, children) values "
                "('A1', 'Citizen', '2', '3'), ('B2', 'Non-citizen', NULL, x'ff')");
    }
    auto tables_before = four_tables(dir / "ems.db");
    std::string profiles_before;
    {
        ReadOnlyDatabase file((dir / "ems.db").string());
        SQLite::Database& db = file.db();
        profiles_before = table_dump(db, "emp_statutory");
    }
    const auto files_before = other_files(dir);

    auto [code, out, err] = run_setup({QString::fromStdString(dir.string()), "--upgrade"});
    ASSERT_EQ(code, 0) << err;
    EXPECT_NE(out.find("upgraded from form 1 to 10: 2 statutory_employer, 3 audit_log, "
                       "4 payroll_skbbk, 5 pcb_claims, 6 emp_details, 7 payrun, 8 wal, 9 "
                       "closed_months, 10 pay_date"),
              std::string::npos)
        << out;
    {
        ReadOnlyDatabase file((dir / "ems.db").string());
        SQLite::Database& db = file.db();
        EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), upgrade::current_form());
        ASSERT_TRUE(db.tableExists("statutory_employer"));
        EXPECT_EQ(db.execAndGet("select count(*) from statutory_employer").getInt(), 0);
        EXPECT_EQ(table_dump(db, "emp_statutory"), profiles_before);
    }
    EXPECT_EQ(four_tables(dir / "ems.db"), tables_before);
    EXPECT_EQ(other_files(dir), files_before);
    {
        // One row only: the table takes no second one.
        SQLite::Database db((dir / "ems.db").string(), SQLite::OPEN_READWRITE);
        db.exec("insert into statutory_employer (id, ssm_no) values (1, '1')");
        EXPECT_THROW(db.exec("insert into statutory_employer (id, ssm_no) values (2, '2')"),
                     SQLite::Exception);
    }

    const std::string current = test::file_text(dir / "ems.db");
    auto [again, out2, err2] = run_setup({QString::fromStdString(dir.string()), "--upgrade"});
    EXPECT_EQ(again, 0) << err2;
    EXPECT_NE(out2.find("is current (form 10)"), std::string::npos) << out2;
    EXPECT_EQ(test::file_text(dir / "ems.db"), current);
}

// A directory of the form before the tax claims (3): the profiles, the employer's numbers and
// the audit trail stay row for row, and the children by kind and the three claims tables
// appear, empty, so that every stored profile reads as children under 18.
TEST(UpgradeTool, ADirectoryOfTheFormBeforeTheTaxClaimsKeepsEveryRowAndGainsTheirTables) {
    test::WorkDir root(false);
    const fs::path dir = root.path() / "office";
    prepare_old_directory(dir);
    const std::vector<std::string> old_tables = {"user",      "emp_salary",    "emp_payroll",
                                                 "storeinfo", "emp_statutory", "statutory_employer",
                                                 "audit_log"};
    std::map<std::string, std::string> before;
    {
        SQLite::Database db((dir / "ems.db").string(), SQLite::OPEN_READWRITE);
        for (const auto& step : upgrade::steps())
            if (step.number <= 3)
                for (const auto& sql : step.statements)
                    db.exec(sql);
        db.exec("PRAGMA user_version = 3");
        db.exec("insert into emp_statutory (e_id, citizenship, pcb_category, children) values "
                "('A1', 'Citizen', '3', '2')");
        db.exec("insert into statutory_employer (id, ssm_no) values (1, '202001000001')");
        db.exec("insert into audit_log (at, uid, action, changes, chain) values "
                "('2026-12-01T00:00:00.000Z', 'admin', 'Statutory / Save profile', '[]', '" +
                std::string(64, 'a') + "')");
        for (const auto& t : old_tables)
            before[t] = table_dump(db, t);
    }
    const auto files_before = other_files(dir);

    auto [code, out, err] = run_setup({QString::fromStdString(dir.string()), "--upgrade"});
    ASSERT_EQ(code, 0) << err;
    EXPECT_NE(
        out.find("upgraded from form 3 to 10: 4 payroll_skbbk, 5 pcb_claims, 6 emp_details, 7 "
                 "payrun, 8 wal, 9 closed_months, 10 pay_date"),
        std::string::npos)
        << out;
    ReadOnlyDatabase file((dir / "ems.db").string());
    SQLite::Database& db = file.db();
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), upgrade::current_form());
    for (const auto& t : old_tables)
        EXPECT_EQ(table_dump(db, t), before[t]) << t;
    for (const char* t : {"emp_children", "pcb_tp3", "pcb_month", "pcb_tp1"}) {
        ASSERT_TRUE(db.tableExists(t)) << t;
        EXPECT_EQ(db.execAndGet(std::string("select count(*) from ") + t).getInt(), 0) << t;
    }
    EXPECT_EQ(other_files(dir), files_before);
}

// An old directory upgraded works in WAL mode with every row it had; a backup of it restores as a
// working directory in WAL mode, with nothing stale beside its database, that checks clean.
TEST(UpgradeTool, AnUpgradedDirectoryIsInWalModeAndItsBackupRestoresAndChecks) {
    test::WorkDir root(false);
    const fs::path dir = root.path() / "office";
    prepare_old_directory(dir);
    const auto tables_before = four_tables(dir / "ems.db");
    ASSERT_FALSE(in_wal_mode((dir / "ems.db").string()));
    auto [code, out, err] = run_setup({QString::fromStdString(dir.string()), "--upgrade"});
    ASSERT_EQ(code, 0) << err;
    EXPECT_TRUE(in_wal_mode((dir / "ems.db").string()));
    EXPECT_EQ(four_tables(dir / "ems.db"), tables_before);

    const fs::path archive = root.path() / "office.zip", restored = root.path() / "restored";
    backup::make_backup(dir, archive);
    EXPECT_NO_THROW(backup::check_archive(archive));
    backup::restore_archive(archive, restored);
    EXPECT_TRUE(in_wal_mode((restored / "ems.db").string()));
    EXPECT_FALSE(fs::exists(restored / "ems.db-wal"));
    EXPECT_FALSE(fs::exists(restored / "ems.db-shm"));
    EXPECT_EQ(four_tables(restored / "ems.db"), tables_before);
    const check::Report report = check::check_directory(restored.string());
    EXPECT_EQ(report.findings, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(restored / "ems.db-wal")) << "the check writes nothing";
    EXPECT_FALSE(fs::exists(restored / "ems.db-shm"));
}

TEST(UpgradeTool, ADatabaseThatCannotBeWrittenIsReported) {
    test::WorkDir root(false);
    const fs::path dir = root.path() / "office";
    prepare_old_directory(dir);
    const std::string before = test::file_text(dir / "ems.db");
    SQLite::Database holder((dir / "ems.db").string(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE"); // another program writing
    auto [code, out, err] = run_setup({QString::fromStdString(dir.string()), "--upgrade"});
    holder.exec("ROLLBACK");
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("database is locked"), std::string::npos) << err;
    EXPECT_EQ(test::file_text(dir / "ems.db"), before);

    // No database at all: refused, and none is made.
    const fs::path empty = root.path() / "empty";
    fs::create_directories(empty);
    auto [none, out3, err3] = run_setup({QString::fromStdString(empty.string()), "--upgrade"});
    EXPECT_EQ(none, 1);
    EXPECT_NE(err3.find("ems-setup"), std::string::npos) << err3;
    EXPECT_FALSE(fs::exists(empty / "ems.db"));
}

} // namespace
