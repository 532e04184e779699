#include "kit/kit.h"

#include "kit/dialogs.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPalette>

#include <limits>

namespace ems::kit {

void install_font_substitutes() {
    const QString serif = QStringLiteral("Liberation Serif");
    const QString sans = QStringLiteral("Liberation Sans");
    const std::pair<const char*, const QString*> names[] = {
        {"goudy old style", &serif}, {"times new roman", &serif},      {"Elephant", &serif},
        {"Andalus", &sans},          {"Arial Rounded MT Bold", &sans}, {"Arial", &sans},
    };
    for (const auto& [name, to] : names)
        QFont::insertSubstitution(QString::fromLatin1(name), *to);
}

QFont font(const QString& family, int point_size, bool bold) {
    QFont f(family, point_size);
    f.setBold(bold);
    return f;
}

QFont child_font(int point_size, bool bold) {
    return font(child_font_family, point_size, bold);
}

void set_background(QWidget* w, const QString& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void place_window(QWidget* w, int width, int height, int x, int y) {
    w->resize(width, height);
    w->move(x, y);
}

void make_owned_window(QWidget* w, QWidget* parent) {
    w->setParent(parent, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
}

ChildWindow::ChildWindow(QWidget* parent) : QWidget(nullptr) {
    make_owned_window(this, parent);
    setWindowTitle(window_title);
    place_window(this, 1040, 500, 220, 130);
    set_background(this, QStringLiteral("white"));
    setFont(child_font());
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
}

static void place(QWidget* w, int x, int y, int width, int height) {
    QSize hint = w->sizeHint();
    w->setGeometry(x, y, width > 0 ? width : hint.width(), height > 0 ? height : hint.height());
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, int size, int w, int h) {
    auto* l = new QLabel(text, parent);
    l->setFont(font(parent->font().family(), size));
    set_background(l, QStringLiteral("white"));
    place(l, x, y, w, h);
    return l;
}

QLabel* title_bar(QWidget* parent, const QString& text, int x, int y, int w, int h, int size) {
    auto* l = new QLabel(text, parent);
    l->setFont(font(parent->font().family(), size));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;}").arg(colour_title_bar));
    place(l, x, y, w, h);
    return l;
}

int char_width(const QFont& f, int chars) {
    // Tk measures an entry's width in widths of the digit "0", plus its border.
    return QFontMetrics(f).horizontalAdvance(QLatin1Char('0')) * chars + 4;
}

QLineEdit* entry(QWidget* parent, int x, int y, int width_px, int size) {
    auto* e = new QLineEdit(parent);
    // Qt cuts an entry's text at 32767 characters without a word; what is stored must be
    // what was typed or pasted, however long.
    e->setMaxLength(std::numeric_limits<int>::max());
    e->setFont(font(parent->font().family(), size));
    e->setStyleSheet(QStringLiteral("QLineEdit{background:%1;}").arg(colour_entry));
    place(e, x, y, width_px > 0 ? width_px : char_width(e->font(), 20), 0);
    return e;
}

void mask_entry(QLineEdit* e) {
    e->setEchoMode(QLineEdit::Password);
    // The style's mask character is a dot; a style sheet property replaces it (42 is '*').
    e->setStyleSheet(e->styleSheet() +
                     QStringLiteral("QLineEdit{lineedit-password-character:42;}"));
}

QComboBox* combo(QWidget* parent, const QStringList& values, int x, int y, int width_px, int size) {
    auto* c = new QComboBox(parent);
    c->setFont(font(parent->font().family(), size));
    c->addItems(values);
    c->setEditable(false);
    for (int i = 0; i < c->count(); ++i)
        c->setItemData(i, Qt::AlignCenter, Qt::TextAlignmentRole);
    place(c, x, y, width_px, 0);
    return c;
}

QPushButton* button(QWidget* parent, const QString& text, const QString& colour, int x, int y,
                    int w, int h, int size) {
    auto* b = new QPushButton(text, parent);
    b->setFont(font(parent->font().family(), size));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:1px solid #555;}"
                                    "QPushButton:disabled{color:#d0d0d0;}")
                         .arg(colour));
    place(b, x, y, w, h);
    return b;
}

QGroupBox* titled_frame(QWidget* parent, const QString& title, int x, int y, int w, int h,
                        int title_size) {
    auto* g = new QGroupBox(title, parent);
    g->setFont(font(parent->font().family(), title_size, true));
    g->setStyleSheet(
        QStringLiteral("QGroupBox{background:white;border:2px ridge #a0a0a0;margin-top:0.6em;}"
                       "QGroupBox::title{subcontrol-origin:margin;left:8px;padding:0 2px;}"));
    g->setGeometry(x, y, w, h);
    return g;
}

QFrame* ridge_frame(QWidget* parent, int x, int y, int w, int h, int width) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::Box);
    f->setFrameShadow(QFrame::Raised);
    f->setLineWidth(width / 2 > 0 ? width / 2 : 1);
    f->setMidLineWidth(width % 2);
    set_background(f, QStringLiteral("white"));
    f->setGeometry(x, y, w, h);
    return f;
}

bool search_allowed(QWidget* parent, const std::vector<SearchOption>& options, const QComboBox* by,
                    const QLineEdit* text, const QLineEdit* year) {
    std::string year_text = year ? text_of(year) : std::string();
    auto refusal = search_refusal(options, by->currentText().toStdString(), text_of(text),
                                  year ? &year_text : nullptr);
    if (refusal) {
        show_error(parent, QString::fromStdString(*refusal));
        return false;
    }
    return true;
}

std::string chosen_column(const std::vector<SearchOption>& options, const QComboBox* by) {
    return search_column(options, by->currentText().toStdString()).value_or(std::string());
}

} // namespace ems::kit
