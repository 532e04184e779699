#include "check.h"

#include "audit_support.h"
#include "data/audit.h"
#include "data/db.h"
#include "data/upgrade.h"
#include "workdir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace ems;
using namespace ems::test;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome check(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {fs::current_path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    const int status = check::run(args, out, err);
    return {status, out.str(), err.str()};
}

void record_actions(int n) {
    for (int i = 0; i < n; ++i) {
        auto db = open_db();
        audit::Action a(db, Session{"admin"}, "Test");
        a.watch("user", "uid = ?", {"c" + std::to_string(i)});
        execute(db, "insert into user (uid, name) values (?, 'n')", {"c" + std::to_string(i)});
        a.commit();
    }
}

void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A sound directory: an employee with its payslip file and one payroll row of it.
void sound_directory() {
    sql("insert into emp_salary (e_id, name, salary_receipt) values ('E1', 'Siti', 'E1.txt')");
    sql("insert into emp_payroll (e_id, month, year, salary_receipt) values "
        "('E1', 'Jan', '2024', 'E1.txt')");
    put("Salary_receipt/E1.txt", "slip");
}

TEST(CheckTool, ASoundDirectoryPrintsOnlyTheChainHead) {
    WorkDir work;
    disable_audit_trail();
    sound_directory();
    Outcome r = check();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ""); // no trail, nothing to say
    enable_audit_trail();
    r = check();
    EXPECT_EQ(r.out, ""); // a trail without rows
    record_actions(3);
    r = check();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "chain head: " + log_rows().back().chain + " (3 rows)\n");
    EXPECT_EQ(r.err, "");
    r = check({"--since", log_rows().at(1).chain});
    EXPECT_EQ(r.status, 0) << r.out;
    // The head may be given in capitals.
    std::string upper = log_rows().back().chain;
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(check({"--since", upper}).status, 0);
}

// Each fixture has one fault or oddity; the line it gives and the exit status it makes.
struct Case {
    const char* name;
    std::function<void()> make;
    std::vector<std::string> args;
    int status;
    std::string line;
};

TEST(CheckTool, EachFindingAndNoteIsShownByAFixtureThatHasIt) {
    const std::string other_head(64, 'a');
    const std::string current_form = std::to_string(upgrade::current_form());
    const std::vector<Case> cases = {
        {"an index that no longer matches its table",
         [] {
             auto db = open_db();
             db.exec("PRAGMA writable_schema = ON");
             db.exec("update sqlite_schema set sql = 'CREATE INDEX user_uid ON user (name)' "
                     "where name = 'user_uid'");
         },
         {},
         1,
         "finding: PRAGMA integrity_check does not say ok: "},
        {"a changed audit row",
         [] {
             enable_audit_trail();
             record_actions(3);
             sql("drop trigger audit_log_no_update");
             sql("update audit_log set action = 'Tesu' where id = 2");
             enable_audit_trail(); // the trigger made again: the chain still shows the change
         },
         {},
         1,
         "finding: audit_log row 2: the chain breaks there"},
        {"a chain that does not pass through a kept head",
         [] {
             enable_audit_trail();
             record_actions(2);
         },
         {"--since", other_head},
         1,
         "finding: the audit chain does not pass through " + other_head},
        {"a head given where there is no trail",
         [] { disable_audit_trail(); },
         {"--since", other_head},
         1,
         "finding: there is no audit_log, so the chain cannot pass through " + other_head},
        {"a trail removed from a database of the form that keeps it",
         [] { sql("drop table audit_log"); },
         {},
         1,
         "finding: table audit_log is missing, though the database is of form " + current_form +
             ", which keeps the audit trail"},
        {"a trigger of the trail dropped",
         [] { sql("drop trigger audit_log_no_delete"); },
         {},
         1,
         "finding: trigger audit_log_no_delete is missing, though the database is of form " +
             current_form + ": the audit trail's rows can be changed or deleted without a refusal"},
        {"storeinfo columns swapped",
         [] {
             sql("drop table storeinfo");
             sql("create table storeinfo (sid TEXT, store_name TEXT, address TEXT, license TEXT, "
                 "no_majikan_e TEXT)");
         },
         {},
         1,
         "finding: table storeinfo: column 2 is address, the file format has license there"},
        {"user lacking a column",
         [] {
             sql("drop table user");
             sql("create table user (uid TEXT, name TEXT, pass TEXT, utype TEXT, status TEXT, "
                 "email TEXT)");
         },
         {},
         1,
         "finding: table user: column 6 is missing, the file format has contact there"},
        {"a payslip file a row names is missing",
         [] { fs::remove("Salary_receipt/E1.txt"); },
         {},
         1,
         "finding: 1 payslip files named by rows are missing from Salary_receipt: E1.txt"},
        {"payroll rows without an employee",
         [] {
             sql("insert into emp_payroll (e_id, month, year) values ('K7', 'Jan', '2024'), "
                 "('K7', 'Feb', '2024'), ('K8', 'Jan', '2024')");
         },
         {},
         0,
         "note: 3 payroll rows of 2 codes have no employee row: K7, K8"},
        {"a code held twice",
         [] { sql("insert into emp_salary (e_id, name) values ('E1', 'Siti again')"); },
         {},
         0,
         "note: 1 codes are held by more than one employee row: E1"},
        {"a file no row names",
         [] { put("Salary_receipt/OLD9.txt", "old slip"); },
         {},
         0,
         "note: 1 files in Salary_receipt are named by no row: OLD9.txt"},
    };
    for (const auto& c : cases) {
        WorkDir work;
        sound_directory();
        c.make();
        const Outcome r = check(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << "\n" << r.out;
        // Exactly one line besides a chain head: the fixture's own.
        std::istringstream lines(r.out);
        int others = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("chain head: ", 0) != 0 && line.rfind(c.line.substr(0, 20), 0) != 0)
                ++others;
        EXPECT_EQ(others, 0) << c.name << "\n" << r.out;
    }
}

TEST(CheckTool, NamesAreShownOnOneLine) {
    WorkDir work;
    sound_directory();
    sql("insert into emp_payroll (e_id, month, year) values ('K\nnew line', 'Jan', '2024')");
    const Outcome r = check();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("have no employee row: K\\nnew line\n"), std::string::npos) << r.out;
}

TEST(CheckTool, RefusesWhatItCannotCheck) {
    WorkDir work(false);
    Outcome r = check();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ems.db does not exist"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("ems.db")); // none is made
    r = check({"--since", "not-a-head"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is not a chain head"), std::string::npos) << r.err;
    std::ostringstream out, err;
    EXPECT_EQ(check::run({}, out, err), 2);
}

} // namespace
