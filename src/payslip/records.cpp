#include "payslip/records.h"

#include "data/audit.h"
#include "data/files.h"
#include "data/tables.h"
#include "data/visible_text.h"
#include "statutory/closed_months.h"

#include <QDir>

#include <filesystem>
#include <fstream>
#include <iterator>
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

void insert_into(SQLite::Database& db, const char* table, const Row& r,
                 const std::vector<int>& cols) {
    std::string names, marks;
    std::vector<Value> values;
    for (int c : cols) {
        names += std::string(names.empty() ? "" : ", ") + column_names()[c];
        marks += marks.empty() ? "?" : ", ?";
        values.emplace_back(r[c]);
    }
    execute(db, std::string("insert into ") + table + " (" + names + ") values (" + marks + ")",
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

// The write statements; they run inside the caller's transaction.
void insert_employee(SQLite::Database& db, const Row& r) {
    insert_into(db, "emp_salary", r, all_columns(date_resigned));
}

void insert_saved_payroll(SQLite::Database& db, const Row& r) {
    insert_into(db, "emp_payroll", r, all_columns(deduction));
}

// Rewrites all but e_id and zakat of the rows of `table` whose key columns hold the row's.
void update_rows(SQLite::Database& db, const char* table, const Row& r, const char* where,
                 std::initializer_list<int> key_columns) {
    std::vector<Value> values;
    const std::string set = set_list(values, r);
    for (int c : key_columns)
        values.emplace_back(r[c]);
    execute(db, std::string("update ") + table + " set " + set + " where " + where, values);
}

// Rewrites the one employee row with that rowid.
void update_employee(SQLite::Database& db, const Row& r, std::int64_t rowid) {
    std::vector<Value> values;
    const std::string set = set_list(values, r);
    values.emplace_back(std::to_string(rowid));
    execute(db, "update emp_salary set " + set + " where rowid = ?", values);
}

void insert_payroll(SQLite::Database& db, const Row& r) {
    insert_into(db, "emp_payroll", r, all_columns(date_resigned));
}

void update_payroll(SQLite::Database& db, const Row& r) {
    update_rows(db, "emp_payroll", r, "e_id = ? and month = ? and year = ?", {e_id, month, year});
}

// A name that lies directly inside Salary_receipt.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// The slip text in a temporary file beside its payslip file, written and flushed; put in place
// once the rows are committed, or gone with the object.
class PendingReceipt {
public:
    PendingReceipt(const std::string& file_name, const std::string& text)
        : file_(target(file_name)) {
        file_.write(text);
        file_.flush();
    }
    void put_in_place() { file_.commit(private_file_mode); }

private:
    static std::filesystem::path target(const std::string& file_name) {
        if (!plain_file_name(file_name))
            throw std::invalid_argument("not a payslip file name: " + file_name);
        std::filesystem::path path = std::filesystem::path(receipt_dir) / file_name;
        remove_stale_temporaries(path);
        return path;
    }
    PendingFile file_;
};

} // namespace

const std::vector<std::string>& column_names() {
    // The employee row's columns as the table defines them; the Column enumeration follows it.
    return tables::emp_salary_columns();
}

std::optional<std::string> code_refusal(const std::string& code) {
    if (code.find('\0') != std::string::npos)
        return "The Employee Code must not contain a NUL character.";
    // A line break in a code would reach the slip's file name and the e-mail's headers.
    if (holds_control_character(code))
        return "The Employee Code must not contain a control character such as a line break or "
               "a tab.";
    // A file name holds at most 255 bytes, and the temporary file written first adds a dot
    // and a six-character suffix to the payslip file's name.
    if (receipt_file_name(code).size() + 8 > 255)
        return "The Employee Code is too long to name the payslip file.";
    return std::nullopt;
}

std::string receipt_file_name(const std::string& code) {
    std::string name;
    name.reserve(code.size() + receipt_suffix.size());
    for (char c : code) {
        if (c == '%')
            name += "%25";
        else if (c == '/')
            name += "%2F";
        else
            name += c;
    }
    return name + receipt_suffix;
}

std::optional<LoadedEmployee> load_employee(SQLite::Database& db, const std::string& code) {
    Records rec = query(db, "SELECT *, rowid FROM emp_salary WHERE e_id = ? ORDER BY rowid", {code},
                        CellTypes::kept);
    if (rec.empty())
        return std::nullopt;
    if (rec.width() - 1 < column_count)
        throw std::runtime_error("emp_salary has " + std::to_string(rec.width() - 1) +
                                 " columns, fewer than the payslip needs");
    LoadedEmployee out;
    for (int c = 0; c < column_count; ++c) {
        bool missing = rec.is_null(0, c) || rec.at(0, c).empty();
        out.row[c] = missing ? (is_amount(c) ? "0" : "") : rec.text(0, c);
    }
    const std::vector<std::string> stored_columns(rec.column_names.begin(),
                                                  rec.column_names.end() - 1);
    auto stored = loaded_row(rec, 0, "emp_salary", stored_columns, rec.width() - 1);
    if (!stored)
        throw std::runtime_error("emp_salary gave no rowid");
    out.stored = std::move(*stored);
    return out;
}

std::optional<Row> find_employee(SQLite::Database& db, const std::string& code) {
    auto e = load_employee(db, code);
    if (!e)
        return std::nullopt;
    return std::move(e->row);
}

bool payroll_exists(SQLite::Database& db, const std::string& code, const std::string& month_text,
                    const std::string& year_text) {
    return !query(db, "SELECT * FROM emp_payroll WHERE e_id = ? and month = ? and year = ?",
                  {code, month_text, year_text})
                .empty();
}

std::optional<std::string> file_name_refusal(SQLite::Database& db, const Row& row,
                                             const std::string& stored) {
    const std::string& name = row[salary_receipt];
    if (name == stored)
        return std::nullopt;
    Records owner =
        query(db, "select e_id from emp_salary where salary_receipt = ? and e_id <> ? limit 1",
              {name, row[e_id]});
    if (owner.empty())
        return std::nullopt;
    return "The payslip file " + name + " belongs to employee " + owner.text(0, 0) +
           ", it cannot be used for " + row[e_id] + ".";
}

namespace {
SaveStepHook save_step_hook;

void save_step(const char* step) {
    if (save_step_hook)
        save_step_hook(step);
}
} // namespace

void set_save_step_hook(SaveStepHook hook) {
    save_step_hook = std::move(hook);
}

namespace {
// The rows a payslip's save may write: the employee's and the payroll rows of its month.
void watch_payslip_rows(audit::Action& action, const Row& row) {
    action.watch("emp_salary", "e_id = ?", {row[e_id]});
    action.watch("emp_payroll", "e_id = ? and month = ? and year = ?",
                 {row[e_id], row[month], row[year]});
    // And the SKBBK records of those rows, which the save rewrites.
    if (!query(action.db(), "select 1 from sqlite_master where type = 'table' and name = ?",
               {std::string(statutory::split_table)})
             .empty())
        action.watch(statutory::split_table,
                     "payroll_id in (select id from emp_payroll where e_id = ? and month = ? and "
                     "year = ?)",
                     {row[e_id], row[month], row[year]});
}
} // namespace

std::optional<std::string> save_new_employee(SQLite::Database& db, const Row& row,
                                             const std::string& slip, const Session& session,
                                             const std::optional<SocsoSplit>& split) {
    audit::Action tx(db, session, "Payslip / Save");
    watch_payslip_rows(tx, row);
    if (find_employee(db, row[e_id]))
        return msg_code_taken;
    if (auto closed = statutory::closed_refusal(db, row[e_id], row[month], row[year]))
        return closed;
    if (auto refusal = file_name_refusal(db, row, {}))
        return refusal;
    insert_employee(db, row);
    insert_saved_payroll(db, row);
    statutory::record_split(db, db.getLastInsertRowid(), split);
    PendingReceipt file(row[salary_receipt], slip);
    save_step("rows written");
    tx.commit();
    save_step("committed");
    file.put_in_place();
    return std::nullopt;
}

std::optional<std::string> update_refusal(SQLite::Database& db, const Row& row,
                                          const std::optional<LoadedRow>& loaded,
                                          std::int64_t& target) {
    // The refusals in their order: no row holds the code; the loaded row changed or went; the
    // code is held by several rows.
    const auto holders = rows_with(db, "emp_salary", "e_id", row[e_id]);
    if (holders.empty())
        return msg_code_invalid;
    const StoredValue* loaded_code = loaded ? loaded->value_of("e_id") : nullptr;
    std::string stored_receipt;
    if (loaded_code && loaded_code->bytes == row[e_id]) {
        if (!still_holds(db, *loaded))
            return std::string(msg_changed_elsewhere);
        target = loaded->rowid;
        if (const StoredValue* r = loaded->value_of("salary_receipt"))
            stored_receipt = r->bytes;
    } else {
        if (holders.size() > 1)
            return key_on_many_rows("Employee ID", row[e_id],
                                    static_cast<std::int64_t>(holders.size()));
        target = holders.front();
        stored_receipt = (*find_employee(db, row[e_id]))[salary_receipt];
    }
    return file_name_refusal(db, row, stored_receipt);
}

std::optional<std::string> save_payslip_update(SQLite::Database& db, const Row& row,
                                               const std::string& slip,
                                               std::optional<LoadedRow>& loaded,
                                               const Session& session,
                                               const std::optional<SocsoSplit>& split) {
    audit::Action tx(db, session, "Payslip / Update");
    watch_payslip_rows(tx, row);
    std::int64_t target = 0;
    if (auto refusal = update_refusal(db, row, loaded, target))
        return refusal;
    if (auto closed = statutory::closed_refusal(db, row[e_id], row[month], row[year]))
        return closed;
    write_update_rows(db, row, target, split);
    PendingReceipt file(row[salary_receipt], slip);
    const std::vector<std::string> columns =
        loaded ? loaded->columns : tables::emp_salary_columns();
    auto written = load_row(db, "emp_salary", target, columns);
    save_step("rows written");
    tx.commit();
    save_step("committed");
    loaded = std::move(written);
    file.put_in_place();
    return std::nullopt;
}

void write_update_rows(SQLite::Database& db, const Row& row, std::int64_t employee_rowid,
                       const std::optional<SocsoSplit>& split) {
    update_employee(db, row, employee_rowid);
    if (payroll_exists(db, row[e_id], row[month], row[year]))
        update_payroll(db, row);
    else
        insert_payroll(db, row);
    statutory::record_split(db, row[e_id], row[month], row[year], split);
}

void insert_payroll_row(SQLite::Database& db, const Row& row) {
    insert_payroll(db, row);
    // A reused row id must not keep another row's split.
    statutory::record_split(db, db.getLastInsertRowid(), std::nullopt);
}

std::optional<std::string> read_receipt(const std::string& stored_name) {
    if (!plain_file_name(stored_name))
        return std::nullopt;
    // The path from the stored bytes as they are: a text conversion would change a name that
    // is not UTF-8, and the file written under it would never be found again.
    const std::filesystem::path path = std::filesystem::path(receipt_dir) / stored_name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad())
        return std::nullopt;
    return bytes;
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
    return write_new_file(dir.toStdString(), "payslip-", receipt_suffix, text + "\n",
                          private_file_mode)
        .string();
}

} // namespace ems::payslip
