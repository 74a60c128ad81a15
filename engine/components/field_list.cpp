/*
 * Splits a ";"-separated list into names, trimming spaces at both ends of each and dropping names
 * that end up empty.
 */
#include "engine/components/field_list.h"

namespace pgh {

std::vector<std::string> SplitFieldList(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    // The "<=" gives one more pass after a trailing ";", which yields an empty piece that is
    // skipped: "a; b;" gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) names.push_back(name);
        start = end + 1;
    }
    return names;
}

}  // namespace pgh
