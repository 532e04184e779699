#include "payslip/employee.h"

#include "data/numtext.h"
#include "data/settings.h"
#include "data/workdir_lock.h"
#include "kit/dialogs.h"
#include "kit/kit.h"
#include "kit/stored_text.h"
#include "payslip/calculator.h"
#include "payslip/employee_picker.h"
#include "payslip/working_window.h"
#include "statutory/contributions.h"
#include "statutory/pcb.h"
#include "statutory/working.h"

#include <QFrame>
#include <QScrollBar>

#include <cmath>
#include <limits>
#include <vector>

using namespace ems::payslip;
namespace kit = ems::kit;

namespace {

const QString tnr = QStringLiteral("times new roman");

const QStringList month_values = {"Select", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul",    "Aug", "Sep", "Oct", "Nov", "Dec", "Bonus"};

// The employee's contribution amounts: "0" at opening and after Clear.
const std::vector<int> contribution_columns = {epf, epfempr, socso, socsoempr, sip, sipempr, itax};
// The month's figures that start at "0".
const std::vector<int> zero_figures = {convence, deduction, overtime};
const std::vector<int> hidden_columns = {status, t_days, absent_days, medical, pf, zakat};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Save and Update hold the working directory's lock from before their transaction until the
// slip file is in place, so that a backup has both or neither; a backup or another window's Save
// keeps it only for a moment, and a Save waits its turn no longer than this.
constexpr std::chrono::seconds backup_wait{5};

// Runs the save under the lock; nothing, the message shown, when another keeps it: what is
// said names what the holder is doing.
template <class F> std::optional<std::optional<std::string>> under_workdir_lock(QWidget* w, F&& f) {
    ems::LockAttempt held = ems::lock_working_directory(".", ems::LockPurpose::save, backup_wait);
    if (!held.lock) {
        ems::show_error(w, QString::fromUtf8(held.message()));
        return std::nullopt;
    }
    return f();
}

QPushButton* make_button(QWidget* parent, const QString& text, const QString& fg, const QString& bg,
                         int x, int y, int w, int h, const QFont& f) {
    auto* b = new QPushButton(text, parent);
    b->setFont(f);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:2px outset #8a8a8a;"
                                    "padding:0 6px;}"
                                    "QPushButton:pressed{border-style:inset;}"
                                    "QPushButton:disabled{color:#a8a8a8;}")
                         .arg(bg, fg));
    QSize hint = b->sizeHint();
    b->setGeometry(x, y, w > 0 ? w : hint.width(), h > 0 ? h : hint.height());
    return b;
}

// A white frame with a ridge border; its children are placed inside the border, in a content
// widget, so that their coordinates start where the border ends.
QWidget* framed(QWidget* parent, int x, int y, int w, int h, int border) {
    QFrame* f = kit::ridge_frame(parent, x, y, w, h, border);
    auto* inner = new QWidget(f);
    inner->setGeometry(border, border, w - 2 * border, h - 2 * border);
    kit::set_background(inner, QStringLiteral("white"));
    inner->setFont(kit::font(tnr, 15));
    return inner;
}

QLabel* frame_title(QWidget* inner, const QString& text) {
    auto* l = new QLabel(text, inner);
    l->setFont(kit::font(tnr, 20));
    l->setStyleSheet(QStringLiteral("QLabel{background:lightgray;color:black;padding-left:10px;}"));
    l->setGeometry(0, 0, inner->width(), l->sizeHint().height());
    return l;
}

QLabel* text_label(QWidget* parent, const QString& text, int x, int y, int size) {
    QLabel* l = kit::label(parent, text, x, y, size);
    l->setStyleSheet(QStringLiteral("QLabel{color:black;}"));
    return l;
}

QPlainTextEdit* text_box(QWidget* parent, int x, int y, int w, int h) {
    auto* t = new QPlainTextEdit(parent);
    t->setFont(kit::font(tnr, 15));
    t->setStyleSheet(QStringLiteral("QPlainTextEdit{background:lightyellow;color:black;}"));
    t->setGeometry(x, y, w, h);
    return t;
}

} // namespace

EmployeeSystem::EmployeeSystem(QWidget* parent, ems::Session session)
    : QWidget(nullptr), session_(std::move(session)) {
    kit::make_owned_window(this, parent);
    setWindowTitle(kit::window_title);
    // The place is that of the window's frame, the size that of its inside.
    resize(1350, 700);
    move(0, 0);
    kit::set_background(this, QStringLiteral("white"));
    setFont(kit::font(tnr, 15));

    auto* banner = new QLabel(QStringLiteral("Orvalis Payroll System - Version 10"), this);
    banner->setFont(kit::font(tnr, 30, true));
    banner->setStyleSheet(
        QStringLiteral("QLabel{background:#262626;color:white;padding-left:10px;}"));
    banner->setGeometry(0, 0, 1350, banner->sizeHint().height());

    btn_all = make_button(this, QStringLiteral("All Employee's"), "white", "gray", 950, 10, 120, 30,
                          kit::font(tnr, 13));
    btn_logout = make_button(this, QStringLiteral("Logout"), "black", "yellow", 1100, 10, 150, 30,
                             kit::font(tnr, 15, true));
    btn_logout->setCursor(Qt::PointingHandCursor);

    // Employee Details.
    QWidget* details = framed(this, 2, 70, 690, 620, 5);
    frame_title(details, QStringLiteral("Employee Details"));
    struct FieldPlace {
        int column;
        const char* label;
        int lx, ly, lsize;
        int fx, fy, fw;
    };
    const std::vector<FieldPlace> detail_fields = {
        {e_id, "Employee Code", 10, 70, 20, 220, 74, 200},
        {designation, "Designation", 10, 120, 20, 160, 125, 200},
        {dob, "D.O.B", 370, 120, 20, 470, 125, 0},
        {name, "Name", 10, 160, 20, 160, 160, 200},
        {doj, "D.O.J", 370, 160, 20, 470, 160, 0},
        {age, "Age", 10, 200, 20, 160, 200, 200},
        {experience, "Experience", 370, 200, 15, 470, 200, 0},
        {gender, "Gender", 10, 240, 20, 160, 240, 200},
        {proof_id, "Proof ID", 370, 240, 18, 470, 240, 0},
        {email, "Email", 10, 280, 20, 160, 280, 200},
        {contact, "Contact", 370, 280, 20, 470, 280, 0},
        {hr_location, "Hired Location", 10, 330, 15, 160, 330, 200},
        {date_resigned, "D/Resign", 370, 330, 15, 470, 330, 0},
        {epfno, "EPF No", 10, 400, 20, 120, 400, 200},
        {epf, nullptr, 0, 0, 0, 370, 400, 140},
        {epfempr, nullptr, 0, 0, 0, 530, 400, 140},
        {soscono, "SOCSO No", 10, 435, 15, 120, 435, 0},
        {socso, nullptr, 0, 0, 0, 370, 435, 140},
        {socsoempr, nullptr, 0, 0, 0, 530, 435, 140},
        {sip, "SIP", 10, 465, 15, 370, 465, 140},
        {sipempr, nullptr, 0, 0, 0, 530, 465, 140},
        {itaxno, "I/tax No", 10, 500, 20, 120, 500, 200},
        {itax, nullptr, 0, 0, 0, 370, 500, 140},
    };
    for (const auto& f : detail_fields) {
        if (f.label)
            text_label(details, QString::fromUtf8(f.label), f.lx, f.ly, f.lsize);
        fields[f.column] = kit::entry(details, f.fx, f.fy, f.fw, 15);
    }
    text_label(details, QStringLiteral("Employee"), 370, 370, 13);
    text_label(details, QStringLiteral("Employer"), 530, 370, 13);
    text_label(details, QStringLiteral("Address"), 10, 550, 18);
    txt_address = text_box(details, 160, 550, 510, 50);
    btn_search = make_button(details, QStringLiteral("Search"), "white", "gray", 440, 72, 0, 30,
                             kit::font(tnr, 20));

    // Employee Salary Details.
    QWidget* salary = framed(this, 695, 70, 580, 300, 5);
    frame_title(salary, QStringLiteral("Employee Salary Details"));
    text_label(salary, QStringLiteral("Month"), 10, 60, 18);
    cmb_month = new QComboBox(salary);
    cmb_month->setFont(kit::font(QStringLiteral("goudy old style"), 15));
    cmb_month->addItems(month_values);
    // Editable only so that a stored month outside the list can be shown; typing is refused.
    cmb_month->setEditable(true);
    cmb_month->lineEdit()->setReadOnly(true);
    cmb_month->lineEdit()->setAlignment(Qt::AlignCenter);
    cmb_month->setInsertPolicy(QComboBox::NoInsert);
    cmb_month->setStyleSheet(QStringLiteral("QComboBox{background:lightyellow;}"));
    for (int i = 0; i < cmb_month->count(); ++i)
        cmb_month->setItemData(i, Qt::AlignCenter, Qt::TextAlignmentRole);
    cmb_month->setGeometry(90, 62, 100, cmb_month->sizeHint().height());
    const std::vector<FieldPlace> salary_fields = {
        {year, "Year", 210, 60, 18, 270, 62, 100},
        {basic_salary, "Salary", 380, 60, 18, 460, 62, 100},
        {convence, "Allowance", 10, 150, 18, 170, 155, 100},
        {deduction, "Deduction", 300, 150, 18, 420, 155, 120},
        {overtime, "Overtime", 10, 180, 18, 170, 185, 100},
        {net_salary_, "Net Salary", 300, 180, 18, 420, 185, 120},
    };
    for (const auto& f : salary_fields) {
        text_label(salary, QString::fromUtf8(f.label), f.lx, f.ly, f.lsize);
        fields[f.column] = kit::entry(salary, f.fx, f.fy, f.fw, 15);
    }
    field(net_salary_)->setReadOnly(true);
    lbl_notice = new QLabel(salary);
    lbl_notice->setFont(kit::font(tnr, 12));
    lbl_notice->setStyleSheet(QStringLiteral("QLabel{color:#b00000;background:white;}"));
    lbl_notice->setWordWrap(true);
    lbl_notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Between the Month row's entries and the Allowance row, all the room there is: the
    // Statutory button's line names SOCSO's two parts, PCB and any rules not yet confirmed.
    lbl_notice->setGeometry(10, 94, 550, 54);
    btn_calculate = make_button(salary, QStringLiteral("Calculate"), "black", "orange", 150, 225,
                                120, 30, kit::font(tnr, 20));
    btn_save = make_button(salary, QStringLiteral("Save"), "white", "green", 280, 225, 120, 30,
                           kit::font(tnr, 20));
    btn_clear = make_button(salary, QStringLiteral("Clear"), "white", "gray", 410, 225, 120, 30,
                            kit::font(tnr, 20));
    btn_update = make_button(salary, QStringLiteral("Update"), "white", "blue", 150, 260, 180, 30,
                             kit::font(tnr, 20));
    btn_delete = make_button(salary, QStringLiteral("Delete"), "white", "red", 340, 260, 200, 30,
                             kit::font(tnr, 20));
    btn_statutory = make_button(salary, QStringLiteral("Statutory"), "white", "gray", 10, 225, 130,
                                30, kit::font(tnr, 20));
    btn_working = make_button(salary, QStringLiteral("Working"), "white", "gray", 10, 260, 130, 30,
                              kit::font(tnr, 20));

    // Lower right: the calculator and the slip.
    QWidget* lower = framed(this, 695, 380, 580, 310, 5);
    QWidget* calc = framed(lower, 2, 2, 248, 300, 2);
    txt_display = new QLineEdit(calc);
    txt_display->setFont(kit::font(tnr, 20, true));
    txt_display->setAlignment(Qt::AlignRight);
    // Qt's default limit would stop the display at 32767 characters without a word, while the
    // keys' expression goes on.
    txt_display->setMaxLength(std::numeric_limits<int>::max());
    txt_display->setStyleSheet(QStringLiteral("QLineEdit{background:lightyellow;color:black;}"));
    txt_display->setGeometry(0, 0, calc->width(), 50);
    struct KeyPlace {
        const char* text;
        int x, y, w, h;
    };
    const std::vector<KeyPlace> key_places = {
        {"7", 0, 52, 60, 60},    {"8", 61, 52, 60, 60},   {"9", 122, 52, 60, 60},
        {"/", 183, 52, 60, 60},  {"4", 0, 112, 60, 60},   {"5", 61, 112, 60, 60},
        {"6", 122, 112, 60, 60}, {"*", 183, 112, 60, 60}, {"1", 0, 172, 60, 60},
        {"2", 61, 172, 60, 60},  {"3", 122, 172, 60, 60}, {"-", 183, 172, 60, 60},
        {"0", 0, 233, 60, 60},   {".", 61, 233, 60, 30},  {"CE", 61, 263, 60, 30},
        {"+", 122, 233, 60, 60}, {"=", 183, 233, 60, 60},
    };
    for (const auto& k : key_places) {
        const QString text = QString::fromUtf8(k.text);
        QPushButton* b = make_button(calc, text, "black", "#f0f0f0", k.x, k.y, k.w, k.h,
                                     kit::font(tnr, 15, true));
        keys[text] = b;
        connect(b, &QPushButton::clicked, this, [this, text] { press_key(text); });
    }

    QWidget* receipt = framed(lower, 251, 2, 320, 300, 2);
    frame_title(receipt, QStringLiteral("Salary Receipt"));
    QWidget* slip_frame = framed(receipt, 0, 30, receipt->width(), 230, 2);
    txt_salary_receipt = text_box(slip_frame, 0, 0, slip_frame->width(), slip_frame->height());
    txt_salary_receipt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btn_print = make_button(receipt, QStringLiteral("Print"), "black", "lightblue", 180, 262, 120,
                            30, kit::font(tnr, 20));

    connect(btn_search, &QPushButton::clicked, this, &EmployeeSystem::search);
    connect(btn_calculate, &QPushButton::clicked, this, &EmployeeSystem::calculate);
    connect(btn_save, &QPushButton::clicked, this, &EmployeeSystem::add);
    connect(btn_clear, &QPushButton::clicked, this, &EmployeeSystem::clear);
    connect(btn_update, &QPushButton::clicked, this, &EmployeeSystem::update);
    connect(btn_print, &QPushButton::clicked, this, &EmployeeSystem::print);
    connect(btn_all, &QPushButton::clicked, this, &EmployeeSystem::employee_frame);
    connect(btn_logout, &QPushButton::clicked, this, &EmployeeSystem::logout);
    connect(btn_statutory, &QPushButton::clicked, this, &EmployeeSystem::statutory);
    connect(btn_working, &QPushButton::clicked, this, &EmployeeSystem::working);

    // The opening values differ from those after Clear in two places: the month shows
    // "Select", and medical and pf are empty rather than "0".
    clear();
    cmb_month->setCurrentIndex(0);
    hidden_[medical].clear();
    hidden_[pf].clear();
    btn_delete->setEnabled(false);

    check_connection();
}

void EmployeeSystem::check_connection() {
    ems::guarded(this, ems::CatchAll::PayslipProbe, [] {
        auto db = ems::open_db();
        SQLite::Statement all(db, "select * from emp_salary");
        while (all.executeStep()) {
        }
    });
}

void EmployeeSystem::notice(const QString& text) {
    // Shown whole: a text longer than the line's room is written smaller until it fits.
    QFont f = kit::font(tnr, 12);
    lbl_notice->setFont(f);
    lbl_notice->setText(text);
    while (lbl_notice->heightForWidth(lbl_notice->width()) > lbl_notice->height() &&
           f.pointSize() > 6) {
        f.setPointSize(f.pointSize() - 1);
        lbl_notice->setFont(f);
    }
    // Also under the pointer, in case even the smallest size cannot hold it.
    lbl_notice->setToolTip(text);
}

void EmployeeSystem::clear() {
    statutory_split_.reset();
    last_fill_.reset();
    btn_save->setEnabled(true);
    btn_update->setEnabled(false);
    btn_delete->setEnabled(false);
    btn_print->setEnabled(false);
    field(e_id)->setReadOnly(false);
    for (auto& [column, entry] : fields)
        entry->clear();
    for (int c : contribution_columns)
        field(c)->setText(QStringLiteral("0"));
    for (int c : zero_figures)
        field(c)->setText(QStringLiteral("0"));
    cmb_month->setCurrentIndex(-1);
    cmb_month->setEditText(QString());
    for (int c : hidden_columns)
        hidden_[c].clear();
    hidden_[medical] = hidden_[pf] = hidden_[zakat] = "0";
    txt_address->clear();
    txt_salary_receipt->clear();
    txt_salary_receipt->setPlainText(qs(sample_slip()));
    loaded_.reset();
    statutory_notice_.clear();
    notice({});
}

void EmployeeSystem::logout() {
    close();
}

// --- Calculator -------------------------------------------------------------------------

void EmployeeSystem::press_key(const QString& key) {
    if (key == QLatin1String("=")) {
        equals();
        return;
    }
    if (key == QLatin1String("CE"))
        var_operator.clear();
    else
        var_operator += key;
    txt_display->setText(var_operator);
}

void EmployeeSystem::equals() {
    // The display may have been typed into; only the keys' expression counts.
    if (auto result = evaluate(var_operator.toStdString())) {
        txt_display->setText(qs(*result));
        var_operator.clear();
    }
}

// --- Net salary and slip ------------------------------------------------------------------

SlipInputs EmployeeSystem::slip_inputs() const {
    auto t = [this](int c) { return field(c)->text().toStdString(); };
    SlipInputs in;
    in.month = cmb_month->currentText().toStdString();
    in.year = t(year);
    in.code = t(e_id);
    in.salary = t(basic_salary);
    in.allowance = t(convence);
    in.overtime = t(overtime);
    in.deduction = t(deduction);
    in.epf = t(epf);
    in.epfempr = t(epfempr);
    in.socso = t(socso);
    in.socsoempr = t(socsoempr);
    in.sip = t(sip);
    in.sipempr = t(sipempr);
    in.itax = t(itax);
    return in;
}

void EmployeeSystem::calculate() {
    // The fill's notice stays: it tells what the entries Calculate works from came from.
    notice(statutory_notice_);
    const SlipInputs in = slip_inputs();
    if (in.month.empty() || in.year.empty() || in.salary.empty()) {
        ems::show_error(this, QStringLiteral("Month, Year and Salary are required"));
        return;
    }
    std::optional<Company> company;
    try {
        auto db = ems::open_db();
        company = read_company(db);
    } catch (const std::exception& e) {
        notice(QStringLiteral("Not calculated: the company details could not be read (%1).")
                   .arg(QString::fromUtf8(e.what())));
        return;
    }
    auto amounts = read_amounts(in);
    if (auto* bad = std::get_if<NotANumber>(&amounts)) {
        notice(QStringLiteral("Not calculated: %1 is not a number.").arg(qs(bad->field)));
        return;
    }
    const Amounts& a = std::get<Amounts>(amounts);
    const double net = net_salary(a);
    // "inf" or "nan" stored as a net salary would break every total that reads it.
    if (!std::isfinite(net)) {
        notice(QStringLiteral("Not calculated: the Net Salary is beyond the range of numbers."));
        return;
    }
    const std::string net_text = ems::number_text(net);
    field(net_salary_)->setText(qs(net_text));
    if (!company) {
        notice(QStringLiteral("The slip was not written: the company details are missing."));
        return;
    }
    txt_salary_receipt->setPlainText(qs(slip_text(*company, in, a, net_text, today_text())));
}

// --- Statutory contributions ---------------------------------------------------------------

// Fills the contribution entries from the schedules and I/tax by the PCB method for the figures
// as typed and the year so far; stores nothing. A refusal changes no entry.
ems::statutory::FillInputs EmployeeSystem::fill_inputs() const {
    auto t = [this](int c) { return field(c)->text().toStdString(); };
    ems::statutory::FillInputs in;
    in.code = kit::stored_text(field(e_id));
    in.month = cmb_month->currentText().toStdString();
    in.year = t(year);
    in.salary = t(basic_salary);
    in.allowance = t(convence);
    in.overtime = t(overtime);
    in.dob = t(dob);
    in.proof_id = t(proof_id);
    return in;
}

void EmployeeSystem::statutory() {
    namespace st = ems::statutory;
    const st::FillInputs in = fill_inputs();
    st::Outcome<st::Fill> result = st::Refusal{};
    if (!ems::guarded(this, ems::CatchAll::Standard, [&] {
            auto db = ems::open_db();
            result = st::fill_payslip_with_pcb(db, in, hidden_.at(zakat));
        }))
        return;
    if (const auto* refusal = std::get_if<st::Refusal>(&result)) {
        ems::show_error(this, qs(refusal->message));
        return;
    }
    const st::Fill& f = std::get<st::Fill>(result);
    for (auto [column, sen] :
         {std::pair{epf, f.epf}, std::pair{epfempr, f.epfempr}, std::pair{socso, f.socso},
          std::pair{socsoempr, f.socsoempr}, std::pair{sip, f.sip}, std::pair{sipempr, f.sipempr}})
        field(column)->setText(qs(st::ringgit_text(sen)));
    if (f.itax)
        field(itax)->setText(qs(st::ringgit_text(*f.itax)));
    statutory_split_ = SocsoSplit{st::ringgit_text(f.socso), f.skbbk};
    statutory_notice_ = qs(f.notice);
    notice(statutory_notice_);
    last_fill_ = f.computation;
}

// The working of the figures the last Statutory fill put in, or, with no fill since the payslip
// was loaded, of what the schedules give for its entries as they read now; either way beside
// what the entries hold now.
void EmployeeSystem::working() {
    namespace st = ems::statutory;
    st::FigureTexts entered;
    const int columns[st::working_figures] = {epf, epfempr, socso, socsoempr, sip, sipempr, itax};
    for (int i = 0; i < st::working_figures; ++i)
        entered[static_cast<size_t>(i)] = kit::stored_text(field(columns[i]));
    const st::FillInputs in = fill_inputs();
    const std::string title = "Working of " + in.code + ", " + in.month + " " + in.year;
    std::optional<st::Working> w;
    if (last_fill_) {
        w = st::working_of(*last_fill_, title, entered, "in the entry");
        w->notes.push_back("The figures the Statutory button last put in, beside the entries as "
                           "they stand.");
    } else {
        st::Outcome<st::Working> result = st::Refusal{};
        if (!ems::guarded(this, ems::CatchAll::Standard, [&] {
                auto db = ems::open_db();
                result = st::payslip_working(db, in, hidden_.at(zakat), entered, "in the entry");
            }))
            return;
        if (const auto* refusal = std::get_if<st::Refusal>(&result)) {
            ems::show_error(this, qs(refusal->message));
            return;
        }
        w = std::get<st::Working>(std::move(result));
        w->notes.push_back("The schedules' figures for this payslip's entries, beside what the "
                           "entries hold.");
    }
    ems::payslip::show_working(this, title, st::working_text(*w));
}

std::optional<SocsoSplit> EmployeeSystem::split_to_record() const {
    // An entry typed over since holds an amount the engine did not split.
    if (!statutory_split_ || kit::stored_text(field(socso)) != statutory_split_->socso)
        return std::nullopt;
    return statutory_split_;
}

// --- Search, Save, Update -----------------------------------------------------------------

// Every value keeps its stored bytes while the form shows it unchanged, so that loading an
// employee and saving it again rewrites what was stored, also text that is not UTF-8.
void EmployeeSystem::set_values(const Row& row) {
    statutory_split_.reset(); // another employee's or month's entries
    last_fill_.reset();
    for (int c = 0; c < column_count; ++c) {
        if (auto it = fields.find(c); it != fields.end()) {
            kit::load_stored(it->second, row[c]);
        } else if (c == month) {
            const QString v = qs(row[c]);
            cmb_month->setCurrentIndex(cmb_month->findText(v));
            cmb_month->setEditText(v);
            kit::keep_stored(cmb_month, row[c]);
        } else if (c == address) {
            kit::load_stored(txt_address, row[c]);
        } else if (hidden_.count(c)) {
            hidden_[c] = row[c];
        }
    }
}

Row EmployeeSystem::form_row() const {
    Row row;
    for (int c = 0; c < column_count; ++c) {
        if (auto it = fields.find(c); it != fields.end())
            row[c] = kit::stored_text(it->second);
        else if (hidden_.count(c))
            row[c] = hidden_.at(c);
    }
    row[month] = kit::stored_text(cmb_month);
    row[address] = kit::stored_text(txt_address);
    row[salary_receipt] = receipt_file_name(row[e_id]);
    return row;
}

void EmployeeSystem::show_loaded_state() {
    btn_save->setEnabled(false);
    btn_update->setEnabled(true);
    btn_print->setEnabled(true);
    btn_delete->setEnabled(false);
    field(e_id)->setReadOnly(true);
}

void EmployeeSystem::search() {
    // A loaded or picked code is looked up as stored.
    const std::string code = kit::stored_text(field(e_id));
    ems::guarded(this, ems::CatchAll::Payslip, [&] {
        auto db = ems::open_db();
        auto found = load_employee(db, code);
        if (!found) {
            ems::show_error(
                this, QStringLiteral("Invalid Employee ID, please try with another employee ID."));
            return;
        }
        auto slip = read_receipt(found->row[salary_receipt]);
        set_values(found->row);
        loaded_ = std::move(found->stored);
        if (slip)
            kit::load_stored(txt_salary_receipt, *slip);
        show_loaded_state();
    });
}

bool EmployeeSystem::save_allowed() {
    if (field(e_id)->text().isEmpty() || field(net_salary_)->text().isEmpty() ||
        field(name)->text().isEmpty()) {
        ems::show_error(this,
                        QStringLiteral("Employee Code, Name and Net Salary details are required"));
        return false;
    }
    if (auto refusal = code_refusal(kit::stored_text(field(e_id)))) {
        ems::show_error(this, qs(*refusal));
        return false;
    }
    return true;
}

// Every message is shown once the save's transaction has ended: no lock is held while a box is
// open.
void EmployeeSystem::add() {
    if (!save_allowed())
        return;
    ems::guarded(this, ems::CatchAll::Payslip, [&] {
        const Row row = form_row();
        auto db = ems::open_db();
        const auto saved = under_workdir_lock(this, [&] {
            return save_new_employee(db, row, kit::stored_text(txt_salary_receipt), session_,
                                     split_to_record());
        });
        if (!saved)
            return;
        if (const auto& refusal = *saved) {
            ems::show_error(this, qs(*refusal));
            return;
        }
        btn_print->setEnabled(true);
        ems::show_success(this, QStringLiteral("Record Added successfully"));
    });
}

void EmployeeSystem::update() {
    if (!save_allowed())
        return;
    ems::guarded(this, ems::CatchAll::Payslip, [&] {
        const Row row = form_row();
        auto db = ems::open_db();
        // Refused before the question rather than after it; the save checks again.
        std::int64_t target = 0;
        if (auto refusal = update_refusal(db, row, loaded_, target)) {
            ems::show_error(this, qs(*refusal));
            return;
        }
        if (payroll_exists(db, row[e_id], row[month], row[year]) &&
            !ems::confirm(this, QStringLiteral("Payslip already generated, do you want to "
                                               "overwrite it?")))
            return;
        doupdate(db, row);
    });
}

void EmployeeSystem::doupdate(SQLite::Database& db, const Row& row) {
    const auto saved = under_workdir_lock(this, [&] {
        return save_payslip_update(db, row, kit::stored_text(txt_salary_receipt), loaded_, session_,
                                   split_to_record());
    });
    if (!saved)
        return;
    if (const auto& refusal = *saved) {
        ems::show_error(this, qs(*refusal));
        return;
    }
    ems::show_success(this, QStringLiteral("Record Updated successfully"));
}

// --- Picker and printing ------------------------------------------------------------------

void EmployeeSystem::employee_frame() {
    auto* picker = new EmployeePicker(this);
    connect(picker, &EmployeePicker::employee_picked, this, [this](const std::string& code) {
        kit::load_stored(field(e_id), code); // also while the entry is read-only
        search();
    });
    picker->show();
    picker->raise();
    picker->activateWindow();
    picker->setFocus();
}

void EmployeeSystem::print() {
    std::string path;
    try {
        path = write_print_file(kit::stored_text(txt_salary_receipt));
    } catch (const std::exception& e) {
        notice(QStringLiteral("Not printed: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    const QString program = ems::print_command();
    QString error;
    if (ems::dialogs().start_detached(program, {qs(path)}, &error))
        notice(QStringLiteral("Sent to the printer: %1").arg(qs(path)));
    else
        notice(
            QStringLiteral("Not printed: \"%1\" could not be started (%2).").arg(program, error));
}
