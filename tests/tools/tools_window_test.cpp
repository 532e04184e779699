// The Tools window as a clerk uses it: backup, check and restore; the check of the data; the
// month's e-payslips made, protected and sent; Cancel where the work can stop cleanly.
#include "app/dashboard.h"
#include "audit_support.h"
#include "backup.h"
#include "check.h"
#include "data/audit.h"
#include "epayslips/pay_date.h"
#include "kit/progress.h"
#include "smtp_server.h"
#include "toolswindow/tools.h"
#include "workdir.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

using namespace ems;
using namespace ems::test;
namespace fs = std::filesystem;

namespace {

// Presses the Cancel of the job's progress dialog, on the window's thread, once the job has
// reached the step it waits in.
class CancelAtStep {
public:
    CancelAtStep() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!reached_ || pressed_)
                return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<kit::ProgressDialog*>(w); d && d->cancel) {
                    d->cancel->click();
                    pressed_ = true;
                }
        });
        timer_.start(5);
    }
    // For the step hook, on the job's thread: holds the job until Cancel was pressed.
    void hold() {
        reached_ = true;
        while (!pressed_)
            std::this_thread::yield();
    }
    bool pressed() const { return pressed_; }

private:
    QTimer timer_;
    std::atomic<bool> reached_{false}, pressed_{false};
};

// Every row of every table, as text, for comparing two databases.
std::map<std::string, std::vector<std::string>> contents(const fs::path& db_file) {
    SQLite::Database db(db_file.string());
    std::map<std::string, std::vector<std::string>> out;
    Records tables = query(db, "select name from sqlite_master where type = 'table' order by name");
    for (size_t t = 0; t < tables.size(); ++t) {
        const std::string name = tables.text(t, 0);
        Records rows = query(db, "select * from \"" + name + "\" order by rowid");
        for (size_t r = 0; r < rows.size(); ++r) {
            std::string line;
            for (int c = 0; c < rows.width(); ++c)
                line += (rows.is_null(r, c) ? "<NULL>" : rows.text(r, c)) + "|";
            out[name].push_back(line);
        }
    }
    return out;
}

std::vector<toolswindow::ResultRow> rows_of(const toolsClass& w) {
    std::vector<toolswindow::ResultRow> out;
    for (int r = 0; r < w.results->rowCount(); ++r)
        out.push_back({w.results->item(r, 0)->text(), w.results->item(r, 1)->text(),
                       w.results->item(r, 2)->text()});
    return out;
}

std::multiset<QString> results_of(const toolsClass& w, const QString& result) {
    std::multiset<QString> out;
    for (const auto& r : rows_of(w))
        if (r.result == result)
            out.insert(r.item);
    return out;
}

class ToolsWindow : public WindowTest {
protected:
    void SetUp() override {
        enable_audit_trail();
        sql("insert into emp_salary (e_id, name) values ('E1', 'Siti')");
        sql("insert into emp_payroll (e_id, name, month, year, basic_salary, net_salary) values "
            "('E1', 'Siti', 'Jan', '2026', '3000', '3000.0')");
        // A trail with rows, so that the archive has a chain head.
        auto db = open_db();
        audit::Action a(db, Session{admin_id}, "Test");
        a.watch("user", "uid = ?", {"clerk"});
        execute(db, "insert into user (uid, name) values ('clerk', 'n')");
        a.commit();
        window = std::make_unique<toolsClass>(nullptr, Session{admin_id});
        window->progress_delay = std::chrono::milliseconds(0);
        window->show();
    }
    void TearDown() override {
        window.reset();
        WindowTest::TearDown();
    }
    // Archives and restores go outside the working directory.
    QTemporaryDir outside;
    fs::path out(const std::string& name) const {
        return fs::path(outside.path().toStdString()) / name;
    }
    std::unique_ptr<toolsClass> window;
};

TEST_F(ToolsWindow, DashboardButtonOpensTheWindow) {
    PMS dashboard(nullptr, Session{admin_id});
    ASSERT_EQ(dashboard.buttons.count("Tools"), 1u);
    EXPECT_EQ(dashboard.buttons["Tools"]->pos(), QPoint(1000, 350));
    dashboard.buttons["Tools"]->click();
    EXPECT_EQ(open_windows("toolsClass").size(), 2u); // the fixture's and the dashboard's
}

TEST_F(ToolsWindow, BackupThenCheckItThenRestoreToANewDirectoryGivesTheSameDatabase) {
    const fs::path archive = out("monthly.zip");
    dialogs->file_names = {QString::fromStdString(archive.string())};
    window->btn_backup->click();
    ASSERT_TRUE(fs::is_regular_file(archive)) << dialogs->last().text.toStdString();
    // The save dialog suggests today's name and starts outside the working directory.
    const FileDialogSpec& save = dialogs->file_dialogs.at(0);
    EXPECT_EQ(save.suggested_name, toolswindow::suggested_backup_name(QDate::currentDate()));
    const fs::path start = fs::weakly_canonical(save.directory.toStdString());
    EXPECT_EQ(
        std::mismatch(work.path().begin(), work.path().end(), start.begin(), start.end()).first ==
            work.path().end(),
        false)
        << start;
    // The head and the seal shown are the archive's own, and Copy copies both.
    const backup::Manifest kept = backup::check_archive(archive);
    ASSERT_FALSE(kept.chain_head.empty());
    EXPECT_EQ(window->txt_head->text().toStdString(), kept.chain_head);
    EXPECT_EQ(window->txt_seal->text().size(), 64);
    window->btn_copy->click();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(window->txt_head->text()));
    EXPECT_TRUE(QApplication::clipboard()->text().contains(window->txt_seal->text()));
    EXPECT_TRUE(dialogs->last().text.contains(window->txt_head->text()));
    EXPECT_TRUE(dialogs->last().text.contains("Keep the chain head"));

    dialogs->file_names = {QString::fromStdString(archive.string())};
    window->btn_check_backup->click();
    EXPECT_EQ(results_of(*window, "sound").size(), 1u);
    EXPECT_EQ(dialogs->last().title, title_success);

    const fs::path restored = out("restored");
    dialogs->file_names = {QString::fromStdString(archive.string()),
                           QString::fromStdString(restored.string())};
    dialogs->answers = {true};
    window->btn_restore->click();
    ASSERT_TRUE(fs::is_regular_file(restored / "ems.db")) << dialogs->texts().back().toStdString();
    // The restore's own record is the one row the restored trail has beyond the original.
    auto original = contents(work.path() / "ems.db");
    auto copy = contents(restored / "ems.db");
    ASSERT_EQ(copy["audit_log"].size(), original["audit_log"].size() + 1);
    copy["audit_log"].pop_back();
    EXPECT_EQ(copy, original);
    // A second copy of the program starts there; this one stays where it is.
    ASSERT_EQ(dialogs->launches.size(), 1u);
    EXPECT_EQ(dialogs->launches[0].directory.toStdString(), restored.string());
    EXPECT_EQ(dialogs->launches[0].program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(fs::current_path(), work.path());
    EXPECT_EQ(window->workdir(), work.path());
}

TEST_F(ToolsWindow, ADamagedArchiveAndARestoreOverTheWorkingDirectoryAreRefused) {
    const fs::path archive = out("damaged.zip");
    std::ofstream(archive) << "not a zip";
    dialogs->file_names = {QString::fromStdString(archive.string())};
    window->btn_check_backup->click();
    EXPECT_EQ(results_of(*window, "damaged").size(), 1u);
    EXPECT_EQ(dialogs->last().title, title_error);

    // An archive inside the working directory is refused, and none is left there.
    const auto inside_before = names_in(work.path());
    dialogs->file_names = {QString::fromStdString((work.path() / "inside.zip").string())};
    window->btn_backup->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_EQ(names_in(work.path()), inside_before);
    EXPECT_TRUE(window->txt_head->text().isEmpty());

    dialogs->file_names = {QString::fromStdString(out("good.zip").string())};
    window->btn_backup->click();
    const auto before = contents(work.path() / "ems.db");
    dialogs->file_names = {QString::fromStdString(out("good.zip").string()),
                           QString::fromStdString(work.path().string())};
    window->btn_restore->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_TRUE(dialogs->launches.empty());
    EXPECT_EQ(contents(work.path() / "ems.db"), before);
}

TEST_F(ToolsWindow, CancelDuringABackupLeavesNoArchiveNorStagingFile) {
    for (const char* step : {"snapshot taken", "archive written"}) {
        SCOPED_TRACE(step);
        const fs::path dir = out(std::string("cancel-") + (step[0] == 's' ? "1" : "2"));
        fs::create_directories(dir);
        CancelAtStep cancel;
        window->step_hook = [&](const std::string& s) {
            if (s == step)
                cancel.hold();
        };
        dialogs->file_names = {QString::fromStdString((dir / "b.zip").string())};
        window->btn_backup->click();
        EXPECT_TRUE(cancel.pressed());
        EXPECT_EQ(names_in(dir), std::vector<std::string>{});
        EXPECT_EQ(results_of(*window, "cancelled").size(), 1u);
        EXPECT_TRUE(window->txt_head->text().isEmpty());
    }
}

TEST_F(ToolsWindow, CancelDuringARestoreLeavesNoDirectory) {
    dialogs->file_names = {QString::fromStdString(out("a.zip").string())};
    window->btn_backup->click();
    CancelAtStep cancel;
    window->step_hook = [&](const std::string& s) {
        if (s == "file staged")
            cancel.hold();
    };
    dialogs->file_names = {QString::fromStdString(out("a.zip").string()),
                           QString::fromStdString(out("new").string())};
    window->btn_restore->click();
    EXPECT_TRUE(cancel.pressed());
    EXPECT_EQ(names_in(outside.path().toStdString()), std::vector<std::string>{"a.zip"});
    EXPECT_TRUE(dialogs->launches.empty());
}

TEST_F(ToolsWindow, CheckTheDataListsABrokenChainAndAHeadItNoLongerPassesThrough) {
    window->btn_check_data->click();
    EXPECT_TRUE(results_of(*window, "to look into").empty());
    EXPECT_EQ(results_of(*window, "sound").size(), 1u);
    const std::string head = log_rows().back().chain;

    sql("drop trigger audit_log_no_update");
    sql("update audit_log set action = 'Tesu' where id = 1");
    enable_audit_trail(); // the trigger made again: the check shows the changed row alone
    window->var_since->setText(QString::fromStdString("  " + head + "  "));
    window->btn_check_data->click();
    const auto rows = rows_of(*window);
    std::vector<QString> findings;
    for (const auto& r : rows)
        if (r.item == "finding")
            findings.push_back(r.detail);
    // The same findings as the command line's, with the head pasted.
    const check::Report expected = check::check_directory(work.path().string(), head);
    ASSERT_FALSE(expected.findings.empty());
    ASSERT_EQ(findings.size(), expected.findings.size());
    for (size_t i = 0; i < findings.size(); ++i)
        EXPECT_EQ(findings[i].toStdString(), expected.findings[i]);
    EXPECT_TRUE(findings[0].contains("audit_log row 1: the chain breaks there"))
        << findings[0].toStdString();
    EXPECT_EQ(dialogs->last().title, title_error);
}

TEST_F(ToolsWindow, SendingWithoutMailSettingsSaysWhyAndWritesNothing) {
    EXPECT_TRUE(window->lbl_mail->text().startsWith("Mail cannot go: "))
        << window->lbl_mail->text().toStdString();
    EXPECT_TRUE(window->lbl_mail->text().contains("mail/host"));
    window->var_month->setCurrentText("Jan");
    window->var_year->setText("2026");
    const fs::path folder = out("slips");
    window->var_folder->setText(QString::fromStdString(folder.string()));
    window->btn_send->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_TRUE(dialogs->last().text.contains("mail/host")) << dialogs->last().text.toStdString();
    EXPECT_FALSE(fs::exists(folder));
    // Make needs no mail: the month's one slip is written.
    window->btn_make->click();
    EXPECT_EQ(results_of(*window, "written"), std::multiset<QString>{"E1"});
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"E1.pdf"});
}

// The guide's first month (Jan 2026, R001, R002 and R004), prepared by the screenshot tool, with
// the addresses the guide's sending example has.
class SampleMonth : public WindowTest {
protected:
    void SetUp() override {
        sample = work.path() / "sample";
        const Ran made =
            program(EMS_SCREENS_BINARY, {"--workdir", QString::fromStdString(sample.string())});
        ASSERT_EQ(made.status, 0) << made.out;
        fs::current_path(sample);
        for (const char* code : {"R001", "R002", "R003", "R004"})
            sql("update emp_salary set email = ? where e_id = ?",
                {QString(code).toLower().toStdString() + "@example.com", code});
    }
    void TearDown() override {
        window.reset();
        fs::current_path(work.path());
        WindowTest::TearDown();
    }
    void open(const SmtpServer& server) {
        std::ofstream ini(sample / "settings.ini", std::ios::app);
        ini << "\n[mail]\nhost=127.0.0.1\nport=" << server.port
            << "\nuser=payroll\nfrom=payroll@example.com\ncafile=" << server.cert << "\n";
        ini.close();
        window = std::make_unique<toolsClass>(nullptr, Session{"admin"});
        window->progress_delay = std::chrono::milliseconds(0);
        window->show();
        window->var_month->setCurrentText("Jan");
        window->var_year->setText("2026");
        window->var_folder->setText(QString::fromStdString(folder.string()));
    }
    QCheckBox* option(const QString& label) {
        for (size_t i = 0; i < toolswindow::payslip_options().size(); ++i)
            if (toolswindow::payslip_options()[i].label.startsWith(label))
                return qobject_cast<QCheckBox*>(window->option_controls[i]);
        return nullptr;
    }
    std::string sent_records() {
        return scalar("select count(*) from audit_log where action = ?", {"ems-payslips --send"});
    }
    fs::path sample;
    fs::path folder = work.path() / "payslips-2026-01";
    std::unique_ptr<toolsClass> window;
};

TEST_F(SampleMonth, MadeProtectedAndSentTheListMatchesWhatTheServerReceived) {
    SmtpServer server({.refuse = {"r004@example.com"}, .drop_after_data_once = {}});
    open(server);
    EXPECT_TRUE(window->lbl_mail->text().contains("127.0.0.1:" + QString::number(server.port)));
    EXPECT_TRUE(window->lbl_mail->text().contains("signed in as payroll"));

    // Made first, protected: one file per payroll row, each listed by its employee.
    option("Protect")->setChecked(true);
    window->btn_make->click();
    EXPECT_EQ(results_of(*window, "written"), (std::multiset<QString>{"R001", "R002", "R004"}));
    EXPECT_TRUE(server.messages().empty());

    // Without the password nothing goes; it is asked for in the window each time.
    option("Replace")->setChecked(true);
    window->btn_send->click();
    EXPECT_EQ(dialogs->last().title, title_error);
    EXPECT_TRUE(server.messages().empty());

    window->var_password->setText("mail-s3cret");
    window->btn_send->click();
    EXPECT_TRUE(window->var_password->text().isEmpty()) << "the password is not kept";
    EXPECT_EQ(test::names_in(folder),
              (std::vector<std::string>{"R001.pdf", "R002.pdf", "R004.pdf"}));
    // Protected: no text without the password.
    EXPECT_EQ(program("pdftotext", {QString::fromStdString((folder / "R001.pdf").string()), "-"})
                      .status == 0,
              false);

    // Each row listed "sent" is a message the server took, to that employee, with that file.
    const auto got = server.messages();
    std::multiset<QString> received;
    for (const auto& m : got) {
        const QString to = m["rcpt"].toArray().at(0).toString();
        received.insert(to.section('@', 0, 0).toUpper());
        EXPECT_EQ(m["attachments"].toArray().at(0).toString(),
                  to.section('@', 0, 0).toUpper() + ".pdf");
    }
    EXPECT_EQ(results_of(*window, "sent"), received);
    EXPECT_EQ(received, (std::multiset<QString>{"R001", "R002"}));
    const auto refused = results_of(*window, "refused");
    ASSERT_EQ(refused, std::multiset<QString>{"R004"});
    for (const auto& r : rows_of(*window)) {
        if (r.item == "R004") {
            EXPECT_TRUE(r.detail.contains("550")) << r.detail.toStdString();
        }
    }
    EXPECT_EQ(sent_records(), "2");
    EXPECT_EQ(test::file_text(sample / "settings.ini").find("mail-s3cret"), std::string::npos);

    // The next Send says first what went already; declined, nothing is made or sent.
    window->var_password->setText("mail-s3cret");
    dialogs->answers = {false};
    window->btn_send->click();
    const QString asked = dialogs->last().text;
    EXPECT_TRUE(asked.contains("Already sent for Jan 2026: R001, R002")) << asked.toStdString();
    EXPECT_EQ(server.messages().size(), 2u);

    // A slip changed since it went waits for Resend; Resend sends every slip again.
    // (Its figures still come to its stored net, or it would get no slip at all.)
    sql("update emp_payroll set overtime = '10', net_salary = '3775.35' where e_id = 'R001' and "
        "month = 'Jan'");
    window->var_password->setText("mail-s3cret");
    dialogs->answers = {true};
    window->btn_send->click();
    EXPECT_EQ(server.messages().size(), 2u);
    EXPECT_EQ(results_of(*window, "already sent"), std::multiset<QString>{"R002"});
    for (const auto& r : rows_of(*window)) {
        if (r.item == "R001") {
            EXPECT_EQ(r.result, "not sent");
            EXPECT_TRUE(r.detail.contains("Resend sends it again")) << r.detail.toStdString();
        }
    }
    window->var_password->setText("mail-s3cret");
    dialogs->answers = {true};
    window->btn_resend->click();
    EXPECT_TRUE(
        dialogs->shown.at(dialogs->shown.size() - 2).text.contains("Resend sends these again"));
    EXPECT_EQ(server.messages().size(), 4u);
    EXPECT_EQ(results_of(*window, "sent"), (std::multiset<QString>{"R001", "R002"}));
    EXPECT_EQ(sent_records(), "4");
}

// Each option of ems-payslips has its control: ticked, the working pages follow each slip.
TEST_F(SampleMonth, WorkingPagesFollowEachSlipWhenTicked) {
    SmtpServer server({.refuse = {}, .drop_after_data_once = {}});
    open(server);
    QCheckBox* working = option("Working pages");
    ASSERT_NE(working, nullptr);
    working->setChecked(true);
    window->btn_make->click();
    EXPECT_EQ(results_of(*window, "written"), (std::multiset<QString>{"R001", "R002", "R004"}));
    const test::Ran info =
        test::program("pdfinfo", {QString::fromStdString((folder / "R001.pdf").string())});
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_FALSE(std::regex_search(info.out, std::regex("Pages: +1\n"))) << info.out;
}

TEST_F(SampleMonth, CancelDuringSendingStopsBeforeTheNextMessageWithEveryOneThatWentRecorded) {
    SmtpServer server;
    open(server);
    CancelAtStep cancel;
    window->step_hook = [&](const std::string& s) {
        if (s == "sending R002")
            cancel.hold();
    };
    window->var_password->setText("mail-s3cret");
    window->btn_send->click();
    EXPECT_TRUE(cancel.pressed());
    ASSERT_EQ(server.messages().size(), 1u);
    EXPECT_EQ(server.messages()[0]["rcpt"].toArray().at(0).toString(), "r001@example.com");
    EXPECT_EQ(sent_records(), "1");
    EXPECT_EQ(results_of(*window, "sent"), std::multiset<QString>{"R001"});
    EXPECT_EQ(results_of(*window, "refused"), (std::multiset<QString>{"R002", "R004"}));
    EXPECT_EQ(results_of(*window, "stopped").size(), 1u);

    // The next Send takes it up: only the two that did not go.
    window->step_hook = {};
    window->var_password->setText("mail-s3cret");
    option("Replace")->setChecked(true);
    dialogs->answers = {true};
    window->btn_send->click();
    EXPECT_EQ(server.messages().size(), 3u);
    EXPECT_EQ(results_of(*window, "already sent"), std::multiset<QString>{"R001"});
    EXPECT_EQ(sent_records(), "3");
}

// A message the server kept without confirming is a row of its own, never sent again by Send
// until the retry is ticked; the payment list goes into the same folder and the slips print the
// pay date the Pay Run stored for the month.
TEST_F(SampleMonth, MayHaveBeenSentIsListedApartTheRetrySendsItAndThePaymentListFollows) {
    SmtpServer server({.refuse = {}, .drop_after_data_once = {"r002@example.com"}});
    {
        auto db = open_db();
        ASSERT_FALSE(epayslips::save_pay_date(db, Session{"clerk"}, "Jan", "2026", "30-01-2026"));
    }
    // The sample's R002 without a bank account: the list names it to mend.
    sql("delete from emp_details where e_id = 'R002'");
    open(server);
    QLineEdit* date = nullptr;
    for (size_t i = 0; i < toolswindow::payslip_options().size(); ++i)
        if (toolswindow::payslip_options()[i].pay_date)
            date = qobject_cast<QLineEdit*>(window->option_controls[i]);
    ASSERT_TRUE(date);
    EXPECT_TRUE(date->placeholderText().startsWith("30-01-2026"))
        << date->placeholderText().toStdString();

    option("Payment list")->setChecked(true);
    window->var_password->setText("mail-s3cret");
    window->btn_send->click();
    EXPECT_EQ(results_of(*window, "sent"), std::multiset<QString>{"R001"});
    EXPECT_EQ(results_of(*window, "may have been sent"), std::multiset<QString>{"R002"});
    EXPECT_EQ(dialogs->last().title, title_error) << "a message that may have gone is no success";
    EXPECT_TRUE(dialogs->last().text.contains("may have been sent 1"))
        << dialogs->last().text.toStdString();
    const auto text =
        program("pdftotext", {QString::fromStdString((folder / "R001.pdf").string()), "-"});
    EXPECT_NE(text.out.find("30-01-2026"), std::string::npos) << text.out;
    EXPECT_EQ(results_of(*window, "written").count("payment list"), 1u);
    EXPECT_TRUE(results_of(*window, "not in the payment list").count("R002"));
    EXPECT_TRUE(fs::exists(folder / "payment_list_Jan_2026.csv"));
    EXPECT_TRUE(fs::exists(folder / "payment_list_Jan_2026.xlsx"));
    const size_t received = server.messages().size();

    // Send alone leaves it; with the retry ticked it goes again.
    option("Replace")->setChecked(true);
    option("Payment list")->setChecked(false);
    window->var_password->setText("mail-s3cret");
    dialogs->answers = {true};
    window->btn_send->click();
    EXPECT_EQ(results_of(*window, "may have been sent"), std::multiset<QString>{"R002"});
    const size_t after_send = server.messages().size();
    EXPECT_EQ(results_of(*window, "sent").count("R002"), 0u);
    option("Retry")->setChecked(true);
    window->var_password->setText("mail-s3cret");
    dialogs->answers = {true};
    window->btn_send->click();
    EXPECT_EQ(results_of(*window, "sent"), std::multiset<QString>{"R002"});
    EXPECT_EQ(server.messages().size(), after_send + 1);
    EXPECT_GE(after_send, received);
}

// qpdf and libcurl (and all libcurl brings) are loaded when the e-payslips first need them, not
// at every start of the program; the command-line tool links them.
TEST(ToolsLibraries, TheProgramStartsWithoutTheEPayslipLibraries) {
    const auto needed = [](const QString& binary) {
        const Ran r = program("readelf", {"-d", binary});
        EXPECT_EQ(r.status, 0) << r.out;
        return QString::fromStdString(r.out);
    };
    const QString program_needs = needed(ORVALIS_BINARY);
    ASSERT_TRUE(program_needs.contains("(NEEDED)")) << program_needs.toStdString();
    for (const char* lib : {"libqpdf", "libcurl"}) {
        EXPECT_FALSE(program_needs.contains(lib)) << lib;
        EXPECT_TRUE(needed(EMS_PAYSLIPS_BINARY).contains(lib)) << lib;
    }
}

TEST(ToolsJobs, TheBackupDialogStartsOutsideTheWorkingDirectory) {
    struct Case {
        fs::path workdir, home, start;
    };
    const Case cases[] = {
        {"/srv/payroll", "/home/clerk", "/home/clerk"},
        {"/home/clerk/payroll", "/home/clerk", "/home/clerk"},
        {"/home/clerk", "/home/clerk", "/home"},
        {"/home/clerk", "/home/clerk/inner", "/home"},
        {"/srv/payroll", "", "/srv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolswindow::backup_start_directory(c.workdir, c.home), c.start)
            << c.workdir << " " << c.home;
    EXPECT_EQ(toolswindow::suggested_backup_name(QDate(2026, 2, 3)), "orvalis-2026-02-03.zip");
}

} // namespace
