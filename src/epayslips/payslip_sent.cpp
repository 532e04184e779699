#include "payslip_sent.h"

#include "data/audit.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ems::payslips {

namespace {

// A value as the trail writes it: a JSON string, or {"hex": "..."} for bytes that are not UTF-8.
std::optional<std::string> stored_bytes(const QJsonValue& v) {
    if (v.isString())
        return v.toString().toStdString();
    if (v.isObject() && v.toObject().value("hex").isString())
        return QByteArray::fromHex(v.toObject().value("hex").toString().toLatin1()).toStdString();
    return std::nullopt;
}

std::optional<std::string> field(const QJsonValue& fields, const char* name) {
    if (!fields.isObject())
        return std::nullopt;
    return stored_bytes(fields.toObject().value(name));
}

} // namespace

bool has_sent_record(SQLite::Database& db) {
    return audit::trail_on(db);
}

void SendLedger::refresh(SQLite::Database& db) {
    const Records r =
        query(db,
              "SELECT id, action, changes FROM audit_log WHERE id > ? AND action IN "
              "(?, ?, ?) ORDER BY id",
              {std::to_string(last_id_), send_action, attempt_action, not_sent_action});
    for (size_t i = 0; i < r.size(); ++i) {
        last_id_ = std::stoll(r.text(i, 0));
        const std::string action = r.text(i, 1);
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.text(i, 2)));
        for (const QJsonValue& change : doc.array()) {
            const QJsonObject c = change.toObject();
            if (c.value("table").toString() != QLatin1String("mail"))
                continue;
            const QJsonValue key = c.value("key");
            const auto code = key.isObject() ? field(key, "e_id") : stored_bytes(key);
            const QJsonValue after = c.value("after");
            const auto m = field(after, "month"), y = field(after, "year"),
                       sha = field(after, "sha256");
            if (!code || !sha || m != month_ || y != year_)
                continue;
            SendState& st = states_[*code];
            if (action == attempt_action) {
                st.unknown = *sha;
            } else if (action == not_sent_action) {
                st.unknown.reset();
            } else {
                st.sent = *sha;
                st.unknown.reset();
            }
        }
    }
}

SendState SendLedger::state_of(const std::string& code) const {
    const auto it = states_.find(code);
    return it == states_.end() ? SendState{} : it->second;
}

std::map<std::string, std::string> sent_before(SQLite::Database& db, const std::string& month,
                                               const std::string& year) {
    SendLedger ledger(month, year);
    ledger.refresh(db);
    std::map<std::string, std::string> out;
    for (const auto& [code, state] : ledger.states())
        if (state.sent)
            out[code] = *state.sent;
    return out;
}

void record_mail(const std::filesystem::path& db_path, const Session& who, MailStep step,
                 const MailRecord& record, const std::string& reason) {
    SQLite::Database db = open_db_at(db_path.string(), Access::read_write);
    const char* action = step == MailStep::attempt ? attempt_action
                         : step == MailStep::sent  ? send_action
                                                   : not_sent_action;
    audit::Action a(db, who, action);
    audit::Change c;
    c.table = "mail";
    c.key = {{"e_id", record.code}};
    audit::Fields after{{"month", record.month},
                        {"year", record.year},
                        {"address", record.address},
                        {"sha256", record.sha256}};
    if (!reason.empty())
        after.push_back({"reason", reason});
    c.after = std::move(after);
    a.add(std::move(c));
    a.commit();
}

} // namespace ems::payslips
