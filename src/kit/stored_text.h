#pragma once
// Form fields that keep the stored bytes of the value loaded into them. A field shows text, and
// not every stored value can be shown as it is: bytes that are not UTF-8 show as a replacement
// character, and a text box turns "\r\n" into "\n". While a field still shows the text it was
// loaded with, the stored bytes are what the window writes back, so that loading a row and
// saving it again changes nothing; once the field's text changes, its text is written.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include <string>
#include <string_view>

namespace ems::kit {

// Shows a stored value in the field and keeps its bytes.
void load_stored(QLineEdit* field, std::string_view stored);
void load_stored(QPlainTextEdit* box, std::string_view stored);

// Keeps the bytes of a field (a drop-down, say) that the caller has just set from `stored`, for
// the text it shows now.
void keep_stored(QWidget* field, std::string_view stored);

// The value to write: the kept bytes while the field shows its loaded text unchanged, else the
// text it shows, as UTF-8.
std::string stored_text(const QLineEdit* field);
std::string stored_text(const QPlainTextEdit* box);
std::string stored_text(const QComboBox* box);

// A text box's text exactly as it stands: its blocks joined by "\n", no-break spaces kept
// (the plain-text form would turn them into blanks).
QString box_text(const QPlainTextEdit* box);

} // namespace ems::kit
