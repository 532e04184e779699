#include "payslip_mail.h"

#include "data/settings.h"

#include <QSettings>
#include <QString>

#include <curl/curl.h>

#include <cstdlib>
#include <ctime>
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

// A libcurl call that did not do its part: the message it was for does not go.
struct CurlFailure {
    std::string what;
};

void check(CURLcode rc, const char* call) {
    if (rc != CURLE_OK)
        throw CurlFailure{std::string("libcurl's ") + call + " failed (" + curl_easy_strerror(rc) +
                          "); nothing more is sent"};
}

template <typename T> void set(CURL* c, CURLoption option, T value, const char* name) {
    check(curl_easy_setopt(c, option, value), name);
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
    bool started = false;             // curl_global_init succeeded: cleanup is owed
    std::vector<std::string> replies; // the server's reply lines of the current message
    size_t data_reply = 0;            // 1 + the index of the "354" reply: the data went out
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
        if (line.rfind("354", 0) == 0)
            st->data_reply = st->replies.size() + 1;
        st->replies.push_back(line);
        st->partial.erase(0, nl + 1);
    }
    return 0;
}

} // namespace

Mailer::Mailer(MailSettings settings) : state_(std::make_unique<State>()) {
    // Counted by libcurl (thread-safe since 7.84): each mailer starts and ends its own use.
    const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK)
        throw MailSettingsError(std::string("libcurl could not be started (") +
                                curl_easy_strerror(rc) + "); nothing was sent");
    state_->started = true;
    state_->settings = std::move(settings);
    state_->curl = curl_easy_init();
    if (!state_->curl) {
        curl_global_cleanup();
        throw std::bad_alloc();
    }
}

Mailer::~Mailer() {
    if (state_ && state_->curl)
        curl_easy_cleanup(state_->curl);
    if (state_ && state_->started)
        curl_global_cleanup();
}

SendResult Mailer::send(const Mail& mail) {
    State& st = *state_;
    const MailSettings& m = st.settings;
    CURL* c = st.curl;
    curl_easy_reset(c);
    st.replies.clear();
    st.partial.clear();
    st.error[0] = '\0';

    st.data_reply = 0;
    const long port = m.port ? m.port : (m.starttls ? 587 : 465);
    const std::string url =
        std::string(m.starttls ? "smtp://" : "smtps://") + m.host + ":" + std::to_string(port);
    const std::string from = "<" + m.from + ">";
    CurlList rcpt;
    CurlList headers;
    Mime mime(c);
    // Every call is checked: a part that was not set would go out empty and be recorded as
    // sent. The first failure stops before the transfer.
    try {
        set(c, CURLOPT_URL, url.c_str(), "CURLOPT_URL");
        // Plain text is never an option: STARTTLS must succeed, or the TLS of smtps is used.
        set(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL), "CURLOPT_USE_SSL");
        set(c, CURLOPT_SSL_VERIFYPEER, 1L, "CURLOPT_SSL_VERIFYPEER");
        set(c, CURLOPT_SSL_VERIFYHOST, 2L, "CURLOPT_SSL_VERIFYHOST");
        if (!m.cafile.empty())
            set(c, CURLOPT_CAINFO, m.cafile.c_str(), "CURLOPT_CAINFO");
        if (!m.user.empty()) {
            set(c, CURLOPT_USERNAME, m.user.c_str(), "CURLOPT_USERNAME");
            set(c, CURLOPT_PASSWORD, m.password.c_str(), "CURLOPT_PASSWORD");
        }
        set(c, CURLOPT_CONNECTTIMEOUT, 30L, "CURLOPT_CONNECTTIMEOUT");
        set(c, CURLOPT_LOW_SPEED_LIMIT, 1L, "CURLOPT_LOW_SPEED_LIMIT");
        set(c, CURLOPT_LOW_SPEED_TIME, 60L, "CURLOPT_LOW_SPEED_TIME");
        set(c, CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL");
        set(c, CURLOPT_ERRORBUFFER, st.error, "CURLOPT_ERRORBUFFER");
        set(c, CURLOPT_VERBOSE, 1L, "CURLOPT_VERBOSE");
        set(c, CURLOPT_DEBUGFUNCTION, on_debug, "CURLOPT_DEBUGFUNCTION");
        set(c, CURLOPT_DEBUGDATA, &st, "CURLOPT_DEBUGDATA");

        set(c, CURLOPT_MAIL_FROM, from.c_str(), "CURLOPT_MAIL_FROM");
        rcpt.add("<" + mail.to + ">");
        set(c, CURLOPT_MAIL_RCPT, rcpt.list, "CURLOPT_MAIL_RCPT");

        headers.add("Date: " + rfc5322_date());
        headers.add("From: " + m.from);
        headers.add("To: " + mail.to);
        headers.add("Subject: " + encoded_header_text(mail.subject));
        set(c, CURLOPT_HTTPHEADER, headers.list, "CURLOPT_HTTPHEADER");

        curl_mimepart* text = curl_mime_addpart(mime.mime);
        if (!text)
            throw CurlFailure{"libcurl's curl_mime_addpart failed; nothing more is sent"};
        check(curl_mime_data(text, mail.body.data(), mail.body.size()), "curl_mime_data");
        check(curl_mime_type(text, "text/plain; charset=utf-8"), "curl_mime_type");
        check(curl_mime_encoder(text, "quoted-printable"), "curl_mime_encoder");
        curl_mimepart* file = curl_mime_addpart(mime.mime);
        if (!file)
            throw CurlFailure{"libcurl's curl_mime_addpart failed; nothing more is sent"};
        check(curl_mime_data(file, mail.attachment.data(), mail.attachment.size()),
              "curl_mime_data");
        check(curl_mime_type(file, "application/pdf"), "curl_mime_type");
        check(curl_mime_filename(file, mail.attachment_name.c_str()), "curl_mime_filename");
        check(curl_mime_encoder(file, "base64"), "curl_mime_encoder");
        set(c, CURLOPT_MIMEPOST, mime.mime, "CURLOPT_MIMEPOST");
    } catch (const CurlFailure& f) {
        return {SendResult::Outcome::fatal, f.what};
    }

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
    // After "354" the message's data went out; without a final reply to it, nobody knows
    // whether the server kept it.
    if (st.data_reply > 0) {
        bool final_reply = false;
        for (size_t i = st.data_reply; i < st.replies.size(); ++i)
            final_reply = final_reply || (!st.replies[i].empty() && (st.replies[i].front() == '4' ||
                                                                     st.replies[i].front() == '5'));
        if (!final_reply)
            return {SendResult::Outcome::unknown,
                    "the server took the message but did not confirm it (" + said + ")"};
    }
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
