#include "kit/stored_text.h"

#include <QTextDocument>

namespace ems::kit {

namespace {

const QString kept_name = QStringLiteral("ems_stored_value");

// The bytes a field was loaded with and the text it showed then, kept as a child of the field
// so that they go with it.
class StoredValue : public QObject {
public:
    StoredValue(QWidget* field, QString shown_text, std::string stored_bytes)
        : QObject(field), shown(std::move(shown_text)), stored(std::move(stored_bytes)) {
        setObjectName(kept_name);
    }
    QString shown;
    std::string stored;
    // Set once the field has shown another text: typing the old text again is typing, and
    // what was typed is written.
    bool changed = false;
};

QString shown_text(const QWidget* field) {
    if (const auto* e = qobject_cast<const QLineEdit*>(field))
        return e->text();
    if (const auto* b = qobject_cast<const QPlainTextEdit*>(field))
        return box_text(b);
    if (const auto* c = qobject_cast<const QComboBox*>(field))
        return c->currentText();
    return {};
}

const StoredValue* kept(const QWidget* field) {
    return static_cast<const StoredValue*>(
        field->findChild<QObject*>(kept_name, Qt::FindDirectChildrenOnly));
}

std::string written(const QWidget* field) {
    const QString shown = shown_text(field);
    const StoredValue* k = kept(field);
    if (k && !k->changed && shown == k->shown)
        return k->stored;
    return shown.toStdString();
}

} // namespace

QString box_text(const QPlainTextEdit* box) {
    QString t = box->document()->toRawText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return t;
}

void keep_stored(QWidget* field, std::string_view stored) {
    delete kept(field);
    auto* k = new StoredValue(field, shown_text(field), std::string(stored));
    auto mark = [k, field] {
        if (shown_text(field) != k->shown)
            k->changed = true;
    };
    if (auto* e = qobject_cast<QLineEdit*>(field))
        QObject::connect(e, &QLineEdit::textChanged, k, mark);
    else if (auto* b = qobject_cast<QPlainTextEdit*>(field))
        QObject::connect(b, &QPlainTextEdit::textChanged, k, mark);
    else if (auto* c = qobject_cast<QComboBox*>(field))
        QObject::connect(c, &QComboBox::currentTextChanged, k, mark);
}

void load_stored(QLineEdit* field, std::string_view stored) {
    field->setText(QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())));
    keep_stored(field, stored);
}

void load_stored(QPlainTextEdit* box, std::string_view stored) {
    box->clear();
    box->setPlainText(QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())));
    keep_stored(box, stored);
}

std::string stored_text(const QLineEdit* field) {
    return written(field);
}

std::string stored_text(const QPlainTextEdit* box) {
    return written(box);
}

std::string stored_text(const QComboBox* box) {
    return written(box);
}

} // namespace ems::kit
