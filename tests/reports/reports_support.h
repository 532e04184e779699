#pragma once
// Helpers for the annual report tests: the EA template in the working directory, and a sheet
// of a workbook read back with openpyxl cell by cell.
#include "payroll_fixture.h"

#include <QJsonObject>

#include <map>
#include <string>
#include <vector>

namespace ems::test {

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
