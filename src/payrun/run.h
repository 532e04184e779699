#pragma once
// The month's payroll in one step, without widgets: Prepare makes a draft payslip for every
// employee employed in the month, kept in payrun_draft until it is posted or discarded; Post
// stores the ready ones as the payslip window's Update stores one. The figures come from the
// same functions the payslip window calls: its row, net salary and slip text, and the
// Statutory button's fill.
#include "data/db.h"
#include "data/session.h"
#include "data/workdir_lock.h"
#include "payrun/pay_rules.h"
#include "payslip/records.h"
#include "statutory/contributions.h"
#include "statutory/working.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ems::payrun {

// Reports `done` of `total`; may be empty.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// ---- Standing pay (payrun_standing) --------------------------------------------------------
// A change of standing pay counts in a draft from its next Prepare (the window prepares again
// after each); until then the draft keeps what held it back, so a stale draft holds more rows
// back, never fewer.

struct Standing {
    std::string basic_salary, convence, deduction, zakat; // ringgit texts, "3000.00"
    std::string taken_from; // "Jan 2026 payslip", "employee row", "Pay Run"
    bool confirmed = false;
    std::int64_t master_seen = 0; // audit_log id up to which master changes were weighed
};

// The standing pay the clerk typed, confirmed, recorded in the audit trail. Refused: an amount
// that is not ringgit and sen.
std::optional<std::string> save_standing(SQLite::Database& db, const Session& session,
                                         const std::string& code, const Standing& standing);
// Confirms the standing pay as it is; with `master_salary`, takes that salary first (the
// employee master's). Recorded in the audit trail.
std::optional<std::string> confirm_standing(SQLite::Database& db, const Session& session,
                                            const std::string& code,
                                            const std::optional<std::string>& master_salary = {});

// Confirms the standing pay of every code given as it stands, in one action; a newer salary in
// the employee master still holds its row until the clerk picks one. Gives how many were
// confirmed.
int confirm_all_standing(SQLite::Database& db, const Session& session,
                         const std::vector<std::string>& codes);

// ---- The draft -----------------------------------------------------------------------------

enum class RowKind {
    draft,        // prepared, to be posted
    stored,       // paid already this month: the payroll row as stored, read-only
    unprepared,   // listed with its reason, not prepared
    not_employed, // paid last month, not employed this month
};

// The clerk's entries of one draft row for the month, by name: absent_days (unpaid days),
// convence, deduction, zakat (the month's, the standing ones without), overtime (an amount),
// ot_normal, ot_rest, ot_holiday (hours), epf, epfempr, socso, socsoempr, sip, sipempr, itax
// (overtyped figures), defaults ("Yes": the statutory defaults accepted for an employee without
// a profile); in a Bonus run bonus (an amount) or bonus_months (of the standing salary), and
// paid_with (set by Prepare).
using Entries = std::map<std::string, std::string>;
const std::vector<std::string>& entry_names();
// The statutory figures that can be overtyped, by column.
const std::vector<std::string>& statutory_entries();

struct RunRow {
    RowKind kind = RowKind::draft;
    std::string e_id, name;
    payslip::Row row{}; // a draft: the payroll row it posts; stored: the row as stored
    std::string slip;   // a draft's slip text
    Entries entries;    // a draft's entries
    std::string seen;   // digest of the employee row as Prepare read it
    Standing standing;  // a draft's standing pay
    std::optional<std::string> master_salary; // the employee master's newer salary, when flagged
    // Reasons the row is not posted (a refusal, standing pay not confirmed, defaults not
    // accepted); a row is ready without any.
    std::vector<std::string> holds;
    std::vector<std::string> flags; // what the clerk should look at; nothing held by them
    statutory::Profile profile;     // the statutory profile the figures were worked with
    std::optional<Sen> skbbk;       // the SKBBK part of the fill's SOCSO figure, not overtyped
    // Last month (January: the previous December), when paid then.
    std::optional<Sen> previous_gross, previous_net;
    Sen gross = 0, net = 0; // this month's, in sen (a net that is no amount: 0)
    bool ready() const { return kind == RowKind::draft && holds.empty(); }
    // Shown by "Exceptions only": held, flagged, or not employed any more.
    bool exception() const {
        return kind == RowKind::unprepared || kind == RowKind::not_employed || !holds.empty() ||
               !flags.empty();
    }
};

// The sums of a month: gross (salary, allowance and overtime), each share, PCB and net.
struct Totals {
    Sen gross = 0, epf = 0, epfempr = 0, socso = 0, socsoempr = 0, sip = 0, sipempr = 0, itax = 0,
        net = 0;
    int payslips = 0;
};

struct Run {
    std::string month, year;
    std::vector<RunRow> rows;
    Totals totals;          // the month's draft and stored rows
    Totals previous_totals; // last month's payroll rows
};

// The refusal of a month and year ("Jan".."Dec", or "Bonus" with the month it is paid with, and
// a four-digit year), or nothing.
std::optional<std::string> run_month_refusal(const std::string& month, const std::string& year,
                                             const std::string& paid_with = {});

// Prepares the month: every employee employed in it gets a draft row (kept entries are kept),
// standing pay is taken for those who have none, and the drafts are written to payrun_draft in
// one transaction. Throws std::invalid_argument for a month refused above; a settings.ini value
// that cannot be read is thrown as std::runtime_error naming it.
//
// A Bonus run (month "Bonus", `paid_with` the month it is paid with) prepares a Bonus payslip
// for every employee employed then whose payslip of that month is the last one stored (the
// Bonus belongs to it); the others are listed with the reason. Each row is held until its bonus
// is entered, an amount or a number of months' standing salary; one with the year's Bonus row is
// shown as stored.
Run prepare(SQLite::Database& db, const Session& session, const std::string& month,
            const std::string& year, const ProgressFn& progress = {},
            const std::string& paid_with = {});

// The kept draft of the month, worked out again from its entries (nothing kept: an empty run).
bool has_draft(SQLite::Database& db, const std::string& month, const std::string& year);

// One entry of one draft row (an empty value removes it), then that row worked out again and
// kept. Refused: an entry that is not a number of its kind, a row not in the draft.
// `updated`, when given, receives the row as worked out again.
std::optional<std::string> set_entry(SQLite::Database& db, const std::string& month,
                                     const std::string& year, const std::string& code,
                                     const std::string& name, const std::string& value,
                                     RunRow* updated = nullptr);

// Removes the month's draft.
void discard(SQLite::Database& db, const std::string& month, const std::string& year);

// The flagged rows, or all.
std::vector<const RunRow*> shown_rows(const Run& run, bool exceptions_only);

// The record table's columns and its records of the rows shown.
struct RunColumn {
    const char* id;
    const char* heading;
    int width;
};
const std::vector<RunColumn>& run_columns();
Records run_records(const std::vector<const RunRow*>& rows);

// ---- Post ----------------------------------------------------------------------------------

struct PostResult {
    std::vector<std::string> posted;                          // codes
    std::vector<std::pair<std::string, std::string>> refused; // code, reason
    int held = 0;                                             // rows not ready
    // A failure to put the slip files in place after the commit: the rows are stored, the files
    // follow when the Pay Run next opens.
    std::optional<std::string> files_error;
    // Nothing was posted: the month (or the month a Bonus counts in) is closed, or the Post
    // waits for a second administrator's approval of the draft as it is stored.
    std::optional<std::string> refusal;
    std::optional<std::string> waiting;
};

// Posts every ready draft row of the month in one transaction, under the working directory's
// lock (nothing, the lock's message, when it cannot be had): the payroll row as the payslip
// window's Update inserts it and the employee row rewritten as Update rewrites it, where that
// row still holds what Prepare read; one audit record per payslip; the slip texts in
// payrun_slip. A row whose employee row changed, or whose month got a payroll row meanwhile,
// is refused by code and the others stored. A Bonus run inserts the payroll rows alone. Before the
// commit the room for the slip files is taken and given back in Salary_receipt, so that a full disk
// stops the run with nothing stored; after it the slip files are put in place. A failure before the
// commit throws and stores nothing. Points of a Post where a test stops it as a kill would.
struct PostHooks {
    std::function<void()> before_commit, after_commit;
};
// Nothing when the working directory's lock stayed held; `busy_holder` then says by whom.
std::optional<PostResult> post(SQLite::Database& db, const Session& session,
                               const std::string& month, const std::string& year,
                               const ProgressFn& progress = {}, const PostHooks& hooks = {},
                               LockPurpose* busy_holder = nullptr);

// The slip files of posted payslips not yet in place (a run killed after its commit), put in
// place now; gives how many. A file another save has written since is left as it is.
int finish_posted_slips(SQLite::Database& db, const ProgressFn& progress = {});

// The posted payslips whose slip files wait: "CODE (Mar 2026)".
std::vector<std::string> waiting_slips(SQLite::Database& db);

// The working of a draft row's statutory figures: the same fill its Statutory step runs, from
// the row's inputs as they read now, the draft's figures (overtyped ones as typed) beside the
// schedule's. Refused for a row that is not a draft, or in the engine's words.
statutory::Outcome<statutory::Working> draft_working(SQLite::Database& db, const std::string& month,
                                                     const std::string& year, const RunRow& r);

} // namespace ems::payrun
