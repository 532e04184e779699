#include "ea_template.h"
#include "reports/ea_cells.h"
#include "setup.h"

#include "reports_support.h"
#include "support/workdir.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace ems;
using namespace ems::test;

namespace {

// What the template gives a reader: the sheets, the print set-up, and for each target cell its
// value, whether a merged range covers it, and the text standing to its left in its row.
const char* layout_script = R"(
import sys, json, openpyxl
from openpyxl.utils.cell import coordinate_from_string, column_index_from_string
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["EA Report"]
out = {"sheets": wb.sheetnames,
       "paper": ws.page_setup.paperSize, "orientation": ws.page_setup.orientation,
       "fit": ws.sheet_properties.pageSetUpPr.fitToPage,
       # a page count left out is 1, by the file format's default
       "fit_width": ws.page_setup.fitToWidth or 1, "fit_height": ws.page_setup.fitToHeight or 1,
       "print_area": str(ws.print_area), "cells": {}}
for ref in sys.argv[2:]:
    letters, row = coordinate_from_string(ref)
    col = column_index_from_string(letters)
    merged = any(ref in r for r in ws.merged_cells.ranges)
    label = ""
    for c in range(col - 1, 0, -1):
        v = ws.cell(row=row, column=c).value
        if v is not None:
            label = str(v)
            break
    out["cells"][ref] = {"value": ws[ref].value, "merged": merged, "label": label}
print(json.dumps(out))
)";

} // namespace

TEST(EaTemplate, IsAOnePageA4FormWithALabelBesideEveryCell) {
    WorkDir work(false);
    setup::write_ea_template("tovik.xlsx");
    QStringList args{"tovik.xlsx"};
    for (const auto& c : reports::ea_cells)
        args << QString::fromUtf8(c.ref.data(), static_cast<qsizetype>(c.ref.size()));
    const QJsonObject layout = run_python(layout_script, args).toObject();
    EXPECT_EQ(layout.value("sheets").toArray(), QJsonArray{"EA Report"});
    EXPECT_EQ(layout.value("paper").toInt(), 9); // A4
    EXPECT_EQ(layout.value("orientation").toString(), "portrait");
    EXPECT_TRUE(layout.value("fit").toBool());
    EXPECT_EQ(layout.value("fit_width").toInt(), 1);
    EXPECT_EQ(layout.value("fit_height").toInt(), 1);
    EXPECT_TRUE(layout.value("print_area").toString().contains("$A$1:$AL$74"))
        << layout.value("print_area").toString().toStdString();
    // The label of each cell, in the form's own words.
    const std::map<std::string, const char*> labels = {
        {"E3", "No. Siri"},
        {"E4", "No. Majikan E"},
        {"AE3", "No. Cukai Pendapatan Pekerja"},
        {"Z4", "BAGI TAHUN BERAKHIR 31 DISEMBER"},
        {"AK4", "Cawangan LHDNM"},
        {"Q10", "Nama Penuh Pekerja/Pesara (En./Cik/Puan)"},
        {"F12", "Jawatan"},
        {"H13", "No. K.P. Baru"},
        {"H14", "No. KWSP"},
        {"AI14", "7.  No. PERKESO"},
        {"K16", "Bilangan anak yang layak untuk pelepasan cukai"},
        {"AK22", "(a)  Gaji kasar, upah atau gaji cuti (termasuk gaji lebih masa)"},
        {"AK23", "(b)  Fi (termasuk fi pengarah), komisen atau bonus"},
        {"AK47", "Potongan Cukai Bulanan (PCB) yang dibayar kepada LHDNM"},
        {"AJ58", "Amaun caruman yang wajib dibayar (nyatakan bahagian pekerja sahaja)"},
        {"AJ59", "PERKESO: Amaun caruman yang wajib dibayar (nyatakan bahagian pekerja sahaja)"},
        {"X64", "Nama Pegawai"},
        {"X66", "Jawatan"},
        {"X68", "Nama Majikan"},
        {"X69", "Alamat Majikan"},
        {"C72", "Tarikh"},
        {"X72", "No. Telefon Majikan"},
    };
    const QJsonObject cells = layout.value("cells").toObject();
    ASSERT_EQ(cells.size(), 22);
    for (const auto& [ref, label] : labels) {
        SCOPED_TRACE(ref);
        const QJsonObject c = cells.value(QString::fromStdString(ref)).toObject();
        EXPECT_TRUE(c.value("value").isNull());
        EXPECT_FALSE(c.value("merged").toBool()); // a value is written where it stands
        EXPECT_TRUE(c.value("label").toString().startsWith(QString::fromUtf8(label)))
            << c.value("label").toString().toStdString();
    }
}

TEST(EaTemplate, IsWrittenOnlyWhereNoneExists) {
    WorkDir work(false);
    const std::string dir = work.path().string();
    ASSERT_TRUE(setup::write_missing_ea_template(dir));
    const fs::path tpl = work.path() / "template" / "tovik.xlsx";
    ASSERT_TRUE(fs::is_regular_file(tpl));
    { std::ofstream(tpl, std::ios::trunc) << "the office's own template"; }
    EXPECT_FALSE(setup::write_missing_ea_template(dir));
    EXPECT_EQ(file_bytes(tpl.string()), "the office's own template");
    // Also a dangling link counts as a file in the way.
    fs::remove(tpl);
    fs::create_symlink("elsewhere.xlsx", tpl);
    EXPECT_FALSE(setup::write_missing_ea_template(dir));
    EXPECT_FALSE(fs::exists(work.path() / "template" / "elsewhere.xlsx"));
    for (const auto& e : fs::directory_iterator(work.path() / "template"))
        EXPECT_EQ(e.path().filename().string().rfind(".tovik.xlsx.", 0), std::string::npos);
    EXPECT_THROW(setup::write_missing_ea_template(dir + "/no such directory"), std::runtime_error);
}

TEST(EaTemplate, ANewWorkingDirectoryHasTheTemplate) {
    WorkDir work(false);
    const fs::path dir = work.path() / "fresh";
    setup::prepare(dir.string(), {});
    const SheetRead form =
        read_sheet((dir / "template" / "tovik.xlsx").string(), "EA Report", {"AK22"});
    EXPECT_EQ(form.sheet_names, std::vector<QString>{"EA Report"});
    EXPECT_EQ(form.cells.at("AK22").number_format, "#,##0.00");
}
