#include "payrun/payrun.h"

#include "data/db.h"
#include "data/workdir_lock.h"
#include "epayslips/pay_date.h"
#include "epayslips/payment_list.h"
#include "kit/dialogs.h"
#include "kit/progress.h"
#include "payroll/save_treeview.h"
#include "payrun/closing.h"
#include "payslip/working_window.h"
#include "statutory/closed_months.h"
#include "statutory/contributions.h"

#include <filesystem>

using namespace ems;
namespace pr = ems::payrun;
namespace st = ems::statutory;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

std::vector<kit::Column> table_columns() {
    std::vector<kit::Column> out;
    for (const auto& c : pr::run_columns())
        out.push_back({QString::fromUtf8(c.id), QString::fromUtf8(c.heading), c.width});
    return out;
}

QString totals_text(const char* label, const pr::Totals& t) {
    auto m = [](st::Sen s) { return qs(st::ringgit_text(s)); };
    return QStringLiteral("%1 (%2 payslips): gross %3  EPF %4 / %5  SOCSO %6 / %7  SIP %8 / %9  "
                          "PCB %10  net %11")
        .arg(QString::fromUtf8(label))
        .arg(t.payslips)
        .arg(m(t.gross), m(t.epf), m(t.epfempr), m(t.socso), m(t.socsoempr), m(t.sip), m(t.sipempr),
             m(t.itax), m(t.net));
}

// The entry fields of the selected row: entry name, label, x, y.
struct EntryField {
    const char* name;
    const char* label;
    int x, y;
};
const std::vector<EntryField>& entry_fields() {
    static const std::vector<EntryField> f = {
        {"absent_days", "Unpaid days", 10, 520},
        {"convence", "Allowance", 180, 520},
        {"deduction", "Deduction", 350, 520},
        {"zakat", "Zakat", 520, 520},
        {"overtime", "Overtime RM", 690, 520},
        {"ot_normal", "OT h normal", 860, 520},
        {"ot_rest", "OT h rest day", 1030, 520},
        {"ot_holiday", "OT h holiday", 1200, 520},
        {"epf", "EPF", 10, 555},
        {"epfempr", "EPF ER", 180, 555},
        {"socso", "SOCSO", 350, 555},
        {"socsoempr", "SOCSO ER", 520, 555},
        {"sip", "SIP", 690, 555},
        {"sipempr", "SIP ER", 860, 555},
        {"itax", "PCB", 1030, 555},
        {"bonus", "Bonus RM", 10, 630},
        {"bonus_months", "Bonus months", 180, 630},
    };
    return f;
}

} // namespace

payrunClass::payrunClass(QWidget* parent, Session session)
    : kit::ChildWindow(parent), session_(std::move(session)) {
    kit::place_window(this, 1370, 710, 0, 30);
    constexpr int size = 12;
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << qs(st::month_name(m));
    kit::label(this, QStringLiteral("Month"), 10, 12, size);
    var_month = kit::combo(this, months + QStringList{QStringLiteral("Bonus")}, 60, 10, 80, size);
    kit::label(this, QStringLiteral("Paid with"), 850, 12, size);
    var_paid_with = kit::combo(this, months, 920, 10, 70, size);
    kit::label(this, QStringLiteral("Year"), 150, 12, size);
    var_year = kit::entry(this, 190, 10, 65, size);
    btn_prepare =
        kit::button(this, QStringLiteral("Prepare"), kit::colour_search, 270, 8, 90, 28, size);
    btn_post = kit::button(this, QStringLiteral("Post"), kit::colour_save, 370, 8, 90, 28, size);
    btn_discard =
        kit::button(this, QStringLiteral("Discard"), kit::colour_delete, 470, 8, 90, 28, size);
    btn_excel =
        kit::button(this, QStringLiteral("Save to Excel"), kit::colour_save, 570, 8, 120, 28, size);
    chk_exceptions_only = new QCheckBox(QStringLiteral("Exceptions only"), this);
    chk_exceptions_only->setFont(kit::child_font(size));
    chk_exceptions_only->move(705, 12);
    chk_exceptions_only->adjustSize();
    lbl_notice = kit::label(this, QString(), 1000, 12, 10, 365);

    PayrunTable = new kit::RecordTable(this, table_columns(), 0, 45, 1370, 400);
    lbl_totals = kit::label(this, QString(), 10, 450, 11, 1350);
    lbl_previous_totals = kit::label(this, QString(), 10, 470, 11, 1350);

    lbl_selected =
        kit::label(this, QStringLiteral("Click a row to change its entries."), 10, 495, size, 900);
    for (const auto& f : entry_fields()) {
        kit::label(this, QString::fromUtf8(f.label), f.x, f.y + 3, 10);
        entries[f.name] = kit::entry(this, f.x + 85, f.y, 75, 11);
    }
    btn_apply =
        kit::button(this, QStringLiteral("Apply"), kit::colour_search, 1200, 553, 75, 26, size);
    btn_confirm_all = kit::button(this, QStringLiteral("Confirm all shown"), kit::colour_search,
                                  900, 492, 170, 26, size);
    btn_accept_defaults = kit::button(this, QStringLiteral("Accept defaults"), kit::colour_clear,
                                      1080, 492, 140, 26, size);
    btn_working =
        kit::button(this, QStringLiteral("Working"), kit::colour_clear, 1230, 492, 110, 26, size);

    kit::label(this, QStringLiteral("Standing pay:"), 10, 598, size);
    auto standing_entry = [&](const char* label, int x) {
        kit::label(this, QString::fromUtf8(label), x, 598, 10);
        return kit::entry(this, x + 65, 595, 80, 11);
    };
    var_standing_salary = standing_entry("Salary", 120);
    var_standing_allowance = standing_entry("Allowance", 280);
    var_standing_deduction = standing_entry("Deduction", 440);
    var_standing_zakat = standing_entry("Zakat", 600);
    btn_save_standing = kit::button(this, QStringLiteral("Save standing pay"), kit::colour_save,
                                    760, 593, 150, 26, size);
    btn_confirm_standing = kit::button(this, QStringLiteral("Confirm standing pay"),
                                       kit::colour_search, 920, 593, 170, 26, size);
    btn_use_master = kit::button(this, QStringLiteral("Use master salary"), kit::colour_clear, 1100,
                                 593, 150, 26, size);

    btn_close_month =
        kit::button(this, QStringLiteral("Close Month"), kit::colour_save, 10, 670, 120, 28, size);
    kit::label(this, QStringLiteral("Reason"), 145, 675, 10);
    var_reopen_reason = kit::entry(this, 200, 672, 250, 11);
    btn_reopen =
        kit::button(this, QStringLiteral("Reopen"), kit::colour_delete, 460, 670, 90, 28, size);
    btn_approve =
        kit::button(this, QStringLiteral("Approve"), kit::colour_search, 560, 670, 90, 28, size);
    chk_second_approval = new QCheckBox(
        QStringLiteral("A second administrator approves Post, Close and Reopen"), this);
    chk_second_approval->setFont(kit::child_font(10));
    chk_second_approval->move(665, 676);
    chk_second_approval->adjustSize();
    lbl_closed = kit::label(this, QString(), 1060, 676, 10, 300);
    // Beside the bonus entries: what the month's e-payslips and the bank are given.
    kit::label(this, QStringLiteral("Pay date"), 520, 633, 10);
    var_pay_date = kit::entry(this, 585, 630, 115, 11);
    var_pay_date->setPlaceholderText(QStringLiteral("DD-MM-YYYY"));
    btn_save_pay_date = kit::button(this, QStringLiteral("Save pay date"), kit::colour_save, 710,
                                    628, 130, 26, size);
    btn_payment_list = kit::button(this, QStringLiteral("Payment list..."), kit::colour_save, 850,
                                   628, 140, 26, size);

    // The month a bonus is paid with means something for a Bonus run only.
    var_paid_with->setEnabled(false);
    connect(var_month, &QComboBox::currentTextChanged, this,
            [this](const QString& m) { var_paid_with->setEnabled(m == QStringLiteral("Bonus")); });
    connect(btn_prepare, &QPushButton::clicked, this, &payrunClass::prepare);
    connect(btn_post, &QPushButton::clicked, this, &payrunClass::post);
    connect(btn_discard, &QPushButton::clicked, this, &payrunClass::discard);
    connect(btn_excel, &QPushButton::clicked, this, &payrunClass::save_treeview_to_excel);
    connect(chk_exceptions_only, &QCheckBox::toggled, this, &payrunClass::apply_filter);
    connect(btn_apply, &QPushButton::clicked, this, &payrunClass::apply_entries);
    connect(btn_accept_defaults, &QPushButton::clicked, this, &payrunClass::accept_defaults);
    connect(btn_save_standing, &QPushButton::clicked, this, &payrunClass::save_standing);
    connect(btn_confirm_standing, &QPushButton::clicked, this, &payrunClass::confirm_standing);
    connect(btn_use_master, &QPushButton::clicked, this, &payrunClass::use_master_salary);
    connect(btn_confirm_all, &QPushButton::clicked, this, &payrunClass::confirm_all_standing);
    connect(PayrunTable, &kit::RecordTable::row_released, this, &payrunClass::row_clicked);
    connect(btn_close_month, &QPushButton::clicked, this, &payrunClass::close_month);
    connect(btn_reopen, &QPushButton::clicked, this, &payrunClass::reopen_month);
    connect(btn_approve, &QPushButton::clicked, this, &payrunClass::approve);
    // A click, not a change made by showing the setting, asks to change it.
    connect(chk_second_approval, &QCheckBox::clicked, this, &payrunClass::set_second_approval);
    connect(var_month, &QComboBox::currentTextChanged, this, [this] { show_closing(); });
    connect(var_year, &QLineEdit::textChanged, this, [this] { show_closing(); });
    connect(btn_save_pay_date, &QPushButton::clicked, this, &payrunClass::save_pay_date);
    connect(btn_payment_list, &QPushButton::clicked, this, &payrunClass::write_payment_list);
    connect(btn_working, &QPushButton::clicked, this, &payrunClass::show_working);
    connect(var_month, &QComboBox::currentTextChanged, this, &payrunClass::show_pay_date);
    connect(var_year, &QLineEdit::editingFinished, this, &payrunClass::show_pay_date);

    show_selected();
    finish_earlier_run();
    show_closing();
}

void payrunClass::finish_earlier_run() {
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        if (pr::waiting_slips(db).empty())
            return;
        kit::Progress progress(this, QStringLiteral("Putting the slip files of the last run in "
                                                    "place\u2026"));
        const int placed = pr::finish_posted_slips(db, progress.callback());
        lbl_notice->setText(
            QStringLiteral("The slip files of %1 payslips posted earlier were put in place.")
                .arg(placed));
    });
}

bool payrunClass::month_allowed() {
    if (auto refusal =
            pr::run_month_refusal(var_month->currentText().toStdString(), kit::text_of(var_year),
                                  var_paid_with->currentText().toStdString())) {
        show_error(this, qs(*refusal));
        return false;
    }
    return true;
}

void payrunClass::prepare() {
    if (!month_allowed())
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        kit::Progress progress(this, QStringLiteral("Preparing the payslips\u2026"));
        run_ = pr::prepare(db, session_, var_month->currentText().toStdString(),
                           kit::text_of(var_year), progress.callback(),
                           var_paid_with->currentText().toStdString());
        prepared_ = true;
        show_run();
    });
    show_pay_date();
}

void payrunClass::show_run() {
    const auto rows = pr::shown_rows(run_, chk_exceptions_only->isChecked());
    shown_codes_.clear();
    for (const auto* r : rows)
        shown_codes_.push_back(r->e_id);
    PayrunTable->fill(pr::run_records(rows));
    lbl_totals->setText(totals_text("This month", run_.totals));
    lbl_previous_totals->setText(totals_text("Last month", run_.previous_totals));
    show_selected();
}

void payrunClass::apply_filter() {
    if (prepared_)
        show_run();
}

const pr::RunRow* payrunClass::row_of(const std::string& code) const {
    for (const auto& r : run_.rows)
        if (r.e_id == code)
            return &r;
    return nullptr;
}

bool payrunClass::select(const std::string& code) {
    for (size_t i = 0; i < shown_codes_.size(); ++i)
        if (shown_codes_[i] == code) {
            row_clicked(static_cast<int>(i));
            return true;
        }
    return false;
}

void payrunClass::row_clicked(int row) {
    if (row < 0 || static_cast<size_t>(row) >= shown_codes_.size())
        return;
    selected_ = shown_codes_[static_cast<size_t>(row)];
    show_selected();
}

void payrunClass::show_selected() {
    const pr::RunRow* r = selected_.empty() ? nullptr : row_of(selected_);
    const bool draft = r && r->kind == pr::RowKind::draft;
    for (auto& [name, e] : entries) {
        std::string value;
        if (draft)
            if (auto it = r->entries.find(name); it != r->entries.end())
                value = it->second;
        e->setText(qs(value));
        e->setEnabled(draft);
    }
    for (auto [e, text] : {std::pair{var_standing_salary, draft ? r->standing.basic_salary : ""},
                           std::pair{var_standing_allowance, draft ? r->standing.convence : ""},
                           std::pair{var_standing_deduction, draft ? r->standing.deduction : ""},
                           std::pair{var_standing_zakat, draft ? r->standing.zakat : ""}}) {
        e->setText(qs(text));
        e->setEnabled(draft);
    }
    for (QPushButton* b :
         {btn_apply, btn_accept_defaults, btn_save_standing, btn_confirm_standing, btn_working})
        b->setEnabled(draft);
    btn_use_master->setEnabled(draft && r->master_salary.has_value());
    if (!r) {
        lbl_selected->setText(QStringLiteral("Click a row to change its entries."));
        return;
    }
    lbl_selected->setText(QStringLiteral("%1 %2%3").arg(
        qs(r->e_id), qs(r->name), draft ? QString() : QStringLiteral(" (not a draft row)")));
}

std::optional<std::string> payrunClass::selected_draft() const {
    const pr::RunRow* r = row_of(selected_);
    if (!r || r->kind != pr::RowKind::draft)
        return std::nullopt;
    return r->e_id;
}

bool payrunClass::set_row_entry(SQLite::Database& db, const std::string& code,
                                const std::string& name, const std::string& value) {
    pr::RunRow updated;
    if (auto refusal = pr::set_entry(db, run_.month, run_.year, code, name, value, &updated)) {
        show_error(this, qs(*refusal));
        return false;
    }
    for (auto& row : run_.rows)
        if (row.e_id == code)
            row = std::move(updated);
    return true;
}

void payrunClass::apply_entries() {
    const auto code = selected_draft();
    if (!code)
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        for (const auto& [name, e] : entries) {
            const pr::RunRow* now = row_of(*code);
            auto it = now->entries.find(name);
            const std::string typed = kit::text_of(e);
            if (typed != (it == now->entries.end() ? std::string() : it->second) &&
                !set_row_entry(db, *code, name, typed))
                break;
        }
        show_run();
    });
}

void payrunClass::show_working() {
    const auto code = selected_draft();
    if (!code)
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        const auto w = pr::draft_working(db, run_.month, run_.year, *row_of(*code));
        if (const auto* refusal = std::get_if<ems::statutory::Refusal>(&w)) {
            show_error(this, qs(refusal->message));
            return;
        }
        const auto& working = std::get<ems::statutory::Working>(w);
        ems::payslip::show_working(this, working.title, ems::statutory::working_text(working));
    });
}

void payrunClass::accept_defaults() {
    const auto code = selected_draft();
    if (!code)
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        if (set_row_entry(db, *code, "defaults", "Yes"))
            show_run();
    });
}

void payrunClass::change_standing(
    const std::function<std::optional<std::string>(SQLite::Database&, const std::string&)>& f) {
    const auto code = selected_draft();
    if (!code)
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        if (auto refusal = f(db, *code))
            show_error(this, qs(*refusal));
    });
    // Standing pay counts in the draft from its next Prepare.
    prepare();
}

void payrunClass::save_standing() {
    pr::Standing s;
    s.basic_salary = kit::text_of(var_standing_salary);
    s.convence = kit::text_of(var_standing_allowance);
    s.deduction = kit::text_of(var_standing_deduction);
    s.zakat = kit::text_of(var_standing_zakat);
    change_standing([&](SQLite::Database& db, const std::string& code) {
        return pr::save_standing(db, session_, code, s);
    });
}

void payrunClass::confirm_standing() {
    change_standing([&](SQLite::Database& db, const std::string& code) {
        return pr::confirm_standing(db, session_, code);
    });
}

void payrunClass::use_master_salary() {
    const pr::RunRow* r = row_of(selected_);
    if (!r || !r->master_salary)
        return;
    const std::string master = *r->master_salary;
    change_standing([&](SQLite::Database& db, const std::string& code) {
        return pr::confirm_standing(db, session_, code, master);
    });
}

void payrunClass::confirm_all_standing() {
    if (!prepared_)
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        pr::confirm_all_standing(db, session_, shown_codes_);
    });
    prepare();
}

void payrunClass::post() {
    if (!prepared_) {
        show_error(this, QStringLiteral("Prepare the month first."));
        return;
    }
    int ready = 0;
    for (const auto& r : run_.rows)
        ready += r.ready() ? 1 : 0;
    if (ready == 0) {
        show_error(this, QStringLiteral("No row of the draft is ready to post."));
        return;
    }
    if (!confirm(this, QStringLiteral("Post %1 payslips of %2 %3?")
                           .arg(ready)
                           .arg(qs(run_.month), qs(run_.year))))
        return;
    std::optional<pr::PostResult> result;
    LockPurpose holder = LockPurpose::backup;
    if (!guarded(this, CatchAll::Standard, [&] {
            auto db = open_db();
            kit::Progress progress(this, QStringLiteral("Posting the payslips\u2026"));
            result =
                pr::post(db, session_, run_.month, run_.year, progress.callback(), {}, &holder);
        }))
        return;
    if (!result) {
        show_error(this, QString::fromUtf8(busy_message(holder)));
        return;
    }
    if (result->refusal) {
        show_error(this, qs(*result->refusal));
        return;
    }
    if (result->waiting) {
        show_success(this, qs(*result->waiting));
        return;
    }
    QString text = QStringLiteral("%1 payslips posted.").arg(result->posted.size());
    if (result->files_error)
        text += QStringLiteral(" Their slip files could not all be put in place (%1); they are "
                               "put in place when the Pay Run next opens.")
                    .arg(qs(*result->files_error));
    if (result->files_error)
        show_error(this, text);
    else
        show_success(this, text);
    if (!result->refused.empty()) {
        QString refused = QStringLiteral("Not posted:");
        for (const auto& [code, why] : result->refused)
            refused += QStringLiteral("\n%1: %2").arg(qs(code), qs(why));
        show_error(this, refused);
    }
    prepare();
}

void payrunClass::discard() {
    if (!month_allowed())
        return;
    if (!confirm(this, QStringLiteral("Discard the draft of %1 %2?")
                           .arg(var_month->currentText(), var_year->text())))
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        pr::discard(db, var_month->currentText().toStdString(), kit::text_of(var_year));
        run_ = {};
        prepared_ = false;
        selected_.clear();
        show_run();
    });
}

void payrunClass::save_treeview_to_excel() {
    payroll::save_treeview_to_excel(PayrunTable, this);
}

void payrunClass::show_closing() {
    const std::string month = var_month->currentText().toStdString();
    const std::string year = kit::text_of(var_year);
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        chk_second_approval->setChecked(pr::second_approval_required(db));
        const auto c = st::closing_of(db, month, year);
        lbl_closed->setText(
            c ? QStringLiteral("Closed by %1 at %2").arg(qs(c->closed_by), qs(c->closed_at))
              : QString());
    });
}

std::optional<std::pair<std::string, std::string>> payrunClass::closable_month() {
    const std::string month = var_month->currentText().toStdString();
    const std::string year = kit::text_of(var_year);
    if (!st::month_number(month) || pr::run_month_refusal(month, year)) {
        show_error(this, QStringLiteral("Choose a month from January to December and type its "
                                        "four-digit year."));
        return std::nullopt;
    }
    return std::pair{month, year};
}

void payrunClass::close_month() {
    const auto shown = closable_month();
    if (!shown)
        return;
    const std::string month = shown->first, year = shown->second;
    const QString words = qs(st::month_words({std::stoi(year), *st::month_number(month)}));
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        const pr::CloseWarnings w = pr::close_warnings(db, month, year);
        QString question = QStringLiteral("Close %1?").arg(words);
        if (w.any()) {
            QString text;
            if (!w.without_payslip.empty()) {
                text += QStringLiteral("Employed in %1 without a payslip:").arg(words);
                for (const auto& e : w.without_payslip)
                    text += QStringLiteral("\n  ") + qs(e);
                text += QStringLiteral("\n");
            }
            if (!w.differing.empty()) {
                text += QStringLiteral("Rows the month check marks as differing:");
                for (const auto& e : w.differing)
                    text += QStringLiteral("\n  ") + qs(e);
                text += QStringLiteral("\n");
            }
            question = text + QStringLiteral("Close %1 all the same?").arg(words);
        }
        if (!confirm(this, question))
            return;
        const std::string seen = pr::month_digest(db, month, year);
        std::vector<std::pair<std::string, std::string>> files;
        {
            kit::Progress progress(this, QStringLiteral("Writing the month's agency files\u2026"));
            files = pr::agency_file_digests(std::stoi(year), *st::month_number(month));
        }
        const pr::Closed c = pr::close_month(db, session_, month, year, files, seen);
        if (c.refusal)
            show_error(this, qs(*c.refusal));
        else
            show_success(this, qs(c.message));
    });
    show_closing();
}

void payrunClass::reopen_month() {
    const auto shown = closable_month();
    if (!shown)
        return;
    const std::string month = shown->first, year = shown->second;
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        const pr::Closed c =
            pr::reopen_month(db, session_, month, year, kit::text_of(var_reopen_reason));
        if (c.refusal) {
            show_error(this, qs(*c.refusal));
            return;
        }
        if (!c.waiting)
            var_reopen_reason->clear();
        show_success(this, qs(c.message));
    });
    show_closing();
}

void payrunClass::approve() {
    const std::string month = var_month->currentText().toStdString();
    const std::string year = kit::text_of(var_year);
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        const pr::Approved a = pr::approve(db, session_, month, year);
        if (a.refusal)
            show_error(this, qs(*a.refusal));
        else
            show_success(this, qs(a.message));
    });
}

void payrunClass::set_second_approval(bool on) {
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        if (auto refusal = pr::set_second_approval(db, session_, on))
            show_error(this, qs(*refusal));
    });
    show_closing();
}

void payrunClass::show_pay_date() {
    std::string stored;
    try {
        auto db = open_db();
        stored = epayslips::stored_pay_date(db, var_month->currentText().toStdString(),
                                            kit::text_of(var_year));
    } catch (const std::exception&) {
        // Only shown: Save and the e-payslips read it again and say what stops them.
    }
    var_pay_date->setText(qs(stored));
}

void payrunClass::save_pay_date() {
    const std::string month = var_month->currentText().toStdString();
    const std::string year = kit::text_of(var_year);
    const std::string date = kit::text_of(var_pay_date);
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        if (auto refusal = epayslips::save_pay_date(db, session_, month, year, date)) {
            show_error(this, qs(*refusal));
            return;
        }
        show_success(this, date.empty()
                               ? QStringLiteral("The pay date of %1 %2 was removed; its "
                                                "e-payslips print the day they are made.")
                                     .arg(qs(month), qs(year))
                               : QStringLiteral("The e-payslips of %1 %2 print the pay date %3.")
                                     .arg(qs(month), qs(year), qs(date)));
    });
}

void payrunClass::write_payment_list() {
    if (!month_allowed())
        return;
    namespace fs = std::filesystem;
    const std::string month = var_month->currentText().toStdString();
    const std::string year = kit::text_of(var_year);
    FileDialogSpec spec{
        QStringLiteral("Folder for the payment list of %1 %2").arg(qs(month), qs(year)), QString(),
        QString()};
    const QString chosen = dialogs().directory_name(this, spec);
    if (chosen.isEmpty())
        return;
    const fs::path outdir = chosen.toStdString();
    std::error_code ec;
    bool replace = false;
    if (fs::exists(epayslips::payment_csv_path(outdir, month, year), ec) ||
        fs::exists(epayslips::payment_xlsx_path(outdir, month, year), ec)) {
        if (!confirm(this, QStringLiteral("The payment list of %1 %2 is already in %3. Replace it?")
                               .arg(qs(month), qs(year), chosen)))
            return;
        replace = true;
    }
    std::optional<epayslips::PaymentList> list;
    try {
        list = epayslips::write_payment_list(fs::current_path(), month, year, outdir, replace);
    } catch (const epayslips::PaymentListError& e) {
        show_error(this, qs(e.what()));
        return;
    } catch (const std::exception& e) {
        show_failure(this, CatchAll::Standard, e);
        return;
    }
    QString text =
        QStringLiteral("The payment list of %1 %2 was written into %3: %4 payment%5, RM %6 in all.")
            .arg(qs(month), qs(year), chosen)
            .arg(list->count)
            .arg(list->count == 1 ? QString() : QStringLiteral("s"),
                 qs(st::ringgit_text(list->total)));
    if (list->to_mend.empty()) {
        show_success(this, text);
        return;
    }
    text += QStringLiteral("\nNot in the list, to mend:");
    for (const auto& m : list->to_mend)
        text += QStringLiteral("\n%1: %2").arg(qs(m.code), qs(m.reason));
    show_error(this, text);
}
