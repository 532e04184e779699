// One table of hostile values pushed through every entry point that takes outside text: the
// search boxes, the saved form fields, the employee code that names a payslip file, the
// sign-in and every cell of the two CSV imports. Each value is stored and shown exactly as
// given, or refused with a clear message; no query changes shape and no file is written outside
// its directory. A new entry point joins by adding one test below that runs over the same table.
#include "app/login.h"
#include "data/passwords.h"
#include "data/visible_text.h"
#include "data/workdir_lock.h"
#include "kit/kit.h"
#include "kit/record_table.h"
#include "masterdata/adminemployee.h"
#include "masterdata/employee_import.h"
#include "masterdata/employee_records.h"
#include "masterdata/masterdata_support.h"
#include "masterdata/store.h"
#include "masterdata/user.h"
#include "masterdata/user_accounts.h"
#include "payroll/epfrpt.h"
#include "payroll/itaxrpt.h"
#include "payroll/payroll.h"
#include "payroll/payroll_import.h"
#include "payroll/siprpt.h"
#include "payroll/socsorpt.h"
#include "payslip/employee.h"
#include "payslip/records.h"
#include "reports/cp8dreport.h"
#include "reports/eareport.h"
#include "support/import_test.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ems::test {
namespace {

struct Hostile {
    const char* name;
    QString text;
    // Bytes that are no UTF-8 text, which only a file can hold: when set, the value of a CSV
    // cell, and the value is not typed.
    std::string file_bytes = {};
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

std::vector<Hostile> hostile_values() {
    return {
        {"quotes", QStringLiteral("O'Brien \"Zed\" ''")},
        {"percent", QStringLiteral("100%")},
        {"underscore", QStringLiteral("a_b")},
        {"comment", QStringLiteral("x'; drop table user;--")},
        {"or_true", QStringLiteral("') OR ('1'='1")},
        {"nul", QStringLiteral("Zed") + QChar(0) + QStringLiteral("xx")},
        {"lone_nul", QString(QChar(0))},
        // A header a code could carry into a mail: no code may hold a line break or a tab.
        {"line_break", QStringLiteral("E1\nContent-Type: text/plain")},
        {"tab", QStringLiteral("a\tb")},
        {"long_text", QString(100000, QLatin1Char('k'))},
        {"right_to_left", QStringLiteral("\u202Eabc\u200F\u05E9\u05DC\u05D5\u05DD")},
        {"emoji", QStringLiteral("\U0001F469\u200D\U0001F4BC \U0001F4B0")},
        {"parent_path", QStringLiteral("../../escape")},
        {"slash_path", QStringLiteral("/tmp/x")},
    };
}

// Lone surrogates, as CESU-8 or WTF-8 write them: not UTF-8, so a file holding them is refused.
std::vector<Hostile> hostile_file_bytes() {
    return {
        {"lone_high_surrogate", {}, "a\xed\xa0\x80z"},
        {"lone_low_surrogate", {}, "\xed\xb0\x80"},
        {"surrogate_pair", {}, "\xed\xa0\xbd\xed\xb2\xa9"}, // U+1F4A9 in CESU-8
    };
}

std::vector<Hostile> hostile_cells() {
    std::vector<Hostile> all = hostile_values();
    for (Hostile& h : hostile_file_bytes())
        all.push_back(std::move(h));
    return all;
}

bool has_nul(const QString& s) {
    return s.contains(QChar(0));
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

// Every file under the working directory, relative to it, but the lock file a Save takes.
std::set<std::string> files_under(const std::filesystem::path& root) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename() != workdir_lock_name)
            out.insert(std::filesystem::relative(e.path(), root).string());
    return out;
}

// The cells of a row that equal the value.
bool row_shows(const kit::RecordTable* table, int row, const QString& value) {
    for (QString cell : table->row_values(row))
        if (cell == value)
            return true;
    return false;
}

class HostileInput : public WindowTest, public ::testing::WithParamInterface<Hostile> {
protected:
    const QString& value() const { return GetParam().text; }
    std::string value8() const { return utf8(value()); }

    template <class W> W* open() { return kit::open_window<W>(owner()); }

    QWidget* owner() {
        if (!owner_)
            owner_ = new QWidget;
        return owner_;
    }

    // A search through a window's search bar; the table keeps its rows on a refusal.
    void search(QComboBox* by, QLineEdit* text, QPushButton* button, const QString& option,
                const QString& typed, QLineEdit* year = nullptr, const QString& year_text = {}) {
        dialogs->reset();
        by->setCurrentText(option);
        text->setText(typed);
        if (year)
            year->setText(year_text);
        button->click();
    }

    // What a search by the hostile value must give: with a NUL, or longer than the database
    // can match, the refusal and the table as it was; otherwise just the one row that was searched
    // for (it shows `shown`, by default the value itself).
    void expect_found_or_refused(const kit::RecordTable* table, int rows_before, const char* where,
                                 std::optional<QString> shown = {}) {
        const char* refusal = has_nul(value())                     ? msg_search_nul
                              : value8().size() > max_search_bytes ? msg_search_too_long
                                                                   : nullptr;
        if (refusal) {
            ASSERT_EQ(dialogs->texts(), std::vector<QString>{refusal}) << where;
            EXPECT_EQ(dialogs->last().title, "Error") << where;
            EXPECT_EQ(table->row_count(), rows_before) << where;
            return;
        }
        EXPECT_TRUE(dialogs->shown.empty())
            << where << ": "
            << (dialogs->shown.empty() ? std::string()
                                       : dialogs->last().text.left(200).toStdString());
        ASSERT_EQ(table->row_count(), 1) << where;
        EXPECT_TRUE(row_shows(table, 0, shown.value_or(value())))
            << where << ": " << table->row_values(0).front().left(40).toStdString();
    }

    void TearDown() override {
        delete owner_;
        WindowTest::TearDown();
    }

private:
    QWidget* owner_ = nullptr;
};

TEST_P(HostileInput, SearchBoxesMatchItLiterallyOrRefuseIt) {
    const std::string v = value8();
    add_user("u-hostile", hash_password("pw"), "Employee", "Active", v);
    add_user("u-plain", hash_password("pw"), "Employee", "Active", "Plain Person");
    sql("insert into emp_salary (e_id, name) values ('E1', ?), ('E2', 'Plain Person'), "
        "('E3', 'Year Row')",
        {v});
    sql("insert into emp_payroll (e_id, name, month, year) values ('E1', ?, 'Jan', '2024'), "
        "('E2', 'Plain Person', 'Jan', '2024'), ('E3', 'Year Row', 'Feb', ?)",
        {v, v});
    const std::string users_before = scalar("select count(*) from user");

    auto* users = open<userClass>();
    int before = users->UserTable->row_count();
    search(users->cmb_search_by, users->txt_search, users->btn_search, "Name", value());
    expect_found_or_refused(users->UserTable, before, "user accounts");

    auto* employees = open<adminemployeeClass>();
    before = employees->employeeTable->row_count();
    search(employees->cmb_search_by, employees->txt_search, employees->btn_search, "Name", value());
    expect_found_or_refused(employees->employeeTable, before, "employee master");

    auto* register_ = open<payrollClass>();
    before = register_->PayrollTable->row_count();
    search(register_->var_searchby, register_->var_searchtxt, register_->btn_search, "Name",
           value(), register_->var_searchtxt_year, "2024");
    expect_found_or_refused(register_->PayrollTable, before, "payroll register, name");
    before = register_->PayrollTable->row_count();
    search(register_->var_searchby, register_->var_searchtxt, register_->btn_search, "Name",
           "Year Row", register_->var_searchtxt_year, value());
    expect_found_or_refused(register_->PayrollTable, before, "payroll register, year", "Year Row");

    std::vector<DeductionReport*> reports = {open<epfrptClass>(), open<socsorptClass>(),
                                             open<siprptClass>(), open<itaxrptClass>()};
    for (DeductionReport* r : reports) {
        const std::string where = "deduction report " + utf8(r->metaObject()->className());
        before = r->PayrollTable->row_count();
        search(r->var_searchby, r->var_searchtxt, r->btn_search, "Name", value(),
               r->var_searchtxt_year, "2024");
        expect_found_or_refused(r->PayrollTable, before, (where + ", name").c_str());
        before = r->PayrollTable->row_count();
        search(r->var_searchby, r->var_searchtxt, r->btn_search, "Name", "Year Row",
               r->var_searchtxt_year, value());
        expect_found_or_refused(r->PayrollTable, before, (where + ", year").c_str(), "Year Row");
    }

    // The company window and the payslip window look a key up exactly, NUL included.
    sql("insert into storeinfo (sid, store_name) values (?, 'Second')", {v});
    auto* store = open<storeClass>();
    dialogs->reset();
    store->txt_search->setText(value());
    store->btn_search->click();
    EXPECT_TRUE(dialogs->shown.empty());
    ASSERT_EQ(store->StoreTable->row_count(), 1);
    EXPECT_EQ(store->StoreTable->model()->cell_text(0, 0), value());

    sql("insert into emp_salary (e_id, name) values (?, 'Keyed')", {v});
    auto* slip = open<EmployeeSystem>();
    dialogs->reset();
    slip->field(payslip::e_id)->setText(value());
    slip->btn_search->click();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(slip->field(payslip::name)->text(), "Keyed");
    EXPECT_EQ(slip->field(payslip::e_id)->text(), value());

    // Nothing was changed by any of it.
    EXPECT_EQ(scalar("select count(*) from user"), users_before);
    EXPECT_EQ(scalar("select count(*) from emp_payroll"), "3");
}

// The report windows' search rows without an option drop-down: the CP8D year, the EA form's code
// and year. They refuse what the other search boxes refuse and match the rest as stored.
TEST_P(HostileInput, ReportSearchEntriesMatchItOrRefuseIt) {
    const std::string v = value8();
    sql("insert into emp_payroll (e_id, name, month, year, basic_salary, convence, overtime, "
        "deduction, epf, socso, sip, itax, net_salary, epfempr, socsoempr, sipempr) values "
        "(?, 'Coded', 'Jan', '2024', '1', '0', '0', '0', '0', '0', '0', '0', '1', '0', '0', "
        "'0'), ('E3', 'Year Row', 'Feb', ?, '1', '0', '0', '0', '0', '0', '0', '0', '1', '0', "
        "'0', '0')",
        {v, v});

    auto* ea = open<eareportClass>();
    int before = ea->PayrollTable->row_count();
    dialogs->reset();
    ea->var_emp_id->setText(value());
    ea->var_year->setText("2024");
    ea->btn_search->click();
    expect_found_or_refused(ea->PayrollTable, before, "EA form, code");
    before = ea->PayrollTable->row_count();
    dialogs->reset();
    ea->var_emp_id->setText("E3");
    ea->var_year->setText(value());
    ea->btn_search->click();
    expect_found_or_refused(ea->PayrollTable, before, "EA form, year", "Year Row");

    auto* cp8d = open<cp8dreportClass>();
    before = cp8d->PayrollTable->row_count();
    dialogs->reset();
    cp8d->var_searchtxt_year->setText(value());
    cp8d->btn_search->click();
    expect_found_or_refused(cp8d->PayrollTable, before, "CP8D", "Year Row");
}

TEST_P(HostileInput, EmployeeMasterStoresItExactly) {
    const std::string v = value8();
    // A code holding a control character is refused, naming the field; the rest of the row
    // then stores the value exactly under a plain code.
    const bool refused_code = holds_control_character(v);
    const std::string code = refused_code ? "H1" : v;
    auto* w = open<adminemployeeClass>();
    std::vector<QLineEdit*> texts = {
        w->txt_e_id,      w->txt_name,   w->txt_designation, w->txt_proof_id, w->txt_epfno,
        w->txt_soscono,   w->txt_itaxno, w->txt_epf,         w->txt_epfempr,  w->txt_socso,
        w->txt_socsoempr, w->txt_itax,   w->txt_sip,         w->txt_sipempr,  w->txt_basic_salary};
    const std::vector<std::string> columns = {
        "e_id",    "name",  "designation", "proof_id", "epfno", "soscono", "itaxno",      "epf",
        "epfempr", "socso", "socsoempr",   "itax",     "sip",   "sipempr", "basic_salary"};
    for (QLineEdit* e : texts)
        e->setText(value());
    for (QLineEdit* e : texts)
        ASSERT_EQ(e->text(), value()) << "the entry does not hold the whole value";
    if (refused_code) {
        w->btn_save->click();
        ASSERT_EQ(dialogs->texts(), std::vector<QString>{masterdata::msg_employee_id_control});
        EXPECT_EQ(scalar("select count(*) from emp_salary"), "0");
        dialogs->reset();
        w->txt_e_id->setText(QString::fromStdString(code));
    }
    w->btn_save->click();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{masterdata::msg_employee_added});
    for (const std::string& c : columns)
        EXPECT_EQ(scalar("select " + c + " from emp_salary where e_id = ?", {code}),
                  c == "e_id" ? code : v)
            << c;

    // Shown in the table, loaded into the form and written back unchanged.
    const int row = row_of(w->employeeTable, QString::fromStdString(code));
    ASSERT_GE(row, 0);
    w->txt_name->clear();
    click_row(w->employeeTable, row);
    for (QLineEdit* e : texts)
        EXPECT_EQ(e->text(), e == w->txt_e_id ? QString::fromStdString(code) : value());
    dialogs->reset();
    w->btn_update->click();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{masterdata::msg_employee_updated});
    for (const std::string& c : columns)
        EXPECT_EQ(scalar("select " + c + " from emp_salary where e_id = ?", {code}),
                  c == "e_id" ? code : v)
            << c;

    // A date field refuses it, and stores nothing.
    dialogs->reset();
    w->txt_doj->setText(value());
    w->btn_update->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{masterdata::msg_invalid_date});
    EXPECT_EQ(scalar("select doj from emp_salary where e_id = ?", {code}), "");
}

TEST_P(HostileInput, UserAccountsStoreItExactlyAndItSignsIn) {
    const std::string v = value8();
    EXPECT_EQ(sign_in(v, v).outcome, SignIn::Outcome::Invalid);

    auto* w = open<userClass>();
    for (QLineEdit* e : {w->txt_uid, w->txt_name, w->txt_pass, w->txt_email, w->txt_contact})
        e->setText(value());
    w->btn_save->click();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{masterdata::msg_user_added});
    for (const char* c : {"uid", "name", "email", "contact"})
        EXPECT_EQ(scalar(std::string("select ") + c + " from user where uid = ?", {v}), v) << c;
    const std::string stored = scalar("select pass from user where uid = ?", {v});
    EXPECT_TRUE(is_password_hash(stored));

    const int row = row_of(w->UserTable, value());
    ASSERT_GE(row, 0);
    EXPECT_EQ(w->UserTable->model()->cell_text(row, 1), value());
    click_row(w->UserTable, row);
    EXPECT_EQ(w->txt_uid->text(), value());
    EXPECT_EQ(w->txt_contact->text(), value());

    EXPECT_EQ(sign_in(v, v).outcome, SignIn::Outcome::Ok);
    EXPECT_EQ(sign_in(admin_id, v).outcome, SignIn::Outcome::Invalid);
}

TEST_P(HostileInput, CompanyInformationStoresItExactly) {
    const std::string v = value8();
    auto* w = open<storeClass>();
    ASSERT_GE(w->StoreTable->row_count(), 1);
    w->get_data(0);
    const std::string sid = utf8(w->txt_sid->text());
    for (QLineEdit* e : {w->txt_name, w->txt_license, w->txt_majikan})
        e->setText(value());
    w->txt_address->setPlainText(value());
    w->btn_update->click();
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{masterdata::msg_store_updated});
    for (const char* c : {"store_name", "license", "no_majikan_e", "address"})
        EXPECT_EQ(scalar(std::string("select ") + c + " from storeinfo where sid = ?", {sid}), v)
            << c;
    EXPECT_EQ(w->StoreTable->model()->cell_text(0, 1), value());
}

TEST_P(HostileInput, PayslipStoresItExactlyOrRefusesTheCodeAndWritesOnlyItsFile) {
    const std::string v = value8();
    const auto files_before = files_under(work.path());
    auto* w = open<EmployeeSystem>();
    for (auto& [column, entry] : w->fields)
        entry->setText(value()); // read-only ones as a load would fill them
    w->txt_address->setPlainText(value());
    w->txt_salary_receipt->setPlainText(value());
    w->btn_save->click();

    auto files_after = files_under(work.path());
    if (auto refusal = payslip::code_refusal(v)) {
        ASSERT_EQ(dialogs->texts(), std::vector<QString>{QString::fromStdString(*refusal)});
        EXPECT_EQ(dialogs->last().title, "Error");
        EXPECT_EQ(scalar("select count(*) from emp_salary"), "0");
        EXPECT_EQ(scalar("select count(*) from emp_payroll"), "0");
        EXPECT_EQ(files_after, files_before);
        return;
    }
    ASSERT_EQ(dialogs->texts(), std::vector<QString>{"Record Added successfully"});
    for (const auto& [column, entry] : w->fields)
        EXPECT_EQ(
            scalar("select " + payslip::column_names()[column] + " from emp_salary where e_id = ?",
                   {v}),
            v)
            << payslip::column_names()[column];
    EXPECT_EQ(scalar("select address from emp_salary where e_id = ?", {v}), v);
    EXPECT_EQ(scalar("select name from emp_payroll where e_id = ?", {v}), v);
    // One new file, the payslip inside Salary_receipt, holding the slip as typed.
    const std::string receipt = payslip::receipt_dir + "/" + payslip::receipt_file_name(v);
    std::set<std::string> expected = files_before;
    expected.insert(receipt);
    EXPECT_EQ(files_after, expected);
    std::ifstream in(work.path() / receipt, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().substr(0, v.size()), v);
}

// The CSV imports, driven through their buttons, with the value in every cell of one line.
class HostileCsv : public HostileInput {
protected:
    // The cell's bytes: a typed value as UTF-8, else the file's own bytes.
    std::string cell() const {
        return GetParam().file_bytes.empty() ? value8() : GetParam().file_bytes;
    }
    bool is_text() const { return GetParam().file_bytes.empty(); }
    // A value that no import takes as an employee code.
    bool refused_code() const { return is_text() && holds_control_character(cell()); }

    // A file of the import's header, one line with the value in every cell and one plain line
    // after it; every field quoted, quotes doubled.
    std::string write_file(const TableImport& spec, const std::vector<std::string>& plain) {
        auto quoted = [](const std::string& v) {
            std::string out = "\"";
            for (char c : v)
                out += c == '"' ? std::string("\"\"") : std::string(1, c);
            return out + "\"";
        };
        std::string header, hostile, ordinary;
        for (size_t i = 0; i < spec.columns.size(); ++i) {
            const std::string comma = i == 0 ? "" : ",";
            header += comma + spec.columns[i].header;
            hostile += comma + quoted(cell());
            ordinary += comma + quoted(plain[i]);
        }
        const std::string path = (work.path() / "hostile.csv").string();
        std::ofstream(path, std::ios::binary) << header << "\r\n"
                                              << hostile << "\r\n"
                                              << ordinary << "\r\n";
        return path;
    }

    // Presses the import button and chooses the file; the debugging echoes are kept off the log.
    void import(QPushButton* button, const std::string& path) {
        dialogs->reset();
        dialogs->file_names.push_back(QString::fromStdString(path));
        testing::internal::CaptureStdout();
        button->click();
        testing::internal::GetCapturedStdout();
    }

    // The outcome of an import of the file: every cell stored exactly, or the file refused with
    // the reader's reason and nothing stored.
    void expect_stored_or_refused(QWidget* w, const TableImport& spec, const QString& imported,
                                  const std::vector<std::string>& plain) {
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->last().parent, w);
        const std::string count = scalar(std::string("select count(*) from ") + spec.table);
        if (refused_code()) {
            // The code column holds it too: the file is refused, naming the row.
            EXPECT_EQ(dialogs->last().title, "Error");
            EXPECT_TRUE(dialogs->last().text.startsWith(
                "Error due to : The employeecode of data row 1 (\""))
                << dialogs->last().text.toStdString();
            EXPECT_TRUE(dialogs->last().text.contains("holds a control character"));
            EXPECT_EQ(count, "0");
            return;
        }
        if (!is_text()) {
            EXPECT_EQ(dialogs->last().title, "Error");
            EXPECT_EQ(dialogs->last().text, "Error due to : The file is not UTF-8 text: line 2 "
                                            "holds bytes that are not UTF-8");
            EXPECT_EQ(count, "0");
            return;
        }
        EXPECT_EQ(dialogs->last().title, "Success");
        EXPECT_EQ(dialogs->last().text, imported);
        const std::vector<Row> stored = imported_rows(spec, "rowid");
        ASSERT_EQ(stored.size(), 2u);
        for (size_t c = 0; c < spec.columns.size(); ++c) {
            EXPECT_EQ(stored[0][c], Value(cell())) << spec.columns[c].column;
            EXPECT_EQ(stored[1][c], Value(plain[c])) << spec.columns[c].column;
        }
    }
};

TEST_P(HostileCsv, EmployeeImportStoresItExactlyOrRefusesTheFileAndTheCodeNamesItsPayslip) {
    const TableImport& spec = masterdata::employee_import();
    std::vector<std::string> plain;
    for (size_t i = 0; i < spec.columns.size(); ++i)
        plain.push_back(i == 0 ? "P1" : "plain " + std::to_string(i));
    auto* w = open<adminemployeeClass>();
    import(w->btn_import, write_file(spec, plain));
    expect_stored_or_refused(w, spec, QString::fromUtf8(masterdata::msg_employees_imported), plain);
    if (!is_text() || refused_code() || HasFailure())
        return;
    // Listed with the value, as it stands, in its cells.
    const int row = row_of(w->employeeTable, value());
    ASSERT_GE(row, 0);
    EXPECT_EQ(w->employeeTable->model()->cell_text(row, 1), value());
    EXPECT_GE(row_of(w->employeeTable, "P1"), 0);

    // The imported code, loaded in the payslip window and saved, names its payslip file inside
    // Salary_receipt, or is refused there with nothing written.
    const auto files_before = files_under(work.path());
    auto* slip = open<EmployeeSystem>();
    dialogs->reset();
    slip->field(payslip::e_id)->setText(value());
    slip->btn_search->click();
    ASSERT_TRUE(dialogs->shown.empty()) << dialogs->last().text.left(200).toStdString();
    EXPECT_EQ(slip->field(payslip::name)->text(), value());
    slip->field(payslip::net_salary_)->setText("100.0");
    slip->btn_update->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    const auto files_after = files_under(work.path());
    if (auto refusal = payslip::code_refusal(value8())) {
        EXPECT_EQ(dialogs->last().title, "Error");
        EXPECT_EQ(dialogs->last().text, QString::fromStdString(*refusal));
        EXPECT_EQ(files_after, files_before);
        EXPECT_EQ(scalar("select count(*) from emp_payroll"), "0");
        return;
    }
    EXPECT_EQ(dialogs->last().text, "Record Updated successfully");
    std::set<std::string> expected = files_before;
    expected.insert(payslip::receipt_dir + "/" + payslip::receipt_file_name(value8()));
    EXPECT_EQ(files_after, expected);
    EXPECT_EQ(scalar("select count(*) from emp_payroll where e_id = ?", {value8()}), "1");
    EXPECT_EQ(scalar("select count(*) from emp_salary"), "2");
}

TEST_P(HostileCsv, PayrollImportStoresItExactlyOrRefusesTheFile) {
    const TableImport& spec = payroll::payroll_import();
    std::vector<std::string> plain;
    for (size_t i = 0; i < spec.columns.size(); ++i)
        plain.push_back("plain " + std::to_string(i));
    auto* w = open<payrollClass>();
    import(w->btn_import, write_file(spec, plain));
    expect_stored_or_refused(w, spec, QString::fromUtf8(payroll::msg_payroll_imported), plain);
    if (!is_text() || refused_code() || HasFailure())
        return;
    ASSERT_EQ(w->PayrollTable->row_count(), 2);
    bool listed = false;
    for (int r = 0; r < 2; ++r)
        listed = listed || w->PayrollTable->model()->cell_text(r, 2) == value();
    EXPECT_TRUE(listed);
}

INSTANTIATE_TEST_SUITE_P(Values, HostileInput, ::testing::ValuesIn(hostile_values()),
                         [](const ::testing::TestParamInfo<Hostile>& p) {
                             return std::string(p.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Values, HostileCsv, ::testing::ValuesIn(hostile_cells()),
                         [](const ::testing::TestParamInfo<Hostile>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
} // namespace ems::test
