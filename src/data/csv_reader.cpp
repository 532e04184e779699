#include "data/csv_reader.h"

#include <QByteArrayView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string.h> // memrchr

namespace ems::csv {

void detail::FreeBytes::operator()(char* p) const noexcept {
    std::free(p);
}

std::optional<size_t> Table::column(std::string_view name) const {
    for (size_t i = header_.size(); i-- > 0;)
        if (header_[i] == name)
            return i;
    return std::nullopt;
}

size_t line_of(std::string_view bytes, size_t offset) {
    size_t line = 1;
    const size_t n = std::min(offset, bytes.size());
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\n')
            ++line;
        else if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            ++line;
    }
    return line;
}

namespace {

// A file is read in pieces of this size.
constexpr size_t read_piece = size_t{8} << 20;

// Progress is told of every so many bytes.
constexpr size_t report_every = size_t{1} << 20;
// The UTF-8 check runs in pieces of about this size, each ending after a line feed.
constexpr size_t check_piece = size_t{4} << 20;

char* allocate(size_t n) {
    char* p = static_cast<char*>(std::malloc(n == 0 ? 1 : n));
    if (!p)
        throw CsvError("The file is too large to be read into memory");
    return p;
}

bool valid_utf8(const char* p, size_t n) {
    return QByteArrayView(p, static_cast<qsizetype>(n)).isValidUtf8();
}

// `piece` is the original text of a part of the file that begins after `lines_before` line
// ends; the part's bytes from `from` to `to` fail the check.
[[noreturn]] void not_utf8(std::string_view piece, size_t lines_before, size_t from, size_t to) {
    // A line end is ASCII and never part of a longer character, so each line can be checked
    // on its own to find the first one at fault.
    size_t start = from;
    for (size_t i = from; i <= to; ++i) {
        if (i == to || piece[i] == '\n' || piece[i] == '\r') {
            if (!valid_utf8(piece.data() + start, i - start))
                break;
            start = i + 1;
        }
    }
    throw CsvError("The file is not UTF-8 text: line " +
                   std::to_string(lines_before + line_of(piece, std::min(start, to))) +
                   " holds bytes that are not UTF-8");
}

// Line ends (CR, LF, CRLF) in a part of the file that ends after a line feed or at the end.
size_t count_line_ends(const char* p, size_t n) {
    size_t lines = static_cast<size_t>(std::count(p, p + n, '\n'));
    for (const char* cr = p;
         (cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<size_t>(p + n - cr))));) {
        ++cr;
        lines += cr == p + n || *cr != '\n';
    }
    return lines;
}

// Bytes that end an unquoted field.
constexpr std::array<bool, 256> ends_field = [] {
    std::array<bool, 256> t{};
    t[static_cast<unsigned char>(',')] = true;
    t[static_cast<unsigned char>('\r')] = true;
    t[static_cast<unsigned char>('\n')] = true;
    return t;
}();

// Fields and line ends in the first part of the file, scaled to the whole: enough room is
// reserved at once instead of growing (and briefly doubling) the offset tables.
std::pair<size_t, size_t> estimate_counts(std::string_view s, size_t total) {
    const size_t sample = std::min<size_t>(s.size(), 256 * 1024);
    size_t fields = 0, lines = 0;
    for (size_t i = 0; i < sample; ++i) {
        const char c = s[i];
        fields += c == ',' || c == '\n' || c == '\r';
        lines += c == '\n' || (c == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'));
    }
    if (sample == 0)
        return {0, 0};
    // A start unlike the rest (a long run of commas) must not reserve far more than needed:
    // beyond the cap the tables grow as they fill.
    const double scale = static_cast<double>(total) / static_cast<double>(sample) * 1.05;
    const size_t cap = total / 4 + 16;
    return {std::min(cap, static_cast<size_t>(static_cast<double>(fields) * scale) + 16),
            std::min(cap, static_cast<size_t>(static_cast<double>(lines) * scale) + 16)};
}

} // namespace

namespace {
// Where the parser's bytes come from: `read(to, at_most)` puts the next bytes of the text at
// `to` and gives how many (never 0 before the end); it is asked only while bytes remain.
using ReadFn = std::function<size_t(char* to, size_t at_most)>;
} // namespace

// Parses the text as it is read, in place: every byte lands once in the table's arena, and each
// field's value is written over bytes already parsed (a value is never longer than its text),
// so a file costs its size in memory once, not a read buffer and an arena beside it. The parser
// is given the text up to a line feed (or the end) at a time, UTF-8-checked before it is parsed,
// so that only a quoted field can run past what it has.
class Parser {
public:
    Parser(size_t total, ReadFn read, size_t piece, const ProgressFn& progress)
        : total_(total), read_(std::move(read)), piece_(std::max<size_t>(piece, 1)),
          progress_(progress) {}

    Table run() {
        if (total_ >= max_file_bytes)
            throw CsvError("The file is too large: at most 4 GiB can be imported");
        Table t;
        t.arena_.reset(allocate(total_));
        buf_ = t.arena_.get();
        extend();
        {
            auto [fields, lines] = estimate_counts(std::string_view(buf_, avail_), total_);
            t.ends_.reserve(fields);
            t.row_first_.reserve(lines + 1);
        }

        const char* p = buf_;
        char* const out_begin = buf_;
        char* out = out_begin;
        size_t next_report = report_every;
        auto end = [this] { return buf_ + avail_; };

        // The first line is the header even when it holds nothing (then it names no column).
        bool in_header = true;
        if (p < end() && (*p == '\r' || *p == '\n')) {
            p += (*p == '\r' && p + 1 < end() && p[1] == '\n') ? 2 : 1;
            ++lines_;
            in_header = false;
        }
        size_t keep = in_header ? std::numeric_limits<size_t>::max() : 0;

        while (p < end() || extend()) {
            if (*p == '\n') {
                ++p;
                ++lines_;
                continue;
            }
            if (*p == '\r') {
                p += (p + 1 < end() && p[1] == '\n') ? 2 : 1;
                ++lines_;
                continue;
            }
            const size_t row_start = t.ends_.size();
            size_t field = 0;
            for (;;) {
                char* const field_out = out;
                if (p < end() && *p == '"') {
                    const size_t open_line = lines_ + 1;
                    ++p;
                    for (;;) {
                        const void* q = std::memchr(p, '"', static_cast<size_t>(end() - p));
                        if (!q) {
                            // The field goes on past what has been read: read on, or fail.
                            const size_t at = static_cast<size_t>(p - buf_);
                            if (!extend())
                                throw CsvError("A quoted field that begins on line " +
                                               std::to_string(open_line) +
                                               " is not closed before the end of the file");
                            p = buf_ + at;
                            continue;
                        }
                        const auto* quote = static_cast<const char*>(q);
                        const size_t n = static_cast<size_t>(quote - p);
                        lines_ += count_line_ends(p, n);
                        std::memmove(out, p, n);
                        out += n;
                        p = quote + 1;
                        if (p < end() && *p == '"') {
                            *out++ = '"';
                            ++p;
                            continue;
                        }
                        break;
                    }
                    // Text after the closing quote continues the field, unquoted.
                }
                while (p < end() && !ends_field[static_cast<unsigned char>(*p)])
                    *out++ = *p++;
                if (field < keep)
                    t.ends_.push_back(static_cast<uint32_t>(out - out_begin));
                else
                    out = field_out;
                ++field;
                if (p == end())
                    break; // the end of the text: what is given always ends a line otherwise
                const char c = *p++;
                if (c == ',')
                    continue;
                if (c == '\r' && p < end() && *p == '\n')
                    ++p;
                ++lines_;
                break;
            }
            if (in_header) {
                take_header(t, out_begin);
                out = out_begin;
                keep = t.header_.size();
                in_header = false;
            } else {
                t.row_first_.push_back(static_cast<uint32_t>(row_start));
            }
            if (progress_ && static_cast<size_t>(p - buf_) >= next_report) {
                progress_(static_cast<size_t>(p - buf_), total_);
                next_report = static_cast<size_t>(p - buf_) + report_every;
            }
        }
        t.row_first_.push_back(static_cast<uint32_t>(t.ends_.size()));
        t.arena_used_ = static_cast<size_t>(out - out_begin);
        if (progress_)
            progress_(total_, total_);
        return t;
    }

private:
    static void take_header(Table& t, const char* arena) {
        uint32_t begin = 0;
        for (uint32_t e : t.ends_) {
            t.header_.emplace_back(arena + begin, e - begin);
            begin = e;
        }
        t.ends_.clear();
    }

    // Gives the parser more of the text: reads on to the next line feed that ends a piece (or
    // to the end), checks what it adds for UTF-8 and counts its line ends. False at the end.
    bool extend() {
        if (avail_ == total_)
            return false;
        const size_t from = avail_;
        size_t to = 0;
        while (to == 0) {
            const size_t before = got_;
            while (got_ - before < piece_ && got_ < total_) {
                const size_t n =
                    read_(buf_ + got_, std::min(piece_ - (got_ - before), total_ - got_));
                got_ += n;
            }
            if (got_ == total_) {
                to = total_;
            } else if (const void* lf = memrchr(buf_ + before, '\n', got_ - before)) {
                to = static_cast<size_t>(static_cast<const char*>(lf) - buf_) + 1;
            }
        }
        check(from, to);
        avail_ = to;
        return true;
    }

    // The UTF-8 check of the bytes from `from` to `to`, in parts that each end after a line
    // feed; the line ends are counted as they are checked, since the parse then writes over them.
    void check(size_t from, size_t to) {
        size_t pos = from;
        while (pos < to) {
            size_t end = std::min(to, pos + check_piece);
            if (end < to) {
                const void* nl = std::memchr(buf_ + end, '\n', to - end);
                end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - buf_) + 1 : to;
            }
            const std::string_view part(buf_ + pos, end - pos);
            if (!valid_utf8(part.data(), part.size()))
                not_utf8(part, checked_lines_, 0, part.size());
            checked_lines_ += count_line_ends(part.data(), part.size());
            pos = end;
        }
    }

    size_t total_;
    ReadFn read_;
    size_t piece_;
    const ProgressFn& progress_;
    char* buf_ = nullptr;
    size_t got_ = 0;           // bytes read into the buffer
    size_t avail_ = 0;         // bytes given to the parse (checked, ending a line or the text)
    size_t checked_lines_ = 0; // line ends in the checked bytes
    size_t lines_ = 0;         // line ends the parse has passed
};

namespace {

// Reads from text in memory, a piece at a time, as a file is read.
ReadFn from_memory(std::string_view bytes) {
    return [bytes, done = size_t{0}](char* to, size_t at_most) mutable {
        const size_t n = std::min(at_most, bytes.size() - done);
        std::memcpy(to, bytes.data() + done, n);
        done += n;
        return n;
    };
}

} // namespace

Table parse(std::string_view bytes, const ProgressFn& progress) {
    return Parser(bytes.size(), from_memory(bytes), read_piece, progress).run();
}

Table parse_in_pieces(std::string_view bytes, size_t piece, const ProgressFn& progress) {
    return Parser(bytes.size(), from_memory(bytes), piece, progress).run();
}

Table read_file(const std::string& path, const ProgressFn& progress,
                const ReadHook& between_reads) {
    return read_file_in_pieces(path, read_piece, progress, between_reads);
}

Table read_file_in_pieces(const std::string& path, size_t piece, const ProgressFn& progress,
                          const ReadHook& between_reads) {
    auto fail = [&path] {
        throw CsvError("Cannot read the file \"" + path + "\": " + std::strerror(errno));
    };
    auto refuse = [&path](const std::string& why) {
        throw CsvError("Cannot import the file \"" + path + "\": " + why);
    };
    // Not blocking on open: a named pipe would otherwise wait for a writer before it could be
    // refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        fail();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        fail();
    // Only a regular file has a size to read to its end: a device (a link to /dev/zero) or a
    // pipe would be read on without end.
    if (S_ISDIR(before.st_mode)) {
        errno = EISDIR;
        fail();
    }
    if (!S_ISREG(before.st_mode))
        refuse("it is not a regular file");
    if (static_cast<std::uint64_t>(before.st_size) >= max_file_bytes)
        refuse("it is too large: at most 4 GiB can be imported");
    const size_t size = static_cast<size_t>(before.st_size);
    const std::string changed = "it changed while it was read (is it still being written?)";
    // One byte more, or another size or modification time once the size is read, and what was
    // read is not the file as it stands: a file still being written is never imported in part.
    auto check_unchanged = [&] {
        char extra;
        ssize_t more;
        do
            more = ::read(fd, &extra, 1);
        while (more < 0 && errno == EINTR);
        if (more < 0)
            fail();
        struct stat after {};
        if (::fstat(fd, &after) != 0)
            fail();
        if (more > 0 || after.st_size != before.st_size ||
            after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
            after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
            refuse(changed);
    };
    size_t done = 0;
    auto read = [&](char* to, size_t at_most) -> size_t {
        for (;;) {
            const ssize_t n = ::read(fd, to, std::min(at_most, read_piece));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail();
            }
            if (n == 0)
                refuse(changed); // shorter than it was when it was opened
            done += static_cast<size_t>(n);
            if (between_reads)
                between_reads(done);
            if (done == size)
                check_unchanged();
            return static_cast<size_t>(n);
        }
    };
    Table t = Parser(size, read, piece, progress).run();
    if (size == 0)
        check_unchanged(); // nothing was read, so the reader never looked
    return t;
}

} // namespace ems::csv
