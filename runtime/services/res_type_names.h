#pragma once
// Display names of the resource type codes (0 article ... 8 recycle bin).

#include <cstdint>
#include <string>

namespace pgh {

// The 8-bit name (system code page); empty for attachments, templates and unknown codes.
std::string FormatResTypeName(std::int32_t ResType);
// The wide name; "未知" for bookmarks and unknown codes.
std::u16string GetPghResTypeName(std::int32_t ResType);

}  // namespace pgh
