/*
 * Sends one message over SMTP with libcurl. SendEmailExplained checks the server name and port,
 * sets up the client, builds the complete message and recipient list, and then runs one blocking
 * transfer. A TTransfer on the stack carries the message text still to send and the status
 * callback. libcurl's socket, pre-request and read callbacks reach it through their user pointers
 * and report Connecting, Connected and Sending in that order. Every failure goes through Fail,
 * which sets the error code and, when asked, a reason text.
 */
#include "runtime/network/send_email.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/text/code_page.h"
#include "runtime/services/mail_message.h"

namespace pgh {

namespace {

// Port of SMTP over TLS from the first byte; every other port starts plain and upgrades with
// STARTTLS when the server offers it.
constexpr std::int32_t kImplicitTlsPort = 465;

// curl_global_init is not thread-safe, so call_once runs it once per process before any handle is
// made.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A host name or an IPv4/IPv6 address; anything that could change the URL is refused.
bool IsHostName(std::u16string_view host) {
    // Only letters, digits, dot, hyphen, underscore and colon pass. The colon admits IPv6
    // literals, while a slash, at-sign, bracket or space, which would change the URL's parts, is
    // refused. 253 is the longest DNS name.
    if (host.empty() || host.size() > 253) return false;
    for (char16_t c : host) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_' ||
                        c == u':';
        if (!ok) return false;
    }
    return true;
}

// The state of one transfer, reached from libcurl's callbacks.
struct TTransfer {
    const TPghSmtp* Smtp;
    const TPghMailStatusEvent* OnStatus;
    std::string_view Text;  // what is left of the message
    bool Started = false;

    void Report(TPghMailStatus status, const std::string& text) const {
        if (*OnStatus) (*OnStatus)(Smtp, status, text);
    }
};

// libcurl calls this for each chunk of the upload. It copies as much of the remaining text as
// fits, and returns 0 once Text is empty, which ends the upload. The first call reports msSending.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    if (!t->Started) {
        t->Started = true;
        t->Report(msSending, "Sending the message");
    }
    const size_t n = std::min(size * count, t->Text.size());
    std::memcpy(buffer, t->Text.data(), n);
    t->Text.remove_prefix(n);
    return n;
}

// Runs when libcurl creates the socket, before it connects.
int SocketCreated(void* user, curl_socket_t, curlsocktype) {
    static_cast<TTransfer*>(user)->Report(msConnecting, "Connecting");
    return CURL_SOCKOPT_OK;
}

// Runs after the connection is made, just before the request is sent.
int Prerequest(void* user, char*, char*, int, int) {
    static_cast<TTransfer*>(user)->Report(msConnected, "Connected");
    return CURL_PREREQFUNC_OK;
}

bool Fail(int code, std::string reason, int& ErrorCode, std::string* Reason) {
    ErrorCode = code;
    if (Reason) *Reason = std::move(reason);
    return false;
}

}  // namespace

bool SendEmailExplained(const TPghSmtp& Smtp, const TPghMail& Mail,
                        const TPghMailStatusEvent& OnStatus, int& ErrorCode, std::string* Reason) {
    if (Reason) Reason->clear();
    // The client: server, port and login.
    if (!IsHostName(Smtp.Server))
        return Fail(kMailClientFailed, "no usable SMTP server name", ErrorCode, Reason);
    if (Smtp.Port <= 0 || Smtp.Port > 65535)
        return Fail(kMailClientFailed, "the SMTP port must be between 1 and 65535", ErrorCode,
                    Reason);
    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return Fail(kMailClientFailed, "the mail client cannot start", ErrorCode, Reason);
    std::string host = Utf16ToUtf8(Smtp.Server);
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    // Port 465 selects smtps, which is TLS from the first byte. On other ports CURLUSESSL_TRY
    // below upgrades with STARTTLS when it is offered and carries on plain otherwise.
    const std::string url = std::string(Smtp.Port == kImplicitTlsPort ? "smtps://" : "smtp://") +
                            host + ":" + std::to_string(Smtp.Port);
    // Handed over only when a login is wanted: libcurl logs in whenever it has a user name.
    const std::string user = Utf16ToSystem(Smtp.UserName);
    const std::string password = Utf16ToSystem(Smtp.Password);
    CURL* c = curl.get();
    // NOSIGNAL stops libcurl from using signals for its timeouts, which a program with several
    // threads needs.
    bool set_up = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps") == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY)) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // The extra CA file is used only when the variable is set and not empty.
    if (const char* ca = std::getenv("PAGEHOARD_SMTP_CAFILE"); ca && *ca)
        set_up = set_up && curl_easy_setopt(c, CURLOPT_CAINFO, ca) == CURLE_OK;
    if (Smtp.NeedLogin)
        set_up = set_up && curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
                 curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK &&
                 curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN") == CURLE_OK;
    if (!set_up)
        return Fail(kMailClientFailed, "the mail client cannot be set up", ErrorCode, Reason);

    // The message, whole, before anything goes out.
    TBuiltMail built;
    try {
        // The message is built before connecting, so a bad address or an unreadable attachment
        // fails with kMailMessageFailed and nothing reaches the server.
        built = BuildMailMessage(Mail);
    } catch (const EMailBuildError& e) {
        return Fail(kMailMessageFailed, e.what(), ErrorCode, Reason);
    } catch (const std::exception& e) {
        return Fail(kMailMessageFailed, std::string("the message cannot be built: ") + e.what(),
                    ErrorCode, Reason);
    }
    const std::string sender = "<" + built.Sender + ">";
    curl_slist* raw = nullptr;
    // Each address is wrapped in angle brackets for the SMTP envelope. When an append fails, the
    // list built so far is freed here, because no owning pointer holds it yet.
    for (const std::string& r : built.Recipients) {
        curl_slist* next = curl_slist_append(raw, ("<" + r + ">").c_str());
        if (!next) {
            curl_slist_free_all(raw);
            return Fail(kMailMessageFailed, "out of memory", ErrorCode, Reason);
        }
        raw = next;
    }
    std::unique_ptr<curl_slist, SlistDeleter> recipients(raw);
    TTransfer transfer{&Smtp, &OnStatus, built.Text};
    // libcurl writes its detailed error text here. The buffer starts empty, so a failure that
    // leaves no text falls back to curl_easy_strerror.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(built.Text.size()));
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &SocketCreated);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &Prerequest);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    transfer.Report(msResolving, "Resolving " + host);
    const CURLcode result = curl_easy_perform(c);
    // The handle is freed before Disconnected is reported, so the state is already true when the
    // callback sees it.
    curl.reset();  // closes the connection
    if (result != CURLE_OK) {
        transfer.Report(msDisconnected, "Disconnected");
        // libcurl's texts name the server's refusal or the network failure, never the password.
        return Fail(kMailSendFailed,
                    std::string("sending failed: ") + (*error ? error : curl_easy_strerror(result)),
                    ErrorCode, Reason);
    }
    transfer.Report(msSent, "Sent");
    transfer.Report(msDisconnected, "Disconnected");
    // On this path ErrorCode is written only here; every failure sets it through Fail.
    ErrorCode = kMailSent;
    return true;
}

bool SendEmail(const TPghSmtp& Smtp, const TPghMail& Mail, const TPghMailStatusEvent& OnStatus,
               int& ErrorCode) {
    // Same as SendEmailExplained, with no reason text wanted.
    return SendEmailExplained(Smtp, Mail, OnStatus, ErrorCode, nullptr);
}

}  // namespace pgh
