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

std::map<std::string, std::string> sent_before(SQLite::Database& db, const std::string& month,
                                               const std::string& year) {
    std::map<std::string, std::string> out;
    const Records r =
        query(db, "SELECT changes FROM audit_log WHERE action = ? ORDER BY id", {send_action});
    for (size_t i = 0; i < r.size(); ++i) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.text(i, 0)));
        for (const QJsonValue& change : doc.array()) {
            const QJsonObject c = change.toObject();
            if (c.value("table").toString() != QLatin1String("mail"))
                continue;
            const QJsonValue key = c.value("key");
            const auto code = key.isObject() ? field(key, "e_id") : stored_bytes(key);
            const QJsonValue after = c.value("after");
            const auto m = field(after, "month"), y = field(after, "year"),
                       sha = field(after, "sha256");
            if (code && sha && m == month && y == year)
                out[*code] = *sha;
        }
    }
    return out;
}

void record_sent(const std::filesystem::path& db_path, const Session& who, const std::string& code,
                 const std::string& month, const std::string& year, const std::string& address,
                 const std::string& sha256) {
    SQLite::Database db = open_db_at(db_path.string(), Access::read_write);
    audit::Action action(db, who, send_action);
    audit::Change c;
    c.table = "mail";
    c.key = {{"e_id", code}};
    c.after =
        audit::Fields{{"month", month}, {"year", year}, {"address", address}, {"sha256", sha256}};
    action.add(std::move(c));
    action.commit();
}

} // namespace ems::payslips
