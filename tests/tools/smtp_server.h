#pragma once
// A local SMTP server for the e-mail tests (tests/tools/smtp_server.py), run for one test:
// STARTTLS with a certificate made here, one account, and addresses it refuses.
#include "support/workdir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace ems::test {

struct Ran {
    int status = 0;
    std::string out, err;
};

// Exit status and output of a program.
inline Ran program(const QString& name, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(name, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << name.toStdString();
    return {p.exitCode(), p.readAll().toStdString(), {}};
}

// A local SMTP server on a free port, run for one test.
class SmtpServer {
public:
    struct Options {
        std::vector<std::string> refuse;
        std::vector<std::string> drop_after_data_once; // kept but never confirmed, once
    };
    explicit SmtpServer(const Options& o = {}) {
        const QString d = dir.path();
        cert = (d + "/cert.pem").toStdString();
        const Ran made =
            program("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                "-keyout", d + "/key.pem", "-out", QString::fromStdString(cert)});
        EXPECT_EQ(made.status, 0) << made.out;
        maildir = (d + "/mail").toStdString();
        std::filesystem::create_directories(maildir);
        QStringList args = {QString(EMS_SOURCE_DIR) + "/tests/tools/smtp_server.py",
                            "--cert",
                            QString::fromStdString(cert),
                            "--key",
                            d + "/key.pem",
                            "--maildir",
                            QString::fromStdString(maildir),
                            "--user",
                            "payroll",
                            "--password",
                            "mail-s3cret"};
        for (const auto& r : o.refuse)
            args << "--refuse" << QString::fromStdString(r);
        for (const auto& r : o.drop_after_data_once)
            args << "--drop-after-data-once" << QString::fromStdString(r);
        server.start("/usr/bin/python3", args);
        EXPECT_TRUE(server.waitForStarted(10000));
        while (server.state() == QProcess::Running && !server.canReadLine())
            server.waitForReadyRead(200);
        const std::string line = server.readLine().toStdString();
        EXPECT_EQ(line.rfind("READY ", 0), 0u)
            << line << server.readAllStandardError().toStdString();
        port = line.size() > 6 ? std::stoi(line.substr(6)) : 0;
    }
    ~SmtpServer() {
        server.closeWriteChannel();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(2000);
    }
    // The messages accepted so far, in order.
    std::vector<QJsonObject> messages() const {
        std::vector<QJsonObject> out;
        for (int n = 1; std::filesystem::exists(std::filesystem::path(maildir) /
                                                (std::to_string(n) + ".json"));
             ++n) {
            const std::string json =
                test::file_text(std::filesystem::path(maildir) / (std::to_string(n) + ".json"));
            QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
            o["attachment"] = QString::fromLatin1(
                QByteArray::fromStdString(
                    test::file_text(std::filesystem::path(maildir) / (std::to_string(n) + ".att")))
                    .toBase64());
            out.push_back(o);
        }
        return out;
    }
    QTemporaryDir dir;
    std::string cert, maildir;
    int port = 0;
    QProcess server;
};

} // namespace ems::test
