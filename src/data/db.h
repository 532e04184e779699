#pragma once
// The connection rule: every action opens its own connection to ems.db in the working
// directory, binds every value, commits after its writes and releases the connection.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <cstring>
#include <memory>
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
// does, so the action's first statement fails naming the missing table. The connection must stay
// on the thread that opened it (it is opened without SQLite's per-connection mutex).
SQLite::Database open_db();

// How a tool opens a database file other than the working directory's ems.db.
enum class Access { read_only, read_write };

// Opens the database at `path` as open_db does its connection (never creating it): the busy
// timeout and the settings below.
SQLite::Database open_db_at(const std::string& path, Access access);

// What every connection sets: the busy timeout, and synchronous FULL, so that a transaction
// reported committed survives a power loss also in WAL mode (where NORMAL may lose the last).
void prepare_connection(SQLite::Database& db);

// A database file opened only to be read, so that nothing is written in or beside it: no
// -wal or -shm file made, none of another user's touched (a check run as someone else, a copy
// on a read-only disk). A file in the rollback-journal mode is opened read-only; one in WAL mode
// is read through its -wal and -shm files without writing them when both are there, and alone
// (immutable) when it has no -wal, which then holds nothing the file lacks. A -wal file without
// its -shm is left by a crash: both are read from a private copy, where SQLite may recover.
class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const std::string& path);
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;
    ~ReadOnlyDatabase();

    SQLite::Database& db() { return *db_; }
    // False when the file was read alone and a program has since begun writing it (its -wal
    // appeared, or the file changed): what was read may mix two moments; read it again.
    bool still_valid() const;

private:
    std::string path_;
    std::string copy_dir_; // the private copy's directory, when one was made
    bool alone_ = false;
    struct Stamp {
        long long size = -1, mtime_ns = -1, inode = -1;
        bool operator==(const Stamp&) const = default;
    } stamp_;
    static Stamp stamp_of(const std::string& path);
    std::optional<SQLite::Database> db_;
};

// Runs `read` (a function of SQLite::Database&) on a ReadOnlyDatabase of `path` until it has
// read one state of the file: again, three times at most in all, when a program began writing
// a file that was read alone; an SQLite error of such a read (a page changed under it) is then
// no fault of the file either. Gives what `read` gives.
template <class F> auto read_database(const std::string& path, F&& read) {
    for (int attempt = 1;; ++attempt) {
        ReadOnlyDatabase file(path);
        try {
            auto result = read(file.db());
            if (file.still_valid() || attempt == 3)
                return result;
        } catch (const SQLite::Exception&) {
            if (file.still_valid() || attempt == 3)
                throw;
        }
    }
}

// Whether the database file at `path` is marked for WAL mode in its header (false when it
// cannot be read).
bool in_wal_mode(const std::string& path);

// How far a checkpoint goes: `passive` copies what no reader needs without waiting for anyone;
// `truncate` waits (busy timeout) for the readers, copies every frame and empties the -wal
// file, so that no older copy of a page outlives the write that replaced it (secure_delete).
enum class Checkpoint { passive, truncate };

// Checkpoints a database in WAL mode; nothing in the rollback-journal mode. Gives whether every
// frame was copied (false when a reader or writer kept some back).
bool checkpoint(SQLite::Database& db, Checkpoint mode);
// The same on a connection of its own to the working directory's ems.db, waiting at most `wait`
// for readers and writers. Never throws: a checkpoint that cannot run now is done by a later one.
bool checkpoint_db(Checkpoint mode, int wait_ms = busy_timeout_ms) noexcept;

// Binds values to ?1..?n in order.
void bind_all(SQLite::Statement& stmt, const std::vector<Value>& values);

// A result set kept compactly. Each cell is one 32-bit word in pages of a fixed number of rows:
// the NULL flag, or where its value lies in the result's text. The text holds a value with its
// length and storage class in front of it, and a value its column already holds (a name, an
// amount, an employee's numbers on each of their payslips) is not written again: its cells refer
// to the one copy. So a listing of a million rows costs about its words and its distinct text.
// Written text never moves: a view of a cell stays valid while the result lives.
class Records {
public:
    Records() = default;
    explicit Records(int width) : width_(width) {}
    // For tests: cells keep wide references once the text passes `narrow_limit` bytes.
    Records(int width, size_t narrow_limit) : width_(width), narrow_limit_(narrow_limit) {}
    Records(Records&& other) noexcept { *this = std::move(other); }
    Records& operator=(Records&& other) noexcept;
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records();

    int width() const { return width_; }
    size_t size() const { return width_ == 0 ? 0 : cells_ / static_cast<size_t>(width_); }
    bool empty() const { return size() == 0; }

    std::string_view at(size_t row, int col) const {
        const Page& page = pages_[row / page_rows];
        const size_t idx = cell_index(row, col);
        if (page.words[idx] & null_bit)
            return {};
        return stored_at(place(page, idx)).bytes;
    }
    bool is_null(size_t row, int col) const {
        return (pages_[row / page_rows].words[cell_index(row, col)] & null_bit) != 0;
    }
    std::string text(size_t row, int col) const { return std::string(at(row, col)); }
    // The cell's storage class (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or
    // SQLITE_NULL) when the result keeps them (query() with CellTypes::kept); otherwise
    // SQLITE_NULL or SQLITE_TEXT.
    int type(size_t row, int col) const;
    bool keeps_types() const { return keep_types_; }
    // From now on each cell's storage class is kept with its value (only before the first cell).
    void keep_types() { keep_types_ = true; }
    // Appends one cell of the given storage class (a kept result).
    void add_typed_cell(std::string_view value, int type);
    std::vector<std::string> row_texts(size_t row) const;

    // Appends one cell; a row is complete after width() cells. A NULL cell keeps no text.
    void add_cell(std::string_view value, bool null = false);
    void add_row(const std::vector<Value>& values);
    // Lets go of what only finding repeats needs (up to half a megabyte a column), once the
    // cells are in; a cell added later is shared only with those added after it.
    void end_filling() { seen_.clear(); }
    void clear();

    std::vector<std::string> column_names;

    // Rows per page: large enough that the per-page cost vanishes, small enough that a page
    // of a wide table stays a few hundred kilobytes.
    static constexpr size_t page_rows = 4096;

private:
    // How a stored value's class is written in the two low bits of its length.
    enum Code : unsigned { text_code = 0, integer_code = 1, float_code = 2, blob_code = 3 };
    // A cell's word: the NULL flag in the top bit, below it the low 31 bits of the place of its
    // value in the text; a page whose cells refer past 2 GB keeps the higher bits beside them.
    static constexpr uint32_t null_bit = uint32_t{1} << 31;
    static constexpr uint32_t low_mask = null_bit - 1;
    struct Page {
        std::unique_ptr<uint32_t[]> words;
        std::unique_ptr<uint32_t[]> high; // the places' bits above 31, in a wide page only
        size_t capacity = 0;              // cells
    };
    // The text is addressed in slices of 1 MB, each a pointer into one of the blocks that hold
    // it; a block of several slices is contiguous, so a value never has to be split.
    static constexpr int slice_bits = 20;
    static constexpr uint64_t slice_size = uint64_t{1} << slice_bits;
    struct Stored {
        std::string_view bytes;
        unsigned code;
    };
    // The value at `place`: a little-endian base-128 head of (length << 2 | class), then the
    // bytes.
    Stored stored_at(uint64_t place) const {
        const auto* p = reinterpret_cast<const unsigned char*>(slices_[place >> slice_bits] +
                                                               (place & (slice_size - 1)));
        unsigned char b = *p++;
        uint64_t head = b & 0x7f;
        for (int shift = 7; b & 0x80; shift += 7) {
            b = *p++;
            head |= static_cast<uint64_t>(b & 0x7f) << shift;
        }
        return {{reinterpret_cast<const char*>(p), static_cast<size_t>(head >> 2)},
                static_cast<unsigned>(head & 3)};
    }
    size_t cell_index(size_t row, int col) const {
        return (row % page_rows) * static_cast<size_t>(width_) + static_cast<size_t>(col);
    }
    static uint64_t place(const Page& page, size_t idx) {
        uint64_t v = page.words[idx] & low_mask;
        if (page.high)
            v |= static_cast<uint64_t>(page.high[idx]) << 31;
        return v;
    }
    void add(std::string_view value, unsigned code, bool null);
    uint64_t store(std::string_view value, unsigned code);
    uint64_t append(std::string_view value, unsigned code);
    void start_block(size_t need);
    void make_room(); // for the next cell: a new page, or a larger first page

    int width_ = 0;
    size_t narrow_limit_ = low_mask;
    bool keep_types_ = false;
    size_t cells_ = 0;
    std::vector<Page> pages_;
    size_t page_fill_ = 0;     // cells in the last page
    size_t page_capacity_ = 0; // cells it has room for
    int column_ = 0;           // the next cell's column

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<char*> slices_;
    char* cursor_ = nullptr; // where the next value is written, with `room_` bytes after it
    size_t room_ = 0;
    uint64_t next_place_ = 0;
    size_t next_block_ = 4096;

    // Per column, the values already stored, for finding a repeat: an open-addressed table of
    // places, each with 16 bits of its hash above them. Only a help while filling: a full
    // table takes no more values, and one that then finds too few is dropped.
    struct Seen {
        std::unique_ptr<uint64_t[]> table;
        size_t mask = 0, used = 0;
        size_t looked = 0, found = 0; // since the table was full, or last counted
        bool off = false;
    };
    std::vector<Seen> seen_;
    void grow(Seen& seen);
};

// Whether a result keeps each cell's storage class: windows that write a loaded row back, or
// find it again, need it to bind the values as they were read.
enum class CellTypes { dropped, kept };

// Prepares, binds and runs a statement to its end and keeps every row. Each cell is its value as
// text: NULL kept apart from the empty text, a REAL as number text (the shortest form that reads
// back as the same double: 12345678901234.56, 1e+16, 1000.0, inf), any other value as SQLite
// writes it. Running out of memory while a value is turned into text is a failure.
Records query(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values = {},
              CellTypes types = CellTypes::dropped);

// Runs a statement that returns no rows; gives the number of rows changed.
int execute(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values = {});

// A statement stepped row by row on the raw handle, for the jobs that read a whole year's rows
// into their own records: the C++ API's per-cell objects cost more than the read. Failures
// throw SQLite::Exception in SQLite's own words.
class RowReader {
public:
    RowReader(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;
    // The next row; false at the end.
    bool step();
    bool is_null(int column) const;
    // The cell's bytes as SQLite gives them (a number as SQLite writes it); empty for NULL.
    std::string_view bytes(int column) const;
    Value value(int column) const; // NULL as nothing
    std::int64_t integer(int column) const;

private:
    ::sqlite3* handle_;
    ::sqlite3_stmt* stmt_ = nullptr;
};

} // namespace ems
