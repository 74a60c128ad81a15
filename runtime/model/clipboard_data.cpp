/*
 * Converts clipboard records to and from the fixed little-endian block layout. Encoding fills a
 * block of zeros. Decoding checks the count, the block size and each name's terminator before it
 * builds any record, and gives nullopt on the first failed check.
 */
#include "runtime/model/clipboard_data.h"

#include <algorithm>
#include <cstring>

namespace pgh {

namespace {

void PutInt(std::string& out, std::size_t at, std::uint32_t v) {
    // Writes the least significant byte first, so 0x01020304 becomes 04 03 02 01. The block must
    // already have 4 bytes at `at`.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetInt(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

}  // namespace

std::string EncodeClipboardData(const std::vector<TPghClipRecord>& Records) {
    // Because the block starts as zeros, the byte after each copied name serves as its NUL and
    // unused bytes stay 0.
    std::string block(4 + kClipRecordSize * Records.size(), '\0');
    PutInt(block, 0, static_cast<std::uint32_t>(Records.size()));
    for (std::size_t k = 0; k < Records.size(); ++k) {
        const TPghClipRecord& r = Records[k];
        const std::size_t at = 4 + kClipRecordSize * k;
        // At most 255 bytes are copied, so byte 255 stays 0; a 300-byte name keeps only its first
        // 255 bytes.
        const std::size_t name_len = std::min(r.FileName.size(), kClipFileNameSize - 1);
        std::memcpy(&block[at], r.FileName.data(), name_len);
        PutInt(block, at + 256, static_cast<std::uint32_t>(r.ResType));
        PutInt(block, at + 260, static_cast<std::uint32_t>(r.ResID));
        PutInt(block, at + 264, static_cast<std::uint32_t>(r.ParentID));
        block[at + 268] = r.Cut ? 1 : 0;
    }
    return block;
}

std::optional<std::vector<TPghClipRecord>> DecodeClipboardData(std::string_view Block) {
    if (Block.size() < 4) return std::nullopt;
    const std::uint32_t n = GetInt(Block, 0);
    // Bounding n to 200 first keeps 4 + 269 × n at or below 53804 in the size check.
    if (n < 1 || n > kClipMaxRecords) return std::nullopt;
    if (Block.size() < 4 + kClipRecordSize * n) return std::nullopt;
    std::vector<TPghClipRecord> records;
    records.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::string_view rec = Block.substr(4 + kClipRecordSize * k, kClipRecordSize);
        // Anything after the first NUL inside the 256 bytes is ignored.
        const std::size_t nul = rec.substr(0, kClipFileNameSize).find('\0');
        if (nul == std::string_view::npos) return std::nullopt;
        TPghClipRecord r;
        r.FileName = std::string(rec.substr(0, nul));
        r.ResType = static_cast<std::int32_t>(GetInt(rec, 256));
        r.ResID = static_cast<std::int32_t>(GetInt(rec, 260));
        r.ParentID = static_cast<std::int32_t>(GetInt(rec, 264));
        // Any nonzero byte reads as cut, not only 1.
        r.Cut = rec[268] != 0;
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace pgh
