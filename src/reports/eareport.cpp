#include "reports/eareport.h"

#include "data/search.h"
#include "kit/dialogs.h"
#include "kit/stored_text.h"
#include "payroll/record_columns.h"
#include "payroll/save_treeview.h"
#include "payroll/xlsx_export.h"
#include "reports/ea_cells.h"
#include "reports/ea_form.h"

#include <iostream>
#include <stdexcept>

using namespace ems;
using namespace ems::reports;

namespace {

constexpr std::array<int, ea_total_label_count> total_x = {10,  100, 170, 240, 320, 380, 440,
                                                           500, 560, 650, 730, 810, 890};

void set_label(QLabel* l, const std::string& text) {
    l->setText(QString::fromStdString(text));
    l->adjustSize();
}

// "NRIC\n[ value ]"; a NULL shows as nothing between the brackets.
std::string particular(const char* word, const Value& v) {
    return std::string(word) + "\n[ " + v.value_or(std::string()) + " ]";
}

} // namespace

eareportClass::eareportClass(QWidget* parent) : kit::ChildWindow(parent) {
    QGroupBox* frame = kit::titled_frame(
        this,
        QStringLiteral("EA Report 1. First search emp   2. if data found, click Save to Excel to "
                       "produce the EA Form"),
        0, 0, 1030, 130, 15);
    frame->setStyleSheet(frame->styleSheet() + QStringLiteral("QGroupBox::title{color:red;}"));
    // The frame's title takes the top of the frame; the rows sit below it.
    const int top = 14;
    struct Field {
        const char* label;
        int label_x, entry_x, row_y, label_size;
        QLineEdit** entry;
    };
    const Field fields[] = {
        {"Emp ID", 5, 105, 10, 15, &var_emp_id},
        {"Year", 370, 420, 10, 15, &var_year},
        {"No. Siri", 5, 105, 42, 15, &var_no_siri},
        {"Cawangan LHDNM", 310, 480, 42, 15, &var_cawangan},
        {"Tarikh", 700, 800, 42, 15, &var_tarikh},
        {"Nama Pegawai", 5, 105, 72, 12, &var_nama_pegawai},
        {"Jawatan", 310, 400, 72, 15, &var_jawatan},
        {"No. Telefon Majikan", 630, 800, 72, 12, &var_no_telefon},
    };
    for (const auto& f : fields) {
        kit::label(frame, QString::fromUtf8(f.label), f.label_x, f.row_y + top, f.label_size);
        *f.entry = kit::entry(frame, f.entry_x, f.row_y + top);
    }
    btn_search =
        kit::button(frame, QStringLiteral("Search"), kit::colour_search, 650, 10 + top, 150, 30);
    btn_excel = kit::button(frame, QStringLiteral("Save to Excel"), kit::colour_save, 830, 10 + top,
                            130, 30);

    PayrollTable =
        new kit::RecordTable(this, payroll::record_columns(ea_columns()), 0, 130, 1040, 250);

    const std::pair<QLabel**, std::pair<const char*, int>> particulars[] = {
        {&lbl_nric, {"NRIC\n", 10}},        {&lbl_itaxno, {"I/Tax No\n", 100}},
        {&lbl_epfno, {"EPF No\n", 170}},    {&lbl_soscono, {"SOCSO No\n", 240}},
        {&lbl_co_name, {"Co Name\n", 330}},
    };
    for (const auto& [place, text_x] : particulars)
        *place = kit::label(this, QString::fromUtf8(text_x.first), text_x.second, 380, 12);
    const auto& starting = ea_total_label_starting_texts();
    for (size_t i = 0; i < ea_total_label_count; ++i)
        total_labels[i] =
            kit::label(this, QString::fromStdString(starting[i]), total_x[i], 430, 12);

    connect(btn_search, &QPushButton::clicked, this, [this] { search(false); });
    connect(btn_excel, &QPushButton::clicked, this, &eareportClass::save_to_excel);
    connect(PayrollTable, &kit::RecordTable::row_released, this, &eareportClass::get_data);

    show_();
}

void eareportClass::show_() {
    guarded(this, CatchAll::Standard, [this] {
        auto db = open_db();
        PayrollTable->fill(query(db, ea_listing_sql()));
    });
}

void eareportClass::get_data(int row) {
    // The stored bytes, kept by the entries while they show them unchanged: a code that is not
    // UTF-8 is found again by what was stored, not by the text shown for it.
    const auto values = PayrollTable->row_stored(row);
    if (values.size() < 4)
        return;
    kit::load_stored(var_emp_id, values[0]);
    kit::load_stored(var_year, values[3]);
}

void eareportClass::search(bool to_excel) {
    const std::string code = kit::stored_text(var_emp_id);
    const std::string year = kit::stored_text(var_year);
    if (code.empty() || year.empty()) {
        show_error(this, QString::fromUtf8(msg_search_required));
        return;
    }
    if (auto refusal = typed_text_refusal({code, year})) {
        show_error(this, QString::fromStdString(*refusal));
        return;
    }
    guarded(this, CatchAll::Standard, [&] {
        Records found;
        std::vector<std::string> notices;
        {
            auto db = open_db();
            found = query(db, ea_search_sql(), {code, year});
            notices = ea_year_notices(db, code, year);
        }
        if (found.empty()) {
            show_error(this, QString::fromUtf8(msg_no_record));
            return;
        }
        EaTotalsResult result = sum_ea_rows(found);
        if (result.stopped_at) {
            // Each row is listed before its amounts are added: the failing row is shown too.
            PayrollTable->fill(payroll::first_rows(found, *result.stopped_at + 1));
            throw std::invalid_argument(result.failure);
        }
        PayrollTable->fill(std::move(found));
        const EaTotals& totals = result.totals;
        const auto texts = ea_total_label_texts(totals);
        for (size_t i = 0; i < ea_total_label_count; ++i)
            set_label(total_labels[i], texts[i]);
        std::string notice;
        for (const auto& n : notices)
            notice += (notice.empty() ? "" : "\n") + n;
        if (!notice.empty())
            dialogs().message(this, MessageKind::Information, QStringLiteral("Notice"),
                              QString::fromStdString(notice));
        if (!to_excel)
            return;

        XlsxTemplate form =
            XlsxTemplate::open(std::string(ea_template_file), std::string(ea_sheet_name));
        EaEmployee employee;
        EaCompany company;
        {
            auto db = open_db();
            employee = read_ea_employee(db, totals.e_id);
            std::cout << totals.e_id << "\n" << ea_employee_echo(employee) << std::endl;
            set_label(lbl_nric, particular("NRIC", employee.proof_id));
            set_label(lbl_itaxno, particular("I/Tax No", employee.itaxno));
            set_label(lbl_epfno, particular("EPF No", employee.epfno));
            set_label(lbl_soscono, particular("SOCSO No", employee.soscono));
            company = read_ea_company(db);
            set_label(lbl_co_name, particular("Co Name", company.store_name));
        }
        const EaInputs inputs{year,
                              kit::text_of(var_no_siri),
                              kit::text_of(var_cawangan),
                              kit::text_of(var_tarikh),
                              kit::text_of(var_nama_pegawai),
                              kit::text_of(var_jawatan),
                              kit::text_of(var_no_telefon)};
        fill_ea_form(form, inputs, totals, employee, company);

        const QString chosen = dialogs().save_file_name(
            this, FileDialogSpec{QStringLiteral("Save Treeview Data"), QStringLiteral("xlsx"),
                                 QStringLiteral("Excel (*.xlsx)")});
        if (chosen.isEmpty()) {
            show_error(this, payroll::msg_choose_location);
            return;
        }
        const std::string path = payroll::with_xlsx_suffix(chosen.toStdString());
        form.save(path);
        show_success(this, QStringLiteral("EA Successfully save to excel file ") +
                               QString::fromStdString(path));
    });
}
