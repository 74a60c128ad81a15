#pragma once
// Text at the tool's edges: the terminal speaks UTF-8 whatever the system code page is, the
// library stores names in the system code page. Names are refused, never stored mangled, when
// the code page cannot hold them or they do not fit their field.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/variant.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh::cli {

// Byte sizes of the name fields of the library tables.
inline constexpr std::size_t kMaxResourceName = 255;  // categories, articles, the library
inline constexpr std::size_t kMaxAttachmentName = 100;
inline constexpr std::size_t kMaxBookmarkName = 100;

// UTF-16 of terminal text; throws TCliError when Utf8 is not valid UTF-8.
std::u16string FromTerminal(std::string_view Utf8, std::string_view What);
std::string ToTerminal(std::u16string_view Text);

// A name typed by the user or taken from a page: valid UTF-8, not empty, not only blanks,
// representable in the system code page and at most MaxBytes there. Throws TCliError naming
// What ("name", "title", ...) otherwise.
std::u16string CheckedName(std::string_view Utf8, std::size_t MaxBytes, std::string_view What);
// The same checks for text that is stored but has no length limit (comments).
std::u16string CheckedText(std::string_view Utf8, std::string_view What);
// A file path in the system code page; throws TCliError when the code page cannot hold it.
std::string SystemPath(std::string_view Utf8);

// "category", "article", "attachment", "recycle bin", "library".
std::string KindName(std::int32_t ResType);
// The system's short date, a blank and its long time.
std::string DateTimeText(DATE Value);

}  // namespace pgh::cli
