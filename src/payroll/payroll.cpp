#include "payroll/payroll.h"

#include "data/audit.h"
#include "kit/dialogs.h"
#include "kit/import_action.h"
#include "payroll/payroll_import.h"
#include "payroll/payroll_register.h"
#include "payroll/save_treeview.h"
#include "statutory/closed_months.h"

#include <SQLiteCpp/Transaction.h>

using namespace ems;
using namespace ems::payroll;

namespace {

std::vector<kit::Column> table_columns() {
    std::vector<kit::Column> out;
    for (const auto& c : register_columns())
        out.push_back({QString::fromStdString(c.id), QString::fromStdString(c.heading), c.width});
    return out;
}

} // namespace

payrollClass::payrollClass(QWidget* parent, Session session)
    : kit::ChildWindow(parent), session_(std::move(session)) {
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

    create_total_labels(this);

    connect(btn_search, &QPushButton::clicked, this, &payrollClass::search);
    connect(btn_excel, &QPushButton::clicked, this, &payrollClass::save_treeview_to_excel);
    connect(PayrollTable, &kit::RecordTable::row_double_clicked, this, &payrollClass::double_tap);
    connect(btn_import, &QPushButton::clicked, this, &payrollClass::importdata);

    show_();
}

void payrollClass::show_() {
    guarded(this, CatchAll::Standard, [this] {
        auto db = open_db();
        // The storage classes are kept: a row is deleted by its values as they were read.
        PayrollTable->fill(query(db, register_listing_sql(), {}, CellTypes::kept));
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
            const std::string year = kit::text_of(var_searchtxt_year);
            found = query(db,
                          register_search_sql(kit::chosen_column(options, var_searchby),
                                              year_text_is_narrow(db, year)),
                          {kit::text_of(var_searchtxt), year}, CellTypes::kept);
        }
        if (found.empty()) {
            show_error(this, QString::fromUtf8(msg_no_record));
            return;
        }
        fill_with_totals(PayrollTable, std::move(found));
    });
}

void payrollClass::double_tap(int row) {
    // The row is found again by its stored values, which the shown texts may not reproduce.
    const Records& shown = PayrollTable->model()->records();
    if (row < 0 || static_cast<size_t>(row) >= shown.size() || shown.width() < 5)
        return;
    const ShownPayslip payslip = shown_payslip(shown, static_cast<size_t>(row));
    const QString name = PayrollTable->model()->cell_text(row, 2);
    if (!confirm(this,
                 QStringLiteral("Do you really want to delete %1 from the payroll?").arg(name)))
        return;
    bool gone = false;
    std::optional<std::string> closed;
    bool done = guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        audit::Action tx(db, session_, "Payroll / Delete");
        closed = statutory::closed_refusal(db, payslip.e_id.bytes, payslip.month.bytes,
                                           payslip.year.bytes, std::stoll(payslip.id.bytes), true);
        if (closed)
            return;
        tx.watch("emp_payroll", "id = ?", {payslip.id.bytes});
        gone = delete_register_row(db, payslip);
        tx.commit();
    });
    if (!done)
        return;
    if (closed) {
        show_error(this, QString::fromStdString(*closed));
        return;
    }
    if (gone)
        show_deleted(this, QString::fromUtf8(msg_payslip_deleted));
    else
        show_error(this, QString::fromUtf8(msg_payslip_stays));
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
                         QStringLiteral("Importing payroll\u2026")},
                        {session_, "Payroll / Import"}))
        show_();
}
