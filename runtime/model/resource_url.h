#pragma once
// "pagehoard://" addresses of a library's resources. The visit form is built from IDs
// ("pagehoard://Work.pgl/Article=7/"), the path form from names
// ("pagehoard://Work.pgl/News/Today/"); the library resolves both (IPghLibrary::GetResByUrl).

#include <string>
#include <string_view>
#include <vector>

namespace pgh {

inline constexpr std::u16string_view kPghUrlScheme = u"pagehoard://";

// Clears Parts; if Url contains "://", splits what follows it at each "/": each piece between
// two slashes is one item (empty pieces included), a trailing piece without a slash is the
// last item, and a final slash adds nothing. Without "://" Parts stays empty.
void ParseUrl(std::string_view Url, std::vector<std::string>& Parts);

// The file name part of a path (after the last '/').
std::u16string FileNamePart(std::u16string_view Path);

// "pagehoard://" FileName "/" for the library whose data file name is DataFileName.
std::u16string LibraryVisitUrl(std::u16string_view DataFileName);

std::u16string DecimalText(long long Value);

}  // namespace pgh
