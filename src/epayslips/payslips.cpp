#include "payslips.h"

#include "data/db.h"
#include "data/files.h"
#include "data/numtext.h"
#include "data/sha256.h"
#include "data/workdir_trust.h"
#include "epayslips/kept_memory.h"
#include "epayslips/pay_date.h"
#include "epayslips/payment_list.h"
#include "epayslips/payslip_layout.h"
#include "epayslips/slip_facts.h"
#include "payslip/records.h"
#include "payslip/slip.h"
#include "payslip_mail.h"
#include "payslip_sent.h"
#include "payslip_working.h"
#include "payslip_ytd.h"
#include "pdf_protect.h"
#include "statutory/contributions.h"
#include "statutory/payroll_facts.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <system_error>
#include <thread>
#include <variant>

namespace ems::payslips {

namespace fs = std::filesystem;
using payslip::Amounts;
using payslip::NotANumber;
using payslip::SlipInputs;

namespace {

// The longest file name the file systems in use allow.
constexpr size_t name_max = 255;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

struct Row {
    std::string id;
    SlipInputs in;
    epayslips::RowTexts texts; // the row's own name, numbers, net salary and zakat
};

std::vector<Row> payroll_rows(SQLite::Database& db, const std::string& month,
                              const std::string& year) {
    // The figures that Calculate reads, by name. An amount never stored (NULL: an imported row
    // has no overtime) counts as 0, as the register's totals count it; empty or other text
    // that is not a number is still refused row by row.
    Records r =
        query(db,
              "SELECT id, e_id, basic_salary, convence, overtime, deduction, epf, epfempr, "
              "socso, socsoempr, sip, sipempr, itax, proof_id, name, designation, "
              "hr_location, epfno, soscono, itaxno, net_salary, zakat FROM emp_payroll WHERE "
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
        auto text = [&] {
            const int at = c++;
            return r.is_null(i, at) ? std::optional<std::string>() : r.text(i, at);
        };
        epayslips::RowTexts& t = row.texts;
        t.code = in.code;
        t.month = month;
        t.year = year;
        for (auto* f : {&t.proof_id, &t.name, &t.designation, &t.hr_location, &t.epfno, &t.soscono,
                        &t.itaxno, &t.net_salary, &t.zakat})
            *f = text();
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
           "[--send [--retry-unknown] | --resend] [--date DD-MM-YYYY]\n"
           "       ems-payslips DIR MONTH YEAR OUTDIR --payment-list [--replace]\n";
    return 2;
}

// What a slip says, for telling whether it changed since it was sent: every field it shows
// (the pay date aside), each with its length so that no two slips run together the same way.
std::string content_hash(const epayslips::PayslipFacts& facts) {
    return sha256_hex(epayslips::facts_bytes(facts));
}

// The year to date as the slip lists it.
std::vector<epayslips::Line> ytd_lines(const YearToDate& y) {
    return {{"Gross", y.gross},
            {"EPF", y.epf},
            {"SOCSO", y.socso},
            {"EIS (SIP)", y.sip},
            {"PCB (MTD)", y.pcb}};
}

// The month a Bonus slip is paid with, by the one rule that gives a Bonus row its month.
std::string bonus_month_of(SQLite::Database& db, const Row& row) {
    if (row.in.month != "Bonus")
        return {};
    const auto m =
        statutory::payslip_month(db, row.in.code, row.in.month, row.in.year, std::stoll(row.id));
    if (const auto* pm = std::get_if<statutory::PayslipMonth>(&m))
        return statutory::month_name(pm->month.month);
    return {};
}

// Drawn slips on their way from the drawing threads to the writing ones, a few at a time.
class Handover {
public:
    struct Slip {
        size_t index;
        std::string pdf;
    };
    explicit Handover(size_t room) : room_(room) {}
    // Waits while the hand-over is full.
    void push(Slip slip) {
        std::unique_lock<std::mutex> hold(lock_);
        has_room_.wait(hold, [&] { return slips_.size() < room_; });
        slips_.push_back(std::move(slip));
        has_slip_.notify_one();
    }
    // The next slip; none once close() was called and every slip was taken.
    std::optional<Slip> pop() {
        std::unique_lock<std::mutex> hold(lock_);
        has_slip_.wait(hold, [&] { return !slips_.empty() || closed_; });
        if (slips_.empty())
            return std::nullopt;
        Slip s = std::move(slips_.front());
        slips_.pop_front();
        has_room_.notify_one();
        return s;
    }
    void close() {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        has_slip_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable has_room_, has_slip_;
    std::deque<Slip> slips_;
    size_t room_;
    bool closed_ = false;
};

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

Result write_payslips(const fs::path& dir, const std::string& typed_month, const std::string& year,
                      const fs::path& outdir, const Options& options) {
    // Matched as the payslip window stores it: "jan" is the rows of "Jan".
    const std::string month = statutory::stored_month_text(typed_month).value_or(typed_month);
    const fs::path db_path = dir / db_file_name;
    try {
        refuse_network_file_system(dir);
    } catch (const NetworkWorkdir& e) {
        throw PayslipsError(std::string(e.what()) + "; no payslips were written");
    }
    std::error_code ec;
    if (!fs::is_regular_file(db_path, ec))
        throw PayslipsError(db_path.string() + " does not exist; no payslips were written");
    const bool send = options.send || options.resend;
    if (!options.date.empty() && !epayslips::pay_date_valid(options.date))
        throw PayslipsError("the pay date \"" + options.date +
                            "\" is not a date as DD-MM-YYYY; no payslips were written");
    // Settings first: a mistake there is cheaper to hear before anything is drawn.
    std::optional<MailSettings> mail_settings;
    if (send) {
        try {
            mail_settings = read_mail_settings(dir, options.mail_password);
        } catch (const MailSettingsError& e) {
            throw PayslipsError(e.what());
        }
    }
    std::optional<payslip::Company> company;
    std::vector<Row> rows;
    std::map<std::string, epayslips::Person> staff;
    std::optional<epayslips::Heading> heading;
    std::map<std::string, std::string> bonus_months; // by payroll row id
    std::map<long long, std::variant<YearToDate, YtdRefusal>> ytds;
    std::string stored_date;
    std::map<std::string, std::string> workings; // by row id, with --working
    try {
        // Read again when a program began writing meanwhile: every value is set afresh.
        read_database(db_path.string(), [&](SQLite::Database& db) {
            if (send && !has_sent_record(db))
                throw PayslipsError(db_path.string() +
                                    " has no audit trail to record what was sent; run ems-setup " +
                                    dir.string() + " --upgrade first; nothing was sent");
            company = payslip::read_company(db);
            rows = payroll_rows(db, month, year);
            staff = epayslips::slip_people(db);
            heading.reset();
            if (company)
                heading = epayslips::slip_heading(db, *company, dir);
            bonus_months.clear();
            for (const Row& row : rows)
                bonus_months[row.id] = bonus_month_of(db, row);
            std::vector<SlipKey> keys;
            for (const Row& row : rows)
                keys.push_back({std::stoll(row.id), row.in.code, month});
            ytds = year_to_date(db, year, keys);
            stored_date = options.date.empty() ? epayslips::stored_pay_date(db, month, year) : "";
            workings.clear();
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
            return true;
        });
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
    // The date typed for this run, else the Pay Run's pay date of the month, else today.
    const std::string date = !options.date.empty()  ? options.date
                             : !stored_date.empty() ? stored_date
                                                    : payslip::today_text();
    struct Slip {
        std::string name, code;
        epayslips::PayslipFacts facts;
        std::string password, hash, address, working;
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
        auto made = epayslips::slip_facts(row.texts, who == staff.end() ? nullptr : &who->second,
                                          *heading, a, ytd_lines(ytd), bonus_months[row.id], date);
        if (auto* why = std::get_if<std::string>(&made)) {
            skip(*why);
            continue;
        }
        epayslips::SlipFacts& facts = std::get<epayslips::SlipFacts>(made);
        std::string password;
        if (options.protect) {
            password = epayslips::slip_password(facts.id);
            if (password.empty()) {
                skip("no IC number (proof_id) or passport to protect the slip with");
                continue;
            }
        }
        if (auto [it, fresh] = name_owner.emplace(name, row.id); !fresh) {
            skip("payroll row " + it->second + " of the same code and month already gives " + name);
            continue;
        }
        const std::string hash = content_hash(facts.facts);
        slips.push_back({name, code, std::move(facts.facts), password, hash,
                         who == staff.end() ? std::string() : who->second.mail_to(),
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
    // Slips do not depend on each other: several are drawn at once, one per processor. Each
    // drawn slip goes to a writing thread, which forces it to disk and renames it, so that no
    // drawing waits for the disk. What the drawing frees stays with its thread for the next
    // slip (kept_memory.h).
    const epayslips::KeptMemory kept;
    // A protected slip is as private as its password makes it; a plain one is still a salary:
    // neither is for other users of the machine.
    PlacedFiles placed(options.protect || send ? private_file_mode : shared_file_mode());
    std::vector<char> done(slips.size(), 0);
    std::vector<std::string> bytes(send ? slips.size() : 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_lock;
    std::string failure;
    auto fail = [&](const std::exception& e) {
        std::lock_guard<std::mutex> hold(failure_lock);
        if (!failed.exchange(true))
            failure = e.what();
    };
    const size_t drawers =
        std::min<size_t>(slips.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    Handover drawn(2 * drawers);
    auto draw = [&] {
        for (size_t i; !failed && (i = next++) < slips.size();) {
            try {
                const QString title =
                    QStringLiteral("Payslip %1 %2-%3").arg(qs(slips[i].code), qs(month), qs(year));
                std::string pdf =
                    epayslips::payslip_pdf(slips[i].facts, title, slips[i].working).toStdString();
                if (options.protect)
                    pdf = protect_pdf(pdf, slips[i].password);
                drawn.push({i, std::move(pdf)});
            } catch (const std::exception& e) {
                fail(e);
            }
        }
    };
    auto write = [&] {
        while (auto slip = drawn.pop()) {
            if (failed)
                continue; // taken off all the same, so that no drawing thread waits for room
            try {
                placed.put(outdir / slips[slip->index].name, slip->pdf);
                if (send)
                    bytes[slip->index] = std::move(slip->pdf);
                done[slip->index] = 1;
            } catch (const std::exception& e) {
                fail(e);
            }
        }
    };
    {
        std::vector<std::thread> writers, drawing;
        // Writers first: a drawing thread never waits on a hand-over that no one empties.
        try {
            for (size_t w = 0; w < drawers; ++w)
                writers.emplace_back(write);
            for (size_t w = 1; w < drawers; ++w)
                drawing.emplace_back(draw);
        } catch (const std::system_error& e) {
            fail(e); // those started stop at their next slip; what they drew is still written
        }
        draw();
        for (auto& t : drawing)
            t.join();
        drawn.close();
        for (auto& t : writers)
            t.join();
    }
    for (size_t i = 0; i < slips.size(); ++i)
        if (done[i])
            result.written.push_back(slips[i].name);
    // The renames last once the directory is synced: once for the run, after the last of
    // them, and before any slip is reported written or sent, so that no message goes out for
    // a slip that a crash could still take back.
    std::string unsynced;
    try {
        placed.sync();
    } catch (const FileError& e) {
        unsynced = e.what();
    }
    if (failed || !unsynced.empty()) {
        std::string what = failed
                               ? failure + "; " + plural(result.written.size(), "payslip") +
                                     " of the others were written"
                               : plural(result.written.size(), "payslip") +
                                     (result.written.size() == 1 ? " was" : " were") + " written";
        if (!unsynced.empty())
            what += ", but " + unsynced + ": they may not survive a crash";
        throw PayslipsError(what + (send ? "; nothing was sent" : ""));
    }
    if (!send)
        return result;

    // One message after another, each attempt recorded before it goes and its outcome after,
    // so that a run stopped half-way is taken up by the next without sending anything twice.
    std::vector<Outgoing> outgoing;
    for (size_t i = 0; i < slips.size(); ++i)
        outgoing.push_back(
            {slips[i].code, slips[i].name, slips[i].hash, slips[i].address, &bytes[i]});
    send_slips(dir, month, year, outgoing, *mail_settings, options, result.mail);
    return result;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> positional;
    Options options;
    bool payment_list = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        else if (a == "--retry-unknown")
            options.retry_unknown = true;
        else if (a == "--payment-list")
            payment_list = true;
        else if (a == "--date" || a.rfind("--date=", 0) == 0) {
            if (a == "--date") {
                if (++i >= args.size())
                    return usage(err);
                options.date = args[i];
            } else {
                options.date = a.substr(7);
            }
            if (!epayslips::pay_date_valid(options.date)) {
                err << "ems-payslips: --date \"" << options.date
                    << "\" is not a date as DD-MM-YYYY\n";
                return 2;
            }
        } else if (a.rfind("--", 0) == 0)
            return usage(err);
        else
            positional.push_back(a);
    }
    if (positional.size() != 4 || (options.retry_unknown && !options.send))
        return usage(err);
    if (payment_list) {
        // The list of what the bank pays, instead of the slips.
        if (options.protect || options.send || options.resend || !options.date.empty())
            return usage(err);
        return epayslips::run_payment_list(positional[0], positional[1], positional[2],
                                           positional[3], options.replace, out, err);
    }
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
            if (!m.unknown.empty())
                out << ", may have been sent " << m.unknown.size();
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
            list("May have been sent", m.unknown);
            if (!m.stopped.empty())
                err << "ems-payslips: sending stopped: " << m.stopped << "\n";
            whole = whole && m.skipped.empty() && m.failed.empty() && m.changed.empty() &&
                    m.unknown.empty() && m.stopped.empty();
        }
        return whole ? 0 : 1;
    } catch (const std::exception& e) {
        err << "ems-payslips: " << e.what() << "\n";
        return 1;
    }
}

} // namespace ems::payslips
