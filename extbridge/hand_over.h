#pragma once
// The hand-over file through which a browser extension passes a page to PghFFExt:
// "PghFFExt.Pcf" in the suite's private temporary folder, an INI file in the system code page
// with one section:
//
//   [General]
//   Url=<the page's address>
//   File=<full path of a file holding the page's HTML, in the system code page>
//   Title=<the page's title>
//
// Values are taken as they stand between the "=" and the end of the line (surrounding blanks
// dropped); a missing key reads as empty.

#include <optional>
#include <string>

namespace pgh::extbridge {

inline constexpr const char* kHandOverFileName = "PghFFExt.Pcf";

// The three keys of section General, 8-bit in the system code page.
struct THandOver {
    std::string Url;
    std::string File;
    std::string Title;
};

// The hand-over file's full name in the private temporary folder; empty when there is no safe
// folder.
std::string HandOverPath();

// Reads section General of an INI file; nullopt when the file cannot be opened or parsed.
std::optional<THandOver> ReadHandOver(const std::string& Path);

// Writes the hand-over file to Path atomically (a new file renamed over the old one), mode 0600.
// Line breaks in the values become spaces, so that no value can add a key of its own.
// False when it could not be written.
bool WriteHandOver(const std::string& Path, const THandOver& Values);

// Whether Path is a regular file (not a link) owned by this user that neither group nor others
// may write: the only kind of hand-over or page file the bridge reads.
bool IsOwnPrivateFile(const std::string& Path);

// Whether Path names an entry directly inside Folder (after resolving "." and ".." in both; the
// entry itself is not followed).
bool IsDirectlyInside(const std::string& Path, const std::string& Folder);

}  // namespace pgh::extbridge
