#include "payroll/xlsx_export.h"

#include "data/files.h"
#include "data/numtext.h"
#include "data/utf8.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace ems::payroll {

namespace fs = std::filesystem;

std::string with_xlsx_suffix(const std::string& path) {
    if (fs::path(path).extension().empty())
        return path + ".xlsx";
    return path;
}

CellKind cell_kind(std::string_view text) {
    if (text.empty())
        return CellKind::Empty;
    if (!is_whole_number(text))
        return CellKind::Text;
    // A number cell cannot hold infinity (readers refuse the whole file), so digits beyond a
    // double's range stay text. Shorter texts cannot get there: the check costs nothing.
    if (text.size() > 300 && !std::isfinite(whole_number_value(text)))
        return CellKind::Text;
    return CellKind::Number;
}

double whole_number_value(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // strtod rounds long digit strings correctly, which summing digits by hand would not.
    std::string digits(text);
    double v = std::strtod(digits.c_str(), nullptr);
    return negative ? -v : v;
}

namespace {

// The library's words, after the system's where the library failed on a system call: its own
// text for a full disk is only "Zip generic error ZIP_ERRNO while creating the xlsx file."
[[noreturn]] void throw_error(lxw_error err, int system_error) {
    std::string text = lxw_strerror(err);
    const bool system_call =
        err == LXW_ERROR_ZIP_FILE_OPERATION || err == LXW_ERROR_CREATING_TMPFILE;
    if (system_call && system_error != 0) {
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        text = std::string(std::strerror(system_error)) + " (" + text + ")";
    }
    throw std::runtime_error(text);
}

// The text as the workbook's XML can hold it, valid UTF-8: each sequence that is not part of a
// character (a Latin-1 byte, a cut or overlong sequence, a surrogate) becomes U+FFFD, one per
// longest such prefix, as common readers decode it, and so do U+FFFE and U+FFFF, which XML
// forbids. Other text is copied unchanged (the library escapes control characters itself).
void assign_xml_text(std::string& out, std::string_view text) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8_char_length(text, i);
        if (length > 0 && !utf8_is_xml_noncharacter(text, i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            i += length > 0 ? length : utf8_bad_length(text, i);
        }
    }
}

// Rows between two reports of progress.
constexpr size_t report_every = 1024;

void check(lxw_error err) {
    if (err != LXW_NO_ERROR)
        throw_error(err, 0);
}

} // namespace

void write_workbook(const std::string& path, const std::vector<std::string>& header,
                    const Records& rows, const ExportProgress& progress) {
    write_workbook(path, header, rows, progress, {});
}

void write_workbook(const std::string& path, const std::vector<std::string>& header,
                    const Records& rows, const ExportProgress& progress,
                    const WorkbookOptions& options) {
    const fs::path target(path);
    remove_stale_temporaries(target);
    PendingFile file(target);

    // Rows are written in order, so the library may stream them to disk instead of holding
    // every cell of a large table in memory. It checks no write to its own temporary files, so
    // they go beside the target: a file system too full for them is then too full for the
    // workbook itself, whose writes are checked. They go in a private directory of this
    // export's own, since a run killed while the library has one of them named would otherwise
    // leave it among the user's files.
    const PendingDirectory scratch(target);
    const std::string tmpdir = scratch.path().string();
    lxw_workbook_options book_options{};
    book_options.constant_memory = LXW_TRUE;
    book_options.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* book = workbook_new_opt(file.temp_path().c_str(), &book_options);
    if (!book)
        throw std::runtime_error("could not create the workbook");
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) {
        workbook_close(book);
        throw std::runtime_error("could not create the worksheet");
    }

    lxw_format* money = nullptr;
    for (ColumnForm f : options.columns)
        if (f == ColumnForm::Money && !money) {
            money = workbook_add_format(book);
            format_set_num_format(money, "#,##0.00");
        }
    auto form_of = [&](int c) {
        return static_cast<size_t>(c) < options.columns.size()
                   ? options.columns[static_cast<size_t>(c)]
                   : ColumnForm::Shown;
    };
    auto fail = [&](lxw_error err) {
        if (err != LXW_NO_ERROR) {
            workbook_close(book);
            check(err);
        }
    };
    for (size_t c = 0; c < header.size(); ++c)
        fail(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c].c_str(),
                                    nullptr));

    const int shown = static_cast<int>(header.size());
    const int width = std::min(shown, rows.width());
    std::string cell; // the library wants terminated strings
    const std::uint64_t total = rows.size();
    for (size_t r = 0; r < rows.size(); ++r) {
        if (progress.rows && r % report_every == 0)
            progress.rows(r, total);
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < width; ++c) {
            if (rows.is_null(r, c))
                continue;
            std::string_view text = rows.at(r, c);
            const ColumnForm form = form_of(c);
            if (form == ColumnForm::Money && !text.empty()) {
                if (const auto v = parse_amount(text)) {
                    fail(worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), *v, money));
                    continue;
                }
            }
            CellKind kind = cell_kind(text);
            if (form != ColumnForm::Shown && kind == CellKind::Number)
                kind = CellKind::Text;
            switch (kind) {
            case CellKind::Empty:
                break;
            case CellKind::Number:
                fail(worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c),
                                            whole_number_value(text), nullptr));
                break;
            case CellKind::Text:
                assign_xml_text(cell, text);
                fail(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), cell.c_str(),
                                            nullptr));
                break;
            }
        }
    }
    // The library does not check its writes of the rows to its temporary file: a failed one
    // would leave the worksheet cut short in a file that opens without complaint.
    if (FILE* streamed = sheet->optimize_tmpfile) {
        const int earlier = errno; // the reason of a failed buffered write, if one failed
        errno = 0;
        bool failed = std::fflush(streamed) != 0;
        int err = errno;
        if (!failed && std::ferror(streamed)) {
            failed = true;
            err = earlier;
        }
        if (failed) {
            workbook_close(book);
            if (err == 0)
                err = EIO;
            throw std::runtime_error(std::string("the worksheet could not be written: ") +
                                     std::strerror(err));
        }
    }
    if (progress.rows)
        progress.rows(total, total);

    // Compressing the parts into the file is the one long call left. It may run on another
    // thread: the system's reason for a failure is taken there, errno being per thread.
    lxw_error closed = LXW_NO_ERROR;
    int close_errno = 0;
    bool ran = false;
    auto close = [&] {
        ran = true;
        errno = 0;
        closed = workbook_close(book);
        close_errno = errno;
    };
    if (progress.compress) {
        try {
            progress.compress(close);
        } catch (...) {
            if (ran)
                throw;
            // No worker could be started: the compressing runs here instead.
        }
    }
    if (!ran)
        close();
    if (closed != LXW_NO_ERROR)
        throw_error(closed, close_errno);
    file.commit(options.mode != 0 ? options.mode : shared_file_mode());
}

} // namespace ems::payroll
