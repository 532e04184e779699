#include "payslips.h"

#include "data/db.h"
#include "data/files.h"
#include "data/numtext.h"
#include "data/sha256.h"
#include "payslip/records.h"
#include "payslip/slip.h"
#include "payslip_mail.h"
#include "payslip_sent.h"
#include "payslip_working.h"
#include "payslip_ytd.h"
#include "pdf_protect.h"
#include "statutory/payroll_facts.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <variant>

namespace ems::payslips {

namespace fs = std::filesystem;
using payslip::Amounts;
using payslip::NotANumber;
using payslip::SlipInputs;

namespace {

constexpr double largest_point_size = 14;
constexpr double smallest_point_size = 6;
constexpr double margin_mm = 15;
constexpr int resolution_dpi = 300;
// The longest file name the file systems in use allow.
constexpr size_t name_max = 255;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

std::vector<QString> lines_of(const std::string& text) {
    std::vector<QString> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(qs(text.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// A line too long for the page even at the smallest size is carried on in the next lines.
std::vector<QString> fitted(const std::vector<QString>& lines, const QFontMetricsF& fm,
                            double width) {
    std::vector<QString> out;
    for (const QString& line : lines) {
        QString rest = line;
        while (fm.horizontalAdvance(rest) > width && rest.size() > 1) {
            qsizetype n = rest.size() - 1;
            while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width)
                --n;
            out.push_back(rest.left(n));
            rest = rest.mid(n);
        }
        out.push_back(rest);
    }
    return out;
}

struct Row {
    std::string id;
    SlipInputs in;
    std::optional<std::string> proof_id; // the row's own identity card number
};

std::vector<Row> payroll_rows(SQLite::Database& db, const std::string& month,
                              const std::string& year) {
    // The figures that Calculate reads, by name. An amount never stored (NULL: an imported row
    // has no overtime) counts as 0, as the register's totals count it; empty or other text
    // that is not a number is still refused row by row.
    Records r = query(db,
                      "SELECT id, e_id, basic_salary, convence, overtime, deduction, epf, epfempr, "
                      "socso, socsoempr, sip, sipempr, itax, proof_id FROM emp_payroll WHERE "
                      "month = ? AND year = ? ORDER BY id",
                      {month, year});
    std::vector<Row> rows;
    for (size_t i = 0; i < r.size(); ++i) {
        int c = 0;
        auto next = [&] { return r.text(i, c++); };
        auto amount = [&] { return r.is_null(i, c) ? (++c, std::string("0")) : next(); };
        Row row;
        row.id = next();
        SlipInputs& in = row.in;
        in.month = month;
        in.year = year;
        in.code = next();
        in.salary = amount();
        in.allowance = amount();
        in.overtime = amount();
        in.deduction = amount();
        in.epf = amount();
        in.epfempr = amount();
        in.socso = amount();
        in.socsoempr = amount();
        in.sip = amount();
        in.sipempr = amount();
        in.itax = amount();
        if (!r.is_null(i, c))
            row.proof_id = r.text(i, c);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool single_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::string listed_names(const std::vector<std::string>& names) {
    std::string out;
    const size_t shown = std::min<size_t>(names.size(), 5);
    for (size_t i = 0; i < shown; ++i)
        out += (i ? ", " : "") + names[i];
    if (names.size() > shown)
        out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

std::string plural(size_t n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

int usage(std::ostream& err) {
    err << "usage: ems-payslips DIR MONTH YEAR OUTDIR [--replace] [--protect] [--working] "
           "[--send | --resend]\n";
    return 2;
}

// The employee rows of each code: how many hold it, and the address of the one that does.
struct Employee {
    int rows = 0;
    std::string email;
};

std::map<std::string, Employee> employees(SQLite::Database& db) {
    Records r = query(db, "SELECT e_id, email FROM emp_salary");
    std::map<std::string, Employee> out;
    for (size_t i = 0; i < r.size(); ++i) {
        Employee& e = out[r.text(i, 0)];
        ++e.rows;
        e.email = r.text(i, 1);
    }
    return out;
}

// What a slip says, for telling whether it changed since it was sent: the row's stored values
// and the year to date, each with its length so that no two slips run together the same way.
std::string content_hash(const Row& row, const YearToDate& ytd) {
    const SlipInputs& in = row.in;
    std::string bytes;
    auto add = [&](const std::string& v) { bytes += std::to_string(v.size()) + ":" + v; };
    for (const std::string* v :
         {&in.code, &in.month, &in.year, &in.salary, &in.allowance, &in.overtime, &in.deduction,
          &in.epf, &in.epfempr, &in.socso, &in.socsoempr, &in.sip, &in.sipempr, &in.itax})
        add(*v);
    add(row.proof_id.value_or(""));
    for (double v : {ytd.gross, ytd.epf, ytd.socso, ytd.sip, ytd.pcb})
        add(number_text(round2(v)));
    return sha256_hex(bytes);
}

} // namespace

std::string password_of(const std::string& proof_id) {
    std::string digits;
    for (char c : proof_id)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

std::string pdf_file_name(const std::string& code) {
    std::string name = payslip::receipt_file_name(code);
    const std::string& txt = payslip::receipt_suffix;
    if (name.size() >= txt.size() && name.compare(name.size() - txt.size(), txt.size(), txt) == 0)
        name.resize(name.size() - txt.size());
    return name + ".pdf";
}

QByteArray slip_pdf(const std::string& text, const QString& title, const std::string& working) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait,
                                      QMarginsF(margin_mm, margin_mm, margin_mm, margin_mm),
                                      QPageLayout::Millimeter));
        pdf.setResolution(resolution_dpi);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Orvalis Payroll System"));
        QPainter p;
        if (!p.begin(&pdf))
            throw PayslipsError("the PDF writer could not start");
        const double width = pdf.width(), height = pdf.height();
        const std::vector<QString> lines = lines_of(text);

        QFont font(QStringLiteral("Liberation Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setPointSizeF(largest_point_size);
        double widest = 1;
        {
            const QFontMetricsF fm(font, &pdf);
            for (const QString& l : lines)
                widest = std::max(widest, fm.horizontalAdvance(l));
            const double tall =
                fm.lineSpacing() * static_cast<double>(std::max<size_t>(lines.size(), 1));
            const double scale = std::min({1.0, width / widest, height / tall});
            font.setPointSizeF(std::max(smallest_point_size, largest_point_size * scale * 0.98));
        }
        p.setFont(font);
        const QFontMetricsF fm(font, &pdf);
        double y = fm.ascent();
        for (const QString& line : fitted(lines, fm, width)) {
            if (y + fm.descent() > height) {
                pdf.newPage();
                y = fm.ascent();
            }
            p.drawText(QPointF(0, y), line);
            y += fm.lineSpacing();
        }
        if (!working.empty()) {
            pdf.newPage();
            draw_working_pages(pdf, p, working);
        }
        if (!p.end())
            throw PayslipsError("the PDF could not be finished");
    }
    return bytes;
}

Result write_payslips(const fs::path& dir, const std::string& typed_month, const std::string& year,
                      const fs::path& outdir, const Options& options) {
    // Matched as the payslip window stores it: "jan" is the rows of "Jan".
    const std::string month = statutory::stored_month_text(typed_month).value_or(typed_month);
    const fs::path db_path = dir / db_file_name;
    std::error_code ec;
    if (!fs::is_regular_file(db_path, ec))
        throw PayslipsError(db_path.string() + " does not exist; no payslips were written");
    const bool send = options.send || options.resend;
    // Settings first: a mistake there is cheaper to hear before anything is drawn.
    std::optional<MailSettings> mail_settings;
    if (send) {
        try {
            mail_settings = read_mail_settings(dir);
        } catch (const MailSettingsError& e) {
            throw PayslipsError(e.what());
        }
    }
    std::optional<payslip::Company> company;
    std::vector<Row> rows;
    std::map<std::string, Employee> staff;
    std::map<long long, std::variant<YearToDate, YtdRefusal>> ytds;
    std::map<std::string, std::string> sent_hashes;
    std::map<std::string, std::string> workings; // by row id, with --working
    try {
        SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(busy_timeout_ms);
        if (send && !has_sent_record(db))
            throw PayslipsError(db_path.string() +
                                " has no audit trail to record what was sent; run ems-setup " +
                                dir.string() + " --upgrade first; nothing was sent");
        company = payslip::read_company(db);
        rows = payroll_rows(db, month, year);
        staff = employees(db);
        std::vector<SlipKey> keys;
        for (const Row& row : rows)
            keys.push_back({std::stoll(row.id), row.in.code, month});
        ytds = year_to_date(db, year, keys);
        if (send)
            sent_hashes = sent_before(db, month, year);
        if (options.working && !rows.empty()) {
            try {
                workings = working_texts(db, dir, month, year);
            } catch (const std::invalid_argument& e) {
                throw PayslipsError(std::string("no working: ") + e.what() +
                                    "; no payslips were written");
            } catch (const fs::filesystem_error& e) {
                throw PayslipsError(std::string("no working: ") + e.what() +
                                    "; no payslips were written");
            }
        }
    } catch (const SQLite::Exception& e) {
        throw PayslipsError(db_path.string() + ": " + e.what() + "; no payslips were written");
    }
    if (rows.empty())
        throw PayslipsError("no payslips for " + typed_month + " " + year +
                            " (months are Jan \u2026 Dec and Bonus): " + db_path.string() +
                            " holds no payroll row of that month and year");
    if (!company)
        throw PayslipsError(db_path.string() + " holds no company row in storeinfo to head the "
                                               "slips; no payslips were written");

    // Every slip is made before the first file is written, so a refusal writes nothing.
    Result result;
    const std::string date = options.date.empty() ? payslip::today_text() : options.date;
    struct Slip {
        std::string name, code, text, password, hash, address, working;
    };
    std::vector<Slip> slips;
    std::map<std::string, std::string> name_owner;
    for (const Row& row : rows) {
        const std::string& code = row.in.code;
        auto skip = [&](const std::string& why) { result.skipped.push_back({code, why}); };
        auto amounts = payslip::read_amounts(row.in);
        if (auto* bad = std::get_if<NotANumber>(&amounts)) {
            skip(bad->field + " is not a number");
            continue;
        }
        const Amounts& a = std::get<Amounts>(amounts);
        const double net = payslip::net_salary(a);
        if (!std::isfinite(net)) {
            skip("the net salary is beyond the range of numbers");
            continue;
        }
        const std::string name = code.empty() ? std::string() : pdf_file_name(code);
        if (!single_name(name)) {
            skip("the employee code cannot name a file");
            continue;
        }
        // Found here rather than when the file is written, where it would stop the whole run.
        if (name.size() > name_max) {
            skip("the employee code makes a file name longer than " + std::to_string(name_max) +
                 " bytes");
            continue;
        }
        // Two people under one code: the year's figures, the address and the password could
        // each be the other person's.
        const auto who = staff.find(code);
        if (who != staff.end() && who->second.rows > 1) {
            skip("the code is held by " + std::to_string(who->second.rows) +
                 " employee rows; it must be made unique first");
            continue;
        }
        const auto& y = ytds.at(std::stoll(row.id));
        if (auto* refused = std::get_if<YtdRefusal>(&y)) {
            skip(refused->reason);
            continue;
        }
        const YearToDate& ytd = std::get<YearToDate>(y);
        std::string password;
        if (options.protect) {
            password = password_of(row.proof_id.value_or(""));
            if (password.empty()) {
                skip("no IC number (proof_id) to protect the slip with");
                continue;
            }
        }
        if (auto [it, fresh] = name_owner.emplace(name, row.id); !fresh) {
            skip("payroll row " + it->second + " of the same code and month already gives " + name);
            continue;
        }
        slips.push_back({name, code,
                         payslip::slip_text(*company, row.in, a, number_text(net), date) + "\n" +
                             ytd_block_text(year, ytd),
                         password, content_hash(row, ytd),
                         who == staff.end() ? std::string() : who->second.email,
                         options.working ? workings[row.id] : std::string()});
    }

    fs::create_directories(outdir, ec);
    if (ec)
        throw PayslipsError(outdir.string() + ": " + ec.message() + "; no payslips were written");
    if (!options.replace) {
        std::vector<std::string> taken;
        for (const Slip& s : slips)
            if (fs::exists(fs::symlink_status(outdir / s.name, ec)))
                taken.push_back(s.name);
        if (!taken.empty())
            throw PayslipsError(outdir.string() + " already holds " + listed_names(taken) +
                                "; no payslips were written (--replace replaces them)");
    }
    // Drawing a PDF and getting it safely onto the disk take about the same time, and slips
    // do not depend on each other: several are made at once.
    std::vector<char> done(slips.size(), 0);
    std::vector<std::string> bytes(send ? slips.size() : 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_lock;
    std::string failure;
    auto work = [&] {
        for (size_t i; !failed && (i = next++) < slips.size();) {
            try {
                const QString title =
                    QStringLiteral("Payslip %1 %2-%3").arg(qs(slips[i].code), qs(month), qs(year));
                std::string pdf = slip_pdf(slips[i].text, title, slips[i].working).toStdString();
                if (options.protect)
                    pdf = protect_pdf(pdf, slips[i].password);
                // A protected slip is as private as its password makes it; a plain one is
                // still a salary: neither is for other users of the machine.
                write_file_atomically(outdir / slips[i].name, pdf,
                                      options.protect || send ? private_file_mode
                                                              : shared_file_mode());
                if (send)
                    bytes[i] = std::move(pdf);
                done[i] = 1;
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> hold(failure_lock);
                if (!failed.exchange(true))
                    failure = e.what();
            }
        }
    };
    const size_t workers =
        std::min<size_t>(slips.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < slips.size(); ++i)
        if (done[i])
            result.written.push_back(slips[i].name);
    if (failed)
        throw PayslipsError(failure + "; " + plural(result.written.size(), "payslip") +
                            " of the others were written" + (send ? "; nothing was sent" : ""));
    if (!send)
        return result;

    // One message after another, each recorded as soon as the server has taken it, so that a
    // run stopped half-way is taken up by the next without sending anything twice.
    MailReport& report = result.mail;
    Mailer mailer(*mail_settings);
    for (size_t i = 0; i < slips.size(); ++i) {
        const Slip& s = slips[i];
        if (!report.stopped.empty()) {
            report.failed.push_back({s.code, "not sent: sending stopped"});
            continue;
        }
        const auto before = sent_hashes.find(s.code);
        if (before != sent_hashes.end() && !options.resend) {
            if (before->second == s.hash)
                report.already_sent.push_back(s.code);
            else
                report.changed.push_back(
                    {s.code, "changed since it was sent; --resend sends it again"});
            continue;
        }
        if (s.address.empty()) {
            report.skipped.push_back({s.code, "no e-mail address"});
            continue;
        }
        if (!plain_address(s.address)) {
            report.skipped.push_back(
                {s.code, "the e-mail address \"" + s.address + "\" is not a plain address"});
            continue;
        }
        Mail m;
        m.to = s.address;
        m.subject = "Payslip " + month + " " + year;
        m.body =
            "Your payslip for " + month + " " + year + " is attached." +
            (options.protect ? " It opens with the digits of your identity card number." : "") +
            "\r\n";
        m.attachment_name = s.name;
        m.attachment = bytes[i];
        const SendResult sent = mailer.send(m);
        if (sent.outcome == SendResult::Outcome::sent) {
            try {
                record_sent(db_path, options.session, s.code, month, year, s.address, s.hash);
            } catch (const std::exception& e) {
                // Sent but not recorded: a later run would send it again, so stop here.
                report.sent.push_back(s.code);
                report.stopped =
                    "the message to " + s.code + " was sent but could not be recorded: " + e.what();
                continue;
            }
            report.sent.push_back(s.code);
        } else if (sent.outcome == SendResult::Outcome::refused) {
            report.failed.push_back({s.code, sent.reply});
        } else {
            report.failed.push_back({s.code, sent.reply});
            report.stopped = sent.reply;
        }
    }
    return result;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> positional;
    Options options;
    for (const auto& a : args) {
        if (a == "--replace")
            options.replace = true;
        else if (a == "--protect")
            options.protect = true;
        else if (a == "--send")
            options.send = true;
        else if (a == "--resend")
            options.resend = true;
        else if (a == "--working")
            options.working = true;
        else if (a.rfind("--", 0) == 0)
            return usage(err);
        else
            positional.push_back(a);
    }
    if (positional.size() != 4)
        return usage(err);
    options.session = os_session();
    return run_with(positional[0], positional[1], positional[2], positional[3], options, out, err);
}

int run_with(const fs::path& dir, const std::string& month, const std::string& year,
             const fs::path& outdir, const Options& options, std::ostream& out, std::ostream& err) {
    try {
        const Result r = write_payslips(dir, month, year, outdir, options);
        out << "Wrote " << plural(r.written.size(), "payslip") << " for " << month << " " << year
            << " into " << outdir.string() << ".\n";
        bool whole = r.skipped.empty();
        if (!r.skipped.empty()) {
            err << "ems-payslips: " << plural(r.skipped.size(), "payroll row")
                << " got no payslip:\n";
            for (const auto& s : r.skipped)
                err << "  " << (s.code.empty() ? "(no employee code)" : s.code) << ": " << s.reason
                    << "\n";
        }
        if (options.send || options.resend) {
            const MailReport& m = r.mail;
            out << "Sent " << m.sent.size() << ", skipped " << m.skipped.size() << ", failed "
                << m.failed.size();
            if (!m.already_sent.empty())
                out << ", already sent " << m.already_sent.size();
            if (!m.changed.empty())
                out << ", changed since sent " << m.changed.size();
            out << ".\n";
            auto list = [&](const char* heading, const std::vector<Skipped>& items) {
                if (items.empty())
                    return;
                out << heading << ":\n";
                for (const auto& s : items)
                    out << "  " << (s.code.empty() ? "(no employee code)" : s.code) << ": "
                        << s.reason << "\n";
            };
            list("Skipped", m.skipped);
            list("Changed", m.changed);
            list("Failed", m.failed);
            if (!m.stopped.empty())
                err << "ems-payslips: sending stopped: " << m.stopped << "\n";
            whole = whole && m.skipped.empty() && m.failed.empty() && m.changed.empty() &&
                    m.stopped.empty();
        }
        return whole ? 0 : 1;
    } catch (const std::exception& e) {
        err << "ems-payslips: " << e.what() << "\n";
        return 1;
    }
}

} // namespace ems::payslips
