#include "payroll/xlsx_export.h"

#include "data/numtext.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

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

// A temporary file beside the target; removed again unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(const fs::path& target) {
        fs::path dir = target.parent_path();
        if (dir.empty())
            dir = ".";
        std::string name = ".";
        name.append(target.filename().string()).append(".XXXXXX");
        std::string pattern = (dir / name).string();
        int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error(std::strerror(errno));
        // mkstemp makes the file private; give it the mode a newly created file would have.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
        path_ = pattern;
    }
    ~TempFile() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    void rename_to(const fs::path& target) {
        std::error_code ec;
        fs::rename(path_, target, ec);
        if (ec)
            throw std::runtime_error(ec.message());
        path_.clear();
    }

private:
    std::string path_;
};

void check(lxw_error err) {
    if (err != LXW_NO_ERROR)
        throw std::runtime_error(lxw_strerror(err));
}

} // namespace

void write_workbook(const std::string& path, const std::vector<std::string>& header,
                    const Records& rows) {
    const fs::path target(path);
    TempFile temp(target);

    // Rows are written in order, so the library may stream them to disk instead of holding
    // every cell of a large table in memory.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(temp.path().c_str(), &options);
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
    check(workbook_close(book));
    temp.rename_to(target);
}

} // namespace ems::payroll
