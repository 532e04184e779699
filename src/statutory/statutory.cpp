#include "statutory/statutory.h"

#include "kit/dialogs.h"
#include "kit/stored_text.h"
#include "payroll/save_treeview.h"
#include "payslip/working_window.h"
#include "statutory/agency_export.h"
#include "statutory/closed_months.h"
#include "statutory/details.h"
#include "statutory/employer.h"
#include "statutory/month_check.h"
#include "statutory/profile_form.h"
#include "statutory/taxclaims.h"
#include "statutory/working.h"

#include <QDate>

#include <algorithm>

using namespace ems;
using namespace ems::statutory;

namespace {

QStringList texts_of(const std::vector<std::string>& values) {
    QStringList out;
    for (const auto& v : values)
        out << QString::fromStdString(v);
    return out;
}

// Chooses the stored value in a drop-down; a value it does not list leaves it without a
// choice, so that Save names the field instead of storing something else.
void choose(QComboBox* box, const std::string& stored) {
    box->setCurrentIndex(box->findText(QString::fromStdString(stored)));
}

// A drop-down that shows what each stored code means: chosen by the code's place in `values`.
void choose_coded(QComboBox* box, const std::vector<std::string>& values,
                  const std::string& stored) {
    int index = -1;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == stored)
            index = static_cast<int>(i);
    box->setCurrentIndex(index);
}

std::string chosen(const QComboBox* box) {
    return box->currentIndex() < 0 ? std::string() : box->currentText().toStdString();
}

std::string chosen_coded(const QComboBox* box, const std::vector<std::string>& values) {
    const int i = box->currentIndex();
    return i < 0 || i >= static_cast<int>(values.size()) ? std::string()
                                                         : values[static_cast<size_t>(i)];
}

std::vector<kit::Column> table_columns() {
    std::vector<kit::Column> out;
    for (const auto& c : month_check_columns())
        out.push_back({QString::fromStdString(c.id), QString::fromStdString(c.heading), c.width});
    return out;
}

constexpr int field_size = 12;
// The profile frame's three rows of children and the tax claims' button.
constexpr int extra_height = 84;

int total_x(size_t i) {
    return 10 + static_cast<int>(i) * 73;
}

} // namespace

statutoryClass::statutoryClass(QWidget* parent, Session session)
    : kit::ChildWindow(parent), session_(std::move(session)) {
    // Profile frame: the code row, then two columns of eight fields and the children's note
    // beside the button of the tax claims window.
    resize(width(), height() + extra_height);
    profile_frame = kit::titled_frame(this, QStringLiteral("Employee Statutory Profile"), 10, 5,
                                      600, 230 + extra_height);
    const int top = 22;
    kit::label(profile_frame, QStringLiteral("Employee Code"), 10, top + 2, field_size);
    var_e_id = kit::entry(profile_frame, 115, top, 110, field_size);
    btn_profile_search = kit::button(profile_frame, QStringLiteral("Search"), kit::colour_search,
                                     232, top - 1, 75, 26, field_size);
    lbl_name = kit::label(profile_frame, QString(), 315, top + 2, field_size - 1, 210);
    btn_profile_save = kit::button(profile_frame, QStringLiteral("Save"), kit::colour_save, 530,
                                   top - 1, 60, 26, field_size);
    // The employee's D.O.B, e-mail for payslips and bank account, in a window of their own.
    btn_details = kit::button(profile_frame, QStringLiteral("Details"), kit::colour_search, 457,
                              top - 1, 68, 26, field_size - 1);
    connect(btn_details, &QPushButton::clicked, this,
            [this] { kit::open_window<detailsClass>(this, session_, kit::text_of(var_e_id)); });

    const int row0 = 56, step = 28;
    auto row_y = [&](int i) { return row0 + i * step; };
    const int la = 10, wa = 165, lb = 300, wb = 465, ww = 125;
    auto field_label = [&](const char* text, int x, int i) {
        kit::label(profile_frame, QString::fromUtf8(text), x, row_y(i) + 2, field_size, 150);
    };
    field_label("Citizenship", la, 0);
    var_citizenship =
        kit::combo(profile_frame, texts_of(citizenship_values()), wa, row_y(0), ww, field_size);
    field_label("Tax resident", la, 1);
    var_tax_resident =
        kit::combo(profile_frame, texts_of(yes_no_values()), wa, row_y(1), ww, field_size);
    field_label("PCB category", la, 2);
    var_pcb_category =
        kit::combo(profile_frame, texts_of(pcb_category_labels()), wa, row_y(2), ww, field_size);
    // The box is narrower than the meanings: the list opens wide enough for them, and the
    // chosen one is also the box's tooltip.
    var_pcb_category->view()->setMinimumWidth(var_pcb_category->view()->sizeHintForColumn(0) + 24);
    var_pcb_category->setToolTip(var_pcb_category->currentText());
    connect(var_pcb_category, &QComboBox::currentTextChanged, var_pcb_category,
            &QComboBox::setToolTip);
    field_label("Children under 18", la, 3);
    var_children = kit::entry(profile_frame, wa, row_y(3), ww, field_size);
    field_label("Disabled (self)", la, 4);
    var_disabled_self =
        kit::combo(profile_frame, texts_of(yes_no_values()), wa, row_y(4), ww, field_size);
    field_label("Disabled spouse", la, 5);
    var_disabled_spouse =
        kit::combo(profile_frame, texts_of(yes_no_values()), wa, row_y(5), ww, field_size);

    field_label("Employment status", lb, 0);
    var_employment_status = kit::combo(profile_frame, texts_of(employment_status_labels()), wb,
                                       row_y(0), ww, field_size);
    field_label("Tax borne by employer", lb, 1);
    var_tax_borne =
        kit::combo(profile_frame, texts_of(yes_no_values()), wb, row_y(1), ww, field_size);
    field_label("Passport no.", lb, 2);
    var_passport_no = kit::entry(profile_frame, wb, row_y(2), ww, field_size);
    field_label("Country code", lb, 3);
    var_country_code = kit::entry(profile_frame, wb, row_y(3), ww, field_size);
    field_label("SOCSO first at 55+", lb, 4);
    var_socso_first_at_55 =
        kit::combo(profile_frame, texts_of(yes_no_values()), wb, row_y(4), ww, field_size);
    field_label("No EIS before 57", lb, 5);
    var_no_eis_before_57 =
        kit::combo(profile_frame, texts_of(yes_no_values()), wb, row_y(5), ww, field_size);

    // The children the monthly deduction weighs by kind.
    field_label("Children 18+ in school", la, 6);
    var_children_in_school_18 = kit::entry(profile_frame, wa, row_y(6), ww, field_size);
    field_label("Children 18+ diploma+", lb, 6);
    var_children_higher_education_18 = kit::entry(profile_frame, wb, row_y(6), ww, field_size);
    var_children_higher_education_18->setToolTip(
        QStringLiteral("18 or over, studying at diploma level or above"));
    field_label("Disabled children", la, 7);
    var_children_disabled = kit::entry(profile_frame, wa, row_y(7), ww, field_size);
    field_label("Disabled, diploma+", lb, 7);
    var_children_disabled_higher_education =
        kit::entry(profile_frame, wb, row_y(7), ww, field_size);
    var_children_disabled_higher_education->setToolTip(
        QStringLiteral("Disabled and studying at diploma level or above"));
    lbl_children_note = kit::label(profile_frame, QString(), la, row_y(8) + 4, field_size - 1, 380);
    lbl_children_note->setStyleSheet(QStringLiteral("QLabel{color:#b03000;}"));
    btn_tax_claims = kit::button(profile_frame, QStringLiteral("TP1 / TP3 / Benefits"),
                                 kit::colour_search, lb + 100, row_y(8), 190, 26, field_size);

    // Employer frame.
    employer_frame =
        kit::titled_frame(this, QStringLiteral("Employer"), 620, 5, 410, 230 + extra_height);
    const int el = 10, ew = 215, eww = 185;
    auto employer_label = [&](const char* text, int i) {
        kit::label(employer_frame, QString::fromUtf8(text), el, top + 2 + i * step, field_size,
                   200);
    };
    employer_label("LHDN employer no. (HQ)", 0);
    var_lhdn_employer_no = kit::entry(employer_frame, ew, top, eww, field_size);
    employer_label("PERKESO employer code", 1);
    var_perkeso_employer_code = kit::entry(employer_frame, ew, top + step, eww, field_size);
    employer_label("Company reg. no. (SSM)", 2);
    var_ssm_no = kit::entry(employer_frame, ew, top + 2 * step, eww, field_size);
    employer_label("EPF employer no.", 3);
    var_epf_employer_no = kit::entry(employer_frame, ew, top + 3 * step, eww, field_size);
    employer_label("Fewer than five employees", 4);
    var_under_five =
        kit::combo(employer_frame, texts_of(yes_no_values()), ew, top + 4 * step, eww, field_size);
    var_under_five->setToolTip(
        QStringLiteral("Decides when a new minimum wage applies: an employer with fewer than "
                       "five employees (not in a professional activity) had later dates."));
    employer_label("LHDN no. of this branch", 5);
    var_branch_lhdn_no = kit::entry(employer_frame, ew, top + 5 * step, eww, field_size);
    var_branch_lhdn_no->setReadOnly(true);
    var_branch_lhdn_no->setStyleSheet(QStringLiteral("QLineEdit{background:#eeeeee;}"));
    var_branch_lhdn_no->setToolTip(QStringLiteral("Kept in Store Info"));
    btn_employer_save = kit::button(employer_frame, QStringLiteral("Save"), kit::colour_save, ew,
                                    top + 6 * step + 4, 100, 26, field_size);

    // Month check.
    check_frame =
        kit::titled_frame(this, QStringLiteral("Month Check"), 10, 240 + extra_height, 1020, 60);
    QStringList months{QStringLiteral("Select")};
    for (const auto& m : check_month_names())
        months << QString::fromStdString(m);
    kit::label(check_frame, QStringLiteral("Month"), 10, top + 2, field_size);
    var_month = kit::combo(check_frame, months, 60, top, 90, field_size);
    kit::label(check_frame, QStringLiteral("Year"), 162, top + 2, field_size);
    var_year = kit::entry(check_frame, 200, top, 65, field_size);
    btn_check = kit::button(check_frame, QStringLiteral("Check"), kit::colour_search, 275, top - 1,
                            80, 28, field_size);
    chk_differences_only = new QCheckBox(QStringLiteral("Differences only"), check_frame);
    chk_differences_only->setFont(kit::child_font(field_size));
    chk_differences_only->move(365, top + 3);
    chk_differences_only->adjustSize();
    btn_excel = kit::button(check_frame, QStringLiteral("Save to Excel"), kit::colour_save, 500,
                            top - 1, 115, 28, field_size);

    lbl_month_state = kit::label(check_frame, QString(), 140, 3, 9, 470);

    // The agency files, in the room the frame keeps for them (x 625 to 1010).
    auto file_button = [&](const char* text, int x) {
        return kit::button(check_frame, QString::fromUtf8(text), kit::colour_save, x, top - 1, 93,
                           28, 10);
    };
    btn_cp39 = file_button("CP39 File", 625);
    btn_perkeso = file_button("PERKESO File", 721);
    btn_epf = file_button("EPF File", 817);
    btn_cp8d = file_button("CP8D e-Filing", 913);

    StatutoryTable = new kit::RecordTable(this, table_columns(), 0, 303 + extra_height, 1040, 145);
    const auto& starting = total_label_starting_texts();
    for (size_t i = 0; i < lbl_totals.size(); ++i)
        lbl_totals[i] = kit::label(this, QString::fromStdString(starting[i]), total_x(i),
                                   451 + extra_height, 11);

    connect(btn_profile_search, &QPushButton::clicked, this, &statutoryClass::search_profile);
    connect(btn_profile_save, &QPushButton::clicked, this, &statutoryClass::save_profile);
    connect(btn_tax_claims, &QPushButton::clicked, this, &statutoryClass::open_tax_claims);
    connect(btn_employer_save, &QPushButton::clicked, this, &statutoryClass::save_employer);
    connect(btn_check, &QPushButton::clicked, this, &statutoryClass::check_month);
    connect(chk_differences_only, &QCheckBox::toggled, this, &statutoryClass::apply_filter);
    connect(btn_excel, &QPushButton::clicked, this, &statutoryClass::save_treeview_to_excel);
    connect(btn_cp39, &QPushButton::clicked, this, &statutoryClass::save_cp39);
    connect(btn_perkeso, &QPushButton::clicked, this, &statutoryClass::save_perkeso);
    connect(btn_epf, &QPushButton::clicked, this, &statutoryClass::save_epf);
    connect(btn_cp8d, &QPushButton::clicked, this, &statutoryClass::save_cp8d);
    connect(StatutoryTable, &kit::RecordTable::row_double_clicked, this,
            &statutoryClass::show_row_working);

    show_defaults();
    load_employer();
}

void statutoryClass::show_defaults() {
    show_profile(ProfileTexts{});
}

void statutoryClass::show_profile(const ProfileTexts& p) {
    choose(var_citizenship, p.citizenship);
    choose(var_tax_resident, p.tax_resident);
    choose_coded(var_pcb_category, pcb_category_values(), p.pcb_category);
    kit::load_stored(var_children, p.children);
    choose(var_disabled_self, p.disabled_self);
    choose(var_disabled_spouse, p.disabled_spouse);
    choose_coded(var_employment_status, employment_status_values(), p.employment_status);
    choose(var_tax_borne, p.tax_borne_by_employer);
    kit::load_stored(var_passport_no, p.passport_no);
    kit::load_stored(var_country_code, p.country_code);
    choose(var_socso_first_at_55, p.socso_first_at_55);
    choose(var_no_eis_before_57, p.no_eis_before_57);
    kit::load_stored(var_children_in_school_18, p.children_in_school_18);
    kit::load_stored(var_children_higher_education_18, p.children_higher_education_18);
    kit::load_stored(var_children_disabled, p.children_disabled);
    kit::load_stored(var_children_disabled_higher_education, p.children_disabled_higher_education);
    lbl_children_note->setText(
        p.children_by_kind ? QString() : QString::fromStdString(msg_children_plain_count));
}

void statutoryClass::search_profile() {
    const std::string code = kit::text_of(var_e_id);
    if (code.empty()) {
        show_error(this, QString::fromStdString(msg_code_required));
        return;
    }
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        auto name = employee_name(db, code);
        if (!name) {
            lbl_name->clear();
            show_error(this, QString::fromStdString(msg_invalid_code));
            return;
        }
        auto stored = stored_profile(db, code);
        if (stored)
            show_profile(*stored);
        else
            show_defaults();
        QString shown = QString::fromUtf8(name->data(), static_cast<int>(name->size()));
        if (!stored)
            shown += QStringLiteral(" (defaults)");
        lbl_name->setText(shown);
    });
}

void statutoryClass::save_profile() {
    ProfileTexts p;
    p.e_id = kit::text_of(var_e_id);
    p.citizenship = chosen(var_citizenship);
    p.tax_resident = chosen(var_tax_resident);
    p.pcb_category = chosen_coded(var_pcb_category, pcb_category_values());
    p.children = kit::stored_text(var_children);
    p.disabled_self = chosen(var_disabled_self);
    p.disabled_spouse = chosen(var_disabled_spouse);
    p.employment_status = chosen_coded(var_employment_status, employment_status_values());
    p.tax_borne_by_employer = chosen(var_tax_borne);
    p.passport_no = kit::stored_text(var_passport_no);
    p.country_code = kit::stored_text(var_country_code);
    p.socso_first_at_55 = chosen(var_socso_first_at_55);
    p.no_eis_before_57 = chosen(var_no_eis_before_57);
    p.children_in_school_18 = kit::stored_text(var_children_in_school_18);
    p.children_higher_education_18 = kit::stored_text(var_children_higher_education_18);
    p.children_disabled = kit::stored_text(var_children_disabled);
    p.children_disabled_higher_education = kit::stored_text(var_children_disabled_higher_education);
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        if (auto refusal = ems::statutory::save_profile(db, p, session_)) {
            show_error(this, QString::fromStdString(*refusal));
            return;
        }
        if (auto name = employee_name(db, p.e_id))
            lbl_name->setText(QString::fromStdString(*name));
        if (auto stored = stored_profile(db, p.e_id))
            show_profile(*stored);
        show_success(this, QString::fromStdString(msg_profile_saved));
    });
}

void statutoryClass::load_employer() {
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        const EmployerNumbers e = read_employer(db);
        kit::load_stored(var_lhdn_employer_no, e.lhdn_employer_no);
        kit::load_stored(var_perkeso_employer_code, e.perkeso_employer_code);
        kit::load_stored(var_ssm_no, e.ssm_no);
        kit::load_stored(var_epf_employer_no, e.epf_employer_no);
        choose(var_under_five, e.under_five_employees);
        kit::load_stored(var_branch_lhdn_no, branch_lhdn_number(db));
    });
}

void statutoryClass::save_employer() {
    EmployerNumbers e;
    e.lhdn_employer_no = kit::stored_text(var_lhdn_employer_no);
    e.perkeso_employer_code = kit::stored_text(var_perkeso_employer_code);
    e.ssm_no = kit::stored_text(var_ssm_no);
    e.epf_employer_no = kit::stored_text(var_epf_employer_no);
    e.under_five_employees = chosen(var_under_five);
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        if (auto refusal = ems::statutory::save_employer(db, e, session_)) {
            show_error(this, QString::fromStdString(*refusal));
            return;
        }
        show_success(this, QString::fromStdString(msg_employer_saved));
    });
}

void statutoryClass::show_month_state(SQLite::Database& db, const std::string& month,
                                      const std::string& year) {
    const auto m = month_number(month);
    if (!m) {
        lbl_month_state->clear();
        return;
    }
    const std::string words = month_words({std::stoi(year), *m});
    const auto c = closing_of(db, month, year);
    lbl_month_state->setText(QString::fromStdString(c ? words + " is closed (by " + c->closed_by +
                                                            " at " + c->closed_at + ")"
                                                      : words + " is open"));
}

void statutoryClass::check_month() {
    const std::string month = var_month->currentText().toStdString();
    const std::string year = kit::text_of(var_year);
    if (auto refusal = month_check_refusal(month, year)) {
        show_error(this, QString::fromStdString(*refusal));
        return;
    }
    guarded(this, CatchAll::Standard, [&] {
        std::vector<MonthRow> found;
        {
            auto db = open_db();
            found = month_rows(db, month, year);
            show_month_state(db, month, year);
        }
        if (found.empty()) {
            show_error(this, QStringLiteral("No record found"));
            return;
        }
        rows_ = std::move(found);
        checked_ = true;
        checked_month_ = month;
        checked_year_ = year;
        apply_filter();
    });
}

void statutoryClass::apply_filter() {
    if (!checked_)
        return;
    const bool only = chk_differences_only->isChecked();
    StatutoryTable->fill(month_check_records(rows_, only));
    const auto totals = month_totals(rows_, only);
    // Each label at its place, or after the one before it when a long total needs the room.
    int right = 0;
    for (size_t i = 0; i < lbl_totals.size(); ++i) {
        QLabel* l = lbl_totals[i];
        l->setText(QString::fromStdString(total_label_text(static_cast<int>(i), totals[i])));
        l->adjustSize();
        l->move(std::max(total_x(i), right + 6), l->y());
        right = l->x() + l->width();
    }
}

void statutoryClass::show_row_working(int row) {
    const MonthRow* shown =
        ems::statutory::shown_row(rows_, chk_differences_only->isChecked(), row);
    if (!shown)
        return;
    const ems::statutory::Working w =
        ems::statutory::month_row_working(*shown, checked_month_, checked_year_);
    ems::payslip::show_working(this, w.title, ems::statutory::working_text(w));
}

void statutoryClass::save_treeview_to_excel() {
    ems::payroll::save_treeview_to_excel(StatutoryTable, this);
}

namespace {

QString text_of(const std::string& s) {
    return QString::fromStdString(s);
}

// Offers the prepared file in a save dialog; a refusal or the rows to mend are shown instead.
// The path chosen, or nothing.
std::optional<std::filesystem::path> choose_target(QWidget* parent, const PreparedFile& f,
                                                   const QString& title, const QString& suffix,
                                                   const QString& filter) {
    if (!f.refusal.empty()) {
        show_error(parent, text_of(f.refusal));
        return std::nullopt;
    }
    if (!f.ready()) {
        show_error(parent, text_of(faults_message(f)));
        return std::nullopt;
    }
    const QString chosen = dialogs().save_file_name(
        parent, FileDialogSpec{title, suffix, filter, text_of(f.suggested_name)});
    if (chosen.isEmpty())
        return std::nullopt; // cancelled
    return std::filesystem::path(chosen.toStdString());
}

// Offers the prepared file in a save dialog and writes it whole; a refusal, the rows to mend
// or a failed write is shown instead, and nothing is written. The path chosen, or nothing.
std::optional<std::filesystem::path> offer_file(QWidget* parent, const PreparedFile& f,
                                                const QString& title, const QString& suffix,
                                                const QString& filter) {
    const auto target = choose_target(parent, f, title, suffix, filter);
    if (!target)
        return std::nullopt;
    const QString chosen = text_of(target->string());
    try {
        save_prepared(f, *target);
    } catch (const std::exception& e) {
        show_error(
            parent,
            QStringLiteral("Could not save %1: %2").arg(chosen, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    return target;
}

const QString text_filter = QStringLiteral("Text files (*.txt)");

// The success message; for a month that was closed, also whether the file written now differs
// from the one of the closing.
std::string saved_text(const PreparedFile& f, const std::filesystem::path& at, YearMonth m) {
    std::string text = saved_message(f, at);
    auto db = open_db();
    if (auto d = closed_file_difference(db, m.month, m.year, f.what, f.bytes))
        text += "\n" + *d;
    return text;
}

} // namespace

std::optional<YearMonth> statutoryClass::month_of_files() {
    auto m = month_of_check(var_month->currentText().toStdString(), kit::text_of(var_year));
    if (auto* why = std::get_if<std::string>(&m)) {
        show_error(this, text_of(*why));
        return std::nullopt;
    }
    return std::get<YearMonth>(m);
}

void statutoryClass::save_cp39() {
    auto m = month_of_files();
    if (!m)
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto f = prepare_cp39(*m);
        if (auto at = offer_file(this, f, QStringLiteral("Save CP39 File"), QStringLiteral("txt"),
                                 text_filter))
            show_success(this, text_of(saved_text(f, *at, *m)));
    });
}

void statutoryClass::save_perkeso() {
    auto m = month_of_files();
    if (!m)
        return;
    guarded(this, CatchAll::Standard, [&] {
        // PERKESO takes a file by the layout in force on the day it is sent: today's.
        const QDate today = QDate::currentDate();
        auto f = prepare_perkeso(*m, {today.year(), today.month(), today.day()});
        if (auto at = offer_file(this, f, QStringLiteral("Save PERKESO File"),
                                 QStringLiteral("txt"), text_filter))
            show_success(this, text_of(saved_text(f, *at, *m)));
    });
}

void statutoryClass::save_epf() {
    auto m = month_of_files();
    if (!m)
        return;
    guarded(this, CatchAll::Standard, [&] {
        auto f = prepare_epf(*m);
        if (auto at = offer_file(this, f, QStringLiteral("Save EPF File"), QStringLiteral("csv"),
                                 QStringLiteral("CSV files (*.csv)")))
            show_success(this, text_of(saved_text(f, *at, *m)));
    });
}

void statutoryClass::save_cp8d() {
    auto year = year_of_check(kit::text_of(var_year));
    if (auto* why = std::get_if<std::string>(&year)) {
        show_error(this, text_of(*why));
        return;
    }
    guarded(this, CatchAll::Standard, [&] {
        auto files = prepare_cp8d(std::get<int>(year));
        auto at = choose_target(this, files.employees, QStringLiteral("Save CP8D e-Filing File"),
                                QStringLiteral("txt"), text_filter);
        if (!at)
            return;
        // The employer file is for a submission outside e-Filing: written only on request. Both
        // are checked before either is written, so that a refusal of the second never follows
        // a first file already in place.
        const auto beside = at->parent_path() / files.employer.suggested_name;
        const bool both =
            confirm(this, QStringLiteral("Also write the employer file %1 beside it, for a "
                                         "submission outside e-Filing? A file of that name "
                                         "there is replaced.")
                              .arg(text_of(files.employer.suggested_name)));
        if (both && !files.employer.ready()) {
            const PreparedFile& e = files.employer;
            show_error(this, text_of((e.refusal.empty() ? faults_message(e) : e.refusal) +
                                     "\nThe CP8D file was not written either."));
            return;
        }
        try {
            save_prepared(files.employees, *at);
        } catch (const std::exception& e) {
            show_error(this, QStringLiteral("Could not save %1: %2")
                                 .arg(text_of(at->string()), QString::fromUtf8(e.what())));
            return;
        }
        std::string done = saved_message(files.employees, *at);
        if (both) {
            try {
                save_prepared(files.employer, beside);
            } catch (const std::exception& e) {
                // The first file is in place: the message says so beside the failure.
                show_error(this, text_of(done + "\n") + QStringLiteral("Could not save %1: %2")
                                                            .arg(text_of(beside.string()),
                                                                 QString::fromUtf8(e.what())));
                return;
            }
            done += "\nThe employer file was saved: " + beside.string() + ".";
        }
        show_success(this, text_of(done));
    });
}

void statutoryClass::open_tax_claims() {
    const std::string code = kit::text_of(var_e_id);
    if (code.empty()) {
        show_error(this, QString::fromStdString(msg_code_required));
        return;
    }
    guarded(this, CatchAll::Standard, [&] {
        std::optional<std::string> name;
        {
            auto db = open_db();
            name = employee_name(db, code);
        }
        if (!name) {
            show_error(this, QString::fromStdString(msg_invalid_code));
            return;
        }
        tax_claims_window = new taxclaimsClass(parentWidget(), code, *name, session_);
        tax_claims_window->show();
    });
}
