#include "data/db.h"

#include "data/numtext.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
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

Records::~Records() = default;

Records& Records::operator=(Records&& other) noexcept {
    if (this == &other)
        return *this;
    column_names = std::move(other.column_names);
    width_ = other.width_;
    narrow_limit_ = other.narrow_limit_;
    keep_types_ = other.keep_types_;
    cells_ = std::exchange(other.cells_, 0);
    // The blocks and pages move with their buffers, so the place being written stays valid.
    pages_ = std::exchange(other.pages_, {});
    page_fill_ = std::exchange(other.page_fill_, 0);
    page_capacity_ = std::exchange(other.page_capacity_, 0);
    column_ = std::exchange(other.column_, 0);
    blocks_ = std::exchange(other.blocks_, {});
    slices_ = std::exchange(other.slices_, {});
    cursor_ = std::exchange(other.cursor_, nullptr);
    room_ = std::exchange(other.room_, 0);
    next_place_ = std::exchange(other.next_place_, 0);
    next_block_ = std::exchange(other.next_block_, 4096);
    seen_ = std::exchange(other.seen_, {});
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

// SQLite's numbers for the storage classes, by the code a stored value keeps.
constexpr int class_of_code[] = {SQLITE_TEXT, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_BLOB};

// Up to 8 bytes as one number.
uint64_t load(const char* at, size_t bytes) {
    uint64_t x = 0;
    std::memcpy(&x, at, bytes);
    return x;
}

// A hash of a cell's bytes: short values (most cells) in two overlapping loads.
uint64_t hash_of(std::string_view v, unsigned code) {
    constexpr uint64_t k1 = 0x9e3779b97f4a7c15ULL, k2 = 0xc2b2ae3d27d4eb4fULL;
    const char* p = v.data();
    const size_t n = v.size();
    uint64_t h = (n << 2 | code) * k1;
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 < n; i += 8) {
            h = (h ^ load(p + i, 8)) * k2;
            h ^= h >> 29;
        }
        h = (h ^ load(p + n - 8, 8)) * k2;
    } else if (n >= 4) {
        h = (h ^ (load(p, 4) << 32 | load(p + n - 4, 4))) * k2;
    } else if (n > 0) {
        h = (h ^ load(p, n)) * k2;
    }
    h ^= h >> 32;
    h *= k1;
    return h ^ (h >> 29);
}

// Copies a short value (most cells) with loads and stores that overlap within both ranges,
// rather than by a call per cell.
void copy_short(char* to, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
        const uint64_t a = load(from, 8), b = load(from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        const uint32_t a = static_cast<uint32_t>(load(from, 4));
        const uint32_t b = static_cast<uint32_t>(load(from + n - 4, 4));
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n != 0) {
        std::memcpy(to, from, n);
    }
}

// Whether two values hold the same bytes: short ones (most cells) compared in overlapping loads
// rather than by a call per cell.
bool same_bytes(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size())
        return false;
    if (n >= 8 && n <= 16)
        return load(a.data(), 8) == load(b.data(), 8) &&
               load(a.data() + n - 8, 8) == load(b.data() + n - 8, 8);
    if (n >= 4 && n < 8)
        return load(a.data(), 4) == load(b.data(), 4) &&
               load(a.data() + n - 4, 4) == load(b.data() + n - 4, 4);
    if (n < 4)
        return n == 0 || load(a.data(), n) == load(b.data(), n);
    return std::memcmp(a.data(), b.data(), n) == 0;
}

size_t head_size(uint64_t head) {
    size_t n = 1;
    while (head >= 0x80) {
        head >>= 7;
        ++n;
    }
    return n;
}

// A table of places keeps its places in the low 48 bits (256 TB of text) and 16 bits of the
// value's hash above them; an empty slot is 0, the place of the empty text, which no table holds.
constexpr int tag_shift = 48;
constexpr uint64_t place_mask = (uint64_t{1} << tag_shift) - 1;
// At most this many slots a column, half of them used: 512 KB, more than the distinct values of
// any column worth sharing.
constexpr size_t seen_slots_max = size_t{1} << 16;
// How many values a full table is asked for between two looks at how many it found.
constexpr size_t seen_check = 4096;

template <class T> void grow_array(std::unique_ptr<T[]>& a, size_t used, size_t capacity) {
    auto bigger = std::make_unique_for_overwrite<T[]>(capacity);
    if (used > 0)
        std::memcpy(bigger.get(), a.get(), used * sizeof(T));
    a = std::move(bigger);
}

} // namespace

int Records::type(size_t row, int col) const {
    const Page& page = pages_[row / page_rows];
    const size_t idx = cell_index(row, col);
    if (page.words[idx] & null_bit)
        return SQLITE_NULL;
    if (!keep_types_)
        return SQLITE_TEXT;
    return class_of_code[stored_at(place(page, idx)).code];
}

void Records::add_cell(std::string_view value, bool null) {
    add(value, text_code, null);
}

void Records::add_typed_cell(std::string_view value, int type) {
    unsigned code = text_code;
    if (keep_types_) {
        switch (type) {
        case SQLITE_INTEGER:
            code = integer_code;
            break;
        case SQLITE_FLOAT:
            code = float_code;
            break;
        case SQLITE_BLOB:
            code = blob_code;
            break;
        default:
            break;
        }
    }
    add(value, code, type == SQLITE_NULL);
}

void Records::make_room() {
    const size_t full = page_rows * static_cast<size_t>(std::max(width_, 1));
    if (pages_.empty() || page_fill_ == full) {
        // The first page starts small, since most results are a few rows; later ones are whole
        // (their words are written only as cells come).
        const bool first = pages_.empty();
        Page page;
        page.capacity = first ? std::min<size_t>(full, 256) : full;
        page.words = std::make_unique_for_overwrite<uint32_t[]>(page.capacity);
        pages_.push_back(std::move(page));
        page_fill_ = 0;
    } else {
        Page& page = pages_.back();
        const size_t bigger = std::min(full, page.capacity * 2);
        grow_array(page.words, page_fill_, bigger);
        if (page.high)
            grow_array(page.high, page_fill_, bigger);
        page.capacity = bigger;
    }
    page_capacity_ = pages_.back().capacity;
}

void Records::add(std::string_view value, unsigned code, bool null) {
    if (page_fill_ == page_capacity_)
        make_room();
    Page& page = pages_.back();
    uint32_t word = null_bit;
    if (!null) {
        const uint64_t at = store(value, code);
        if (at > narrow_limit_ && !page.high)
            page.high = std::make_unique<uint32_t[]>(page.capacity); // zeros: the cells before fit
        word = static_cast<uint32_t>(at & low_mask);
        if (page.high)
            page.high[page_fill_] = static_cast<uint32_t>(at >> 31);
    } else if (page.high) {
        page.high[page_fill_] = 0;
    }
    page.words[page_fill_++] = word;
    ++cells_;
    if (++column_ >= width_)
        column_ = 0;
}

uint64_t Records::store(std::string_view value, unsigned code) {
    if (blocks_.empty()) {
        // The text begins with the empty text, which every empty cell shares.
        start_block(1);
        *cursor_++ = 0;
        --room_;
        next_place_ = 1;
    }
    if (value.empty() && code == text_code)
        return 0;
    if (seen_.empty())
        seen_.resize(static_cast<size_t>(std::max(width_, 1)));
    Seen& seen = seen_[static_cast<size_t>(column_)];
    if (seen.off)
        return append(value, code);
    if (!seen.table) {
        seen.table = std::make_unique<uint64_t[]>(64);
        seen.mask = 63;
    }
    const uint64_t h = hash_of(value, code);
    const uint64_t tag = h >> tag_shift;
    size_t i = static_cast<size_t>(h) & seen.mask;
    uint64_t at = 0;
    for (uint64_t entry; (entry = seen.table[i]) != 0; i = (i + 1) & seen.mask) {
        if (entry >> tag_shift != tag)
            continue;
        const Stored found = stored_at(entry & place_mask);
        if (found.code == code && same_bytes(found.bytes, value)) {
            at = entry & place_mask;
            break;
        }
    }
    if (seen.used < seen_slots_max / 2) {
        if (at != 0)
            return at;
        at = append(value, code);
        seen.table[i] = at | tag << tag_shift;
        if (++seen.used * 2 > seen.mask + 1 && seen.mask + 1 < seen_slots_max)
            grow(seen);
        return at;
    }
    // A full table that finds few of the values asked of it (a column of distinct numbers)
    // costs more than it saves: the column is then stored as it comes.
    seen.found += at != 0;
    if (++seen.looked == seen_check) {
        if (seen.found * 2 < seen.looked) {
            seen.table.reset();
            seen.off = true;
        }
        seen.looked = seen.found = 0;
    }
    return at != 0 ? at : append(value, code);
}

void Records::grow(Seen& seen) {
    const size_t count = (seen.mask + 1) * 2;
    auto bigger = std::make_unique<uint64_t[]>(count);
    for (size_t i = 0; i <= seen.mask; ++i) {
        const uint64_t entry = seen.table[i];
        if (entry == 0)
            continue;
        const Stored s = stored_at(entry & place_mask);
        size_t j = static_cast<size_t>(hash_of(s.bytes, s.code)) & (count - 1);
        while (bigger[j] != 0)
            j = (j + 1) & (count - 1);
        bigger[j] = entry;
    }
    seen.table = std::move(bigger);
    seen.mask = count - 1;
}

uint64_t Records::append(std::string_view value, unsigned code) {
    const size_t n = value.size();
    const uint64_t at = next_place_;
    if (n < 32 && n < room_) {
        // Most cells: a head of one byte, and bytes copied inline.
        *cursor_ = static_cast<char>(n << 2 | code);
        copy_short(cursor_ + 1, value.data(), n);
        cursor_ += n + 1;
        room_ -= n + 1;
        next_place_ += n + 1;
        return at;
    }
    const uint64_t head = static_cast<uint64_t>(n) << 2 | code;
    const size_t need = head_size(head) + n;
    if (need > room_)
        start_block(need);
    const uint64_t place = next_place_;
    uint64_t rest = head;
    for (; rest >= 0x80; rest >>= 7)
        *cursor_++ = static_cast<char>((rest & 0x7f) | 0x80);
    *cursor_++ = static_cast<char>(rest);
    if (n != 0)
        std::memcpy(cursor_, value.data(), n);
    cursor_ += n;
    room_ -= need;
    next_place_ += need;
    return place;
}

void Records::start_block(size_t need) {
    // A block begins on a slice of its own; blocks grow from a few kilobytes to a slice, and a
    // larger value has a block of just its size. The untouched end of a block costs no memory.
    const size_t size = std::max<size_t>(need, next_block_);
    next_block_ = std::min<size_t>(next_block_ * 4, slice_size);
    if (slices_.size() + (size + slice_size - 1) / slice_size > (place_mask >> slice_bits))
        throw std::length_error("a result's text passes 256 TB");
    auto block = std::make_unique_for_overwrite<char[]>(size);
    next_place_ = static_cast<uint64_t>(slices_.size()) << slice_bits;
    for (size_t offset = 0; offset < size; offset += slice_size)
        slices_.push_back(block.get() + offset);
    cursor_ = block.get();
    room_ = size;
    blocks_.push_back(std::move(block));
}

void Records::add_row(const std::vector<Value>& values) {
    for (int c = 0; c < width_; ++c) {
        if (static_cast<size_t>(c) < values.size() && values[static_cast<size_t>(c)])
            add_typed_cell(*values[static_cast<size_t>(c)], SQLITE_TEXT);
        else
            add_typed_cell({}, SQLITE_NULL);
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
    out.end_filling();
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
