#include "ea_template.h"

#include "data/files.h"
#include "reports/ea_cells.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace ems::setup {

namespace fs = std::filesystem;
using reports::ea_ref;
using reports::EaField;

namespace {

// Column widths in characters: a grid of narrow columns, as on the printed form, with wide
// columns where values stand that do not spill over into their neighbours (the amounts, and
// the signing officer's block with the employer's address, which wraps).
struct ColumnWidth {
    const char* cols;
    double width;
};
constexpr ColumnWidth column_widths[] = {
    {"A:B", 3.0}, {"C:W", 1.8}, {"X:X", 22.0}, {"Y:AI", 1.8}, {"AJ:AK", 10.0}, {"AL:AL", 1.0},
};
constexpr const char* print_area = "A1:AL74";

class Form {
public:
    explicit Form(const fs::path& path) {
        book_ = workbook_new(path.c_str());
        if (!book_)
            throw std::runtime_error("could not create " + path.string());
        sheet_ = workbook_add_worksheet(book_, std::string(reports::ea_sheet_name).c_str());
        if (!sheet_) {
            workbook_close(book_);
            throw std::runtime_error("could not create the sheet");
        }
        label_ = look(9, 0);
        label_right_ = look(9, right);
        label_right_top_ = look(9, right | top);
        label_wrap_ = look(9, wrap | middle);
        small_ = look(7, 0);
        line_ = look(10, underline);
        value_ = look(10, underline);
        value_right_ = look(10, underline | right);
        value_bold_ = look(10, underline | bold);
        address_ = look(10, underline | wrap | top);
        money_ = look(10, money | box);
        total_ = look(10, money | box | bold | double_top);
        heading_ = look(9, bold | shaded | box | middle);
        heading_rm_ = look(9, bold | shaded | box | centre);
        title_ = look(12, bold | centre);
        subtitle_ = look(10, bold | centre);
        year_label_ = look(10, bold | right);
        ea_ = look(26, bold | centre | middle | thick_box);
        note_ = look(8, bold | italic | centre);
        jumlah_ = look(9, bold | right);
    }
    ~Form() {
        if (book_)
            workbook_close(book_);
    }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    void draw();
    void close() {
        lxw_error err = workbook_close(book_);
        book_ = nullptr;
        if (err != LXW_NO_ERROR)
            throw std::runtime_error(std::string("could not write the EA template: ") +
                                     lxw_strerror(err));
    }

private:
    enum Look : unsigned {
        bold = 1 << 0,
        italic = 1 << 1,
        wrap = 1 << 2,
        right = 1 << 3,
        centre = 1 << 4,
        top = 1 << 5,
        middle = 1 << 6,
        underline = 1 << 7,   // a line to write on
        box = 1 << 8,         // a thin border all round
        thick_box = 1 << 9,   // a medium one
        double_top = 1 << 10, // a total's double rule above
        shaded = 1 << 11,
        money = 1 << 12, // ringgit and sen with thousands separators
    };
    lxw_format* look(double size, unsigned l) {
        lxw_format* f = workbook_add_format(book_);
        format_set_font_name(f, "Arial");
        format_set_font_size(f, size);
        const std::pair<Look, void (*)(lxw_format*)> settings[] = {
            {bold, [](lxw_format* x) { format_set_bold(x); }},
            {italic, [](lxw_format* x) { format_set_italic(x); }},
            {wrap, [](lxw_format* x) { format_set_text_wrap(x); }},
            {right, [](lxw_format* x) { format_set_align(x, LXW_ALIGN_RIGHT); }},
            {centre, [](lxw_format* x) { format_set_align(x, LXW_ALIGN_CENTER); }},
            {top, [](lxw_format* x) { format_set_align(x, LXW_ALIGN_VERTICAL_TOP); }},
            {middle, [](lxw_format* x) { format_set_align(x, LXW_ALIGN_VERTICAL_CENTER); }},
            {underline, [](lxw_format* x) { format_set_bottom(x, LXW_BORDER_THIN); }},
            {box, [](lxw_format* x) { format_set_border(x, LXW_BORDER_THIN); }},
            {thick_box, [](lxw_format* x) { format_set_border(x, LXW_BORDER_MEDIUM); }},
            {double_top, [](lxw_format* x) { format_set_top(x, LXW_BORDER_DOUBLE); }},
            {shaded,
             [](lxw_format* x) {
                 format_set_pattern(x, LXW_PATTERN_SOLID);
                 format_set_bg_color(x, 0xD9D9D9);
             }},
            {money, [](lxw_format* x) { format_set_num_format(x, "#,##0.00"); }},
        };
        for (const auto& [flag, set] : settings)
            if (l & flag)
                set(f);
        return f;
    }
    void check(lxw_error err) {
        if (err != LXW_NO_ERROR)
            throw std::runtime_error(std::string("could not draw the EA template: ") +
                                     lxw_strerror(err));
    }
    // A text over a range ("C10:P10") or in one cell ("B10").
    void text(const char* where, const char* s, lxw_format* f = nullptr) {
        f = f ? f : label_;
        const lxw_row_t r1 = lxw_name_to_row(where);
        const lxw_col_t c1 = lxw_name_to_col(where);
        // The second corner is only read from a range: the library looks past the colon.
        if (std::strchr(where, ':'))
            check(worksheet_merge_range(sheet_, r1, c1, lxw_name_to_row_2(where),
                                        lxw_name_to_col_2(where), s, f));
        else
            check(worksheet_write_string(sheet_, r1, c1, s, f));
    }
    // A line to write on, over the blank cells of a range.
    void line(const char* where, lxw_format* f = nullptr) {
        const lxw_row_t r = lxw_name_to_row(where);
        for (lxw_col_t c = lxw_name_to_col(where); c <= lxw_name_to_col_2(where); ++c)
            check(worksheet_write_blank(sheet_, r, c, f ? f : line_));
    }
    // The place of a value: the cell itself with its look, the line running on to `line_end`.
    void value(EaField field, const char* line_end, lxw_format* f = nullptr) {
        const std::string ref(ea_ref(field));
        const lxw_row_t r = lxw_name_to_row(ref.c_str());
        const lxw_col_t c = lxw_name_to_col(ref.c_str());
        if (line_end) {
            const lxw_col_t last = lxw_name_to_col(line_end);
            for (lxw_col_t k = c + 1; k <= last; ++k)
                check(worksheet_write_blank(sheet_, r, k, line_));
        }
        check(worksheet_write_blank(sheet_, r, c, f ? f : value_));
    }
    void amount(EaField field) { value(field, nullptr, money_); }
    void heading(int row, const char* letter_and_title, bool rm_column) {
        const std::string r = std::to_string(row);
        text(("A" + r + (rm_column ? ":AJ" : ":AK") + r).c_str(), letter_and_title, heading_);
        if (rm_column)
            text(("AK" + r).c_str(), "RM", heading_rm_);
    }
    void height(int row, double points) {
        check(worksheet_set_row(sheet_, static_cast<lxw_row_t>(row - 1), points, nullptr));
    }

    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format *label_, *label_right_, *label_right_top_, *label_wrap_, *small_, *line_, *value_,
        *value_right_, *value_bold_, *address_, *money_, *total_, *heading_, *heading_rm_, *title_,
        *subtitle_, *year_label_, *ea_, *note_, *jumlah_;
};

void Form::draw() {
    char title[] = "Borang EA";
    char subject[] = "Penyata Saraan daripada Penggajian";
    lxw_doc_properties props{};
    props.title = title;
    props.subject = subject;
    check(workbook_set_properties(book_, &props));

    for (const auto& w : column_widths)
        check(worksheet_set_column(sheet_, lxw_name_to_col(w.cols), lxw_name_to_col_2(w.cols),
                                   w.width, nullptr));
    worksheet_set_default_row(sheet_, 16, LXW_FALSE);
    worksheet_gridlines(sheet_, LXW_HIDE_ALL_GRIDLINES);
    worksheet_set_paper(sheet_, 9); // A4
    worksheet_set_portrait(sheet_);
    worksheet_set_margins(sheet_, 0.4, 0.4, 0.4, 0.4);
    worksheet_center_horizontally(sheet_);
    worksheet_fit_to_pages(sheet_, 1, 1);
    check(worksheet_print_area(sheet_, lxw_name_to_row(print_area), lxw_name_to_col(print_area),
                               lxw_name_to_row_2(print_area), lxw_name_to_col_2(print_area)));

    // Heading of the form.
    height(1, 18);
    height(2, 18);
    text("A1:J1", "(C.P.8A - Pin. 2021)", small_);
    text("K1:AD1", "MALAYSIA  -  CUKAI PENDAPATAN", subtitle_);
    text("K2:AD2", "PENYATA SARAAN DARIPADA PENGGAJIAN", title_);
    text("AJ1:AK2", "EA", ea_);

    text("A3:D3", "No. Siri");
    value(EaField::serial_no, "R");
    text("S3:AD3", "No. Cukai Pendapatan Pekerja", label_right_);
    value(EaField::employee_tax_no, "AK");

    text("A4:D4", "No. Majikan E");
    value(EaField::employer_no, "M");
    text("N4:Y4", "BAGI TAHUN BERAKHIR 31 DISEMBER", year_label_);
    value(EaField::year, "AA", value_bold_);
    text("AB4:AH4", "Cawangan LHDNM", label_right_);
    line("AI4:AJ4");
    value(EaField::lhdnm_branch, nullptr, value_right_);

    text("A5:AL5",
         "BORANG EA INI PERLU DISEDIAKAN UNTUK DISERAHKAN KEPADA PEKERJA BAGI TUJUAN CUKAI "
         "PENDAPATANNYA",
         note_);

    // A: the employee.
    heading(7, "A     BUTIRAN PEKERJA", false);
    text("B10", "1.");
    text("C10:P10", "Nama Penuh Pekerja/Pesara (En./Cik/Puan)");
    value(EaField::name, "AK", value_bold_);
    text("B12", "2.");
    text("C12:E12", "Jawatan");
    value(EaField::designation, "R");
    text("S12:AD12", "3.  No. Kakitangan / No. Gaji", label_right_);
    line("AE12:AK12");
    text("B13", "4.");
    text("C13:G13", "No. K.P. Baru");
    value(EaField::ic_no, "R");
    text("S13:AD13", "5.  No. Pasport", label_right_);
    line("AE13:AK13");
    text("B14", "6.");
    text("C14:G14", "No. KWSP");
    value(EaField::epf_no, "R");
    text("S14:AH14", "7.  No. PERKESO", label_right_);
    value(EaField::socso_no, "AK");
    height(16, 24);
    text("B16", "8.", label_wrap_);
    text("C16:J16", "Bilangan anak yang layak untuk pelepasan cukai", label_wrap_);
    value(EaField::children, "M");
    text("B17", "9.");
    text("C17:AK17", "Jika bekerja tidak genap setahun, nyatakan:");
    text("C18:N18", "(a)  Tarikh mula bekerja");
    line("O18:W18");
    text("Y18:AH18", "(b)  Tarikh berhenti kerja", label_right_);
    line("AI18:AK18");

    // B: employment income.
    heading(20, "B     PENDAPATAN PENGGAJIAN, MANFAAT DAN TEMPAT KEDIAMAN", true);
    text("C21:AI21",
         "(Tidak termasuk elaun / perkuisit / pemberian / manfaat yang dikecualikan cukai)",
         small_);
    text("B22", "1.");
    text("C22:AI22", "(a)  Gaji kasar, upah atau gaji cuti (termasuk gaji lebih masa)");
    amount(EaField::gross);
    text("C23:AI23", "(b)  Fi (termasuk fi pengarah), komisen atau bonus");
    amount(EaField::bonus);
    const struct {
        int row;
        const char* number;
        const char* label;
    } income[] = {
        {24, nullptr, "(c)  Tip kasar, perkuisit, penerimaan sagu hati atau elaun-elaun lain"},
        {25, nullptr, "(d)  Cukai Pendapatan yang dibayar oleh Majikan bagi pihak Pekerja"},
        {26, nullptr, "(e)  Manfaat Skim Opsyen Saham Pekerja (ESOS)"},
        {27, nullptr,
         "(f)  Ganjaran bagi tempoh dari ..................... hingga ....................."},
        {28, "2.",
         "Butiran bayaran tunggakan dan lain-lain bagi tahun-tahun terdahulu dalam tahun semasa"},
        {29, "3.",
         "Manfaat berupa barangan (Nyatakan: ...................................................)"},
        {30, "4.",
         "Nilai tempat kediaman (Alamat: ...................................................)"},
        {31, "5.", "Bayaran balik daripada Kumpulan Wang Simpanan / Pencen yang tidak diluluskan"},
        {32, "6.", "Pampasan kerana kehilangan pekerjaan"},
        // C: pensions.
        {36, "1.", "Pencen"},
        {37, "2.", "Anuiti atau Bayaran Berkala yang lain"},
    };
    for (const auto& line_item : income) {
        const std::string r = std::to_string(line_item.row);
        if (line_item.number)
            text(("B" + r).c_str(), line_item.number);
        text(("C" + r + ":AI" + r).c_str(), line_item.label);
        check(worksheet_write_blank(sheet_, static_cast<lxw_row_t>(line_item.row - 1),
                                    lxw_name_to_col("AK"), money_));
    }
    heading(34, "C     PENCEN DAN LAIN-LAIN", true);
    text("C39:AI39", "JUMLAH", jumlah_);
    check(worksheet_write_formula(sheet_, 38, lxw_name_to_col("AK"),
                                  "=SUM(AK22:AK32)+SUM(AK36:AK37)", total_));

    // D: deductions.
    heading(45, "D     JUMLAH POTONGAN", true);
    text("B47", "1.");
    text("C47:AI47", "Potongan Cukai Bulanan (PCB) yang dibayar kepada LHDNM");
    amount(EaField::income_tax);
    const struct {
        int row;
        const char* number;
        const char* label;
    } deductions[] = {
        {48, "2.", "Arahan Potongan CP38"},
        {49, "3.", "Zakat yang dibayar melalui potongan gaji"},
        {50, "4.", "Jumlah pelepasan bagi anak yang layak"},
    };
    for (const auto& d : deductions) {
        const std::string r = std::to_string(d.row);
        text(("B" + r).c_str(), d.number);
        text(("C" + r + ":AI" + r).c_str(), d.label);
        check(worksheet_write_blank(sheet_, static_cast<lxw_row_t>(d.row - 1),
                                    lxw_name_to_col("AK"), money_));
    }

    // E: contributions to approved funds and SOCSO.
    heading(53,
            "E     CARUMAN YANG DIBAYAR OLEH PEKERJA KEPADA KUMPULAN WANG SIMPANAN / PENCEN "
            "YANG DILULUSKAN DAN PERKESO",
            false);
    text("B56", "1.");
    text("C56:AI56", "Nama Kumpulan Wang:  KUMPULAN WANG SIMPANAN PEKERJA (KWSP)");
    text("C58:AI58",
         "Amaun caruman yang wajib dibayar (nyatakan bahagian pekerja sahaja)          RM");
    amount(EaField::epf);
    text("B59", "2.");
    text("C59:AI59",
         "PERKESO: Amaun caruman yang wajib dibayar (nyatakan bahagian pekerja sahaja)  RM");
    amount(EaField::socso);

    // F: exempt allowances.
    text("A61:AI61", "F     JUMLAH ELAUN / PERKUISIT / PEMBERIAN / MANFAAT YANG DIKECUALIKAN CUKAI",
         heading_);
    text("AJ61", "RM", label_right_);
    check(worksheet_write_blank(sheet_, 60, lxw_name_to_col("AK"), money_));

    // The signing officer and the employer.
    text("N64:W64", "Nama Pegawai", label_right_);
    value(EaField::officer_name, "AK");
    text("N66:W66", "Jawatan", label_right_);
    value(EaField::officer_position, "AK");
    text("N68:W68", "Nama Majikan", label_right_);
    value(EaField::company_name, "AK", value_bold_);
    height(69, 54);
    text("N69:W69", "Alamat Majikan", label_right_top_);
    value(EaField::company_address, "AK", address_);
    text("A72:B72", "Tarikh");
    value(EaField::date, "L");
    text("N72:W72", "No. Telefon Majikan", label_right_);
    value(EaField::employer_phone, "AK");
    text("A74:AL74",
         "Borang EA ini hendaklah disediakan oleh majikan dan diserahkan kepada "
         "pekerja pada atau sebelum 28 Februari tahun berikutnya.",
         note_);

    // Spacing rows: narrow, so that the form keeps to one page at a legible size.
    for (int r : {6,  8,  9,  11, 15, 19, 33, 35, 38, 40, 41, 42, 43, 44,
                  46, 51, 52, 54, 55, 57, 60, 62, 63, 65, 67, 70, 71, 73})
        height(r, 7);
}

void draw_form(const fs::path& path) {
    Form form(path);
    form.draw();
    form.close();
}

} // namespace

void write_ea_template(const fs::path& path) {
    PendingFile file(path);
    draw_form(file.temp_path());
    file.commit(shared_file_mode());
}

bool write_missing_ea_template(const std::string& dir) {
    const fs::path root(dir);
    if (!fs::is_directory(root))
        throw std::runtime_error(dir + " is not a directory");
    const fs::path target = root / reports::ea_template_file;
    fs::create_directories(target.parent_path());
    if (fs::exists(fs::symlink_status(target)))
        return false;
    PendingFile file(target);
    draw_form(file.temp_path());
    file.flush();
    if (::chmod(file.temp_path().c_str(), shared_file_mode()) != 0)
        throw FileError(file.temp_path().string() + ": " + std::strerror(errno));
    // Only where no file stands, also one made in the meantime by another program.
    if (::renameat2(AT_FDCWD, file.temp_path().c_str(), AT_FDCWD, target.c_str(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw FileError(target.string() + ": " + std::strerror(errno));
    // A file system that cannot refuse the replacement: the check above has to do.
    file.commit(shared_file_mode());
    return true;
}

} // namespace ems::setup
