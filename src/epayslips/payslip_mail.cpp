#include "payslip_mail.h"

#include "data/settings.h"

#include <QSettings>
#include <QString>

#include <curl/curl.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace ems::payslips {

namespace {

std::string setting(QSettings& s, const char* key, const QString& fallback = {}) {
    return s.value(key, fallback).toString().toStdString();
}

bool on(const std::string& v) {
    return v == "1" || v == "true" || v == "on" || v == "yes";
}

// Subject words outside ASCII travel as one encoded word (RFC 2047), which also keeps a code's
// line breaks out of the header.
std::string encoded_header_text(const std::string& text) {
    bool plain = true;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e)
            plain = false;
    if (plain)
        return text;
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < text.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size())
            n |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size())
            n |= static_cast<unsigned char>(text[i + 2]);
        b64 += digits[(n >> 18) & 63];
        b64 += digits[(n >> 12) & 63];
        b64 += i + 1 < text.size() ? digits[(n >> 6) & 63] : '=';
        b64 += i + 2 < text.size() ? digits[n & 63] : '=';
    }
    return "=?UTF-8?B?" + b64 + "?=";
}

std::string rfc5322_date() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return buf;
}

struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    void add(const std::string& s) {
        curl_slist* next = curl_slist_append(list, s.c_str());
        if (!next)
            throw std::bad_alloc();
        list = next;
    }
};

struct Mime {
    curl_mime* mime = nullptr;
    explicit Mime(CURL* curl) : mime(curl_mime_init(curl)) {
        if (!mime)
            throw std::bad_alloc();
    }
    ~Mime() { curl_mime_free(mime); }
};

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

MailSettings read_mail_settings(const std::filesystem::path& dir) {
    return read_mail_settings(dir, std::nullopt);
}

MailSettings read_mail_settings(const std::filesystem::path& dir,
                                const std::optional<std::string>& password) {
    QSettings s(QString::fromStdString((dir / settings_file_name).string()), QSettings::IniFormat);
    MailSettings m;
    m.host = setting(s, "mail/host");
    m.user = setting(s, "mail/user");
    m.from = setting(s, "mail/from");
    m.cafile = setting(s, "mail/cafile");
    m.starttls = on(setting(s, "mail/starttls", QStringLiteral("on")));
    const std::string port = setting(s, "mail/port");
    const std::string where = (dir / settings_file_name).string();
    if (m.host.empty())
        throw MailSettingsError(where + " sets no mail/host (the SMTP server); nothing was sent");
    if (m.host.find_first_of(" /?#@\r\n") != std::string::npos)
        throw MailSettingsError(where + ": mail/host \"" + m.host +
                                "\" is not a host name; nothing was sent");
    if (!plain_address(m.from))
        throw MailSettingsError(where + ": mail/from \"" + m.from +
                                "\" is not a plain e-mail address; nothing was sent");
    if (!port.empty()) {
        char* end = nullptr;
        const long p = std::strtol(port.c_str(), &end, 10);
        if (*end || p < 1 || p > 65535)
            throw MailSettingsError(where + ": mail/port \"" + port +
                                    "\" is not a port number; nothing was sent");
        m.port = p;
    }
    if (!m.user.empty() && password) {
        if (password->empty())
            throw MailSettingsError("mail/user is set but no password was given; nothing was sent");
        m.password = *password;
    } else if (!m.user.empty()) {
        const char* pw = std::getenv("EMS_SMTP_PASSWORD");
        if (!pw || !*pw)
            throw MailSettingsError("mail/user is set but EMS_SMTP_PASSWORD is empty: the "
                                    "password comes only from that variable; nothing was sent");
        m.password = pw;
    }
    return m;
}

bool plain_address(const std::string& a) {
    const size_t at = a.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != a.npos)
        return false;
    for (unsigned char c : a)
        if (c <= 0x20 || c >= 0x7f || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' ||
            c == ';' || c == ':' || c == '"' || c == '\\' || c == '[' || c == ']')
            return false;
    return true;
}

struct Mailer::State {
    MailSettings settings;
    CURL* curl = nullptr;
    std::vector<std::string> replies; // the server's reply lines of the current message
    std::string partial;
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

// The server's replies arrive as "header in" data; each line is kept, so that a failure can be
// reported in the server's own words rather than as a bare libcurl code.
int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto* st = static_cast<Mailer::State*>(user);
    st->partial.append(data, size);
    size_t nl;
    while ((nl = st->partial.find('\n')) != std::string::npos) {
        std::string line = st->partial.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        st->replies.push_back(line);
        st->partial.erase(0, nl + 1);
    }
    return 0;
}

} // namespace

Mailer::Mailer(MailSettings settings) : state_(std::make_unique<State>()) {
    global_init();
    state_->settings = std::move(settings);
    state_->curl = curl_easy_init();
    if (!state_->curl)
        throw std::bad_alloc();
}

Mailer::~Mailer() {
    if (state_ && state_->curl)
        curl_easy_cleanup(state_->curl);
}

SendResult Mailer::send(const Mail& mail) {
    State& st = *state_;
    const MailSettings& m = st.settings;
    CURL* c = st.curl;
    curl_easy_reset(c);
    st.replies.clear();
    st.partial.clear();
    st.error[0] = '\0';

    const long port = m.port ? m.port : (m.starttls ? 587 : 465);
    const std::string url =
        std::string(m.starttls ? "smtp://" : "smtps://") + m.host + ":" + std::to_string(port);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Plain text is never an option: STARTTLS must succeed, or the TLS of smtps is used.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m.cafile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, m.cafile.c_str());
    if (!m.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, m.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m.password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, st.error);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &st);

    const std::string from = "<" + m.from + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    CurlList rcpt;
    rcpt.add("<" + mail.to + ">");
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.list);

    CurlList headers;
    headers.add("Date: " + rfc5322_date());
    headers.add("From: " + m.from);
    headers.add("To: " + mail.to);
    headers.add("Subject: " + encoded_header_text(mail.subject));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);

    Mime mime(c);
    curl_mimepart* text = curl_mime_addpart(mime.mime);
    curl_mime_data(text, mail.body.data(), mail.body.size());
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    curl_mimepart* file = curl_mime_addpart(mime.mime);
    curl_mime_data(file, mail.attachment.data(), mail.attachment.size());
    curl_mime_type(file, "application/pdf");
    curl_mime_filename(file, mail.attachment_name.c_str());
    curl_mime_encoder(file, "base64");
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.mime);

    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return {SendResult::Outcome::sent, {}};

    // The reply that failed is the last one of an error class (4xx, 5xx).
    std::string reply;
    for (auto it = st.replies.rbegin(); it != st.replies.rend(); ++it)
        if (!it->empty() && (it->front() == '4' || it->front() == '5')) {
            reply = *it;
            break;
        }
    const std::string said = st.error[0] ? st.error : curl_easy_strerror(rc);
    if (reply.empty())
        reply = said;
    switch (rc) {
    case CURLE_SEND_ERROR: // a recipient refused
    case CURLE_RECV_ERROR: // the message itself refused
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FILESIZE_EXCEEDED:
        if (!st.replies.empty())
            return {SendResult::Outcome::refused, reply};
        [[fallthrough]];
    default:
        return {SendResult::Outcome::fatal, reply == said ? said : reply + " (" + said + ")"};
    }
}

} // namespace ems::payslips
