// The CSV reader of the imports, checked against Python's csv.DictReader on the same files.
#include "data/csv_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ems;

namespace {

const fs::path fixtures = fs::path(EMS_SOURCE_DIR) / "tests/data/csv";

std::string fixture(const std::string& name) {
    return (fixtures / name).string();
}

// Python's reading of each file (see dictreader.py), in the order given.
std::vector<QJsonObject> python_reads(const std::vector<std::string>& files) {
    QProcess p;
    QStringList args{"-I", QString::fromStdString(
                               (fs::path(EMS_SOURCE_DIR) / "tests/data/dictreader.py").string())};
    for (const auto& f : files)
        args << QString::fromStdString(f);
    p.start("/usr/bin/python3", args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray all = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    std::vector<QJsonObject> out;
    for (const auto& v : all)
        out.push_back(v.toObject());
    EXPECT_EQ(out.size(), files.size());
    return out;
}

// Compared as bytes: QString::fromUtf8 would drop a leading byte-order mark.
std::string bytes_of(const QJsonValue& v) {
    return v.toString().toUtf8().toStdString();
}

// A value in JSON form for failure messages, a byte-order mark written out.
std::string shown(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == '"' || c == '\\') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.rfind("\xef\xbb\xbf", 0) == 0)
        out.replace(0, 3, "<BOM>");
    return '"' + out + '"';
}

// How our reading differs from Python's; empty when they agree.
std::vector<std::string> differences(const csv::Table& ours, const QJsonObject& python) {
    std::vector<std::string> out;
    std::vector<std::string> py_header;
    for (const auto& h : python["header"].toArray())
        py_header.push_back(bytes_of(h));
    if (ours.header() != py_header) {
        std::string mine, theirs;
        for (const auto& h : ours.header())
            mine += shown(h);
        for (const auto& h : py_header)
            theirs += shown(h);
        out.push_back("header " + mine + " but Python has " + theirs);
    }
    const QJsonArray rows = python["rows"].toArray();
    if (ours.row_count() != static_cast<size_t>(rows.size())) {
        out.push_back(std::to_string(ours.row_count()) + " rows but Python has " +
                      std::to_string(rows.size()));
        return out;
    }
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QJsonObject row = rows[r].toObject();
        for (auto it = row.begin(); it != row.end(); ++it) {
            const auto col = ours.column(it.key().toUtf8().toStdString());
            const auto v = col ? ours.value(static_cast<size_t>(r), *col) : std::nullopt;
            const std::optional<std::string> mine =
                v ? std::optional<std::string>(*v) : std::nullopt;
            const std::optional<std::string> theirs =
                it.value().isNull() ? std::nullopt : std::optional(bytes_of(it.value()));
            if (mine != theirs)
                out.push_back("row " + std::to_string(r) + " " + shown(it.key().toStdString()) +
                              ": " + (mine ? shown(*mine) : "NULL") + " but Python has " +
                              (theirs ? shown(*theirs) : "NULL"));
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v)
        s += x + "\n";
    return s;
}

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "ems-csv-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const std::vector<std::string> readable_fixtures = {"quoted.csv",
                                                    "lenient.csv",
                                                    "blanks.csv",
                                                    "lf.csv",
                                                    "crlf.csv",
                                                    "cr.csv",
                                                    "mixed_ends.csv",
                                                    "bom.csv",
                                                    "bom_quoted.csv",
                                                    "ragged.csv",
                                                    "duplicates.csv",
                                                    "no_final_end.csv",
                                                    "leading_blank.csv",
                                                    "leading_blank_only.csv",
                                                    "empty.csv",
                                                    "header_only.csv",
                                                    "unicode.csv",
                                                    "nul.csv",
                                                    "quote_only_lines.csv"};

} // namespace

TEST(CsvDifferential, AwkwardFixturesReadAsPythonReadsThem) {
    std::vector<std::string> paths;
    for (const auto& f : readable_fixtures)
        paths.push_back(fixture(f));
    const auto python = python_reads(paths);
    for (size_t i = 0; i < paths.size() && i < python.size(); ++i) {
        SCOPED_TRACE(readable_fixtures[i]);
        ASSERT_FALSE(python[i].contains("error")) << python[i]["error"].toString().toStdString();
        const csv::Table ours = csv::read_file(paths[i]);
        EXPECT_EQ(join(differences(ours, python[i])), "");
    }
}

// Files of random pieces of CSV after a header line (and now and then a random header): every
// one that Python reads must read the same. One whose quoted field is still open at the end
// must fail; closed by one more quote it must then give what Python gave without it.
TEST(CsvDifferential, RandomAwkwardFilesReadAsPythonReadsThem) {
    static const char* const pieces[] = {"a", "b",  " ",     "\"",           "\"\"", ",",
                                         ",", "\r", "\n",    "\r\n",         "\t",   "x\"y",
                                         "é", "中", "\"q\"", "\xef\xbb\xbf", "  ",   "z,"};
    std::mt19937 rng(20240611);
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 400; ++i) {
        std::string body;
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k)
            body += pieces[rng() % std::size(pieces)];
        const std::string header = rng() % 5 == 0 ? "" : (rng() % 2 ? "h1,h2,h3\r\n" : "h1,h2\n");
        const fs::path p = dir.path / ("case" + std::to_string(i) + ".csv");
        write(p, header + body);
        paths.push_back(p.string());
    }
    const auto python = python_reads(paths);
    int open_at_end = 0;
    for (size_t i = 0; i < paths.size() && i < python.size(); ++i) {
        std::ifstream in(paths[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(shown(bytes));
        ASSERT_FALSE(python[i].contains("error")) << python[i]["error"].toString().toStdString();
        try {
            EXPECT_EQ(join(differences(csv::parse(bytes), python[i])), "");
        } catch (const csv::CsvError& e) {
            ASSERT_NE(std::string(e.what()).find("is not closed before the end of the file"),
                      std::string::npos)
                << e.what();
            ++open_at_end;
            EXPECT_EQ(join(differences(csv::parse(bytes + "\""), python[i])), "");
        }
    }
    // The pieces make both kinds of file common.
    EXPECT_GT(open_at_end, 20);
    EXPECT_LT(open_at_end, 380);
}

// The file is parsed as it is read: wherever a piece of it ends (inside a quoted field, between
// a CR and its LF, inside a UTF-8 character), the table, or the failure and the line it names,
// is the one of the text read whole.
TEST(CsvReader, PiecesOfAnySizeReadAsTheWholeText) {
    auto reading = [](const std::function<csv::Table()>& read) {
        try {
            const csv::Table t = read();
            std::string out;
            for (const auto& h : t.header())
                out += "[" + h + "]";
            for (size_t r = 0; r < t.row_count(); ++r) {
                out += "\n";
                for (size_t c = 0; c < t.width(r); ++c)
                    out += "[" + std::string(*t.value(r, c)) + "]";
            }
            return out;
        } catch (const csv::CsvError& e) {
            return std::string("error: ") + e.what();
        }
    };
    static const char* const pieces[] = {"a",    "\"", "\"\"", ",",     "\r", "\n",   "\r\n",
                                         "x\"y", "é",  "中",   "\"q\"", " ",  "\xff", "b\nc"};
    std::mt19937 rng(20270104);
    TempDir dir;
    int failures = 0;
    for (int i = 0; i < 300; ++i) {
        std::string bytes = rng() % 4 == 0 ? "" : "h1,h2\r\n";
        const int n = static_cast<int>(rng() % 60);
        for (int k = 0; k < n; ++k)
            bytes += pieces[rng() % (i % 3 == 0 ? std::size(pieces) : std::size(pieces) - 2)];
        SCOPED_TRACE(shown(bytes));
        const std::string whole = reading([&] { return csv::parse(bytes); });
        failures += whole.starts_with("error: ");
        const fs::path path = dir.path / "case.csv";
        write(path, bytes);
        for (size_t piece : {1, 2, 3, 5, 64}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(reading([&] { return csv::parse_in_pieces(bytes, piece); }), whole);
            EXPECT_EQ(reading([&] { return csv::read_file_in_pieces(path.string(), piece); }),
                      whole);
        }
    }
    // The line a failure names counts the line ends inside earlier quoted fields too.
    const std::pair<std::string, int> open_quotes[] = {
        {"h\n\"a\nb\"\n\"open", 4},
        {"h\r\n\"x\r\ny\"\r\r\n\"z", 5},
        {"h\n\"a\rb\",\"c\n", 3},
        {"h,i\n\"\"\"\n\"\"\"\n\n\r1,\"2", 6},
    };
    for (const auto& [bytes, line] : open_quotes)
        for (size_t piece : {1, 4, 100})
            EXPECT_EQ(reading([&] { return csv::parse_in_pieces(bytes, piece); }),
                      "error: A quoted field that begins on line " + std::to_string(line) +
                          " is not closed before the end of the file")
                << shown(bytes) << " in pieces of " << piece;
    // Both kinds of failure (a quote open at the end, bytes that are not UTF-8) and sound files.
    EXPECT_GT(failures, 20);
    EXPECT_LT(failures, 280);
}

TEST(CsvDifferential, QuotedFieldOpenAtTheEndFailsNamingTheLineItBeganOn) {
    // Python quietly takes the rest of the file as the value; the import must not.
    const auto python = python_reads({fixture("unterminated.csv")});
    ASSERT_FALSE(python.empty());
    EXPECT_FALSE(python[0].contains("error"));
    try {
        csv::read_file(fixture("unterminated.csv"));
        FAIL() << "read without a failure";
    } catch (const csv::CsvError& e) {
        EXPECT_STREQ(
            e.what(),
            "A quoted field that begins on line 5 is not closed before the end of the file");
    }
}

TEST(CsvDifferential, TextThatIsNotUtf8FailsAsInPythonNamingItsLine) {
    const auto python = python_reads({fixture("not_utf8.csv")});
    ASSERT_FALSE(python.empty());
    EXPECT_TRUE(python[0]["error"].toString().startsWith("UnicodeDecodeError"));
    try {
        csv::read_file(fixture("not_utf8.csv"));
        FAIL() << "read without a failure";
    } catch (const csv::CsvError& e) {
        EXPECT_STREQ(e.what(), "The file is not UTF-8 text: line 3 holds bytes that are not UTF-8");
    }
    // Overlong forms, encoded surrogates and code points beyond U+10FFFF, which Python refuses.
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(csv::parse(std::string("a\n") + bad + "\n"), csv::CsvError);
    }
}

TEST(CsvReader, HeaderNamesMatchExactlyWithCaseAndBlanks) {
    const csv::Table t = csv::parse("Name, name,name ,NAME\nA,B,C,D\n");
    EXPECT_FALSE(t.column("name"));
    EXPECT_EQ(t.column("Name"), 0u);
    EXPECT_EQ(t.column(" name"), 1u);
    EXPECT_EQ(t.column("name "), 2u);
}

TEST(CsvReader, ShortLinesLackValuesWhileCommaLinesHoldEmptyTexts) {
    const csv::Table t = csv::parse("a,b,c\n1\n,,\n1,2,3,4,5\n");
    ASSERT_EQ(t.row_count(), 3u);
    EXPECT_EQ(t.value(0, 0), "1");
    EXPECT_EQ(t.value(0, 1), std::nullopt);
    EXPECT_EQ(t.value(0, 2), std::nullopt);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_EQ(t.value(1, c), "");
    // Fields beyond the header are not kept.
    EXPECT_EQ(t.width(2), 3u);
    EXPECT_EQ(t.arena_bytes(), 1u + 3u);
}

TEST(CsvReader, FileThatCannotBeReadFailsWithTheReason) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"", "Cannot read the file \"\": No such file or directory"},
        {(dir.path / "missing.csv").string(), "Cannot read the file \"" +
                                                  (dir.path / "missing.csv").string() +
                                                  "\": No such file or directory"},
        {dir.path.string(), "Cannot read the file \"" + dir.path.string() + "\": Is a directory"},
    };
    for (const auto& [path, message] : cases) {
        try {
            csv::read_file(path);
            ADD_FAILURE() << path << " was read";
        } catch (const csv::CsvError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(CsvReader, ProgressRunsForwardToTheWholeFile) {
    std::string bytes = "a,b\n";
    while (bytes.size() < (size_t{5} << 20))
        bytes += "12345,\"x, y\"\r\n";
    std::vector<std::uint64_t> seen;
    csv::parse(bytes, [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, bytes.size());
        seen.push_back(done);
    });
    ASSERT_GT(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), bytes.size());
}

// A file is read as it stood when the import began, or refused: one that is still being written
// (it grows, shrinks or is rewritten while it is read) would otherwise be imported in part.
TEST(CsvReader, FileThatChangesWhileItIsReadIsRefused) {
    TempDir dir;
    const std::string path = (dir.path / "being_written.csv").string();
    const std::string refusal = "Cannot import the file \"" + path +
                                "\": it changed while it was read (is it still being written?)";
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"grows", [&] { std::ofstream(path, std::ios::app) << "3,4\n"; }},
        {"shrinks", [&] { fs::resize_file(path, 6); }},
        {"rewritten in place",
         [&] {
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(4);
             f << '9';
             f.close();
             // The same size, only a later modification time tells.
             const timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "a,b\n1,2\n1,";
        int calls = 0;
        try {
            csv::read_file(path, {}, [&](size_t) {
                if (calls++ == 0)
                    c.change();
            });
            ADD_FAILURE() << "read without a failure";
        } catch (const csv::CsvError& e) {
            EXPECT_EQ(e.what(), refusal);
        }
        EXPECT_EQ(calls, 1);
    }
    // Left alone, the same file reads.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "a,b\n1,2\n";
    EXPECT_EQ(csv::read_file(path).row_count(), 1u);
}

// Only a regular file is read, and only one within the reader's limit; both are refused before
// any byte is read (a link to /dev/zero would otherwise be read on until memory ran out, and a
// named pipe would wait for a writer).
TEST(CsvReader, WhatIsNotARegularFileOrIsTooLargeIsRefusedBeforeReading) {
    TempDir dir;
    const fs::path zero = dir.path / "zero.csv";
    fs::create_symlink("/dev/zero", zero);
    const fs::path pipe = dir.path / "pipe.csv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path huge = dir.path / "huge.csv";
    std::ofstream(huge).close();
    fs::resize_file(huge, csv::max_file_bytes); // sparse: no disk is used
    const std::pair<fs::path, std::string> cases[] = {
        {zero, "it is not a regular file"},
        {pipe, "it is not a regular file"},
        {huge, "it is too large: at most 4 GiB can be imported"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path.string());
        bool read_any = false;
        try {
            csv::read_file(path.string(), {}, [&](size_t) { read_any = true; });
            ADD_FAILURE() << "read without a failure";
        } catch (const csv::CsvError& e) {
            EXPECT_EQ(e.what(), "Cannot import the file \"" + path.string() + "\": " + why);
        }
        EXPECT_FALSE(read_any);
    }
    // A link to a regular file is read as that file.
    std::ofstream(dir.path / "real.csv") << "a\n1\n";
    fs::create_symlink(dir.path / "real.csv", dir.path / "link.csv");
    EXPECT_EQ(csv::read_file((dir.path / "link.csv").string()).row_count(), 1u);
}
