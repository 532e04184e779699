// The month's payment list (ems-payslips --payment-list): what the bank pays each employee, by
// bank, with a check line; rows that cannot be paid listed to mend; the workbook keeping
// account and IC numbers as the text they are.
#include "epayslips/payment_list.h"
#include "payroll_fixture.h"
#include "payslips.h"
#include "support/workdir.h"

#include <filesystem>
#include <sstream>

using namespace ems;
using namespace ems::test;
namespace fs = std::filesystem;

namespace {

struct Person {
    std::string code, name, proof_id, bank, account;
};

class PaymentList : public WindowTest {
protected:
    void SetUp() override {
        const std::vector<Person> staff = {
            {"P01", "Aminah binti Yusof", "850314-10-5522", "Maybank", "0114022330987"},
            {"P02", "Lim Chee Keong", "790203-07-1188", "CIMB Bank", "8001234567"},
            {"P03", "Budi Santoso", "c4455667", "Maybank", "0000561234"},
            {"P04", "Ravi a/l Kumar", "900101-14-5678", "", ""},
            {"P05", "=cmd|' /C calc'!A0", "880101-10-1234", "Public Bank", "3123456701"},
        };
        for (const Person& p : staff) {
            sql("insert into emp_salary (e_id, name, proof_id) values (?, ?, ?)",
                {p.code, p.name, p.proof_id});
            if (!p.bank.empty())
                sql("insert into emp_details (e_id, bank, account_no) values (?, ?, ?)",
                    {p.code, p.bank, p.account});
        }
        sql("insert into emp_statutory (e_id, citizenship, passport_no, country_code) values "
            "('P03', 'Non-citizen', 'C4455667', 'ID')");
        // The posted month, and rows of other months and of the year's bonus.
        const std::vector<std::vector<std::string>> rows = {
            {"P01", "Jan", "4513.75"}, {"P02", "Jan", "2836.55"}, {"P03", "Jan", "1945.5"},
            {"P04", "Jan", "3000"},    {"P05", "Jan", "0.00"},    {"P01", "Feb", "4513.75"},
            {"P01", "Bonus", "9180"},  {"P02", "Bonus", "1200.5"}};
        for (const auto& r : rows)
            sql("insert into emp_payroll (e_id, month, year, net_salary) values (?, ?, '2026', ?)",
                {r[0], r[1], r[2]});
    }
    int cli(const std::string& month, std::vector<std::string> flags = {}) {
        std::vector<std::string> args = {work.path().string(), month, "2026", outdir.string(),
                                         "--payment-list"};
        args.insert(args.end(), flags.begin(), flags.end());
        std::ostringstream o, e;
        const int status = payslips::run(args, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
    fs::path outdir = work.path() / "bank";
    std::string out, err;
};

TEST_F(PaymentList, EachEmployeesNetPayByBankWithACheckLineAndTheRowsToMendListed) {
    EXPECT_EQ(cli("Jan"), 1);
    EXPECT_EQ(err, "ems-payslips: 2 payroll rows not in the payment list, to mend:\n"
                   "  P04: no bank and account number (Details of the statutory window)\n"
                   "  P05: the net pay 0.00 is not above zero\n");
    EXPECT_NE(out.find("3 employees, RM 9,295.80"), std::string::npos) << out;
    // The check line is the posted month's net pay of the rows paid.
    EXPECT_EQ(scalar("select printf('%.2f', sum(net_salary)) from emp_payroll where month = "
                     "'Jan' and e_id in ('P01', 'P02', 'P03')"),
              "9295.80");
    EXPECT_EQ(file_text(outdir / "payment_list_Jan_2026.csv"),
              "Employee code,Name,IC or passport,Bank,Account number,Amount\r\n"
              "P01,Aminah binti Yusof,850314-10-5522,Maybank,0114022330987,4513.75\r\n"
              "P02,Lim Chee Keong,790203-07-1188,CIMB Bank,8001234567,2836.55\r\n"
              "P03,Budi Santoso,C4455667,Maybank,0000561234,1945.50\r\n"
              "\r\n"
              "Total by bank,1 employee,,CIMB Bank,,2836.55\r\n"
              "Total by bank,2 employees,,Maybank,,6459.25\r\n"
              "Check,3 employees,,,,9295.80\r\n");
    for (const char* name : {"payment_list_Jan_2026.csv", "payment_list_Jan_2026.xlsx"})
        EXPECT_EQ(file_mode(outdir / name), 0600u) << name;

    // Mended, the list is whole; a second run replaces only when asked.
    sql("insert into emp_details (e_id, bank, account_no) values ('P04', 'Maybank', '12345678')");
    sql("update emp_payroll set net_salary = '1500' where e_id = 'P05' and month = 'Jan'");
    EXPECT_EQ(cli("Jan"), 1);
    EXPECT_NE(err.find("already holds payment_list_Jan_2026.csv"), std::string::npos) << err;
    EXPECT_EQ(cli("Jan", {"--replace"}), 0) << err;
    const std::string csv = file_text(outdir / "payment_list_Jan_2026.csv");
    EXPECT_NE(csv.find("Check,5 employees,,,,13795.80\r\n"), std::string::npos) << csv;
    // A name a spreadsheet would run as a formula is kept text.
    EXPECT_NE(csv.find("P05,'=cmd|' /C calc'!A0,"), std::string::npos) << csv;
}

TEST_F(PaymentList, TheWorkbookKeepsAccountAndIcNumbersAsTextAndAmountsAsNumbers) {
    ASSERT_EQ(cli("Jan"), 1);
    const Workbook book = read_xlsx((outdir / "payment_list_Jan_2026.xlsx").string());
    ASSERT_GE(book.rows.size(), 4u);
    EXPECT_EQ(book.rows[0][4].value.toString(), "Account number");
    struct Cell {
        size_t row, col;
        QString type;
        QJsonValue value;
    };
    const std::vector<Cell> cells = {
        {1, 0, "s", "P01"},        {1, 2, "s", "850314-10-5522"}, {1, 4, "s", "0114022330987"},
        {1, 5, "n", 4513.75},      {2, 4, "s", "8001234567"},     {3, 2, "s", "C4455667"},
        {3, 4, "s", "0000561234"}, {3, 5, "n", 1945.5},
    };
    for (const Cell& c : cells) {
        const XlsxCell& got = book.rows[c.row][c.col];
        EXPECT_EQ(got.type, c.type) << c.row << "," << c.col;
        EXPECT_EQ(got.value, c.value)
            << c.row << "," << c.col << ": " << got.value.toVariant().toString().toStdString();
    }
    const auto& check = book.rows.back();
    EXPECT_EQ(check[0].value.toString(), "Check");
    EXPECT_EQ(check[5].value.toDouble(), 9295.8);
}

TEST_F(PaymentList, ABonusMonthIsAListOfItsOwn) {
    EXPECT_EQ(cli("Bonus"), 0) << err;
    EXPECT_EQ(file_text(outdir / "payment_list_Bonus_2026.csv"),
              "Employee code,Name,IC or passport,Bank,Account number,Amount\r\n"
              "P01,Aminah binti Yusof,850314-10-5522,Maybank,0114022330987,9180.00\r\n"
              "P02,Lim Chee Keong,790203-07-1188,CIMB Bank,8001234567,1200.50\r\n"
              "\r\n"
              "Total by bank,1 employee,,CIMB Bank,,1200.50\r\n"
              "Total by bank,1 employee,,Maybank,,9180.00\r\n"
              "Check,2 employees,,,,10380.50\r\n");
    EXPECT_FALSE(fs::exists(outdir / "payment_list_Jan_2026.csv"));
}

TEST_F(PaymentList, AMonthWithoutRowsOrWithNothingToPayWritesNothing) {
    EXPECT_EQ(cli("Mar"), 1);
    EXPECT_NE(err.find("No payroll rows for month \"Mar\""), std::string::npos) << err;
    sql("delete from emp_payroll where month <> 'Feb'");
    sql("delete from emp_details");
    EXPECT_EQ(cli("Feb"), 1);
    EXPECT_NE(err.find("every payroll row of Feb 2026 is to mend first"), std::string::npos) << err;
    EXPECT_TRUE(names_in(outdir).empty());
    // The list is no slip: the slips' options do not go with it.
    EXPECT_EQ(cli("Jan", {"--protect"}), 2);
}

} // namespace
