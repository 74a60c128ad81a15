#pragma once
// The text of a page as the search index keeps it: markup stripped as ParseHtmlText strips it
// (with a blank where a line- or block-breaking tag stood, so that "<li>Home</li><li>News</li>"
// keeps two words), character references decoded, runs of white space made one space.

#include <string>
#include <string_view>

namespace pgh {

// Html and the result are UTF-8.
std::string HtmlToSearchText(std::string_view Html);

// Decodes character references: "&#NNN;", "&#xHH;" and the common named ones ("&amp;",
// "&nbsp;", ...). A reference that is unknown or malformed stays as written.
std::string DecodeCharacterReferences(std::string_view Text);

}  // namespace pgh
