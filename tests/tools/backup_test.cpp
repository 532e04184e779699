#include "backup.h"
#include "data/db.h"
#include "data/files.h"
#include "data/workdir_lock.h"
#include "payslip/payslip_support.h"
#include "support/killed_child.h"

#include <QApplication>
#include <QCoreApplication>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

using namespace ems;
namespace fs = std::filesystem;

namespace {

using test::file_text;
using test::names_in;

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every plain file under `root` (but the database, unless asked, and the lock file that is no
// data), by relative path.
std::map<std::string, std::string> files_under(const fs::path& root, bool with_db = false) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).generic_string();
        if (fs::is_regular_file(fs::symlink_status(e.path())) && (with_db || rel != "ems.db") &&
            rel != workdir_lock_name)
            out[rel] = file_text(e.path());
    }
    return out;
}

// Every row of every table, in storage order, with NULL told apart from empty text.
using Table = std::vector<std::vector<std::string>>;
std::map<std::string, Table> tables_of(const fs::path& db_file) {
    ReadOnlyDatabase file(db_file.string());
    SQLite::Database& db = file.db();
    std::map<std::string, Table> out;
    Records names = query(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
    for (size_t t = 0; t < names.size(); ++t) {
        Records r = query(db, "SELECT * FROM \"" + names.text(t, 0) + "\" ORDER BY rowid");
        Table& table = out[names.text(t, 0)];
        for (size_t i = 0; i < r.size(); ++i) {
            table.emplace_back();
            for (int c = 0; c < r.width(); ++c)
                table.back().push_back(r.is_null(i, c) ? "<NULL>" : r.text(i, c));
        }
    }
    return out;
}

// A restored database as it was backed up: the restore adds its own record to the audit trail.
std::map<std::string, Table> as_backed_up(const fs::path& restored) {
    auto tables = tables_of(restored);
    auto log = tables.find("audit_log");
    if (log != tables.end() && !log->second.empty() &&
        log->second.back().at(3) == "ems-backup --restore")
        log->second.pop_back();
    return tables;
}

std::string integrity_of(const fs::path& db_file) {
    ReadOnlyDatabase file(db_file.string());
    SQLite::Database& db = file.db();
    return query(db, "PRAGMA integrity_check").text(0, 0);
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = backup::run(args, out, err);
    return {status, out.str(), err.str()};
}

// A working directory of a small office, with files that a plain text copy would spoil, and a
// scratch directory beside it for archives and restores.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ems-scratch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        archive = scratch / "office.zip";
        for (int e = 1; e <= 30; ++e) {
            const std::string code = "E" + std::to_string(1000 + e);
            test::sql("insert into emp_salary (e_id, name, address, basic_salary, overtime) values "
                      "(?, ?, ?, ?, NULL)",
                      {code, "Employee " + std::to_string(e), "Lot 5\nJalan Satu", "3000.00"});
            for (const char* month : {"Jan", "Feb", "Mar"})
                test::sql("insert into emp_payroll (e_id, month, year, basic_salary, net_salary) "
                          "values (?, ?, '2024', '3000.00', '2949.85')",
                          {code, std::string(month)});
        }
        put(work.path() / "Salary_receipt" / "E1001.txt", "Orvalis\r\n  EPF: 330.0\n");
        put(work.path() / "Salary_receipt" / "HQ%2F7.txt", "slip of HQ/7");
        std::string binary;
        for (int i = 0; i < 70000; ++i)
            binary += static_cast<char>((i * 7919) % 256);
        put(work.path() / "template" / "tovik.xlsx", binary);
        put(work.path() / "template" / "old" / "tovik-2023.xlsx", binary.substr(0, 999));
        fs::create_directories(work.path() / "images" / "unused");
        put(work.path() / "settings.ini", "[login]\ninformation=Call 03-1234\n");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }

    test::WorkDir work;
    fs::path scratch, archive;
};

TEST_F(BackupTest, RestoreGivesBackEveryFileByteForByteAndEveryRowOfEveryTable) {
    fs::create_symlink("/etc/passwd", work.path() / "Salary_receipt" / "elsewhere.txt");
    const Outcome made = cli({work.path().string(), archive.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    // The four tables of the file format, the statutory profiles, the employer's numbers, the
    // audit trail, the SKBBK splits, the children by kind and the three tables of the tax
    // claims, the employees' details, the Pay Run's three tables and the four of closed months
    // and approvals and the Pay Run's pay dates (all empty).
    EXPECT_NE(made.out.find("ems.db (21 tables, 122 rows) and 8 files"), std::string::npos)
        << made.out;
    EXPECT_NE(made.err.find("elsewhere.txt (a link)"), std::string::npos) << made.err;
    struct stat st {};
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(scratch), std::vector<std::string>{"office.zip"}) << "no temporary left";

    const Outcome checked = cli({"--check", archive.string()});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find("from version 10.0.0"), std::string::npos) << checked.out;

    const fs::path restored = scratch / "restored";
    const Outcome back = cli({"--restore", archive.string(), restored.string()});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("emp_payroll 90, emp_salary 30, emp_statutory 0, ems_setting 0, "
                            "month_closed 0, month_closed_file 0, payroll_skbbk 0, "
                            "payrun_approval 0, payrun_draft 0, payrun_pay_date 0, payrun_slip 0, "
                            "payrun_standing 0, pcb_month 0, "
                            "pcb_tp1 0, pcb_tp3 0, statutory_employer 0, storeinfo 1, user 1"),
              std::string::npos)
        << back.out;
    EXPECT_NE(back.out.find("Salary_receipt/ (2 files)"), std::string::npos) << back.out;

    EXPECT_EQ(integrity_of(restored / "ems.db"), "ok");
    EXPECT_EQ(as_backed_up(restored / "ems.db"), tables_of(work.path() / "ems.db"));
    auto original = files_under(work.path());
    EXPECT_EQ(files_under(restored), original);
    EXPECT_EQ(original.size(), 8u);
    EXPECT_TRUE(fs::is_directory(restored / "images" / "unused")) << "empty directories too";
    EXPECT_FALSE(fs::exists(fs::symlink_status(restored / "Salary_receipt" / "elsewhere.txt")));
    for (const auto& name : names_in(restored))
        EXPECT_EQ(name.find(".ems-restore"), std::string::npos) << "staging left behind";

    // Salaries and identity card numbers come back as private as the set-up tool makes them.
    EXPECT_EQ(test::file_mode(restored / "ems.db"), 0600u);
    EXPECT_EQ(test::file_mode(restored / "Salary_receipt"), 0700u);
    for (const auto& name : names_in(restored / "Salary_receipt"))
        EXPECT_EQ(test::file_mode(restored / "Salary_receipt" / name), 0600u) << name;
    EXPECT_EQ(test::file_mode(restored / "settings.ini"), shared_file_mode());
}

// The snapshot is one moment of the database: every batch committed before it, whole, and
// nothing after, while another connection keeps committing batches of ten rows.
class BackupWhileWriting : public BackupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackupWhileWriting, SnapshotHoldsExactlyTheBatchesCommittedBeforeIt) {
    {
        auto db = open_db();
        db.exec(std::string("PRAGMA journal_mode = ") + GetParam());
        SQLite::Transaction tx(db);
        SQLite::Statement ins(db, "insert into emp_payroll (e_id, month, year, address) values "
                                  "('P', 'Jan', '2023', ?)");
        for (int i = 0; i < 20000; ++i) {
            ins.bind(1, std::string(200, 'a' + i % 26));
            ins.exec();
            ins.reset();
        }
        tx.commit();
    }
    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    std::string writer_error;
    std::thread writer([&] {
        try {
            auto db = open_db();
            for (int batch = 1; !stop; ++batch) {
                SQLite::Transaction tx(db);
                for (int i = 0; i < 10; ++i)
                    execute(db,
                            "insert into emp_payroll (e_id, month, year) values (?, 'Apr', "
                            "'2024')",
                            {"B" + std::to_string(batch)});
                tx.commit();
                committed = batch;
                // A breath between commits, as any real writer has: a loop that commits without
                // one can keep a reader out for longer than the busy timeout on a loaded machine.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } catch (const std::exception& e) {
            writer_error = e.what();
        }
    });
    while (committed < 5 && writer_error.empty())
        std::this_thread::yield();
    int before = 0, after = 0;
    backup::BackupOptions options;
    options.before_snapshot = [&] { before = committed; };
    options.after_snapshot = [&] { after = committed; };
    std::string failure;
    try {
        backup::make_backup(work.path(), archive, options);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    while (committed < after + 3 && writer_error.empty())
        std::this_thread::yield();
    stop = true;
    writer.join();
    ASSERT_EQ(writer_error, "");
    ASSERT_EQ(failure, "");

    const fs::path restored = scratch / "restored";
    backup::restore_archive(archive, restored);
    EXPECT_EQ(integrity_of(restored / "ems.db"), "ok");
    ReadOnlyDatabase file((restored / "ems.db").string());
    SQLite::Database& db = file.db();
    EXPECT_EQ(query(db, "select count(*) from emp_payroll where e_id = 'P'").text(0, 0), "20000");
    Records batches = query(db, "select substr(e_id, 2) + 0 as b, count(*) from emp_payroll "
                                "where e_id like 'B%' group by b order by b");
    const int held = static_cast<int>(batches.size());
    EXPECT_GE(held, before);
    EXPECT_LE(held, after);
    for (int i = 0; i < held; ++i) {
        EXPECT_EQ(batches.text(static_cast<size_t>(i), 0), std::to_string(i + 1));
        EXPECT_EQ(batches.text(static_cast<size_t>(i), 1), "10") << "batch " << i + 1;
    }
    EXPECT_GT(committed.load(), held) << "the writer went on after the snapshot";
}

INSTANTIATE_TEST_SUITE_P(JournalModes, BackupWhileWriting, ::testing::Values("delete", "wal"));

TEST_F(BackupTest, DamagedOrTruncatedArchiveIsRefusedByCheckAndRestoreWritingNothing) {
    ASSERT_EQ(cli({work.path().string(), archive.string()}).status, 0);
    const std::string good = file_text(archive);
    const size_t n = good.size();
    struct Damage {
        const char* what;
        std::string bytes;
    };
    auto flipped = [&](size_t at) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x20);
        return b;
    };
    const std::vector<Damage> cases = {
        {"a byte of the first file's header (its time)", flipped(10)},
        {"a byte inside the stored data", flipped(n / 3)},
        {"a byte of the central directory", flipped(n - 150)},
        {"a byte of the seal", flipped(n - 1)},
        {"cut in half", good.substr(0, n / 2)},
        {"one byte short", good.substr(0, n - 1)},
        {"one byte too many", good + "x"},
        {"empty", ""},
    };
    const fs::path damaged = scratch / "damaged.zip";
    for (const auto& c : cases) {
        put(damaged, c.bytes);
        const Outcome check = cli({"--check", damaged.string()});
        EXPECT_EQ(check.status, 1) << c.what;
        EXPECT_NE(check.err.find("is damaged"), std::string::npos) << c.what << ": " << check.err;

        const fs::path fresh = scratch / "fresh", empty = scratch / "empty";
        fs::create_directories(empty);
        for (const fs::path& target : {fresh, empty}) {
            const Outcome restore = cli({"--restore", damaged.string(), target.string()});
            EXPECT_EQ(restore.status, 1) << c.what;
            EXPECT_NE(restore.err.find("nothing was restored"), std::string::npos)
                << c.what << ": " << restore.err;
        }
        EXPECT_FALSE(fs::exists(fresh)) << c.what;
        EXPECT_TRUE(names_in(empty).empty()) << c.what;
        EXPECT_EQ(names_in(scratch),
                  (std::vector<std::string>{"damaged.zip", "empty", "office.zip"}))
            << c.what;
    }
}

// A restore puts a whole working directory in place at once: only where none is, or into an
// empty directory; whatever is there already stays as it is.
TEST_F(BackupTest, RestoreRefusesATargetThatIsNotEmptyAndLeavesItAsItIs) {
    ASSERT_EQ(cli({work.path().string(), archive.string()}).status, 0);
    struct Case {
        std::string existing; // relative to the target
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {"ems.db", "target is not empty (it holds ems.db)"},
             {"Salary_receipt/E1001.txt", "target is not empty (it holds Salary_receipt)"},
             {"template", "target is not empty (it holds template)"},
             {"notes.txt", "target is not empty (it holds notes.txt)"},
             {"", "target is in the way: it is not a directory"}}) {
        const fs::path target = scratch / "target";
        fs::remove_all(target);
        put(c.existing.empty() ? target : target / c.existing, "kept as it is");
        const Outcome r = cli({"--restore", archive.string(), target.string()});
        EXPECT_EQ(r.status, 1) << c.existing;
        EXPECT_NE(r.err.find((scratch / c.says).string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was restored"), std::string::npos) << r.err;
        if (c.existing.empty())
            EXPECT_EQ(file_text(target), "kept as it is");
        else
            EXPECT_EQ(files_under(target, true),
                      (std::map<std::string, std::string>{{c.existing, "kept as it is"}}))
                << c.existing;
        EXPECT_EQ(names_in(scratch), (std::vector<std::string>{"office.zip", "target"}));
    }
    // An empty directory, also through a link to it, is filled.
    const fs::path empty = scratch / "empty", link = scratch / "link";
    fs::create_directories(empty);
    fs::create_directory_symlink(empty, link);
    const Outcome r = cli({"--restore", archive.string(), link.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(as_backed_up(empty / "ems.db"), tables_of(work.path() / "ems.db"));
    EXPECT_EQ(files_under(empty), files_under(work.path()));
    EXPECT_TRUE(fs::is_symlink(link));
}

// Paths inside an archive come from outside: no entry may lead out of the target, nor make a
// link, whatever the rest of the archive holds.
TEST_F(BackupTest, UnsafeEntriesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string name;
        zip_uint32_t mode; // Unix file type and permissions
    };
    const std::vector<Case> cases = {
        {"../evil.txt", S_IFREG | 0644},
        {"/tmp/ems-evil.txt", S_IFREG | 0644},
        {"Salary_receipt/../../evil.txt", S_IFREG | 0644},
        {"Salary_receipt/./E1.txt", S_IFREG | 0644},
        {"Salary_receipt//E1.txt", S_IFREG | 0644},
        {"elsewhere/evil.txt", S_IFREG | 0644},
        {"Salary_receipt/", S_IFDIR | 0755},
        {"Salary_receipt/link.txt", S_IFLNK | 0777},
        {"images/fifo", S_IFIFO | 0644},
    };
    const fs::path evil = scratch / "evil.zip", target = scratch / "inner" / "target";
    for (const auto& c : cases) {
        fs::remove(evil);
        int error = 0;
        zip_t* z = zip_open(evil.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        static const std::string payload = "../../etc/passwd";
        for (const std::string& name : {std::string("ems.db"), c.name}) {
            zip_source_t* s = zip_source_buffer(z, payload.data(), payload.size(), 0);
            const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW);
            ASSERT_GE(i, 0) << name;
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             (name == "ems.db" ? S_IFREG | 0644 : c.mode) << 16);
        }
        ASSERT_EQ(zip_close(z), 0);

        const Outcome check = cli({"--check", evil.string()});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.err.find("refused the entry \"" + c.name + "\""), std::string::npos)
            << check.err;
        const Outcome restore = cli({"--restore", evil.string(), target.string()});
        EXPECT_EQ(restore.status, 1);
        EXPECT_NE(restore.err.find("refused the entry \"" + c.name + "\""), std::string::npos)
            << restore.err;
        EXPECT_FALSE(fs::exists(scratch / "inner")) << c.name;
        EXPECT_FALSE(fs::exists(scratch / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/ems-evil.txt"));
    }
}

TEST_F(BackupTest, FailedBackupLeavesTheEarlierArchiveAndNoTemporaryFiles) {
    put(archive, "last night's archive");
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* says;
    };
    const std::vector<Case> cases = {
        // Readable and countable, so the archive is written beside the check: it still must
        // not replace the earlier one.
        {"an index that does not match its table",
         [&] {
             SQLite::Database db((work.path() / "ems.db").string(), SQLite::OPEN_READWRITE);
             db.exec("PRAGMA writable_schema = ON");
             db.exec("UPDATE sqlite_schema SET sql = 'CREATE INDEX emp_payroll_year ON "
                     "emp_payroll (month)' WHERE name = 'emp_payroll_year'");
         },
         "fails integrity_check"},
        {"no database", [&] { fs::remove(work.path() / "ems.db"); }, "ems.db does not exist"},
        {"not a database", [&] { put(work.path() / "ems.db", std::string(8192, 'x')); },
         "file is not a database"},
    };
    for (const auto& c : cases) {
        c.spoil();
        const Outcome r = cli({work.path().string(), archive.string()});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("no archive was written"), std::string::npos) << r.err;
        EXPECT_EQ(file_text(archive), "last night's archive");
        EXPECT_EQ(names_in(scratch), std::vector<std::string>{"office.zip"});
    }
}

TEST_F(BackupTest, AnArchiveInsideTheDirectoryIsRefusedAndNothingThereChanges) {
    const fs::path slip = work.path() / "Salary_receipt" / "E1001.txt";
    fs::create_directory_symlink(work.path(), scratch / "link");
    const auto before = files_under(work.path(), true);
    for (const fs::path& inside :
         {slip, work.path() / "ems.db", work.path() / "settings.ini", work.path() / "office.zip",
          work.path() / "template" / "new" / "office.zip",
          scratch / "link" / "Salary_receipt" / "E1001.txt"}) {
        const Outcome r = cli({work.path().string(), inside.string()});
        EXPECT_EQ(r.status, 1) << inside;
        EXPECT_NE(r.err.find(inside.string() + " is inside the working directory"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("no archive was written"), std::string::npos) << r.err;
        EXPECT_EQ(files_under(work.path(), true), before) << inside;
        EXPECT_EQ(names_in(work.path() / "Salary_receipt"),
                  (std::vector<std::string>{"E1001.txt", "HQ%2F7.txt"}));
    }
    EXPECT_EQ(file_text(slip), "Orvalis\r\n  EPF: 330.0\n");
    // Beside the directory, under a name that starts like it, is outside.
    const fs::path beside = work.path().string() + "-office.zip";
    const Outcome r = cli({work.path().string(), beside.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    fs::remove(beside);
}

// The child half of the kill tests below: runs the backup, check or restore named by the
// environment and, at the named step, says so with a file and waits to be killed.
TEST(BackupChild, DISABLED_StopsAtAStep) {
    const char* op = std::getenv("EMS_KILL_OP");
    if (!op)
        GTEST_SKIP();
    const std::string step = std::getenv("EMS_KILL_STEP");
    const fs::path archive = std::getenv("EMS_KILL_ARCHIVE"), dir = std::getenv("EMS_KILL_DIR"),
                   mark = std::getenv("EMS_KILL_MARK");
    auto stop = [&] {
        std::ofstream(mark).close();
        std::this_thread::sleep_for(std::chrono::minutes(2));
    };
    auto at = [&](const std::string& s) {
        if (s == step)
            stop();
    };
    if (std::string(op) == "backup") {
        backup::BackupOptions options;
        options.after_snapshot = stop;
        backup::make_backup(dir, archive, options);
    } else if (std::string(op) == "check") {
        backup::check_archive(archive, at);
    } else {
        backup::restore_archive(archive, dir, at);
    }
    ADD_FAILURE() << "the step " << step << " never came";
}

// Runs the child above until it reaches `step`, then kills it with SIGKILL.
void kill_at_step(const std::string& op, const std::string& step, const fs::path& archive,
                  const fs::path& dir, const fs::path& tmpdir) {
    test::kill_child_at_mark("BackupChild.DISABLED_StopsAtAStep",
                             {{"EMS_KILL_OP", op},
                              {"EMS_KILL_STEP", step},
                              {"EMS_KILL_ARCHIVE", archive},
                              {"EMS_KILL_DIR", dir},
                              {"EMS_KILL_MARK", tmpdir.parent_path() / "reached"},
                              {"TMPDIR", tmpdir}},
                             tmpdir.parent_path() / "reached");
}

// Names in `dir` that start with `prefix`.
std::vector<std::string> starting_with(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& n : names_in(dir))
        if (n.rfind(prefix, 0) == 0)
            out.push_back(n);
    return out;
}

// A backup, a check or a restore killed at a step leaves only private leftovers that hold their
// lock while in use; the next run removes them (never one still locked) and does its work whole.
TEST_F(BackupTest, KilledBackupCheckAndRestoreLeaveNothingThatTheNextRunKeeps) {
    ASSERT_EQ(cli({work.path().string(), archive.string()}).status, 0);
    const fs::path tmp = scratch / "tmp", restored = scratch / "restored";
    fs::create_directories(tmp);
    struct Case {
        std::string op, step;
        fs::path where;                // where the leftovers are
        std::vector<std::string> left; // their name prefixes
    };
    const std::vector<Case> cases = {
        {"backup", "snapshot", scratch, {".office.zip.snapshot.", ".office.zip."}},
        {"check", "database copied", tmp, {".ems-check.db."}},
        {"restore", "file staged", scratch, {".restored.restore-"}},
        {"restore", "checked", scratch, {".restored.restore-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op + " killed at " + c.step);
        kill_at_step(c.op, c.step, archive, c.op == "backup" ? work.path() : restored, tmp);
        for (const auto& prefix : c.left) {
            const auto found = starting_with(c.where, prefix);
            ASSERT_FALSE(found.empty()) << prefix;
            EXPECT_EQ(test::file_mode(c.where / found.front()) & 077, 0u) << found.front();
        }
        EXPECT_FALSE(fs::exists(restored)) << "a killed restore leaves no target";

        // Another run of the same kind in progress: its leftover is locked and stays.
        const fs::path busy = c.where / (c.left.front() + "Busy01");
        if (c.op == "restore")
            fs::create_directory(busy);
        else
            std::ofstream(busy).close();
        const int busy_fd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(busy_fd, LOCK_EX | LOCK_NB), 0);

        const std::string old_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", tmp.c_str(), 1);
        Outcome next;
        if (c.op == "backup")
            next = cli({work.path().string(), archive.string()});
        else if (c.op == "check")
            next = cli({"--check", archive.string()});
        else
            next = cli({"--restore", archive.string(), restored.string()});
        if (old_tmpdir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_tmpdir.c_str(), 1);
        ::close(busy_fd);
        EXPECT_EQ(next.status, 0) << next.err;
        for (const auto& prefix : c.left)
            EXPECT_EQ(starting_with(c.where, prefix),
                      std::vector<std::string>{c.left.front() + "Busy01"})
                << prefix;
        fs::remove_all(busy);
        if (c.op == "restore") {
            EXPECT_EQ(as_backed_up(restored / "ems.db"), tables_of(work.path() / "ems.db"));
            EXPECT_EQ(files_under(restored), files_under(work.path()));
            fs::remove_all(restored);
        }
        EXPECT_TRUE(names_in(tmp).empty());
        EXPECT_EQ(names_in(scratch), (std::vector<std::string>{"office.zip", "tmp"}));
    }
}

// A working directory being backed up while the payslip window saves.
class BackupWhileSaving : public BackupTest {
protected:
    test::DialogScope dialogs;
    // Types in a new employee and calculates the slip, ready to be saved.
    EmployeeSystem* ready_to_save(const QString& code) {
        auto* w = test::open_payslip();
        test::fill_new_employee(w, code, "Nur Aisyah", "Jan", "2024", "3000");
        w->btn_calculate->click();
        return w;
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                w->deleteLater();
        test::settle();
        BackupTest::TearDown();
    }
};

// The archive holds a payroll row only with its slip file, and a slip only with its row: a
// Save pressed between the file list and the snapshot waits for the backup's lock.
TEST_F(BackupWhileSaving, ASaveBetweenTheFileListAndTheSnapshotIsInTheArchiveWholeOrNotAtAll) {
    auto* w = ready_to_save("N001");
    backup::BackupOptions options;
    std::promise<void> listed, saved;
    options.before_snapshot = [&] {
        listed.set_value();
        // Long enough for a Save that does not wait to be done.
        saved.get_future().wait_for(std::chrono::seconds(2));
    };
    auto made =
        std::async(std::launch::async, [&] { backup::make_backup(work.path(), archive, options); });
    listed.get_future().wait();
    w->btn_save->click();
    saved.set_value();
    made.get();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    EXPECT_EQ(test::scalar("select count(*) from emp_payroll where e_id = 'N001'"), "1");
    ASSERT_TRUE(fs::exists(work.path() / "Salary_receipt" / "N001.txt"));

    const fs::path restored = scratch / "restored";
    backup::restore_archive(archive, restored);
    ReadOnlyDatabase file((restored / "ems.db").string());
    SQLite::Database& db = file.db();
    const std::string rows =
        query(db, "select count(*) from emp_payroll where e_id = 'N001'").text(0, 0);
    const bool slip = fs::exists(restored / "Salary_receipt" / "N001.txt");
    EXPECT_EQ(rows == "1", slip) << "payroll rows " << rows << ", slip file " << slip;
}

// The backup keeps the lock only for the file list, the snapshot and reading the slips: a Save
// while it checks, hashes and writes a large database is done at once.
TEST_F(BackupWhileSaving, ASaveWhileTheBackupChecksAndWritesCompletes) {
    {
        auto db = open_db();
        SQLite::Transaction tx(db);
        SQLite::Statement ins(db, "insert into emp_payroll (e_id, month, year, address) values "
                                  "('P', 'Jan', '2023', ?)");
        for (int i = 0; i < 50000; ++i) {
            ins.bind(1, std::string(300, 'a' + i % 26));
            ins.exec();
            ins.reset();
        }
        tx.commit();
    }
    auto* w = ready_to_save("N002");
    backup::BackupOptions options;
    std::promise<void> unlocked, saved;
    options.after_unlock = [&] {
        unlocked.set_value();
        saved.get_future().wait();
    };
    auto made =
        std::async(std::launch::async, [&] { backup::make_backup(work.path(), archive, options); });
    unlocked.get_future().wait();
    w->btn_save->click();
    saved.set_value();
    made.get();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    EXPECT_TRUE(fs::exists(work.path() / "Salary_receipt" / "N002.txt"));
    EXPECT_EQ(cli({"--check", archive.string()}).status, 0);
}

// A backup that keeps the lock longer than a Save or Update waits: it says so and stores nothing.
TEST_F(BackupWhileSaving, ASaveOrUpdateThatFindsTheLockHeldTooLongSaysABackupIsBeingTaken) {
    auto* w = ready_to_save("N003");
    auto held =
        lock_working_directory(work.path(), LockPurpose::backup, std::chrono::milliseconds(0));
    ASSERT_TRUE(held.lock && held.lock->held());
    w->btn_save->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{QString::fromUtf8(msg_backup_in_progress)});
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(test::scalar("select count(*) from emp_payroll where e_id = 'N003'"), "0");
    EXPECT_FALSE(fs::exists(work.path() / "Salary_receipt" / "N003.txt"));
    held.lock->release();
    dialogs->reset();
    w->btn_save->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});

    // Update takes the same lock: the next month's slip waits the same way.
    w->btn_clear->click();
    test::set_field(w, payslip::e_id, "N003");
    w->btn_search->click();
    w->cmb_month->setCurrentText("Feb");
    w->btn_calculate->click();
    held = lock_working_directory(work.path(), LockPurpose::backup, std::chrono::milliseconds(0));
    ASSERT_TRUE(held.lock && held.lock->held());
    dialogs->reset();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{QString::fromUtf8(msg_backup_in_progress)});
    EXPECT_EQ(test::scalar("select count(*) from emp_payroll where e_id = 'N003'"), "1");
    held.lock->release();
    dialogs->reset();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Updated successfully"});
    EXPECT_EQ(test::scalar("select count(*) from emp_payroll where e_id = 'N003'"), "2");
}

TEST(BackupCommand, WrongUsageShowsTheThreeForms) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"only-dir"}, {"--restore", "a.zip"}, {"--check"}, {"--bogus", "a", "b"}}) {
        const Outcome r = cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("ems-backup --restore ARCHIVE DIR"), std::string::npos);
    }
}

} // namespace
