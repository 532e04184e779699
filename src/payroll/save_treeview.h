#pragma once
// "Save to Excel": every window that has the button calls this one function.
#include "kit/record_table.h"

#include <QWidget>

namespace ems::payroll {

inline const QString msg_choose_location =
    QStringLiteral("Please choose a location to save the file.");

// Asks for a file name and writes exactly what `table` shows. `parent` owns the messages.
void save_treeview_to_excel(kit::RecordTable* table, QWidget* parent);

} // namespace ems::payroll
