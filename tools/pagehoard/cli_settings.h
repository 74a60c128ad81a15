#pragma once
// The settings the tool reads. On a machine where the registrar has not run they are missing;
// the tool then uses the values the registrar would write, so it works on a fresh machine.

#include <string>
#include <vector>

namespace pgh::cli {

// The registrar's "HtmlTags" value.
inline constexpr const char* kDefaultHtmlTags = "img;iframe;script;embed;link;input;table;td";

// The tags whose references an import rewrites: "HtmlTags", else kDefaultHtmlTags.
std::vector<std::string> HtmlTagsSetting();

}  // namespace pgh::cli
