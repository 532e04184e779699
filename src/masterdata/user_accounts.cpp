#include "masterdata/user_accounts.h"
#include "data/audit.h"

#include "data/passwords.h"

#include <stdexcept>

namespace ems::masterdata {

namespace {

const char* const select_users = "select uid, name, utype, status, email, contact, rowid from user";
const std::string user_table = "user";

// A connection for writes to the user table: the cells that a write frees are zeroed, so that
// no plain password of an older database, nor an old hash, is left in the file.
SQLite::Database open_for_account_writes() {
    auto db = open_db();
    db.exec("PRAGMA secure_delete = ON");
    return db;
}

// A password hash replaced or removed: secure_delete zeroed its cell, and the checkpoint takes
// the pages that still held it out of the -wal file too.
void forget_old_hashes(SQLite::Database& db) {
    checkpoint(db, Checkpoint::truncate);
}

bool user_exists(SQLite::Database& db, const std::string& uid) {
    return !query(db, "select 1 from user where uid = ? limit 1", {uid}).empty();
}

} // namespace

const std::vector<std::string>& user_table_columns() {
    static const std::vector<std::string> cols = {"uid",    "name",  "utype",
                                                  "status", "email", "contact"};
    return cols;
}

const std::vector<SearchOption>& user_search_options() {
    static const std::vector<SearchOption> options = {
        {"Email", "email"}, {"Name", "name"}, {"Contact", "contact"}};
    return options;
}

Records list_users() {
    auto db = open_db();
    return query(db, select_users, {}, CellTypes::kept);
}

Records find_users(std::string_view option, const std::string& text) {
    auto column = search_column(user_search_options(), option);
    if (!column)
        throw std::invalid_argument("no search by " + std::string(option));
    auto db = open_db();
    return query(db, std::string(select_users) + " where " + like_condition(*column), {text},
                 CellTypes::kept);
}

std::optional<LoadedRow> loaded_user(const Records& rows, size_t row) {
    return loaded_row(rows, row, user_table, user_table_columns(),
                      static_cast<int>(user_table_columns().size()));
}

std::optional<std::string> save_user(const UserFields& f, const Session& session) {
    if (f.uid.empty() || f.password.empty() || f.name.empty())
        return msg_user_required;
    // Hashed first: the write lock is held only for the look-up and the insert.
    const std::string hash = hash_password(f.password);
    auto db = open_for_account_writes();
    // The write lock before the look-up: another copy of the program cannot store the same
    // user ID between the two.
    audit::Action tx(db, session, "User / Save");
    tx.watch("user", "uid = ?", {f.uid});
    if (user_exists(db, f.uid))
        return msg_user_taken;
    execute(db,
            "insert into user (uid, name, pass, utype, status, email, contact) "
            "values (?, ?, ?, ?, ?, ?, ?)",
            {f.uid, f.name, hash, f.utype, f.status, f.email, f.contact});
    tx.commit();
    return std::nullopt;
}

std::optional<std::string> update_user(const UserFields& f, std::optional<LoadedRow>& loaded,
                                       const Session& session) {
    if (f.uid.empty())
        return msg_user_id_required;
    // Hashed first: the write lock is held only for the checks and the update.
    const std::optional<std::string> hash =
        f.password.empty() ? std::nullopt : std::optional(hash_password(f.password));
    auto db = open_for_account_writes();
    audit::Action tx(db, session, "User / Update");
    tx.watch("user", "uid = ?", {f.uid});
    const StoredValue* loaded_uid = loaded ? loaded->value_of("uid") : nullptr;
    const bool same_row = loaded_uid && loaded_uid->bytes == f.uid;
    if (!user_exists(db, f.uid))
        return msg_invalid_user;
    if (same_row && !still_holds(db, *loaded))
        return std::string(msg_changed_elsewhere);
    std::vector<Value> values{f.name};
    std::string sets = "name = ?";
    if (hash) {
        sets += ", pass = ?";
        values.emplace_back(*hash);
    }
    sets += ", utype = ?, status = ?, email = ?, contact = ?";
    for (const std::string* v : {&f.utype, &f.status, &f.email, &f.contact})
        values.emplace_back(*v);
    if (same_row) {
        values.emplace_back(std::to_string(loaded->rowid));
        execute(db, "update user set " + sets + " where rowid = ?", values);
    } else {
        values.emplace_back(f.uid);
        execute(db, "update user set " + sets + " where uid = ?", values);
    }
    const auto rowids = same_row ? std::vector<std::int64_t>{loaded->rowid}
                                 : rows_with(db, user_table, "uid", f.uid);
    auto written = rowids.empty() ? std::nullopt
                                  : load_row(db, user_table, rowids.front(), user_table_columns());
    tx.commit();
    if (hash)
        forget_old_hashes(db);
    loaded = std::move(written);
    return std::nullopt;
}

std::optional<std::string> delete_refusal(const std::string& uid) {
    if (uid.empty())
        return msg_user_id_required;
    auto db = open_db();
    if (!user_exists(db, uid))
        return msg_invalid_user;
    return std::nullopt;
}

void delete_user(const std::string& uid, const Session& session) {
    auto db = open_for_account_writes();
    audit::Action tx(db, session, "User / Delete");
    tx.watch("user", "uid = ?", {uid});
    execute(db, "delete from user where uid = ?", {uid});
    tx.commit();
    forget_old_hashes(db);
}

} // namespace ems::masterdata
