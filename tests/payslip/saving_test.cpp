#include "payslip_support.h"
#include "support/full_disk.h"
#include "support/other_writer.h"

#include <gtest/gtest.h>

#include "data/workdir_lock.h"

#include <sys/stat.h>

#include <chrono>

namespace ems::test {
namespace {

using namespace payslip;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Saving : public WindowTest {
protected:
    // A new employee typed in, calculated and saved.
    EmployeeSystem* saved_employee(const QString& code = "E100") {
        auto* w = open_payslip();
        fill_new_employee(w, code, "Nur Aisyah", "Jan", "2024", "3000");
        set_field(w, designation, "Clerk");
        set_field(w, date_resigned, "2024-12-31");
        set_field(w, epf, "330");
        w->btn_calculate->click();
        w->btn_save->click();
        return w;
    }
    std::string payroll(const char* column, const char* code = "E100") {
        return scalar(std::string("select ") + column + " from emp_payroll where e_id = ?", {code});
    }
    int payroll_count(const char* month = nullptr) {
        if (month)
            return std::stoi(scalar("select count(*) from emp_payroll where month = ?", {month}));
        return std::stoi(scalar("select count(*) from emp_payroll"));
    }
    int employee_count() { return std::stoi(scalar("select count(*) from emp_salary")); }
    // Clear, then the employee loaded by Search.
    static void reload(EmployeeSystem* w, const QString& code = "E100") {
        w->btn_clear->click();
        set_field(w, e_id, code);
        w->btn_search->click();
    }
    fs::path receipt(const std::string& code = "E100") {
        return work.path() / "Salary_receipt" / (code + ".txt");
    }
};

TEST_F(Saving, SaveWritesBothRowsAndTheFile) {
    auto* w = saved_employee();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    EXPECT_EQ(dialogs->last().title, "Success");
    EXPECT_EQ(employee_count(), 1);
    EXPECT_EQ(payroll_count(), 1);
    auto emp = rows("select * from emp_salary");
    EXPECT_EQ(emp.text(0, e_id), "E100");
    EXPECT_EQ(emp.text(0, designation), "Clerk");
    EXPECT_EQ(emp.text(0, month), "Jan");
    EXPECT_EQ(emp.text(0, net_salary_), "2670.0");
    EXPECT_EQ(emp.text(0, salary_receipt), "E100.txt");
    EXPECT_EQ(emp.text(0, epf), "330");
    EXPECT_EQ(emp.text(0, zakat), "0");
    EXPECT_EQ(emp.text(0, medical), ""); // the opening value, written as empty text
    EXPECT_EQ(emp.text(0, date_resigned), "2024-12-31");
    // The payroll row of a Save has no date_resigned; txt1 is never written.
    EXPECT_TRUE(rows("select date_resigned from emp_payroll").is_null(0, 0));
    EXPECT_TRUE(rows("select txt1 from emp_payroll").is_null(0, 0));
    EXPECT_EQ(payroll("zakat"), "0");
    EXPECT_EQ(payroll("net_salary"), "2670.0");
    EXPECT_EQ(file_text(receipt()), w->txt_salary_receipt->toPlainText().toStdString());
    EXPECT_EQ(state_of(w), new_entry_saved);
}

TEST_F(Saving, SaveRefusesExistingCodeAndMissingFields) {
    auto* w = saved_employee();
    dialogs->reset();
    w->btn_save->click();
    EXPECT_EQ(
        dialogs->texts(),
        std::vector<QString>{
            "This Employee ID has alreay availabe in our record, try again with another ID."});
    EXPECT_EQ(employee_count(), 1);
    EXPECT_EQ(payroll_count(), 1);

    for (int emptied : {e_id, name, net_salary_}) {
        w->btn_clear->click();
        fill_new_employee(w, "E200", "Ali", "Feb", "2024", "100");
        w->btn_calculate->click();
        w->field(emptied)->setText("");
        dialogs->reset();
        w->btn_save->click();
        w->btn_update->setEnabled(true); // Update applies the same test
        w->btn_update->click();
        EXPECT_EQ(
            dialogs->texts(),
            std::vector<QString>(2, "Employee Code, Name and Net Salary details are required"))
            << column_names()[emptied];
    }
    EXPECT_EQ(employee_count(), 1);
    EXPECT_EQ(payroll_count(), 1);
}

TEST_F(Saving, UpdateAddsAsksAndOverwrites) {
    auto* w = saved_employee();
    reload(w);
    ASSERT_EQ(state_of(w), loaded);
    EXPECT_EQ(w->cmb_month->currentText(), "Jan");

    // A new month adds a payroll row and moves the employee row to it.
    w->cmb_month->setCurrentText("Feb");
    set_field(w, basic_salary, "3100");
    w->btn_calculate->click();
    dialogs->reset();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Updated successfully"});
    EXPECT_EQ(payroll_count("Feb"), 1);
    EXPECT_EQ(payroll_count(), 2);
    EXPECT_EQ(scalar("select month from emp_salary"), "Feb");
    EXPECT_EQ(scalar("select date_resigned from emp_payroll where month = 'Feb'"), "2024-12-31");
    EXPECT_EQ(state_of(w), loaded);

    // The same month again asks; No changes nothing, not even the file.
    const std::string file_before = file_text(receipt());
    set_field(w, basic_salary, "3200");
    w->btn_calculate->click();
    dialogs->reset();
    dialogs->answers = {false};
    w->btn_update->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Confirm");
    EXPECT_EQ(dialogs->last().text, "Payslip already generated, do you want to overwrite it?");
    EXPECT_EQ(scalar("select basic_salary from emp_payroll where month = 'Feb'"), "3100");
    EXPECT_EQ(scalar("select basic_salary from emp_salary"), "3100");
    EXPECT_EQ(file_text(receipt()), file_before);

    // Yes overwrites: still one row for the month, with the new values.
    dialogs->reset();
    dialogs->answers = {true};
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(),
              std::vector<QString>({"Payslip already generated, do you want to overwrite it?",
                                    "Record Updated successfully"}));
    EXPECT_EQ(payroll_count("Feb"), 1);
    EXPECT_EQ(scalar("select basic_salary from emp_payroll where month = 'Feb'"), "3200");
    EXPECT_EQ(scalar("select net_salary from emp_payroll where month = 'Feb'"), "2870.0");
    EXPECT_EQ(scalar("select basic_salary from emp_salary"), "3200");
    EXPECT_EQ(file_text(receipt()), w->txt_salary_receipt->toPlainText().toStdString());
    EXPECT_NE(file_text(receipt()), file_before);
}

TEST_F(Saving, UpdateOfUnknownCodeIsRefused) {
    auto* w = open_payslip();
    fill_new_employee(w, "GHOST", "Nobody", "Jan", "2024", "10");
    w->btn_calculate->click();
    w->btn_update->setEnabled(true);
    w->btn_update->click();
    EXPECT_EQ(
        dialogs->texts(),
        std::vector<QString>{"This Employee ID is invalid , try again with valid Employee ID."});
    EXPECT_EQ(payroll_count(), 0);
    EXPECT_FALSE(fs::exists(receipt("GHOST")));
}

TEST_F(Saving, ImportedDuplicatesAreBothOverwritten) {
    sql("insert into emp_salary (e_id, name, month, year, basic_salary) values "
        "('K9', 'Lim', 'Mar', '2023', '900')");
    for (int i = 0; i < 2; ++i)
        sql("insert into emp_payroll (e_id, name, month, year, basic_salary, zakat, txt1) values "
            "('K9', 'Lim', 'Mar', '2023', '900', '7', '2')");
    auto* w = open_payslip();
    set_field(w, e_id, "K9");
    w->btn_search->click();
    set_field(w, basic_salary, "950");
    w->btn_calculate->click();
    dialogs->answers = {true};
    w->btn_update->click();
    auto r = rows("select basic_salary, net_salary, zakat, txt1 from emp_payroll");
    ASSERT_EQ(r.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(r.text(i, 0), "950");
        EXPECT_EQ(r.text(i, 1), "950.0");
        EXPECT_EQ(r.text(i, 2), "7"); // an overwrite keeps zakat
        EXPECT_EQ(r.text(i, 3), "2"); // and txt1
    }
}

// zakat goes in with an insert and is never rewritten by an update. A zakat changed elsewhere
// after the load refuses the window's Update (the payroll row would copy the stale one), so the
// employee row's zakat is checked through the save itself.
TEST_F(Saving, ZakatOnlyByInserts) {
    sql("insert into emp_salary (e_id, name, zakat) values ('Z1', 'Ahmad', '12')");
    auto* w = open_payslip();
    set_field(w, e_id, "Z1");
    w->btn_search->click();
    ASSERT_EQ(w->hidden(zakat), "12");
    sql("update emp_salary set zakat = '99'");
    fill_new_employee(w, "Z1", "Ahmad", "Apr", "2024", "500");
    w->btn_calculate->click();
    dialogs->reset();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{msg_changed_elsewhere});
    EXPECT_EQ(payroll_count(), 0);
    {
        auto db = open_db();
        Row row = *find_employee(db, "Z1");
        row[zakat] = "12";
        row[month] = "Apr";
        row[year] = "2024";
        row[salary_receipt] = receipt_file_name("Z1");
        std::optional<LoadedRow> none;
        ASSERT_FALSE(save_payslip_update(db, row, "slip", none)); // inserts the April row
    }
    EXPECT_EQ(scalar("select zakat from emp_salary"), "99");
    EXPECT_EQ(scalar("select zakat from emp_payroll"), "12");
    w->btn_search->click();
    fill_new_employee(w, "Z1", "Ahmad", "Apr", "2024", "500");
    w->btn_calculate->click();
    sql("update emp_payroll set zakat = '77'");
    dialogs->answers = {true};
    w->btn_update->click(); // overwrites it
    EXPECT_EQ(scalar("select zakat from emp_payroll"), "77");
    EXPECT_EQ(scalar("select zakat from emp_salary"), "99");
}

// Loading and saving again leaves the stored texts as they were, byte for byte.
TEST_F(Saving, AddressAndSlipSurviveLoadAndSave) {
    const std::string address_text = "No. 5, Jalan Mawar\n43000 Kajang";
    const std::string slip = "Orvalis Trading\n\tTabbed line  \n\nWith trailing blanks   \n"
                             "Ringgit caf\xc3\xa9 \xe2\x82\xac\n\nlast line without break";
    sql("insert into emp_salary (e_id, name, address, net_salary, salary_receipt, month, year) "
        "values ('A1', 'Tan', ?, '100.0', 'A1.txt', 'May', '2024')",
        {address_text});
    {
        std::ofstream out(receipt("A1"), std::ios::binary);
        out << slip;
    }
    auto* w = open_payslip();
    set_field(w, e_id, "A1");
    w->btn_search->click();
    ASSERT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), slip);
    w->btn_update->click();
    EXPECT_EQ(scalar("select address from emp_salary"), address_text);
    EXPECT_EQ(scalar("select address from emp_payroll"), address_text);
    EXPECT_EQ(file_text(receipt("A1")), slip);
    // And once more through Search and Update (now asked about the existing row).
    w->btn_search->click();
    dialogs->answers = {true};
    w->btn_update->click();
    EXPECT_EQ(scalar("select address from emp_salary"), address_text);
    EXPECT_EQ(file_text(receipt("A1")), slip);
}

// Texts the boxes cannot hold as they are (carriage returns, no-break spaces) are stored back
// unchanged while the box still shows them as loaded; an edit stores what the box shows.
TEST_F(Saving, CarriageReturnsAndNoBreakSpacesSurviveLoadAndSave) {
    const std::string address_text = "Lot 1\r\nJalan\xc2\xa0"
                                     "Baru\r\n";
    const std::string slip = "Slip\r\nAmount:\xc2\xa0"
                             "100\r\n";
    sql("insert into emp_salary (e_id, name, address, net_salary, salary_receipt, month, year) "
        "values ('C1', 'Chan', ?, '100.0', 'C1.txt', 'May', '2024')",
        {address_text});
    {
        std::ofstream out(receipt("C1"), std::ios::binary);
        out << slip;
    }
    auto* w = open_payslip();
    set_field(w, e_id, "C1");
    w->btn_search->click();
    w->btn_update->click();
    EXPECT_EQ(scalar("select address from emp_salary"), address_text);
    EXPECT_EQ(scalar("select address from emp_payroll"), address_text);
    EXPECT_EQ(file_text(receipt("C1")), slip);

    w->txt_address->setPlainText(QString::fromUtf8("Lot 2\nJalan\xc2\xa0Lama"));
    w->txt_salary_receipt->setPlainText(QString::fromUtf8("New\xc2\xa0slip"));
    dialogs->answers = {true};
    w->btn_update->click();
    EXPECT_EQ(scalar("select address from emp_salary"), "Lot 2\nJalan\xc2\xa0Lama");
    EXPECT_EQ(file_text(receipt("C1")), "New\xc2\xa0slip");
}

// What was loaded for one employee is not saved for the next one typed in after Clear.
TEST_F(Saving, ClearForgetsTheLoadedTexts) {
    sql("insert into emp_salary (e_id, name, address, net_salary, month, year) values "
        "('C1', 'Chan', 'Lot 1' || char(13) || char(10) || 'Jalan', '100.0', 'May', '2024')");
    auto* w = open_payslip();
    set_field(w, e_id, "C1");
    w->btn_search->click();
    ASSERT_EQ(state_of(w), loaded);
    w->btn_clear->click();
    fill_new_employee(w, "N1", "Noor", "Jun", "2024", "900");
    QTest::keyClicks(w->txt_address, "Lot 1");
    QTest::keyClick(w->txt_address, Qt::Key_Return);
    QTest::keyClicks(w->txt_address, "Jalan");
    w->btn_calculate->click();
    w->btn_save->click();
    EXPECT_EQ(scalar("select address from emp_salary where e_id = 'N1'"), "Lot 1\nJalan");
    EXPECT_EQ(scalar("select address from emp_payroll where e_id = 'N1'"), "Lot 1\nJalan");
}

// A payslip that cannot be written stores nothing, so the same Save can simply be pressed again.
TEST_F(Saving, WithoutReceiptDirectoryNothingIsStoredAndSaveCanBeRetried) {
    fs::remove_all(work.path() / "Salary_receipt");
    auto* w = saved_employee();
    EXPECT_EQ(employee_count(), 0);
    EXPECT_EQ(payroll_count(), 0);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text,
              "Error due to: Salary_receipt/E100.txt: No such file or directory");
    EXPECT_FALSE(fs::exists(work.path() / "Salary_receipt"));
    EXPECT_EQ(state_of(w), new_entry);

    fs::create_directories(work.path() / "Salary_receipt");
    dialogs->reset();
    w->btn_save->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    EXPECT_EQ(employee_count(), 1);
    EXPECT_EQ(payroll_count(), 1);
    EXPECT_EQ(file_text(receipt()), w->txt_salary_receipt->toPlainText().toStdString());
}

// Salary_receipt on a full file system: the old payslip file stays whole, the rows stay as they
// were, and the message gives the system's reason.
TEST_F(Saving, FullDiskKeepsTheOldPayslipAndStoresNothing) {
    SmallTmpfs disk(work.path() / "Salary_receipt");
    EMS_REQUIRE_TMPFS(disk);
    auto* w = saved_employee();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    const std::string old_slip = file_text(receipt());
    ASSERT_FALSE(old_slip.empty());
    reload(w);
    w->cmb_month->setCurrentText("Feb");
    set_field(w, basic_salary, "3100");
    w->btn_calculate->click();
    disk.fill();

    const QString full = "Error due to: Salary_receipt/E100.txt: No space left on device";
    dialogs->reset();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{full});
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(file_text(receipt()), old_slip);
    EXPECT_EQ(payroll_count(), 1);
    EXPECT_EQ(scalar("select month || ' ' || basic_salary from emp_salary"), "Jan 3000");

    // A new employee's Save on the same disk.
    w->btn_clear->click();
    fill_new_employee(w, "E200", "Ali", "Feb", "2024", "100");
    w->btn_calculate->click();
    dialogs->reset();
    w->btn_save->click();
    EXPECT_EQ(
        dialogs->texts(),
        std::vector<QString>{"Error due to: Salary_receipt/E200.txt: No space left on device"});
    EXPECT_EQ(employee_count(), 1);
    EXPECT_EQ(payroll_count(), 1);
    EXPECT_EQ(names_in(work.path() / "Salary_receipt"),
              (std::vector<std::string>{".filler", "E100.txt"}))
        << "no temporary file left";
}

// The same without the right to mount a file system: a file size limit that the slip exceeds.
TEST_F(Saving, SlipThatDoesNotFitStoresNothing) {
    saved_employee();
    const std::string old_slip = file_text(receipt());
    auto db = open_db();
    Row row = *find_employee(db, "E100");
    row[month] = "Feb";
    const std::string result = in_child_with_file_size_limit(512 * 1024, [&] {
        auto child_db = open_db();
        std::optional<LoadedRow> none;
        auto refusal = save_payslip_update(child_db, row, std::string(1024 * 1024, 's'), none);
        return refusal ? *refusal : std::string("saved");
    });
    EXPECT_EQ(result, "threw: Salary_receipt/E100.txt: File too large");
    EXPECT_EQ(file_text(receipt()), old_slip);
    EXPECT_EQ(payroll_count(), 1);
    EXPECT_EQ(scalar("select month from emp_salary"), "Jan");
    EXPECT_EQ(names_in(work.path() / "Salary_receipt"), std::vector<std::string>{"E100.txt"});
}

// A statement that fails after others have run takes them back with it; the file is not touched.
TEST_F(Saving, FailedStatementStoresNothingAndKeepsTheFile) {
    auto* w = saved_employee();
    const std::string old_slip = file_text(receipt());
    sql("create trigger refuse before insert on emp_payroll begin "
        "select raise(abort, 'refused {payroll}'); end");
    reload(w);
    w->cmb_month->setCurrentText("Mar");
    set_field(w, basic_salary, "9999");
    w->btn_calculate->click();
    dialogs->reset();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Error due to: refused %%payroll%%"});
    EXPECT_EQ(scalar("select month || ' ' || basic_salary from emp_salary"), "Jan 3000");
    EXPECT_EQ(file_text(receipt()), old_slip);
    EXPECT_EQ(state_of(w), loaded);
}

// The rows are committed before the file is put in place; when that last step fails, the rows
// stay, the message gives the cause and no success follows.
TEST_F(Saving, FileThatCannotBePutInPlaceAfterTheCommitIsReported) {
    fs::create_directories(receipt() / "in the way");
    auto* w = saved_employee();
    EXPECT_EQ(employee_count(), 1);
    EXPECT_EQ(payroll_count(), 1);
    EXPECT_EQ(dialogs->texts(),
              std::vector<QString>{"Error due to: Salary_receipt/E100.txt: Is a directory"});
    EXPECT_EQ(state_of(w), new_entry);
    EXPECT_EQ(names_in(work.path() / "Salary_receipt"), std::vector<std::string>{"E100.txt"})
        << "no temporary file left";
}

// Another copy of the program stores the same code while this Save runs: the write lock is
// taken before the code is looked up, so the code is found taken and stored once.
TEST_F(Saving, SaveTakesTheWriteLockBeforeLookingUpTheCode) {
    auto* w = open_payslip();
    fill_new_employee(w, "E100", "Nur Aisyah", "Jan", "2024", "3000");
    w->btn_calculate->click();
    {
        OtherWriter other("insert into emp_salary (e_id, name) values ('E100', 'Other copy')", {});
        w->btn_save->click();
        EXPECT_EQ(other.finish(), "");
    }
    EXPECT_EQ(employee_count(), 1);
    EXPECT_EQ(scalar("select name from emp_salary"), "Other copy");
    EXPECT_EQ(payroll_count(), 0);
    EXPECT_EQ(
        dialogs->texts(),
        std::vector<QString>{
            "This Employee ID has alreay availabe in our record, try again with another ID."});
    EXPECT_FALSE(fs::exists(receipt()));
}

// A Save of another window keeps the working directory's lock longer than this one waits:
// this Save says so, in its own words rather than a backup's, and stores nothing.
TEST_F(Saving, ASaveWaitingOnAnotherSaveSaysAnotherPayslipIsBeingSaved) {
    auto* w = open_payslip();
    fill_new_employee(w, "E100", "Nur Aisyah", "Jan", "2024", "3000");
    w->btn_calculate->click();
    LockAttempt other = lock_working_directory(work.path(), LockPurpose::save, 0ms);
    ASSERT_TRUE(other.lock);
    w->btn_save->click();
    EXPECT_EQ(dialogs->texts(),
              std::vector<QString>{"Another payslip is being saved; try again in a moment."});
    EXPECT_EQ(payroll_count(), 0);
    EXPECT_FALSE(fs::exists(receipt()));
    other.lock->release();
    dialogs->reset();
    w->btn_save->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
}

// No message or question is shown while this window holds the database's write lock.
TEST_F(Saving, NoLockIsHeldWhileAMessageIsShown) {
    std::vector<std::pair<QString, bool>> seen;
    dialogs->on_show = [&](const Shown& s) { seen.emplace_back(s.text, write_lock_is_free()); };
    auto* w = saved_employee();
    w->btn_save->click(); // the code is taken now
    reload(w);
    dialogs->answers = {true};
    w->btn_update->click();
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [text, free] : seen)
        EXPECT_TRUE(free) << text.toStdString();
}

// Update's question comes before the transaction, which looks the employee up again: one that
// went while the question was open is not written to.
TEST_F(Saving, UpdateLooksTheEmployeeUpAgainAfterTheQuestion) {
    auto* w = saved_employee();
    const std::string old_slip = file_text(receipt());
    reload(w);
    w->txt_salary_receipt->setPlainText("a new slip");
    dialogs->reset();
    dialogs->on_show = [](const Shown& s) {
        if (s.title == "Confirm")
            sql("delete from emp_salary");
    };
    dialogs->answers = {true};
    w->btn_update->click();
    EXPECT_EQ(
        dialogs->texts(),
        std::vector<QString>({"Payslip already generated, do you want to overwrite it?",
                              "This Employee ID is invalid , try again with valid Employee ID."}));
    EXPECT_EQ(employee_count(), 0);
    EXPECT_EQ(payroll_count(), 1);
    EXPECT_EQ(file_text(receipt()), old_slip);
}

// Payslip files hold salaries: only their owner reads them, also one rewritten from before.
TEST_F(Saving, PayslipFilesArePrivate) {
    const mode_t mask = ::umask(022);
    auto* w = saved_employee();
    EXPECT_EQ(file_mode(receipt()), 0600u);
    fs::permissions(receipt(), fs::perms(0644));
    reload(w);
    dialogs->answers = {true};
    w->btn_update->click();
    ::umask(mask);
    EXPECT_EQ(dialogs->last().text, "Record Updated successfully");
    EXPECT_EQ(file_mode(receipt()), 0600u);
}

TEST(ReceiptFileName, TwoCodesNeverShareAFile) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"E100", "E100.txt"},
        {"007", "007.txt"},
        {"EMP/001", "EMP%2F001.txt"},
        {"EMP%2F001", "EMP%252F001.txt"},
        {"50%", "50%25.txt"},
        {"a/b/c", "a%2Fb%2Fc.txt"},
        {"../x", "..%2Fx.txt"},
        {"..", "...txt"},
        {".", "..txt"},
        {"a\\b", "a\\b.txt"},
        {"Siti Nur", "Siti Nur.txt"},
    };
    for (const auto& [code, file] : cases)
        EXPECT_EQ(receipt_file_name(code), file) << code;
}

// Another program's codes may hold a "/": such an employee gets a payslip file of its own name
// inside Salary_receipt, stored in salary_receipt and read back through it.
TEST_F(Saving, ImportedCodeWithSlashIsSavedAndReloaded) {
    // As the employee import writes it: no salary_receipt.
    sql("insert into emp_salary (e_id, designation, name, gender, doj, proof_id, address, "
        "basic_salary, convence, epfno, epf, epfempr, itaxno, itax, soscono, socso, socsoempr, "
        "sip, sipempr, deduction, date_resigned, txt1) values ('EMP/001', 'Clerk', 'Siti', 'F', "
        "'01/02/2020', '900101-14-5678', 'Lot 1', '2500', '100', 'EPF1', '275', '325', 'IT1', "
        "'0', 'SO1', '12.25', '42.85', '5', '5', '0', '', '2')");
    auto* w = open_payslip();
    set_field(w, e_id, "EMP/001");
    w->btn_search->click();
    ASSERT_EQ(state_of(w), loaded);
    EXPECT_EQ(w->field(name)->text(), "Siti");
    w->cmb_month->setCurrentText("Mar");
    set_field(w, payslip::year, "2024");
    w->btn_calculate->click();
    const std::string slip = w->txt_salary_receipt->toPlainText().toStdString();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Updated successfully"});
    EXPECT_EQ(scalar("select salary_receipt from emp_salary"), "EMP%2F001.txt");
    EXPECT_EQ(scalar("select salary_receipt from emp_payroll where e_id = 'EMP/001'"),
              "EMP%2F001.txt");
    EXPECT_EQ(file_text(work.path() / "Salary_receipt" / "EMP%2F001.txt"), slip);
    EXPECT_FALSE(fs::exists(work.path() / "Salary_receipt" / "EMP"));

    reload(w, "EMP/001");
    EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), slip);
    EXPECT_EQ(w->cmb_month->currentText(), "Mar");
}

// Codes with path separators or parent steps are saved, each under a name of its own that lies
// directly inside Salary_receipt.
TEST_F(Saving, CodesWithSeparatorsStayInsideTheReceiptDirectory) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"../x", "..%2Fx.txt"}, {"a/b", "a%2Fb.txt"},
        {"..", "...txt"},       {"../../etc/evil", "..%2F..%2Fetc%2Fevil.txt"},
        {"a\\b", "a\\b.txt"},
    };
    auto* w = open_payslip();
    for (const auto& [code, file] : cases) {
        w->btn_clear->click();
        fill_new_employee(w, code, "Odd", "Jan", "2024", "10");
        w->btn_calculate->click();
        dialogs->reset();
        w->btn_save->click();
        EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"}) << code;
        EXPECT_EQ(scalar("select salary_receipt from emp_salary where e_id = ?", {code}), file);
        EXPECT_TRUE(fs::is_regular_file(work.path() / "Salary_receipt" / file)) << file;
    }
    EXPECT_EQ(employee_count(), 5);
    EXPECT_FALSE(fs::exists(work.path() / "x.txt"));
    EXPECT_FALSE(fs::exists(work.path() / "Salary_receipt" / "a"));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(work.path() / "Salary_receipt")) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        ++files;
    }
    EXPECT_EQ(files, cases.size());
}

// A name that is another employee's stored payslip file is refused: neither file is lost.
TEST_F(Saving, NameOfAnotherEmployeesFileIsRefused) {
    sql("insert into emp_salary (e_id, name, salary_receipt, month, year, net_salary) values "
        "('EMP%2F001', 'Old code', 'EMP%2F001.txt', 'Jan', '2020', '1.0'), "
        "('EMP/001', 'Imported', NULL, 'Jan', '2020', '1.0')");
    std::ofstream(work.path() / "Salary_receipt" / "EMP%2F001.txt") << "the old employee's slip";
    auto* w = open_payslip();
    set_field(w, e_id, "EMP/001");
    w->btn_search->click();
    ASSERT_EQ(state_of(w), loaded);
    w->txt_salary_receipt->setPlainText("the imported employee's slip");
    w->btn_update->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text,
              "The payslip file EMP%2F001.txt belongs to employee EMP%2F001, it cannot be used "
              "for EMP/001.");
    EXPECT_EQ(file_text(work.path() / "Salary_receipt" / "EMP%2F001.txt"),
              "the old employee's slip");
    EXPECT_EQ(payroll_count(), 0);
    EXPECT_TRUE(rows("select salary_receipt from emp_salary where e_id = 'EMP/001'").is_null(0, 0));

    // The older employee moves to its own new name; then the name is free.
    reload(w, "EMP%2F001");
    EXPECT_EQ(w->txt_salary_receipt->toPlainText(), "the old employee's slip");
    dialogs->reset();
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{"Record Updated successfully"});
    EXPECT_EQ(scalar("select salary_receipt from emp_salary where e_id = 'EMP%2F001'"),
              "EMP%252F001.txt");
    EXPECT_EQ(file_text(work.path() / "Salary_receipt" / "EMP%252F001.txt"),
              "the old employee's slip");
}
TEST_F(Saving, CodeWithNulByteIsRefused) {
    auto* w = open_payslip();
    fill_new_employee(w, "", "Bad", "Jan", "2024", "10");
    w->field(e_id)->setText(QString::fromUtf8("E1\0x", 4));
    w->btn_calculate->click();
    w->btn_save->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->last().text.contains("NUL"));
    EXPECT_EQ(employee_count(), 0);
}

TEST_F(Saving, StoredReceiptNameNeverReadsOutside) {
    {
        std::ofstream out(work.path() / "secret.txt");
        out << "not a payslip";
    }
    sql("insert into emp_salary (e_id, name, salary_receipt) values "
        "('S1', 'Sam', '../secret.txt'), ('S2', 'Sue', '" +
        (work.path() / "secret.txt").string() + "')");
    auto* w = open_payslip();
    for (const char* code : {"S1", "S2"}) {
        reload(w, code);
        EXPECT_EQ(state_of(w), loaded);
        EXPECT_EQ(w->txt_salary_receipt->toPlainText().toStdString(), sample_slip()) << code;
    }
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Saving, SearchLoadsEveryColumnWithItsDefaults) {
    sql("insert into emp_salary (e_id, designation, name, age, gender, email, hr_location, doj, "
        "dob, experience, proof_id, contact, status, address, month, year, basic_salary, t_days, "
        "absent_days, medical, pf, convence, net_salary, salary_receipt, epfno, epf, epfempr, "
        "itaxno, itax, soscono, socso, socsoempr, sip, sipempr, overtime, zakat, deduction, "
        "date_resigned) values ('007', 'Driver', 'Bond', '40', 'M', 'b@x.my', 'KL', "
        "'2020-01-01', '1984-02-02', '5', '840202-14-5555', '012', 'Active', 'Line 1', 'Bonus', "
        "'2023', '5000', '26', '1', '50', '20', '', '4950.0', '007.txt', 'EPF7', '550', '', "
        "'IT7', '10', 'SO7', '', '30', NULL, NULL, '', '', NULL, NULL)");
    auto* w = open_payslip();
    reload(w, "007");
    const std::vector<std::pair<int, const char*>> expected = {
        {e_id, "007"},
        {designation, "Driver"},
        {name, "Bond"},
        {age, "40"},
        {gender, "M"},
        {email, "b@x.my"},
        {hr_location, "KL"},
        {doj, "2020-01-01"},
        {dob, "1984-02-02"},
        {experience, "5"},
        {proof_id, "840202-14-5555"},
        {contact, "012"},
        {payslip::year, "2023"},
        {basic_salary, "5000"},
        {convence, "0"},
        {net_salary_, "4950.0"},
        {epfno, "EPF7"},
        {epf, "550"},
        {epfempr, "0"},
        {itaxno, "IT7"},
        {itax, "10"},
        {soscono, "SO7"},
        {socso, "0"},
        {socsoempr, "30"},
        {sip, "0"},
        {sipempr, "0"},
        {overtime, "0"},
        {deduction, "0"},
        {date_resigned, ""},
    };
    for (auto [column, text] : expected)
        EXPECT_EQ(w->field(column)->text(), text) << column_names()[column];
    EXPECT_EQ(w->cmb_month->currentText(), "Bonus");
    EXPECT_EQ(w->txt_address->toPlainText(), "Line 1");
    EXPECT_EQ(w->hidden(status), "Active");
    EXPECT_EQ(w->hidden(t_days), "26");
    EXPECT_EQ(w->hidden(absent_days), "1");
    EXPECT_EQ(w->hidden(medical), "50");
    EXPECT_EQ(w->hidden(pf), "20");
    EXPECT_EQ(w->hidden(zakat), "0");
}

TEST_F(Saving, StoredMonthOutsideListIsShownAndSavedBack) {
    sql("insert into emp_salary (e_id, name, month, net_salary) values "
        "('M1', 'Mei', 'January', '1.0')");
    auto* w = open_payslip();
    set_field(w, e_id, "M1");
    w->btn_search->click();
    EXPECT_EQ(w->cmb_month->currentText(), "January");
    w->btn_update->click();
    EXPECT_EQ(scalar("select month from emp_payroll"), "January");
}

TEST_F(Saving, SearchFailureChangesNothing) {
    auto* w = open_payslip();
    set_field(w, e_id, "E1");
    set_field(w, name, "Typed");
    sql("drop table emp_salary");
    w->btn_search->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().text, "Error due to: no such table: emp_salary");
    EXPECT_EQ(w->field(name)->text(), "Typed");
    EXPECT_EQ(state_of(w), new_entry);
}

TEST_F(Saving, FailureTextBracesShownAsPercentSigns) {
    sql("create trigger refuse before insert on emp_payroll begin "
        "select raise(abort, 'refused {payroll}'); end");
    auto* w = saved_employee();
    EXPECT_EQ(employee_count(), 0); // taken back with the failed payroll insert
    EXPECT_EQ(payroll_count(), 0);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->last().text, "Error due to: refused %%payroll%%");
    EXPECT_FALSE(fs::exists(receipt()));
    EXPECT_EQ(state_of(w), new_entry);
}

} // namespace
} // namespace ems::test
