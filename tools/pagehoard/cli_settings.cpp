/*
 * Reads the HtmlTags setting and, when that leaves no tags, splits kDefaultHtmlTags at ';'
 * instead.
 */
#include "tools/pagehoard/cli_settings.h"

#include "runtime/services/settings_tree.h"

namespace pgh::cli {

std::vector<std::string> HtmlTagsSetting() {
    std::vector<std::string> tags;
    GetAllHtmlTagsFromRegistry(&tags);
    if (tags.empty()) SplitStringToArray(kDefaultHtmlTags, ";", tags);
    return tags;
}

}  // namespace pgh::cli
