/*
 * Turns a TPghMail into the envelope sender, the envelope recipients and the full MIME text of one
 * message. BuildMailMessage parses and checks the address fields and the subject first, so bad
 * input throws EMailBuildError before any attachment is read. It then converts the body to the
 * mail charset and builds the text and attachment parts. Last it writes the headers and either
 * inlines the single part or wraps all parts in multipart/mixed. Header helpers keep every line
 * short and plain ASCII: RFC 2047 words for texts, quoted display names, and RFC 2231 parameters
 * for file names.
 */
#include "runtime/services/mail_message.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/text/code_page.h"

namespace pgh {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCrLf = "\r\n";
// An encoded word may be 75 characters long; 45 bytes of text give 60 base64 characters, which
// leaves room for "=?" charset "?B?" ... "?=" with the longest charset name we declare.
constexpr std::size_t kEncodedWordBytes = 45;
// Plain ASCII header texts up to this length go as they are (the line stays under 998 bytes).
constexpr std::size_t kPlainHeaderMax = 900;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Only spaces and tabs are removed; other whitespace stays part of the text.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::u16string_view s) {
    return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// Control characters other than the tab have no place in a header text.
bool HasControl(std::u16string_view s) {
    for (char16_t c : s)
        if ((c < 0x20 && c != u'\t') || c == 0x7F) return true;
    return false;
}

// Standard alphabet with '=' padding, all on one line; header words need it unbroken.
std::string Base64(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

}  // namespace

// Example: 100 bytes give 136 characters, written as a line of 76 and a line of 60, each ended by
// CR LF. The reserve adds two bytes for each full line plus two for the last one.
std::string Base64Lines(std::string_view bytes) {
    const std::string b64 = Base64(bytes);
    std::string out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (std::size_t i = 0; i < b64.size(); i += 76) {
        out.append(b64, i, 76);
        out += kCrLf;
    }
    return out;
}

namespace {

// The tab counts as not plain here, so a tab in a header text forces the encoded form.
bool IsPlainAscii(std::u16string_view s) {
    for (char16_t c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Narrows each UTF-16 unit to one byte, so callers pass only text that has already passed an ASCII
// check.
std::string Ascii(std::u16string_view s) {
    return std::string(s.begin(), s.end());
}

// A header text: as it is when short plain ASCII that cannot be mistaken for an encoded word,
// else RFC 2047 "B" words of whole characters, folded one per line.
std::string EncodeHeaderText(std::u16string_view text, const TMailCharset& cs) {
    // Plain text that contains "=?" is still encoded, because a mail reader could take it for the
    // start of an encoded word.
    if (IsPlainAscii(text) && text.size() <= kPlainHeaderMax &&
        text.find(u"=?") == std::u16string_view::npos)
        return Ascii(text);
    std::string out;
    std::size_t start = 0;
    // Each pass takes the longest run of whole characters whose converted bytes fit in
    // kEncodedWordBytes. Example: in GBK, 22 Chinese characters make 44 bytes, and a 23rd would
    // make 46, so the word closes at 22 characters.
    while (start < text.size()) {
        std::size_t end = start;
        std::string bytes;
        while (end < text.size()) {
            std::size_t next = end + 1;
            // A high surrogate is taken together with the unit after it, so a pair is never split
            // across two words.
            if (next < text.size() && text[end] >= 0xD800 && text[end] <= 0xDBFF) ++next;
            // The whole run is converted again on each step, so the size checked is that of the
            // bytes as they are converted together.
            std::string more = Utf16ToCodePage(cs.CodePage, text.substr(start, next - start));
            // A run always keeps at least one character, so the loop moves forward even when a
            // single character exceeds the limit.
            if (more.size() > kEncodedWordBytes && end > start) break;
            bytes = std::move(more);
            end = next;
        }
        // Words after the first start a folded line, which the reader joins without a space
        // between encoded words.
        if (!out.empty()) out += "\r\n ";
        out += "=?" + cs.Name + "?B?" + Base64(bytes) + "?=";
        start = end;
    }
    return out;
}

// A display name: an atom-only ASCII name as it is, other ASCII names quoted, the rest encoded.
std::string EncodeDisplayName(std::u16string_view name, const TMailCharset& cs) {
    // Plain ASCII names up to 200 characters are always quoted, with '"' and '\' escaped by a
    // backslash.
    if (IsPlainAscii(name) && name.size() <= 200 && name.find(u"=?") == std::u16string_view::npos) {
        std::string quoted = "\"";
        for (char16_t c : name) {
            if (c == u'"' || c == u'\\') quoted += '\\';
            quoted += static_cast<char>(c);
        }
        return quoted + "\"";
    }
    return EncodeHeaderText(name, cs);
}

std::string AddressListHeader(const std::vector<TMailAddress>& list, const TMailCharset& cs) {
    std::string out;
    for (const TMailAddress& a : list) {
        // Entries are separated by a comma and a fold, so a long list never forms one long line.
        if (!out.empty()) out += ",\r\n ";
        if (a.Name.empty())
            out += a.Address;
        else
            out += EncodeDisplayName(a.Name, cs) + " <" + a.Address + ">";
    }
    return out;
}

// Printable ASCII without the space and the specials that would end or split an address in a
// header.
bool IsAddressChar(char16_t c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    return std::u16string_view(u"<>()[]\\,;:\"").find(c) == std::u16string_view::npos;
}

TMailAddress ParseOneAddress(std::u16string_view entry, const char* what) {
    TMailAddress result;
    std::u16string_view bare = entry;  // user@host, without a display name
    // The last '<' is used, so a display name may itself contain '<'.
    const std::size_t open = entry.rfind(u'<');
    if (open != std::u16string_view::npos) {
        const std::size_t close = entry.find(u'>', open);
        // Only blanks may follow '>'; "Name <a@x> junk" is rejected.
        if (close == std::u16string_view::npos || !Trim(entry.substr(close + 1)).empty())
            throw EMailBuildError(std::string("malformed address in ") + what);
        bare = Trim(entry.substr(open + 1, close - open - 1));
        std::u16string_view name = Trim(entry.substr(0, open));
        if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"')
            name = name.substr(1, name.size() - 2);
        // Strips the backslash from each escaped character. Example: the name "A \"B\"" in quotes
        // becomes A "B".
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name[i] == u'\\' && i + 1 < name.size()) ++i;
            result.Name += name[i];
        }
    }
    // The last '@' splits local part and host; it must be neither the first nor the last
    // character.
    const std::size_t at = bare.rfind(u'@');
    const bool valid = !bare.empty() && at != 0 && at != std::u16string_view::npos &&
                       at + 1 != bare.size() &&
                       std::all_of(bare.begin(), bare.end(), IsAddressChar);
    if (!valid)
        throw EMailBuildError(std::string("not an e-mail address in ") + what + ": \"" +
                              Utf16ToUtf8(entry) + "\"");
    result.Address = Ascii(bare);
    return result;
}

std::string DateHeader() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // UTC, so the zone is always written as +0000; the day of the month is not padded and the year
    // has four digits.
    gmtime_r(&now, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

std::string RandomHex(std::size_t bytes) {
    // One shared device; each output byte takes the low 8 bits of one draw, as two lowercase hex
    // digits.
    static std::random_device device;
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned v = device() & 0xFF;
        out += kHex[v >> 4];
        out += kHex[v & 0xF];
    }
    return out;
}

// RFC 2231 form of a parameter value: charset''percent-encoded bytes.
std::string ExtendedParameter(const std::string& bytes, const TMailCharset& cs) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out = cs.Name + "''";
    // The language field between the two quotes stays empty. Bytes outside the attribute
    // characters are written as %XX in upper-case hex, e.g. a space as %20.
    for (unsigned char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("!#$&+-.^_`|~").find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string TextPart(const char* type, const std::string& bytes, const TMailCharset& cs) {
    std::string part = std::string("Content-Type: ") + type + "; charset=\"" + cs.Name + "\"\r\n";
    // An empty body gets no content lines and is declared 7bit, since there is nothing to encode.
    if (bytes.empty()) return part + "Content-Transfer-Encoding: 7bit\r\n\r\n";
    return part + "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(bytes);
}

std::string ReadAttachment(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    // A file that cannot be opened leaves the stream false and leads to the throw below.
    if (in) data << in.rdbuf();
    if (!in || in.bad()) throw EMailBuildError("cannot read the attachment " + path.string());
    return data.str();
}

std::string AttachmentPart(const std::u16string& path, const TMailCharset& cs) {
    const fs::path native(Utf16ToUtf8(path));
    const std::string content = ReadAttachment(native);
    // On this platform the native file name is UTF-8, so it is decoded back to UTF-16 for the
    // ASCII check.
    const std::u16string name = Utf8ToUtf16(native.filename().string());
    std::string param;
    // Names with a quote or backslash go the RFC 2231 way, so no escaping is needed inside the
    // quoted form.
    if (IsPlainAscii(name) && name.find_first_of(u"\"\\") == std::u16string::npos &&
        name.size() <= 200)
        param = "filename=\"" + Ascii(name) + "\"";
    else
        param = "filename*=" + ExtendedParameter(Utf16ToCodePage(cs.CodePage, name), cs);
    return "Content-Type: application/octet-stream\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment;\r\n " +
           param + "\r\n\r\n" + Base64Lines(content);
}

void CheckHeaderText(std::u16string_view text, const char* what) {
    // HasControl also catches CR and LF, which are both below 0x20.
    if (HasControl(text))
        throw EMailBuildError(std::string("the ") + what +
                              " holds a line break or control character");
}

}  // namespace

// Maps the system code page to the charset name mail readers expect; every page not listed falls
// back to UTF-8 with its own code page.
TMailCharset MailCharset() {
    const unsigned cp = SystemCodePage();
    switch (cp) {
        case 936:
            return {cp, "GBK"};
        case 54936:
            return {cp, "GB18030"};
        case 950:
            return {cp, "Big5"};
        case 932:
            return {cp, "Shift_JIS"};
        case 949:
            return {cp, "EUC-KR"};
        case 1250:
        case 1251:
        case 1252:
        case 1253:
        case 1254:
        case 1255:
        case 1256:
        case 1257:
        case 1258:
            return {cp, "windows-" + std::to_string(cp)};
        default:
            return {kCodePageUtf8, "UTF-8"};
    }
}

std::vector<TMailAddress> ParseMailAddressList(std::u16string_view Text, const char* What) {
    if (HasLineBreak(Text) || HasControl(Text))
        throw EMailBuildError(std::string("the ") + What +
                              " field holds a line break or control character");
    std::vector<TMailAddress> list;
    std::size_t start = 0;
    bool quoted = false;
    bool angle = false;
    for (std::size_t i = 0; i <= Text.size(); ++i) {
        // A comma is added after the last character, so the final entry is flushed by the same
        // branch as the others.
        const char16_t c = i < Text.size() ? Text[i] : u',';
        // A quote inside angle brackets does not toggle, and while quoted, brackets and separators
        // are ignored. In "\"Li, W\" <l@x>" the comma stays part of the name.
        if (c == u'"' && !angle) quoted = !quoted;
        if (quoted) continue;
        if (c == u'<') angle = true;
        if (c == u'>') angle = false;
        if ((c == u',' || c == u';') && !angle) {
            std::u16string_view entry = Trim(Text.substr(start, i - start));
            if (!entry.empty()) list.push_back(ParseOneAddress(entry, What));
            start = i + 1;
        }
    }
    // Unbalanced input throws even if earlier entries parsed.
    if (quoted || angle)
        throw EMailBuildError(std::string("unbalanced quote or bracket in ") + What);
    return list;
}

std::vector<std::u16string> MailAttachmentPaths(std::u16string_view List) {
    std::vector<std::u16string> paths;
    std::size_t start = 0;
    // Uses <= so an empty list still passes once and yields nothing.
    while (start <= List.size()) {
        std::size_t end = List.find(u';', start);
        if (end == std::u16string_view::npos) end = List.size();
        const std::u16string_view piece = Trim(List.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        std::error_code ec;
        // With an error code, a status error counts as not existing, so that path is dropped
        // without an error.
        const fs::file_status st = fs::status(fs::path(Utf16ToUtf8(piece)), ec);
        if (!fs::exists(st)) continue;
        if (!fs::is_regular_file(st))
            throw EMailBuildError("the attachment is not a file: " + Utf16ToUtf8(piece));
        paths.emplace_back(piece);
    }
    return paths;
}

// All parsing and checks come before any file is read, so a bad address fails without touching the
// attachments.
TBuiltMail BuildMailMessage(const TPghMail& Mail) {
    const TMailCharset cs = MailCharset();
    const std::vector<TMailAddress> from = ParseMailAddressList(Mail.From, "From");
    if (from.size() != 1) throw EMailBuildError("the sender must be one e-mail address");
    const std::vector<TMailAddress> to = ParseMailAddressList(Mail.To, "To");
    const std::vector<TMailAddress> cc = ParseMailAddressList(Mail.CC, "CC");
    const std::vector<TMailAddress> bcc = ParseMailAddressList(Mail.BCC, "BCC");
    CheckHeaderText(Mail.Subject, "subject");

    TBuiltMail built;
    built.Sender = from.front().Address;
    // BCC addresses are added to the envelope here only; no header below lists them.
    for (const auto* list : {&to, &cc, &bcc})
        for (const TMailAddress& a : *list) built.Recipients.push_back(a.Address);
    if (built.Recipients.empty()) throw EMailBuildError("the message has no recipient");

    std::vector<std::string> parts;
    const std::string body = Utf16ToCodePage(cs.CodePage, Mail.Body);
    // HTML goes after an empty plain-text part, so the message is always multipart/mixed in this
    // case.
    if (Mail.HtmlFormat) {
        parts.push_back(TextPart("text/plain", {}, cs));
        parts.push_back(TextPart("text/html", body, cs));
    } else {
        parts.push_back(TextPart("text/plain", body, cs));
    }
    for (const std::u16string& path : MailAttachmentPaths(Mail.Attachments))
        parts.push_back(AttachmentPart(path, cs));

    std::string& t = built.Text;
    t += "Date: " + DateHeader() + kCrLf;
    t += "From: " + AddressListHeader(from, cs) + kCrLf;
    if (!to.empty()) t += "To: " + AddressListHeader(to, cs) + kCrLf;
    if (!cc.empty()) t += "Cc: " + AddressListHeader(cc, cs) + kCrLf;
    t += "Subject: " + EncodeHeaderText(Mail.Subject, cs) + kCrLf;
    const std::size_t at = built.Sender.rfind('@');
    // The sender was checked to contain '@', so substr keeps "@host". Example: 32 hex digits
    // followed by "@host".
    t += "Message-ID: <" + RandomHex(16) + built.Sender.substr(at) + ">" + kCrLf;
    t += "MIME-Version: 1.0\r\n";
    // A single part's own Content-Type lines follow the headers directly and become the message
    // body.
    if (parts.size() == 1) {
        t += parts.front();
        return built;
    }
    // Base64 never contains '_', so no line of an encoded body can match this delimiter.
    const std::string boundary = "=_pgh_" + RandomHex(12);
    t += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    for (const std::string& part : parts) t += "--" + boundary + kCrLf + part + kCrLf;
    t += "--" + boundary + "--" + kCrLf;
    return built;
}

}  // namespace pgh
