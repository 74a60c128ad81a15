/*
 * Turns page markup into the plain text the search index stores, and decodes character references.
 * HtmlToSearchText puts a blank before every line- or block-breaking tag, strips the markup with
 * ParseHtmlText, decodes references, then collapses white space into single spaces with none at
 * either end.
 */
#include "runtime/search/search_text.h"

#include <unicode/utf8.h>

#include <cctype>
#include <cstdlib>

#include "runtime/services/parse_html.h"

namespace pgh {

namespace {

// One named reference; names are compared exactly, so "&AMP;" is not decoded.
struct TNamedReference {
    std::string_view Name;
    char32_t Code;
};

constexpr TNamedReference kNamedReferences[] = {
    {"amp", U'&'},        {"lt", U'<'},         {"gt", U'>'},         {"quot", U'"'},
    {"apos", U'\''},      {"nbsp", U'\xA0'},    {"copy", U'\xA9'},    {"reg", U'\xAE'},
    {"trade", U'\x2122'}, {"mdash", U'\x2014'}, {"ndash", U'\x2013'}, {"hellip", U'\x2026'},
    {"lsquo", U'\x2018'}, {"rsquo", U'\x2019'}, {"ldquo", U'\x201C'}, {"rdquo", U'\x201D'},
    {"laquo", U'\xAB'},   {"raquo", U'\xBB'},   {"middot", U'\xB7'},  {"times", U'\xD7'},
    {"bull", U'\x2022'},  {"deg", U'\xB0'},     {"euro", U'\x20AC'},  {"yen", U'\xA5'},
};

// A code point that cannot be encoded is dropped silently.
void AppendCode(std::string& out, char32_t c) {
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, U8_MAX_LENGTH, UChar32(c), error);
    if (!error) out.append(buf, std::size_t(n));
}

// The code point of the reference body between "&" and ";", 0 when it is none.
char32_t ReferenceCode(std::string_view body) {
    // A numeric reference needs "#" and at least one more character; "x" or "X" selects hex. For
    // example, "#x41" gives 0x41 ("A") and "#65" the same.
    if (body.size() > 1 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string digits(body.substr(hex ? 2 : 1));
        // At most 8 digits. Every digit must be consumed, so "#12a" is rejected, as are 0,
        // surrogates and values above 0x10FFFF.
        if (digits.empty() || digits.size() > 8) return 0;
        char* end = nullptr;
        const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        if (*end || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
        return char32_t(code);
    }
    for (const TNamedReference& named : kNamedReferences)
        if (named.Name == body) return named.Code;
    return 0;
}

// Elements that end a line or a block when shown: a word never runs across them.
constexpr std::string_view kBreakingTags[] = {
    "address",    "article", "blockquote", "br",    "caption", "dd",     "div", "dl",  "dt",
    "figcaption", "footer",  "form",       "h1",    "h2",      "h3",     "h4",  "h5",  "h6",
    "header",     "hr",      "li",         "nav",   "ol",      "option", "p",   "pre", "section",
    "table",      "td",      "th",         "title", "tr",      "ul"};

// Reads the name after "<" or "</", lowercased, up to the first character that is not
// alphanumeric. For example, "<BR/>" gives "br" and matches, while "<!--" gives an empty name and
// does not. A name is cut at 12 characters, longer than any listed tag.
bool IsBreakingTag(std::string_view html, std::size_t lt) {
    std::size_t i = lt + 1;
    if (i < html.size() && html[i] == '/') ++i;
    std::string name;
    while (i < html.size() && name.size() < 12 && std::isalnum(static_cast<unsigned char>(html[i])))
        name += char(std::tolower(static_cast<unsigned char>(html[i++])));
    for (std::string_view tag : kBreakingTags)
        if (tag == name) return true;
    return false;
}

// Html with a blank before every line- or block-breaking tag, so that stripping the tags keeps
// the words on either side apart.
std::string SeparateBlocks(std::string_view html) {
    std::string out;
    out.reserve(html.size() + html.size() / 16);
    for (std::size_t i = 0; i < html.size(); ++i) {
        // The blank goes before the "<", so after stripping, "<li>Home</li><li>News</li>" reads
        // "Home News".
        if (html[i] == '<' && IsBreakingTag(html, i)) out += ' ';
        out += html[i];
    }
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    std::size_t i = 0;
    while (i < Text.size()) {
        if (Text[i] == '&') {
            const std::size_t semi = Text.find(';', i + 1);
            // The ";" must be within 12 bytes of the "&". Otherwise the "&" is copied as written
            // and the scan goes on from the next byte.
            if (semi != std::string_view::npos && semi - i <= 12) {
                if (const char32_t code = ReferenceCode(Text.substr(i + 1, semi - i - 1))) {
                    AppendCode(out, code);
                    // Scanning resumes after the ";", so "&amp;lt;" decodes once, to "&lt;", and
                    // not to "<".
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += Text[i++];
    }
    return out;
}

std::string HtmlToSearchText(std::string_view Html) {
    const std::string stripped = ParseHtmlText("", SeparateBlocks(Html), "", nullptr, nullptr,
                                               nullptr, nullptr, true, false);
    const std::string decoded = DecodeCharacterReferences(stripped);
    std::string out;
    out.reserve(decoded.size());
    bool blank = false;
    for (char c : decoded) {
        if (IsBlank(c)) {
            // A pending blank is set only once output exists, and it is written only before a
            // following character. Leading and trailing white space therefore vanish: "  a \n b  "
            // becomes "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace pgh
