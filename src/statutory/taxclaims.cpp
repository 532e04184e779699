#include "statutory/taxclaims.h"

#include "kit/dialogs.h"
#include "kit/stored_text.h"
#include "statutory/contributions.h"
#include "statutory/tax_claims.h"

using namespace ems;
using namespace ems::statutory;

namespace {

constexpr int field_size = 12;
constexpr int row_step = 25;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

taxclaimsClass::taxclaimsClass(QWidget* parent, std::string e_id, const std::string& name,
                               Session session)
    : kit::ChildWindow(parent), e_id_(std::move(e_id)), session_(std::move(session)) {
    setWindowTitle(QStringLiteral("TP1, TP3 and Benefits"));
    lbl_employee = kit::label(this, qs(e_id_ + "  " + name), 10, 12, field_size + 1, 380);
    kit::label(this, QStringLiteral("Year"), 400, 12, field_size);
    var_year = kit::entry(this, 440, 10, 65, field_size);
    kit::label(this, QStringLiteral("Month"), 520, 12, field_size);
    QStringList months{QStringLiteral("Select")};
    for (int m = 1; m <= 12; ++m)
        months << qs(month_name(m));
    var_month = kit::combo(this, months, 570, 10, 90, field_size);
    btn_show =
        kit::button(this, QStringLiteral("Show"), kit::colour_search, 672, 9, 80, 26, field_size);

    tp3_frame = kit::titled_frame(this, QStringLiteral("TP3: earlier employers this year"), 10, 45,
                                  320, 205);
    // One labelled amount of a frame, on its i-th row.
    auto amount_row = [](QWidget* frame, const char* text, int i) {
        kit::label(frame, QString::fromUtf8(text), 10, 26 + i * 28, field_size, 170);
        return kit::entry(frame, 185, 24 + i * 28, 120, field_size);
    };
    auto tp3_row = [&](const char* text, int i) { return amount_row(tp3_frame, text, i); };
    var_tp3_remuneration = tp3_row("Remuneration", 0);
    var_tp3_epf = tp3_row("EPF", 1);
    var_tp3_pcb = tp3_row("PCB", 2);
    var_tp3_zakat = tp3_row("Zakat", 3);
    var_tp3_tp1 = tp3_row("TP1 claims", 4);
    btn_tp3_save = kit::button(tp3_frame, QStringLiteral("Save TP3"), kit::colour_save, 185, 166,
                               120, 26, field_size);

    benefits_frame = kit::titled_frame(this, QStringLiteral("Zakat and benefits of the month"), 10,
                                       260, 320, 120);
    auto benefit_row = [&](const char* text, int i) { return amount_row(benefits_frame, text, i); };
    var_zakat = benefit_row("TP1 zakat", 0);
    var_benefits_in_kind = benefit_row("Benefits in kind", 1);
    var_accommodation = benefit_row("Living accommodation", 2);

    resize(width(), 530); // room for the seventeen categories of 2026
    tp1_frame =
        kit::titled_frame(this, QStringLiteral("TP1 claims of the month"), 340, 45, 690, 475);
    kit::label(tp1_frame, QStringLiteral("Yearly limit"), 385, 22, field_size - 1);
    kit::label(tp1_frame, QStringLiteral("Other months"), 480, 22, field_size - 1);
    kit::label(tp1_frame, QStringLiteral("This month"), 580, 22, field_size - 1);
    btn_month_save = kit::button(this, QStringLiteral("Save month"), kit::colour_save, 195, 390,
                                 120, 28, field_size);

    connect(btn_show, &QPushButton::clicked, this, &taxclaimsClass::show_claims);
    connect(btn_tp3_save, &QPushButton::clicked, this, &taxclaimsClass::save_tp3);
    connect(btn_month_save, &QPushButton::clicked, this, &taxclaimsClass::save_month);
}

void taxclaimsClass::build_categories(int year) {
    if (year == shown_year_)
        return;
    for (auto& row : categories) {
        delete row.label;
        delete row.limit;
        delete row.other_months;
        delete row.amount;
    }
    categories.clear();
    shown_year_ = year;
    const Tp1Schedule* schedule = tp1_schedule_for(year);
    if (!schedule)
        return;
    int y = 44;
    for (const Tp1Category& c : schedule->categories) {
        CategoryRow row;
        row.id = c.id;
        row.label =
            kit::label(tp1_frame, QString::fromUtf8(c.label), 10, y + 2, field_size - 1, 370);
        row.limit =
            kit::label(tp1_frame, qs(ringgit_text(c.yearly_limit)), 385, y + 2, field_size - 1, 85);
        row.other_months = kit::label(tp1_frame, QString(), 480, y + 2, field_size - 1, 90);
        row.amount = kit::entry(tp1_frame, 580, y, 95, field_size - 1);
        row.label->show();
        row.limit->show();
        row.other_months->show();
        row.amount->show();
        categories.push_back(row);
        y += row_step;
    }
    tp1_frame->setToolTip(QString::fromUtf8(schedule->source));
}

bool taxclaimsClass::read_year(int& year) {
    const std::string text = kit::text_of(var_year);
    if (text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos) {
        show_error(this, qs("The year '" + text + "' is not a year; type it in four digits."));
        return false;
    }
    year = std::stoi(text);
    return true;
}

void taxclaimsClass::show_claims() {
    int year = 0;
    if (!read_year(year))
        return;
    const int month = var_month->currentIndex(); // 0: Select
    guarded(this, CatchAll::Standard, [&] {
        StoredClaims stored;
        {
            auto db = open_db();
            stored = stored_claims(db, e_id_, year, month);
        }
        build_categories(year);
        kit::load_stored(var_tp3_remuneration, stored.tp3.remuneration);
        kit::load_stored(var_tp3_epf, stored.tp3.epf);
        kit::load_stored(var_tp3_pcb, stored.tp3.pcb);
        kit::load_stored(var_tp3_zakat, stored.tp3.zakat);
        kit::load_stored(var_tp3_tp1, stored.tp3.tp1_claims);
        for (auto& row : categories) {
            const auto typed = stored.month.tp1.find(row.id);
            kit::load_stored(row.amount,
                             typed == stored.month.tp1.end() ? std::string() : typed->second);
            const auto other = stored.other_months.find(row.id);
            row.other_months->setText(
                other == stored.other_months.end() ? QString() : qs(ringgit_text(other->second)));
        }
        kit::load_stored(var_zakat, stored.month.zakat);
        kit::load_stored(var_benefits_in_kind, stored.month.benefits_in_kind);
        kit::load_stored(var_accommodation, stored.month.accommodation);
    });
}

void taxclaimsClass::save_tp3() {
    int year = 0;
    if (!read_year(year))
        return;
    const Tp3Texts t{kit::stored_text(var_tp3_remuneration), kit::stored_text(var_tp3_epf),
                     kit::stored_text(var_tp3_pcb), kit::stored_text(var_tp3_zakat),
                     kit::stored_text(var_tp3_tp1)};
    guarded(this, CatchAll::Standard, [&] {
        std::optional<std::string> refusal;
        {
            auto db = open_db();
            refusal = ems::statutory::save_tp3(db, e_id_, std::to_string(year), t, session_);
        }
        if (refusal) {
            show_error(this, qs(*refusal));
            return;
        }
        show_success(this, qs(msg_tp3_saved));
    });
}

void taxclaimsClass::save_month() {
    int year = 0;
    if (!read_year(year))
        return;
    const int month = var_month->currentIndex();
    if (month < 1) {
        show_error(this, QStringLiteral("Select the month of the claims."));
        return;
    }
    if (year != shown_year_) {
        // The categories shown are another year's: show the year's own before saving into it.
        show_error(this, QStringLiteral("Press Show to see the claims of this year first."));
        return;
    }
    MonthTexts texts;
    for (const auto& row : categories)
        texts.tp1[row.id] = kit::stored_text(row.amount);
    texts.zakat = kit::stored_text(var_zakat);
    texts.benefits_in_kind = kit::stored_text(var_benefits_in_kind);
    texts.accommodation = kit::stored_text(var_accommodation);
    guarded(this, CatchAll::Standard, [&] {
        MonthSaved saved;
        {
            auto db = open_db();
            saved = save_month_claims(db, e_id_, std::to_string(year), month, texts, session_);
        }
        if (saved.refusal) {
            show_error(this, qs(*saved.refusal));
            return;
        }
        std::string text = msg_month_saved;
        for (const auto& n : saved.notices)
            text += "\n" + n;
        show_claims(); // the amounts as stored, cut where a limit had less left
        show_success(this, qs(text));
    });
}
