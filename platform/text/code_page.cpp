/*
 * Converts text between numbered code pages and UTF-16 through iconv, and works out the system
 * code page. Each code page gets a Converter holding both iconv directions, cached per thread and
 * opened on first use; decoding and encoding go through RunIconv, which replaces rejected
 * sequences and keeps going. Code pages iconv cannot open fall back to an ASCII-only mapping. The
 * system code page comes from an environment variable, then a registry value, then the locale's
 * codeset, and is kept in an atomic until ReloadSystemCodePage clears it.
 */
#include "platform/text/code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "platform/registry/registry.h"

namespace pgh {

namespace {

// Unicode's replacement character, written for each byte that cannot be decoded.
constexpr char16_t kReplacementChar = 0xFFFD;

// Maps a code page number to an iconv charset name; numbers with no entry become "CP" followed by
// the number.
std::string IconvName(unsigned code_page) {
    switch (code_page) {
        case 65001:
            return "UTF-8";
        case 65000:
            return "UTF-7";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 12000:
            return "UTF-32LE";
        case 12001:
            return "UTF-32BE";
        case 20127:
            return "ASCII";
        case 54936:
            return "GB18030";
        case 20932:
        case 51932:
            return "EUC-JP";
        case 51936:
            return "EUC-CN";
        case 51949:
            return "EUC-KR";
        case 50220:
            return "ISO-2022-JP";
        case 20866:
            return "KOI8-R";
        case 21866:
            return "KOI8-U";
        case 10000:
            return "MACINTOSH";
        default:
            break;
    }
    // 28591..28606 map onto ISO-8859-1..16; 28605, for example, gives ISO-8859-15.
    if (code_page >= 28591 && code_page <= 28606) {
        return "ISO-8859-" + std::to_string(code_page - 28590);
    }
    // For example 936 gives "CP936" and 1252 gives "CP1252".
    return "CP" + std::to_string(code_page);
}

// Builds each code unit from a low byte then a high byte; an odd trailing byte is dropped.
void AppendUtf16Le(std::u16string& out, const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
}

// Writes each code unit low byte first, the byte order from_utf16 is opened to read.
std::string ToUtf16LeBytes(std::u16string_view text) {
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

bool IsAllAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

bool IsAllAscii(std::u16string_view s) {
    for (char16_t c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Runs iconv over `in`, appending to `out`. On an input sequence it cannot take (undefined,
// unrepresentable or cut off at the end) it calls on_bad(in, left, out), which appends a
// replacement and returns how many input bytes to step over; the state is reset there.
template <typename Out, typename OnBad>
void RunIconv(iconv_t cd, std::string_view input, Out& out, OnBad on_bad) {
    // Resets shift state left over from an earlier call on the same cached descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char buffer[1024];
    // For UTF-16 output the buffer's bytes are paired into code units; otherwise they are appended
    // as they are.
    auto flush = [&](char* end) {
        if constexpr (std::is_same_v<Out, std::u16string>) {
            AppendUtf16Le(out, buffer, static_cast<std::size_t>(end - buffer));
        } else {
            out.append(buffer, static_cast<std::size_t>(end - buffer));
        }
    };
    while (in_left > 0) {
        char* o = buffer;
        std::size_t o_left = sizeof buffer;
        // errno is read before flush so the checks below see iconv's own error.
        std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        int err = errno;
        flush(o);
        // A result other than -1 means every input byte was consumed.
        if (r != static_cast<std::size_t>(-1)) break;
        // E2BIG only means the buffer filled; it has been flushed, so the loop calls iconv again
        // on the rest.
        if (err == E2BIG) continue;
        // EILSEQ or EINVAL: close any shift state, then replace and step over the sequence.
        o = buffer;
        o_left = sizeof buffer;
        iconv(cd, nullptr, nullptr, &o, &o_left);
        flush(o);
        // skip is clamped so the input pointer never passes the end.
        std::size_t skip = on_bad(in, in_left, out);
        if (skip > in_left) skip = in_left;
        in += skip;
        in_left -= skip;
    }
    // One last call with no input writes any closing shift sequence the output encoding needs.
    char* o = buffer;
    std::size_t o_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &o_left);
    flush(o);
}

// One code page's two converters, opened on first use in each thread.
struct Converter {
    // -1 is iconv_open's failure value and marks a direction that is not open.
    iconv_t to_utf16 = reinterpret_cast<iconv_t>(-1);
    iconv_t from_utf16 = reinterpret_cast<iconv_t>(-1);
    bool ascii_compatible = false;  // bytes 0..0x7F are the same code points
    std::string replacement;        // what an unrepresentable character becomes

    // Only to_utf16 is checked because OpenConverter closes it again whenever from_utf16 fails to
    // open.
    bool ok() const { return to_utf16 != reinterpret_cast<iconv_t>(-1); }

    ~Converter() {
        if (to_utf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(to_utf16);
        if (from_utf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(from_utf16);
    }
};

// Each rejected byte becomes one U+FFFD and is stepped over on its own, so a three-byte bad
// sequence gives three replacements.
std::u16string DecodeWith(const Converter& c, std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    RunIconv(c.to_utf16, bytes, out, [](const char*, std::size_t, std::u16string& o) {
        o.push_back(kReplacementChar);
        return std::size_t{1};
    });
    return out;
}

std::string EncodeWith(const Converter& c, std::u16string_view text) {
    std::string bytes = ToUtf16LeBytes(text);
    std::string out;
    out.reserve(text.size() * 2);
    // The input is UTF-16LE bytes: a rejected high surrogate followed by a low one is skipped as
    // four bytes with one replacement, anything else as one two-byte unit.
    RunIconv(c.from_utf16, bytes, out, [&c](const char* in, std::size_t left, std::string& o) {
        o += c.replacement;
        if (left >= 4) {
            unsigned first =
                static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
            unsigned second =
                static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
            if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000) {
                return std::size_t{4};
            }
        }
        return std::size_t{2};
    });
    return out;
}

// Opens both directions; if either fails the Converter comes back with ok() false and no other
// fields set.
std::unique_ptr<Converter> OpenConverter(unsigned code_page) {
    auto c = std::make_unique<Converter>();
    std::string name = IconvName(code_page);
    c->to_utf16 = iconv_open("UTF-16LE", name.c_str());
    if (!c->ok()) return c;
    c->from_utf16 = iconv_open(name.c_str(), "UTF-16LE");
    if (c->from_utf16 == reinterpret_cast<iconv_t>(-1)) {
        iconv_close(c->to_utf16);
        c->to_utf16 = reinterpret_cast<iconv_t>(-1);
        return c;
    }
    // Decodes bytes 1..0x7F and marks the page ASCII-compatible only if each one comes back as the
    // same code point, which enables the copy-only paths in CodePageToUtf16 and Utf16ToCodePage.
    std::string ascii;
    for (int i = 1; i < 0x80; ++i) ascii.push_back(static_cast<char>(i));
    std::u16string wide = DecodeWith(*c, ascii);
    c->ascii_compatible = wide.size() == ascii.size();
    for (std::size_t i = 0; c->ascii_compatible && i < ascii.size(); ++i) {
        c->ascii_compatible = wide[i] == static_cast<char16_t>(ascii[i]);
    }
    // U+FFFD where the code page has it (UTF-8, GB18030), '?' everywhere else.
    c->replacement = "?";
    // With "?" already set as the fallback, U+FFFD encodes to "?" exactly when the page lacks it;
    // only then is '?' itself encoded in the page, keeping "?" if that yields nothing.
    std::string probe = EncodeWith(*c, std::u16string(1, kReplacementChar));
    if (probe != "?") {
        c->replacement = probe;
    } else {
        c->replacement = EncodeWith(*c, u"?");
        if (c->replacement.empty()) c->replacement = "?";
    }
    return c;
}

// Each thread keeps its own map, so iconv descriptors are never shared across threads; failed
// opens stay in the map and return nullptr on later calls without another attempt.
const Converter* ConverterFor(unsigned code_page) {
    thread_local std::unordered_map<unsigned, std::unique_ptr<Converter>> cache;
    auto it = cache.find(code_page);
    if (it == cache.end()) it = cache.emplace(code_page, OpenConverter(code_page)).first;
    return it->second->ok() ? it->second.get() : nullptr;
}

// Zero means not yet loaded; ParseCodePage also uses 0 for no value.
std::atomic<unsigned> g_system_code_page{0};

}  // namespace

// True when both iconv directions open for this page in the calling thread.
bool IsCodePageSupported(unsigned code_page) {
    return ConverterFor(code_page) != nullptr;
}

// Code pages whose characters may be two bytes long; GB18030 also has four-byte ones.
bool IsDoubleByteCodePage(unsigned code_page) {
    switch (code_page) {
        case 932:
        case 936:
        case 949:
        case 950:
        case 1361:
        case 54936:
            return true;
        default:
            return false;
    }
}

// Returns the byte length of the character at pos; positions at or past the end, ASCII bytes and
// malformed sequences count as 1, so callers always move forward.
std::size_t CharByteLength(unsigned code_page, std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 1;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = at(pos);
    if (lead < 0x80) return 1;
    std::size_t left = text.size() - pos;
    // UTF-8 leads F0..F4, E0..EF and C2..DF start four, three and two bytes, and each following
    // byte must look like 10xxxxxx; E4 B8 AD gives 3, while E4 41 gives 1.
    if (code_page == kCodePageUtf8) {
        std::size_t n = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 1;
        if (n > left) return 1;
        for (std::size_t i = 1; i < n; ++i) {
            if ((at(pos + i) & 0xC0) != 0x80) return 1;
        }
        return n;
    }
    if (!IsDoubleByteCodePage(code_page)) return 1;
    // Code page 932 takes leads 81..9F and E0..FC; the other double-byte pages take 81..FE.
    bool is_lead = code_page == 932
                       ? (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)
                       : lead >= 0x81 && lead <= 0xFE;
    if (!is_lead || left < 2) return 1;
    // In GB18030 a lead followed by a byte 30..39 starts a four-byte character such as 81 30 81
    // 30; with fewer than four bytes left it counts as 1.
    if (code_page == kCodePageGb18030 && at(pos + 1) >= 0x30 && at(pos + 1) <= 0x39) {
        return left >= 4 ? 4 : 1;
    }
    return 2;
}

// Dashes and underscores are dropped and letters upper-cased before matching, so "utf-8" and
// "UTF8" both match, and "iso-8859-15" becomes ISO885915 and gives 28605.
unsigned CodePageOfCodeset(std::string_view codeset) {
    std::string n;
    for (char ch : codeset) {
        if (ch == '-' || ch == '_') continue;
        n.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch);
    }
    if (n == "UTF8") return kCodePageUtf8;
    if (n == "GBK" || n == "CP936" || n == "GB2312" || n == "EUCCN") return kCodePageGbk;
    if (n == "GB18030") return kCodePageGb18030;
    if (n == "BIG5" || n == "BIG5HKSCS" || n == "CP950") return 950;
    if (n == "SHIFTJIS" || n == "SJIS" || n == "CP932") return 932;
    if (n == "EUCJP") return 20932;
    if (n == "EUCKR" || n == "CP949" || n == "UHC") return 949;
    if (n == "KOI8R") return 20866;
    if (n == "KOI8U") return 21866;
    if (n.starts_with("ISO8859") && n.size() > 7) {
        int part = std::atoi(n.c_str() + 7);
        if (part >= 1 && part <= 16) return 28590 + static_cast<unsigned>(part);
    }
    // Only six-character names, CP followed by a number in 1250..1258, are taken this way.
    if (n.starts_with("CP") && n.size() == 6) {
        int page = std::atoi(n.c_str() + 2);
        if (page >= 1250 && page <= 1258) return static_cast<unsigned>(page);
    }
    // The C locale's ASCII and anything unknown: ASCII is a subset of UTF-8, and treating such a
    // system as UTF-8 keeps non-ASCII text instead of turning it into '?'.
    return kCodePageUtf8;
}

namespace {

unsigned LocaleCodePage() {
    // An empty locale name asks for the locale set by the environment (LC_ALL, LC_CTYPE or LANG).
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return kCodePageUtf8;
    unsigned cp = CodePageOfCodeset(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return cp;
}

// Accepts a decimal number optionally followed by spaces, so "936 " gives 936; empty or
// non-numeric text, other trailing text, zero and values above 65535 give 0.
unsigned ParseCodePage(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    while (end && *end == ' ') ++end;
    if (end == text || (end && *end != '\0') || v == 0 || v > 65535) return 0;
    return static_cast<unsigned>(v);
}

// The value may be stored as a string or as a number; both end in the same 0..65535 range, with 0
// meaning none.
unsigned RegistryCodePage() {
    std::optional<RegValue> v =
        registry::GetValue(HKEY_LOCAL_MACHINE, kCodePageRegistryKey, kCodePageRegistryValue);
    if (!v) return 0;
    if (v->type == RegType::String) return ParseCodePage(v->data.c_str());
    std::optional<std::uint32_t> n = v->AsDWord();
    return n && *n <= 65535 ? *n : 0;
}

// The environment variable wins over the registry, and each is used only if nonzero and iconv can
// open it; otherwise the locale decides.
unsigned LoadSystemCodePage() {
    unsigned cp = ParseCodePage(std::getenv(kCodePageEnvVariable));
    if (cp != 0 && IsCodePageSupported(cp)) return cp;
    cp = RegistryCodePage();
    if (cp != 0 && IsCodePageSupported(cp)) return cp;
    return LocaleCodePage();
}

}  // namespace

// Zero in the atomic triggers a load; the loaded value is stored and returned by later calls until
// a reload.
unsigned SystemCodePage() {
    unsigned cp = g_system_code_page.load(std::memory_order_acquire);
    if (cp == 0) {
        cp = LoadSystemCodePage();
        g_system_code_page.store(cp, std::memory_order_release);
    }
    return cp;
}

// The next SystemCodePage call re-reads the environment, the registry and the locale.
void ReloadSystemCodePage() {
    g_system_code_page.store(0, std::memory_order_release);
}

std::u16string CodePageToUtf16(unsigned code_page, std::string_view bytes) {
    const Converter* c = ConverterFor(code_page);
    // On an ASCII-compatible page, ASCII-only input maps each byte straight to its code point
    // without calling iconv.
    if (c && c->ascii_compatible && IsAllAscii(bytes)) return {bytes.begin(), bytes.end()};
    if (c) return DecodeWith(*c, bytes);
    std::u16string out;
    out.reserve(bytes.size());
    // Without a converter, ASCII bytes pass through and every other byte becomes U+FFFD.
    for (unsigned char b : bytes) out.push_back(b < 0x80 ? b : kReplacementChar);
    return out;
}

std::string Utf16ToCodePage(unsigned code_page, std::u16string_view text) {
    const Converter* c = ConverterFor(code_page);
    if (c && c->ascii_compatible && IsAllAscii(text)) {
        std::string out(text.size(), '\0');
        for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
        return out;
    }
    if (c) return EncodeWith(*c, text);
    std::string out;
    out.reserve(text.size());
    // Without a converter each non-ASCII code unit becomes '?', and a surrogate pair yields only
    // one '?'.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        out.push_back(u < 0x80 ? static_cast<char>(u) : '?');
        // A surrogate pair is one character.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            ++i;
        }
    }
    return out;
}

std::string ConvertCodePage(unsigned from, unsigned to, std::string_view bytes) {
    // With the same page on both sides the bytes come back unchanged, with no decoding or
    // replacement.
    if (from == to) return std::string(bytes);
    return Utf16ToCodePage(to, CodePageToUtf16(from, bytes));
}

std::u16string SystemToUtf16(std::string_view bytes) {
    return CodePageToUtf16(SystemCodePage(), bytes);
}
std::string Utf16ToSystem(std::u16string_view text) {
    return Utf16ToCodePage(SystemCodePage(), text);
}
std::u16string Utf8ToUtf16(std::string_view bytes) {
    return CodePageToUtf16(kCodePageUtf8, bytes);
}
std::string Utf16ToUtf8(std::u16string_view text) {
    return Utf16ToCodePage(kCodePageUtf8, text);
}
std::string Utf8ToSystem(std::string_view bytes) {
    return ConvertCodePage(kCodePageUtf8, SystemCodePage(), bytes);
}
std::string SystemToUtf8(std::string_view bytes) {
    return ConvertCodePage(SystemCodePage(), kCodePageUtf8, bytes);
}

}  // namespace pgh
