#pragma once
// Upper and lower case of the system's 8-bit strings as the system's own rules have them: only the
// ASCII letters a-z and A-Z change. In a double-byte code page (936 and its like) the second byte
// of a character may fall in the ASCII letter range; it belongs to that character and is left
// alone, so folding never turns one Chinese character into another.
//
// The overloads without a code page use the system code page.

#include <string>
#include <string_view>

namespace pgh {

inline constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
inline constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
inline constexpr char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}
inline constexpr char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

std::string AsciiUpperCase(std::string_view text, unsigned code_page);
std::string AsciiLowerCase(std::string_view text, unsigned code_page);
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);
std::u16string AsciiUpperCase(std::u16string_view text);
std::u16string AsciiLowerCase(std::u16string_view text);

// Compares without regard to ASCII case: both sides are taken as upper case and compared byte by
// byte as unsigned values (so '_' sorts after the letters). Negative, zero or positive.
int AsciiCompareText(std::string_view a, std::string_view b, unsigned code_page);
int AsciiCompareText(std::string_view a, std::string_view b);
int AsciiCompareText(std::u16string_view a, std::u16string_view b);
bool AsciiSameText(std::string_view a, std::string_view b, unsigned code_page);
bool AsciiSameText(std::string_view a, std::string_view b);
bool AsciiSameText(std::u16string_view a, std::u16string_view b);

// The first place where `needle` occurs in `text` without regard to ASCII case, starting at a
// character boundary; std::string_view::npos when it does not occur. An empty needle is found at 0.
std::size_t AsciiFindText(std::string_view text, std::string_view needle, unsigned code_page);

// Removes leading and trailing characters up to and including the blank (control characters and
// spaces), as the system's trim does. Bytes of 0x80 and above are never removed.
std::string_view AsciiTrim(std::string_view text);

}  // namespace pgh
