#pragma once
// Helpers for the annual report tests: the EA template in the working directory, and a sheet
// of a workbook read back with openpyxl cell by cell.
#include "payroll_fixture.h"

#include <QJsonObject>

#include <map>
#include <string>
#include <vector>

namespace ems::test {

// Whether the data layer gives a REAL cell as the shared number text (12345678901234.56, not
// SQLite's own 12345678901234.6). That change is made beside this one; until both are in, the
// tests that need it skip and say so.
bool real_cells_read_as_number_text();
#define SKIP_UNLESS_REAL_CELLS_AS_NUMBER_TEXT()                                                    \
    if (!::ems::test::real_cells_read_as_number_text())                                            \
    GTEST_SKIP() << "REAL cells are not yet read as number text by the data layer"

// Writes template/tovik.xlsx into the working directory.
void install_ea_template();

struct SheetCell {
    QString type; // openpyxl's data type; "" for a cell that holds nothing
    QJsonValue value;
    QString number_format;
    bool bold = false;
};
struct SheetRead {
    std::vector<QString> sheet_names;
    std::map<std::string, SheetCell> cells; // by reference, "AK23"; only cells asked for
    std::vector<QString> merged;            // merged ranges of the sheet, "Q10:AK10"
    QJsonObject all;                        // every cell with a value: ref -> value
};
// Reads `refs` (and every valued cell) of sheet `sheet` of the workbook at `path`.
SheetRead read_sheet(const std::string& path, const std::string& sheet,
                     const std::vector<std::string>& refs);

// The bytes of a file ("" when it cannot be read).
std::string file_bytes(const std::string& path);

} // namespace ems::test
