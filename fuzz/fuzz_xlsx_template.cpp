// The template filler fed damaged workbooks. An input is either the bytes of an xlsx file
// (damaged zip: cut, flipped, bad checksums) or, when it starts with "@@@ ", the parts of a
// workbook, each "@@@ NAME\n" followed by its bytes; those are packed here into a sound archive
// so that damaged XML gets past the archive's checksums to the filler. A part named "=text"
// is not packed: it is the text written to the cells.
//
// Properties: opening either works or fails with TemplateError; filling every cell of the EA
// form either works or fails with TemplateError; a workbook that was filled is written, and what
// is written opens again and can be filled again.
#include "reports/ea_cells.h"
#include "reports/xlsx_template.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using ems::reports::TemplateError;
using ems::reports::XlsxTemplate;

constexpr std::string_view part_mark = "@@@ ";

struct Parts {
    std::vector<std::pair<std::string, std::string_view>> files;
    std::string text = "Ali bin Abu\nJalan 1";
};

Parts split_parts(std::string_view in) {
    Parts out;
    while (in.substr(0, part_mark.size()) == part_mark) {
        in.remove_prefix(part_mark.size());
        const size_t nl = in.find('\n');
        std::string name(in.substr(0, nl));
        in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
        const size_t next = in.find(std::string("\n") + std::string(part_mark));
        std::string_view data = in.substr(0, next);
        in.remove_prefix(next == std::string_view::npos ? in.size() : next + 1);
        if (name == "=text")
            out.text = std::string(data);
        else
            out.files.emplace_back(std::move(name), data);
    }
    return out;
}

// A stored (uncompressed) archive of the parts; names libzip refuses are left out.
std::string pack(const Parts& parts) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!buffer)
        std::abort();
    zip_source_keep(buffer);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
    if (!z)
        std::abort();
    for (const auto& [name, data] : parts.files) {
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        if (!s)
            std::abort();
        const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(s);
            continue;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    std::string out;
    if (zip_close(z) != 0) {
        zip_discard(z);
    } else {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            zip_source_open(buffer) == 0) {
            out.resize(static_cast<size_t>(st.size));
            if (zip_source_read(buffer, out.data(), out.size()) !=
                static_cast<zip_int64_t>(out.size()))
                std::abort();
            zip_source_close(buffer);
        }
    }
    zip_source_free(buffer);
    zip_error_fini(&err);
    return out;
}

// Every cell of the form, as the EA export fills it. False when the sheet refuses a cell.
bool fill(XlsxTemplate& book, const std::string& text) {
    try {
        double n = 1234.56;
        for (const auto& cell : ems::reports::ea_cells) {
            if (cell.number)
                book.set_number(cell.ref, n *= -3.5);
            else
                book.set_text(cell.ref, text);
        }
        book.set_empty("K16");
        return true;
    } catch (const TemplateError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    Parts parts;
    std::string bytes;
    if (in.substr(0, part_mark.size()) == part_mark) {
        parts = split_parts(in);
        bytes = pack(parts);
    } else {
        bytes = std::string(in);
    }
    const std::string sheet(ems::reports::ea_sheet_name);

    std::optional<XlsxTemplate> book;
    try {
        book.emplace(XlsxTemplate::from_bytes(std::move(bytes), sheet));
    } catch (const TemplateError&) {
        return 0;
    }
    if (!fill(*book, parts.text))
        return 0;
    // From here on nothing may fail: a workbook that took every cell is written, and what was
    // written reads back and fills again.
    XlsxTemplate again = XlsxTemplate::from_bytes(book->to_bytes(), sheet);
    if (!fill(again, parts.text))
        std::abort();
    (void)again.to_bytes();
    return 0;
}
