#pragma once
// What ems-payslips has e-mailed, as the audit trail records it: one record per message the
// server took, so a second run sends only what has not gone yet.
#include "data/db.h"
#include "data/session.h"

#include <filesystem>
#include <map>
#include <string>

namespace ems::payslips {

inline constexpr const char* send_action = "ems-payslips --send";

// Whether the database can record what is sent (it has the audit trail).
bool has_sent_record(SQLite::Database& db);

// For each code, the content hash of the last message recorded as sent for `month` and `year`.
std::map<std::string, std::string> sent_before(SQLite::Database& db, const std::string& month,
                                               const std::string& year);

// Records one message the server took, in a transaction of its own.
void record_sent(const std::filesystem::path& db_path, const Session& who, const std::string& code,
                 const std::string& month, const std::string& year, const std::string& address,
                 const std::string& sha256);

} // namespace ems::payslips
