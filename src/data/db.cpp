#include "data/db.h"

#include <sqlite3.h>

namespace ems {

SQLite::Database open_db() {
    SQLite::Database db(db_file_name, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.setBusyTimeout(busy_timeout_ms);
    return db;
}

void bind_all(SQLite::Statement& stmt, const std::vector<Value>& values) {
    int i = 1;
    for (const auto& v : values) {
        if (v)
            stmt.bind(i, *v);
        else
            stmt.bind(i);
        ++i;
    }
}

std::string_view Records::at(size_t row, int col) const {
    size_t idx = row * static_cast<size_t>(width_) + static_cast<size_t>(col);
    uint64_t begin = idx == 0 ? 0 : (ends_[idx - 1] & ~null_bit);
    uint64_t end = ends_[idx] & ~null_bit;
    return std::string_view(text_).substr(begin, end - begin);
}

bool Records::is_null(size_t row, int col) const {
    return (ends_[row * static_cast<size_t>(width_) + static_cast<size_t>(col)] & null_bit) != 0;
}

std::vector<std::string> Records::row_texts(size_t row) const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(width_));
    for (int c = 0; c < width_; ++c)
        out.emplace_back(at(row, c));
    return out;
}

void Records::add_cell(std::string_view value, bool null) {
    text_.append(value);
    ends_.push_back(static_cast<uint64_t>(text_.size()) | (null ? null_bit : 0));
}

void Records::add_row(const std::vector<Value>& values) {
    for (int c = 0; c < width_; ++c) {
        if (static_cast<size_t>(c) < values.size() && values[static_cast<size_t>(c)])
            add_cell(*values[static_cast<size_t>(c)]);
        else
            add_cell({}, true);
    }
}

void Records::reserve(size_t rows, size_t bytes_per_row) {
    ends_.reserve(rows * static_cast<size_t>(width_));
    text_.reserve(rows * bytes_per_row);
}

Records fetch_all(SQLite::Statement& stmt) {
    Records out(stmt.getColumnCount());
    for (int c = 0; c < out.width(); ++c)
        out.column_names.emplace_back(stmt.getColumnName(c));
    while (stmt.executeStep()) {
        for (int c = 0; c < out.width(); ++c) {
            SQLite::Column col = stmt.getColumn(c);
            if (col.isNull())
                out.add_cell({}, true);
            else
                out.add_cell(std::string_view(col.getText(), static_cast<size_t>(col.getBytes())));
        }
    }
    return out;
}

namespace {
// A statement on the raw handle: listings read millions of cells, and the per-cell wrapper
// objects of the C++ API would cost more than the query itself.
struct RawStatement {
    sqlite3_stmt* stmt = nullptr;
    ~RawStatement() { sqlite3_finalize(stmt); }
};
} // namespace

Records query(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values) {
    sqlite3* handle = db.getHandle();
    RawStatement st;
    int rc =
        sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &st.stmt, nullptr);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(handle, rc);
    int i = 1;
    for (const auto& v : values) {
        rc = v ? sqlite3_bind_text(st.stmt, i, v->data(), static_cast<int>(v->size()),
                                   SQLITE_TRANSIENT)
               : sqlite3_bind_null(st.stmt, i);
        if (rc != SQLITE_OK)
            throw SQLite::Exception(handle, rc);
        ++i;
    }
    const int width = sqlite3_column_count(st.stmt);
    Records out(width);
    for (int c = 0; c < width; ++c)
        out.column_names.emplace_back(sqlite3_column_name(st.stmt, c));
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        for (int c = 0; c < width; ++c) {
            if (sqlite3_column_type(st.stmt, c) == SQLITE_NULL) {
                out.add_cell({}, true);
                continue;
            }
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, c));
            const int n = sqlite3_column_bytes(st.stmt, c);
            out.add_cell(std::string_view(p ? p : "", static_cast<size_t>(n)));
        }
    }
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(handle, rc);
    return out;
}

int execute(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values) {
    SQLite::Statement stmt(db, sql);
    bind_all(stmt, values);
    return stmt.exec();
}

} // namespace ems
