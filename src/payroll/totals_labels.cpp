#include "payroll/totals_labels.h"

#include "kit/kit.h"

#include <stdexcept>

namespace ems::payroll {

namespace {
constexpr std::array<int, total_count> label_x = {10,  130, 200, 250, 320, 380,
                                                  440, 500, 560, 650, 730, 810};
constexpr int label_y = 420;
} // namespace

std::array<QLabel*, total_count> TotalsLabels::total_labels() const {
    return {lbl_tol_basic,      lbl_tol_allowance, lbl_tol_overtime,  lbl_tol_deduction,
            lbl_tol_epf,        lbl_tol_socso,     lbl_tol_sip,       lbl_tol_itax,
            lbl_tol_net_salary, lbl_tol_epfempr,   lbl_tol_socsoempr, lbl_tol_sipempr};
}

void TotalsLabels::create_total_labels(QWidget* parent) {
    const std::array<QLabel**, total_count> places = {
        &lbl_tol_basic,      &lbl_tol_allowance, &lbl_tol_overtime,  &lbl_tol_deduction,
        &lbl_tol_epf,        &lbl_tol_socso,     &lbl_tol_sip,       &lbl_tol_itax,
        &lbl_tol_net_salary, &lbl_tol_epfempr,   &lbl_tol_socsoempr, &lbl_tol_sipempr};
    const auto& starting = total_label_starting_texts();
    for (size_t i = 0; i < total_count; ++i)
        *places[i] =
            kit::label(parent, QString::fromStdString(starting[i]), label_x[i], label_y, 12);
}

void TotalsLabels::fill_with_totals(kit::RecordTable* table, Records rows) {
    TotalsResult result = sum_register_rows(rows);
    if (result.stopped_at) {
        // The rows before the one that is not a number are already listed.
        table->fill(first_rows(rows, *result.stopped_at));
        throw std::invalid_argument(result.failure);
    }
    table->fill(std::move(rows));
    const auto labels = total_labels();
    for (int i = 0; i < total_count; ++i) {
        QLabel* l = labels[static_cast<size_t>(i)];
        l->setText(QString::fromStdString(total_label_text(i, result.totals)));
        l->adjustSize();
    }
}

} // namespace ems::payroll
