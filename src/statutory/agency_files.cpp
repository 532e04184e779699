#include "statutory/agency_files.h"

#include "statutory/payroll_facts.h"

#include "data/numtext.h"
#include "data/trim.h"
#include "data/utf8.h"
#include "statutory/identity.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace ems::statutory {

namespace {

std::string_view trimmed(std::string_view s) {
    return trim(s);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c))
            return false;
    return true;
}

std::string two_digits(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

std::string four_digits(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d", n);
    return b;
}

// Collects the faults of one file; a writer writes nothing once there is one.
class FaultList {
public:
    void add(std::string code, std::string_view field, std::string reason) {
        list_.push_back({std::move(code), std::string(field), std::move(reason)});
    }
    bool any() const { return !list_.empty(); }
    std::vector<Fault> take() { return std::move(list_); }

private:
    std::vector<Fault> list_;
};

// A file is written whole or not at all: with any fault it holds no record, only the faults.
bool refused_whole(AgencyFile& file, FaultList& faults) {
    if (!faults.any())
        return false;
    file.refusals = faults.take();
    file.records = 0;
    return true;
}

// The sum of stored amount texts, in sen, each read by the one stored-amount rule (empty is
// nothing, as every reader of a payroll row takes it); null with the fault recorded when a
// text is not such an amount or the sum is too large for any field.
std::optional<long long> sum_sen(const Amounts& texts, const std::string& code,
                                 std::string_view field, FaultList& faults) {
    long long total = 0;
    for (const auto& t : texts) {
        auto v = read_stored_amount(t);
        if (const auto* f = std::get_if<StoredAmountFault>(&v)) {
            faults.add(code, field,
                       "'" + f->shown + "' does not read as an amount: it " + f->reason);
            return std::nullopt;
        }
        total += std::get<Sen>(v);
        if (total >= 1'000'000'000'000'000) { // 10^13 ringgit
            faults.add(code, field, "'" + t + "' is too large");
            return std::nullopt;
        }
    }
    return total;
}

std::string sen_text(long long sen) {
    return std::to_string(sen);
}

// Printable ASCII only: the fixed-width files count bytes, and a character of several bytes
// would shift every field after it (or be cut inside itself).
std::optional<std::string> ascii_reason(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80)
            return "holds characters outside ASCII (the field counts bytes): write it in ASCII";
        if (c < 0x20 || c == 0x7f)
            return "holds a control character (a line break or tab)";
    }
    return std::nullopt;
}

// Well-formed UTF-8 without control characters or the separator; gives the count of
// characters, or null with the reason.
std::optional<size_t> delimited_text_length(std::string_view s, char separator,
                                            std::string& reason) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8_char_length(s, i);
        if (n == 0) {
            reason = "is not UTF-8 text";
            return std::nullopt;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (n == 1 && (c < 0x20 || c == 0x7f)) {
            reason = "holds a control character (a line break or tab)";
            return std::nullopt;
        }
        if (n == 1 && s[i] == separator) {
            reason = std::string("holds '") + separator + "', which separates the fields";
            return std::nullopt;
        }
        i += n;
        ++chars;
    }
    return chars;
}

// One fixed-width record, field by field; a value that does not fit its field is a fault.
class FixedWriter {
public:
    FixedWriter(const FixedRecord& record, std::string code, FaultList& faults)
        : record_(record), code_(std::move(code)), faults_(faults) {}

    // `value(id)` gives the field's value, or null when its fault is already recorded.
    std::string write(const std::function<std::optional<std::string>(std::string_view)>& value) {
        std::string out;
        out.reserve(static_cast<size_t>(record_.length()));
        bool ok = true;
        for (const auto& f : record_.fields) {
            auto v = value(f.id);
            if (!v) {
                ok = false;
                continue;
            }
            const auto width = static_cast<size_t>(f.width);
            if (f.pad == Pad::Zero || f.pad == Pad::Space) {
                if (!all_digits(*v))
                    throw std::logic_error("non-digit value for a number field");
                if (v->size() > width) {
                    faults_.add(code_, f.name,
                                "'" + *v + "' does not fit its " + std::to_string(f.width) +
                                    " digits");
                    ok = false;
                    continue;
                }
                out.append(width - v->size(), f.pad == Pad::Zero ? '0' : ' ');
                out += *v;
            } else {
                if (auto why = ascii_reason(*v)) {
                    faults_.add(code_, f.name, *why);
                    ok = false;
                    continue;
                }
                if (v->size() > width) {
                    faults_.add(code_, f.name,
                                "'" + *v + "' does not fit its " + std::to_string(f.width) +
                                    " characters");
                    ok = false;
                    continue;
                }
                out += *v;
                out.append(width - v->size(), ' ');
            }
        }
        return ok ? out : std::string();
    }

private:
    const FixedRecord& record_;
    std::string code_;
    FaultList& faults_;
};

[[noreturn]] void unknown_field(std::string_view id) {
    throw std::logic_error("layout field '" + std::string(id) + "' has no value");
}

// The IC number's 12 digits by the identity rule (identity.h): "" when none is stored or the
// Proof ID is the profile's passport, which each file then carries in its own way; null with
// the fault recorded when it is neither.
std::optional<std::string> ic_digits(std::string_view stored, std::string_view passport,
                                     const std::string& code, std::string_view field,
                                     FaultList& faults) {
    const auto id = person_id(stored, passport, {});
    if (const auto* bad = std::get_if<IdRefusal>(&id)) {
        faults.add(code, field, bad->reason);
        return std::nullopt;
    }
    return std::get<PersonId>(id).ic;
}

// A number field taken as its digits (number_digits), with the fault recorded.
std::optional<std::string> digits_of(std::string_view stored, const std::string& code,
                                     std::string_view field, FaultList& faults, bool required,
                                     std::string_view missing_reason = "is missing") {
    auto d = number_digits(stored);
    if (!d) {
        faults.add(code, field, "'" + std::string(stored) + "' holds letters inside the number");
        return std::nullopt;
    }
    if (required && d->empty()) {
        faults.add(code, field, std::string(missing_reason));
        return std::nullopt;
    }
    return d;
}

std::optional<std::string> required_text(std::string_view stored, const std::string& code,
                                         std::string_view field, FaultList& faults) {
    auto t = trimmed(stored);
    if (t.empty()) {
        faults.add(code, field, "is missing");
        return std::nullopt;
    }
    return std::string(t);
}

// An employer's text that fills a field of every record: checked once, its faults listed
// under the employer rather than under each employee.
std::optional<std::string> employer_text(const FixedRecord& record, std::string_view id,
                                         std::string_view stored, FaultList& faults) {
    for (const auto& f : record.fields) {
        if (f.id != id)
            continue;
        auto t = required_text(stored, "", f.name, faults);
        if (!t)
            return std::nullopt;
        if (auto why = ascii_reason(*t)) {
            faults.add("", f.name, *why);
            return std::nullopt;
        }
        if (t->size() > static_cast<size_t>(f.width)) {
            faults.add("", f.name,
                       "'" + *t + "' does not fit its " + std::to_string(f.width) + " characters");
            return std::nullopt;
        }
        return t;
    }
    return std::string(); // the layout has no such field
}

std::string zero_padded(const std::string& digits, size_t width) {
    return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}

} // namespace

std::optional<std::string> number_digits(std::string_view text) {
    auto t = trimmed(text);
    size_t i = 0;
    while (i < t.size() && i < 2 && is_letter(t[i]))
        ++i;
    std::string digits;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (is_digit(c))
            digits += c;
        else if (c == ' ' || c == '-' || c == '(' || c == ')' || c == '/')
            continue;
        else
            return std::nullopt;
    }
    return digits;
}

// --- CP39 -----------------------------------------------------------------------------------

AgencyFile write_cp39(const Cp39Layout& layout, YearMonth month, const Cp39Employer& employer,
                      const std::vector<Cp39Employee>& employees) {
    AgencyFile file;
    FaultList faults;
    auto head =
        digits_of(employer.head_office_no, "", "LHDN employer number (head office)", faults, true);
    auto branch = digits_of(employer.branch_no, "", "LHDN employer number (branch)", faults, true,
                            "is missing (Majikan E No of the company information)");

    std::string details;
    long long total_pcb = 0;
    int pcb_count = 0;
    for (const auto& e : employees) {
        auto pcb = sum_sen(e.pcb, e.code, "PCB", faults);
        if (!pcb || *pcb == 0)
            continue; // no record: nothing deducted (CP38 is always nothing here)
        auto tax_no = digits_of(e.tax_no, e.code, "income tax number", faults, true,
                                "is missing (needed for a PCB record)");
        auto name = required_text(e.name, e.code, "name", faults);
        auto ic = ic_digits(e.ic, e.passport, e.code, "IC number", faults);
        std::string passport(trimmed(e.passport));
        if (ic && ic->empty() && passport.empty()) {
            faults.add(e.code, "IC number", "is missing, and so is the passport number");
            ic.reset();
        }
        FixedWriter w(layout.detail, e.code, faults);
        std::string line = w.write([&](std::string_view id) -> std::optional<std::string> {
            if (id == "record_type")
                return "D";
            if (id == "tax_no")
                return tax_no;
            if (id == "name")
                return name;
            if (id == "old_ic")
                return "";
            if (id == "new_ic")
                return ic;
            if (id == "passport")
                return passport;
            if (id == "country")
                return std::string(trimmed(e.country));
            if (id == "pcb")
                return sen_text(*pcb);
            if (id == "cp38")
                return "0";
            if (id == "employee_no")
                return e.code;
            unknown_field(id);
        });
        if (line.empty())
            continue;
        details += line;
        details += layout.line_end;
        total_pcb += *pcb;
        ++pcb_count;
    }

    FixedWriter hw(layout.header, "", faults);
    std::string header = hw.write([&](std::string_view id) -> std::optional<std::string> {
        if (id == "record_type")
            return "H";
        if (id == "head_office_no")
            return head;
        if (id == "branch_no")
            return branch;
        if (id == "year")
            return four_digits(month.year);
        if (id == "month")
            return two_digits(month.month);
        if (id == "total_pcb")
            return sen_text(total_pcb);
        if (id == "pcb_count")
            return std::to_string(pcb_count);
        if (id == "total_cp38" || id == "cp38_count")
            return "0";
        unknown_field(id);
    });

    if (refused_whole(file, faults))
        return file;
    if (pcb_count == 0) {
        file.refusals.push_back({"", "PCB", "no employee has PCB deducted in the month"});
        return file;
    }
    file.bytes = header + std::string(layout.line_end) + details;
    file.records = pcb_count;
    file.notices.push_back("CP38 is written as 0: the program holds no CP38 orders.");
    return file;
}

// --- PERKESO --------------------------------------------------------------------------------

AgencyFile write_perkeso(FileDay made, YearMonth month, const PerkesoEmployer& employer,
                         const std::vector<PerkesoEmployee>& employees) {
    AgencyFile file;
    const PerkesoLayout* found = perkeso_layout_for(made);
    if (!found) {
        file.refusals.push_back({"", "layout", "no PERKESO file layout is carried for that day"});
        return file;
    }
    const PerkesoLayout& layout = *found;
    bool carries_skbbk = false;
    for (const auto& f : layout.record.fields)
        carries_skbbk = carries_skbbk || f.id == "skbbk_employee";
    Sen skbbk_left_out = 0;
    FaultList faults;
    auto employer_code =
        employer_text(layout.record, "employer_code", employer.employer_code, faults);
    auto ssm = employer_text(layout.record, "ssm_no", employer.ssm_no, faults);
    std::string out;
    for (const auto& e : employees) {
        auto name = required_text(e.name, e.code, "name", faults);
        auto ic = ic_digits(e.ic, e.passport, e.code, "IC number", faults);
        std::optional<std::string> id_no = ic;
        if (ic && ic->empty()) {
            std::string socso(trimmed(e.socso_no));
            std::string passport(trimmed(e.passport));
            id_no = !socso.empty() ? socso : passport;
            if (id_no->empty()) {
                faults.add(e.code, "IC number",
                           "is missing, and so are the SOCSO and passport numbers");
                id_no.reset();
            }
        }
        auto wages = sum_sen(e.wages, e.code, "wages", faults);
        auto socso_er = sum_sen(e.socso_employer, e.code, "SOCSO employer", faults);
        auto socso_ee = sum_sen(e.socso_employee, e.code, "SOCSO employee", faults);
        auto eis_er = sum_sen(e.eis_employer, e.code, "EIS employer", faults);
        auto eis_ee = sum_sen(e.eis_employee, e.code, "EIS employee", faults);
        auto skbbk = sum_sen(e.skbbk_employee, e.code, "SKBBK employee", faults);
        if (skbbk && !carries_skbbk)
            skbbk_left_out += *skbbk;
        auto amount = [](const std::optional<long long>& v) -> std::optional<std::string> {
            if (!v)
                return std::nullopt;
            return sen_text(*v);
        };
        FixedWriter w(layout.record, e.code, faults);
        std::string line = w.write([&](std::string_view id) -> std::optional<std::string> {
            // A faulty employer number is listed once, above; the file is refused anyway.
            if (id == "employer_code")
                return employer_code.value_or("");
            if (id == "ssm_no")
                return ssm.value_or("");
            if (id == "id_no")
                return id_no;
            if (id == "name")
                return name;
            if (id == "period")
                return two_digits(month.month) + four_digits(month.year);
            if (id == "wages")
                return amount(wages);
            if (id == "socso_employer")
                return amount(socso_er);
            if (id == "socso_employee")
                return amount(socso_ee);
            if (id == "eis_employer")
                return amount(eis_er);
            if (id == "eis_employee")
                return amount(eis_ee);
            if (id == "skbbk_employee")
                return amount(skbbk);
            if (id == "filler")
                return "";
            unknown_field(id);
        });
        if (line.empty())
            continue;
        out += line;
        out += layout.line_end;
        ++file.records;
    }
    if (refused_whole(file, faults))
        return file;
    file.bytes = std::move(out);
    file.notices.push_back("Written by PERKESO's layout version " + std::string(layout.version) +
                           ", in force on the day the file is made.");
    if (skbbk_left_out > 0)
        file.notices.push_back("Version " + std::string(layout.version) +
                               " has no field for the SKBBK share: RM" +
                               ringgit_text(skbbk_left_out) +
                               " is not in the file, and the SOCSO employee field holds the "
                               "first-category share alone.");
    return file;
}

// --- EPF ------------------------------------------------------------------------------------

namespace {

std::string csv_cell(const std::string& v) {
    if (v.find_first_of(",\"") == std::string::npos)
        return v;
    std::string out = "\"";
    for (char c : v) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::optional<std::string> whole_ringgit(const std::optional<long long>& sen,
                                         const std::string& code, std::string_view field,
                                         FaultList& faults) {
    if (!sen)
        return std::nullopt;
    if (*sen % 100 != 0) {
        faults.add(code, field,
                   ringgit_text(*sen) + " is not whole ringgit, as the Third Schedule gives it");
        return std::nullopt;
    }
    return std::to_string(*sen / 100);
}

} // namespace

AgencyFile write_epf(const EpfLayout& layout, const std::vector<EpfEmployee>& employees) {
    AgencyFile file;
    FaultList faults;
    std::string out;
    for (const auto& e : employees) {
        std::optional<std::string> name = required_text(e.name, e.code, "name", faults);
        if (name) {
            std::string why;
            if (!delimited_text_length(*name, '\0', why)) {
                faults.add(e.code, "name", why);
                name.reset();
            }
        }
        auto member = digits_of(e.member_no, e.code, "EPF member number", faults, false);
        auto ic = ic_digits(e.ic, e.passport, e.code, "IC number", faults);
        std::optional<std::string> ic_text;
        if (ic && !ic->empty())
            ic_text = ic->substr(0, 6) + "-" + ic->substr(6, 2) + "-" + ic->substr(8);
        else if (ic) {
            std::string passport(trimmed(e.passport));
            if (passport.empty())
                faults.add(e.code, "IC number", "is missing, and so is the passport number");
            else if (auto why = ascii_reason(passport))
                faults.add(e.code, "passport number", *why);
            else
                ic_text = passport;
        }
        auto wages = sum_sen(e.wages, e.code, "wages", faults);
        auto er = whole_ringgit(sum_sen(e.employer_share, e.code, "EPF employer", faults), e.code,
                                "EPF employer", faults);
        auto ee = whole_ringgit(sum_sen(e.employee_share, e.code, "EPF employee", faults), e.code,
                                "EPF employee", faults);
        std::string line;
        bool ok = true;
        bool first = true;
        for (const auto& c : layout.columns) {
            if (!first)
                line += ',';
            first = false;
            std::optional<std::string> v;
            if (c.id == "member_no")
                v = member;
            else if (c.id == "ic")
                v = ic_text;
            else if (c.id == "name")
                v = name;
            else if (c.id == "wages")
                v = wages ? std::optional<std::string>(ringgit_text(*wages)) : std::nullopt;
            else if (c.id == "employer_share")
                v = er;
            else if (c.id == "employee_share")
                v = ee;
            else
                unknown_field(c.id);
            if (!v) {
                ok = false;
                continue;
            }
            line += csv_cell(*v);
        }
        if (!ok)
            continue;
        out += line;
        out += layout.line_end;
        ++file.records;
    }
    if (refused_whole(file, faults))
        return file;
    file.bytes = std::move(out);
    return file;
}

// --- CP8D -----------------------------------------------------------------------------------

namespace {

std::optional<std::string> cp8d_name(std::string_view stored, size_t max, const std::string& code,
                                     std::string_view field, FaultList& faults) {
    auto name = required_text(stored, code, field, faults);
    if (!name)
        return std::nullopt;
    std::string why;
    auto n = delimited_text_length(*name, '|', why);
    if (!n) {
        faults.add(code, field, why);
        return std::nullopt;
    }
    if (*n > max) {
        faults.add(code, field,
                   "'" + *name + "' does not fit its " + std::to_string(max) + " characters");
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> choice(std::string_view stored, std::initializer_list<const char*> ok,
                                  const std::string& code, std::string_view field,
                                  FaultList& faults) {
    auto t = trimmed(stored);
    for (const char* o : ok)
        if (t == o)
            return std::string(t);
    faults.add(code, field, "'" + std::string(stored) + "' is not one of the codes");
    return std::nullopt;
}

bool valid_date(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || m < 1 || m > 12 || d < 1)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

} // namespace

AgencyFile write_cp8d(const Cp8dLayout& layout, const std::vector<Cp8dEmployee>& employees) {
    AgencyFile file;
    FaultList faults;
    std::string out;
    for (const auto& e : employees) {
        auto gross = sum_sen(e.gross, e.code, "gross remuneration", faults);
        if (!gross || *gross == 0)
            continue; // no remuneration in the year: no line
        auto name =
            cp8d_name(e.name, static_cast<size_t>(layout.name_length), e.code, "name", faults);
        auto tax = digits_of(e.tax_no, e.code, "income tax number", faults, false);
        if (tax && tax->size() > 11) {
            faults.add(e.code, "income tax number",
                       "'" + e.tax_no + "' does not fit its 11 digits");
            tax.reset();
        }
        auto ic = ic_digits(e.ic, e.passport, e.code, "IC number", faults);
        auto category = choice(e.category, {"1", "2", "3"}, e.code, "PCB category", faults);
        auto status =
            choice(e.status, {"1", "2", "3", "4", "5", "6"}, e.code, "employment status", faults);
        std::optional<std::string> end_date;
        {
            int y = 0, m = 0, d = 0;
            char tail = 0;
            std::string t(trimmed(e.end_date));
            if (t.size() == 10 && std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 &&
                t[4] == '-' && t[7] == '-' &&
                all_digits(t.substr(0, 4) + t.substr(5, 2) + t.substr(8)) && valid_date(y, m, d))
                end_date = two_digits(d) + "-" + two_digits(m) + "-" + four_digits(y);
            else if (t.empty())
                faults.add(e.code, "retirement or end-of-contract date",
                           "is missing: no date of resignation is stored, and neither the D.O.B "
                           "nor the IC number gives the 60th birthday");
            else
                faults.add(e.code, "retirement or end-of-contract date",
                           "'" + e.end_date + "' is not a date (YYYY-MM-DD)");
        }
        std::optional<std::string> borne;
        if (trimmed(e.tax_borne) == "Yes")
            borne = "1";
        else if (trimmed(e.tax_borne) == "No")
            borne = "2";
        else
            faults.add(e.code, "tax borne by the employer",
                       "'" + e.tax_borne + "' is not Yes or No");
        std::optional<std::string> children;
        {
            auto t = trimmed(e.children);
            if (!t.empty() && t.size() <= 2 && all_digits(t))
                children = std::to_string(std::stoi(std::string(t)));
            else
                faults.add(e.code, "children",
                           "'" + e.children + "' is not a whole number from 0 to 99");
        }
        auto epf = sum_sen(e.epf, e.code, "EPF", faults);
        auto zakat = sum_sen(e.zakat, e.code, "zakat", faults);
        auto pcb = sum_sen(e.pcb, e.code, "PCB", faults);
        auto socso = sum_sen(e.socso, e.code, "SOCSO", faults);
        auto cut = [](const std::optional<long long>& sen) -> std::optional<std::string> {
            if (!sen)
                return std::nullopt;
            return std::to_string(*sen / 100); // whole ringgit: cut, never rounded
        };
        auto two = [](const std::optional<long long>& sen) -> std::optional<std::string> {
            if (!sen)
                return std::nullopt;
            return ringgit_text(*sen);
        };
        std::string line;
        bool ok = true;
        bool first = true;
        for (const auto& c : layout.employee_fields) {
            std::optional<std::string> v;
            const auto id = c.id;
            if (id == "name")
                v = name;
            else if (id == "tax_no")
                v = tax ? std::optional<std::string>(tax->empty() ? "" : zero_padded(*tax, 11))
                        : std::nullopt;
            else if (id == "ic")
                v = ic ? std::optional<std::string>(ic->empty() ? std::string(12, '0') : *ic)
                       : std::nullopt;
            else if (id == "category")
                v = category;
            else if (id == "status")
                v = status;
            else if (id == "end_date")
                v = end_date;
            else if (id == "tax_borne")
                v = borne;
            else if (id == "children")
                v = children;
            else if (id == "child_relief")
                v = std::to_string(e.child_relief);
            else if (id == "gross")
                v = cut(gross);
            else if (id == "benefits_in_kind")
                v = cut(e.benefits_in_kind);
            else if (id == "accommodation")
                v = cut(e.accommodation);
            else if (id == "tp1_relief")
                v = cut(e.tp1_relief);
            else if (id == "tp1_zakat")
                v = two(e.tp1_zakat);
            else if (id == "esos" || id == "exempt_allowances" || id == "medical_insurance")
                v = "0"; // the program holds none of these
            else if (id == "cp38")
                v = "0.00";
            else if (id == "epf")
                v = cut(epf);
            else if (id == "zakat")
                v = two(zakat);
            else if (id == "pcb")
                v = two(pcb);
            else if (id == "socso")
                v = cut(socso);
            else
                unknown_field(id);
            if (!first)
                line += '|';
            first = false;
            if (!v) {
                ok = false;
                continue;
            }
            line += *v;
        }
        if (!ok)
            continue;
        out += line;
        out += layout.line_end;
        ++file.records;
    }
    if (refused_whole(file, faults))
        return file;
    if (file.records == 0) {
        file.refusals.push_back(
            {"", "gross remuneration", "no employee had remuneration in the year"});
        return file;
    }
    file.bytes = std::move(out);
    file.notices.push_back("Benefits in kind, accommodation, ESOS, tax-exempt allowances, TP1, "
                           "CP38 and medical insurance are written as 0: the program holds none.");
    return file;
}

AgencyFile write_cp8d_employer(const Cp8dLayout& layout, int year, const Cp8dEmployer& employer) {
    AgencyFile file;
    FaultList faults;
    auto no =
        digits_of(employer.employer_no, "", "LHDN employer number (head office)", faults, true);
    if (no && no->size() > 10) {
        faults.add("", "LHDN employer number (head office)",
                   "'" + employer.employer_no + "' does not fit its 10 digits");
        no.reset();
    }
    auto name = cp8d_name(employer.name, static_cast<size_t>(layout.employer_name_length), "",
                          "company name", faults);
    if (refused_whole(file, faults))
        return file;
    std::string line;
    for (const auto& c : layout.employer_fields) {
        if (!line.empty())
            line += '|';
        if (c.id == "employer_no")
            line += zero_padded(*no, 10);
        else if (c.id == "employer_name")
            line += *name;
        else if (c.id == "year")
            line += four_digits(year);
        else
            unknown_field(c.id);
    }
    file.bytes = line + std::string(layout.line_end);
    file.records = 1;
    return file;
}

// --- Names and messages ---------------------------------------------------------------------

std::string cp39_file_name(const Cp39Employer& employer, YearMonth month) {
    // LHDN's name: the employer number's 10 digits, the month, '_' and the year.
    return zero_padded(number_digits(employer.head_office_no).value_or(""), 10) +
           two_digits(month.month) + "_" + four_digits(month.year) + ".txt";
}

std::string perkeso_file_name(YearMonth month) {
    return "SOCSO_EIS_" + two_digits(month.month) + four_digits(month.year) + ".txt";
}

std::string epf_file_name(const std::string& epf_employer_no, YearMonth month) {
    auto d = number_digits(epf_employer_no).value_or("");
    return "EPF_" + (d.empty() ? std::string() : d + "_") + four_digits(month.year) +
           two_digits(month.month) + ".csv";
}

std::string cp8d_file_name(const std::string& employer_no, int year) {
    return "P" + zero_padded(number_digits(employer_no).value_or(""), 10) + "_" +
           four_digits(year) + ".txt";
}

std::string cp8d_employer_file_name(const std::string& employer_no, int year) {
    return "M" + zero_padded(number_digits(employer_no).value_or(""), 10) + "_" +
           four_digits(year) + ".txt";
}

std::string refusal_lines(const std::vector<Fault>& refusals) {
    std::string out;
    for (const auto& r : refusals) {
        if (!out.empty())
            out += '\n';
        out +=
            (r.code.empty() ? std::string("Employer") : r.code) + ": " + r.field + ": " + r.reason;
    }
    return out;
}

} // namespace ems::statutory
