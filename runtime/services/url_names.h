#pragma once
// Turning the addresses a page refers to into absolute URLs and safe local file names.
// Strings are bytes in the system code page; only ASCII characters are looked at.

#include <string>
#include <vector>

namespace pgh {

// The absolute address of one reference Src of a page whose folder is BaseUrl (ending with a
// separator) and whose scheme and host are HostUrl (ending with "/"). Only one leading "../" is
// resolved; further ones stay in the result.
std::string GetFileFullSrcName(const std::string& Src, const std::string& BaseUrl,
                               const std::string& HostUrl);

// The URL cut back to just after its last "/" or "\" (empty when it has none).
std::string GetUrlBaseName(const std::string& Url);
// Scheme and host, ending with the first separator after the scheme ("http://host/").
std::string GetUrlBaseHostName(const std::string& Url);
// Everything after the last "/" or "\" (empty when the URL ends with one).
std::string GetUrlFileName(const std::string& Url);
// Clears List; for a URL holding "://", adds the part after it cut at every "/" (host first,
// then each path segment; a trailing "/" adds no empty segment).
void GetUrlInformation(const std::string& Url, std::vector<std::string>& List);
// Every "&amp;" (any letter case) replaced by "&".
std::string DecodeUrl(const std::string& Url);

// Splits one attribute as written ("src='a.gif'") into its name, its value without quotes, and
// the quote character that opened the value (empty when unquoted or when there is no "=").
void GetTagParamValue(const std::string& Param, std::string& Name, std::string& Value,
                      std::string& Quote);

}  // namespace pgh
