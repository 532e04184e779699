#include "payroll/save_treeview.h"

#include "kit/dialogs.h"
#include "kit/progress.h"
#include "payroll/xlsx_export.h"

#include <exception>

namespace ems::payroll {

void save_treeview_to_excel(kit::RecordTable* table, QWidget* parent) {
    const QString chosen = dialogs().save_file_name(
        parent, FileDialogSpec{QStringLiteral("Save Treeview Data"), QStringLiteral("xlsx"),
                               QStringLiteral("Excel (*.xlsx)")});
    if (chosen.isEmpty()) {
        show_error(parent, msg_choose_location);
        return;
    }
    const std::string path = with_xlsx_suffix(chosen.toStdString());
    std::vector<std::string> header;
    for (const auto& column : table->model()->columns())
        header.push_back(column.id.toStdString());
    try {
        // The dialog blocks every window's input, so the table stays as it is until the end.
        kit::Progress progress(parent, msg_saving_rows, export_dialog_delay);
        ExportProgress report;
        report.rows = progress.callback();
        report.compress = [&progress](const std::function<void()>& work) {
            progress.set_text(msg_compressing);
            progress.in_worker(work);
        };
        write_workbook(path, header, table->model()->records(), report);
    } catch (const std::exception& e) {
        show_error(parent, QStringLiteral("Could not save %1: %2")
                               .arg(QString::fromStdString(path), QString::fromUtf8(e.what())));
    }
}

} // namespace ems::payroll
