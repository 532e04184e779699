#pragma once
// What ems-payslips has e-mailed, as the audit trail records it: a record before each message's
// transfer and one of its outcome, so a second run sends only what has not gone yet and never
// what the server may have taken.
#include "data/db.h"
#include "data/session.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ems::payslips {

inline constexpr const char* send_action = "ems-payslips --send";

// The record made before a message's transfer starts, and the one made when the server refused
// it (or the run failed before its data went). An attempt that neither a sent record nor a
// not-sent one follows is a message the server may have taken.
inline constexpr const char* attempt_action = "ems-payslips --send: sending";
inline constexpr const char* not_sent_action = "ems-payslips --send: not sent";

enum class MailStep { attempt, sent, not_sent };

struct MailRecord {
    std::string code, month, year, address, sha256;
};

// Records one step of one message, in a transaction of its own; `reason` for a refusal.
void record_mail(const std::filesystem::path& db_path, const Session& who, MailStep step,
                 const MailRecord& record, const std::string& reason = {});

// What the trail says of one code's slip of the month.
struct SendState {
    std::optional<std::string> sent;    // the content hash last recorded as sent
    std::optional<std::string> unknown; // the hash of an attempt with no outcome after it
};

// The send records of one month, read incrementally: each refresh reads only the records
// added since the last one.
class SendLedger {
public:
    SendLedger(std::string month, std::string year)
        : month_(std::move(month)), year_(std::move(year)) {}
    void refresh(SQLite::Database& db);
    SendState state_of(const std::string& code) const;
    const std::map<std::string, SendState>& states() const { return states_; }

private:
    std::string month_, year_;
    long long last_id_ = 0;
    std::map<std::string, SendState> states_;
};

// For each code, the content hash of the last message recorded as sent for `month` and `year`.
std::map<std::string, std::string> sent_before(SQLite::Database& db, const std::string& month,
                                               const std::string& year);

// Whether the database can record what is sent (it has the audit trail).
bool has_sent_record(SQLite::Database& db);

} // namespace ems::payslips
