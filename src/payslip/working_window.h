#pragma once
// The working of a payslip's statutory figures, read only: the lines the engine's steps give,
// with Copy (the whole text to the clipboard) and Print (as the slip is printed).
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <string>

class WorkingWindow : public QWidget {
    Q_OBJECT
public:
    // Belongs to `owner` (it closes with it); `text` is the whole working (working_text).
    WorkingWindow(QWidget* owner, const std::string& title, const std::string& text);

    QPlainTextEdit* txt_working;
    QPushButton* btn_copy;
    QPushButton* btn_print;
    QLabel* lbl_notice; // what Copy and Print did

    void copy();
    void print();

private:
    std::string text_;
};

namespace ems::payslip {
// Opens a working window over `owner` and shows it.
WorkingWindow* show_working(QWidget* owner, const std::string& title, const std::string& text);
} // namespace ems::payslip
