#pragma once
// The CSV reader of the two imports. It reads UTF-8 text in the common RFC 4180 form and gives
// the values that Python's csv.DictReader (default dialect) gives for the same file wherever that
// reader succeeds, its lenient cases included:
//   - a quote inside an unquoted field is an ordinary character (5" screen);
//   - a field that starts with a blank is unquoted, quotes and all ( "q" );
//   - text after a closing quote continues the field unquoted ("abc"def is abcdef).
// A line end is CR, LF or CRLF, also inside a quoted field, where it is kept as it stands. Blanks
// are never trimmed. A line holding nothing is skipped; a line of commas is a row of empty texts.
// The one departure: a quoted field still open at the end of the file is a failure naming the
// line where it began, where Python would quietly take the rest of the file as its value.
//
// The file is parsed as it is read, in place in one arena of the file's size, addressed by 32-bit
// offsets: a row costs its text and four bytes per field, with no string object per cell and no
// second copy of the file. Fields beyond the header are not kept.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ems {

// Told how far a long piece of work has come: `done` of `total` units.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

namespace csv {

// A file that cannot be read as CSV text; the text says why, and where when it can.
class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
struct FreeBytes {
    void operator()(char* p) const noexcept;
};
} // namespace detail

class Table {
public:
    // The header's names, as they stand (a byte-order mark stays part of the first).
    const std::vector<std::string>& header() const { return header_; }
    // Data rows, blank lines not counted.
    size_t row_count() const { return row_first_.empty() ? 0 : row_first_.size() - 1; }

    // The position of the header name, matched exactly; a name that occurs twice gives its
    // last position, whose value a dictionary of the row would hold.
    std::optional<size_t> column(std::string_view name) const;

    // The value of a field; none (NULL) when the row is shorter than the header.
    std::optional<std::string_view> value(size_t row, size_t column) const {
        const uint32_t first = row_first_[row];
        const uint32_t n = row_first_[row + 1] - first;
        if (column >= n)
            return std::nullopt;
        const uint32_t idx = first + static_cast<uint32_t>(column);
        const uint32_t begin = idx == 0 ? 0 : ends_[idx - 1];
        return std::string_view(arena_.get() + begin, ends_[idx] - begin);
    }
    // How many of the header's fields the row holds.
    size_t width(size_t row) const { return row_first_[row + 1] - row_first_[row]; }

    // Bytes held for the values (for the benchmark's account of memory).
    size_t arena_bytes() const { return arena_used_; }

private:
    friend class Parser;
    std::vector<std::string> header_;
    std::unique_ptr<char, detail::FreeBytes> arena_;
    size_t arena_used_ = 0;
    std::vector<uint32_t> ends_;      // end offset in the arena of each kept field
    std::vector<uint32_t> row_first_; // index in ends_ of each row's first field, then the end
};

// Parses CSV bytes: the header line, then the rows; each part of the text is checked for UTF-8
// before it is parsed, so that text that is not UTF-8 fails naming its line whatever else is
// wrong later in the file. Throws CsvError. `progress` hears of the bytes done now and then.
Table parse(std::string_view bytes, const ProgressFn& progress = {});
// The same, given to the parser `piece` bytes at a time as a file is read (for tests: the
// result never depends on the piece size).
Table parse_in_pieces(std::string_view bytes, size_t piece, const ProgressFn& progress = {});

// The reader's limit: a file of this size or more is refused (offsets are 32 bits).
inline constexpr std::uint64_t max_file_bytes = std::numeric_limits<std::uint32_t>::max();

// Told of the bytes read so far after each piece of the file (for tests that change the file
// while it is read).
using ReadHook = std::function<void(size_t bytes_read)>;

// Reads the file in pieces and parses each as it comes. Throws CsvError when the file cannot be
// read, is not a regular file, is over the reader's limit (refused before anything is read), or
// changes while it is read: a size or modification time other than at the start, or more or
// fewer bytes than its size.
Table read_file(const std::string& path, const ProgressFn& progress = {},
                const ReadHook& between_reads = {});
// The same with pieces of `piece` bytes (for tests).
Table read_file_in_pieces(const std::string& path, size_t piece, const ProgressFn& progress = {},
                          const ReadHook& between_reads = {});

// Line number (from 1) of the byte at `offset`, counting CR, LF and CRLF as one line end each.
size_t line_of(std::string_view bytes, size_t offset);

} // namespace csv
} // namespace ems
