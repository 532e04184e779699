#include "payroll/payroll.h"

#include "kit/dialogs.h"
#include "kit/import_action.h"
#include "payroll/payroll_import.h"
#include "payroll/payroll_register.h"
#include "payroll/save_treeview.h"

#include <SQLiteCpp/Transaction.h>

#include <stdexcept>

using namespace ems;
using namespace ems::payroll;

namespace {

std::vector<kit::Column> table_columns() {
    std::vector<kit::Column> out;
    for (const auto& c : register_columns())
        out.push_back({QString::fromStdString(c.id), QString::fromStdString(c.heading), c.width});
    return out;
}

constexpr std::array<int, total_count> label_x = {10,  130, 200, 250, 320, 380,
                                                  440, 500, 560, 650, 730, 810};

} // namespace

payrollClass::payrollClass(QWidget* parent) : kit::ChildWindow(parent) {
    QGroupBox* frame = kit::titled_frame(this, QStringLiteral("Search Payroll"), 10, 20, 1020, 70);
    QStringList options{QStringLiteral("Select")};
    for (const auto& o : register_search_options())
        options << QString::fromStdString(o.label);
    var_searchby = kit::combo(frame, options, 10, 10 + 12, 80);
    var_searchby->setCurrentIndex(0);
    var_searchtxt = kit::entry(frame, 100, 10 + 12, 160);
    kit::label(frame, QStringLiteral("Year"), 270, 10 + 12);
    var_searchtxt_year = kit::entry(frame, 320, 10 + 12, 60);
    btn_search =
        kit::button(frame, QStringLiteral("Search"), kit::colour_search, 400, 10 + 12, 100, 30);
    btn_excel = kit::button(frame, QStringLiteral("Save to Excel"), kit::colour_save, 510, 10 + 12,
                            130, 30);
    btn_import = kit::button(frame, QStringLiteral("Import Payroll from Korvane Payroll"),
                             kit::colour_save, 650, 10 + 12, 300, 30);

    kit::title_bar(this, QStringLiteral("Payroll Details"), 50, 100, 980);
    PayrollTable = new kit::RecordTable(this, table_columns(), 0, 130, 1040, 280);

    std::array<QLabel**, total_count> places = {
        &lbl_tol_basic,      &lbl_tol_allowance, &lbl_tol_overtime,  &lbl_tol_deduction,
        &lbl_tol_epf,        &lbl_tol_socso,     &lbl_tol_sip,       &lbl_tol_itax,
        &lbl_tol_net_salary, &lbl_tol_epfempr,   &lbl_tol_socsoempr, &lbl_tol_sipempr};
    const auto& starting = total_label_starting_texts();
    for (size_t i = 0; i < total_count; ++i)
        *places[i] = kit::label(this, QString::fromStdString(starting[i]), label_x[i], 420, 12);

    connect(btn_search, &QPushButton::clicked, this, &payrollClass::search);
    connect(btn_excel, &QPushButton::clicked, this, &payrollClass::save_treeview_to_excel);
    connect(PayrollTable, &kit::RecordTable::row_double_clicked, this, &payrollClass::double_tap);
    connect(btn_import, &QPushButton::clicked, this, &payrollClass::importdata);

    show_();
}

std::array<QLabel*, 12> payrollClass::total_labels() const {
    return {lbl_tol_basic,      lbl_tol_allowance, lbl_tol_overtime,  lbl_tol_deduction,
            lbl_tol_epf,        lbl_tol_socso,     lbl_tol_sip,       lbl_tol_itax,
            lbl_tol_net_salary, lbl_tol_epfempr,   lbl_tol_socsoempr, lbl_tol_sipempr};
}

void payrollClass::set_total_label(QLabel* l, const QString& text) {
    l->setText(text);
    l->adjustSize();
}

void payrollClass::show_() {
    guarded(this, CatchAll::Standard, [this] {
        auto db = open_db();
        PayrollTable->fill(query(db, register_listing_sql()));
    });
}

void payrollClass::search() {
    const auto& options = register_search_options();
    if (!kit::search_allowed(this, options, var_searchby, var_searchtxt, var_searchtxt_year))
        return;
    guarded(this, CatchAll::Standard, [&] {
        Records found;
        {
            auto db = open_db();
            found = query(db, register_search_sql(kit::chosen_column(options, var_searchby)),
                          {kit::text_of(var_searchtxt), kit::text_of(var_searchtxt_year)});
        }
        if (found.empty()) {
            show_error(this, QString::fromUtf8(msg_no_record));
            return;
        }
        TotalsResult result = sum_register_rows(found);
        if (result.stopped_at) {
            // The rows before the one that is not a number are already listed.
            PayrollTable->fill(first_rows(found, *result.stopped_at));
            throw std::invalid_argument(result.failure);
        }
        PayrollTable->fill(std::move(found));
        auto labels = total_labels();
        for (int i = 0; i < total_count; ++i)
            set_total_label(labels[static_cast<size_t>(i)],
                            QString::fromStdString(total_label_text(i, result.totals)));
    });
}

void payrollClass::double_tap(int row) {
    const auto values = PayrollTable->row_values(row);
    if (values.size() < 5)
        return;
    const QString& name = values[2];
    if (!confirm(this,
                 QStringLiteral("Do you really want to delete %1 from the payroll?").arg(name)))
        return;
    bool deleted = guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        SQLite::Transaction tx(db);
        delete_register_row(db, values[0].toStdString(), values[1].toStdString(),
                            values[3].toStdString(), values[4].toStdString());
        tx.commit();
    });
    if (!deleted)
        return;
    show_deleted(this, QStringLiteral("Employee Payslip Deleted Successfully"));
    search();
}

void payrollClass::save_treeview_to_excel() {
    ems::payroll::save_treeview_to_excel(PayrollTable, this);
}

void payrollClass::importdata() {
    // The listing afterwards leaves the totals labels as they were.
    if (kit::run_import(this, payroll_import(),
                        {QString::fromUtf8(msg_payroll_exist),
                         QString::fromUtf8(msg_payroll_imported),
                         QStringLiteral("Importing payroll\u2026")}))
        show_();
}
