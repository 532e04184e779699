// E-payslips: the year to date under each slip, password protection, and sending by e-mail
// through a local SMTP server (STARTTLS with a certificate made here, an account it checks).
#include "curl_faults.h"
#include "data/files.h"
#include "epayslips/pay_date.h"
#include "payslip_sent.h"
#include "payslips.h"
#include "smtp_server.h"
#include "support/workdir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

using namespace ems;
using test::program;
using test::Ran;
using test::SmtpServer;
namespace fs = std::filesystem;

namespace {

// The figures of one payroll row as stored; "<NULL>" stands for a value never stored.
struct Pay {
    std::string code, month = "Jan", year = "2024";
    std::string salary = "2500", allowance = "0", overtime = "0";
    std::string epf = "0", socso = "0", sip = "0", itax = "0";
    std::string proof_id = "900101-14-5678";
};

// A stored amount in sen, NULL or a text that is no number as 0 (such rows are refused anyway).
long long sen(const std::string& s) {
    if (s == "<NULL>" || s.empty() || s.find_first_not_of("0123456789.") != std::string::npos)
        return 0;
    const size_t point = s.find('.');
    const std::string whole = s.substr(0, point);
    std::string part = point == std::string::npos ? "" : s.substr(point + 1);
    part.resize(2, '0');
    return std::stoll(whole.empty() ? "0" : whole) * 100 + std::stoll(part);
}

long long insert(const Pay& p) {
    auto v = [](const std::string& s) { return s == "<NULL>" ? Value() : Value(s); };
    // The net salary as the payslip window stores it: the gross less the deductions.
    const long long net = sen(p.salary) + sen(p.allowance) + sen(p.overtime) - sen(p.epf) -
                          sen(p.socso) - sen(p.sip) - sen(p.itax);
    const std::string net_text =
        std::to_string(net / 100) + "." + (net % 100 < 10 ? "0" : "") + std::to_string(net % 100);
    test::sql("insert into emp_payroll (e_id, name, month, year, basic_salary, convence, overtime, "
              "deduction, epf, epfempr, socso, socsoempr, sip, sipempr, itax, proof_id, "
              "net_salary) values "
              "(?, 'Someone', ?, ?, ?, ?, ?, '0', ?, '0', ?, '0', ?, '0', ?, ?, ?)",
              {v(p.code), v(p.month), v(p.year), v(p.salary), v(p.allowance), v(p.overtime),
               v(p.epf), v(p.socso), v(p.sip), v(p.itax), v(p.proof_id), net_text});
    return std::stoll(test::scalar("select max(id) from emp_payroll"));
}

void employee(const std::string& code, const std::string& email) {
    test::sql("insert into emp_salary (e_id, name, email) values (?, 'Someone', ?)", {code, email});
}

std::string pdf_text(const fs::path& pdf, const std::string& password = {}) {
    QStringList args = {"-layout"};
    if (!password.empty())
        args << "-upw" << QString::fromStdString(password);
    args << QString::fromStdString(pdf.string()) << "-";
    QProcess p;
    p.start("pdftotext", args);
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? p.readAllStandardOutput().toStdString() : std::string();
}

// The figure printed on a line of the year-to-date block ("EPF   1,234.50").
std::optional<double> ytd_figure(const std::string& text, const std::string& label) {
    const size_t block = text.find("Year to date");
    if (block == std::string::npos)
        return std::nullopt;
    std::smatch m;
    const std::string rest = text.substr(block);
    if (!std::regex_search(rest, m, std::regex("\n\\s*" + label + "\\s+(-?[0-9.,]+)\n")))
        return std::nullopt;
    std::string figure = m[1];
    std::erase(figure, ',');
    return std::stod(figure);
}

class EPayslips : public test::WindowTest {
protected:
    Ran cli(std::vector<std::string> flags, const std::string& month = "Mar",
            const fs::path& out = {}) {
        std::vector<std::string> args = {work.path().string(), month, "2024",
                                         (out.empty() ? outdir : out).string()};
        args.insert(args.end(), flags.begin(), flags.end());
        std::ostringstream o, e;
        const int status = payslips::run(args, o, e);
        return {status, o.str(), e.str()};
    }
    fs::path outdir = work.path() / "e-payslips";
};

TEST_F(EPayslips, YearToDateSumsTheYearUpToTheSlipWithItsBonusRowsAndNullAsZero) {
    employee("E001", "a@example.com");
    // In cents, typed from the rows below: what each slip's block must show.
    insert({.code = "E001",
            .month = "Jan",
            .salary = "3000",
            .allowance = "100.50",
            .overtime = "20",
            .epf = "330",
            .socso = "14.75",
            .sip = "5.90",
            .itax = "25.40"});
    insert({.code = "E001",
            .month = "Feb",
            .salary = "3000",
            .allowance = "100.50",
            .overtime = "<NULL>",
            .epf = "330",
            .socso = "<NULL>",
            .sip = "5.90",
            .itax = "25.40"});
    insert({.code = "E001", .month = "Bonus", .salary = "1500", .epf = "165", .itax = "300"});
    insert({.code = "E001",
            .month = "Mar",
            .salary = "3200",
            .overtime = "80.25",
            .epf = "352",
            .socso = "15.75",
            .sip = "6.30",
            .itax = "30"});
    // Not part of March's figures: a later month, a later bonus, another year, another
    // employee, a month text that is no month.
    insert({.code = "E001", .month = "Apr", .salary = "9999", .epf = "999"});
    insert({.code = "E001", .month = "Bonus", .salary = "7777", .itax = "777"});
    insert({.code = "E001", .month = "Jan", .year = "2023", .salary = "5555"});
    insert({.code = "E002", .month = "Jan", .salary = "4444", .epf = "444"});
    insert({.code = "E001", .month = "Select", .salary = "3333"});

    const Ran r = cli({});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string march = pdf_text(outdir / "E001.pdf");
    const std::map<std::string, long long> cents = {
        {"Gross", 300000 + 10050 + 2000 + 300000 + 10050 + 150000 + 320000 + 8025},
        {"EPF", 33000 + 33000 + 16500 + 35200},
        {"SOCSO", 1475 + 1575},
        {"EIS \\(SIP\\)", 590 + 590 + 630},
        {"PCB \\(MTD\\)", 2540 + 2540 + 30000 + 3000}};
    for (const auto& [label, expected] : cents) {
        const auto shown = ytd_figure(march, label);
        ASSERT_TRUE(shown) << label << " missing in\n" << march;
        EXPECT_NEAR(*shown, static_cast<double>(expected) / 100, 0.001) << label;
    }
    // The slip itself is still above the block.
    EXPECT_LT(march.find("Employee code"), march.find("Year to date"));

    // The first bonus counts its own row and the months before it (Jan, Feb), not March.
    const Ran b = cli({}, "Bonus", work.path() / "bonus");
    EXPECT_EQ(b.status, 1) << b.err;
    // Two bonus rows of one code: the second is listed as a name already given.
    EXPECT_NE(b.err.find("already gives E001.pdf"), std::string::npos) << b.err;
    const std::string bonus_text = pdf_text(work.path() / "bonus" / "E001.pdf");
    EXPECT_NEAR(*ytd_figure(bonus_text, "Gross"),
                (300000 + 10050 + 2000 + 300000 + 10050 + 150000) / 100.0, 0.001);
    EXPECT_NEAR(*ytd_figure(bonus_text, "PCB \\(MTD\\)"), (2540 + 2540 + 30000) / 100.0, 0.001);
    // It names the month it is paid with: that of the Jan-Dec row stored last before it.
    EXPECT_NE(bonus_text.find("Bonus 2024 (paid with February 2024)"), std::string::npos)
        << bonus_text;
    EXPECT_TRUE(std::regex_search(bonus_text, std::regex("\n\\s*Bonus\\s+1,500.00\\s")))
        << "the bonus is its earnings line:\n"
        << bonus_text;
}

TEST_F(EPayslips, ACodeHeldByTwoEmployeesOrAnUnreadableEarlierMonthIsListedAndSkipped) {
    employee("E001", "one@example.com");
    employee("E002", "first@example.com");
    employee("E002", "second@example.com");
    employee("E003", "three@example.com");
    insert({.code = "E001", .month = "Mar"});
    insert({.code = "E002", .month = "Mar"});
    insert({.code = "E003", .month = "Feb", .epf = "abc"});
    insert({.code = "E003", .month = "Mar"});
    const Ran r = cli({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::names_in(outdir), std::vector<std::string>{"E001.pdf"});
    EXPECT_NE(r.err.find("E002: the code is held by 2 employee rows"), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("E003: the year to date cannot be summed: the payroll row of Feb 2024 holds "
                   "\"abc\" in epf"),
        std::string::npos)
        << r.err;
}

TEST_F(EPayslips, AProtectedSlipOpensOnlyWithTheDigitsOfItsIcNumberAndReadsTheSame) {
    insert({.code = "E001", .month = "Mar", .proof_id = "880512-10-4321"});
    insert({.code = "E002", .month = "Mar", .proof_id = "<NULL>"});
    insert({.code = "E003", .month = "Mar", .proof_id = "-- --"});
    const fs::path plain = work.path() / "plain";
    ASSERT_EQ(cli({}, "Mar", plain).status, 0);
    const Ran r = cli({"--protect"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::names_in(outdir), std::vector<std::string>{"E001.pdf"});
    EXPECT_NE(r.err.find("E002: no IC number"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("E003: no IC number"), std::string::npos) << r.err;

    const QString file = QString::fromStdString((outdir / "E001.pdf").string());
    // qpdf: 0 when a password is needed to open the file, 2 when it is not encrypted.
    EXPECT_EQ(program("qpdf", {"--requires-password", file}).status, 0);
    EXPECT_EQ(program("qpdf", {"--requires-password",
                               QString::fromStdString((plain / "E001.pdf").string())})
                  .status,
              2);
    EXPECT_EQ(pdf_text(outdir / "E001.pdf"), "") << "opened without its password";
    EXPECT_EQ(pdf_text(outdir / "E001.pdf", "wrong"), "");
    const std::string opened = pdf_text(outdir / "E001.pdf", "880512104321");
    ASSERT_FALSE(opened.empty());
    // The slip is dated today in both: the same text.
    EXPECT_EQ(opened, pdf_text(plain / "E001.pdf"));
    const std::string info =
        program("qpdf", {"--show-encryption", "--password=880512104321", file}).out;
    EXPECT_NE(info.find("AESv3"), std::string::npos) << info;
    EXPECT_EQ(test::file_mode(outdir / "E001.pdf"), 0600u);
}

// The Pay Run's pay date of a month is what its slips print when no --date is given; a date
// typed for the run still wins, and a month without one is dated the day it is made.
TEST_F(EPayslips, TheMonthsStoredPayDatePrintsUnlessADateIsGiven) {
    insert({.code = "E001", .month = "Mar"});
    insert({.code = "E001", .month = "Feb"});
    {
        auto db = open_db();
        ASSERT_FALSE(epayslips::save_pay_date(db, Session{"clerk"}, "mar", " 2024 ", "27-03-2024"));
    }
    EXPECT_EQ(test::scalar("select month || ' ' || year || ' ' || pay_date from payrun_pay_date"),
              "Mar 2024 27-03-2024");
    ASSERT_EQ(cli({}).status, 0);
    EXPECT_NE(pdf_text(outdir / "E001.pdf").find("27-03-2024"), std::string::npos);

    ASSERT_EQ(cli({"--replace", "--date", "01-04-2024"}).status, 0);
    const std::string typed = pdf_text(outdir / "E001.pdf");
    EXPECT_NE(typed.find("01-04-2024"), std::string::npos) << typed;
    EXPECT_EQ(typed.find("27-03-2024"), std::string::npos) << typed;

    const fs::path february = work.path() / "feb";
    ASSERT_EQ(cli({}, "Feb", february).status, 0);
    EXPECT_EQ(pdf_text(february / "E001.pdf").find("27-03-2024"), std::string::npos);
}

// A pay date is saved only as the command line's --date accepts it, for a month and a year,
// each Save with its audit record; an empty date takes the stored one away.
TEST_F(EPayslips, APayDateIsSavedOnlyWhenItIsADateOfAMonthWithItsAuditRecord) {
    const auto records = [] {
        return test::scalar("select count(*) from audit_log where action = 'Pay Run / Pay date'");
    };
    struct Case {
        const char *month, *year, *date, *refusal;
    };
    const Case refused[] = {
        {"Mar", "2024", "31-02-2024", "is not a date as DD-MM-YYYY"},
        {"Mar", "2024", "2024-03-27", "is not a date as DD-MM-YYYY"},
        {"Mar", "2024", "7-3-2024", "is not a date as DD-MM-YYYY"},
        {"Select", "2024", "27-03-2024", "Choose a month"},
        {"Mar", "24", "27-03-2024", "four digits"},
    };
    auto db = open_db();
    for (const Case& c : refused) {
        const auto r = epayslips::save_pay_date(db, Session{"clerk"}, c.month, c.year, c.date);
        ASSERT_TRUE(r) << c.date;
        EXPECT_NE(r->find(c.refusal), std::string::npos) << *r;
    }
    EXPECT_EQ(test::scalar("select count(*) from payrun_pay_date"), "0");
    EXPECT_EQ(records(), "0");
    // Each --date the command line refuses, the Save refuses too.
    for (const Case& c : refused)
        if (std::string(c.refusal).find("DD-MM") != std::string::npos) {
            EXPECT_EQ(cli({"--date", c.date}).status, 2) << c.date;
        }

    ASSERT_FALSE(epayslips::save_pay_date(db, Session{"clerk"}, "Bonus", "2024", "15-12-2024"));
    ASSERT_FALSE(epayslips::save_pay_date(db, Session{"clerk"}, "Bonus", "2024", "16-12-2024"));
    EXPECT_EQ(epayslips::stored_pay_date(db, "bonus", "2024"), "16-12-2024");
    EXPECT_EQ(records(), "2");
    EXPECT_NE(
        test::scalar("select changes from audit_log order by id desc limit 1").find("15-12-2024"),
        std::string::npos);
    ASSERT_FALSE(epayslips::save_pay_date(db, Session{"clerk"}, "Bonus", "2024", ""));
    EXPECT_EQ(epayslips::stored_pay_date(db, "Bonus", "2024"), "");
    EXPECT_EQ(records(), "3");
}

class Sending : public EPayslips {
protected:
    void settings(const SmtpServer& s, bool with_ca = true) {
        std::ofstream ini(work.path() / "settings.ini", std::ios::app);
        ini << "\n[mail]\nhost=127.0.0.1\nport=" << s.port << "\nuser=payroll\n"
            << "from=payroll@example.com\n";
        if (with_ca)
            ini << "cafile=" << s.cert << "\n";
    }
    void SetUp() override {
        setenv("EMS_SMTP_PASSWORD", "mail-s3cret", 1);
        employee("E001", "aminah@example.com");
        employee("E002", "ravi@example.com");
        employee("E003", "refused@example.com");
        employee("E004", "");
        for (const char* code : {"E001", "E002", "E003", "E004"})
            insert({.code = code, .month = "Mar", .salary = "3000", .itax = "12.5"});
    }
    void TearDown() override {
        unsetenv("EMS_SMTP_PASSWORD");
        EPayslips::TearDown();
    }
    std::string sent_count() {
        return test::scalar("select count(*) from audit_log where action = ?",
                            {"ems-payslips --send"});
    }
    // The recipients of the messages the server holds, in order.
    static std::vector<std::string> recipients(const SmtpServer& server) {
        std::vector<std::string> out;
        for (const auto& m : server.messages())
            out.push_back(m["rcpt"].toArray().at(0).toString().toStdString());
        return out;
    }
    Ran run_options(const payslips::Options& o) {
        std::ostringstream out, err;
        const int status = payslips::run_with(work.path(), "Mar", "2024", outdir, o, out, err);
        return {status, out.str(), err.str()};
    }
};

TEST_F(Sending, EachEmployeeGetsOneMessageWithTheSlipAttachedARefusalIsNamedAndTheRestGo) {
    SmtpServer server({.refuse = {"refused@example.com"}, .drop_after_data_once = {}});
    settings(server);
    const Ran r = cli({"--protect", "--send"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Sent 2, skipped 1, failed 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("E004: no e-mail address"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("E003: 550 5.1.1 <refused@example.com>: mailbox unavailable"),
              std::string::npos)
        << r.out;
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 2u);
    const std::map<std::string, std::string> address = {{"E001", "aminah@example.com"},
                                                        {"E002", "ravi@example.com"}};
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string code = i == 0 ? "E001" : "E002";
        EXPECT_EQ(got[i]["rcpt"].toArray().at(0).toString().toStdString(), address.at(code));
        EXPECT_EQ(got[i]["to"].toString().toStdString(), address.at(code));
        EXPECT_EQ(got[i]["attachments"].toArray().at(0).toString().toStdString(), code + ".pdf");
        EXPECT_EQ(QByteArray::fromBase64(got[i]["attachment"].toString().toLatin1()).toStdString(),
                  test::file_text(outdir / (code + ".pdf")))
            << code << ": the attachment is the slip written, byte for byte";
    }
    // One record per message taken, naming the code, month, year, address and content hash.
    ASSERT_EQ(sent_count(), "2");
    const std::string changes =
        test::scalar("select changes from audit_log where action = ? order by id limit 1",
                     {"ems-payslips --send"});
    for (const char* part :
         {"\"mail\"", "E001", "\"Mar\"", "\"2024\"", "aminah@example.com", "\"sha256\""})
        EXPECT_NE(changes.find(part), std::string::npos) << part << " in " << changes;
    EXPECT_EQ(changes.find("mail-s3cret"), std::string::npos);
}

TEST_F(Sending, ASecondRunSendsNothingAChangedSlipWaitsForResendAndResendSendsAll) {
    SmtpServer server;
    settings(server);
    test::sql("update emp_salary set email = 'e3@example.com' where e_id = 'E003'");
    ASSERT_EQ(cli({"--protect", "--send"}).status, 1); // E004 has no address
    ASSERT_EQ(server.messages().size(), 3u);

    // Another day's run, a new encryption of every file: nothing to send, nothing changed.
    payslips::Options next_day;
    next_day.replace = next_day.protect = next_day.send = true;
    next_day.date = "26-12-2099";
    std::ostringstream o, e;
    payslips::run_with(work.path(), "Mar", "2024", outdir, next_day, o, e);
    const Ran again{0, o.str(), e.str()};
    EXPECT_NE(pdf_text(outdir / "E001.pdf", "900101145678").find("26-12-2099"), std::string::npos);
    EXPECT_NE(again.out.find("Sent 0, skipped 1, failed 0, already sent 3."), std::string::npos)
        << again.out;
    EXPECT_EQ(again.out.find("Changed"), std::string::npos) << again.out;
    EXPECT_EQ(server.messages().size(), 3u);

    // A payslip updated after it was sent is listed, and sent only when asked.
    test::sql("update emp_payroll set itax = '99', net_salary = '2901.00' where e_id = 'E002' and "
              "month = 'Mar'");
    const Ran changed = cli({"--protect", "--send", "--replace"});
    EXPECT_NE(
        changed.out.find("Sent 0, skipped 1, failed 0, already sent 2, changed since sent 1."),
        std::string::npos)
        << changed.out;
    EXPECT_NE(changed.out.find("  E002: changed since it was sent"), std::string::npos);
    EXPECT_EQ(server.messages().size(), 3u);

    const Ran all = cli({"--protect", "--resend", "--replace"});
    EXPECT_NE(all.out.find("Sent 3, skipped 1, failed 0."), std::string::npos) << all.out;
    EXPECT_EQ(server.messages().size(), 6u);
    EXPECT_EQ(sent_count(), "6");
}

// What tells a sent slip from a changed one covers every field the page shows: the bank account
// of the details window, the designation of the payroll row and the company's SSM number.
TEST_F(Sending, ASlipWhoseDetailsChangedSinceItWasSentIsListedAsChanged) {
    SmtpServer server;
    settings(server);
    ASSERT_EQ(cli({"--send"}).status, 1); // E004 has no address
    ASSERT_EQ(server.messages().size(), 3u);
    test::sql("insert into emp_details (e_id, bank, account_no) values ('E001', 'Maybank', "
              "'1140223309')");
    test::sql("update emp_payroll set designation = 'Supervisor' where e_id = 'E002'");
    const Ran changed = cli({"--send", "--replace"});
    EXPECT_NE(
        changed.out.find("Sent 0, skipped 1, failed 0, already sent 1, changed since sent 2."),
        std::string::npos)
        << changed.out;
    test::sql("insert into statutory_employer (id, ssm_no) values (1, '201501012345')");
    const Ran all = cli({"--send", "--replace"});
    EXPECT_NE(all.out.find("changed since sent 3."), std::string::npos) << all.out;
    EXPECT_EQ(server.messages().size(), 3u);
}

TEST_F(Sending, AServerWhoseCertificateIsNotTrustedGetsNothing) {
    SmtpServer server;
    settings(server, /*with_ca=*/false);
    const Ran r = cli({"--send"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sending stopped"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Sent 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("certificate"), std::string::npos) << r.out;
    EXPECT_TRUE(server.messages().empty());
    EXPECT_EQ(sent_count(), "0");
}

TEST_F(Sending, AWrongOrMissingPasswordOrNoAuditTrailSendNothing) {
    SmtpServer server;
    settings(server);
    setenv("EMS_SMTP_PASSWORD", "not-it", 1);
    const Ran wrong = cli({"--send"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("E001: 535"), std::string::npos) << wrong.out << wrong.err;
    EXPECT_NE(wrong.err.find("sending stopped"), std::string::npos) << wrong.err;
    EXPECT_TRUE(server.messages().empty());

    unsetenv("EMS_SMTP_PASSWORD");
    const Ran none = cli({"--send", "--replace"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("EMS_SMTP_PASSWORD"), std::string::npos) << none.err;

    setenv("EMS_SMTP_PASSWORD", "mail-s3cret", 1);
    test::sql("drop table audit_log");
    const Ran no_trail = cli({"--send", "--replace"});
    EXPECT_EQ(no_trail.status, 1);
    EXPECT_NE(no_trail.err.find("ems-setup " + work.path().string() + " --upgrade"),
              std::string::npos)
        << no_trail.err;
    EXPECT_TRUE(server.messages().empty());
}

// The server keeps a message but the connection ends before its reply: the run stops and lists
// it as one that may have been sent; --send never sends it again, --retry-unknown does.
TEST_F(Sending, AMessageTheServerTookWithoutConfirmingIsListedAndNeverSentTwiceUnasked) {
    SmtpServer server({.refuse = {}, .drop_after_data_once = {"ravi@example.com"}});
    settings(server);
    test::sql("update emp_salary set email = 'e3@example.com' where e_id = 'E003'");
    const Ran first = cli({"--send"});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.out.find("may have been sent 1"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("May have been sent:\n  E002: may have been sent: the server took "
                             "the message but did not confirm it"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.err.find("sending stopped"), std::string::npos) << first.err;
    EXPECT_EQ(recipients(server),
              (std::vector<std::string>{"aminah@example.com", "ravi@example.com"}));
    {
        // What others read as sent (the Tools window): E001 only, not the unconfirmed one.
        auto db = open_db();
        const auto sent = payslips::sent_before(db, "Mar", "2024");
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.count("E001"), 1u);
    }

    const Ran second = cli({"--send", "--replace"});
    EXPECT_NE(second.out.find("Sent 1, skipped 1, failed 0, already sent 1, may have been sent 1."),
              std::string::npos)
        << second.out;
    EXPECT_EQ(recipients(server), (std::vector<std::string>{"aminah@example.com",
                                                            "ravi@example.com", "e3@example.com"}));

    const Ran retried = cli({"--send", "--retry-unknown", "--replace"});
    EXPECT_NE(retried.out.find("Sent 1, skipped 1, failed 0, already sent 2."), std::string::npos)
        << retried.out;
    EXPECT_EQ(server.messages().size(), 4u);
    EXPECT_EQ(recipients(server).back(), "ravi@example.com");
    const Ran after = cli({"--send", "--replace"});
    EXPECT_NE(after.out.find("Sent 0, skipped 1, failed 0, already sent 3."), std::string::npos)
        << after.out;
    EXPECT_EQ(server.messages().size(), 4u);
    EXPECT_EQ(sent_count(), "3");
}

// A run stopped between the server's reply and the record of it (killed there): the attempt
// recorded before the transfer makes the next run list the message instead of sending it.
TEST_F(Sending, ARunStoppedBetweenTheReplyAndItsRecordLeavesTheMessageListedNotResent) {
    SmtpServer server;
    settings(server);
    test::sql("update emp_salary set email = 'e3@example.com' where e_id = 'E003'");
    payslips::Options stopped;
    stopped.send = true;
    stopped.after_reply = [](const std::string& code) {
        if (code == "E002")
            throw std::runtime_error("stopped after the reply to E002");
    };
    const Ran first = run_options(stopped);
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find("stopped after the reply to E002"), std::string::npos) << first.err;
    ASSERT_EQ(server.messages().size(), 2u);

    const Ran next = cli({"--send", "--replace"});
    EXPECT_NE(next.out.find("  E002: may have been sent"), std::string::npos) << next.out;
    EXPECT_EQ(recipients(server), (std::vector<std::string>{"aminah@example.com",
                                                            "ravi@example.com", "e3@example.com"}));
    // --resend sends everything again, that one included.
    const Ran all = cli({"--resend", "--replace"});
    EXPECT_NE(all.out.find("Sent 3, skipped 1, failed 0."), std::string::npos) << all.out;
}

// Two sending runs at once: each slip goes once. The second waits for the first's lock and
// then finds every slip already sent.
TEST_F(Sending, TwoRunsAtOnceSendEachSlipOnce) {
    SmtpServer server;
    settings(server);
    test::sql("update emp_salary set email = 'e3@example.com' where e_id = 'E003'");
    for (int i = 5; i <= 12; ++i) {
        const std::string code = "E0" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        employee(code, "p" + std::to_string(i) + "@example.com");
        insert({.code = code, .month = "Mar", .salary = "3000"});
    }
    std::vector<Ran> runs(2);
    std::vector<std::thread> threads;
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&, r] {
            payslips::Options o;
            o.send = true;
            std::ostringstream out, err;
            runs[r].status = payslips::run_with(work.path(), "Mar", "2024",
                                                outdir / std::to_string(r), o, out, err);
            runs[r].out = out.str();
            runs[r].err = err.str();
        });
    for (auto& t : threads)
        t.join();
    std::vector<std::string> got = recipients(server);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got.size(), 11u) << runs[0].out << runs[1].out; // E004 has no address
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "a slip went twice";
    EXPECT_EQ(sent_count(), "11");
    // Between them, every slip: sent by one, already sent for the other.
    const std::string both = runs[0].out + runs[1].out;
    EXPECT_NE(both.find("already sent 11"), std::string::npos) << both;
}

// A code with a line break cannot end the attachment's MIME header: the attachment is named by
// the escaped file name and holds the PDF, byte for byte.
TEST_F(Sending, ALineBreakInACodeStaysInsideTheAttachmentsName) {
    SmtpServer server;
    settings(server);
    test::sql("delete from emp_payroll");
    test::sql("delete from emp_salary");
    const std::string code = "E9\r\nContent-Type: text/plain\r\n\r\nnot your payslip";
    employee(code, "aminah@example.com");
    insert({.code = code, .month = "Mar", .salary = "3000"});
    const Ran r = cli({"--send"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["attachments"].toArray().at(0).toString().toStdString(),
              "E9%0D%0AContent-Type: text%2Fplain%0D%0A%0D%0Anot your payslip.pdf");
    EXPECT_EQ(payslips::attachment_name(code),
              "E9%0D%0AContent-Type: text%2Fplain%0D%0A%0D%0Anot your payslip.pdf");
    EXPECT_EQ(QByteArray::fromBase64(got[0]["attachment"].toString().toLatin1()).toStdString(),
              test::file_text(outdir / payslips::pdf_file_name(code)));
}

// A libcurl call that fails stops the run before that message goes: no part goes out empty,
// nothing is recorded as sent, and the call is named.
TEST_F(Sending, AFailedLibraryCallStopsTheRunBeforeAnythingMoreIsSent) {
    SmtpServer server;
    settings(server);
    test::sql("update emp_salary set email = 'e3@example.com' where e_id = 'E003'");
    struct Case {
        std::string call;
        int nth;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"curl_mime_data", 2, "curl_mime_data"}, // the attachment's bytes
        {"curl_mime_filename", 1, "curl_mime_filename"},
        {"curl_easy_setopt:" + std::to_string(static_cast<int>(CURLOPT_MIMEPOST)), 1,
         "CURLOPT_MIMEPOST"},
        {"curl_global_init", 1, "libcurl could not be started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        test::fail_curl_call(c.call, c.nth);
        const Ran r = cli({"--send", "--replace"});
        test::clear_curl_faults();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("sending stopped"), std::string::npos) << r.err;
        EXPECT_NE((r.out + r.err).find(c.named), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.find("Sent 0,"), std::string::npos) << r.out;
        EXPECT_TRUE(server.messages().empty());
        EXPECT_EQ(sent_count(), "0");
    }
    // Nothing was left half-sent: the next run sends each slip.
    const Ran after = cli({"--send", "--replace"});
    EXPECT_NE(after.out.find("Sent 3, skipped 1, failed 0."), std::string::npos) << after.out;
}

} // namespace

// When the slips reach the disk: each renamed into place whole, the output directory synced
// once for the run after the last rename, and nothing sent or recorded as sent before that.
class SlipsOnDisk : public Sending {
protected:
    void SetUp() override {
        Sending::SetUp();
        observe_directory_syncs([this](const fs::path& dir) {
            if (dir != outdir)
                return 0;
            std::lock_guard<std::mutex> hold(lock);
            events.push_back("synced");
            in_place_at_sync = test::names_in(outdir);
            records_at_sync = test::scalar("select count(*) from audit_log where action like "
                                           "'ems-payslips --send%'");
            return sync_error;
        });
    }
    void TearDown() override {
        observe_directory_syncs({});
        Sending::TearDown();
    }
    payslips::Options options(bool protect, bool send) {
        payslips::Options o;
        o.replace = true;
        o.protect = protect;
        o.send = send;
        o.before_message = [this](const std::string& code, size_t, size_t) {
            std::lock_guard<std::mutex> hold(lock);
            events.push_back("message " + code);
            return true;
        };
        return o;
    }
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<std::string> in_place_at_sync;
    std::string records_at_sync;
    int sync_error = 0; // what the output directory's sync answers
};

TEST_F(SlipsOnDisk, TheDirectoryIsSyncedOnceAfterEverySlipIsInPlaceAndBeforeAnythingIsSent) {
    SmtpServer server;
    settings(server);
    const std::vector<std::string> all = {"E001.pdf", "E002.pdf", "E003.pdf", "E004.pdf"};
    struct Case {
        bool protect, send;
        std::vector<std::string> events;
    };
    // E004 has no address: skipped before its message would go.
    const std::vector<Case> cases = {
        {false, false, {"synced"}},
        {true, false, {"synced"}},
        {true, true, {"synced", "message E001", "message E002", "message E003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.protect ? "protected" : "plain") + (c.send ? ", sent" : ""));
        events.clear();
        in_place_at_sync.clear();
        const Ran r = run_options(options(c.protect, c.send));
        EXPECT_EQ(r.status, c.send ? 1 : 0) << r.out << r.err;
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(in_place_at_sync, all) << "every slip renamed, no temporary file left";
        EXPECT_EQ(records_at_sync, "0");
    }
    EXPECT_EQ(server.messages().size(), 3u);
    EXPECT_EQ(sent_count(), "3");
}

// A slip that cannot be put in place fails the run: the message names the file and how many of
// the others were written (those on the disk, and lasting), and nothing is sent.
TEST_F(SlipsOnDisk, ASlipThatCannotBeWrittenFailsTheRunNamesWhatWasWrittenAndSendsNothing) {
    SmtpServer server;
    settings(server);
    fs::create_directories(outdir / "E002.pdf" / "in the way");
    const Ran r = run_options(options(false, true));
    EXPECT_EQ(r.status, 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m,
                                  std::regex("E002\\.pdf: Is a directory; ([0-9]+) payslips? of "
                                             "the others were written; nothing was sent\n")))
        << r.err;
    size_t pdfs = 0;
    for (const auto& e : fs::directory_iterator(outdir))
        pdfs += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(std::to_string(pdfs), m[1].str());
    EXPECT_EQ(r.out.find("Wrote"), std::string::npos) << r.out;
    EXPECT_EQ(events, std::vector<std::string>{"synced"}) << "what was written is made lasting";
    EXPECT_TRUE(server.messages().empty());
    EXPECT_EQ(sent_count(), "0");
}

// The slips were renamed into place, but the disk failed to keep the renames: the run fails with
// the system's words, sends nothing and does not say "Wrote".
TEST_F(SlipsOnDisk, ADirectorySyncThatFailsFailsTheRunAndSendsNothing) {
    SmtpServer server;
    settings(server);
    sync_error = EIO;
    const Ran r = run_options(options(true, true));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ems-payslips: 4 payslips were written, but " + outdir.string() +
                         ": Input/output error: they may not survive a crash; nothing was sent\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(events, std::vector<std::string>{"synced"});
    EXPECT_TRUE(server.messages().empty());
    EXPECT_EQ(sent_count(), "0");
}
