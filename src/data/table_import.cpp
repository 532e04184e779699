#include "data/table_import.h"

#include "data/audit.h"
#include "data/sha256.h"
#include "data/visible_text.h"

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <array>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace ems {

namespace {

// Rows between two reports of progress.
constexpr size_t rows_per_report = 4096;

// The debugging echoes: text gathered in a large buffer and handed to the stream in big pieces,
// never line by line, so that a million rows cost little more than their bytes.
class Echo {
public:
    explicit Echo(std::ostream& out) : out_(out) { buf_.reserve(capacity); }
    ~Echo() { flush(); }
    Echo(const Echo&) = delete;
    Echo& operator=(const Echo&) = delete;

    void begin_row(char open) {
        buf_ += open;
        first_ = true;
    }
    void end_row(char close) {
        buf_ += close;
        buf_ += '\n';
        if (buf_.size() >= capacity)
            flush();
    }
    void none() {
        separate();
        buf_ += "None";
    }
    void number(std::string_view digits) {
        separate();
        buf_ += digits;
    }
    // A text value as Python's repr() writes one, in single quotes.
    void text(std::string_view v) {
        separate();
        buf_ += '\'';
        size_t plain = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const auto c = static_cast<unsigned char>(v[i]);
            if (!needs_escape[c])
                continue;
            buf_.append(v.data() + plain, i - plain);
            plain = i + 1;
            switch (c) {
            case '\\':
                buf_ += "\\\\";
                break;
            case '\'':
                buf_ += "\\'";
                break;
            case '\n':
                buf_ += "\\n";
                break;
            case '\r':
                buf_ += "\\r";
                break;
            case '\t':
                buf_ += "\\t";
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char esc[] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
                buf_.append(esc, sizeof esc);
            }
            }
        }
        buf_.append(v.data() + plain, v.size() - plain);
        buf_ += '\'';
    }
    void flush() {
        if (!buf_.empty())
            out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        buf_.clear();
        out_.flush();
    }

private:
    static constexpr size_t capacity = size_t{1} << 20;
    static constexpr std::array<bool, 256> needs_escape = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 0x20; ++c)
            t[static_cast<size_t>(c)] = true;
        t[0x7f] = true;
        t['\\'] = true;
        t['\''] = true;
        return t;
    }();
    void separate() {
        if (!first_)
            buf_ += ", ";
        first_ = false;
    }
    std::ostream& out_;
    std::string buf_;
    bool first_ = true;
};

// A statement on the raw handle: a million rows are bound from the file's bytes without a copy
// and read back cell by cell, which the C++ wrapper does not offer.
class RawStatement {
public:
    RawStatement(SQLite::Database& db, const std::string& sql) : db_(db.getHandle()) {
        check(sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr));
    }
    ~RawStatement() { sqlite3_finalize(st_); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    sqlite3_stmt* get() const { return st_; }
    void check(int rc) const {
        if (rc != SQLITE_OK)
            throw SQLite::Exception(db_, rc);
    }
    // One step; true while it gives a row.
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw SQLite::Exception(db_, rc);
        return false;
    }
    void reset() { sqlite3_reset(st_); }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Maps the progress of one stage onto its share [from, to) of the whole, in thousandths.
ProgressFn stage(const ProgressFn& progress, std::uint64_t from, std::uint64_t to) {
    if (!progress)
        return {};
    return [&progress, from, to](std::uint64_t done, std::uint64_t total) {
        progress(total == 0 ? to : from + (to - from) * std::min(done, total) / total, 1000);
    };
}

// The echoes are written on a thread of their own while the rows are stored: formatting a
// million rows costs about as much as reading them back. Jobs run in the order they are given.
class EchoWriter {
public:
    using Job = std::function<void(Echo&)>;

    explicit EchoWriter(std::ostream& out) : echo_(out), thread_([this] { run(); }) {}
    // Also after a failure, every job handed over is written and the stream flushed: what was
    // echoed before the failure is echoed whole.
    ~EchoWriter() {
        {
            std::lock_guard lock(m_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    EchoWriter(const EchoWriter&) = delete;
    EchoWriter& operator=(const EchoWriter&) = delete;

    // Hands over a job; waits while many are waiting already, so the raw rows of the table
    // read back never pile up.
    void post(Job job) {
        std::unique_lock lock(m_);
        changed_.wait(lock, [this] { return jobs_.size() < max_waiting; });
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }
    // Waits until every job is written and the stream flushed.
    void finish() {
        std::unique_lock lock(m_);
        closing_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_; });
    }

private:
    static constexpr size_t max_waiting = 8;

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_);
                changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
                if (jobs_.empty())
                    break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                changed_.notify_all();
            }
            job(echo_);
        }
        echo_.flush();
        std::lock_guard lock(m_);
        done_ = true;
        jobs_.clear();
        changed_.notify_all();
    }

    Echo echo_;
    mutable std::mutex m_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool closing_ = false;
    bool done_ = false;
    std::thread thread_;
};

// The rows read from the file, in insert order: the first echo.
void echo_rows(EchoWriter& writer, const csv::Table& file, const std::vector<size_t>& positions) {
    writer.post([&file, &positions](Echo& echo) {
        for (size_t r = 0; r < file.row_count(); ++r) {
            echo.begin_row('[');
            for (size_t pos : positions) {
                if (auto v = file.value(r, pos))
                    echo.text(*v);
                else
                    echo.none();
            }
            echo.end_row(']');
        }
    });
}

// The whole table read back: the second echo. This thread reads the cells into blocks of raw
// bytes (a kind byte, then a length and the bytes), the writer formats them.
void echo_table(SQLite::Database& db, const char* table, EchoWriter& writer,
                const ProgressFn& progress, size_t expected_rows) {
    enum : char { null_cell, number_cell, text_cell };
    RawStatement all(db, std::string("select * from ") + table);
    sqlite3_stmt* st = all.get();
    const int width = sqlite3_column_count(st);
    constexpr size_t block_size = size_t{1} << 20;
    std::string block(block_size, '\0');
    size_t used = 0;
    auto hand_over = [&] {
        block.resize(used);
        writer.post([width, cells = std::move(block)](Echo& echo) {
            const char* p = cells.data();
            const char* const end = p + cells.size();
            while (p < end) {
                echo.begin_row('(');
                for (int c = 0; c < width; ++c) {
                    const char kind = *p++;
                    if (kind == null_cell) {
                        echo.none();
                        continue;
                    }
                    uint32_t len;
                    std::memcpy(&len, p, sizeof len);
                    p += sizeof len;
                    if (kind == number_cell)
                        echo.number(std::string_view(p, len));
                    else
                        echo.text(std::string_view(p, len));
                    p += len;
                }
                echo.end_row(')');
            }
        });
        block = std::string(block_size, '\0');
        used = 0;
    };
    size_t n = 0;
    // The connection's own (recursive) lock, held across the loop: each cell's call then takes
    // it again without the cost of an atomic operation.
    struct HoldLock {
        sqlite3_mutex* m;
        explicit HoldLock(sqlite3_mutex* mutex) : m(mutex) { sqlite3_mutex_enter(m); }
        ~HoldLock() { sqlite3_mutex_leave(m); }
    } hold(sqlite3_db_mutex(db.getHandle()));
    auto put = [&](char kind, const char* bytes, uint32_t len) {
        if (used + 1 + sizeof len + len > block.size())
            block.resize(std::max(block.size() * 2, used + 1 + sizeof len + len));
        char* out = block.data() + used;
        *out++ = kind;
        std::memcpy(out, &len, sizeof len);
        if (len)
            std::memcpy(out + sizeof len, bytes, len);
        used += 1 + sizeof len + len;
    };
    while (all.step()) {
        for (int c = 0; c < width; ++c) {
            // One call per cell: the value is used on this thread only, before the next step.
            sqlite3_value* v = sqlite3_column_value(st, c);
            const int type = sqlite3_value_type(v);
            if (type == SQLITE_NULL) {
                if (used == block.size())
                    block.resize(block.size() * 2);
                block[used++] = null_cell;
            } else if (type == SQLITE_INTEGER) {
                // The digits that SQLite would write, without its conversion of the value.
                char digits[24];
                const char* const end =
                    std::to_chars(digits, digits + sizeof digits, sqlite3_value_int64(v)).ptr;
                put(number_cell, digits, static_cast<uint32_t>(end - digits));
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                // Only a failed conversion gives no pointer for a value that is not NULL.
                if (!text)
                    throw std::runtime_error("out of memory");
                put(type == SQLITE_FLOAT ? number_cell : text_cell, text,
                    static_cast<uint32_t>(sqlite3_value_bytes(v)));
            }
        }
        // Blocks end after a whole row: the writer formats them row by row.
        if (used >= block_size - block_size / 8)
            hand_over();
        if (progress && ++n % rows_per_report == 0)
            progress(n, expected_rows);
    }
    if (used > 0)
        hand_over();
}

} // namespace

const std::vector<ImportColumn>& shared_import_columns() {
    static const std::vector<ImportColumn> columns = {
        {"employeecode", "e_id"},
        {"designation", "designation"},
        {"name", "name"},
        {"sex", "gender"},
        {"datejoin", "doj"},
        {"ic", "proof_id"},
        {"address", "address"},
        {"monthlysalary", "basic_salary"},
        {"allowance", "convence"},
        {"epfno", "epfno"},
        {"epf_employee", "epf"},
        {"epf_employer", "epfempr"},
        {"itaxno", "itaxno"},
        {"itax_deduction", "itax"},
        {"socsono", "soscono"},
        {"socso_employee", "socso"},
        {"socso_employer", "socsoempr"},
        {"sip_employee", "sip"},
        {"sip_employer", "sipempr"},
        {"deduction", "deduction"},
        {"dateterminated", "date_resigned"},
    };
    return columns;
}

bool table_has_rows(SQLite::Database& db, const char* table) {
    SQLite::Statement one(db, std::string("select 1 from ") + table + " limit 1");
    return one.executeStep();
}

std::vector<size_t> import_positions(const csv::Table& file, const TableImport& spec) {
    std::vector<size_t> out;
    out.reserve(spec.columns.size());
    for (const auto& c : spec.columns) {
        auto pos = file.column(c.header);
        if (!pos) {
            if (file.row_count() > 0)
                throw MissingColumn(c.header);
            return {};
        }
        out.push_back(*pos);
    }
    return out;
}

std::string import_insert_sql(const TableImport& spec) {
    std::string names, marks;
    for (const auto& c : spec.columns) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += c.column;
        marks += '?';
    }
    return std::string("insert into ") + spec.table + " (" + names + ") values (" + marks + ")";
}

namespace {

// Before anything is written: the first code that holds a control character, by its data row.
void refuse_control_in_codes(const csv::Table& file, const TableImport& spec,
                             const std::vector<size_t>& positions) {
    if (!spec.code_column)
        return;
    for (size_t i = 0; i < spec.columns.size() && i < positions.size(); ++i) {
        if (std::string_view(spec.columns[i].column) != spec.code_column)
            continue;
        for (size_t r = 0; r < file.row_count(); ++r) {
            const std::optional<std::string_view> v = file.value(r, positions[i]);
            if (v && holds_control_character(*v))
                throw std::runtime_error(
                    "The " + std::string(spec.columns[i].header) + " of data row " +
                    std::to_string(r + 1) + " (\"" + visible_text(*v) +
                    "\") holds a control character such as a line break or a tab; mend it in "
                    "the file. Nothing was imported.");
        }
    }
}

constexpr size_t rows_to_checkpoint = 10000;
} // namespace

ImportOutcome import_csv(SQLite::Database& db, const TableImport& spec, const std::string& path,
                         std::ostream& echo_stream, const ProgressFn& progress,
                         const ImportRecord& record) {
    const csv::Table file = csv::read_file(path, stage(progress, 0, 300));
    const std::vector<size_t> positions = import_positions(file, spec);
    const size_t rows = file.row_count();
    refuse_control_in_codes(file, spec, positions);

    EchoWriter writer(echo_stream);
    echo_rows(writer, file, positions);

    // The write lock is taken before the table is looked at again: another copy of the program
    // may have filled it while the file was chosen and read.
    audit::Action tx(db, record.session, record.action);
    if (table_has_rows(db, spec.table))
        return {true, 0};
    for (const char* beside : spec.records_beside)
        if (!query(db, "select 1 from sqlite_master where type = 'table' and name = ?1",
                   {std::string(beside)})
                 .empty())
            execute(db, std::string("delete from \"") + beside + "\"");
    RawStatement insert(db, import_insert_sql(spec));
    sqlite3_stmt* st = insert.get();
    const ProgressFn p = stage(progress, 300, 850);
    for (size_t r = 0; r < rows; ++r) {
        int i = 1;
        for (size_t pos : positions) {
            const std::optional<std::string_view> v = file.value(r, pos);
            if (v && v->size() > static_cast<size_t>(INT_MAX))
                throw std::length_error("A value of the file is too long to be stored");
            // The file's bytes outlive the statement's use of them: bound without a copy.
            insert.check(
                v ? sqlite3_bind_text(st, i, v->data(), static_cast<int>(v->size()), SQLITE_STATIC)
                  : sqlite3_bind_null(st, i));
            ++i;
        }
        insert.step();
        insert.reset();
        if (p && (r + 1) % rows_per_report == 0)
            p(r + 1, rows);
    }
    echo_table(db, spec.table, writer, stage(progress, 850, 1000), rows);
    writer.finish();
    tx.add({spec.table,
            {{"file", path}},
            std::nullopt,
            audit::Fields{{"size", std::to_string(std::filesystem::file_size(path))},
                          {"sha256", file_sha256_hex(path)},
                          {"rows", std::to_string(rows)}}});
    tx.commit();
    // Many rows are many pages in the -wal file: copied into the database now, while the
    // window still shows the import, rather than by whichever Save comes next.
    if (rows >= rows_to_checkpoint)
        checkpoint(db, Checkpoint::passive);
    if (progress)
        progress(1000, 1000);
    return {false, rows};
}

} // namespace ems
