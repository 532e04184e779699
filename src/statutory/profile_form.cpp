#include "statutory/profile_form.h"

#include "data/audit.h"
#include "statutory/payroll_facts.h"

#include <SQLiteCpp/Transaction.h>

namespace ems::statutory {

const std::vector<std::string>& citizenship_values() {
    static const std::vector<std::string> v = {"Citizen", "Permanent resident", "Non-citizen"};
    return v;
}

const std::vector<std::string>& yes_no_values() {
    static const std::vector<std::string> v = {"Yes", "No"};
    return v;
}

const std::vector<std::string>& pcb_category_values() {
    static const std::vector<std::string> v = {"1", "2", "3"};
    return v;
}

const std::vector<std::string>& employment_status_values() {
    static const std::vector<std::string> v = {"1", "2", "3", "4", "5", "6"};
    return v;
}

const std::vector<std::string>& pcb_category_labels() {
    // The monthly deduction's categories: 1 single; 2 married, the spouse not working (the
    // spouse relief counts); 3 married with the spouse working, divorced or widowed.
    static const std::vector<std::string> v = {"1 single", "2 married, spouse not working",
                                               "3 married, spouse working, or divorced or widowed"};
    return v;
}

const std::vector<std::string>& employment_status_labels() {
    static const std::vector<std::string> v = {"1 management", "2 permanent", "3 contract",
                                               "4 part-time",  "5 intern",    "6 others"};
    return v;
}

namespace {

bool one_of(const std::string& v, const std::vector<std::string>& values) {
    for (const auto& x : values)
        if (x == v)
            return true;
    return false;
}

// "0".."99" written in digits only, without sign or blanks; a leading zero is allowed ("07").
bool children_count(const std::string& v) {
    if (v.empty() || v.size() > 2)
        return false;
    for (char c : v)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool table_exists(SQLite::Database& db, const char* name) {
    return !query(db, "select 1 from sqlite_master where type = 'table' and name = ?", {name})
                .empty();
}

const char* const profile_columns =
    "e_id, citizenship, tax_resident, pcb_category, children, disabled_self, disabled_spouse, "
    "employment_status, tax_borne_by_employer, passport_no, country_code, socso_first_at_55, "
    "no_eis_before_57";

} // namespace

std::optional<std::string> profile_refusal(const ProfileTexts& p) {
    struct Choice {
        const std::string& value;
        const std::vector<std::string>& values;
        const char* field;
    };
    const Choice choices[] = {
        {p.citizenship, citizenship_values(), "Citizenship"},
        {p.tax_resident, yes_no_values(), "Tax resident"},
        {p.pcb_category, pcb_category_values(), "PCB category"},
        {p.disabled_self, yes_no_values(), "Disabled (self)"},
        {p.disabled_spouse, yes_no_values(), "Disabled spouse"},
        {p.employment_status, employment_status_values(), "Employment status"},
        {p.tax_borne_by_employer, yes_no_values(), "Tax borne by employer"},
        {p.socso_first_at_55, yes_no_values(), "SOCSO first at 55 or over"},
        {p.no_eis_before_57, yes_no_values(), "No EIS before 57"},
    };
    for (const auto& c : choices)
        if (!one_of(c.value, c.values))
            return std::string(c.field) + ": choose one of the listed values";
    if (!children_count(p.children))
        return "Children counted for relief must be a whole number from 0 to 99";
    for (const auto* kind : {&p.children_in_school_18, &p.children_higher_education_18,
                             &p.children_disabled, &p.children_disabled_higher_education})
        if (!children_count(*kind))
            return "Children of each kind must be a whole number from 0 to 99";
    if (auto why = passport_refusal(p.passport_no))
        return why;
    return country_code_refusal(p.country_code);
}

std::optional<std::string> employee_name(SQLite::Database& db, const std::string& e_id) {
    Records r = query(db, "select name from emp_salary where e_id = ? limit 1", {e_id});
    if (r.empty())
        return std::nullopt;
    return r.text(0, 0);
}

std::optional<ProfileTexts> stored_profile(SQLite::Database& db, const std::string& e_id) {
    if (!table_exists(db, "emp_statutory"))
        return std::nullopt;
    Records r =
        query(db, std::string("select ") + profile_columns + " from emp_statutory where e_id = ?",
              {e_id});
    if (r.empty())
        return std::nullopt;
    ProfileTexts p;
    std::string* fields[] = {&p.e_id,
                             &p.citizenship,
                             &p.tax_resident,
                             &p.pcb_category,
                             &p.children,
                             &p.disabled_self,
                             &p.disabled_spouse,
                             &p.employment_status,
                             &p.tax_borne_by_employer,
                             &p.passport_no,
                             &p.country_code,
                             &p.socso_first_at_55,
                             &p.no_eis_before_57};
    for (int i = 0; i < 13; ++i)
        *fields[i] = r.text(0, i);
    p.children_by_kind = false;
    if (table_exists(db, "emp_children")) {
        Records kinds = query(db,
                              "select in_school_18, higher_education_18, disabled, "
                              "disabled_higher_education from emp_children where e_id = ?",
                              {e_id});
        if (!kinds.empty()) {
            p.children_by_kind = true;
            std::string* counts[] = {&p.children_in_school_18, &p.children_higher_education_18,
                                     &p.children_disabled, &p.children_disabled_higher_education};
            for (int i = 0; i < 4; ++i)
                *counts[i] = kinds.text(0, i);
        }
    }
    return p;
}

std::optional<std::string> save_profile(SQLite::Database& db, ProfileTexts p,
                                        const Session& session) {
    if (p.e_id.empty())
        return msg_code_required;
    if (auto refusal = profile_refusal(p))
        return refusal;
    for (char& c : p.country_code)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    audit::Action tx(db, session, "Statutory / Save profile");
    tx.watch("emp_statutory", "e_id = ?", {p.e_id});
    tx.watch("emp_children", "e_id = ?", {p.e_id});
    if (!employee_name(db, p.e_id))
        return msg_invalid_code;
    execute(db,
            std::string("insert into emp_statutory (") + profile_columns +
                ") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) on conflict (e_id) do update set "
                "citizenship = excluded.citizenship, tax_resident = excluded.tax_resident, "
                "pcb_category = excluded.pcb_category, children = excluded.children, "
                "disabled_self = excluded.disabled_self, "
                "disabled_spouse = excluded.disabled_spouse, "
                "employment_status = excluded.employment_status, "
                "tax_borne_by_employer = excluded.tax_borne_by_employer, "
                "passport_no = excluded.passport_no, country_code = excluded.country_code, "
                "socso_first_at_55 = excluded.socso_first_at_55, "
                "no_eis_before_57 = excluded.no_eis_before_57",
            {p.e_id, p.citizenship, p.tax_resident, p.pcb_category, p.children, p.disabled_self,
             p.disabled_spouse, p.employment_status, p.tax_borne_by_employer, p.passport_no,
             p.country_code, p.socso_first_at_55, p.no_eis_before_57});
    execute(db,
            "insert into emp_children (e_id, in_school_18, higher_education_18, disabled, "
            "disabled_higher_education) values (?, ?, ?, ?, ?) on conflict (e_id) do update set "
            "in_school_18 = excluded.in_school_18, "
            "higher_education_18 = excluded.higher_education_18, "
            "disabled = excluded.disabled, "
            "disabled_higher_education = excluded.disabled_higher_education",
            {p.e_id, p.children_in_school_18, p.children_higher_education_18, p.children_disabled,
             p.children_disabled_higher_education});
    tx.commit();
    return std::nullopt;
}

} // namespace ems::statutory
