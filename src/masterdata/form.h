#pragma once
// Small widget helpers shared by the master-data windows.
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ems::masterdata {

// Shows a loaded value in a read-only drop-down: one of its values is chosen; an empty value
// leaves it blank; any other value is added so that an Update writes it back unchanged.
void set_choice(QComboBox* box, const QString& value);
// Puts the drop-down back to exactly `values`, choosing `chosen`.
void reset_choices(QComboBox* box, const QStringList& values, const QString& chosen);

// The program's main window: the window at the top of `w`'s chain of owners.
QWidget* main_window_of(QWidget* w);

} // namespace ems::masterdata
