#pragma once
// The connection rule: every action opens its own connection to ems.db in the working
// directory, binds every value, commits after its writes and releases the connection.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ems {

inline constexpr const char* db_file_name = "ems.db";
inline constexpr int busy_timeout_ms = 5000;

// A bound value: text, or NULL when empty-optional.
using Value = std::optional<std::string>;

// Opens ems.db (relative to the working directory). A missing file is created empty, as SQLite
// does, so the action's first statement fails naming the missing table.
SQLite::Database open_db();

// Binds values to ?1..?n in order.
void bind_all(SQLite::Statement& stmt, const std::vector<Value>& values);

// A result set kept compactly: every cell's bytes in one buffer, so that a listing of a million
// rows costs little more than its text.
class Records {
public:
    Records() = default;
    explicit Records(int width) : width_(width) {}

    int width() const { return width_; }
    size_t size() const { return width_ == 0 ? 0 : ends_.size() / static_cast<size_t>(width_); }
    bool empty() const { return size() == 0; }

    std::string_view at(size_t row, int col) const;
    bool is_null(size_t row, int col) const;
    std::string text(size_t row, int col) const { return std::string(at(row, col)); }
    std::vector<std::string> row_texts(size_t row) const;

    // Appends one cell; a row is complete after width() cells.
    void add_cell(std::string_view value, bool null = false);
    void add_row(const std::vector<Value>& values);
    void reserve(size_t rows, size_t bytes_per_row = 64);
    void clear() {
        text_.clear();
        ends_.clear();
    }

    std::vector<std::string> column_names;

private:
    static constexpr uint64_t null_bit = uint64_t{1} << 63;
    int width_ = 0;
    std::string text_;
    std::vector<uint64_t> ends_;
};

// Runs a prepared statement to its end and keeps every row.
Records fetch_all(SQLite::Statement& stmt);

// Convenience: prepare, bind, fetch.
Records query(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values = {});

// Runs a statement that returns no rows; gives the number of rows changed.
int execute(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values = {});

} // namespace ems
