#include "data/audit.h"

#include "data/sha256.h"
#include "data/utf8.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace ems {

Session os_session() {
    std::string name;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        name = pw->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    else
        name = std::to_string(::geteuid());
    return {"os:" + name};
}

} // namespace ems

namespace ems::audit {

namespace {

const char hex_digits[] = "0123456789abcdef";

std::string to_hex(const unsigned char* p, size_t n) {
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = hex_digits[p[i] >> 4];
        out[2 * i + 1] = hex_digits[p[i] & 15];
    }
    return out;
}

bool is_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8_char_length(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex_digits[c >> 4];
                out += hex_digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void append_fields(std::string& out, const std::optional<Fields>& fields) {
    if (!fields) {
        out += "null";
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& [name, value] : *fields) {
        if (!first)
            out += ',';
        first = false;
        append_json_string(out, name);
        out += ':';
        out += json_value(value);
    }
    out += '}';
}

// Which columns name a row of each table in the record; the payroll row also carries the
// employee, month and year, so that a search by employee finds it.
const std::map<std::string, std::vector<std::string>>& key_columns() {
    static const std::map<std::string, std::vector<std::string>> keys = {
        {"user", {"uid"}},
        {"emp_salary", {"e_id"}},
        {"emp_payroll", {"id", "e_id", "month", "year"}},
        {"storeinfo", {"sid"}},
        {"emp_statutory", {"e_id"}},
        {"statutory_employer", {"id"}},
        {"emp_children", {"e_id"}},
        {"pcb_tp3", {"e_id", "year"}},
        {"pcb_month", {"e_id", "year", "month"}},
        {"pcb_tp1", {"e_id", "year", "month", "category"}},
    };
    return keys;
}

// A password is recorded only as having changed: never its value, never its hash.
bool is_secret(const std::string& table, const std::string& column) {
    return table == "user" && column == "pass";
}

const Value changed_mark = std::string("changed");

struct StoredRow {
    int64_t rowid = 0;
    Fields fields;
};

std::vector<StoredRow> read_rows(SQLite::Database& db, const std::string& table,
                                 const std::string& where, const std::vector<Value>& values) {
    Records r = query(db, "select rowid, * from \"" + table + "\" where " + where, values);
    std::vector<StoredRow> out;
    out.reserve(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
        StoredRow row;
        row.rowid = std::stoll(r.text(i, 0));
        for (int c = 1; c < r.width(); ++c) {
            Value v;
            if (!r.is_null(i, c))
                v = r.text(i, c);
            row.fields.emplace_back(r.column_names[static_cast<size_t>(c)], std::move(v));
        }
        out.push_back(std::move(row));
    }
    return out;
}

Fields key_of(const std::string& table, const Fields& row, int64_t rowid) {
    Fields key;
    auto it = key_columns().find(table);
    if (it == key_columns().end()) {
        key.emplace_back("rowid", std::to_string(rowid));
        return key;
    }
    for (const auto& col : it->second)
        for (const auto& [name, value] : row)
            if (name == col)
                key.emplace_back(name, value);
    return key;
}

Fields masked(const std::string& table, Fields f) {
    for (auto& [name, value] : f)
        if (is_secret(table, name))
            value = changed_mark;
    return f;
}

} // namespace

std::vector<std::string> create_statements() {
    return {
        "CREATE TABLE IF NOT EXISTS audit_log (id INTEGER PRIMARY KEY, at TEXT, uid TEXT, action "
        "TEXT, "
        "changes TEXT, chain TEXT)",
        "CREATE TRIGGER IF NOT EXISTS audit_log_no_update BEFORE UPDATE ON audit_log BEGIN "
        "SELECT RAISE(ABORT, 'audit_log rows cannot be changed'); END",
        "CREATE TRIGGER IF NOT EXISTS audit_log_no_delete BEFORE DELETE ON audit_log BEGIN "
        "SELECT RAISE(ABORT, 'audit_log rows cannot be deleted'); END",
        // INSERT OR REPLACE removes the row it replaces without a DELETE trigger firing.
        "CREATE TRIGGER IF NOT EXISTS audit_log_no_replace BEFORE INSERT ON audit_log "
        "WHEN EXISTS (SELECT 1 FROM audit_log WHERE id = NEW.id) BEGIN "
        "SELECT RAISE(ABORT, 'audit_log rows cannot be replaced'); END",
    };
}

bool trail_on(SQLite::Database& db) {
    return !query(db, "select 1 from sqlite_schema where type = 'table' and name = 'audit_log'")
                .empty();
}

std::string chain_of(std::string_view previous, std::string_view id, std::string_view at,
                     std::string_view uid, std::string_view action, std::string_view changes) {
    // One context per thread, started again for each row: Verify calls this a million times.
    thread_local Sha256 h;
    h.start();
    h.update(previous);
    for (std::string_view part : {id, at, uid, action, changes}) {
        char length[24];
        char* end = std::to_chars(length, length + sizeof length - 1, part.size()).ptr;
        *end++ = ':';
        h.update({length, static_cast<size_t>(end - length)});
        h.update(part);
    }
    return h.hex();
}

std::string utc_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return text;
}

std::string json_value(const Value& v) {
    std::string out;
    if (!v) {
        out = "null";
    } else if (is_utf8(*v)) {
        append_json_string(out, *v);
    } else {
        out = "{\"hex\":\"";
        out += to_hex(reinterpret_cast<const unsigned char*>(v->data()), v->size());
        out += "\"}";
    }
    return out;
}

std::string changes_json(const std::vector<Change>& changes) {
    std::string out = "[";
    for (const auto& c : changes) {
        if (out.size() > 1)
            out += ',';
        out += "{\"table\":";
        append_json_string(out, c.table);
        out += ",\"key\":";
        append_fields(out, c.key);
        out += ",\"before\":";
        append_fields(out, c.before);
        out += ",\"after\":";
        append_fields(out, c.after);
        out += '}';
    }
    out += ']';
    return out;
}

int64_t record(SQLite::Database& db, const Session& session, const std::string& action,
               const std::vector<Change>& changes) {
    // The head is read and the next row written under the write lock, so no other writer can
    // append between them.
    if (sqlite3_txn_state(db.getHandle(), "main") != SQLITE_TXN_WRITE)
        throw std::logic_error("an audit record is written only inside a write transaction");
    if (!trail_on(db))
        return 0;
    Records head = query(db, "select id, chain from audit_log order by id desc limit 1");
    const int64_t id = head.empty() ? 1 : std::stoll(head.text(0, 0)) + 1;
    const std::string previous = head.empty() ? std::string(zero_chain) : head.text(0, 1);
    const std::string id_text = std::to_string(id);
    const std::string at = utc_now();
    const std::string json = changes_json(changes);
    const std::string chain = chain_of(previous, id_text, at, session.uid, action, json);
    execute(db,
            "insert into audit_log (id, at, uid, action, changes, chain) values "
            "(?, ?, ?, ?, ?, ?)",
            {id_text, at, session.uid, action, json, chain});
    return id;
}

struct Action::Watch {
    std::string table;
    std::string where;
    std::vector<Value> values;
    std::vector<StoredRow> before;
};

Action::Action(SQLite::Database& db, Session session, std::string action)
    : db_(db), session_(std::move(session)), action_(std::move(action)),
      tx_(db, SQLite::TransactionBehavior::IMMEDIATE), on_(trail_on(db)) {}

Action::~Action() = default;

void Action::watch(const std::string& table, const std::string& where,
                   const std::vector<Value>& values) {
    // Without the trail nothing is read: the write goes on as it did before there was one.
    if (!on_)
        return;
    watches_.push_back({table, where, values, read_rows(db_, table, where, values)});
}

void Action::add(Change change) {
    if (on_)
        told_.push_back(std::move(change));
}

int64_t Action::commit() {
    std::vector<Change> changes;
    if (on_) {
        for (auto& w : watches_) {
            // The rows seen before, by rowid, and any the condition picks now.
            std::set<int64_t> seen;
            std::string ids;
            for (const auto& r : w.before) {
                seen.insert(r.rowid);
                ids += (ids.empty() ? "" : ",") + std::to_string(r.rowid);
            }
            std::string where = "(" + w.where + ")";
            if (!ids.empty())
                where += " or rowid in (" + ids + ")";
            std::vector<StoredRow> after =
                read_rows(db_, w.table, where + " order by rowid", w.values);
            std::map<int64_t, const StoredRow*> now;
            for (const auto& r : after)
                now[r.rowid] = &r;
            for (const auto& old : w.before) {
                auto it = now.find(old.rowid);
                if (it == now.end()) {
                    changes.push_back({w.table, key_of(w.table, old.fields, old.rowid),
                                       masked(w.table, old.fields), std::nullopt});
                    continue;
                }
                const Fields& cur = it->second->fields;
                Fields was, is;
                for (size_t i = 0; i < old.fields.size() && i < cur.size(); ++i) {
                    if (old.fields[i].second == cur[i].second)
                        continue;
                    was.push_back(old.fields[i]);
                    is.push_back(cur[i]);
                }
                if (was.empty())
                    continue;
                changes.push_back({w.table, key_of(w.table, cur, old.rowid),
                                   masked(w.table, std::move(was)),
                                   masked(w.table, std::move(is))});
            }
            for (const auto& r : after) {
                if (seen.count(r.rowid))
                    continue;
                // A new row: every column it was given.
                Fields given;
                for (const auto& f : r.fields)
                    if (f.second)
                        given.push_back(f);
                changes.push_back({w.table, key_of(w.table, r.fields, r.rowid), std::nullopt,
                                   masked(w.table, std::move(given))});
            }
        }
        for (auto& c : told_)
            changes.push_back(std::move(c));
    }
    const int64_t id = record(db_, session_, action_, changes);
    tx_.commit();
    return id;
}

Verdict verify(SQLite::Database& db, const std::optional<std::string>& since,
               const std::function<void(int64_t)>& progress) {
    Verdict v;
    v.passes_since = !since;
    if (!trail_on(db))
        return v;
    sqlite3* handle = db.getHandle();
    sqlite3_stmt* raw = nullptr;
    const char* sql = "select id, at, uid, action, changes, chain from audit_log order by id";
    int rc = sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(handle, rc);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    std::string previous = zero_chain;
    auto text = [&](int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
        return std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(raw, c)));
    };
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(raw, 0);
        bool empty_column = false;
        for (int c = 0; c < 6; ++c)
            empty_column = empty_column || sqlite3_column_type(raw, c) == SQLITE_NULL;
        if (empty_column) {
            v.broken_at = id;
            v.reason = "a column holds no value";
            break;
        }
        const std::string expected =
            chain_of(previous, text(0), text(1), text(2), text(3), text(4));
        const std::string_view stored = text(5);
        if (stored != expected) {
            v.broken_at = id;
            v.reason = "its chain does not follow from the rows up to it";
            break;
        }
        previous.assign(stored);
        ++v.rows;
        if (since && !v.passes_since && previous == *since)
            v.passes_since = true;
        if (progress && v.rows % 65536 == 0)
            progress(v.rows);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw SQLite::Exception(handle, rc);
    if (!v.broken_at && v.rows > 0)
        v.head = previous;
    return v;
}

} // namespace ems::audit
