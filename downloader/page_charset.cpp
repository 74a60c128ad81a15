#include "downloader/page_charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/text/code_page.h"

namespace pgh::downloader {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The value after "charset=" in Text (quotes and blanks stripped); empty when none.
std::string CharsetParameter(std::string_view text) {
    const std::string lower = Lower(text);
    const std::size_t at = lower.find("charset");
    if (at == std::string::npos) return {};
    std::size_t i = at + 7;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '=') return {};
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '"' || text[i] == '\'')) ++i;
    std::size_t end = i;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || std::strchr("-_.:", text[end])))
        ++end;
    return std::string(text.substr(i, end - i));
}

bool IsValidUtf8(std::string_view s) {
    return Utf16ToUtf8(Utf8ToUtf16(s)) == s;
}

// Decodes with iconv; false when iconv does not know the label.
bool Decode(std::string_view bytes, const std::string& label, std::u16string& out) {
    iconv_t cd = iconv_open("UTF-16LE", label.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buffer[8192];
    while (in_left > 0) {
        char* o = buffer;
        std::size_t o_left = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        const std::size_t produced = (sizeof buffer - o_left) / 2;
        for (std::size_t k = 0; k < produced; ++k)
            out += static_cast<char16_t>(static_cast<unsigned char>(buffer[2 * k]) |
                                         (static_cast<unsigned char>(buffer[2 * k + 1]) << 8));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: one replacement for its first byte.
            out += u'\uFFFD';
            ++in;
            --in_left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

}  // namespace

std::string CharsetOfContentType(std::string_view ContentType) {
    return CharsetParameter(ContentType);
}

std::string CharsetOfMeta(std::string_view Html) {
    const std::string head = Lower(Html.substr(0, std::min<std::size_t>(Html.size(), 8192)));
    for (std::size_t at = head.find("<meta"); at != std::string::npos;
         at = head.find("<meta", at + 5)) {
        const std::size_t end = head.find('>', at);
        if (end == std::string::npos) break;
        const std::string charset = CharsetParameter(std::string_view(Html).substr(at, end - at));
        if (!charset.empty()) return charset;
    }
    return {};
}

TDecodedPage DecodePage(std::string_view Bytes, std::string_view ContentType) {
    TDecodedPage page;
    for (const std::string& label : {CharsetOfContentType(ContentType), CharsetOfMeta(Bytes)}) {
        if (label.empty()) continue;
        if (Decode(Bytes, label, page.Text)) {
            page.Charset = label;
            return page;
        }
        if (page.UnknownLabel.empty()) page.UnknownLabel = label;
    }
    if (IsValidUtf8(Bytes)) {
        page.Text = Utf8ToUtf16(Bytes);
        page.Charset = "UTF-8";
    } else {
        Decode(Bytes, "ISO-8859-1", page.Text);
        page.Charset = "ISO-8859-1";
    }
    return page;
}

std::string ToSystemWithReferences(std::u16string_view Text) {
    std::string whole = Utf16ToSystem(Text);
    if (SystemToUtf16(whole) == Text) return whole;
    std::string out;
    out.reserve(whole.size() + 64);
    for (std::size_t i = 0; i < Text.size();) {
        if (Text[i] < 0x80) {
            out += static_cast<char>(Text[i++]);
            continue;
        }
        std::size_t n = 1;
        if (Text[i] >= 0xD800 && Text[i] <= 0xDBFF && i + 1 < Text.size() &&
            Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF)
            n = 2;
        const std::u16string_view ch = Text.substr(i, n);
        const std::string bytes = Utf16ToSystem(ch);
        if (SystemToUtf16(bytes) == ch) {
            out += bytes;
        } else {
            char32_t cp = ch[0];
            if (n == 2) cp = 0x10000 + ((ch[0] - 0xD800) << 10) + (ch[1] - 0xDC00);
            out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
        }
        i += n;
    }
    return out;
}

}  // namespace pgh::downloader
