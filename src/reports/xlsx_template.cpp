#include "reports/xlsx_template.h"

#include "data/files.h"
#include "data/utf8.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <vector>

namespace ems::reports {

namespace {

// ---- Text ----------------------------------------------------------------------------------

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_nocase(a, b);
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD"; // U+FFFD

// A text as a spreadsheet string: valid UTF-8 of characters that XML allows. Invalid bytes and
// the non-characters U+FFFE and U+FFFF become U+FFFD; control characters, which XML cannot
// carry, take the spreadsheet escape _xHHHH_, and a text that itself looks like such an escape
// has its underscore escaped so that it reads back as typed. Tab, line feed and carriage
// return stay (the writer keeps a carriage return from being folded into a line feed).
std::string spreadsheet_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t len = utf8_char_length(s, i);
        if (len == 0) {
            out += replacement_character;
            ++i;
            continue;
        }
        const auto b = static_cast<unsigned char>(s[i]);
        if (utf8_is_xml_noncharacter(s, i)) {
            out += replacement_character;
        } else if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(b));
            out += buf;
        } else if (b == '_' && i + 7 <= s.size() && s[i + 1] == 'x' && is_hex(s[i + 2]) &&
                   is_hex(s[i + 3]) && is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_') {
            out += "_x005F_";
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

// ---- Cell references -------------------------------------------------------------------------

constexpr uint32_t max_row = 1048576;
constexpr uint32_t max_column = 16384;

struct CellRef {
    uint32_t row = 0; // from 1
    uint32_t col = 0; // from 1 (A)
};

// "AK23" (also "$AK$23"); nothing when it is not a cell of a sheet's range.
std::optional<CellRef> parse_ref(std::string_view s) {
    CellRef out;
    size_t i = 0;
    if (i < s.size() && s[i] == '$')
        ++i;
    size_t letters = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) {
        out.col = out.col * 26 +
                  static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(s[i])) - 'A' + 1);
        ++i;
        if (++letters > 3)
            return std::nullopt;
    }
    if (letters == 0)
        return std::nullopt;
    if (i < s.size() && s[i] == '$')
        ++i;
    const size_t digits_start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        out.row = out.row * 10 + static_cast<uint32_t>(s[i] - '0');
        if (out.row > max_row)
            return std::nullopt;
        ++i;
    }
    if (i == digits_start || i != s.size() || out.row == 0 || out.col > max_column)
        return std::nullopt;
    return out;
}

std::optional<uint32_t> parse_row_number(std::string_view s) {
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v == 0 || v > max_row)
        return std::nullopt;
    return v;
}

std::string column_letters(uint32_t col) {
    std::string out;
    while (col > 0) {
        const uint32_t rem = (col - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + rem));
        col = (col - 1) / 26;
    }
    return out;
}

std::string ref_text(CellRef ref) {
    return column_letters(ref.col) + std::to_string(ref.row);
}

// ---- XML -------------------------------------------------------------------------------------

constexpr unsigned parse_flags = pugi::parse_full | pugi::parse_ws_pcdata;

std::string_view local_name(const pugi::xml_node& n) {
    std::string_view name = n.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string prefix_of(const pugi::xml_node& n) {
    std::string_view name = n.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node child_element(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == local)
            return c;
    return {};
}

pugi::xml_node root_element(const pugi::xml_document& doc) {
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

// A new child element named with the parent's prefix, before `before` (at the end when null).
pugi::xml_node new_element(pugi::xml_node parent, std::string_view local,
                           pugi::xml_node before = {}) {
    const std::string name = prefix_of(parent) + std::string(local);
    return before ? parent.insert_child_before(name.c_str(), before)
                  : parent.append_child(name.c_str());
}

// The namespace a prefix ("r") stands for at `node`.
std::string_view namespace_of_prefix(pugi::xml_node node, std::string_view prefix) {
    const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (; node; node = node.parent())
        if (pugi::xml_attribute a = node.attribute(attr.c_str()))
            return a.value();
    return {};
}

// The value of an attribute in the relationships namespace (r:id), whatever its prefix.
std::string_view relationship_attribute(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name = a.name();
        const auto colon = name.find(':');
        if (colon == std::string_view::npos || name.substr(colon + 1) != local)
            continue;
        std::string_view ns = namespace_of_prefix(node, name.substr(0, colon));
        if (ends_with(ns, "/officeDocument/2006/relationships") ||
            ends_with(ns, "/officeDocument/relationships"))
            return a.value();
    }
    return {};
}

// Output of a part. pugixml writes a carriage return in text as it is, which a reader folds
// into a line feed: as a character reference it survives. Attributes have it escaped already,
// and after parsing with end-of-line handling no other raw carriage return can be left.
struct PartWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        const char* end = p + size;
        while (p < end) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
            if (!cr) {
                out.append(p, end);
                break;
            }
            out.append(p, cr);
            out += "&#13;";
            p = cr + 1;
        }
    }
};

std::string serialize(const pugi::xml_document& doc) {
    PartWriter w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

// ---- Archive ---------------------------------------------------------------------------------

std::string zip_error_text(zip_error_t* err) {
    std::string text = zip_error_strerror(err);
    zip_error_fini(err);
    return text;
}

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Opens the bytes as an archive. A writable one works on a copy that libzip owns: after a
// write it frees the buffer it was given, whoever allocated it. `source` receives the buffer
// source, kept alive for reading the result after zip_close.
Archive open_archive(const std::string& bytes, bool writable, zip_source_t** source = nullptr) {
    if (bytes.empty())
        throw TemplateError("not a zip archive: the file is empty");
    zip_error_t err;
    zip_error_init(&err);
    const void* data = bytes.data();
    if (writable) {
        void* copy = std::malloc(bytes.size());
        if (!copy)
            throw std::bad_alloc();
        std::memcpy(copy, bytes.data(), bytes.size());
        data = copy;
    }
    zip_source_t* src = zip_source_buffer_create(data, bytes.size(), writable ? 1 : 0, &err);
    if (!src) {
        if (writable)
            std::free(const_cast<void*>(data));
        throw TemplateError(zip_error_text(&err));
    }
    zip_t* z = zip_open_from_source(src, writable ? 0 : ZIP_RDONLY, &err);
    if (!z) {
        zip_source_free(src);
        throw TemplateError("not a readable zip archive: " + zip_error_text(&err));
    }
    zip_error_fini(&err);
    if (source) {
        zip_source_keep(src);
        *source = src;
    }
    return Archive(z);
}

// Every part unpacked: a damaged entry (bad CRC, a truncated stream, an encrypted or unknown
// method) is found here, before anything is written.
std::map<std::string, std::string> read_parts(zip_t* z) {
    std::map<std::string, std::string> parts;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    size_t total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, index, 0, &st) != 0)
            throw TemplateError(std::string("damaged zip archive: ") + zip_strerror(z));
        const std::string name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        if (ends_with(name, "/"))
            continue; // a directory entry
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > template_part_limit ||
            total + st.size > template_total_limit)
            throw TemplateError("part " + name + " is too large for a template");
        zip_file_t* f = zip_fopen_index(z, index, 0);
        if (!f)
            throw TemplateError("damaged part " + name + ": " + zip_strerror(z));
        std::string data(static_cast<size_t>(st.size), '\0');
        size_t got = 0;
        while (true) {
            char probe;
            // Read one byte past the size given, to see that the part does not run longer.
            char* at = got < data.size() ? data.data() + got : &probe;
            const zip_uint64_t want = got < data.size() ? data.size() - got : 1;
            const zip_int64_t r = zip_fread(f, at, want);
            if (r < 0) {
                std::string why = zip_file_strerror(f);
                zip_fclose(f);
                throw TemplateError("damaged part " + name + ": " + why);
            }
            if (r == 0)
                break;
            if (got >= data.size()) {
                zip_fclose(f);
                throw TemplateError("damaged part " + name + ": longer than its stated size");
            }
            got += static_cast<size_t>(r);
        }
        zip_fclose(f);
        if (got != data.size())
            throw TemplateError("damaged part " + name + ": shorter than its stated size");
        total += data.size();
        parts.emplace(name, std::move(data));
    }
    return parts;
}

// The part a relationship of `source_part` points to ("worksheets/sheet1.xml" from
// "xl/workbook.xml" is "xl/worksheets/sheet1.xml"; "/xl/x.xml" is absolute).
std::string resolve_target(const std::string& source_part, std::string_view target) {
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = std::string(target.substr(1));
    } else {
        const auto slash = source_part.rfind('/');
        joined = (slash == std::string::npos ? std::string() : source_part.substr(0, slash + 1)) +
                 std::string(target);
    }
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

std::string rels_part_of(const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

} // namespace

// ---- The workbook ----------------------------------------------------------------------------

struct XlsxTemplate::Impl {
    std::string bytes;
    std::map<std::string, std::string> parts;

    std::string workbook_part, workbook_rels_part, sheet_part, content_types_part;
    std::string calc_chain_part; // empty when the workbook has none
    pugi::xml_document workbook, workbook_rels, sheet, content_types;
    pugi::xml_node sheet_data;
    bool formula_replaced = false;

    // The entry name of a part, compared without regard to case as part names are.
    const std::string* find_part(const std::string& name) const {
        if (auto it = parts.find(name); it != parts.end())
            return &it->first;
        for (const auto& [n, data] : parts)
            if (equal_nocase(n, name))
                return &n;
        return nullptr;
    }

    void parse(pugi::xml_document& doc, const std::string& part) {
        const std::string& data = parts.at(part);
        pugi::xml_parse_result r = doc.load_buffer(data.data(), data.size(), parse_flags);
        if (!r)
            throw TemplateError("damaged XML in " + part + ": " + r.description() + " at byte " +
                                std::to_string(r.offset));
        if (!root_element(doc))
            throw TemplateError("damaged XML in " + part + ": no root element");
        // The part is read in whatever encoding it declares and written back as UTF-8.
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_declaration && n.attribute("encoding"))
                n.attribute("encoding").set_value("UTF-8");
    }

    // Whether the part is a calculation chain. Only such a part is ever dropped: in a damaged
    // workbook a relationship of that type may point at the sheet itself, or at another part.
    bool is_calc_chain(const std::string& part) const {
        const std::string& data = parts.at(part);
        pugi::xml_document doc;
        return doc.load_buffer(data.data(), data.size(), parse_flags) &&
               local_name(root_element(doc)) == "calcChain";
    }

    void locate_parts(const std::string& sheet_name);
    void prepare_sheet();
    pugi::xml_node row_for(uint32_t row);
    pugi::xml_node cell_for(CellRef ref);
    pugi::xml_node clear_cell(std::string_view ref_text);
    // Whether another formula of the sheet takes its text from the shared formula `f`.
    bool shares_formula(const pugi::xml_node& f) const {
        const std::string_view si = f.attribute("si").value();
        for (pugi::xml_node row = sheet_data.first_child(); row; row = row.next_sibling())
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                pugi::xml_node other = child_element(c, "f");
                if (other && other != f &&
                    std::string_view(other.attribute("t").value()) == "shared" &&
                    si == other.attribute("si").value())
                    return true;
            }
        return false;
    }
    void widen_dimension(CellRef ref);
};

void XlsxTemplate::Impl::locate_parts(const std::string& sheet_name) {
    // The workbook part, from the package's relationships (xl/workbook.xml by custom).
    workbook_part = "xl/workbook.xml";
    if (const std::string* root_rels = find_part("_rels/.rels")) {
        pugi::xml_document rels;
        parse(rels, *root_rels);
        for (pugi::xml_node r : root_element(rels).children()) {
            if (r.type() != pugi::node_element || local_name(r) != "Relationship")
                continue;
            if (ends_with(r.attribute("Type").value(), "/officeDocument")) {
                workbook_part = resolve_target("", r.attribute("Target").value());
                break;
            }
        }
    }
    const std::string* wb = find_part(workbook_part);
    if (!wb)
        throw TemplateError("not an xlsx workbook: it has no part " + workbook_part);
    workbook_part = *wb;
    parse(workbook, workbook_part);

    const std::string* wb_rels = find_part(rels_part_of(workbook_part));
    if (!wb_rels)
        throw TemplateError("not an xlsx workbook: it has no part " + rels_part_of(workbook_part));
    workbook_rels_part = *wb_rels;
    parse(workbook_rels, workbook_rels_part);

    // The sheet's relationship id, by its name.
    std::string rel_id;
    bool found = false;
    pugi::xml_node sheets = child_element(root_element(workbook), "sheets");
    for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
        if (s.type() == pugi::node_element && local_name(s) == "sheet" &&
            std::string_view(s.attribute("name").value()) == sheet_name) {
            rel_id = std::string(relationship_attribute(s, "id"));
            found = true;
            break;
        }
    }
    if (!found)
        throw TemplateError("the workbook has no sheet named '" + sheet_name + "'");

    std::string target;
    for (pugi::xml_node r : root_element(workbook_rels).children()) {
        if (r.type() != pugi::node_element || local_name(r) != "Relationship" ||
            std::string_view(r.attribute("TargetMode").value()) == "External")
            continue;
        std::string_view type = r.attribute("Type").value();
        if (!rel_id.empty() && rel_id == r.attribute("Id").value())
            target = resolve_target(workbook_part, r.attribute("Target").value());
        if (ends_with(type, "/calcChain"))
            if (const std::string* p =
                    find_part(resolve_target(workbook_part, r.attribute("Target").value()));
                p && is_calc_chain(*p))
                calc_chain_part = *p;
    }
    const std::string* sheet_entry = target.empty() ? nullptr : find_part(target);
    if (!sheet_entry)
        throw TemplateError("the sheet '" + sheet_name + "' has no part in the workbook");
    sheet_part = *sheet_entry;
    parse(sheet, sheet_part);
    if (local_name(root_element(sheet)) != "worksheet")
        throw TemplateError("the sheet '" + sheet_name + "' is not a worksheet");

    if (const std::string* ct = find_part("[Content_Types].xml")) {
        content_types_part = *ct;
        parse(content_types, content_types_part);
    }
}

void XlsxTemplate::Impl::prepare_sheet() {
    sheet_data = child_element(root_element(sheet), "sheetData");
    if (!sheet_data)
        throw TemplateError("damaged sheet " + sheet_part + ": it has no sheetData");
    // Rows may leave out their number (one more than the row before). Cells are inserted by
    // number, so every row is given its own, which does not change what the sheet says.
    uint32_t previous = 0;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || local_name(r) != "row")
            continue;
        pugi::xml_attribute a = r.attribute("r");
        std::optional<uint32_t> n = a ? parse_row_number(a.value()) : previous + 1;
        if (!n || *n <= previous)
            throw TemplateError("damaged sheet " + sheet_part + ": row number '" +
                                std::string(a.value()) + "' out of order");
        if (!a)
            r.append_attribute("r").set_value(std::to_string(*n).c_str());
        previous = *n;
    }

    // A formula's stored result may depend on the cells about to be written. Readers that do
    // not recalculate on opening (LibreOffice by default) would show it as it was; without a
    // stored result every reader works the formula out.
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
        for (pugi::xml_node cell = r.first_child(); cell; cell = cell.next_sibling()) {
            if (cell.type() != pugi::node_element || !child_element(cell, "f"))
                continue;
            while (pugi::xml_node v = child_element(cell, "v"))
                cell.remove_child(v);
            cell.remove_attribute("t"); // the type of the stored result
        }
    }

    // Formulas are worked out again when the workbook is opened, the written cells included.
    pugi::xml_node wb = root_element(workbook);
    pugi::xml_node calc = child_element(wb, "calcPr");
    if (!calc) {
        // calcPr comes after these elements and before all others of the workbook.
        static const std::vector<std::string_view> before = {
            "fileVersion",        "fileSharing",        "workbookPr",
            "workbookProtection", "bookViews",          "sheets",
            "functionGroups",     "externalReferences", "definedNames"};
        pugi::xml_node next;
        for (pugi::xml_node c = wb.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            if (std::find(before.begin(), before.end(), local_name(c)) == before.end()) {
                next = c;
                break;
            }
        }
        calc = new_element(wb, "calcPr", next);
    }
    pugi::xml_attribute full = calc.attribute("fullCalcOnLoad");
    (full ? full : calc.append_attribute("fullCalcOnLoad")).set_value("1");
}

pugi::xml_node XlsxTemplate::Impl::row_for(uint32_t row) {
    pugi::xml_node next;
    for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || local_name(r) != "row")
            continue;
        const uint32_t n = *parse_row_number(r.attribute("r").value());
        if (n == row)
            return r;
        if (n > row) {
            next = r;
            break;
        }
    }
    pugi::xml_node created = new_element(sheet_data, "row", next);
    created.append_attribute("r").set_value(std::to_string(row).c_str());
    return created;
}

pugi::xml_node XlsxTemplate::Impl::cell_for(CellRef ref) {
    pugi::xml_node row = row_for(ref.row);
    // Cells may leave out their reference too (one column to the right of the cell before).
    uint32_t previous = 0;
    pugi::xml_node next;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || local_name(c) != "c")
            continue;
        pugi::xml_attribute a = c.attribute("r");
        uint32_t col = previous + 1;
        if (a) {
            auto parsed = parse_ref(a.value());
            if (!parsed || parsed->row != ref.row)
                throw TemplateError("damaged sheet " + sheet_part + ": cell reference '" +
                                    std::string(a.value()) + "' in row " + std::to_string(ref.row));
            col = parsed->col;
        } else {
            c.append_attribute("r").set_value(ref_text({ref.row, col}).c_str());
        }
        if (col <= previous)
            throw TemplateError("damaged sheet " + sheet_part + ": cells out of order in row " +
                                std::to_string(ref.row));
        previous = col;
        if (col == ref.col)
            return c;
        if (col > ref.col && !next)
            next = c;
    }
    // A new cell before the first cell to its right (and before a row's extension list).
    if (!next)
        next = child_element(row, "extLst");
    pugi::xml_node cell = new_element(row, "c", next);
    cell.append_attribute("r").set_value(ref_text(ref).c_str());
    // A new cell takes the row's style where the row has one, else its column's.
    std::string style;
    pugi::xml_attribute custom = row.attribute("customFormat");
    if (custom &&
        (std::string_view(custom.value()) == "1" || std::string_view(custom.value()) == "true"))
        style = row.attribute("s").value();
    if (style.empty()) {
        pugi::xml_node cols = child_element(root_element(sheet), "cols");
        for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
            if (col.type() != pugi::node_element || local_name(col) != "col")
                continue;
            if (col.attribute("min").as_uint() <= ref.col &&
                ref.col <= col.attribute("max").as_uint()) {
                style = col.attribute("style").value();
                break;
            }
        }
    }
    if (!style.empty() && style != "0")
        cell.append_attribute("s").set_value(style.c_str());
    // The row's span of columns is only a hint for readers; it may no longer hold.
    row.remove_attribute("spans");
    return cell;
}

void XlsxTemplate::Impl::widen_dimension(CellRef ref) {
    pugi::xml_node dim = child_element(root_element(sheet), "dimension");
    pugi::xml_attribute a = dim.attribute("ref");
    if (!a)
        return;
    std::string_view text = a.value();
    const auto colon = text.find(':');
    auto first = parse_ref(text.substr(0, colon));
    auto last = colon == std::string_view::npos ? first : parse_ref(text.substr(colon + 1));
    if (!first || !last)
        return;
    CellRef lo{std::min({first->row, last->row, ref.row}),
               std::min({first->col, last->col, ref.col})};
    CellRef hi{std::max({first->row, last->row, ref.row}),
               std::max({first->col, last->col, ref.col})};
    a.set_value((ref_text(lo) + ":" + ref_text(hi)).c_str());
}

// The cell at `ref_text` with its style and place kept and its value and formula removed.
pugi::xml_node XlsxTemplate::Impl::clear_cell(std::string_view text) {
    auto ref = parse_ref(text);
    if (!ref || text.find('$') != std::string_view::npos)
        throw TemplateError("'" + std::string(text) + "' is not a cell reference");
    pugi::xml_node cell = cell_for(*ref);
    if (pugi::xml_node f = child_element(cell, "f")) {
        // The first cell of a shared formula holds the formula text for the other cells.
        if (std::string_view(f.attribute("t").value()) == "shared" && f.attribute("ref") &&
            shares_formula(f))
            throw TemplateError("cell " + std::string(text) +
                                " holds a formula that other cells of the sheet share");
        formula_replaced = true;
    }
    // Value, formula, inline string and their metadata go; the style and phonetic flag stay.
    for (const char* attr : {"t", "cm", "vm"})
        cell.remove_attribute(attr);
    while (pugi::xml_node c = cell.first_child())
        cell.remove_child(c);
    widen_dimension(*ref);
    return cell;
}

XlsxTemplate::XlsxTemplate(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XlsxTemplate::XlsxTemplate(XlsxTemplate&&) noexcept = default;
XlsxTemplate& XlsxTemplate::operator=(XlsxTemplate&&) noexcept = default;
XlsxTemplate::~XlsxTemplate() = default;

XlsxTemplate XlsxTemplate::from_bytes(std::string bytes, const std::string& sheet) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    {
        Archive z = open_archive(impl->bytes, false);
        impl->parts = read_parts(z.get());
    }
    impl->locate_parts(sheet);
    impl->prepare_sheet();
    impl->parts.clear(); // parsed; the archive itself is kept for writing
    XlsxTemplate opened(std::move(impl));
    // Written back once as it stands, so that a workbook whose parts cannot be copied into a
    // new one (a local header that disagrees with the directory) is refused when it is opened,
    // not after the form was filled.
    try {
        (void)opened.to_bytes();
    } catch (const TemplateError& e) {
        throw TemplateError(std::string("the workbook cannot be written back: ") + e.what());
    }
    return opened;
}

XlsxTemplate XlsxTemplate::open(const std::filesystem::path& path, const std::string& sheet) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw TemplateError(path.string() + ": " + std::strerror(errno));
    std::string bytes;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        if (bytes.size() > template_total_limit)
            throw TemplateError(path.string() + ": too large for a template");
    }
    if (in.bad())
        throw TemplateError(path.string() + ": " + std::strerror(errno));
    try {
        return from_bytes(std::move(bytes), sheet);
    } catch (const TemplateError& e) {
        throw TemplateError(path.string() + ": " + e.what());
    }
}

void XlsxTemplate::set_number(std::string_view ref, double value) {
    if (!std::isfinite(value))
        throw TemplateError("cell " + std::string(ref) + ": a number cell cannot hold " +
                            (std::isnan(value) ? "nan" : "an infinite value"));
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value); // shortest text that reads back
    pugi::xml_node cell = impl_->clear_cell(ref);
    new_element(cell, "v").text().set(std::string(buf, res.ptr).c_str());
}

void XlsxTemplate::set_text(std::string_view ref, std::string_view text) {
    pugi::xml_node cell = impl_->clear_cell(ref);
    cell.append_attribute("t").set_value("inlineStr");
    pugi::xml_node t = new_element(new_element(cell, "is"), "t");
    t.append_attribute("xml:space").set_value("preserve");
    t.text().set(spreadsheet_text(text).c_str());
}

void XlsxTemplate::set_empty(std::string_view ref) {
    impl_->clear_cell(ref);
}

std::string XlsxTemplate::to_bytes() const {
    const Impl& d = *impl_;
    // Parts written anew; they must live until the archive is closed.
    std::vector<std::pair<std::string, std::string>> changed = {
        {d.sheet_part, serialize(d.sheet)},
        {d.workbook_part, serialize(d.workbook)},
    };
    const bool drop_chain = d.formula_replaced && !d.calc_chain_part.empty();
    if (drop_chain) {
        // The chain lists the formula cells in their order of calculation; a reader that finds
        // a cell there that no longer has a formula reports the file as damaged.
        pugi::xml_document rels, types;
        rels.reset(d.workbook_rels);
        // Only the relationships to the chain go: another one of that type, in a damaged
        // workbook, may be the very one that names the sheet.
        for (pugi::xml_node r = root_element(rels).first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            if (r.type() == pugi::node_element &&
                ends_with(r.attribute("Type").value(), "/calcChain") &&
                std::string_view(r.attribute("TargetMode").value()) != "External" &&
                equal_nocase(resolve_target(d.workbook_part, r.attribute("Target").value()),
                             d.calc_chain_part))
                root_element(rels).remove_child(r);
            r = next;
        }
        changed.emplace_back(d.workbook_rels_part, serialize(rels));
        if (!d.content_types_part.empty()) {
            types.reset(d.content_types);
            for (pugi::xml_node o = root_element(types).first_child(); o;) {
                pugi::xml_node next = o.next_sibling();
                std::string_view name = o.attribute("PartName").value();
                if (o.type() == pugi::node_element && local_name(o) == "Override" &&
                    !name.empty() && equal_nocase(name.substr(1), d.calc_chain_part))
                    root_element(types).remove_child(o);
                o = next;
            }
            changed.emplace_back(d.content_types_part, serialize(types));
        }
    }

    zip_source_t* out = nullptr;
    Archive z = open_archive(d.bytes, true, &out);
    std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> out_guard(out, zip_source_free);
    auto fail = [&](const std::string& what) {
        throw TemplateError(what + ": " + zip_strerror(z.get()));
    };
    for (const auto& [name, data] : changed) {
        const zip_int64_t index = zip_name_locate(z.get(), name.c_str(), 0);
        zip_source_t* src = zip_source_buffer(z.get(), data.data(), data.size(), 0);
        if (index < 0 || !src)
            fail("cannot replace " + name);
        if (zip_file_replace(z.get(), static_cast<zip_uint64_t>(index), src, 0) != 0) {
            zip_source_free(src);
            fail("cannot replace " + name);
        }
    }
    if (drop_chain) {
        const zip_int64_t index = zip_name_locate(z.get(), d.calc_chain_part.c_str(), 0);
        if (index >= 0 && zip_delete(z.get(), static_cast<zip_uint64_t>(index)) != 0)
            fail("cannot remove " + d.calc_chain_part);
    }
    if (zip_close(z.get()) != 0)
        fail("cannot write the workbook");
    z.release(); // closed

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(out, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(out) != 0)
        throw TemplateError(std::string("cannot read the written workbook: ") +
                            zip_error_strerror(zip_source_error(out)));
    std::string result(static_cast<size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(out, result.data(), result.size());
    zip_source_close(out);
    if (n != static_cast<zip_int64_t>(result.size()))
        throw TemplateError("cannot read the written workbook");
    return result;
}

void XlsxTemplate::save(const std::filesystem::path& target) const {
    const std::string data = to_bytes();
    remove_stale_temporaries(target);
    write_file_atomically(target, data, shared_file_mode());
}

} // namespace ems::reports
