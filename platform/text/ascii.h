#pragma once
// Case rules of the system's 8-bit strings that touch ASCII letters only. Bytes of 0x80 and above
// (code-page lead and trail bytes) are never changed, so these are safe on any code page.

#include <string>
#include <string_view>

namespace pgh {

inline constexpr char AsciiToUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}
inline constexpr char AsciiToLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);

// Compares without regard to ASCII letter case: < 0, 0 or > 0, bytes compared unsigned.
int AsciiCompareText(std::string_view a, std::string_view b);
inline bool AsciiSameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AsciiCompareText(a, b) == 0;
}

// Removes leading and trailing characters up to and including the blank (control characters
// and spaces), as the system's trim does.
std::string_view AsciiTrim(std::string_view text);

}  // namespace pgh
