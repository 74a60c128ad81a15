/*
 * Case rules for 8-bit and UTF-16 strings that touch ASCII letters only and, in double-byte code
 * pages, leave the trail bytes of multi-byte characters alone. A CharWalker run alongside each
 * loop tells which byte positions stand alone; folding, comparison and search rely on it or on
 * CharByteLength to stay on character boundaries. The overloads without a code page pass
 * SystemCodePage().
 */
#include "platform/text/ascii_case.h"

#include "platform/text/code_page.h"

namespace pgh {

namespace {

// Walks a string byte by byte and tells which bytes stand alone (and may be folded) and which are
// part of a multi-byte character.
class CharWalker {
  public:
    CharWalker(std::string_view text, unsigned code_page)
        : text_(text), code_page_(code_page), double_byte_(IsDoubleByteCodePage(code_page)) {}

    // Whether the byte at `pos` is a character of its own; call for pos = 0, 1, 2, ... in order.
    bool StandsAlone(std::size_t pos) {
        // Outside double-byte code pages every byte counts as alone; UTF-8 needs no tracking
        // because its non-ASCII bytes are never letters to fold.
        if (!double_byte_) return true;
        if (trail_left_ > 0) {
            --trail_left_;
            return false;
        }
        // At a lead byte the character's length is read and its remaining bytes counted off on
        // later calls; in code page 936 the bytes B0 41 form one character, so both positions
        // return false and 0x41 is not folded.
        std::size_t n = CharByteLength(code_page_, text_, pos);
        trail_left_ = n - 1;
        return n == 1;
    }

  private:
    std::string_view text_;
    unsigned code_page_;
    bool double_byte_;
    // Trail bytes of the current character still to skip; this count is why positions must be
    // asked in order.
    std::size_t trail_left_ = 0;
};

// Folds only the bytes the walker reports as standing alone, so the output is always as long as
// the input.
template <char (*Fold)(char)>
std::string FoldCase(std::string_view text, unsigned code_page) {
    std::string out(text);
    CharWalker walk(text, code_page);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (walk.StandsAlone(i)) out[i] = Fold(out[i]);
    }
    return out;
}

// Non-overloaded wrappers give FoldCase the exact char(*)(char) function its template parameter
// needs.
char Upper8(char c) {
    return AsciiUpper(c);
}
char Lower8(char c) {
    return AsciiLower(c);
}

}  // namespace

std::string AsciiUpperCase(std::string_view text, unsigned code_page) {
    return FoldCase<Upper8>(text, code_page);
}
std::string AsciiLowerCase(std::string_view text, unsigned code_page) {
    return FoldCase<Lower8>(text, code_page);
}
std::string AsciiUpperCase(std::string_view text) {
    return AsciiUpperCase(text, SystemCodePage());
}
std::string AsciiLowerCase(std::string_view text) {
    return AsciiLowerCase(text, SystemCodePage());
}

std::u16string AsciiUpperCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = AsciiUpper(c);
    return out;
}
std::u16string AsciiLowerCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = AsciiLower(c);
    return out;
}

// Each side has its own walker, so a byte is upper-cased only where it stands alone in its own
// string; bytes compare unsigned and a shorter prefix sorts first.
int AsciiCompareText(std::string_view a, std::string_view b, unsigned code_page) {
    CharWalker wa(a, code_page);
    CharWalker wb(b, code_page);
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(wa.StandsAlone(i) ? AsciiUpper(a[i]) : a[i]);
        unsigned char cb = static_cast<unsigned char>(wb.StandsAlone(i) ? AsciiUpper(b[i]) : b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int AsciiCompareText(std::string_view a, std::string_view b) {
    return AsciiCompareText(a, b, SystemCodePage());
}

// UTF-16 needs no boundary tracking: each code unit is upper-cased if it is an ASCII letter and
// compared as an unsigned 16-bit value.
int AsciiCompareText(std::u16string_view a, std::u16string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t ca = AsciiUpper(a[i]);
        char16_t cb = AsciiUpper(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The size check comes first, so texts of different lengths skip the comparison.
bool AsciiSameText(std::string_view a, std::string_view b, unsigned code_page) {
    return a.size() == b.size() && AsciiCompareText(a, b, code_page) == 0;
}
bool AsciiSameText(std::string_view a, std::string_view b) {
    return AsciiSameText(a, b, SystemCodePage());
}
bool AsciiSameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && AsciiCompareText(a, b) == 0;
}

std::size_t AsciiFindText(std::string_view text, std::string_view needle, unsigned code_page) {
    if (needle.empty()) return 0;
    // Folding keeps lengths, so a position in the folded copies is the same position in text.
    std::string folded_text = AsciiUpperCase(text, code_page);
    std::string folded_needle = AsciiUpperCase(needle, code_page);
    // Candidate starts advance by whole characters of the original text; in 936 with text B0 41
    // and needle "a", position 1 is never tried and the result is npos.
    for (std::size_t pos = 0; pos + folded_needle.size() <= folded_text.size();
         pos += CharByteLength(code_page, text, pos)) {
        if (std::string_view(folded_text).substr(pos, folded_needle.size()) == folded_needle) {
            return pos;
        }
    }
    return std::string_view::npos;
}

std::string_view AsciiTrim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

}  // namespace pgh
