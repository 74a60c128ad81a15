#include "runtime/model/resource_url.h"

namespace pgh {

void ParseUrl(std::string_view Url, std::vector<std::string>& Parts) {
    Parts.clear();
    std::size_t scheme = Url.find("://");
    if (scheme == std::string_view::npos) return;
    std::string_view rest = Url.substr(scheme + 3);
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            Parts.emplace_back(rest);
            break;
        }
        Parts.emplace_back(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
    }
}

std::u16string FileNamePart(std::u16string_view Path) {
    // Only '/' separates; a path without one is returned whole.
    std::size_t slash = Path.find_last_of(u'/');
    return std::u16string(slash == std::u16string_view::npos ? Path : Path.substr(slash + 1));
}

std::u16string LibraryVisitUrl(std::u16string_view DataFileName) {
    return std::u16string(kPghUrlScheme) + FileNamePart(DataFileName) + u"/";
}

std::u16string DecimalText(long long Value) {
    // The digits are ASCII, so widening each char gives the same text.
    std::string s = std::to_string(Value);
    return std::u16string(s.begin(), s.end());
}

}  // namespace pgh
