// The database: its snapshot through SQLite's online backup and the checks of a copy.
#include "internal.h"

#include "data/audit.h"

#include "data/db.h"
#include "data/upgrade.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <thread>

namespace ems::backup::detail {

namespace {

std::string quoted_name(const std::string& name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

} // namespace

void take_snapshot(const fs::path& source, const fs::path& dest) {
    try {
        // Read-write as the program opens it, so that a journal left by a crash is rolled back
        // first; nothing else is written. No OPEN_CREATE: a missing file stays missing.
        SQLite::Database src(source.string(), SQLite::OPEN_READWRITE);
        src.setBusyTimeout(busy_timeout_ms);
        SQLite::Database dst(dest.string(), SQLite::OPEN_READWRITE);
        // A private temporary file that is read once: no journal, no waiting for the disk.
        dst.exec("PRAGMA journal_mode = OFF");
        dst.exec("PRAGMA synchronous = OFF");
        sqlite3_backup* b = sqlite3_backup_init(dst.getHandle(), "main", src.getHandle(), "main");
        if (!b)
            throw BackupError(shown(source) + ": " + sqlite3_errmsg(dst.getHandle()));
        const auto deadline = Clock::now() + std::chrono::milliseconds(busy_timeout_ms);
        int rc;
        while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (Clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            throw BackupError(shown(source) + ": " + sqlite3_errstr(rc));
    } catch (const SQLite::Exception& e) {
        throw BackupError(shown(source) + ": " + e.what());
    }
}

std::string chain_head_of(const fs::path& file, const std::string& label) {
    try {
        ReadOnlyDatabase copy(file.string());
        SQLite::Database& db = copy.db();
        if (!audit::trail_on(db))
            return {};
        Records head = query(db, "SELECT chain FROM audit_log ORDER BY id DESC LIMIT 1");
        return head.empty() || head.is_null(0, 0) ? std::string() : head.text(0, 0);
    } catch (const SQLite::Exception& e) {
        throw BackupError(label + ": " + e.what());
    }
}

void record_restore(const fs::path& file, const fs::path& archive, const std::string& seal,
                    const Manifest& m) {
    try {
        SQLite::Database db = open_db_at(file.string(), Access::read_write);
        // The restored file works as the program's own do (an archive of an older form was
        // taken in the rollback-journal mode).
        upgrade::use_wal(db);
        audit::Action action(db, os_session(), "ems-backup --restore");
        action.add({"ems.db",
                    {{"archive", fs::absolute(archive).lexically_normal().string()}},
                    std::nullopt,
                    audit::Fields{{"seal", seal},
                                  {"created", m.created},
                                  {"version", m.version},
                                  {"chain_head", m.chain_head}}});
        action.commit();
    } catch (const SQLite::Exception& e) {
        throw BackupError("the restored ems.db: " + std::string(e.what()));
    }
    // The last connection's close copied the -wal into the file and removed it; a stale -shm
    // would only make the program's first start recover for nothing.
    std::error_code ec;
    const fs::path wal = file.string() + "-wal", shm = file.string() + "-shm";
    if (fs::exists(wal, ec) && fs::file_size(wal, ec) > 0)
        throw BackupError("the restored ems.db kept its -wal file after closing");
    fs::remove(wal, ec);
    fs::remove(shm, ec);
}

void check_integrity(const fs::path& file, const std::string& label) {
    try {
        ReadOnlyDatabase copy(file.string());
        SQLite::Database& db = copy.db();
        // integrity_check visits the index pages again and again: a larger page cache (64 MiB
        // at most) makes it a quarter faster on a large database.
        db.exec("PRAGMA cache_size = -65536");
        Records result = query(db, "PRAGMA integrity_check");
        if (result.size() != 1 || result.text(0, 0) != "ok") {
            std::string what;
            for (size_t i = 0; i < result.size() && i < 3; ++i)
                what += (i ? "; " : "") + result.text(i, 0);
            throw BackupError(label + " fails integrity_check: " + what);
        }
    } catch (const SQLite::Exception& e) {
        throw BackupError(label + ": " + e.what());
    }
}

std::map<std::string, std::int64_t> count_rows(const fs::path& file, const std::string& label) {
    try {
        ReadOnlyDatabase copy(file.string());
        SQLite::Database& db = copy.db();
        std::map<std::string, std::int64_t> tables;
        Records names = query(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name "
                                  "NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string name = names.text(i, 0);
            Records n = query(db, "SELECT count(*) FROM " + quoted_name(name));
            tables[name] = std::stoll(n.text(0, 0));
        }
        return tables;
    } catch (const SQLite::Exception& e) {
        throw BackupError(label + ": " + e.what());
    }
}

void check_chain(const fs::path& file, const std::string& label) {
    try {
        ReadOnlyDatabase copy(file.string());
        SQLite::Database& db = copy.db();
        const audit::Verdict v = audit::verify(db);
        if (v.broken_at)
            throw BackupError(label + ": audit_log row " + std::to_string(*v.broken_at) +
                              ": the audit chain breaks there (" + v.reason + ")");
    } catch (const SQLite::Exception& e) {
        throw BackupError(label + ": " + e.what());
    }
}

void check_integrity_and_chain(const fs::path& file, const std::string& label) {
    // Each reads the whole file on its own connection; side by side, the longer one is the
    // cost.
    side_by_side([&] { check_integrity(file, label); }, [&] { check_chain(file, label); });
}

std::map<std::string, std::int64_t> check_database(const fs::path& file, const std::string& label) {
    check_integrity_and_chain(file, label);
    return count_rows(file, label);
}

void compare_tables(const std::map<std::string, std::int64_t>& found,
                    const std::map<std::string, std::int64_t>& listed, const std::string& where) {
    for (const auto& [name, rows] : listed) {
        auto it = found.find(name);
        if (it == found.end())
            throw BackupError(where + ": the database lacks the table " + name +
                              " that the manifest lists");
        if (it->second != rows)
            throw BackupError(where + ": the table " + name + " holds " +
                              std::to_string(it->second) + " rows, the manifest says " +
                              std::to_string(rows));
    }
    for (const auto& [name, rows] : found)
        if (!listed.count(name))
            throw BackupError(where + ": the database holds a table " + name +
                              " that the manifest does not list");
}

} // namespace ems::backup::detail
