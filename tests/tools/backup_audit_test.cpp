// The backup keeps the audit trail's head outside the database, where a rebuilt chain cannot
// reach it; a restore is recorded in the restored database with the archive's seal.
#include "audit_support.h"
#include "backup.h"
#include "check.h"
#include "data/audit.h"
#include "data/db.h"
#include "data/sha256.h"
#include "workdir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <zip.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ems;
using namespace ems::test;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome backup_cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = backup::run(args, out, err);
    return {status, out.str(), err.str()};
}

Outcome check_cli(const fs::path& dir, const std::string& since) {
    std::ostringstream out, err;
    const int status = check::run({dir.string(), "--since", since}, out, err);
    return {status, out.str(), err.str()};
}

void record_actions(int n) {
    static int next = 0;
    for (int i = 0; i < n; ++i, ++next) {
        auto db = open_db();
        audit::Action a(db, Session{"admin"}, "Test");
        a.watch("user", "uid = ?", {"b" + std::to_string(next)});
        execute(db, "insert into user (uid, name) values (?, 'n')", {"b" + std::to_string(next)});
        a.commit();
    }
}

// `sound` with its database replaced by the file `db` and its manifest and seal made to
// match, as a backup that did not walk the chain would have written it.
void resealed_with(const fs::path& sound, const fs::path& db, const fs::path& out) {
    fs::copy_file(sound, out, fs::copy_options::overwrite_existing);
    const std::string db_bytes = file_text(db);
    int error = 0;
    zip_t* z = zip_open(out.c_str(), 0, &error);
    ASSERT_NE(z, nullptr);
    const zip_int64_t manifest_at = zip_name_locate(z, "manifest.json", 0);
    const zip_int64_t db_at = zip_name_locate(z, "ems.db", 0);
    ASSERT_GE(manifest_at, 0);
    ASSERT_GE(db_at, 0);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(manifest_at), 0);
    ASSERT_NE(f, nullptr);
    std::string manifest;
    char buf[4096];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;)
        manifest.append(buf, static_cast<size_t>(n));
    zip_fclose(f);
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(manifest)).object();
    QJsonArray files = root.value("files").toArray();
    for (qsizetype i = 0; i < files.size(); ++i) {
        QJsonObject entry = files[i].toObject();
        if (entry.value("path").toString() != "ems.db")
            continue;
        entry["size"] = static_cast<qint64>(db_bytes.size());
        entry["sha256"] = QString::fromStdString(sha256_hex(db_bytes));
        files[i] = entry;
    }
    root["files"] = files;
    static std::string new_manifest;
    new_manifest = QJsonDocument(root).toJson().toStdString();
    static std::string db_copy;
    db_copy = db_bytes;
    zip_source_t* m = zip_source_buffer(z, new_manifest.data(), new_manifest.size(), 0);
    zip_source_t* d = zip_source_buffer(z, db_copy.data(), db_copy.size(), 0);
    ASSERT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(manifest_at), m, 0), 0);
    ASSERT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(db_at), d, 0), 0);
    ASSERT_EQ(zip_close(z), 0) << "libzip: " << error;
    // The seal: the SHA-256 of every byte before it, which ends the file.
    std::string bytes = file_text(out);
    ASSERT_GT(bytes.size(), 64u);
    bytes.replace(bytes.size() - 64, 64,
                  sha256_hex(std::string_view(bytes).substr(0, bytes.size() - 64)));
    std::ofstream(out, std::ios::binary | std::ios::trunc) << bytes;
}

class BackupTrail : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ems-trail-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        archive = scratch / "office.zip";
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(work.path(), ec);
        fs::remove_all(scratch, ec);
    }
    WorkDir work;
    fs::path scratch, archive;
};

TEST_F(BackupTrail, TheManifestsHeadCatchesARebuiltChain) {
    enable_audit_trail();
    record_actions(4);
    const std::string head = log_rows().back().chain;
    const Outcome made = backup_cli({work.path().string(), archive.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("; audit chain head " + head + ".\n"), std::string::npos) << made.out;
    EXPECT_EQ(backup::check_archive(archive).chain_head, head);
    const Outcome checked = backup_cli({"--check", archive.string()});
    EXPECT_NE(checked.out.find("audit chain head " + head), std::string::npos) << checked.out;

    // The trail goes on after the backup: it still passes through the kept head.
    record_actions(3);
    EXPECT_EQ(check_cli(work.path(), head).status, 0);

    // Row 2 rewritten and every chain after it rebuilt: the chain holds, the kept head is gone.
    sql("drop trigger audit_log_no_update");
    sql("update audit_log set uid = 'someone else' where id = 2");
    std::string previous(64, '0');
    for (auto row : log_rows()) {
        row.chain = recomputed_chain(previous, row);
        sql("update audit_log set chain = ? where id = ?", {row.chain, std::to_string(row.id)});
        previous = row.chain;
    }
    enable_audit_trail(); // and the trigger made again, as it was
    ASSERT_EQ(first_break(), 0);
    std::ostringstream plain_out, plain_err;
    EXPECT_EQ(check::run({work.path().string()}, plain_out, plain_err), 0) << plain_out.str();
    const Outcome caught = check_cli(work.path(), backup::check_archive(archive).chain_head);
    EXPECT_EQ(caught.status, 1);
    EXPECT_NE(caught.out.find("finding: the audit chain does not pass through " + head),
              std::string::npos)
        << caught.out;
}

TEST_F(BackupTrail, ARestoreIsRecordedWithTheArchivesSeal) {
    enable_audit_trail();
    record_actions(2);
    const auto before = log_rows();
    ASSERT_EQ(backup_cli({work.path().string(), archive.string()}).status, 0);
    // The seal is the digest that ends the archive.
    const std::string bytes = file_text(archive);
    const std::string seal = bytes.substr(bytes.size() - 64);

    const fs::path restored = scratch / "restored";
    const Outcome r = backup_cli({"--restore", archive.string(), restored.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::current_path(restored);
    const auto log = log_rows();
    ASSERT_EQ(log.size(), before.size() + 1);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(log[i].chain, before[i].chain);
    EXPECT_EQ(log.back().uid, std::string("os:") + ::getpwuid(::geteuid())->pw_name);
    EXPECT_EQ(log.back().action, "ems-backup --restore");
    const QJsonObject c = changes_of(log.back()).at(0).toObject();
    EXPECT_EQ(c.value("table").toString(), "ems.db");
    EXPECT_EQ(c.value("key").toObject().value("archive").toString().toStdString(),
              archive.string());
    const QJsonObject after = c.value("after").toObject();
    EXPECT_EQ(after.value("seal").toString().toStdString(), seal);
    EXPECT_EQ(after.value("chain_head").toString().toStdString(), before.back().chain);
    EXPECT_EQ(first_break(), 0);

    // Refused (the target holds a database): nothing restored, nothing recorded.
    const Outcome refused = backup_cli({"--restore", archive.string(), restored.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(log_rows().size(), log.size());
}

// A backup and its check walk the chain of the database they vouch for: a row changed under
// dropped triggers is refused, naming the row, where ems-check on the directory finds it.
TEST_F(BackupTrail, ABrokenChainIsRefusedByTheBackupItsCheckAndItsRestoreNamingTheRow) {
    enable_audit_trail();
    record_actions(3);
    ASSERT_EQ(backup_cli({work.path().string(), archive.string()}).status, 0);
    sql("drop trigger audit_log_no_update");
    sql("update audit_log set uid = 'someone else' where id = 1");
    ASSERT_EQ(first_break(), 1);

    const fs::path second = scratch / "second.zip";
    const Outcome made = backup_cli({work.path().string(), second.string()});
    EXPECT_EQ(made.status, 1) << made.out;
    EXPECT_NE(made.err.find("audit_log row 1: the audit chain breaks there"), std::string::npos)
        << made.err;
    EXPECT_NE(made.err.find("no archive was written"), std::string::npos) << made.err;
    EXPECT_FALSE(fs::exists(second));

    // The same database in an archive whose seal and manifest match it.
    const fs::path copy = scratch / "broken.db";
    sql("vacuum into ?", {copy.string()});
    const fs::path broken = scratch / "broken.zip";
    resealed_with(archive, copy, broken);
    const Outcome checked = backup_cli({"--check", broken.string()});
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_NE(checked.err.find("audit_log row 1: the audit chain breaks there"), std::string::npos)
        << checked.err;
    EXPECT_EQ(checked.out.find("is sound"), std::string::npos) << checked.out;
    const fs::path restored = scratch / "restored";
    const Outcome restore = backup_cli({"--restore", broken.string(), restored.string()});
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.err.find("audit_log row 1"), std::string::npos) << restore.err;
    EXPECT_FALSE(fs::exists(restored));
    // The archive made before the change is still sound.
    EXPECT_EQ(backup_cli({"--check", archive.string()}).status, 0);
}

// A trail emptied, or cut back, after a backup: the head and count that the backup's manifest
// kept find it, given as the head or as the archive itself; the directory alone cannot.
TEST_F(BackupTrail, AnEmptiedOrCutTrailIsFoundByTheHeadOrTheArchiveKept) {
    enable_audit_trail();
    record_actions(3);
    ASSERT_EQ(backup_cli({work.path().string(), archive.string()}).status, 0);
    const std::string head = backup::read_manifest_of(archive).chain_head;
    ASSERT_EQ(head, log_rows().back().chain);
    record_actions(2);
    auto remove_from = [](int id) {
        sql("drop trigger audit_log_no_delete");
        sql("delete from audit_log where id >= ?", {std::to_string(id)});
        enable_audit_trail();
    };
    struct Case {
        const char* what;
        int removed_from; // the first id removed
        std::vector<std::string> archive_lines, head_lines;
    };
    const std::vector<Case> cases = {
        // Records made after the backup: nothing kept knew them.
        {"the two newest, made after the backup", 4, {}, {}},
        {"the newest three, the backup's head among them",
         3,
         {"the audit chain does not pass through " + head,
          "audit_log holds 2 records, fewer than the 3 (the backup "},
         {"the audit chain does not pass through " + head}},
        {"every record",
         1,
         {"audit_log holds no records, but it held them up to the head " + head,
          "audit_log holds 0 records, fewer than the 3 (the backup " + archive.string()},
         {"audit_log holds no records, but it held them up to the head " + head}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remove_from(c.removed_from);
        std::ostringstream out, err;
        EXPECT_EQ(check::run({work.path().string()}, out, err), 0) << out.str();
        const Outcome by_archive = check_cli(work.path(), archive.string());
        const Outcome by_head = check_cli(work.path(), head);
        for (const auto& [outcome, lines] :
             {std::pair{by_archive, c.archive_lines}, std::pair{by_head, c.head_lines}}) {
            EXPECT_EQ(outcome.status, lines.empty() ? 0 : 1) << outcome.out << outcome.err;
            for (const auto& l : lines)
                EXPECT_NE(outcome.out.find("finding: " + l), std::string::npos) << l << "\n"
                                                                                << outcome.out;
        }
    }
}

TEST_F(BackupTrail, WithoutATrailTheManifestKeepsNoHead) {
    disable_audit_trail();
    const Outcome made = backup_cli({work.path().string(), archive.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out.find("audit chain head"), std::string::npos) << made.out;
    EXPECT_EQ(backup::check_archive(archive).chain_head, "");
    const fs::path restored = scratch / "restored";
    ASSERT_EQ(backup_cli({"--restore", archive.string(), restored.string()}).status, 0);
    SQLite::Database db((restored / "ems.db").string(), SQLite::OPEN_READONLY);
    EXPECT_FALSE(audit::trail_on(db));
}

} // namespace
