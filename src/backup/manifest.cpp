// The manifest: what an archive holds, written as JSON and read back with every field checked.
#include "internal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <set>

namespace ems::backup::detail {

namespace {

bool whole_number(const QJsonValue& v, double limit) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return d >= 0 && d <= limit && std::floor(d) == d;
}

} // namespace

QByteArray manifest_json(const Manifest& m) {
    QJsonObject tables;
    for (const auto& [name, rows] : m.tables)
        tables.insert(QString::fromStdString(name), static_cast<qint64>(rows));
    QJsonArray files;
    for (const auto& f : m.files)
        files.append(QJsonObject{{"path", QString::fromStdString(f.path)},
                                 {"size", static_cast<qint64>(f.size)},
                                 {"sha256", QString::fromStdString(f.sha256)}});
    QJsonArray directories;
    for (const auto& d : m.directories)
        directories.append(QString::fromStdString(d));
    QJsonObject root{{"format", manifest_format},
                     {"program", "Orvalis Payroll System"},
                     {"version", QString::fromStdString(m.version)},
                     {"created", QString::fromStdString(m.created)},
                     {"tables", tables},
                     {"files", files},
                     {"directories", directories},
                     {"audit_chain_head", QString::fromStdString(m.chain_head)}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool is_digest(const std::string& s) {
    return s.size() == digest_length &&
           s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

Manifest parse_manifest(const std::string& bytes, const std::function<void(std::string)>& bad) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
    if (doc.isNull() || !doc.isObject())
        bad("manifest.json is not readable (" + error.errorString().toStdString() + ")");
    const QJsonObject root = doc.object();
    if (root.value("format").toInt(-1) != manifest_format)
        bad("manifest.json is of a format this program does not know");
    Manifest m;
    m.version = json_string(root.value("version"));
    m.created = json_string(root.value("created"));
    if (!root.value("tables").isObject() || !root.value("files").isArray() ||
        !root.value("directories").isArray())
        bad("manifest.json lacks its tables, files or directories");
    const QJsonObject tables = root.value("tables").toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (!whole_number(it.value(), 9.0e15))
            bad("manifest.json gives no row count for the table " + it.key().toStdString());
        m.tables[it.key().toStdString()] = static_cast<std::int64_t>(it.value().toDouble());
    }
    std::set<std::string> seen;
    for (const QJsonValue& v : root.value("files").toArray()) {
        const QJsonObject o = v.toObject();
        ManifestFile f{json_string(o.value("path")), 0, json_string(o.value("sha256"))};
        if (const std::string why = path_refusal(f.path); !why.empty() || f.path == manifest_name)
            bad("manifest.json lists the path \"" + f.path + "\" (" +
                (why.empty() ? "the manifest itself" : why) + ")");
        if (!whole_number(o.value("size"), 9.0e15) || !is_digest(f.sha256))
            bad("manifest.json gives no size or SHA-256 for " + f.path);
        f.size = static_cast<std::uint64_t>(o.value("size").toDouble());
        if (!seen.insert(f.path).second)
            bad("manifest.json lists " + f.path + " twice");
        m.files.push_back(std::move(f));
    }
    if (!seen.count(db_name))
        bad("manifest.json does not list ems.db");
    for (const QJsonValue& v : root.value("directories").toArray()) {
        const std::string d = json_string(v);
        if (const std::string why = directory_refusal(d); !why.empty())
            bad("manifest.json lists the directory \"" + d + "\" (" + why + ")");
        if (!seen.insert(d).second)
            bad("manifest.json lists " + d + " twice");
        m.directories.push_back(d);
    }
    // Archives made before the audit trail carry no head.
    if (root.contains("audit_chain_head")) {
        m.chain_head = json_string(root.value("audit_chain_head"));
        if (!m.chain_head.empty() && !is_digest(m.chain_head))
            bad("manifest.json gives an audit chain head that is not a SHA-256");
    }
    std::sort(m.directories.begin(), m.directories.end());
    std::stable_partition(m.files.begin(), m.files.end(),
                          [](const ManifestFile& f) { return f.path == db_name; });
    return m;
}

} // namespace ems::backup::detail
