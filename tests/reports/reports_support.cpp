#include "reports_support.h"

#include "data/db.h"
#include "ea_template.h"

#include <QJsonArray>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ems::test {

void install_ea_template() {
    const auto dir = std::filesystem::current_path() / "template";
    std::filesystem::create_directories(dir);
    setup::write_ea_template(dir / "tovik.xlsx");
}

SheetRead read_sheet(const std::string& path, const std::string& sheet,
                     const std::vector<std::string>& refs) {
    static const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
cells = {}
for ref in sys.argv[3:]:
    c = ws[ref]
    cells[ref] = [c.data_type if c.value is not None else "", c.value, c.number_format,
                  bool(c.font and c.font.b)]
every = {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None}
print(json.dumps({"sheets": wb.sheetnames, "cells": cells,
                  "merged": [str(r) for r in ws.merged_cells.ranges], "all": every},
                 default=str))
)";
    QStringList args{QString::fromStdString(path), QString::fromStdString(sheet)};
    for (const auto& r : refs)
        args << QString::fromStdString(r);
    SheetRead out;
    const QJsonObject doc = run_python(script, args).toObject();
    for (const auto& s : doc.value("sheets").toArray())
        out.sheet_names.push_back(s.toString());
    const QJsonObject cells = doc.value("cells").toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonArray a = it.value().toArray();
        out.cells[it.key().toStdString()] = {a.at(0).toString(), a.at(1), a.at(2).toString(),
                                             a.at(3).toBool()};
    }
    for (const auto& m : doc.value("merged").toArray())
        out.merged.push_back(m.toString());
    out.all = doc.value("all").toObject();
    return out;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace ems::test
