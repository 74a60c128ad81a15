/*
 * Case folding, case-blind comparison and trimming for 8-bit strings that change ASCII letters
 * only and leave every other byte as it is.
 */
#include "platform/text/ascii.h"

namespace pgh {

std::string AsciiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiToUpper(c);
    return out;
}

std::string AsciiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiToLower(c);
    return out;
}

// Both sides are lowered before comparing, so '_' (0x5F) sorts before the letters ('a' is 0x61);
// when one string is a prefix of the other, the shorter one sorts first.
int AsciiCompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(AsciiToLower(a[i]));
        auto y = static_cast<unsigned char>(AsciiToLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An all-blank input gives an empty view into the same text.
std::string_view AsciiTrim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

}  // namespace pgh
