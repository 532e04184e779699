#include "statutory/agency_export.h"

#include "data/db.h"
#include "data/files.h"
#include "data/numtext.h"
#include "data/settings.h"
#include "statutory/agency_rows.h"
#include "statutory/pcb.h"

namespace ems::statutory {

namespace {

std::string no_rows(YearMonth m) {
    return "There are no payroll rows for " + month_words(m) + ".";
}

std::string no_layout(const std::string& what, const std::string& period) {
    return "No " + what + " layout is carried for " + period +
           ": the program writes this file from the first month its agency's layout applies to.";
}

PreparedFile refused(const std::string& what, std::string why) {
    PreparedFile f;
    f.what = what;
    f.refusal = std::move(why);
    return f;
}

// The rows' faults of every file (profiles that cannot be read), then those of this file.
std::vector<Fault> with(std::vector<Fault> all, const std::vector<Fault>& own) {
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// The file's own faults after the rows' (profiles that cannot be read).
PreparedFile from(const std::string& what, AgencyFile written, std::vector<Fault> row_faults,
                  std::string name) {
    PreparedFile f;
    f.what = what;
    f.faults = std::move(row_faults);
    f.faults.insert(f.faults.end(), written.refusals.begin(), written.refusals.end());
    if (f.faults.empty())
        f.bytes = std::move(written.bytes);
    f.notices = std::move(written.notices);
    f.records = written.records;
    f.suggested_name = std::move(name);
    return f;
}

struct MonthInputs {
    std::string refusal;
    AgencyEmployer numbers;
    MonthRecords records;
};

MonthInputs read_month(YearMonth m, MonthFiles files) {
    MonthInputs in;
    auto wages = read_wages_settings();
    if (auto* r = std::get_if<Refusal>(&wages)) {
        in.refusal = r->message;
        return in;
    }
    auto db = open_db();
    // One read transaction: every row, master and profile from the same state of the file (and
    // one lock for them all, not one a statement).
    SQLite::Transaction snapshot(db);
    in.numbers = read_employer_numbers(db);
    in.records = select_month(db, m, std::get<WagesSettings>(wages), files);
    if (in.records.month_rows == 0 && in.records.bonus_rows == 0)
        in.refusal = no_rows(m);
    return in;
}

// What CP8D needs of the monthly deduction's rules: the year's remuneration, by the same
// setting, and the relief for one child counted in that year.
struct Cp8dRules {
    std::vector<std::string> remuneration;
    Sen child_relief = 0;
};

std::variant<Cp8dRules, std::string> cp8d_rules(int year) {
    auto rule = read_pcb_remuneration();
    if (auto* r = std::get_if<Refusal>(&rule))
        return r->message;
    const PcbReliefs* reliefs = pcb_reliefs_for(year);
    if (!reliefs)
        return "No PCB reliefs are carried for " + std::to_string(year) +
               ": the child relief of the CP8D file cannot be given.";
    return Cp8dRules{std::get<WagesRule>(rule).columns, reliefs->per_child};
}

} // namespace

std::variant<YearMonth, std::string> month_of_check(const std::string& month_text,
                                                    const std::string& year_text) {
    auto month = month_number(month_text);
    if (!month)
        return std::string("Choose the month (Jan to Dec) of the files.");
    auto year = year_of_check(year_text);
    if (auto* why = std::get_if<std::string>(&year))
        return *why;
    return YearMonth{std::get<int>(year), *month};
}

std::variant<int, std::string> year_of_check(const std::string& year_text) {
    if (year_text.size() != 4 || !is_whole_number(year_text) || year_text[0] == '-' ||
        year_text[0] == '+')
        return std::string("The year must be a number of four digits.");
    return std::stoi(year_text);
}

PreparedFile prepare_cp39(YearMonth m) {
    const std::string what = "CP39 file";
    const auto* layout = cp39_layout_for(m);
    if (!layout)
        return refused(what, no_layout(what, month_words(m)));
    auto in = read_month(m, {true, false, false});
    if (!in.refusal.empty())
        return refused(what, in.refusal);
    Cp39Employer employer{in.numbers.lhdn_head_office, in.numbers.lhdn_branch};
    return from(what, write_cp39(*layout, m, employer, in.records.cp39),
                with(in.records.faults, in.records.cp39_faults), cp39_file_name(employer, m));
}

PreparedFile prepare_perkeso(YearMonth m, FileDay made) {
    const std::string what = "PERKESO file";
    if (m < perkeso_first_month || !perkeso_layout_for(made))
        return refused(what, no_layout(what, month_words(m)));
    auto in = read_month(m, {false, true, false});
    if (!in.refusal.empty())
        return refused(what, in.refusal);
    if (in.records.month_rows == 0)
        return refused(what, no_rows(m) + " (Bonus rows are not wages for SOCSO and EIS.)");
    return from(
        what,
        write_perkeso(made, m, {in.numbers.perkeso_code, in.numbers.ssm_no}, in.records.perkeso),
        with(in.records.faults, in.records.perkeso_faults), perkeso_file_name(m));
}

PreparedFile prepare_epf(YearMonth m) {
    const std::string what = "EPF file";
    const auto* layout = epf_layout_for(m);
    if (!layout)
        return refused(what, no_layout(what, month_words(m)));
    auto in = read_month(m, {false, false, true});
    if (!in.refusal.empty())
        return refused(what, in.refusal);
    return from(what, write_epf(*layout, in.records.epf),
                with(in.records.faults, in.records.epf_faults),
                epf_file_name(in.numbers.epf_employer_no, m));
}

PreparedCp8d prepare_cp8d(int year) {
    const std::string what = "CP8D file";
    const std::string employer_what = "CP8D employer file";
    const auto* layout = cp8d_layout_for(year);
    if (!layout) {
        auto r = refused(what, no_layout(what, std::to_string(year)));
        return {r, r};
    }
    auto reliefs = cp8d_rules(year);
    if (auto* why = std::get_if<std::string>(&reliefs)) {
        auto r = refused(what, *why);
        return {r, r};
    }
    const auto& rules = std::get<Cp8dRules>(reliefs);
    auto db = open_db();
    SQLite::Transaction snapshot(db); // one state of the file for the whole year, as above
    auto numbers = read_employer_numbers(db);
    auto records = select_year(db, year, rules.remuneration, rules.child_relief);
    if (records.rows == 0) {
        auto r = refused(what, "There are no payroll rows for " + std::to_string(year) + ".");
        return {r, r};
    }
    PreparedCp8d out;
    out.employees = from(what, write_cp8d(*layout, records.employees), records.faults,
                         cp8d_file_name(numbers.lhdn_head_office, year));
    // The employees' file is named by the E number: without it there is no name to give.
    if (out.employees.faults.empty() &&
        number_digits(numbers.lhdn_head_office).value_or("").empty())
        out.employees.faults.push_back(
            {"", "LHDN employer number (head office)", "is missing (it names the file)"});
    if (!out.employees.faults.empty())
        out.employees.bytes.clear();
    out.employees.notices.insert(out.employees.notices.end(), records.notices.begin(),
                                 records.notices.end());
    out.employer =
        from(employer_what,
             write_cp8d_employer(*layout, year, {numbers.lhdn_head_office, numbers.company_name}),
             {}, cp8d_employer_file_name(numbers.lhdn_head_office, year));
    return out;
}

std::string faults_message(const PreparedFile& f) {
    return "The " + f.what + " was not written: mend these first (code, field, reason).\n" +
           refusal_lines(f.faults);
}

std::string saved_message(const PreparedFile& f, const std::filesystem::path& where) {
    std::string out = "The " + f.what + " was saved: " + std::to_string(f.records) +
                      (f.records == 1 ? " record" : " records") + " in " + where.string() + ".";
    for (const auto& n : f.notices)
        out += "\n" + n;
    return out;
}

void save_prepared(const PreparedFile& f, const std::filesystem::path& target) {
    if (!f.ready())
        throw std::logic_error("saving a file that was refused");
    write_file_atomically(target, f.bytes, shared_file_mode());
}

} // namespace ems::statutory
