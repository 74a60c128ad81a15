#pragma once
// The stored form of library blob content. Content of up to 200 bytes is stored as it is; longer
// content is stored in an envelope:
//
//   offset 0   4  FC FD FE FF
//   offset 4   8  length of the content, signed 64-bit little-endian
//   offset 12     the content as a zlib stream (RFC 1950), compressed at level 9
//
// A stored value that does not begin with the four marker bytes (a value shorter than four
// bytes among them) is the content itself.

#include <string>
#include <string_view>

namespace pgh {

inline constexpr std::size_t kEnvelopeThreshold = 200;
inline constexpr std::size_t kEnvelopeHeaderSize = 12;

// The stored form of content.
std::string WrapContent(std::string_view content);
// The content of a stored value. Raises std::runtime_error("The stored content is damaged") for
// an envelope whose length or stream is not valid; never reads or allocates past what the
// envelope can hold.
std::string UnwrapContent(std::string_view stored);

}  // namespace pgh
