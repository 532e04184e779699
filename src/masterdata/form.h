#pragma once
// Small widget helpers shared by the master-data windows.
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string_view>

namespace ems::masterdata {

// Puts a read-only drop-down back to exactly `values` and shows `value` in it: one of the values
// is chosen; an empty value leaves it blank; any other value (a loaded row's) is offered as an
// extra choice until the next call, so that an Update writes it back unchanged.
void set_choice(QComboBox* box, const QStringList& values, const QString& value);
// set_choice with a stored value, whose bytes the drop-down keeps for writing back.
void load_choice(QComboBox* box, const QStringList& values, std::string_view stored);

// The y at which a search row sits inside a titled frame: `y` counted below the frame's title.
int search_row_y(const QGroupBox* frame, int y);

// The Save, Update, Delete and Clear row that the employee and user windows share, placed at
// its place; Update and Delete start disabled (nothing is loaded yet).
struct ActionButtons {
    QPushButton* save;
    QPushButton* update;
    QPushButton* delete_;
    QPushButton* clear;
};
ActionButtons action_buttons(QWidget* parent);

// The program's main window: the window at the top of `w`'s chain of owners.
QWidget* main_window_of(QWidget* w);

} // namespace ems::masterdata
