#include "payslip_working.h"

#include "statutory/month_check.h"
#include "statutory/working.h"

#include <QFont>
#include <QFontMetricsF>

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace ems::payslips {

namespace {

constexpr double working_point_size = 7;

// The settings are read from the working directory: the tool's own may be any. Switched only
// while the month is read, before any slip is drawn on another thread, and always back.
class InDirectory {
public:
    explicit InDirectory(const fs::path& dir) : previous_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~InDirectory() {
        std::error_code ec;
        fs::current_path(previous_, ec);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path previous_;
};

// A line wider than the page is broken at its last space that fits (or anywhere, when none),
// the rest indented under it.
std::vector<QString> wrapped(const QString& line, const QFontMetricsF& fm, double width) {
    std::vector<QString> out;
    QString rest = line;
    const QString indent = QStringLiteral("        ");
    while (fm.horizontalAdvance(rest) > width && rest.size() > indent.size() + 1) {
        qsizetype n = rest.size() - 1;
        while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width)
            --n;
        const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), n);
        if (space > indent.size())
            n = space;
        out.push_back(rest.left(n));
        rest = indent + rest.mid(n).trimmed();
    }
    out.push_back(rest);
    return out;
}

} // namespace

std::map<std::string, std::string> working_texts(SQLite::Database& db, const fs::path& dir,
                                                 const std::string& month,
                                                 const std::string& year) {
    const InDirectory in_dir(dir);
    std::map<std::string, std::string> out;
    for (const statutory::MonthRow& row : statutory::month_rows(db, month, year))
        out[row.id] = statutory::working_text(statutory::month_row_working(row, month, year));
    return out;
}

void draw_working_pages(QPdfWriter& pdf, QPainter& p, const std::string& text) {
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(working_point_size);
    p.setFont(font);
    const QFontMetricsF fm(font, &pdf);
    const double width = pdf.width(), height = pdf.height();
    double y = fm.ascent();
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        for (const QString& piece : wrapped(line, fm, width)) {
            if (y + fm.descent() > height) {
                pdf.newPage();
                y = fm.ascent();
            }
            p.drawText(QPointF(0, y), piece);
            y += fm.lineSpacing();
        }
    }
}

} // namespace ems::payslips
