#pragma once
// Compression mode 1 of blob values: the gzip format (RFC 1952), deflate at level 9, through
// zlib. Used by TBlobInterface only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pgh {

std::vector<uint8_t> GzipCompress(const uint8_t* data, size_t length);
// Raises code 8451 when the bytes are not a complete, intact gzip stream.
std::vector<uint8_t> GzipDecompress(const uint8_t* data, size_t length);

}  // namespace pgh
