#pragma once
// "Save to Excel": every window that has the button calls this one function.
#include "kit/record_table.h"

#include <QWidget>

#include <chrono>

namespace ems::payroll {

inline const QString msg_choose_location =
    QStringLiteral("Please choose a location to save the file.");

// The texts of the progress dialog of a long export, by stage.
inline const QString msg_saving_rows = QStringLiteral("Saving to Excel\u2026");
inline const QString msg_compressing = QStringLiteral("Compressing the workbook\u2026");

// How long an export runs before its progress dialog shows (tests shorten it).
inline std::chrono::milliseconds export_dialog_delay{500};

// Asks for a file name and writes exactly what `table` shows. `parent` owns the messages. The
// busy cursor shows at once; an export that lasts shows a modal progress dialog, with the rows
// written and then a bar without measure while the workbook is compressed on a worker thread.
void save_treeview_to_excel(kit::RecordTable* table, QWidget* parent);

} // namespace ems::payroll
