#pragma once
// What the monthly deduction takes beside the payslip: each month's TP1 claims by the
// categories of the year with their yearly limits, the zakat paid outside the payslip, the
// benefits in kind and the value of living accommodation (pcb_tp1, pcb_month); what earlier
// employers of the year paid and deducted (TP3, pcb_tp3); and the children by kind of the
// profile (emp_children). Stored as ringgit text, read as sen.
#include "data/db.h"
#include "data/session.h"
#include "statutory/pcb.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ems::statutory {

// ---- TP1 categories ----------------------------------------------------------------------

struct Tp1Category {
    const char* id; // as stored in pcb_tp1.category
    const char* label;
    Sen yearly_limit;
};

struct Tp1Schedule {
    int from_year;
    std::vector<Tp1Category> categories;
    const char* source;
};

// The dated lists, oldest first, and the one in force for a year (nothing before the first).
const std::vector<Tp1Schedule>& tp1_schedules();
const Tp1Schedule* tp1_schedule_for(int year);

// ---- The stored claims -------------------------------------------------------------------

struct Tp3Figures {
    Sen remuneration = 0, epf = 0, pcb = 0, zakat = 0, tp1_claims = 0;
};

struct MonthClaims {
    std::map<std::string, Sen> tp1; // by category id
    Sen zakat = 0;                  // TP1 zakat
    Sen benefits_in_kind = 0;
    Sen accommodation = 0;
    Sen tp1_total() const;
};

struct YearClaims {
    std::optional<Tp3Figures> tp3;
    std::array<MonthClaims, 12> months{}; // January first
};

// One employee's claims of a year; nothing stored (or a database without the tables) reads as
// none. A stored amount that is not ringgit and sen refuses, naming where it is.
Outcome<YearClaims> read_year_claims(SQLite::Database& db, const std::string& e_id,
                                     const std::string& year);
// Every employee's claims of a year at once (a month's check), by code; a refusal stands for the
// employee whose row holds it.
std::map<std::string, Outcome<YearClaims>> read_all_year_claims(SQLite::Database& db,
                                                                const std::string& year);

// Adds the claims to a payslip's PCB input whose year, month, Bonus flag and Y1 are set: TP3's
// sums to sum Y, sum K, X and Z and its TP1 to sum LP; the earlier months' benefits to sum Y,
// their TP1 to sum LP and their TP1 zakat to Z; this month's benefits to Y1 and its TP1 to LP1;
// this month's TP1 zakat to the zakat of its normal payslip (a Bonus payslip of the month finds
// it deducted there already). Gives the notice's words for what it added, empty for nothing.
std::string add_claims(PcbInput& in, const YearClaims& claims);

// ---- The window's Saves ------------------------------------------------------------------

// The texts as typed: empty is nothing, else ringgit and sen.
struct Tp3Texts {
    std::string remuneration, epf, pcb, zakat, tp1_claims;
};

struct MonthTexts {
    std::map<std::string, std::string> tp1; // by category id
    std::string zakat, benefits_in_kind, accommodation;
};

// The stored texts, for the window to show (amounts as "300.00", empty for nothing stored).
struct StoredClaims {
    Tp3Texts tp3;
    MonthTexts month;
    // The TP1 claims of the other months of the year, by category: what the limit has left.
    std::map<std::string, Sen> other_months;
};
StoredClaims stored_claims(SQLite::Database& db, const std::string& e_id, int year, int month);

inline const std::string msg_tp3_saved = "TP3 saved";
inline const std::string msg_month_saved = "TP1 and benefits saved";

// Checks the code (in emp_salary), year and amounts, then writes the year's TP3 row (none when
// every amount is nothing), in one transaction recorded as `session`'s user. The refusal, or
// none when written.
std::optional<std::string> save_tp3(SQLite::Database& db, const std::string& e_id,
                                    const std::string& year, const Tp3Texts& texts,
                                    const Session& session = {});

struct MonthSaved {
    std::optional<std::string> refusal;
    std::vector<std::string> notices; // one for each claim cut to what its limit had left
};

// The same for one month's TP1 claims, TP1 zakat and benefits. A claim above what its category's
// yearly limit has left after the year's other months is stored cut to that, with a notice.
MonthSaved save_month_claims(SQLite::Database& db, const std::string& e_id, const std::string& year,
                             int month, const MonthTexts& texts, const Session& session = {});

} // namespace ems::statutory
