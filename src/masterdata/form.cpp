#include "masterdata/form.h"

namespace ems::masterdata {

void set_choice(QComboBox* box, const QString& value) {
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

void reset_choices(QComboBox* box, const QStringList& values, const QString& chosen) {
    while (box->count() > values.size())
        box->removeItem(box->count() - 1);
    box->setCurrentIndex(static_cast<int>(values.indexOf(chosen)));
}

QWidget* main_window_of(QWidget* w) {
    QWidget* top = w;
    while (top->parentWidget())
        top = top->parentWidget();
    return top;
}

} // namespace ems::masterdata
