#pragma once
// Reaching the web from the suite: opening an address in the user's browser and posting a form.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pgh {

// Result codes of VisitWebpage, with the values of the COM layer's HRESULT codes.
inline constexpr std::int32_t kVisitOk = 0;                                           // S_OK
inline constexpr std::int32_t kVisitInvalidUrl = 1;                                   // S_FALSE
inline constexpr std::int32_t kVisitFailed = static_cast<std::int32_t>(0x80004005u);  // E_FAIL

// Starts a program from an argument vector and tells whether it started. The default starts
// it detached (StartDetached); tests install their own to see what would have run.
using TProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;
// Installs a launcher for VisitWebpage (an empty one restores the default); returns the old one.
TProgramLauncher SetWebpageLauncher(TProgramLauncher launcher);

// True for an address of the form scheme ":" rest: a scheme of a letter followed by letters,
// digits, "+", "-" or ".", a non-empty rest without spaces or control characters, and at most
// 127 UTF-16 units in all.
bool IsValidUrl(const std::string& Url);

// Opens Url in the user's browser ("xdg-open" Url, one argument, never through a shell) when
// it is a valid address. Returns kVisitInvalidUrl for an invalid one (nothing is started),
// else kVisitOk when the browser could be started and kVisitFailed when not.
std::int32_t VisitWebpage(const std::string& Url);

// Posts the "name=value" lines of Fields as an HTML form (application/x-www-form-urlencoded;
// a line without "=" is a name with an empty value) to an http or https Url and returns the
// response body. Any failure (no connection, an HTTP error status, a time-out) gives "".
std::string SendHttpResponse(const std::string& Url, const std::vector<std::string>& Fields);

}  // namespace pgh
