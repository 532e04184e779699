#include "story.h"

#include "data/files.h"
#include "data/numtext.h"
#include "kit/dialogs.h"
#include "masterdata/store.h"
#include "payroll/payroll.h"
#include "payslip/employee.h"
#include "payslip/records.h"
#include "statutory/details.h"

#include <QTest>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ems::screens {

namespace {

// Last year's staff as the previous payroll program exported them.
struct Person {
    const char *code, *name, *ic, *sex, *designation, *department, *joined, *resigned, *address;
    const char *salary, *allowance, *epfno, *epf, *epfempr, *soscono, *socso, *socsoempr, *sip,
        *sipempr, *itaxno, *itax, *children;
    int first_month, last_month; // of last year's payroll, 0 for January
    const char* status;          // as set after the import
};

// clang-format off
const Person staff[] = {
    {"R001", "Nurul Huda binti Ismail", "880512-10-5566", "Female", "Accounts Executive",
     "Finance", "2019-04-01", "", "No. 8, Jalan SS2/24\n47300 Petaling Jaya",
     "4200.00", "200.00", "18842733", "462.00", "546.00", "880512105566", "19.75", "69.05",
     "7.90", "7.90", "SG 20455188020", "45.00", "2", 0, 11, "Active"},
    {"R002", "Lim Chee Keong", "790203-07-1188", "Male", "Storekeeper",
     "Stores", "2025-02-17", "", "21, Lorong Kenari 3\n11900 Bayan Lepas",
     "2850.00", "200.00", "15520914", "314.00", "371.00", "790203071188", "14.25", "49.85",
     "5.70", "5.70", "SG 10877342090", "0.00", "0", 1, 11, "Active"},
    {"R003", "Arumugam a/l Muthu", "850930-08-4471", "Male", "Driver",
     "Transport", "2016-08-01", "2025-09-30", "12, Jalan Kelang Lama\n58000 Kuala Lumpur",
     "2400.00", "200.00", "17300562", "264.00", "312.00", "850930084471", "11.75", "41.15",
     "4.70", "4.70", "SG 11693027050", "0.00", "3", 0, 8, "Inactive"},
};
// clang-format on

const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string csv_field(const std::string& v) {
    if (v.find_first_of(",\"\n") == std::string::npos)
        return v;
    std::string out = "\"";
    for (char c : v)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string csv_line(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        out += (i ? "," : "") + csv_field(fields[i]);
    return out + "\n";
}

std::string employees_csv() {
    std::string out = "employeecode,designation,name,sex,datejoin,ic,address,monthlysalary,"
                      "allowance,epfno,epf_employee,epf_employer,itaxno,itax_deduction,socsono,"
                      "socso_employee,socso_employer,sip_employee,sip_employer,deduction,"
                      "dateterminated,noschild\n";
    for (const Person& p : staff)
        out += csv_line({p.code,    p.designation, p.name,      p.sex,     p.joined,    p.ic,
                         p.address, p.salary,      p.allowance, p.epfno,   p.epf,       p.epfempr,
                         p.itaxno,  p.itax,        p.soscono,   p.socso,   p.socsoempr, p.sip,
                         p.sipempr, "0.00",        p.resigned,  p.children});
    return out;
}

std::string money(double v) {
    return QString::number(round2(v), 'f', 2).toStdString();
}

// One row per employee and month of last year, and a bonus for the first one. The previous
// program knows no overtime column.
std::string payroll_csv() {
    std::string out = "employeecode,name,ic,sex,designation,department,datejoin,dateterminated,"
                      "address,month,year,monthlysalary,allowance,epfno,epf_employee,"
                      "epf_employer,socsono,socso_employee,socso_employer,sip_employee,"
                      "sip_employer,itaxno,itax_deduction,deduction,net_salary,noschild\n";
    const std::string year = last_year.toStdString();
    auto row = [&](const Person& p, const std::string& month) {
        const double net = std::stod(p.salary) + std::stod(p.allowance) - std::stod(p.epf) -
                           std::stod(p.socso) - std::stod(p.sip) - std::stod(p.itax);
        out += csv_line({p.code,      p.name,     p.ic,      p.sex,     p.designation, p.department,
                         p.joined,    p.resigned, p.address, month,     year,          p.salary,
                         p.allowance, p.epfno,    p.epf,     p.epfempr, p.soscono,     p.socso,
                         p.socsoempr, p.sip,      p.sipempr, p.itaxno,  p.itax,        "0.00",
                         money(net),  p.children});
    };
    for (const Person& p : staff)
        for (int m = p.first_month; m <= p.last_month; ++m)
            row(p, month_names[m]);
    Person bonus = staff[0]; // a month's salary, with EPF and nothing else
    bonus.allowance = bonus.socso = bonus.socsoempr = bonus.sip = bonus.sipempr = bonus.itax =
        "0.00";
    row(bonus, "Bonus");
    return out;
}

// A step's dialogs: nothing is shown or printed, the file dialogs answer with the file given,
// and the step checks how its action ended.
class StepDialogs {
public:
    explicit StepDialogs(const std::string& file = {}) {
        auto d = std::make_unique<PrintedDialogs>();
        d->out = nullptr;
        d->open_name = d->save_name = QString::fromStdString(file);
        dialogs_ = d.get();
        previous_ = set_dialogs(std::move(d));
    }
    ~StepDialogs() { set_dialogs(std::move(previous_)); }
    StepDialogs(const StepDialogs&) = delete;
    StepDialogs& operator=(const StepDialogs&) = delete;

    void expect_success(const char* text) const {
        if (dialogs_->last_title != title_success || dialogs_->last_text != text)
            throw std::runtime_error("expected \"" + std::string(text) + "\", got [" +
                                     dialogs_->last_title.toStdString() + "] " +
                                     dialogs_->last_text.toStdString());
    }

private:
    PrintedDialogs* dialogs_;
    std::unique_ptr<Dialogs> previous_;
};

// The imports' debugging echoes of every row read are not the tool's output.
class QuietOutput {
public:
    QuietOutput() : buffer_(std::cout.rdbuf(nullptr)) {}
    ~QuietOutput() {
        std::cout.rdbuf(buffer_);
        std::cout.clear();
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    std::streambuf* buffer_;
};

// The guide's administrator (the first account set-up makes), whom the audit trail names.
const ems::Session administrator{"admin"};

void enter_company() {
    QWidget owner;
    auto* w = new storeClass(&owner, administrator);
    click_row(w->StoreTable, 0);
    type(w->txt_license, "SSM 1312345-A");
    type(w->txt_majikan, "E 1234567-08");
    w->txt_address->setPlainText("Lot 12, Jalan Ampang\n50450 Kuala Lumpur");
    StepDialogs d;
    w->btn_update->click();
    d.expect_success("Store Info Updated Successfully");
}

void import_file(QPushButton* import, const char* name, const std::string& content,
                 const char* success) {
    write_file_atomically(name, content, private_file_mode);
    StepDialogs d(name);
    QuietOutput quiet;
    import->click();
    d.expect_success(success);
}

void import_employees() {
    QWidget owner;
    auto* w = new adminemployeeClass(&owner, administrator);
    import_file(w->btn_import, "korvane-employees.csv", employees_csv(),
                "Employee imported Successfully");
}

void import_payroll() {
    QWidget owner;
    auto* w = new payrollClass(&owner, administrator);
    import_file(w->btn_import, "korvane-payroll.csv", payroll_csv(),
                "Payroll imported Successfully");
}

void set_statuses() {
    QWidget owner;
    auto* w = new adminemployeeClass(&owner, administrator);
    for (const Person& p : staff) {
        click_row(w->employeeTable, row_of(w->employeeTable, p.code));
        w->cmb_status->setCurrentText(p.status);
        StepDialogs d;
        w->btn_update->click();
        d.expect_success("User Updated Successfully");
    }
}

void add_employee() {
    QWidget owner;
    auto* w = new adminemployeeClass(&owner, administrator);
    type_new_employee(w);
    StepDialogs d;
    w->btn_save->click();
    d.expect_success("Employee Added Successfully");
}

void save_payslips() {
    struct Slip {
        const char *code, *overtime, *deduction;
    };
    const Slip slips[] = {{"R001", "0", "100"}, {"R002", "120.50", "0"}, {"R004", "150", "0"}};
    QWidget owner;
    for (const Slip& s : slips) {
        auto* w = new EmployeeSystem(&owner, administrator);
        type(w->field(payslip::e_id), s.code);
        w->btn_search->click();
        w->cmb_month->setCurrentText(slip_month);
        type(w->field(payslip::year), slip_year);
        type(w->field(payslip::overtime), s.overtime);
        type(w->field(payslip::deduction), s.deduction);
        w->btn_calculate->click();
        StepDialogs d;
        w->btn_update->click();
        d.expect_success("Record Updated successfully");
        w->close();
    }
}

// The details window of each employee (opened as the statutory window's Details button does),
// then a bonus paid with the month.
void save_details() {
    struct Account {
        const char *code, *bank, *account;
    };
    const Account accounts[] = {{"R001", "Maybank", "1140-2233-0987"},
                                {"R002", "Public Bank", "3123-4567-01"},
                                {"R004", "CIMB Bank", "8001234567"}};
    QWidget owner;
    for (const Account& a : accounts) {
        auto* w = new detailsClass(&owner, administrator, a.code);
        w->var_bank->setCurrentText(a.bank);
        type(w->var_account_no, a.account);
        StepDialogs d;
        w->btn_save->click();
        d.expect_success("Employee details saved");
        w->close();
    }
    auto* w = new EmployeeSystem(&owner, administrator);
    type(w->field(payslip::e_id), "R001");
    w->btn_search->click();
    w->cmb_month->setCurrentText(QStringLiteral("Bonus"));
    type(w->field(payslip::year), slip_year);
    const std::pair<int, const char*> typed[] = {
        {payslip::basic_salary, "4200"}, {payslip::convence, "0"},  {payslip::overtime, "0"},
        {payslip::deduction, "0"},       {payslip::epf, "462"},     {payslip::epfempr, "504"},
        {payslip::socso, "0"},           {payslip::socsoempr, "0"}, {payslip::sip, "0"},
        {payslip::sipempr, "0"},         {payslip::itax, "420"}};
    for (const auto& [column, text] : typed)
        type(w->field(column), text);
    w->btn_calculate->click();
    StepDialogs d;
    w->btn_update->click();
    d.expect_success("Record Updated successfully");
    w->close();
}

} // namespace

void reach(Step last) {
    void (*const steps[])() = {enter_company, import_employees, import_payroll, set_statuses,
                               add_employee,  save_payslips,    save_details};
    for (int i = 0; i <= static_cast<int>(last); ++i)
        steps[i]();
}

void type(QLineEdit* e, const QString& text) {
    e->clear();
    QTest::keyClicks(e, text);
}

int row_of(const kit::RecordTable* table, const QString& first_cell) {
    for (int r = 0; r < table->row_count(); ++r)
        if (table->model()->cell_text(r, 0) == first_cell)
            return r;
    throw std::runtime_error("no row " + first_cell.toStdString());
}

void click_row(kit::RecordTable* table, int row) {
    table->window()->show();
    QCoreApplication::processEvents();
    QTreeView* v = table->view();
    const QRect r = v->visualRect(table->model()->index(row, 0));
    if (!r.isValid())
        throw std::runtime_error("row " + std::to_string(row) + " is not on the screen");
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
}

void type_new_employee(adminemployeeClass* w) {
    const std::pair<QLineEdit*, const char*> typed[] = {
        {w->txt_e_id, "R004"},
        {w->txt_name, "Faizal bin Rahman"},
        {w->txt_designation, "Clerk"},
        {w->txt_doj, "2026-01-05"},
        {w->txt_proof_id, "960817-14-6233"},
        {w->txt_epfno, "21993047"},
        {w->txt_soscono, "960817146233"},
        {w->txt_itaxno, "SG 31022457060"},
        {w->txt_epf, "286"},
        {w->txt_epfempr, "338"},
        {w->txt_socso, "12.75"},
        {w->txt_socsoempr, "44.65"},
        {w->txt_itax, "0"},
        {w->txt_sip, "5.10"},
        {w->txt_sipempr, "5.10"},
        {w->txt_basic_salary, "2600"},
    };
    for (const auto& [entry, text] : typed)
        type(entry, text);
    w->cmb_status->setCurrentText("Active");
}

void type_ea_entries(eareportClass* w, const QString& code, const QString& year) {
    type(w->var_emp_id, code);
    type(w->var_year, year);
    type(w->var_no_siri, "EA/" + year + "/001");
    type(w->var_cawangan, "Kuala Lumpur");
    type(w->var_tarikh, "27-02-" + slip_year);
    type(w->var_nama_pegawai, "Siti Aminah binti Yusof");
    type(w->var_jawatan, "Pengurus Akaun");
    type(w->var_no_telefon, "03-2161 8899");
}

} // namespace ems::screens
