#include "epayslips/payslip_layout.h"

#include "data/numtext.h"
#include "epayslips/payslip_working.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include <stdexcept>

namespace ems::epayslips {

namespace {

constexpr int resolution_dpi = 300;
constexpr double margin_mm = 15;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

const char* month_word(const std::string& m) {
    static const char* const names[][2] = {
        {"Jan", "January"},   {"Feb", "February"}, {"Mar", "March"},    {"Apr", "April"},
        {"May", "May"},       {"Jun", "June"},     {"Jul", "July"},     {"Aug", "August"},
        {"Sep", "September"}, {"Oct", "October"},  {"Nov", "November"}, {"Dec", "December"}};
    for (const auto& n : names)
        if (m == n[0])
            return n[1];
    return nullptr;
}

std::string month_year(const std::string& month, const std::string& year) {
    const char* w = month_word(month);
    return (w ? std::string(w) : month) + " " + year;
}

// Drawing in device pixels from the top of the printable area down.
class Page {
public:
    Page(QPainter& p, double width) : p_(p), width_(width), px_(resolution_dpi / 72.0) {}

    double pt(double points) const { return points * px_; }
    double width() const { return width_; }
    double y = 0;

    QFont font(double size, bool bold = false) const {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(size);
        f.setBold(bold);
        return f;
    }
    // Text in a box from x to x + w at the cursor; gives its height.
    double text(double x, double w, const QString& t, double size, bool bold = false,
                Qt::Alignment align = Qt::AlignLeft) {
        p_.setFont(font(size, bold));
        const QRectF box(x, y, w, 1e6);
        const QRectF used = p_.boundingRect(box, int(align | Qt::AlignTop | Qt::TextWordWrap), t);
        p_.drawText(box, int(align | Qt::AlignTop | Qt::TextWordWrap), t);
        return used.height();
    }
    void rule(double x, double w, double thickness_pt) {
        p_.setPen(QPen(Qt::black, pt(thickness_pt)));
        p_.drawLine(QPointF(x, y), QPointF(x + w, y));
        p_.setPen(QPen(Qt::black));
    }
    void box(const QRectF& r, double thickness_pt) {
        p_.setPen(QPen(Qt::black, pt(thickness_pt)));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(r);
        p_.setPen(QPen(Qt::black));
    }

private:
    QPainter& p_;
    double width_;
    double px_;
};

// Label and value side by side: one row of the employee block.
double field(Page& pg, double x, double w, const std::string& label, const std::string& value) {
    const double label_w = w * 0.42;
    const double h1 = pg.text(x, label_w, qs(label), 8.5, true);
    const double h2 = pg.text(x + label_w, w - label_w, qs(value.empty() ? "-" : value), 9);
    return std::max(h1, h2);
}

// A column of amounts under its heading, zero lines left out; gives the height used.
double amounts(Page& pg, double x, double w, const std::string& heading,
               const std::vector<Line>& lines, bool keep_zero) {
    const double top = pg.y;
    const double h = pg.text(x, w * 0.85, qs(heading), 9.5, true);
    pg.text(x + w * 0.85, w * 0.15, QStringLiteral("RM"), 9.5, true, Qt::AlignRight);
    pg.y += h + pg.pt(2);
    pg.rule(x, w, 0.6);
    pg.y += pg.pt(3);
    for (const Line& l : lines) {
        if (!keep_zero && round2(l.amount) == 0)
            continue;
        const double line_h = pg.text(x, w * 0.7, qs(l.label), 9);
        pg.text(x + w * 0.6, w * 0.4, qs(grouped_money_text(l.amount)), 9, false, Qt::AlignRight);
        pg.y += line_h + pg.pt(2);
    }
    const double used = pg.y - top;
    pg.y = top;
    return used;
}

void total_row(Page& pg, double x, double w, const std::string& label, double amount) {
    pg.rule(x, w, 0.6);
    pg.y += pg.pt(3);
    pg.text(x, w * 0.7, qs(label), 9.5, true);
    pg.text(x + w * 0.6, w * 0.4, qs(grouped_money_text(amount)), 9.5, true, Qt::AlignRight);
}

} // namespace

void set_amounts(PayslipFacts& f, const PayAmounts& a, bool bonus_slip) {
    f.earnings = {{bonus_slip ? "Bonus" : "Basic salary", a.salary},
                  {"Allowance", a.allowance},
                  {"Overtime", a.overtime}};
    f.deductions = {{"EPF (KWSP)", a.epf},
                    {"SOCSO (PERKESO, incl. SKBBK)", a.socso},
                    {"EIS (SIP)", a.eis},
                    {"PCB (MTD)", a.pcb},
                    {"Other deductions", a.deduction}};
    f.employer = {{"EPF (KWSP)", a.epf_employer},
                  {"SOCSO (PERKESO)", a.socso_employer},
                  {"EIS (SIP)", a.eis_employer}};
    // The deductions the net salary subtracts, added in its order.
    f.total_deductions = a.deduction + a.epf + a.socso + a.eis + a.pcb;
    f.gross = a.salary + (a.allowance + a.overtime);
}

std::string period_text(const PayslipFacts& f) {
    if (f.month == "Bonus")
        return "Bonus " + f.year +
               (f.bonus_month.empty() ? std::string()
                                      : " (paid with " + month_year(f.bonus_month, f.year) + ")");
    return month_year(f.month, f.year);
}

std::string facts_bytes(const PayslipFacts& f) {
    std::string bytes;
    auto add = [&](const std::string& v) { bytes += std::to_string(v.size()) + ":" + v; };
    auto lines = [&](const std::vector<Line>& ls) {
        add(std::to_string(ls.size()));
        for (const Line& l : ls) {
            add(l.label);
            add(number_text(round2(l.amount)));
        }
    };
    for (const std::string* v :
         {&f.company, &f.company_address, &f.ssm_no, &f.month, &f.year, &f.bonus_month, &f.name,
          &f.code, &f.designation, &f.department, &f.id_label, &f.id_number, &f.epf_no, &f.socso_no,
          &f.tax_no, &f.bank, &f.account_masked, &f.footer})
        add(*v);
    lines(f.earnings);
    lines(f.deductions);
    lines(f.employer);
    lines(f.year_to_date);
    for (double v : {f.gross, f.total_deductions, f.net, f.zakat})
        add(number_text(round2(v)));
    return bytes;
}

QByteArray payslip_pdf(const PayslipFacts& f, const QString& title, const std::string& working) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(margin_mm, margin_mm, margin_mm, margin_mm),
                                      QPageLayout::Millimeter));
        pdf.setResolution(resolution_dpi);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Orvalis Payroll System"));
        QPainter p;
        if (!p.begin(&pdf))
            throw std::runtime_error("the PDF writer could not start");
        p.setPen(Qt::black);
        Page pg(p, pdf.width());
        const double W = pg.width();
        const double gap = pg.pt(18);
        const double half = (W - gap) / 2;

        // Header: the company on the left, what the document is on the right.
        const double left_w = W * 0.6, right_x = W * 0.6, right_w = W * 0.4;
        double left = pg.text(0, left_w, qs(f.company), 13, true);
        pg.y += left;
        pg.y += pg.text(0, left_w, qs(f.company_address), 8.5);
        if (!f.ssm_no.empty())
            pg.y += pg.text(0, left_w, qs("SSM No.: " + f.ssm_no), 8.5);
        const double left_bottom = pg.y;
        pg.y = 0;
        pg.y += pg.text(right_x, right_w, QStringLiteral("Payslip / Slip Gaji"), 15, true,
                        Qt::AlignRight);
        pg.y += pg.text(right_x, right_w, qs(period_text(f)), 10, true, Qt::AlignRight);
        pg.y += pg.text(right_x, right_w, qs("Pay date: " + f.pay_date), 9, false, Qt::AlignRight);
        pg.y = std::max(pg.y, left_bottom) + pg.pt(6);
        pg.rule(0, W, 1.5);
        pg.y += pg.pt(8);

        // The employee, in two columns of labelled fields.
        using Field = std::pair<std::string, std::string>;
        std::vector<std::pair<Field, std::optional<Field>>> rows = {
            {{"Name", f.name}, Field{"Employee code", f.code}},
            {{"Designation", f.designation},
             f.department.empty()
                 ? std::nullopt
                 : std::optional<Field>(Field{"Department / location", f.department})},
            {{f.id_label, f.id_number}, Field{"EPF No.", f.epf_no}},
            {{"SOCSO No.", f.socso_no}, Field{"Income tax No.", f.tax_no}},
            {{"Bank", f.bank}, Field{"Account No.", f.account_masked}}};
        for (const auto& [l, r] : rows) {
            const double h1 = field(pg, 0, half, l.first, l.second);
            const double h2 = r ? field(pg, half + gap, half, r->first, r->second) : 0;
            pg.y += std::max(h1, h2) + pg.pt(3);
        }
        pg.y += pg.pt(6);
        pg.rule(0, W, 1.0);
        pg.y += pg.pt(8);

        // Earnings beside deductions, each with its total on one line. An earning of nothing is
        // left out; every deduction is shown, so that a missing one shows as nothing deducted.
        const double table =
            std::max(amounts(pg, 0, half, "Earnings", f.earnings, false),
                     amounts(pg, half + gap, half, "Deductions", f.deductions, true));
        pg.y += table + pg.pt(2);
        total_row(pg, 0, half, "Gross pay", f.gross);
        total_row(pg, half + gap, half, "Total deductions", f.total_deductions);
        pg.y += pg.pt(22);

        // Net pay, boxed.
        const double box_h = pg.pt(26);
        pg.box(QRectF(0, pg.y, W, box_h), 1.5);
        const double inner = pg.y + pg.pt(6);
        pg.y = inner;
        pg.text(pg.pt(8), W / 2, QStringLiteral("Net pay / Gaji bersih"), 12, true);
        pg.text(W / 2, W / 2 - pg.pt(8), qs("RM " + grouped_money_text(f.net)), 12, true,
                Qt::AlignRight);
        pg.y += box_h - pg.pt(6) + pg.pt(8);
        if (round2(f.zakat) != 0) {
            pg.y += pg.text(0, W,
                            qs("Zakat RM " + grouped_money_text(f.zakat) +
                               ": paid through the employer and counted against PCB (MTD); not "
                               "part of the deductions above."),
                            8.5);
        }
        pg.y += pg.pt(12);

        // What the employer paid beside the salary, then the year so far, one under the other
        // so that each line reads whole.
        pg.y += amounts(pg, 0, half, "Employer's contributions", f.employer, true);
        pg.y += pg.text(0, W,
                        QStringLiteral("Paid by the employer beside the salary; not deducted "
                                       "from your pay."),
                        8) +
                pg.pt(12);
        pg.y += amounts(pg, 0, half, "Year to date " + f.year, f.year_to_date, true) + pg.pt(14);
        if (!f.footer.empty()) {
            pg.rule(0, W, 0.6);
            pg.y += pg.pt(4);
            pg.y += pg.text(0, W, qs(f.footer), 8);
        }
        if (!working.empty()) {
            pdf.newPage();
            payslips::draw_working_pages(pdf, p, working);
        }
        if (!p.end())
            throw std::runtime_error("the PDF could not be finished");
    }
    return bytes;
}

} // namespace ems::epayslips
