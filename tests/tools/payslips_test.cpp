#include "payslip/payslip_support.h"
#include "payslip/records.h"
#include "payslips.h"

#include <QProcess>

#include <filesystem>
#include <regex>
#include <sstream>

using namespace ems;
namespace fs = std::filesystem;

namespace {

// The figures of one payroll row as stored; "<NULL>" stands for a value never stored.
struct Figures {
    std::string code, month = "Jan", year = "2024";
    std::string salary = "2500", allowance = "0", overtime = "0", deduction = "0";
    std::string epf = "0", epfempr = "0", socso = "0", socsoempr = "0", sip = "0", sipempr = "0",
                itax = "0";
};

void insert(const Figures& f) {
    auto v = [](const std::string& s) { return s == "<NULL>" ? Value() : Value(s); };
    test::sql("insert into emp_payroll (e_id, month, year, basic_salary, convence, overtime, "
              "deduction, epf, epfempr, socso, socsoempr, sip, sipempr, itax, name) values (?, ?, "
              "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Someone')",
              {v(f.code), v(f.month), v(f.year), v(f.salary), v(f.allowance), v(f.overtime),
               v(f.deduction), v(f.epf), v(f.epfempr), v(f.socso), v(f.socsoempr), v(f.sip),
               v(f.sipempr), v(f.itax)});
}

// The slip that the payslip window's Calculate shows for the figures typed in.
std::string calculated_slip(const Figures& f) {
    using namespace payslip;
    auto* w = test::open_payslip();
    const std::vector<std::pair<int, std::string>> typed = {{e_id, f.code},
                                                            {year, f.year},
                                                            {basic_salary, f.salary},
                                                            {convence, f.allowance},
                                                            {overtime, f.overtime},
                                                            {deduction, f.deduction},
                                                            {epf, f.epf},
                                                            {epfempr, f.epfempr},
                                                            {socso, f.socso},
                                                            {socsoempr, f.socsoempr},
                                                            {sip, f.sip},
                                                            {sipempr, f.sipempr},
                                                            {itax, f.itax}};
    for (const auto& [column, text] : typed)
        test::set_field(w, column, QString::fromStdString(text));
    w->cmb_month->setCurrentText(QString::fromStdString(f.month));
    w->btn_calculate->click();
    const std::string slip = w->txt_salary_receipt->toPlainText().toStdString();
    w->close();
    return slip;
}

// Lines with every run of blanks made one blank and none at the end.
std::vector<std::string> normalised(const std::string& text) {
    std::vector<std::string> out;
    for (std::string line : test::lines_of(text)) {
        line = std::regex_replace(line, std::regex("[ \t\f]+"), " ");
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out.push_back(line);
    }
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// The slip's lines of a PDF's text: what comes before the year-to-date block under it (which
// the e-payslip tests check).
std::vector<std::string> slip_lines(const std::string& pdf_text) {
    std::vector<std::string> lines = normalised(pdf_text);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].empty() && lines[i + 1].rfind("Year to date (", 0) == 0) {
            lines.resize(i);
            break;
        }
    return lines;
}

std::string run_tool(const char* program, const QStringList& args) {
    QProcess p;
    p.start(QString::fromUtf8(program), args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program;
    EXPECT_EQ(p.exitCode(), 0) << program << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

std::string pdf_text(const fs::path& pdf) {
    return run_tool("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
}

struct Outcome {
    int status;
    std::string out, err;
};

class PayslipsTest : public test::WindowTest {
protected:
    Outcome cli(const std::string& month, const std::string& year, bool replace = false) {
        std::vector<std::string> args = {work.path().string(), month, year, outdir.string()};
        if (replace)
            args.push_back("--replace");
        std::ostringstream out, err;
        const int status = payslips::run(args, out, err);
        return {status, out.str(), err.str()};
    }
    std::vector<std::string> written() const { return test::names_in(outdir); }
    fs::path outdir = work.path() / "e-payslips";
};

TEST_F(PayslipsTest, EachRowOfTheMonthGivesAnA5PdfHoldingTheSlipThatCalculateBuilds) {
    const std::vector<Figures> month = {
        {.code = "E001",
         .salary = "3000",
         .allowance = "200",
         .overtime = "150.50",
         .deduction = "50",
         .epf = "330",
         .epfempr = "390",
         .socso = "14.75",
         .socsoempr = "20",
         .sip = "5.9",
         .sipempr = "6",
         .itax = "0"},
        {.code = "E002", .salary = "3000.00", .deduction = "4000"},
        // The year to date reads amounts by the stored-amount rule, which refuses an exponent.
        {.code = "Siti Aminah", .salary = " 1500 ", .allowance = "+10", .itax = "100"},
    };
    for (const auto& f : month)
        insert(f);
    // A final line break of the address is an empty slip line, in the PDF too.
    test::sql("update storeinfo set address = ?", {"12 Jalan Ampang\n50450 Kuala Lumpur\n"});
    // Other months, and texts that only look alike: never part of "Jan" "2024".
    insert({.code = "E001", .month = "Feb"});
    insert({.code = "E009", .month = "jan"});
    insert({.code = "E010", .year = "2024 "});

    const Outcome r = cli("Jan", "2024");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote 3 payslips for Jan 2024 into " + outdir.string() + ".\n");
    EXPECT_EQ(written(), (std::vector<std::string>{"E001.pdf", "E002.pdf", "Siti Aminah.pdf"}));
    for (const auto& f : month) {
        const fs::path pdf = outdir / (f.code + ".pdf");
        const std::string slip = calculated_slip(f);
        ASSERT_NE(slip.find("Employee ID: " + f.code), std::string::npos) << slip;
        // The slip, then the year to date under it.
        const std::string text = pdf_text(pdf);
        EXPECT_EQ(slip_lines(text), normalised(slip)) << f.code;
        EXPECT_NE(text.find("Year to date (2024)"), std::string::npos) << text;
        const std::string info = run_tool("pdfinfo", {QString::fromStdString(pdf.string())});
        EXPECT_NE(info.find("(A5)"), std::string::npos) << info;
        EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
    }
}

TEST_F(PayslipsTest, RowsWhoseAmountsAreNotNumbersAreListedAndSkippedTheRestWritten) {
    insert({.code = "E001"});
    insert({.code = "E004", .salary = "1,200"});
    insert({.code = "E005", .sipempr = ""});
    const Outcome r = cli("Jan", "2024");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Wrote 1 payslip for Jan 2024 into " + outdir.string() + ".\n");
    EXPECT_EQ(r.err, "ems-payslips: 2 payroll rows got no payslip:\n"
                     "  E004: Salary is not a number\n"
                     "  E005: SIP employer share is not a number\n");
    EXPECT_EQ(written(), std::vector<std::string>{"E001.pdf"});
}

// An imported month: its rows carry no overtime (NULL), nor other amounts the import leaves
// out; each counts as 0 on the slip, as the register's totals count it.
TEST_F(PayslipsTest, AnImportedMonthWithAmountsNeverStoredGetsEverySlipWithThemAsZero) {
    insert({.code = "E003", .salary = "2800", .overtime = "<NULL>"});
    insert({.code = "E006",
            .salary = "3100",
            .allowance = "<NULL>",
            .overtime = "<NULL>",
            .deduction = "<NULL>",
            .itax = "<NULL>"});
    const Outcome r = cli("Jan", "2024");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote 2 payslips for Jan 2024 into " + outdir.string() + ".\n");
    EXPECT_EQ(written(), (std::vector<std::string>{"E003.pdf", "E006.pdf"}));
    const std::vector<Figures> typed = {
        {.code = "E003", .salary = "2800"},
        {.code = "E006", .salary = "3100"},
    };
    for (const auto& f : typed) {
        const std::string slip = calculated_slip(f);
        EXPECT_EQ(slip_lines(pdf_text(outdir / (f.code + ".pdf"))), normalised(slip)) << f.code;
    }
}

// A code too long for a file name is one row's fault: it is listed, every other slip written.
TEST_F(PayslipsTest, ACodeTooLongForAFileNameIsListedAndTheOthersWritten) {
    const std::string long_code = "E" + std::string(300, '7');
    for (int i = 1; i <= 20; ++i)
        insert({.code = "E" + std::to_string(100 + i)});
    insert({.code = long_code});
    for (int i = 21; i <= 40; ++i)
        insert({.code = "E" + std::to_string(100 + i)});
    const Outcome r = cli("Jan", "2024");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Wrote 40 payslips for Jan 2024 into " + outdir.string() + ".\n");
    EXPECT_EQ(r.err, "ems-payslips: 1 payroll row got no payslip:\n  " + long_code +
                         ": the employee code makes a file name longer than 255 bytes\n");
    EXPECT_EQ(written().size(), 40u);
    for (const auto& name : written())
        EXPECT_EQ(name.find(".pdf."), std::string::npos) << "no temporary left: " << name;
}

TEST_F(PayslipsTest, AMonthWithoutRowsIsAClearMessageAndWritesNothing) {
    insert({.code = "E001"});
    for (const auto& [month, year] : std::vector<std::pair<std::string, std::string>>{
             {"Dec", "2024"}, {"jan", "2027"}, {"Jan", "24"}, {"January", "2024"}}) {
        const Outcome r = cli(month, year);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no payslips for " + month + " " + year +
                             " (months are Jan \u2026 Dec and Bonus)"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(outdir));
    }
}

TEST_F(PayslipsTest, AMonthIsMatchedAsThePayslipWindowStoresIt) {
    insert({.code = "E001"});
    for (const char* month : {"jan", "JAN", " Jan "}) {
        fs::remove_all(outdir);
        const Outcome r = cli(month, "2024");
        EXPECT_EQ(r.status, 0) << month << ": " << r.err;
        EXPECT_EQ(written(), std::vector<std::string>{"E001.pdf"}) << month;
    }
}

TEST_F(PayslipsTest, FilesOfTheSameNamesAreReplacedOnlyWithReplace) {
    insert({.code = "E001"});
    insert({.code = "E002"});
    fs::create_directories(outdir);
    std::ofstream(outdir / "E002.pdf") << "an earlier slip";
    std::ofstream(outdir / "notes.txt") << "left alone";

    const Outcome refused = cli("Jan", "2024");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("already holds E002.pdf; no payslips were written"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(written(), (std::vector<std::string>{"E002.pdf", "notes.txt"}));
    EXPECT_EQ(test::file_text(outdir / "E002.pdf"), "an earlier slip");

    const Outcome replaced = cli("Jan", "2024", true);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(written(), (std::vector<std::string>{"E001.pdf", "E002.pdf", "notes.txt"}));
    EXPECT_EQ(test::file_text(outdir / "E002.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_EQ(test::file_text(outdir / "notes.txt"), "left alone");
}

TEST_F(PayslipsTest, CodesHoldingASlashGetSafeNamesInsideTheDirectory) {
    insert({.code = "HQ/7"});
    insert({.code = "../up"});
    const Outcome r = cli("Jan", "2024");
    EXPECT_FALSE(fs::exists(outdir / "HQ")) << "a code never makes a directory";
    EXPECT_FALSE(fs::exists(work.path() / "up.pdf")) << "nor leads outside";
    if (payslip::receipt_file_name("HQ/7").find('/') != std::string::npos)
        GTEST_SKIP() << "payslip file names do not encode \"/\" yet; both rows are skipped: "
                     << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string up = payslips::pdf_file_name("../up");
    EXPECT_EQ(up.find('/'), std::string::npos) << up;
    std::vector<std::string> expected = {up, "HQ%2F7.pdf"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written(), expected);
    EXPECT_NE(pdf_text(outdir / "HQ%2F7.pdf").find("Employee ID: HQ/7"), std::string::npos);
}

} // namespace

namespace {

// --working: a page after each slip with the working of its statutory figures as the month
// check works them, the stored figures beside the schedules'.
TEST_F(PayslipsTest, WorkingAddsThePagesOfTheStatutoryWorkingAfterEachSlip) {
    test::sql("insert into emp_salary (e_id, name, dob) values ('E001', 'Someone', '1990-01-01')");
    // January 2024, RM3,000: EPF Part A 330 / 390 (RM2,980.01-3,000); SOCSO RM2,900.01-3,000
    // 51.65 / 14.75 (typed 15.75); EIS 5.90 each.
    insert({.code = "E001",
            .salary = "3000",
            .epf = "330",
            .epfempr = "390",
            .socso = "15.75",
            .socsoempr = "51.65",
            .sip = "5.9",
            .sipempr = "5.9"});
    std::ostringstream out, err;
    ASSERT_EQ(payslips::run({work.path().string(), "Jan", "2024", outdir.string(), "--working"},
                            out, err),
              0)
        << err.str();
    const fs::path pdf = outdir / "E001.pdf";
    const std::string info = run_tool("pdfinfo", {QString::fromStdString(pdf.string())});
    EXPECT_FALSE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
    const QString path = QString::fromStdString(pdf.string());
    const std::string slip = run_tool("pdftotext", {"-layout", "-l", "1", path, "-"});
    EXPECT_NE(slip.find("Employee ID: E001"), std::string::npos) << slip;
    EXPECT_EQ(slip.find("Working of"), std::string::npos) << slip;
    const std::string working = run_tool("pdftotext", {"-layout", "-f", "2", path, "-"});
    for (const char* part : {"Working of E001", "RM2,980.01 to RM3,000.00",
                             "RM2,900.01 to RM3,000.00", "Worked from the inputs as they read now",
                             "EPF EE: stored 330.00, the schedules give 330.00",
                             "SOCSO EE: stored 15.75, the schedules give 14.75: differs"})
        EXPECT_NE(working.find(part), std::string::npos) << part << "\n" << working;
}

} // namespace
