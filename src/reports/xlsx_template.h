#pragma once
// Filling an existing xlsx workbook, without any widget: single cells of one named sheet are
// set and everything else in the file is kept as it was, so a template made by any program
// keeps its layout, styles, merged ranges and shared strings.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ems::reports {

// A workbook that cannot be read or filled: not a zip archive, a damaged part, malformed XML,
// no sheet of that name, a cell reference that is not one. The text says which and where.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest part, and all parts together, that a template may unpack to: a template is a
// form of a few pages, and a damaged or hostile archive must not exhaust the memory.
inline constexpr size_t template_part_limit = size_t{32} << 20;
inline constexpr size_t template_total_limit = size_t{64} << 20;

class XlsxTemplate {
public:
    // Reads the workbook and opens its sheet named `sheet` (exact name). The file is only read.
    static XlsxTemplate open(const std::filesystem::path& path, const std::string& sheet);
    // The same from the bytes of an xlsx file.
    static XlsxTemplate from_bytes(std::string bytes, const std::string& sheet);

    XlsxTemplate(XlsxTemplate&&) noexcept;
    XlsxTemplate& operator=(XlsxTemplate&&) noexcept;
    ~XlsxTemplate();

    // Set one cell ("AK23") where it stands, keeping its style; the row and the cell are
    // created in their order when the sheet has none. A formula in the cell is replaced.
    // A number must be finite. A text is stored as an inline string with its line breaks;
    // bytes that are not UTF-8 are replaced by U+FFFD. set_empty leaves the cell without value.
    void set_number(std::string_view ref, double value);
    void set_text(std::string_view ref, std::string_view text);
    void set_empty(std::string_view ref);

    // The filled workbook: the sheet rewritten, the workbook told to recalculate its formulas
    // when opened, the calculation chain dropped when a formula was replaced, every other part
    // copied unchanged.
    std::string to_bytes() const;
    // Writes the filled workbook to `target` through a temporary file and a rename.
    void save(const std::filesystem::path& target) const;

private:
    struct Impl;
    explicit XlsxTemplate(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ems::reports
