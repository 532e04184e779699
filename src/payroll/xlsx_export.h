#pragma once
// Writing a record table's cells as an xlsx workbook, without any widget: the header row of
// column identifiers, then one worksheet row per record.
#include "data/db.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ems::payroll {

// The name with ".xlsx" added when it has no extension of its own.
std::string with_xlsx_suffix(const std::string& path);

// How a shown text is stored: a whole number in decimal digits with an optional sign is a
// number cell (unless too large for a double), an empty text no cell at all, and everything
// else a text cell (never a formula).
enum class CellKind { Empty, Number, Text };
CellKind cell_kind(std::string_view text);
// The value of a text for which cell_kind gives Number.
double whole_number_value(std::string_view text);

// What a long export tells of itself, for a display that shows it alive; both may be empty.
struct ExportProgress {
    // Rows written so far, of all rows: now and then, and once at the end.
    std::function<void(std::uint64_t done, std::uint64_t total)> rows;
    // Runs `work`, the compressing of the workbook, which the library does in one call that
    // cannot report; it may run it on another thread and wait for it. Called once, after the
    // last row.
    std::function<void(const std::function<void()>& work)> compress;
};

// Writes `header` and the first header.size() values of every record (NULL or missing values
// as empty cells) to a new workbook at `path`. The workbook is written to a private, locked
// temporary file in the same directory, checked, and renamed over `path` only once complete,
// with the mode a new file has under the umask (exports are meant to be shared); a failure
// leaves any earlier file untouched and no partial one behind, and leftovers of a killed export
// of the same name are removed. Throws std::runtime_error with the reason, the system's own
// included where a system call failed.
void write_workbook(const std::string& path, const std::vector<std::string>& header,
                    const Records& rows, const ExportProgress& progress = {});

// How a column's cells are stored where cell_kind's rule would not serve: Text keeps every
// value a text cell (account and identity card numbers, whose leading zeros and digits beyond
// a double's must stay), Money a number cell shown with two decimals and thousands
// separators when the text reads as an amount (parse_amount), else a text cell.
enum class ColumnForm { Shown, Text, Money };
struct WorkbookOptions {
    std::vector<ColumnForm> columns; // by column; a column not given is Shown
    mode_t mode = 0;                 // the file's mode; 0: that of a shared export
};
// The same, with the columns' forms and the file's mode of `options`.
void write_workbook(const std::string& path, const std::vector<std::string>& header,
                    const Records& rows, const ExportProgress& progress,
                    const WorkbookOptions& options);

} // namespace ems::payroll
