#include "data/db.h"

#include "data/numtext.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace ems {

SQLite::Database open_db() {
    // A connection lives within one action on one thread, so SQLite's own per-call locking of
    // the connection (serialized mode) buys nothing and costs about a tenth of a listing.
    SQLite::Database db(db_file_name,
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
    prepare_connection(db);
    return db;
}

SQLite::Database open_db_at(const std::string& path, Access access) {
    SQLite::Database db(path, access == Access::read_only ? SQLite::OPEN_READONLY
                                                          : SQLite::OPEN_READWRITE);
    prepare_connection(db);
    return db;
}

namespace {

// Frames of a -wal file past which a commit's checkpoint waits for the readers of older
// snapshots and starts the file over (64 MiB of 4 KiB pages); below it, SQLite's usual
// checkpoint from 1000 frames on, which waits for no one. Under searches that always overlap,
// the passive one never gets to start the file over and it would grow without bound.
constexpr int wal_frames_to_truncate = 16384;
constexpr int wal_frames_to_checkpoint = 1000;

int keep_wal_bounded(void*, sqlite3* handle, const char* schema, int frames) {
    if (frames >= wal_frames_to_truncate)
        sqlite3_wal_checkpoint_v2(handle, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    else if (frames >= wal_frames_to_checkpoint)
        sqlite3_wal_checkpoint_v2(handle, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // The commit is made whatever the checkpoint did; a later one finishes it.
    return SQLITE_OK;
}

} // namespace

void prepare_connection(SQLite::Database& db) {
    db.setBusyTimeout(busy_timeout_ms);
    db.exec("PRAGMA synchronous = FULL");
    // A -wal file that grew while readers kept a checkpoint from finishing is cut back to this
    // once it starts over.
    db.exec("PRAGMA journal_size_limit = 67108864");
    sqlite3_wal_hook(db.getHandle(), keep_wal_bounded, nullptr);
}

bool checkpoint(SQLite::Database& db, Checkpoint mode) {
    int log = 0, copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(
        db.getHandle(), "main",
        mode == Checkpoint::truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, &log,
        &copied);
    if (rc == SQLITE_BUSY)
        return false;
    if (rc != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), rc);
    return log == copied;
}

bool checkpoint_db(Checkpoint mode, int wait_ms) noexcept {
    try {
        auto db = open_db();
        db.setBusyTimeout(wait_ms);
        return checkpoint(db, mode);
    } catch (const std::exception&) {
        return false;
    }
}

bool in_wal_mode(const std::string& path) {
    // Bytes 18 and 19 of the header: the write and read versions, 2 in WAL mode.
    unsigned char header[20] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof header) && header[18] == 2 && header[19] == 2;
}

namespace {

// The path as an SQLite URI, so that parameters can follow it.
std::string uri_of(const std::string& path, const char* parameters) {
    std::string out = "file:";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
            static const char digits[] = "0123456789ABCDEF";
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "?" + parameters;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

ReadOnlyDatabase::Stamp ReadOnlyDatabase::stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_ino)};
}

ReadOnlyDatabase::ReadOnlyDatabase(const std::string& path) : path_(path) {
    const int read_only = SQLite::OPEN_READONLY | SQLite::OPEN_URI;
    const std::string wal = path + "-wal", shm = path + "-shm";
    if (!in_wal_mode(path)) {
        db_.emplace(path, SQLite::OPEN_READONLY);
    } else if (!exists(wal)) {
        // No -wal: no connection is open and the file holds every commit.
        stamp_ = stamp_of(path);
        alone_ = true;
        db_.emplace(uri_of(path, "immutable=1"), read_only);
    } else if (exists(shm)) {
        // readonly_shm: the index is read, never written; SQLite reads the -wal itself when no
        // writer keeps the index up to date.
        db_.emplace(uri_of(path, "readonly_shm=1"), read_only);
    } else {
        std::string dir = (std::filesystem::temp_directory_path() / "ems-read-XXXXXX").string();
        if (!::mkdtemp(dir.data()))
            throw SQLite::Exception(path +
                                    ": no private copy could be made: " + std::strerror(errno));
        copy_dir_ = dir;
        const std::string copy = (std::filesystem::path(dir) / "ems.db").string();
        std::filesystem::copy_file(path, copy);
        std::filesystem::copy_file(wal, copy + "-wal");
        db_.emplace(copy, SQLite::OPEN_READWRITE);
    }
    db_->setBusyTimeout(busy_timeout_ms);
}

ReadOnlyDatabase::~ReadOnlyDatabase() {
    db_.reset();
    if (!copy_dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(copy_dir_, ec);
    }
}

bool ReadOnlyDatabase::still_valid() const {
    return !alone_ || (!exists(path_ + "-wal") && stamp_of(path_) == stamp_);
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

Records& Records::operator=(Records&& other) noexcept {
    if (this == &other)
        return *this;
    column_names = std::move(other.column_names);
    width_ = other.width_;
    keep_types_ = other.keep_types_;
    types_ = std::move(other.types_);
    other.types_.clear();
    narrow_limit_ = other.narrow_limit_;
    cells_ = std::exchange(other.cells_, 0);
    pages_ = std::move(other.pages_);
    other.pages_.clear();
    // The pages' buffers move with them, so the pointers into the page being filled stay valid.
    text_ = std::exchange(other.text_, nullptr);
    ends_ = std::exchange(other.ends_, nullptr);
    text_used_ = std::exchange(other.text_used_, 0);
    text_room_ = std::exchange(other.text_room_, 0);
    page_fill_ = std::exchange(other.page_fill_, 0);
    page_capacity_ = std::exchange(other.page_capacity_, 0);
    return *this;
}

std::vector<std::string> Records::row_texts(size_t row) const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(width_));
    for (int c = 0; c < width_; ++c)
        out.emplace_back(at(row, c));
    return out;
}

namespace {
template <class T> void grow_array(std::unique_ptr<T[]>& a, size_t used, size_t capacity) {
    auto bigger = std::make_unique_for_overwrite<T[]>(capacity);
    if (used > 0)
        std::memcpy(bigger.get(), a.get(), used * sizeof(T));
    a = std::move(bigger);
}
} // namespace

void Records::reserve_page(Page& page, size_t cells, size_t text_bytes) {
    if (cells > page.capacity) {
        grow_array(page.ends, page_fill_, cells);
        if (page.high)
            grow_array(page.high, page_fill_, cells);
        page.capacity = cells;
    }
    if (text_bytes > page.text_capacity) {
        grow_array(page.text, text_used_, text_bytes);
        page.text_capacity = text_bytes;
    }
}

void Records::add_cell_slowly(std::string_view value, bool null) {
    const size_t full = page_rows * static_cast<size_t>(std::max(width_, 1));
    if (pages_.empty() || page_fill_ == full) {
        // A new page, sized on the one before it: pages of one listing hold much the same text,
        // so it rarely grows. The first page starts small, since most results are a few rows.
        const bool first = pages_.empty();
        const size_t previous = text_used_;
        pages_.emplace_back();
        page_fill_ = 0;
        text_used_ = 0;
        reserve_page(pages_.back(), first ? std::min<size_t>(full, 256) : full,
                     std::max(first ? size_t{4096} : previous + previous / 8, value.size() + 1));
    }
    Page& page = pages_.back();
    const size_t end = text_used_ + value.size();
    reserve_page(
        page, page_fill_ < page.capacity ? page.capacity : std::min(full, page.capacity * 2),
        end <= page.text_capacity ? page.text_capacity : std::max(page.text_capacity * 2, end));
    if (!page.high && end > narrow_limit_) {
        page.high = std::make_unique<uint32_t[]>(page.capacity); // zeros: the cells before fit
    }
    if (!value.empty())
        std::memcpy(page.text.get() + text_used_, value.data(), value.size());
    page.ends[page_fill_] = static_cast<uint32_t>(end & low_mask) | (null ? null_bit : 0);
    if (page.high)
        page.high[page_fill_] = static_cast<uint32_t>(end >> 31);
    ++page_fill_;
    ++cells_;
    text_used_ = end;
    text_ = page.text.get();
    ends_ = page.ends.get();
    page_capacity_ = page.capacity;
    text_room_ = page.high ? 0 : std::min(page.text_capacity, narrow_limit_) - text_used_;
}

void Records::add_row(const std::vector<Value>& values) {
    for (int c = 0; c < width_; ++c) {
        if (static_cast<size_t>(c) < values.size() && values[static_cast<size_t>(c)])
            add_typed_cell(*values[static_cast<size_t>(c)], text_type);
        else
            add_typed_cell({}, null_type);
    }
}

void Records::clear() {
    const bool typed = keep_types_;
    *this = Records(width_, narrow_limit_);
    keep_types_ = typed;
}

namespace {

// A statement on the raw handle: listings read millions of cells, and the per-cell wrapper
// objects of the C++ API would cost more than the query itself.
struct RawStatement {
    sqlite3_stmt* stmt = nullptr;
    ~RawStatement() { sqlite3_finalize(stmt); }
};

// The one place where a result value becomes a cell: one type call per cell, then the value.
template <bool typed> void read_cell(sqlite3* handle, sqlite3_stmt* stmt, int c, Records& out) {
    const int type = sqlite3_column_type(stmt, c);
    auto add = [&](std::string_view value) {
        if constexpr (typed)
            out.add_typed_cell(value, type);
        else
            out.add_cell(value, type == SQLITE_NULL);
    };
    switch (type) {
    case SQLITE_NULL:
        add({});
        return;
    case SQLITE_FLOAT:
        // SQLite's own text keeps 15 digits (12345678901234.6) and writes 1.0e+16.
        add(number_text(sqlite3_column_double(stmt, c)));
        return;
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        if (!p) {
            // A value that is not NULL gives no text only when the conversion ran out of
            // memory; a zero-length blob also gives none, and is an empty text.
            if (sqlite3_errcode(handle) == SQLITE_NOMEM)
                throw SQLite::Exception(handle, SQLITE_NOMEM);
            add({});
            return;
        }
        add({p, static_cast<size_t>(sqlite3_column_bytes(stmt, c))});
        return;
    }
    }
}

} // namespace

Records query(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values,
              CellTypes types) {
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
    const bool typed = types == CellTypes::kept;
    if (typed)
        out.keep_types();
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        for (int c = 0; c < width; ++c) {
            if (typed)
                read_cell<true>(handle, st.stmt, c, out);
            else
                read_cell<false>(handle, st.stmt, c, out);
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

RowReader::RowReader(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values)
    : handle_(db.getHandle()) {
    int rc =
        sqlite3_prepare_v2(handle_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(handle_, rc);
    int i = 1;
    for (const auto& v : values) {
        rc = v ? sqlite3_bind_text(stmt_, i, v->data(), static_cast<int>(v->size()),
                                   SQLITE_TRANSIENT)
               : sqlite3_bind_null(stmt_, i);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            throw SQLite::Exception(handle_, rc);
        }
        ++i;
    }
}

RowReader::~RowReader() {
    sqlite3_finalize(stmt_);
}

bool RowReader::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(handle_, rc);
    return false;
}

bool RowReader::is_null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string_view RowReader::bytes(int column) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    if (!p) {
        // Only a NULL or a zero-length value gives no bytes, unless memory ran out.
        if (n == 0 && sqlite3_errcode(handle_) == SQLITE_NOMEM &&
            sqlite3_column_type(stmt_, column) != SQLITE_NULL)
            throw SQLite::Exception(handle_, SQLITE_NOMEM);
        return {};
    }
    return {p, static_cast<size_t>(n)};
}

Value RowReader::value(int column) const {
    if (is_null(column))
        return std::nullopt;
    return std::string(bytes(column));
}

std::int64_t RowReader::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

} // namespace ems
