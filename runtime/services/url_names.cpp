/*
 * Resolves and takes apart the addresses a page refers to, using plain string scans over the ASCII
 * separators "/" and "\" rather than a URL parser. GetFileFullSrcName is the central step: it
 * sorts a reference into absolute, protocol-relative, host-rooted, folder-relative or plain forms
 * and builds the result from BaseUrl and HostUrl, given in the shapes GetUrlBaseName and
 * GetUrlBaseHostName return. The remaining functions split URLs into parts, turn "&amp;" back into
 * "&" and split one tag attribute into name, value and quote. No function keeps state between
 * calls.
 */
#include "runtime/services/url_names.h"

#include <algorithm>
#include <string_view>

namespace pgh {

namespace {

// Only A to Z are lowered, so bytes of multibyte characters pass through unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// needle must be lower case.
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return Lower(a) == b; });
    // std::search returns hay.begin() for an empty needle, and that equals hay.end() only when hay
    // is empty, so the extra test makes an empty needle match every hay.
    return it != hay.end() || needle.empty();
}

bool Contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

// Bytes up to 0x20 (space and controls) are stripped from both ends; the unsigned cast keeps bytes
// of 0x80 and above, negative as char, from counting as blanks.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

}  // namespace

std::string GetUrlBaseName(const std::string& Url) {
    std::size_t sep = Url.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : Url.substr(0, sep + 1);
}

std::string GetUrlBaseHostName(const std::string& Url) {
    // Pages fetched over https are as common as plain http ones, so that scheme is set aside
    // too; any other scheme yields the text up to the first separator.
    std::size_t scheme_len = 0;
    if (Contains(Url, "https://"))
        scheme_len = 8;
    else if (Contains(Url, "http://") || Contains(Url, "file://"))
        scheme_len = 7;
    scheme_len = std::min(scheme_len, Url.size());
    std::size_t sep = Url.find_first_of("/\\", scheme_len);
    return sep == std::string::npos ? Url : Url.substr(0, sep + 1);
}

std::string GetUrlFileName(const std::string& Url) {
    std::size_t sep = Url.find_last_of("/\\");
    return sep == std::string::npos ? Url : Url.substr(sep + 1);
}

void GetUrlInformation(const std::string& Url, std::vector<std::string>& List) {
    List.clear();
    std::size_t scheme = Url.find("://");
    if (scheme == std::string::npos) return;
    std::string_view rest = std::string_view(Url).substr(scheme + 3);
    std::size_t sep;
    while ((sep = rest.find('/')) != std::string_view::npos) {
        List.emplace_back(rest.substr(0, sep));
        rest.remove_prefix(sep + 1);
    }
    if (!rest.empty()) List.emplace_back(rest);
}

std::string DecodeUrl(const std::string& Url) {
    std::string out;
    out.reserve(Url.size());
    for (std::size_t i = 0; i < Url.size();) {
        // The i + 5 bound is tested before the four reads that follow, so they stay inside the
        // string; "&amp" without ";" or a shorter tail is copied as it is.
        if (Url[i] == '&' && i + 5 <= Url.size() && Lower(Url[i + 1]) == 'a' &&
            Lower(Url[i + 2]) == 'm' && Lower(Url[i + 3]) == 'p' && Url[i + 4] == ';') {
            out += '&';
            // All five bytes are skipped, so "&amp;amp;" decodes once, to "&amp;".
            i += 5;
        } else {
            out += Url[i++];
        }
    }
    return out;
}

void GetTagParamValue(const std::string& Param, std::string& Name, std::string& Value,
                      std::string& Quote) {
    Quote.clear();
    std::size_t eq = Param.find('=');
    // Without "=", the whole attribute, untrimmed, becomes the name.
    if (eq == std::string::npos) {
        Name = Param;
        Value.clear();
        return;
    }
    Name = std::string(TrimView(std::string_view(Param).substr(0, eq)));
    std::string_view value = TrimView(std::string_view(Param).substr(eq + 1));
    // Only an opening quote is recorded, while any closing quote is dropped whether it matches or
    // not: src='a.gif" gives Value a.gif and Quote '.
    if (!value.empty() && IsQuote(value.front())) {
        Quote = std::string(1, value.front());
        value.remove_prefix(1);
    }
    if (!value.empty() && IsQuote(value.back())) value.remove_suffix(1);
    Value = std::string(value);
}

std::string GetFileFullSrcName(const std::string& Src, const std::string& BaseUrl,
                               const std::string& HostUrl) {
    if (Src.empty()) return {};
    std::string s = Src;
    // Backslashes become slashes only in the copy s; the scheme test below and its early return
    // use Src as given.
    std::replace(s.begin(), s.end(), '\\', '/');

    if (ContainsNoCase(Src, "http://") || ContainsNoCase(Src, "https://")) return Src;

    // A protocol-relative reference ("//host/x.js") takes the page's scheme.
    if (s.starts_with("//")) {
        std::size_t colon = HostUrl.find("://");
        std::string scheme = colon != std::string::npos ? HostUrl.substr(0, colon + 1) : "http:";
        return scheme + s;
    }
    if (s.starts_with("/")) return HostUrl + s.substr(1);
    if (s.starts_with("./")) return BaseUrl + s.substr(2);
    if (s.starts_with("../") && !BaseUrl.empty()) {
        std::string b = BaseUrl;
        if (b.ends_with('/')) b.pop_back();
        s.erase(0, 3);
        std::size_t slashes = b.find("//");
        std::size_t after = slashes == std::string::npos ? 0 : slashes + 2;
        if (b.find('/', after) == std::string::npos) b = HostUrl;
        return GetUrlBaseName(b) + s;
    }
    // A reference inside a local file (a page opened from disk) is a path: on a system whose
    // folders are separated by "\\" its separators would be turned into that here; ours use "/",
    // which the reference already has.
    if (!Contains(s, BaseUrl)) s = BaseUrl + s;
    // BaseUrl is put in front only when s does not already contain it anywhere, so a reference
    // that already holds the page's folder is not doubled.
    return s;
}

}  // namespace pgh
