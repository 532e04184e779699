#include "payroll/xlsx_export.h"

#include "data/files.h"
#include "data/numtext.h"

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

// The library's words, and the system's where the library says that it failed on a system call.
[[noreturn]] void throw_error(lxw_error err, int system_error) {
    std::string text = lxw_strerror(err);
    if (err == LXW_ERROR_ZIP_FILE_OPERATION && system_error != 0)
        text += std::string(" (") + std::strerror(system_error) + ")";
    throw std::runtime_error(text);
}

void check(lxw_error err) {
    if (err != LXW_NO_ERROR)
        throw_error(err, 0);
}

} // namespace

void write_workbook(const std::string& path, const std::vector<std::string>& header,
                    const Records& rows) {
    const fs::path target(path);
    remove_stale_temporaries(target);
    PendingFile file(target);

    // Rows are written in order, so the library may stream them to disk instead of holding
    // every cell of a large table in memory. It checks no write to its own temporary files, so
    // they go beside the target: a file system too full for them is then too full for the
    // workbook itself, whose writes are checked.
    const std::string tmpdir = target.parent_path().empty() ? "." : target.parent_path().string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* book = workbook_new_opt(file.temp_path().c_str(), &options);
    if (!book)
        throw std::runtime_error("could not create the workbook");
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) {
        workbook_close(book);
        throw std::runtime_error("could not create the worksheet");
    }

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
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < width; ++c) {
            if (rows.is_null(r, c))
                continue;
            std::string_view text = rows.at(r, c);
            switch (cell_kind(text)) {
            case CellKind::Empty:
                break;
            case CellKind::Number:
                fail(worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c),
                                            whole_number_value(text), nullptr));
                break;
            case CellKind::Text:
                cell.assign(text);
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
    errno = 0;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR)
        throw_error(closed, errno);
    file.commit(shared_file_mode());
}

} // namespace ems::payroll
