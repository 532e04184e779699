// The e-payslip read back as an employee reads it: a fixture month of three employees (a
// citizen with every detail stored, a foreign worker known by passport, a Bonus slip) written
// by ems-payslips and read with pdftotext, every field checked per employee.
#include "payslips.h"
#include "support/workdir.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace ems;
namespace fs = std::filesystem;

namespace {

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

// The text with every run of blanks made one blank, line by line.
std::string single_blanks(const std::string& text) {
    return std::regex_replace(text, std::regex("[ \t\f]+"), " ");
}

// One payroll row of the fixture; "<NULL>" is a value never stored.
struct Row {
    std::string code, month;
    std::string salary, allowance = "0", overtime = "0", deduction = "0";
    std::string epf, epfempr, socso, socsoempr, sip, sipempr, itax = "0", zakat = "<NULL>";
    std::string net; // as the payslip window stored it
    std::string proof_id = "<NULL>";
};

void insert(const Row& r) {
    auto v = [](const std::string& s) { return s == "<NULL>" ? Value() : Value(s); };
    test::sql("insert into emp_payroll (e_id, month, year, basic_salary, convence, overtime, "
              "deduction, epf, epfempr, socso, socsoempr, sip, sipempr, itax, zakat, net_salary, "
              "proof_id) values (?, ?, '2026', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {r.code, r.month, r.salary, r.allowance, r.overtime, r.deduction, r.epf, r.epfempr,
               r.socso, r.socsoempr, r.sip, r.sipempr, r.itax, v(r.zakat), r.net, v(r.proof_id)});
}

class PayslipLayout : public test::WindowTest {
protected:
    void SetUp() override {
        test::sql("update storeinfo set store_name = 'Kedai Maju Sdn Bhd', address = ?",
                  {"No. 8, Jalan Tun Razak\n50400 Kuala Lumpur"});
        test::sql("insert into statutory_employer (id, ssm_no) values (1, '201901012345')");
        // Aminah: every detail stored, an IC number, a bank account, zakat.
        test::sql("insert into emp_salary (e_id, name, designation, hr_location, proof_id, epfno, "
                  "soscono, itaxno, email) values ('K001', 'Aminah binti Yusof', 'Senior Clerk', "
                  "'Kuala Lumpur', '850314-10-5522', '12345678', 'A85031410552', "
                  "'SG 10233344050', 'aminah@example.com')");
        test::sql("insert into emp_details (e_id, bank, account_no) values ('K001', 'Maybank', "
                  "'1140-2233-0987')");
        // Budi: a foreign worker, his passport typed as the Proof ID (in small letters), known
        // to the profile; no department stored.
        test::sql("insert into emp_salary (e_id, name, designation, proof_id, dob, epfno, soscono) "
                  "values ('K002', 'Budi Santoso', 'Operator', 'c4455667', '1992-07-09', "
                  "'22334455', '')");
        test::sql("insert into emp_statutory (e_id, citizenship, passport_no, country_code) values "
                  "('K002', 'Non-citizen', 'C4455667', 'ID')");
        test::sql("insert into emp_details (e_id, bank, account_no) values ('K002', 'CIMB Bank', "
                  "'8001234567')");
        insert({.code = "K001",
                .month = "Jan",
                .salary = "4200",
                .allowance = "1320",
                .deduction = "150.5",
                .epf = "606",
                .epfempr = "714",
                .socso = "27.25",
                .socsoempr = "95.35",
                .sip = "11.9",
                .sipempr = "11.9",
                .itax = "210.6",
                .zakat = "80",
                .net = "4513.75"});
        insert({.code = "K002",
                .month = "Jan",
                .salary = "1700",
                .overtime = "285.5",
                .epf = "40",
                .epfempr = "40",
                .socso = "0",
                .socsoempr = "24.65",
                .sip = "0",
                .sipempr = "0",
                .net = "1945.5"});
        insert({.code = "K001",
                .month = "Bonus",
                .salary = "12000",
                .epf = "1320",
                .epfempr = "1560",
                .socso = "0",
                .socsoempr = "0",
                .sip = "0",
                .sipempr = "0",
                .itax = "1500",
                .net = "9180"});
        std::ofstream(work.path() / "settings.ini", std::ios::app)
            << "\n[payslip]\nfooter=Queries: hr@kedaimaju.example\n";
    }
    int run(const std::string& month, const fs::path& out, std::vector<std::string> flags = {}) {
        std::vector<std::string> args = {work.path().string(), month,    "2026",
                                         out.string(),         "--date", "30-01-2026"};
        args.insert(args.end(), flags.begin(), flags.end());
        std::ostringstream o, e;
        const int status = payslips::run(args, o, e);
        last_err = e.str();
        return status;
    }
    std::string last_err;
};

TEST_F(PayslipLayout, EveryFieldOfEachEmployeeReadsBackInRinggitWithTwoDecimals) {
    const fs::path out = work.path() / "slips";
    ASSERT_EQ(run("Jan", out), 0) << last_err;
    ASSERT_EQ(run("Bonus", work.path() / "bonus"), 0) << last_err;
    struct Expected {
        fs::path pdf;
        std::vector<std::string> shown; // each on one line, blanks made single
        std::vector<std::string> absent;
    };
    const std::vector<std::string> heading = {
        "Kedai Maju Sdn Bhd",           "No. 8, Jalan Tun Razak", "50400 Kuala Lumpur",
        "SSM No.: 201901012345",        "Payslip / Slip Gaji",    "Pay date: 30-01-2026",
        "Queries: hr@kedaimaju.example"};
    const std::vector<Expected> slips = {
        {out / "K001.pdf",
         {"January 2026", "Name Aminah binti Yusof", "Employee code K001",
          "Designation Senior Clerk", "Department / location Kuala Lumpur", "IC No. 850314-10-5522",
          "EPF No. 12345678", "SOCSO No. A85031410552", "Income tax No. SG 10233344050",
          "Bank Maybank", "Account No. ********0987", "Basic salary 4,200.00", "Allowance 1,320.00",
          "EPF (KWSP) 606.00", "SOCSO (PERKESO, incl. SKBBK) 27.25", "EIS (SIP) 11.90",
          "PCB (MTD) 210.60", "Other deductions 150.50", "Gross pay 5,520.00",
          "Total deductions 1,006.25", "Net pay / Gaji bersih RM 4,513.75", "Zakat RM 80.00",
          // Employer's contributions, then the year to date.
          "EPF (KWSP) 714.00", "SOCSO (PERKESO) 95.35", "Year to date 2026 RM", "Gross 5,520.00",
          "PCB (MTD) 210.60"},
         {"Overtime", "11.9 ", "1140"}},
        {out / "K002.pdf",
         {"January 2026", "Name Budi Santoso", "Passport No. C4455667", "EPF No. 22334455",
          "Bank CIMB Bank", "Account No. ******4567", "Basic salary 1,700.00", "Overtime 285.50",
          "EPF (KWSP) 40.00", "PCB (MTD) 0.00", "Gross pay 1,985.50", "Total deductions 40.00",
          "RM 1,945.50", "SOCSO (PERKESO) 24.65", "Gross 1,985.50"},
         {"Department", "Zakat", "Allowance", "IC No."}},
        {work.path() / "bonus" / "K001.pdf",
         {"Bonus 2026 (paid with January 2026)", "Name Aminah binti Yusof", "Bonus 12,000.00",
          "EPF (KWSP) 1,320.00", "PCB (MTD) 1,500.00", "RM 9,180.00", "EPF (KWSP) 1,560.00",
          // The year to date counts the month and the bonus.
          "Gross 17,520.00", "EPF 1,926.00", "PCB (MTD) 1,710.60"},
         {"Basic salary"}},
    };
    // A number with one decimal, as the old slips printed amounts ("1320.0", "11.9").
    const std::regex one_decimal("(^|[^0-9.,])[0-9]+\\.[0-9]([^0-9]|$)");
    for (const Expected& e : slips) {
        const std::string text = single_blanks(pdf_text(e.pdf));
        ASSERT_FALSE(text.empty()) << e.pdf;
        std::vector<std::string> all = heading;
        all.insert(all.end(), e.shown.begin(), e.shown.end());
        for (const std::string& s : all)
            EXPECT_NE(text.find(s), std::string::npos) << e.pdf << ": \"" << s << "\" in\n" << text;
        for (const std::string& s : e.absent)
            EXPECT_EQ(text.find(s), std::string::npos) << e.pdf << ": \"" << s << "\" in\n" << text;
        std::smatch m;
        EXPECT_FALSE(std::regex_search(text, m, one_decimal)) << e.pdf << ": " << m.str(0);
        EXPECT_EQ(text.find("signature"), std::string::npos) << "no signature line";
    }
}

TEST_F(PayslipLayout, AForeignWorkersProtectedSlipOpensWithThePassportInCapitals) {
    const fs::path out = work.path() / "protected";
    ASSERT_EQ(run("Jan", out, {"--protect"}), 0) << last_err;
    EXPECT_EQ(pdf_text(out / "K002.pdf", "c4455667"), "") << "the password is in capitals";
    EXPECT_NE(pdf_text(out / "K002.pdf", "C4455667").find("Budi Santoso"), std::string::npos);
    EXPECT_NE(pdf_text(out / "K001.pdf", "850314105522").find("Aminah"), std::string::npos);
}

TEST_F(PayslipLayout, AProofIdThatIsNeitherAnIcNorTheProfilesPassportIsListedToMend) {
    test::sql("update emp_payroll set proof_id = 'X9988776' where e_id = 'K002'");
    const fs::path out = work.path() / "slips";
    EXPECT_EQ(run("Jan", out), 1);
    EXPECT_NE(last_err.find("K002: the Proof ID 'X9988776' is neither a Malaysian IC number nor "
                            "the passport number of the statutory profile ('C4455667')"),
              std::string::npos)
        << last_err;
    EXPECT_EQ(test::names_in(out), std::vector<std::string>{"K001.pdf"});
}

TEST_F(PayslipLayout, APayDateThatIsNoDateIsRefusedBeforeAnythingIsWritten) {
    for (const std::string bad : {"31-02-2026", "2026-01-30", "30/01/2026", ""}) {
        std::ostringstream o, e;
        const fs::path out = work.path() / "none";
        EXPECT_EQ(
            payslips::run({work.path().string(), "Jan", "2026", out.string(), "--date", bad}, o, e),
            2)
            << bad;
        EXPECT_NE(e.str().find("--date"), std::string::npos) << e.str();
        EXPECT_FALSE(fs::exists(out));
    }
}

} // namespace
