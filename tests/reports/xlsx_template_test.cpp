#include "reports/xlsx_template.h"

#include "ea_template.h"
#include "reports_support.h"
#include "support/workdir.h"

#include <QJsonArray>

#include <zip.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace ems;
using namespace ems::reports;
using namespace ems::test;

namespace {

// A template as another program writes it: openpyxl, with shared strings, merged ranges over
// target cells, styles, formulas (one of them in a cell that is written) and a calculation
// chain, a second sheet before the one filled, and rows and cells that are missing.
const char* fixture_script = R"(
import sys, zipfile, openpyxl
from openpyxl.styles import Font
path = sys.argv[1]
wb = openpyxl.Workbook()
cover = wb.active
cover.title = "Cover"
cover["A1"] = "Cover sheet"
ws = wb.create_sheet("EA Report")
ws.merge_cells("A1:D2")
ws["A1"] = "EA"
ws["B10"] = "Nama Penuh"
ws["Q10"] = "old name"
ws.merge_cells("Q10:AK10")
ws["E3"] = "old serial"
ws["E3"].font = Font(bold=True)
ws.merge_cells("AI14:AK14")
ws["AK22"] = "=1+1"
ws["AK22"].number_format = "#,##0.00"
ws["AK24"] = "=AK22*2"
ws["Z5"] = "keep me"
ws["C80"] = "below everything"
ws["AL23"] = 7
wb.save(path)
with zipfile.ZipFile(path) as z:
    parts = [(i, z.read(i)) for i in z.infolist()]
out = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)
for info, data in parts:
    if info.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace(b"</Relationships>", b'<Relationship Id="rIdCalc" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
    if info.filename == "[Content_Types].xml":
        data = data.replace(b"</Types>", b'<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
    out.writestr(info, data)
out.writestr("xl/calcChain.xml", b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="AK22" i="2"/><c r="AK24" i="2"/></calcChain>')
out.close()
print("{}")
)";

// The parts of a workbook and what the filled sheet's XML looks like.
const char* inspect_script = R"(
import sys, json, hashlib, zipfile, re
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
sheet = ET.fromstring(z.read(sys.argv[2]))
rows = [int(r.get("r")) for r in sheet.find("m:sheetData", ns)]
def col(ref):
    n = 0
    for ch in re.match("[A-Z]+", ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n
cells_in_order = all(
    [col(c.get("r")) for c in r] == sorted(col(c.get("r")) for c in r) and
    all(re.sub("[A-Z]+", "", c.get("r")) == r.get("r") for c in r)
    for r in sheet.find("m:sheetData", ns))
print(json.dumps({
    "names": names,
    "digests": {n: hashlib.sha256(z.read(n)).hexdigest() for n in names},
    "rows_in_order": rows == sorted(rows) and len(rows) == len(set(rows)),
    "cells_in_order": cells_in_order,
    "workbook": z.read("xl/workbook.xml").decode(),
    "rels": z.read("xl/_rels/workbook.xml.rels").decode(),
    "types": z.read("[Content_Types].xml").decode(),
    "dimension": sheet.find("m:dimension", ns).get("ref"),
    "stored_results": sum(1 for c in sheet.iter("{%s}c" % ns["m"])
                          if c.find("m:f", ns) is not None and c.find("m:v", ns) is not None),
}))
)";

// The bytes of `xlsx` with the entry `name` replaced (or removed, for nothing).
std::string with_part(const std::string& xlsx, const std::string& name,
                      const std::optional<std::string>& content, bool stored = false) {
    zip_error_t err;
    zip_error_init(&err);
    // libzip frees the buffer of a source it wrote to: give it one of its own.
    void* copy = std::malloc(xlsx.size());
    std::memcpy(copy, xlsx.data(), xlsx.size());
    zip_source_t* src = zip_source_buffer_create(copy, xlsx.size(), 1, &err);
    zip_t* z = zip_open_from_source(src, 0, &err);
    EXPECT_NE(z, nullptr) << name << ": " << zip_error_strerror(&err);
    zip_source_keep(src);
    zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
    if (content) {
        zip_source_t* data = zip_source_buffer(z, content->data(), content->size(), 0);
        index = zip_file_add(z, name.c_str(), data, ZIP_FL_OVERWRITE);
        if (stored)
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    } else {
        zip_delete(z, static_cast<zip_uint64_t>(index));
    }
    EXPECT_EQ(zip_close(z), 0) << zip_strerror(z);
    zip_stat_t st;
    zip_source_stat(src, &st);
    std::string out(static_cast<size_t>(st.size), '\0');
    zip_source_open(src);
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

class XlsxTemplateTest : public ::testing::Test {
protected:
    WorkDir work{false};
    std::string ours() {
        setup::write_ea_template("ours.xlsx");
        return file_bytes("ours.xlsx");
    }
};

} // namespace

TEST_F(XlsxTemplateTest, FillsATemplateWrittenByAnotherProgram) {
    run_python(fixture_script, {"theirs.xlsx"});
    const std::string original = file_bytes("theirs.xlsx");
    const QJsonObject before =
        run_python(inspect_script, {"theirs.xlsx", "xl/worksheets/sheet2.xml"}).toObject();

    XlsxTemplate t = XlsxTemplate::open("theirs.xlsx", "EA Report");
    t.set_text("E3", "EA/2023/1");   // a shared string with a bold font
    t.set_text("Q10", "Nurul Huda"); // the first cell of a merged range
    t.set_text("AI14", "A12345678"); // likewise
    t.set_number("AK22", 8900.5);    // a formula cell with a number format
    t.set_number("AK23", 0.1 + 0.2); // a row that exists, before a cell that exists
    t.set_text("X69", "12 Jalan Ampang\n50450 Kuala Lumpur"); // a row that does not exist
    t.set_text("C72", "28-02-2024");
    t.set_text("AI80", "after C80");
    t.set_empty("Z5");
    t.set_text("H3", "between");
    t.save("filled.xlsx");

    EXPECT_EQ(file_bytes("theirs.xlsx"), original);
    const SheetRead form = read_sheet("filled.xlsx", "EA Report",
                                      {"E3", "Q10", "AI14", "AK22", "AK23", "AK24", "X69", "C72",
                                       "AI80", "Z5", "H3", "B10", "A1", "C80", "AL23"});
    EXPECT_EQ(form.sheet_names, (std::vector<QString>{"Cover", "EA Report"}));
    struct Want {
        const char* ref;
        const char* type;
        QJsonValue value;
    };
    const Want wants[] = {
        {"E3", "s", "EA/2023/1"},
        {"Q10", "s", "Nurul Huda"},
        {"AI14", "s", "A12345678"},
        {"AK22", "n", 8900.5},
        {"AK23", "n", 0.1 + 0.2},
        {"AK24", "f", "=AK22*2"},
        {"X69", "s", "12 Jalan Ampang\n50450 Kuala Lumpur"},
        {"C72", "s", "28-02-2024"},
        {"AI80", "s", "after C80"},
        {"Z5", "", QJsonValue()},
        {"H3", "s", "between"},
        {"B10", "s", "Nama Penuh"},
        {"A1", "s", "EA"},
        {"C80", "s", "below everything"},
        {"AL23", "n", 7},
    };
    for (const auto& w : wants) {
        SCOPED_TRACE(w.ref);
        EXPECT_EQ(form.cells.at(w.ref).type.toStdString(), w.type);
        EXPECT_EQ(form.cells.at(w.ref).value, w.value);
    }
    EXPECT_TRUE(form.cells.at("E3").bold);
    EXPECT_EQ(form.cells.at("AK22").number_format, "#,##0.00");
    std::vector<QString> merged = form.merged;
    std::sort(merged.begin(), merged.end());
    EXPECT_EQ(merged, (std::vector<QString>{"A1:D2", "AI14:AK14", "Q10:AK10"}));

    const QJsonObject after =
        run_python(inspect_script, {"filled.xlsx", "xl/worksheets/sheet2.xml"}).toObject();
    EXPECT_TRUE(after.value("rows_in_order").toBool());
    EXPECT_TRUE(after.value("cells_in_order").toBool());
    EXPECT_EQ(after.value("dimension").toString(), "A1:AL80");
    EXPECT_TRUE(after.value("workbook").toString().contains("fullCalcOnLoad=\"1\""));
    // No formula keeps a result worked out before the cells were written.
    EXPECT_EQ(after.value("stored_results").toInt(), 0);
    // A formula was replaced: the calculation chain goes, with its relationship and type.
    QStringList names;
    for (const auto& n : after.value("names").toArray())
        names << n.toString();
    EXPECT_FALSE(names.contains("xl/calcChain.xml"));
    EXPECT_FALSE(after.value("rels").toString().contains("calcChain"));
    EXPECT_FALSE(after.value("types").toString().contains("calcChain"));
    // Every other part is as it was.
    const QJsonObject old_digests = before.value("digests").toObject();
    const QJsonObject new_digests = after.value("digests").toObject();
    for (auto it = old_digests.begin(); it != old_digests.end(); ++it) {
        const QString n = it.key();
        if (n == "xl/worksheets/sheet2.xml" || n == "xl/workbook.xml" ||
            n == "xl/_rels/workbook.xml.rels" || n == "[Content_Types].xml" ||
            n == "xl/calcChain.xml")
            continue;
        EXPECT_EQ(new_digests.value(n), it.value()) << n.toStdString();
    }
    EXPECT_EQ(new_digests.size(), old_digests.size() - 1);
}

TEST_F(XlsxTemplateTest, WithoutAReplacedFormulaTheCalculationChainStays) {
    run_python(fixture_script, {"theirs.xlsx"});
    XlsxTemplate t = XlsxTemplate::open("theirs.xlsx", "EA Report");
    t.set_text("Q10", "Nurul Huda");
    t.save("filled.xlsx");
    const QJsonObject after =
        run_python(inspect_script, {"filled.xlsx", "xl/worksheets/sheet2.xml"}).toObject();
    QStringList names;
    for (const auto& n : after.value("names").toArray())
        names << n.toString();
    EXPECT_TRUE(names.contains("xl/calcChain.xml"));
    EXPECT_TRUE(after.value("rels").toString().contains("calcChain"));
}

TEST_F(XlsxTemplateTest, TextsReadBackAsWritten) {
    XlsxTemplate t = XlsxTemplate::from_bytes(ours(), "EA Report");
    struct Case {
        const char* ref;
        std::string text;
        QString read; // as openpyxl reads it
    };
    const std::vector<Case> cases = {
        {"Q10", "Jos\xE9 \xF0\x9F\x98\x80", QString::fromUtf8("Jos\uFFFD \U0001F600")},
        {"F12", "\xC0\xAF overlong, \xED\xA0\x80 surrogate",
         QString::fromUtf8("\uFFFD\uFFFD overlong, \uFFFD\uFFFD\uFFFD surrogate")},
        {"X69", "line one\r\nline two\ttab  two blanks ", "line one\r\nline two\ttab  two blanks "},
        {"X64", " <b>&amp;\"'</b> ", " <b>&amp;\"'</b> "},
        // Characters XML cannot carry take the spreadsheet escape, and a text that looks like
        // an escape has its underscore escaped; spreadsheet programs read both back as typed.
        {"E3", std::string("\x01") + "bell\x1F", "_x0001_bell_x001F_"},
        {"C72", "_x0041_ stays", "_x005F_x0041_ stays"},
        {"X72", "\xEF\xBF\xBF", QString::fromUtf8("\uFFFD")},
    };
    for (const auto& c : cases)
        t.set_text(c.ref, c.text);
    t.save("texts.xlsx");
    std::vector<std::string> refs;
    for (const auto& c : cases)
        refs.push_back(c.ref);
    const SheetRead form = read_sheet("texts.xlsx", "EA Report", refs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(form.cells.at(c.ref).type, "s");
        EXPECT_EQ(form.cells.at(c.ref).value.toString(), c.read);
    }
}

TEST_F(XlsxTemplateTest, NumbersAreWrittenAsTheSameDouble) {
    XlsxTemplate t = XlsxTemplate::from_bytes(ours(), "EA Report");
    const std::pair<const char*, double> numbers[] = {
        {"AK22", 12345678901234.56}, {"AK23", 1e16}, {"AK47", -0.5}, {"AJ58", 0}, {"AJ59", 1e-7}};
    for (const auto& [ref, v] : numbers)
        t.set_number(ref, v);
    t.save("numbers.xlsx");
    const SheetRead form =
        read_sheet("numbers.xlsx", "EA Report", {"AK22", "AK23", "AK47", "AJ58", "AJ59"});
    for (const auto& [ref, v] : numbers) {
        EXPECT_EQ(form.cells.at(ref).type, "n") << ref;
        EXPECT_EQ(form.cells.at(ref).value.toDouble(), v) << ref;
    }
    for (double bad : {INFINITY, -INFINITY, NAN})
        EXPECT_THROW(t.set_number("AK22", bad), TemplateError);
}

TEST_F(XlsxTemplateTest, SavingReplacesAFileWholeAndLeavesNoTemporaryFile) {
    ours();
    XlsxTemplate t = XlsxTemplate::open("ours.xlsx", "EA Report");
    { std::ofstream("out.xlsx") << std::string(100000, 'x'); }
    t.set_text("Q10", "Ali");
    t.save("out.xlsx");
    EXPECT_EQ(read_sheet("out.xlsx", "EA Report", {"Q10"}).cells.at("Q10").value,
              QJsonValue("Ali"));
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().rfind(".out.xlsx.", 0), std::string::npos);
    // Saved twice, the second copy has the same cells.
    t.save("again.xlsx");
    EXPECT_EQ(read_sheet("again.xlsx", "EA Report", {"Q10"}).cells.at("Q10").value,
              QJsonValue("Ali"));
}

// Found by fuzzing: a relationship of the calculation chain's type that points at the sheet
// (or is the sheet's own) made the filler drop the sheet with the chain, writing a workbook
// that no longer opens. Only a part that is a calculation chain is dropped, with just the
// relationships to it.
TEST_F(XlsxTemplateTest, OnlyTheCalculationChainIsDroppedWithItsRelationships) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto relationship = [&](const char* id, const char* type, const char* target) {
        return std::string("<Relationship Id=\"") + id + "\" Type=\"" + rel + type +
               "\" Target=\"" + target + "\"/>";
    };
    auto rels = [](const std::string& inside) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
               "relationships\">" +
               inside + "</Relationships>";
    };
    const std::string formula_sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"22\"><c r=\"AK22\"><f>1+1</f><v>2</v></c></row></sheetData>"
        "</worksheet>";
    const std::string chain =
        "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<c r=\"AK22\" i=\"1\"/></calcChain>";
    const std::string base = with_part(ours(), "xl/worksheets/sheet1.xml", formula_sheet);
    auto has_part = [](const std::string& xlsx, const char* name) {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(xlsx.data(), xlsx.size(), 0, &err);
        zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
        const bool found = z && zip_name_locate(z, name, 0) >= 0;
        if (z)
            zip_discard(z);
        else
            zip_source_free(src);
        return found;
    };
    struct Case {
        const char* what;
        std::string workbook;
        bool has_chain; // a real calculation chain, to be dropped
    };
    const std::vector<Case> cases = {
        {"a chain relationship to the sheet",
         with_part(base, "xl/_rels/workbook.xml.rels",
                   rels(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                        relationship("rId7", "calcChain", "worksheets/sheet1.xml"))),
         false},
        {"the sheet's own relationship of the chain's type, beside the chain",
         with_part(with_part(base, "xl/_rels/workbook.xml.rels",
                             rels(relationship("rId1", "calcChain", "worksheets/sheet1.xml") +
                                  relationship("rId7", "calcChain", "calcChain.xml"))),
                   "xl/calcChain.xml", chain),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XlsxTemplate t = XlsxTemplate::from_bytes(c.workbook, "EA Report");
        t.set_number("AK22", 5); // replaces the formula
        const std::string filled = t.to_bytes();
        EXPECT_TRUE(has_part(filled, "xl/worksheets/sheet1.xml"));
        EXPECT_FALSE(has_part(filled, "xl/calcChain.xml"));
        EXPECT_EQ(has_part(c.workbook, "xl/calcChain.xml"), c.has_chain);
        XlsxTemplate again = XlsxTemplate::from_bytes(filled, "EA Report");
        again.set_number("AK22", 6);
        EXPECT_NO_THROW(again.to_bytes());
    }
}

TEST_F(XlsxTemplateTest, ReferencesThatAreNotCellsAreRefused) {
    XlsxTemplate t = XlsxTemplate::from_bytes(ours(), "EA Report");
    for (const char* ref :
         {"", "A", "7", "A0", "1A", "XFE1", "A1048577", "AAAA1", "A1:B2", "$A$1", "A 1"})
        EXPECT_THROW(t.set_text(ref, "x"), TemplateError) << ref;
    EXPECT_NO_THROW(t.set_text("XFD1048576", "the last cell"));
}

TEST_F(XlsxTemplateTest, DamagedWorkbooksAreClearFailures) {
    const std::string good = ours();
    const std::string sheet = "xl/worksheets/sheet1.xml";
    ASSERT_NO_THROW(XlsxTemplate::from_bytes(good, "EA Report"));
    // The sheet stored uncompressed, with one byte of its XML changed: the checksum tells.
    std::string flipped =
        with_part(good, sheet,
                  std::string("<worksheet "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                              "main\"><sheetData/></worksheet>"),
                  true);
    flipped[flipped.find("<sheetData/>") + 3] ^= 0x20;

    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"empty", "", "empty"},
        {"not a zip", "PK\x03\x04 but nothing more of an archive", "zip"},
        {"truncated", good.substr(0, good.size() / 2), "zip"},
        {"bad checksum", flipped, "damaged part xl/worksheets/sheet1.xml"},
        {"unclosed sheet XML",
         with_part(good, sheet, std::string("<worksheet><sheetData><row r=\"1\">")),
         "damaged XML in xl/worksheets/sheet1.xml"},
        {"sheet not XML", with_part(good, sheet, std::string("\xFF\xFE\x00garbage", 10)),
         "damaged XML"},
        {"no sheetData", with_part(good, sheet, std::string("<worksheet/>")), "no sheetData"},
        {"rows out of order",
         with_part(good, sheet,
                   std::string("<worksheet><sheetData><row r=\"5\"/><row r=\"3\"/>"
                               "</sheetData></worksheet>")),
         "out of order"},
        {"cell in another row",
         with_part(good, sheet,
                   std::string("<worksheet><sheetData><row r=\"3\"><c r=\"E4\"/>"
                               "</row></sheetData></worksheet>")),
         "cell reference 'E4' in row 3"},
        {"no workbook", with_part(good, "xl/workbook.xml", std::nullopt),
         "no part xl/workbook.xml"},
        {"workbook not XML", with_part(good, "xl/workbook.xml", std::string("<workbook")),
         "damaged XML in xl/workbook.xml"},
        {"no sheet part", with_part(good, sheet, std::nullopt), "has no part"},
        {"no relationships", with_part(good, "xl/_rels/workbook.xml.rels", std::nullopt),
         "no part xl/_rels/workbook.xml.rels"},
        {"chart sheet", with_part(good, sheet, std::string("<chartsheet/>")), "not a worksheet"},
        {"a part too large", with_part(good, "xl/media/huge.bin", std::string(40u << 20, '\0')),
         "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            XlsxTemplate t = XlsxTemplate::from_bytes(c.bytes, "EA Report");
            t.set_text("E3", "x");
            t.to_bytes();
            ADD_FAILURE() << "no failure";
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(XlsxTemplate::from_bytes(good, "EA report"), TemplateError); // names are exact
    try {
        XlsxTemplate::open("missing.xlsx", "EA Report");
        ADD_FAILURE() << "no failure";
    } catch (const TemplateError& e) {
        EXPECT_STREQ(e.what(), "missing.xlsx: No such file or directory");
    }
}
