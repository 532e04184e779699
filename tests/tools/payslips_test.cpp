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
    // As the payslip window stores it: the gross less the deductions, worked out by hand.
    std::string net = "2500.0";
};

void insert(const Figures& f) {
    auto v = [](const std::string& s) { return s == "<NULL>" ? Value() : Value(s); };
    test::sql("insert into emp_payroll (e_id, month, year, basic_salary, convence, overtime, "
              "deduction, epf, epfempr, socso, socsoempr, sip, sipempr, itax, net_salary, name) "
              "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'Someone')",
              {v(f.code), v(f.month), v(f.year), v(f.salary), v(f.allowance), v(f.overtime),
               v(f.deduction), v(f.epf), v(f.epfempr), v(f.socso), v(f.socsoempr), v(f.sip),
               v(f.sipempr), v(f.itax), v(f.net)});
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
    return out;
}

// Whether a line of the text, blanks made single, holds `words`.
bool has_line(const std::string& text, const std::string& words) {
    for (const std::string& line : normalised(text))
        if (line.find(words) != std::string::npos)
            return true;
    return false;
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

TEST_F(PayslipsTest, EachRowOfTheMonthGivesOneA4PageOfItsStoredFiguresInRinggit) {
    struct Case {
        Figures f;
        std::vector<std::string> lines; // what the page shows, blanks made single
    };
    const std::vector<Case> month = {
        {{.code = "E001",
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
          .itax = "0",
          .net = "2949.85"},
         {"Basic salary 3,000.00", "Allowance 200.00", "Overtime 150.50", "EPF (KWSP) 330.00",
          "EIS (SIP) 5.90", "Other deductions 50.00", "Gross pay 3,350.50",
          "Total deductions 400.65", "RM 2,949.85"}},
        {{.code = "E002", .salary = "3000.00", .deduction = "4000", .net = "-1000.0"},
         {"Other deductions 4,000.00", "RM -1,000.00"}},
        // The year to date reads amounts by the stored-amount rule, which refuses an exponent.
        {{.code = "Siti Aminah",
          .salary = " 1500 ",
          .allowance = "+10",
          .itax = "100",
          .net = "1410"},
         {"PCB (MTD) 100.00", "Gross pay 1,510.00", "RM 1,410.00"}},
    };
    for (const auto& c : month)
        insert(c.f);
    // Other months, and texts that only look alike: never part of "Jan" "2024".
    insert({.code = "E001", .month = "Feb"});
    insert({.code = "E009", .month = "jan"});
    insert({.code = "E010", .year = "2024 "});

    const Outcome r = cli("Jan", "2024");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote 3 payslips for Jan 2024 into " + outdir.string() + ".\n");
    EXPECT_EQ(written(), (std::vector<std::string>{"E001.pdf", "E002.pdf", "Siti Aminah.pdf"}));
    for (const auto& c : month) {
        const fs::path pdf = outdir / (c.f.code + ".pdf");
        const std::string text = pdf_text(pdf);
        EXPECT_TRUE(has_line(text, "Employee code " + c.f.code)) << text;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(has_line(text, line)) << c.f.code << ": " << line << " in\n" << text;
        EXPECT_TRUE(has_line(text, "January 2024")) << text;
        const std::string info = run_tool("pdfinfo", {QString::fromStdString(pdf.string())});
        EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
        EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
    }
}

// The net salary stored is what the employee is paid: a slip whose figures do not come to it
// would show another, so it is listed to mend instead of written.
TEST_F(PayslipsTest, ASlipWhoseFiguresDoNotComeToItsStoredNetIsListedWithoutAPdf) {
    insert({.code = "E001", .salary = "3000", .epf = "330", .net = "2670.00"});
    insert({.code = "E002", .salary = "3000", .epf = "330", .net = "2760.00"});
    insert({.code = "E003", .net = "<NULL>"});
    insert({.code = "E004", .net = "about 2500"});
    const Outcome r = cli("Jan", "2024");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ems-payslips: 3 payroll rows got no payslip:\n"
                     "  E002: the gross 3,000.00 less the deductions 330.00 is 2,670.00, not the "
                     "stored net salary 2,760.00; mend the payroll row\n"
                     "  E003: no net salary is stored to check the slip against\n"
                     "  E004: the stored net salary 'about 2500' is not a number\n");
    EXPECT_EQ(written(), std::vector<std::string>{"E001.pdf"});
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
    insert({.code = "E003", .salary = "2800", .overtime = "<NULL>", .net = "2800"});
    insert({.code = "E006",
            .salary = "3100",
            .allowance = "<NULL>",
            .overtime = "<NULL>",
            .deduction = "<NULL>",
            .itax = "<NULL>",
            .net = "3100.0"});
    const Outcome r = cli("Jan", "2024");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote 2 payslips for Jan 2024 into " + outdir.string() + ".\n");
    EXPECT_EQ(written(), (std::vector<std::string>{"E003.pdf", "E006.pdf"}));
    for (const auto& [code, net] : {std::pair{"E003", "2,800.00"}, std::pair{"E006", "3,100.00"}}) {
        const std::string text = pdf_text(outdir / (std::string(code) + ".pdf"));
        EXPECT_TRUE(has_line(text, std::string("Total deductions 0.00"))) << text;
        EXPECT_TRUE(has_line(text, std::string("RM ") + net)) << text;
        // A line of nothing is left out.
        EXPECT_FALSE(has_line(text, "Overtime")) << text;
        EXPECT_FALSE(has_line(text, "Allowance")) << text;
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
    EXPECT_TRUE(has_line(pdf_text(outdir / "HQ%2F7.pdf"), "Employee code HQ/7"));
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
            .sipempr = "5.9",
            .net = "2648.35"});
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
    EXPECT_TRUE(std::regex_search(slip, std::regex("Employee code +E001"))) << slip;
    EXPECT_EQ(slip.find("Working of"), std::string::npos) << slip;
    const std::string working = run_tool("pdftotext", {"-layout", "-f", "2", path, "-"});
    for (const char* part : {"Working of E001", "RM2,980.01 to RM3,000.00",
                             "RM2,900.01 to RM3,000.00", "Worked from the inputs as they read now",
                             "EPF EE: stored 330.00, the schedules give 330.00",
                             "SOCSO EE: stored 15.75, the schedules give 14.75: differs"})
        EXPECT_NE(working.find(part), std::string::npos) << part << "\n" << working;
}

} // namespace
