#pragma once
// EPF, SOCSO and EIS of a payslip by the official schedules, and the facts they need: the
// payslip's month, the employee's age and statutory profile, and which payslip amounts count
// as wages. Amounts are integer sen; every schedule is data dated by the first month it applies
// to, and every result names the schedules it used.
#include "data/db.h"
#include "statutory/basics.h"
#include "statutory/payroll_facts.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ems::statutory {

// Sen, YearMonth, Refusal and Outcome come from statutory/basics.h.

// ---- The payslip's month -------------------------------------------------------------------

// month_number and month_name come from statutory/payroll_facts.h.
// "January 2024".
std::string month_words(YearMonth m);

struct PayslipMonth {
    YearMonth month;
    bool bonus = false;
    // For a Bonus payslip: the id of the employee's Jan–Dec row it belongs to.
    std::optional<std::int64_t> salary_row_id;
};

// The month a payslip counts in. A month name gives that month of the year. "Bonus" gives the
// month the one rule of every reader gives it (month_of_row: the employee's Jan–Dec payroll row
// of that year with the highest id below `bonus_row_id` when the Bonus payslip is stored, else
// below any id); refused when there is none, naming the stored row. Refused: "Select" or any text
// that is not a month name, a year that is not a number.
Outcome<PayslipMonth> payslip_month(SQLite::Database& db, const std::string& code,
                                    const std::string& month_text, const std::string& year_text,
                                    std::optional<std::int64_t> bonus_row_id = std::nullopt);
// The same from the employee's stored rows of the year (stored_row_keys), already read: a
// whole month's check reads them once for every employee.
Outcome<PayslipMonth> payslip_month_of(const std::vector<RowKey>& keys, const std::string& code,
                                       const std::string& month_text, const std::string& year_text,
                                       std::optional<std::int64_t> bonus_row_id = std::nullopt);

// ---- Age -----------------------------------------------------------------------------------

// BirthDate, parse_dob and age_in_month come from statutory/payroll_facts.h.

struct AgeSource {
    int age = 0;
    bool from_ic = false; // false: from the D.O.B
    // Both give a date and the dates differ: the one the Proof ID gives (the D.O.B is used).
    std::optional<BirthDate> ic_disagrees;
};

// The age from the D.O.B when it holds a valid date, else from the identity card number's
// birth date (ic_birth_date); refused, asking for the D.O.B, when neither gives a date. A Proof
// ID that is the profile's passport (`profile_passport`, by the identity rule of identity.h) is
// never read as a date.
Outcome<AgeSource> age_for(std::string_view dob, std::string_view proof_id, YearMonth month,
                           std::string_view profile_passport = {});

// ---- The statutory profile (table emp_statutory) -------------------------------------------

enum class Citizenship { citizen, permanent_resident, non_citizen };

struct Profile {
    Citizenship citizenship = Citizenship::citizen;
    bool tax_resident = true;
    int pcb_category = 1; // 1, 2, 3
    int children = 0;     // under 18; an older profile's plain count reads as these
    // The other kinds the monthly deduction weighs (emp_children); none in an older profile.
    int children_in_school_18 = 0;
    int children_higher_education_18 = 0; // 18 or over, at diploma level or above
    int children_disabled = 0;
    int children_disabled_higher_education = 0;
    bool children_by_kind = false; // the profile has an emp_children row
    bool disabled_self = false;
    bool disabled_spouse = false;
    int employment_status = 2; // 1..6 as CP8D numbers them
    bool tax_borne_by_employer = false;
    std::string passport_no;
    std::string country_code;
    bool socso_first_at_55 = false; // first covered by SOCSO at 55 or over
    bool no_eis_before_57 = false;  // no EIS contribution before 57
};

struct ProfileRead {
    Profile profile; // the stored row, or the defaults
    bool stored = false;
};

inline constexpr const char* profile_table = "emp_statutory";

// The stored texts of a profile column: "Citizen", "Permanent resident", "Non-citizen".
std::string citizenship_text(Citizenship c);
std::optional<Citizenship> parse_citizenship(std::string_view text);

// The employee's profile row, or the defaults when there is none or the database has no such
// table. A stored value outside its column's texts is refused, naming the column and value.
Outcome<ProfileRead> read_profile(SQLite::Database& db, const std::string& code);

// Every stored profile in one statement, by code, each read and refused as read_profile reads
// it; for the jobs that take the whole company at once.
using ProfileMap = std::unordered_map<std::string, Outcome<ProfileRead>>;
ProfileMap read_profiles(SQLite::Database& db);
// An employee's profile among them: the defaults when the employee has none.
Outcome<ProfileRead> profile_in(const ProfileMap& profiles, const std::string& code);

// ---- Wages settings (settings.ini) ---------------------------------------------------------

// The payslip amounts that may count as wages, by their column names.
struct PayslipAmounts {
    Sen basic_salary = 0;
    Sen convence = 0; // the allowance
    Sen overtime = 0;
};

inline constexpr const char* epf_wages_key = "statutory/epf_wages";
inline constexpr const char* socso_wages_key = "statutory/socso_wages"; // SOCSO and EIS
inline constexpr const char* default_epf_wages = "basic_salary";
inline constexpr const char* default_socso_wages = "basic_salary+overtime";

// A "+"-joined list of the columns above.
struct WagesRule {
    std::vector<std::string> columns;
    Sen of(const PayslipAmounts& a) const;
    std::string text() const; // "basic_salary+overtime"
};

struct WagesSettings {
    WagesRule epf;
    WagesRule socso;
};

// Parses one setting; any name outside the payslip's wage columns, or an empty part, is
// refused naming the key.
Outcome<WagesRule> parse_wages_rule(const std::string& key, std::string_view text);
// Both settings from settings.ini in the working directory, the defaults where unset.
Outcome<WagesSettings> read_wages_settings();

// ---- Amount text ---------------------------------------------------------------------------

// A typed amount in ringgit ("3000", "3000.5", "3,000.50" refused) as sen: non-negative, at
// most two decimals, or nothing.
std::optional<Sen> parse_ringgit(std::string_view text);
// Sen as text: ringgit_text, in statutory/payroll_facts.h.

// ---- Contributions -------------------------------------------------------------------------

// What the month's salary payslip already paid, for a Bonus payslip of that month.
struct SalaryPayslipPaid {
    Sen epf_wages = 0;
    Sen epf_employee = 0;
    Sen epf_employer = 0;
};

struct ContributionInputs {
    PayslipMonth month;
    int age = 0;
    Profile profile;
    Sen epf_wages = 0;
    Sen socso_wages = 0; // also EIS
    // Bonus payslip only: what the month's salary payslip paid (without it, nothing). The
    // wages above are then the bonus's own.
    std::optional<SalaryPayslipPaid> salary_paid;
    // Whether the result writes out its source and brief. A run over the whole company that
    // shows neither leaves them to contributions_source and contributions_brief, for the rows
    // it does show.
    bool notes = true;
};

// The schedules and parts a computation used, as the static names the texts are made of.
struct ContributionNotes {
    bool bonus = false;
    const char* epf = "";           // "EPF Third Schedule Part A (from January 2024)"
    const char* epf_brief = "";     // "EPF Part A"
    bool epf_low_rate_kept = false; // a bonus month kept the salary's employer rate
    const char* socso = "";         // the SOCSO schedule's name
    const char* socso_ceiling = ""; // "RM6,000 ceiling (from Oct 2024)"
    bool socso_second = false;
    const char* eis = "";       // the EIS schedule's name, or why there is none
    const char* eis_brief = ""; // "EIS", "no EIS (under 18)"
    std::string skbbk;          // the SKBBK phase, empty before the scheme
};

// What one share's figures were taken from, recorded as the engine works them out, so that the
// working shows the very steps that gave the figures.
struct ShareSteps {
    Sen wages = 0;                      // the wages the schedule was applied to
    bool banded = false;                // a band of the schedule gave the figures
    Sen band_lower = 0, band_upper = 0; // that band's wages
    bool exact_wages = false;           // EPF: the rate on the wages themselves, no band
    bool above_ceiling = false;         // the wages are above the ceiling: its band
    Sen ceiling = 0;
    int employer_bp = 0, employee_bp = 0; // EPF's rates, in basis points
    // Static texts, so that recording them costs nothing: the schedule (EPF's part) by name, and
    // SOCSO's category or EIS's or EPF's exemption in words (empty: none).
    const char* schedule = "";
    const char* reason = "";
    bool second_category = false; // SOCSO
};

// A Bonus payslip's EPF: the month's total wages less what the salary payslip paid.
struct BonusEpfSteps {
    Sen salary_wages = 0, bonus_wages = 0, total = 0;
    Sen employer_on_total = 0, employee_on_total = 0;
    Sen paid_employer = 0, paid_employee = 0;
    bool salary_rate_kept = false; // the salary's lower-wage employer rate on the exact total
};

struct SkbbkShare; // skbbk.h

struct Contributions {
    Sen epf_employee = 0, epf_employer = 0;
    // The employee's whole PERKESO deduction: the first-category share and the SKBBK share
    // (skbbk.h), as it leaves the employee's pay.
    Sen socso_employee = 0, socso_employer = 0;
    Sen skbbk_employee = 0; // the SKBBK part of socso_employee
    Sen eis_employee = 0, eis_employer = 0;
    // The schedules and parts used, one per contribution, e.g.
    // "EPF Third Schedule Part A (from January 2024)".
    std::string source;
    // The same in short, for the payslip window's notice line:
    // "EPF Part A; SOCSO first category and EIS, RM6,000 ceiling (from Oct 2024)".
    std::string brief;
    // How each share was worked out (the working's lines); a Bonus payslip has no SOCSO or EIS.
    ShareSteps epf_steps, socso_steps, eis_steps;
    std::optional<BonusEpfSteps> bonus_epf;
    Sen skbbk_band_lower = 0, skbbk_band_upper = 0;
    bool skbbk_above_ceiling = false;
    const char* skbbk_phase = ""; // the phase's name; empty before the scheme
    ContributionNotes notes;      // what source and brief are written from
};

// Contributions::source and Contributions::brief, written from the notes when shown.
std::string contributions_source(const ContributionNotes& notes);
std::string contributions_brief(const ContributionNotes& notes);

// The three contributions for one payslip. Refused when a month lies before the earliest
// schedule carried for a contribution.
Outcome<Contributions> contributions(const ContributionInputs& in);

// The single contributions, for the engine's tests and the statutory window.
struct Shares {
    Sen employee = 0, employer = 0;
    std::string source;
    std::string brief; // "EPF Part A", "SOCSO second category", "no EIS (60 or over)"
    ShareSteps steps;
};
Outcome<Shares> epf_shares(YearMonth month, int age, Citizenship c, Sen wages);
Outcome<Shares> socso_shares(YearMonth month, int age, const Profile& p, Sen wages);
Outcome<Shares> eis_shares(YearMonth month, int age, const Profile& p, Sen wages);

// ---- The payslip window's fill -------------------------------------------------------------

// The payslip entries as typed.
struct FillInputs {
    std::string code;
    std::string month, year;
    std::string salary, allowance, overtime;
    std::string dob, proof_id;
    std::optional<std::int64_t> bonus_row_id; // a stored Bonus payslip's own id
};

struct PcbComputation; // pcb.h

// What one fill computed, kept beside its figures for their working (working.h).
struct SlipComputation {
    ContributionInputs inputs;
    Contributions result;
    PayslipAmounts amounts;
    WagesSettings wages;
    int age = 0;
    bool age_from_ic = false;
    bool profile_stored = false;
    std::shared_ptr<const PcbComputation> pcb; // when the fill worked PCB out
};

// Every amount the fill writes, so later contributions (PCB) slot in beside these.
struct Fill {
    Sen epf = 0, epfempr = 0;
    Sen socso = 0, socsoempr = 0; // socso: first-category share + SKBBK
    Sen skbbk = 0;                // the SKBBK part of socso
    Sen sip = 0, sipempr = 0;
    std::optional<Sen> itax; // not worked out yet: the entry is left as it stands
    // The notice line: the schedules, the profile and, for a Bonus payslip, its month.
    std::string notice;
    // The schedules used, named in full (Contributions::source).
    std::string source;
    // What the fill worked from, for the PCB that follows it on the same payslip.
    PayslipMonth month;
    Profile profile;
    PayslipAmounts amounts;
    // The computation that gave these figures, for their working (working.h).
    std::shared_ptr<const SlipComputation> computation;
};

// An amount entry of the payslip window as the fill reads it: empty is nothing, else ringgit
// and sen; refused naming the entry by `label`.
Outcome<Sen> entry_amount(const std::string& label, const std::string& text);

// The whole fill for one payslip, read from the database and settings.ini; stores nothing.
Outcome<Fill> fill_payslip(SQLite::Database& db, const FillInputs& in);
Outcome<Fill> fill_payslip(SQLite::Database& db, const FillInputs& in, const WagesSettings& wages);

// What a run over the whole company has read already, so that the fill of each of its payslips
// reads it again for none of them.
struct FillKnown {
    const std::vector<RowKey>* keys = nullptr; // the employee's rows of the year (stored_row_keys)
    const ProfileRead* profile = nullptr;      // the employee's profile (read_profile)
    bool notice = true; // false: the notice line and source are left unwritten
};
Outcome<Fill> fill_payslip(SQLite::Database& db, const FillInputs& in, const WagesSettings& wages,
                           const FillKnown& known);

} // namespace ems::statutory
