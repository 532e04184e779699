#include "epayslips/payment_list.h"

#include "data/db.h"
#include "data/files.h"
#include "data/numtext.h"
#include "epayslips/slip_facts.h"
#include "payroll/xlsx_export.h"
#include "statutory/identity.h"
#include "statutory/month_check.h"
#include "statutory/payroll_facts.h"

#include <cmath>
#include <map>
#include <ostream>
#include <set>

namespace ems::epayslips {

namespace fs = std::filesystem;
using statutory::Sen;

namespace {

std::string plural(long long n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string csv_cell(const std::string& v) {
    std::string t = v;
    // A spreadsheet opening the file would run it: keep it the text it is.
    if (!t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@'))
        t.insert(0, 1, '\'');
    if (t.find_first_of(",\"\r\n") == std::string::npos)
        return t;
    std::string q = "\"";
    for (char c : t) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

std::string file_stem(const std::string& month, const std::string& year) {
    // Month and year are matched as stored and may hold anything: only letters and digits
    // go into the name, so that it stays one name inside the directory.
    std::string s = "payment_list_";
    for (const std::string* part : {&month, &year}) {
        for (char c : *part)
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                s += c;
        if (part == &month)
            s += '_';
    }
    return s;
}

} // namespace

PaymentList payment_list(SQLite::Database& db, const std::string& month, const std::string& year) {
    PaymentList out;
    out.month = month;
    out.year = year;
    const auto people = slip_people(db);
    Records r =
        query(db,
              "SELECT id, e_id, name, proof_id, net_salary FROM emp_payroll WHERE month = ? "
              "AND year = ? ORDER BY id",
              {month, year});
    std::map<std::string, std::string> paid_by; // code -> payroll row id, for a month
    std::map<std::string, BankTotal> banks;
    for (size_t i = 0; i < r.size(); ++i) {
        const std::string id = r.text(i, 0), code = r.text(i, 1);
        auto mend = [&](const std::string& why) { out.to_mend.push_back({code, why}); };
        const auto who = people.find(code);
        if (who == people.end()) {
            mend("no employee row holds the code, so no bank account is known");
            continue;
        }
        const Person& p = who->second;
        if (p.rows > 1) {
            mend("the code is held by " + std::to_string(p.rows) +
                 " employee rows; it must be made unique first");
            continue;
        }
        if (r.is_null(i, 4) || r.text(i, 4).empty()) {
            mend("no net salary is stored");
            continue;
        }
        const auto net = parse_amount(r.at(i, 4));
        if (!net || std::fabs(*net) >= 9.0e15) {
            mend("the stored net salary '" + r.text(i, 4) + "' is not an amount");
            continue;
        }
        const Sen sen = std::llround(round2(*net) * 100.0);
        if (sen <= 0) {
            mend("the net pay " + statutory::ringgit_text(sen) + " is not above zero");
            continue;
        }
        if (p.bank.empty() || p.account_no.empty()) {
            mend("no bank and account number (Details of the statutory window)");
            continue;
        }
        const std::string proof =
            r.is_null(i, 3) || r.text(i, 3).empty() ? p.proof_id : r.text(i, 3);
        const auto person = statutory::person_id(proof, p.passport, p.country);
        if (const auto* bad = std::get_if<statutory::IdRefusal>(&person)) {
            mend("the Proof ID " + bad->reason);
            continue;
        }
        if (month != "Bonus") {
            if (auto [it, fresh] = paid_by.emplace(code, id); !fresh) {
                mend("payroll row " + it->second + " of the same code and month is paid already");
                continue;
            }
        }
        PaymentLine line;
        line.code = code;
        line.name = r.is_null(i, 2) || r.text(i, 2).empty() ? p.name : r.text(i, 2);
        line.id_number = std::get<statutory::PersonId>(person).shown();
        line.bank = p.bank;
        line.account = p.account_no;
        line.amount = sen;
        BankTotal& b = banks[p.bank];
        b.bank = p.bank;
        ++b.count;
        b.amount += sen;
        ++out.count;
        out.total += sen;
        out.lines.push_back(std::move(line));
    }
    for (auto& [name, b] : banks)
        out.banks.push_back(b);
    return out;
}

std::vector<std::vector<std::string>> payment_rows(const PaymentList& list) {
    using statutory::ringgit_text;
    std::vector<std::vector<std::string>> rows = {
        {"Employee code", "Name", "IC or passport", "Bank", "Account number", "Amount"}};
    for (const PaymentLine& l : list.lines)
        rows.push_back({l.code, l.name, l.id_number, l.bank, l.account, ringgit_text(l.amount)});
    rows.push_back({});
    for (const BankTotal& b : list.banks)
        rows.push_back(
            {"Total by bank", plural(b.count, "employee"), "", b.bank, "", ringgit_text(b.amount)});
    rows.push_back({"Check", plural(list.count, "employee"), "", "", "", ringgit_text(list.total)});
    return rows;
}

std::string payment_csv(const PaymentList& list) {
    std::string out;
    for (const auto& row : payment_rows(list)) {
        for (size_t c = 0; c < row.size(); ++c)
            out += (c ? "," : "") + csv_cell(row[c]);
        out += "\r\n";
    }
    return out;
}

fs::path payment_csv_path(const fs::path& outdir, const std::string& month,
                          const std::string& year) {
    return outdir / (file_stem(month, year) + ".csv");
}

fs::path payment_xlsx_path(const fs::path& outdir, const std::string& month,
                           const std::string& year) {
    return outdir / (file_stem(month, year) + ".xlsx");
}

PaymentList write_payment_list(const fs::path& dir, const std::string& month,
                               const std::string& year, const fs::path& outdir, bool replace) {
    const fs::path db_path = dir / db_file_name;
    std::error_code ec;
    if (!fs::is_regular_file(db_path, ec))
        throw PaymentListError(db_path.string() + " does not exist; no payment list was written");
    PaymentList list;
    size_t rows = 0;
    try {
        SQLite::Database db(db_path.string(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(busy_timeout_ms);
        list = payment_list(db, month, year);
        rows = list.lines.size() + list.to_mend.size();
    } catch (const SQLite::Exception& e) {
        throw PaymentListError(db_path.string() + ": " + e.what() +
                               "; no payment list was written");
    }
    if (rows == 0)
        throw PaymentListError("No payroll rows for month \"" + month + "\" and year \"" + year +
                               "\" in " + db_path.string() +
                               " (both are matched exactly); no payment list was written");
    if (list.lines.empty())
        throw PaymentListError("every payroll row of " + month + " " + year +
                               " is to mend first; no payment list was written");
    fs::create_directories(outdir, ec);
    if (ec)
        throw PaymentListError(outdir.string() + ": " + ec.message() +
                               "; no payment list was written");
    const fs::path csv = payment_csv_path(outdir, month, year);
    const fs::path xlsx = payment_xlsx_path(outdir, month, year);
    if (!replace)
        for (const fs::path& p : {csv, xlsx})
            if (fs::exists(fs::symlink_status(p, ec)))
                throw PaymentListError(outdir.string() + " already holds " + p.filename().string() +
                                       "; no payment list was written (--replace replaces it)");
    // The CSV waits, flushed, until the workbook is in place: both or neither.
    remove_stale_temporaries(csv);
    PendingFile pending(csv);
    pending.write(payment_csv(list));
    pending.flush();
    const auto table = payment_rows(list);
    Records cells(6);
    for (size_t r = 1; r < table.size(); ++r)
        for (int c = 0; c < 6; ++c) {
            const auto& row = table[r];
            cells.add_cell(static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)]
                                                               : std::string(),
                           false);
        }
    using payroll::ColumnForm;
    payroll::WorkbookOptions options;
    // Codes, IC and account numbers stay text: leading zeros and long digits kept.
    options.columns = {ColumnForm::Text,  ColumnForm::Shown, ColumnForm::Text,
                       ColumnForm::Shown, ColumnForm::Text,  ColumnForm::Money};
    options.mode = private_file_mode;
    try {
        payroll::write_workbook(xlsx.string(), table[0], cells, {}, options);
    } catch (const std::exception& e) {
        throw PaymentListError(xlsx.string() + ": " + e.what() + "; no payment list was written");
    }
    pending.commit(private_file_mode);
    return list;
}

int run_payment_list(const fs::path& dir, const std::string& month, const std::string& year,
                     const fs::path& outdir, bool replace, std::ostream& out, std::ostream& err) {
    try {
        const PaymentList list = write_payment_list(dir, month, year, outdir, replace);
        out << "Wrote the payment list for " << month << " " << year << " into " << outdir.string()
            << ": " << plural(list.count, "employee") << ", RM "
            << grouped_money_text(static_cast<double>(list.total) / 100.0) << " ("
            << payment_csv_path(outdir, month, year).filename().string() << ", "
            << payment_xlsx_path(outdir, month, year).filename().string() << ").\n";
        if (list.to_mend.empty())
            return 0;
        err << "ems-payslips: "
            << plural(static_cast<long long>(list.to_mend.size()), "payroll row")
            << " not in the payment list, to mend:\n";
        for (const auto& m : list.to_mend)
            err << "  " << (m.code.empty() ? "(no employee code)" : m.code) << ": " << m.reason
                << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "ems-payslips: " << e.what() << "\n";
        return 1;
    }
}

} // namespace ems::epayslips
