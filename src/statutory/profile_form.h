#pragma once
// The statutory profile as the window's form holds it: texts in the stored form, checked and
// written in one transaction, without any widget.
#include "data/db.h"
#include "data/session.h"

#include <optional>
#include <string>
#include <vector>

namespace ems::statutory {

// One emp_statutory row, every value as stored.
struct ProfileTexts {
    std::string e_id;
    std::string citizenship = "Citizen";
    std::string tax_resident = "Yes";
    std::string pcb_category = "1";
    std::string children = "0";
    std::string disabled_self = "No";
    std::string disabled_spouse = "No";
    std::string employment_status = "2";
    std::string tax_borne_by_employer = "No";
    std::string passport_no;
    std::string country_code;
    std::string socso_first_at_55 = "No";
    std::string no_eis_before_57 = "No";
    // Children by kind (emp_children); `children` above holds those under 18.
    std::string children_in_school_18 = "0";
    std::string children_higher_education_18 = "0";
    std::string children_disabled = "0";
    std::string children_disabled_higher_education = "0";
    // Whether the stored profile has them: an older one has its plain count only, which is read
    // as children under 18.
    bool children_by_kind = true;
};

// What the profile frame says of an older profile's plain count of children.
inline const std::string msg_children_plain_count =
    "Stored as a plain count: read as children under 18";

// The values each drop-down offers, as stored.
const std::vector<std::string>& citizenship_values();
const std::vector<std::string>& yes_no_values();
const std::vector<std::string>& pcb_category_values();
// What each category means, as the drop-down shows it ("1 single", ...).
const std::vector<std::string>& pcb_category_labels();
// "1".."6" and what each means on the CP8D ("1 management", ...).
const std::vector<std::string>& employment_status_values();
const std::vector<std::string>& employment_status_labels();

// Messages of the profile frame.
inline const std::string msg_code_required = "Employee Code must be required";
inline const std::string msg_invalid_code = "Invalid Employee Code";
inline const std::string msg_profile_saved = "Statutory profile saved";

// The first field that may not be stored, named in the message; none when all may. The code
// is checked against emp_salary by save_profile, not here.
std::optional<std::string> profile_refusal(const ProfileTexts& p);

// The employee's name in emp_salary, or none when the code is not there.
std::optional<std::string> employee_name(SQLite::Database& db, const std::string& e_id);

// The stored row of the code, or none (also when the table is missing: a database made
// outside the program reads as "no profile").
std::optional<ProfileTexts> stored_profile(SQLite::Database& db, const std::string& e_id);

// Checks the code and the fields, then inserts or rewrites the row, all in one transaction.
// Gives the refusal, or none when the row was written. The country code is kept in capitals.
// Recorded in the audit trail as `session`'s user.
std::optional<std::string> save_profile(SQLite::Database& db, ProfileTexts p,
                                        const Session& session = {});

} // namespace ems::statutory
