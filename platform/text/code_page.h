#pragma once
// Code pages: the system code page setting and conversions between 8-bit text and UTF-16.
//
// Inside a process the system's 8-bit strings (std::string) hold bytes in the system code page;
// wide strings are UTF-16 (std::u16string). Code pages are named by their numbers (65001 UTF-8,
// 936 GBK, 1252 Western, ...); conversions go through iconv.
//
// No conversion here fails or shortens its input: a byte sequence that the source code page does
// not define becomes U+FFFD (one per offending byte), and a character that the target code page
// cannot represent becomes '?' (U+FFFD's own encoding when the target is UTF-8, where only a
// lone surrogate is unrepresentable). Everything after such a spot is converted as usual. A code
// page that iconv does not know converts ASCII and replaces everything else.
//
// Thread safety: every function may be called from any thread; conversion state is per thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace pgh {

inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageGb18030 = 54936;

// The registry key and value that hold the system code page (a number, as a string or a 32-bit
// value, under HKEY_LOCAL_MACHINE), and the environment variable that overrides it.
inline constexpr const char* kCodePageRegistryKey =
    "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
inline constexpr const char* kCodePageRegistryValue = "ACP";
inline constexpr const char* kCodePageEnvVariable = "PAGEHOARD_CODEPAGE";

// The system code page: $PAGEHOARD_CODEPAGE, else the registry value ACP, else the code page of
// the locale's codeset (UTF-8, that is 65001, on a normal system; the plain C locale counts as
// UTF-8 too). A setting naming a code page that cannot be converted is passed over. Read once
// and cached; ReloadSystemCodePage drops the cached value so the next call reads it again.
unsigned SystemCodePage();
void ReloadSystemCodePage();

// The code page of a locale codeset name as nl_langinfo(CODESET) gives it ("UTF-8", "GBK",
// "ANSI_X3.4-1968", ...); 65001 for names it does not know.
unsigned CodePageOfCodeset(std::string_view codeset);

// True when iconv can convert the code page.
bool IsCodePageSupported(unsigned code_page);

// True for the code pages whose characters may take two bytes with a trail byte in the ASCII
// range (932, 936, 949, 950, 54936 and the like): byte-wise ASCII processing must step over
// their characters whole.
bool IsDoubleByteCodePage(unsigned code_page);

// The number of bytes of the character that starts at `pos` (at least 1, never past the end).
std::size_t CharByteLength(unsigned code_page, std::string_view text, std::size_t pos);

std::u16string CodePageToUtf16(unsigned code_page, std::string_view bytes);
std::string Utf16ToCodePage(unsigned code_page, std::u16string_view text);
// Converts between two code pages through UTF-16.
std::string ConvertCodePage(unsigned from, unsigned to, std::string_view bytes);

std::u16string SystemToUtf16(std::string_view bytes);
std::string Utf16ToSystem(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);
std::string Utf8ToSystem(std::string_view bytes);
std::string SystemToUtf8(std::string_view bytes);

}  // namespace pgh
