#include "reports/staffmovementrpt.h"

#include "reports/staff_counts.h"

#include <exception>

using namespace ems;
using namespace ems::reports;

staffmovementrptClass::staffmovementrptClass(QWidget* parent) : kit::ChildWindow(parent) {
    QGroupBox* frame = kit::titled_frame(this, QStringLiteral("Search "), 250, 20, 600, 70);
    // The frame's title takes the top of the frame; the row sits below it.
    const int row_y = 10 + 12;
    var_searchby = kit::combo(frame, {QStringLiteral("Select"), QStringLiteral("Year [YYYY]")}, 10,
                              row_y, 180);
    var_searchby->setCurrentIndex(0);
    var_searchtxt = kit::entry(frame, 200, row_y);
    btn_search =
        kit::button(frame, QStringLiteral("Search"), kit::colour_search, 410, row_y, 150, 30);

    kit::title_bar(this, QStringLiteral("Staff Movement"), 50, 100, 980);
    lbl_existing = kit::label(this, QStringLiteral("Existing"), 50, 150);
    lbl_newly_join = kit::label(this, QStringLiteral("Newly Join"), 350, 150);
    lbl_resigned = kit::label(this, QStringLiteral("Resigned"), 750, 150);

    connect(btn_search, &QPushButton::clicked, this, &staffmovementrptClass::search);
}

void staffmovementrptClass::search() {
    const std::string year = kit::text_of(var_searchtxt);
    if (!is_year_number(year))
        return;
    StaffCounts counts;
    try {
        auto db = open_db();
        counts = count_staff(db, year);
    } catch (const std::exception&) {
        return; // no message: the labels keep their texts
    }
    const std::pair<QLabel*, std::string> texts[] = {
        {lbl_existing, existing_text(counts)},
        {lbl_newly_join, joined_text(year, counts)},
        {lbl_resigned, resigned_text(year, counts)},
    };
    for (const auto& [l, text] : texts) {
        l->setText(QString::fromStdString(text));
        l->adjustSize();
    }
}
