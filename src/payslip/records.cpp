#include "payslip/records.h"

#include "data/tables.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <stdexcept>
#include <vector>

namespace ems::payslip {

namespace {

const std::array<Column, 11> amount_columns = {
    convence, epf, epfempr, itax, socso, socsoempr, sip, sipempr, overtime, zakat, deduction};

bool is_amount(int c) {
    for (Column a : amount_columns)
        if (a == c)
            return true;
    return false;
}

// Columns 2 to 35, 37, 38 of the update statements: all but e_id and zakat.
std::vector<int> update_columns() {
    std::vector<int> cols;
    for (int c = designation; c < column_count; ++c)
        if (c != zakat)
            cols.push_back(c);
    return cols;
}

std::vector<int> all_columns(int last) {
    std::vector<int> cols;
    for (int c = 0; c <= last; ++c)
        cols.push_back(c);
    return cols;
}

void run_committed(SQLite::Database& db, const std::string& sql, const std::vector<Value>& values) {
    SQLite::Transaction tx(db);
    execute(db, sql, values);
    tx.commit();
}

void insert_into(SQLite::Database& db, const char* table, const Row& r,
                 const std::vector<int>& cols) {
    std::string names, marks;
    std::vector<Value> values;
    for (int c : cols) {
        names += std::string(names.empty() ? "" : ", ") + column_names()[c];
        marks += marks.empty() ? "?" : ", ?";
        values.emplace_back(r[c]);
    }
    run_committed(db,
                  std::string("insert into ") + table + " (" + names + ") values (" + marks + ")",
                  values);
}

std::string set_list(std::vector<Value>& values, const Row& r) {
    std::string set;
    for (int c : update_columns()) {
        set += std::string(set.empty() ? "" : ", ") + column_names()[c] + " = ?";
        values.emplace_back(r[c]);
    }
    return set;
}

bool safe_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace

const std::vector<std::string>& column_names() {
    // The employee row's columns as the table defines them; the Column enumeration follows it.
    return tables::emp_salary_columns();
}

std::optional<std::string> code_refusal(const std::string& code) {
    if (code.find('\0') != std::string::npos)
        return "The Employee Code must not contain a NUL character.";
    if (code.find_first_of("/\\") != std::string::npos)
        return "The Employee Code must not contain \"/\" or \"\\\": it names the payslip file.";
    if (code == "." || code == "..")
        return "The Employee Code must not be \".\" or \"..\": it names the payslip file.";
    // A file name holds at most 255 bytes, and the temporary file written first adds a dot
    // and a six-character suffix to "CODE.txt".
    if (code.size() + receipt_suffix.size() + 8 > 255)
        return "The Employee Code is too long to name the payslip file.";
    return std::nullopt;
}

std::optional<Row> find_employee(SQLite::Database& db, const std::string& code) {
    Records rec = query(db, "SELECT * FROM emp_salary WHERE e_id = ?", {code});
    if (rec.empty())
        return std::nullopt;
    if (rec.width() < column_count)
        throw std::runtime_error("emp_salary has " + std::to_string(rec.width()) +
                                 " columns, fewer than the payslip needs");
    Row r;
    for (int c = 0; c < column_count; ++c) {
        bool missing = rec.is_null(0, c) || rec.at(0, c).empty();
        r[c] = missing ? (is_amount(c) ? "0" : "") : rec.text(0, c);
    }
    return r;
}

bool payroll_exists(SQLite::Database& db, const std::string& code, const std::string& month_text,
                    const std::string& year_text) {
    return !query(db, "SELECT * FROM emp_payroll WHERE e_id = ? and month = ? and year = ?",
                  {code, month_text, year_text})
                .empty();
}

void insert_employee(SQLite::Database& db, const Row& r) {
    insert_into(db, "emp_salary", r, all_columns(date_resigned));
}

void insert_saved_payroll(SQLite::Database& db, const Row& r) {
    insert_into(db, "emp_payroll", r, all_columns(deduction));
}

void update_employee(SQLite::Database& db, const Row& r) {
    std::vector<Value> values;
    std::string set = set_list(values, r);
    values.emplace_back(r[e_id]);
    run_committed(db, "update emp_salary set " + set + " where e_id = ?", values);
}

void insert_payroll(SQLite::Database& db, const Row& r) {
    insert_into(db, "emp_payroll", r, all_columns(date_resigned));
}

void update_payroll(SQLite::Database& db, const Row& r) {
    std::vector<Value> values;
    std::string set = set_list(values, r);
    values.emplace_back(r[e_id]);
    values.emplace_back(r[month]);
    values.emplace_back(r[year]);
    run_committed(
        db, "update emp_payroll set " + set + " where e_id = ? and month = ? and year = ?", values);
}

std::string receipt_file_name(const std::string& code) {
    return code + receipt_suffix;
}

void write_receipt(const std::string& code, const std::string& text) {
    if (auto refusal = code_refusal(code))
        throw std::invalid_argument(*refusal);
    const QString path = QString::fromStdString(receipt_dir + "/" + receipt_file_name(code));
    QSaveFile f(path);
    QByteArray bytes = QByteArray::fromStdString(text);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(path.toStdString() + ": " + f.errorString().toStdString());
}

std::optional<std::string> read_receipt(const std::string& stored_name) {
    if (!safe_file_name(stored_name))
        return std::nullopt;
    QFile f(QString::fromStdString(receipt_dir + "/" + stored_name));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes.toStdString();
}

std::optional<Company> read_company(SQLite::Database& db) {
    Records rec = query(db, "select * from storeinfo");
    if (rec.empty())
        return std::nullopt;
    if (rec.width() < 4)
        throw std::runtime_error("storeinfo has fewer than 4 columns");
    return Company{rec.text(0, 1), rec.text(0, 3)};
}

std::string write_print_file(const std::string& text) {
    // The path is empty when the temporary directory does not exist; the file would then be
    // made at the top of the file system.
    const QString dir = QDir::tempPath();
    if (dir.isEmpty())
        throw std::runtime_error("the temporary directory does not exist");
    QTemporaryFile f(dir + QStringLiteral("/payslip-XXXXXX.txt"));
    f.setAutoRemove(false);
    if (!f.open())
        throw std::runtime_error(f.errorString().toStdString());
    QByteArray bytes = QByteArray::fromStdString(text + "\n");
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw std::runtime_error(f.fileName().toStdString() + ": " + f.errorString().toStdString());
    std::string path = f.fileName().toStdString();
    f.close();
    return path;
}

} // namespace ems::payslip
