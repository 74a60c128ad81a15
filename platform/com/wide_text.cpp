/*
 * Converts between UTF-8 and UTF-16 one code point at a time and never fails: anything malformed
 * becomes U+FFFD. WideFromUtf8 checks each lead byte and its continuation bytes, then splits code
 * points above U+FFFF into surrogate pairs. Utf8FromWide joins well-formed pairs back together and
 * writes each code point in one to four bytes.
 */
#include "platform/com/wide_text.h"

#include <cstdint>

namespace pgh::com {

std::u16string WideFromUtf8(std::string_view s) {
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit, and a four-byte sequence yields two, so the
    // byte count is an upper bound on the output size.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // The lead byte gives the number of continuation bytes. C0, C1, F5 to FF and stray
            // continuation bytes give 0, so each of them becomes one U+FFFD by itself.
            int need = c >= 0xC2 && c <= 0xDF   ? 1
                       : c >= 0xE0 && c <= 0xEF ? 2
                       : c >= 0xF0 && c <= 0xF4 ? 3
                                                : 0;
            // All the continuation bytes must lie inside s. A sequence cut off at the end, such as
            // a final E2 82, gives one U+FFFD per byte.
            if (need > 0 && i + need < s.size()) {
                // Keeps only the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
                // three continuation bytes.
                char32_t v = c & (0x3F >> need);
                bool ok = true;
                for (int k = 1; k <= need; ++k) {
                    unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (cc & 0x3F);
                }
                // Reject overlong forms, surrogates and values past U+10FFFF.
                if (ok &&
                    ((need == 2 && v < 0x800) || (need == 3 && (v < 0x10000 || v > 0x10FFFF)) ||
                     (v >= 0xD800 && v <= 0xDFFF)))
                    ok = false;
                // On failure only the lead byte is consumed, because len stays 1. The bytes after
                // it are read again as new sequences.
                if (ok) {
                    cp = v;
                    len = need + 1;
                }
            }
        }
        // Example: U+1F600 becomes 0xF600 after the subtraction, which gives the high unit D83D
        // and the low unit DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf8FromWide(std::u16string_view w) {
    std::string out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t cp = w[i];
        // A high surrogate followed by a low one forms one code point, so D83D DE00 becomes
        // U+1F600 again. Any other surrogate is written as U+FFFD (EF BF BD).
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace pgh::com
