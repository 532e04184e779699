#include "audit_support.h"

#include "app/dashboard.h"
#include "app/login.h"
#include "data/audit.h"
#include "data/passwords.h"
#include "workdir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>

#include <algorithm>

namespace ems::test {

void enable_audit_trail() {
    auto db = open_db();
    for (const auto& statement : audit::create_statements())
        db.exec(statement);
}

void disable_audit_trail() {
    // As a database of the form before the trail: without the table, and of that form, so that
    // nothing takes the trail for one removed.
    sql("DROP TABLE IF EXISTS audit_log");
    sql("PRAGMA user_version = 2");
}

std::vector<LogRow> log_rows() {
    Records r = rows("select id, at, uid, action, changes, chain from audit_log order by id");
    std::vector<LogRow> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back({std::stoll(r.text(i, 0)), r.text(i, 1), r.text(i, 2), r.text(i, 3),
                       r.text(i, 4), r.text(i, 5)});
    return out;
}

size_t log_size() {
    return static_cast<size_t>(std::stoul(scalar("select count(*) from audit_log")));
}

std::string recomputed_chain(const std::string& previous, const LogRow& row) {
    QByteArray message = QByteArray::fromStdString(previous);
    for (const std::string& part :
         {std::to_string(row.id), row.at, row.uid, row.action, row.changes}) {
        message += QByteArray::number(static_cast<qulonglong>(part.size()));
        message += ':';
        message += QByteArray::fromStdString(part);
    }
    return QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex().toStdString();
}

int64_t first_break() {
    std::string previous(64, '0');
    for (const auto& row : log_rows()) {
        if (recomputed_chain(previous, row) != row.chain)
            return row.id;
        previous = row.chain;
    }
    return 0;
}

QJsonArray changes_of(const LogRow& row) {
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(row.changes), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << row.changes;
    EXPECT_TRUE(doc.isArray()) << row.changes;
    return doc.array();
}

QJsonObject change_for(const QJsonArray& changes, const QString& table, const QString& column,
                       const QString& value) {
    for (const auto& c : changes) {
        const QJsonObject o = c.toObject();
        if (o.value("table").toString() == table &&
            o.value("key").toObject().value(column).toString() == value)
            return o;
    }
    return {};
}

QWidget* open_signed_in(const std::string& uid, const QString& button, const char* class_name) {
    const std::string password = "pw-" + uid;
    if (scalar("select count(*) from user where uid = ?", {uid}) == "0")
        add_user(uid, hash_password(password), "Admin");
    auto* login = new Login_System();
    login->show();
    login->txt_user->setText(QString::fromStdString(uid));
    login->txt_pass->setText(QString::fromStdString(password));
    login->btn_admin->click();
    PMS* dashboard = nullptr;
    for (QWidget* w : open_windows("PMS"))
        if (w->parentWidget() == login)
            dashboard = static_cast<PMS*>(w);
    if (!dashboard) {
        ADD_FAILURE() << "no dashboard opened for " << uid;
        return nullptr;
    }
    const auto before = open_windows(class_name);
    dashboard->buttons.at(button)->click();
    settle();
    for (QWidget* w : open_windows(class_name))
        if (std::find(before.begin(), before.end(), w) == before.end())
            return w;
    ADD_FAILURE() << "the " << button.toStdString() << " button opened no " << class_name;
    return nullptr;
}

std::string whole_row(const LogRow& row) {
    return std::to_string(row.id) + "|" + row.at + "|" + row.uid + "|" + row.action + "|" +
           row.changes + "|" + row.chain;
}

} // namespace ems::test
