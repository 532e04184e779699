#include "masterdata/form.h"

#include "kit/kit.h"
#include "kit/stored_text.h"

#include <QFontMetrics>

namespace ems::masterdata {

ActionButtons action_buttons(QWidget* parent) {
    ActionButtons b{
        kit::button(parent, QStringLiteral("Save"), kit::colour_save, 500, 305, 110, 28),
        kit::button(parent, QStringLiteral("Update"), kit::colour_search, 620, 305, 110, 28),
        kit::button(parent, QStringLiteral("Delete"), kit::colour_delete, 740, 305, 110, 28),
        kit::button(parent, QStringLiteral("Clear"), kit::colour_clear, 860, 305, 110, 28),
    };
    b.update->setEnabled(false);
    b.delete_->setEnabled(false);
    return b;
}

void set_choice(QComboBox* box, const QStringList& values, const QString& value) {
    while (box->count() > values.size())
        box->removeItem(box->count() - 1);
    if (value.isEmpty()) {
        box->setCurrentIndex(-1);
        return;
    }
    int i = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0) {
        box->addItem(value);
        i = box->count() - 1;
        box->setItemData(i, Qt::AlignCenter, Qt::TextAlignmentRole);
    }
    box->setCurrentIndex(i);
}

void load_choice(QComboBox* box, const QStringList& values, std::string_view stored) {
    set_choice(box, values,
               QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())));
    kit::keep_stored(box, stored);
}

int search_row_y(const QGroupBox* frame, int y) {
    return y + QFontMetrics(frame->font()).height() - 8;
}

QWidget* main_window_of(QWidget* w) {
    QWidget* top = w;
    while (top->parentWidget())
        top = top->parentWidget();
    return top;
}

} // namespace ems::masterdata
