/*
 * Opens web pages in an outside program and posts form fields over HTTP. VisitWebpage checks the
 * URL and hands it to a replaceable launcher, or to StartDetached when none is set.
 * SendHttpResponse encodes the fields as a form body and returns the reply text, or an empty
 * string on any failure.
 */
#include "runtime/network/web_access.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "runtime/services/exec_and_wait.h"

namespace pgh {

namespace {

// Shared by the whole process; SetWebpageLauncher swaps it and returns the previous launcher, so a
// caller can put it back.
TProgramLauncher& Launcher() {
    static TProgramLauncher launcher;
    return launcher;
}

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// UTF-16 units of a UTF-8 text: one per character, two for those above U+FFFF.
std::size_t Utf16Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        // U+1F600, encoded as F0 9F 98 80, counts 2: the lead byte adds one and, being at least
        // F0, adds one more. "é" (C3 A9) counts 1.
        if ((c & 0xC0) != 0x80) ++n;  // a lead byte or an ASCII character
        if (c >= 0xF0) ++n;           // four-byte sequences become surrogate pairs
    }
    return n;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // Returning the full count keeps the transfer going; any other value makes libcurl abort it.
    return size * count;
}

}  // namespace

TProgramLauncher SetWebpageLauncher(TProgramLauncher launcher) {
    TProgramLauncher old = std::move(Launcher());
    Launcher() = std::move(launcher);
    return old;
}

bool IsValidUrl(const std::string& Url) {
    // Length is counted in UTF-16 units, at most 127.
    if (Url.empty() || Utf16Length(Url) > 127) return false;
    std::size_t colon = Url.find(':');
    // The scheme ends at the first colon. It must start with a letter and then hold only letters,
    // digits, +, - or ., and something must follow the colon. "mailto:x" passes; "http:" and
    // "1a:b" do not.
    if (colon == std::string::npos || colon == 0 || colon + 1 == Url.size()) return false;
    char first = Url[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    for (std::size_t i = 1; i < colon; ++i)
        if (!IsSchemeChar(Url[i])) return false;
    // Spaces, control characters and DEL are refused anywhere. Bytes above 0x7F, as in UTF-8 text,
    // are allowed.
    for (unsigned char c : Url)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

std::int32_t VisitWebpage(const std::string& Url) {
    if (!IsValidUrl(Url)) return kVisitInvalidUrl;
    std::vector<std::string> argv{"xdg-open", Url};
    bool started = Launcher() ? Launcher()(argv) : StartDetached(argv);
    return started ? kVisitOk : kVisitFailed;
}

std::string SendHttpResponse(const std::string& Url, const std::vector<std::string>& Fields) {
    InitCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return {};
    CURL* h = curl.get();

    std::string form;
    for (const std::string& line : Fields) {
        std::size_t eq = line.find('=');
        std::string name = line.substr(0, eq);
        // A field with no '=' is sent as that name with an empty value. The name and value are
        // escaped separately, so "q=a b" becomes "q=a%20b".
        std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        std::unique_ptr<char, decltype(&curl_free)> n(
            curl_easy_escape(h, name.data(), static_cast<int>(name.size())), curl_free);
        std::unique_ptr<char, decltype(&curl_free)> v(
            curl_easy_escape(h, value.data(), static_cast<int>(value.size())), curl_free);
        if (!n || !v) return {};
        if (!form.empty()) form += '&';
        form += n.get();
        form += '=';
        form += v.get();
    }

    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // FAILONERROR turns an HTTP status of 400 or above into a failure, so an error page yields an
    // empty string rather than its body.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    // An empty result is the only sign of failure, and it cannot be told apart from a successful
    // empty reply.
    if (curl_easy_perform(h) != CURLE_OK) return {};
    return body;
}

}  // namespace pgh
