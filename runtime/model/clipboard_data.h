#pragma once
// The clipboard format "Pagehoard Clipboard Data": references to resources of one library,
// found again by type and ID when pasted (nothing is copied through the clipboard itself).
//
//   offset        size  content
//   0             4     N, the number of records (32-bit little-endian), 1 to 200 to be pasted
//   4 + 269 k     269   record k:
//     +0          256   data file name of the resource's library, system code page, NUL-ended
//     +256        4     resource type code
//     +260        4     resource ID
//     +264        4     ID of the resource's parent when it was put on the clipboard
//     +268        1     1 for cut, 0 for copy
// All integers little-endian, no padding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pgh {

inline constexpr const char* kPghClipboardFormatName = "Pagehoard Clipboard Data";
inline constexpr std::size_t kClipRecordSize = 269;
inline constexpr std::size_t kClipFileNameSize = 256;
inline constexpr std::uint32_t kClipMaxRecords = 200;

struct TPghClipRecord {
    std::string FileName;  // system code page; at most 255 bytes are kept
    std::int32_t ResType = 0;
    std::int32_t ResID = 0;
    std::int32_t ParentID = 0;
    bool Cut = false;
};

std::string EncodeClipboardData(const std::vector<TPghClipRecord>& Records);

// The records of a block; nullopt when the block is too short for its count, the count is not
// from 1 to 200, or a file name is not terminated inside its 256 bytes.
std::optional<std::vector<TPghClipRecord>> DecodeClipboardData(std::string_view Block);

}  // namespace pgh
