#pragma once
// Closing a month, reopening it with a reason, and the approval of a second administrator that
// the database's own setting may ask for before the Pay Run's Post, Close Month and Reopen. No
// widgets here.
#include "data/db.h"
#include "data/session.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ems::payrun {

// ---- The second approval ---------------------------------------------------------------------

inline constexpr const char* second_approval_setting = "second_approval";

// Whether Post, Close Month and Reopen wait for a second administrator (ems_setting; off in a
// database without it).
bool second_approval_required(SQLite::Database& db);
// Turns it on or off, recorded in the audit trail. Refused to a user who is not an
// administrator, and in a database of an older form.
std::optional<std::string> set_second_approval(SQLite::Database& db, const Session& session,
                                               bool on);
// Whether a user row of the ID is an administrator's ("Admin").
bool is_administrator(SQLite::Database& db, const std::string& uid);

// The actions that wait, as payrun_approval.action holds them.
inline constexpr const char* action_post = "Post";
inline constexpr const char* action_close = "Close Month";
inline constexpr const char* action_reopen = "Reopen";

// Lower-case hex SHA-256 of the stored draft of a month: its payrun_draft rows by code, every
// column, written as the month's digest writes a row.
std::string draft_sha256(SQLite::Database& db, const std::string& month, const std::string& year);

// The digest an approval of Close Month or Reopen covers, and that Close Month compares with the
// month as its agency files were written: of the rows' digest and the profiles' together.
std::string month_digest(SQLite::Database& db, const std::string& month, const std::string& year);

// What an action that may wait is told, inside its own transaction: nothing to wait for (the
// setting is off, or `session` holds an approval of exactly this digest, which is then used
// up), or that it waits.
struct Gate {
    bool go = true;
    std::string approved_by; // who approved, when the setting is on and it goes
};
Gate pass_gate(SQLite::Database& db, const Session& session, const std::string& action,
               const std::string& month, const std::string& year, const std::string& sha256);
// Records, in its own action, that `session` asks for approval of the digest; an approval given
// to an earlier digest goes. The message to show.
std::string request_approval(SQLite::Database& db, const Session& session,
                             const std::string& action, const std::string& month,
                             const std::string& year, const std::string& sha256);

// Approves what waits for the month and year, as `session`: refused to the user who asked, to a
// user who is not an administrator, when nothing waits, and when the draft or month no longer
// hashes to what was asked for. The message of what was approved, or the refusal.
struct Approved {
    std::optional<std::string> refusal;
    std::string message;
};
Approved approve(SQLite::Database& db, const Session& session, const std::string& month,
                 const std::string& year);

// ---- Closing -------------------------------------------------------------------------------

// What Close Month warns of before it asks to go on.
struct CloseWarnings {
    std::vector<std::string> without_payslip; // "CODE name": employed that month, no payslip
    std::vector<std::string> differing;       // "CODE: what differs", from the month check
    bool any() const { return !without_payslip.empty() || !differing.empty(); }
};
CloseWarnings close_warnings(SQLite::Database& db, const std::string& month,
                             const std::string& year);

// The agency files of the month as they would be written now: "CP39 file" and its SHA-256, for
// each file that can be written.
std::vector<std::pair<std::string, std::string>> agency_file_digests(int year, int month);

struct Closed {
    std::optional<std::string> refusal;
    bool waiting = false; // waits for a second administrator: `message` says so
    std::string message;
    std::string rows_sha256;
};

// Closes the month ("Jan".."Dec"): records it with the digest of its rows and the digests of its
// agency files, in one action. The file digests are taken before it: `rows_seen`, the month's
// digest then, refuses the closing when the rows changed meanwhile. Refused: a month closed
// already, a month with no payroll row.
Closed close_month(SQLite::Database& db, const Session& session, const std::string& month,
                   const std::string& year,
                   const std::vector<std::pair<std::string, std::string>>& file_digests,
                   const std::string& rows_seen = {});

// Reopens a closed month with the reason typed (refused when empty), recorded with the user.
Closed reopen_month(SQLite::Database& db, const Session& session, const std::string& month,
                    const std::string& year, const std::string& reason);

} // namespace ems::payrun
