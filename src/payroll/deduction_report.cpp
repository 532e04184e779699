#include "payroll/deduction_report.h"

#include "kit/dialogs.h"
#include "payroll/save_treeview.h"

#include <iostream>

using namespace ems;
using namespace ems::payroll;

namespace {
std::vector<kit::Column> table_columns(const ReportDefinition& report) {
    std::vector<kit::Column> out;
    for (const auto& c : report.columns)
        out.push_back({QString::fromStdString(c.shown.id), QString::fromStdString(c.shown.heading),
                       c.shown.width});
    return out;
}
} // namespace

DeductionReport::DeductionReport(QWidget* parent, const ReportDefinition& report)
    : kit::ChildWindow(parent), report_(report) {
    QGroupBox* frame = kit::titled_frame(this, QStringLiteral("Search Payroll"), 50, 20, 980, 70);
    QStringList options{QStringLiteral("Select")};
    for (const auto& o : report_search_options())
        options << QString::fromStdString(o.label);
    // The frame's title takes the top of the frame; the row sits below it.
    const int row_y = 10 + 12;
    var_searchby = kit::combo(frame, options, 10, row_y, 120);
    var_searchby->setCurrentIndex(0);
    var_searchtxt = kit::entry(frame, 150, row_y);
    kit::label(frame, QStringLiteral("Year"), 370, row_y);
    var_searchtxt_year = kit::entry(frame, 420, row_y);
    btn_search =
        kit::button(frame, QStringLiteral("Search"), kit::colour_search, 650, row_y, 150, 30);
    btn_excel =
        kit::button(frame, QStringLiteral("Save to Excel"), kit::colour_save, 830, row_y, 130, 30);

    kit::title_bar(this, QString::fromStdString(report.title), 50, 100, 980);
    PayrollTable = new kit::RecordTable(this, table_columns(report), 0, 130, 1040, 280);

    connect(btn_search, &QPushButton::clicked, this, &DeductionReport::search);
    connect(btn_excel, &QPushButton::clicked, this, &DeductionReport::save_treeview_to_excel);

    show_();
}

void DeductionReport::show_() {
    guarded(this, CatchAll::Standard, [this] {
        auto db = open_db();
        PayrollTable->fill(query(db, report_listing_sql(report_)));
    });
}

void DeductionReport::search() {
    const auto& options = report_search_options();
    if (!kit::search_allowed(this, options, var_searchby, var_searchtxt, var_searchtxt_year))
        return;
    guarded(this, CatchAll::Standard, [&] {
        const std::string sql =
            report_search_sql(report_, kit::chosen_column(options, var_searchby));
        std::cout << sql << std::endl; // debugging echo
        Records found;
        {
            auto db = open_db();
            found = query(db, sql, {kit::text_of(var_searchtxt), kit::text_of(var_searchtxt_year)});
        }
        PayrollTable->show_search_result(this, std::move(found));
    });
}

void DeductionReport::save_treeview_to_excel() {
    ems::payroll::save_treeview_to_excel(PayrollTable, this);
}
