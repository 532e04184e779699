// The CSV reader of the imports: any bytes either fail with CsvError or give a table whose rows
// fit its header, whose values are UTF-8, and which reads back the same when every field is
// written quoted; given in pieces, as a file is read, they give the same table or the same
// failure; the imports' header lookup then gives positions inside the header or names a
// missing column.
#include "data/csv_reader.h"
#include "data/table_import.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using ems::csv::Table;

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool utf8(std::string_view s) {
    return QByteArrayView(s.data(), static_cast<qsizetype>(s.size())).isValidUtf8();
}

void append_quoted(std::string& out, std::string_view field) {
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The table written back as CSV with every field quoted, so that an empty field, a line end
// or a quote inside a value needs nothing else to survive.
std::string quoted_csv(const Table& t) {
    std::string out;
    for (size_t c = 0; c < t.header().size(); ++c) {
        if (c > 0)
            out += ',';
        append_quoted(out, t.header()[c]);
    }
    out += "\r\n";
    for (size_t r = 0; r < t.row_count(); ++r) {
        for (size_t c = 0; c < t.width(r); ++c) {
            if (c > 0)
                out += ',';
            append_quoted(out, *t.value(r, c));
        }
        out += '\n';
    }
    return out;
}

Table parse_checked(std::string_view bytes) {
    std::uint64_t last = 0;
    Table t = ems::csv::parse(bytes, [&](std::uint64_t done, std::uint64_t total) {
        check(done <= total && total == bytes.size() && done >= last);
        last = done;
    });
    check(last == bytes.size()); // the last report is of the whole file
    return t;
}

} // namespace

// The text given a few bytes at a time, as a file is read: the same table, or the same failure.
void check_in_pieces(std::string_view bytes, const Table* whole, const std::string& failure) {
    const size_t piece = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 13;
    try {
        const Table t = ems::csv::parse_in_pieces(bytes, piece);
        check(whole && t.header() == whole->header() && t.row_count() == whole->row_count());
        for (size_t r = 0; r < t.row_count(); ++r) {
            check(t.width(r) == whole->width(r));
            for (size_t c = 0; c < t.width(r); ++c)
                check(t.value(r, c) == whole->value(r, c));
        }
    } catch (const ems::csv::CsvError& e) {
        check(!whole && failure == e.what());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Table t;
    try {
        t = parse_checked(bytes);
    } catch (const ems::csv::CsvError& e) {
        check_in_pieces(bytes, nullptr, e.what());
        return 0;
    }
    check_in_pieces(bytes, &t, "");
    check(utf8(bytes));
    const size_t width = t.header().size();
    for (const std::string& name : t.header())
        check(utf8(name));
    for (size_t r = 0; r < t.row_count(); ++r) {
        // A data line holds at least one field; no row holds more than the header names.
        check(t.width(r) <= width && (width == 0 || t.width(r) >= 1));
        for (size_t c = 0; c < width; ++c) {
            const auto v = t.value(r, c);
            check(v.has_value() == (c < t.width(r)));
            if (v)
                check(utf8(*v) && v->size() <= bytes.size());
        }
        check(!t.value(r, width).has_value());
    }

    // Rows whose fields are not kept (a header that names nothing) cannot be written back.
    if (width > 0) {
        const Table back = parse_checked(quoted_csv(t));
        check(back.header() == t.header());
        check(back.row_count() == t.row_count());
        for (size_t r = 0; r < t.row_count(); ++r) {
            check(back.width(r) == t.width(r));
            for (size_t c = 0; c < t.width(r); ++c)
                check(back.value(r, c) == t.value(r, c));
        }
    }

    // The imports' lookup of their 21 shared names.
    const ems::TableImport spec{"emp_salary", ems::shared_import_columns()};
    try {
        for (size_t p : ems::import_positions(t, spec))
            check(p < width);
    } catch (const ems::MissingColumn&) {
        check(t.row_count() > 0);
    }
    return 0;
}
