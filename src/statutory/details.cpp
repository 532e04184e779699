#include "statutory/details.h"

#include "data/db.h"
#include "kit/dialogs.h"
#include "kit/kit.h"
#include "kit/stored_text.h"
#include "statutory/employee_details.h"
#include "statutory/profile_form.h"

using namespace ems;
using namespace ems::statutory;

namespace {

constexpr int field_size = 12;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

detailsClass::detailsClass(QWidget* parent, Session session, const std::string& code)
    : QWidget(nullptr), session_(std::move(session)) {
    kit::make_owned_window(this, parent);
    setWindowTitle(QStringLiteral("Employee Details"));
    kit::set_background(this, QStringLiteral("white"));
    kit::place_window(this, 560, 275, 300, 180);

    const int lx = 15, fx = 190, fw = 230, step = 34;
    int y = 15;
    kit::label(this, QStringLiteral("Employee Code"), lx, y + 2, field_size);
    var_e_id = kit::entry(this, fx, y, 120, field_size);
    btn_search = kit::button(this, QStringLiteral("Search"), kit::colour_search, fx + 128, y - 1,
                             75, 26, field_size);
    lbl_name = kit::label(this, QString(), fx + 210, y + 2, field_size - 1, 150);
    auto row = [&](const char* text) {
        y += step;
        kit::label(this, QString::fromUtf8(text), lx, y + 2, field_size, 170);
    };
    row("D.O.B (YYYY-MM-DD)");
    var_dob = kit::entry(this, fx, y, 120, field_size);
    row("E-mail for payslips");
    var_payslip_email = kit::entry(this, fx, y, fw + 120, field_size);
    var_payslip_email->setToolTip(
        QStringLiteral("Used for e-payslips when the employee's own e-mail is empty"));
    row("Bank");
    QStringList banks{QString()};
    for (const auto& b : bank_names())
        banks << qs(b);
    var_bank = kit::combo(this, banks, fx, y, fw, field_size);
    row("Account No.");
    var_account_no = kit::entry(this, fx, y, fw, field_size);
    row("Passport / country");
    lbl_passport = kit::label(this, QString(), fx, y + 2, field_size - 1, fw + 120);
    lbl_passport->setToolTip(QStringLiteral("Kept in the statutory profile"));
    y += step + 4;
    btn_save =
        kit::button(this, QStringLiteral("Save"), kit::colour_save, fx, y, 100, 28, field_size);

    connect(btn_search, &QPushButton::clicked, this, &detailsClass::search);
    connect(btn_save, &QPushButton::clicked, this, &detailsClass::save);
    if (!code.empty()) {
        var_e_id->setText(qs(code));
        search();
    }
}

void detailsClass::search() {
    const std::string code = kit::text_of(var_e_id);
    if (code.empty()) {
        show_error(this, qs(msg_code_required));
        return;
    }
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        const auto d = stored_details(db, code);
        const auto name = employee_name(db, code);
        if (!d || !name) {
            lbl_name->clear();
            show_error(this, qs(msg_invalid_code));
            return;
        }
        lbl_name->setText(qs(*name));
        kit::load_stored(var_dob, d->dob);
        kit::load_stored(var_payslip_email, d->payslip_email);
        // A stored bank the list does not offer leaves no choice, so Save names it.
        var_bank->setCurrentIndex(var_bank->findText(qs(d->bank)));
        kit::load_stored(var_account_no, d->account_no);
        const auto p = stored_profile(db, code);
        lbl_passport->setText(
            p && !p->passport_no.empty()
                ? qs(p->passport_no +
                     (p->country_code.empty() ? std::string() : " (" + p->country_code + ")"))
                : QStringLiteral("none"));
    });
}

void detailsClass::save() {
    EmployeeDetails d;
    d.e_id = kit::text_of(var_e_id);
    d.dob = kit::stored_text(var_dob);
    d.payslip_email = kit::stored_text(var_payslip_email);
    d.bank = var_bank->currentIndex() < 0 ? std::string() : var_bank->currentText().toStdString();
    d.account_no = kit::stored_text(var_account_no);
    guarded(this, CatchAll::Standard, [&] {
        auto db = open_db();
        if (auto refusal = save_details(db, d, session_)) {
            show_error(this, qs(*refusal));
            return;
        }
        show_success(this, qs(msg_details_saved));
    });
}
