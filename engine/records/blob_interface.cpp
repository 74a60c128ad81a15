/*
 * Stores variable-length values as linked chains of fixed-size blocks in a TBaseIOInterface,
 * optionally compressed first. WriteValue picks the compression mode and calls InsertBlob or
 * EditBlob, which cut the stored bytes into Payload()-sized slices. ReadValue and ReadBlob follow
 * the next links, gather the counted bytes and undo the compression. ChainAddresses walks only
 * block headers and serves EditBlob and DeleteBlob. Each public method that reaches the store
 * calls CheckReady first, so SetIOInterface and a block size above the 8-byte header must come
 * before use; block_ is scratch space shared by chain writes and reads.
 */
#include "engine/records/blob_interface.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/errors/udb_error.h"
#include "engine/records/gzip_codec.h"
#include "engine/storage/base_io_interface.h"
#include "engine/storage/storage_layout.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TBlobInterface";

// Raised when stored chain data is inconsistent, with the operation name so the caller sees where
// it was found.
[[noreturn]] void Damaged(const std::string& detail, const char* operation) {
    RaiseUdbError(kErrCorruption, detail, kComponent, operation);
}

[[noreturn]] void UnknownMode(const char* operation) {
    RaiseUdbError(kErrNotApplicable, "The blob compression mode is not recognized", kComponent,
                  operation);
}

// Ceiling division: with 512-byte blocks (payload 504), 1000 or 1008 bytes give 2 slices and 1009
// bytes give 3. Payload is at least 1 once CheckReady has passed.
size_t SliceCount(size_t length, uint32_t payload) {
    return (length + payload - 1) / payload;
}

}  // namespace

// The value bytes one block can carry; 504 for the default 512-byte block.
uint32_t TBlobInterface::Payload() const {
    return block_size_ - kBlobBlockHeaderSize;
}

// With no store, or a block no larger than its 8-byte header, Payload would be zero or wrap
// around, so every store access is refused here first.
void TBlobInterface::CheckReady(const char* operation) const {
    if (!store_ || block_size_ <= kBlobBlockHeaderSize)
        RaiseUdbError(kErrInternal, "The blob store is not set up", kComponent, operation);
}

// Builds a fresh zeroed block holding slice `slice` of stored and the given link, then overwrites
// the existing block at address. With 1000 stored bytes and payload 504, slice 1 starts at byte
// 504 and carries 496 bytes.
void TBlobInterface::WriteSlice(uint32_t address, const std::vector<uint8_t>& stored, size_t slice,
                                uint32_t next) {
    std::vector<uint8_t> block(block_size_, 0);
    size_t begin = slice * Payload();
    size_t count = std::min<size_t>(Payload(), stored.size() - begin);
    PutLE32(block.data(), next);
    PutLE32(block.data() + 4, uint32_t(count));
    std::memcpy(block.data() + kBlobBlockHeaderSize, stored.data() + begin, count);
    store_->WriteBlock(address, block_size_, block.data());
}

uint32_t TBlobInterface::WriteNewChain(const std::vector<uint8_t>& stored, size_t from_slice,
                                       size_t slices) {
    // Starting at 0 makes the last slice's block end the chain. When from_slice equals slices, no
    // block is written and 0 is returned.
    uint32_t next = 0;
    std::vector<uint8_t>& block = block_;
    block.resize(block_size_);
    // Counts down from slices-1 to from_slice. Each block links to the one allocated in the pass
    // before, so the last address allocated is the head.
    for (size_t s = slices; s-- > from_slice;) {
        size_t begin = s * Payload();
        size_t count = std::min<size_t>(Payload(), stored.size() - begin);
        PutLE32(block.data(), next);
        PutLE32(block.data() + 4, uint32_t(count));
        std::memcpy(block.data() + kBlobBlockHeaderSize, stored.data() + begin, count);
        // The bytes after the value are zeros, as in every block written.
        std::fill(block.begin() + kBlobBlockHeaderSize + std::ptrdiff_t(count), block.end(), 0);
        // The store hands out the address only when it receives the finished block, so a block can
        // link only to blocks allocated before it; hence the back-to-front order.
        next = store_->AllocateNewAddress(block_size_, block.data());
    }
    return next;
}

uint32_t TBlobInterface::InsertBlob(const std::string&, const std::vector<uint8_t>& stored) {
    CheckReady("TBlobInterface.InsertBlob");
    // An empty value has no chain; address 0 means "no chain" throughout.
    if (stored.empty()) return 0;
    return WriteNewChain(stored, 0, SliceCount(stored.size(), Payload()));
}

uint32_t TBlobInterface::EditBlob(const std::string& field, uint32_t first,
                                  const std::vector<uint8_t>& stored) {
    CheckReady("TBlobInterface.EditBlob");
    // A reference without a chain is handled as a new insert.
    if (first == 0) return InsertBlob(field, stored);
    // Emptying a value frees its whole chain, and the caller gets 0 back.
    if (stored.empty()) {
        DeleteBlob(first);
        return 0;
    }
    std::vector<uint32_t> old = ChainAddresses(first);
    size_t slices = SliceCount(stored.size(), Payload());
    // Same size or shrinking: the first `slices` old blocks are rewritten, the last of them ends
    // the chain, and the surplus is released. Old chain of 5 blocks, 2 new slices: old[0] links to
    // old[1], old[1] gets next 0, and old[2..4] are released.
    if (slices <= old.size()) {
        for (size_t i = 0; i < slices; ++i)
            WriteSlice(old[i], stored, i, i + 1 < slices ? old[i + 1] : 0);
        for (size_t i = slices; i < old.size(); ++i) store_->ReleaseBlock(old[i], block_size_);
    } else {
        // Growing: the extra slices are written first as their own chain, so its head exists
        // before the last old block is rewritten to point at it. Old 2 blocks, 4 slices: slices 2
        // and 3 form the tail, then old[1] links to the tail's head.
        uint32_t tail = WriteNewChain(stored, old.size(), slices);
        for (size_t i = 0; i < old.size(); ++i)
            WriteSlice(old[i], stored, i, i + 1 < old.size() ? old[i + 1] : tail);
    }
    // The head address stays the same, so the record's reference keeps its FirstAddress.
    return first;
}

// Only headers are read, one small read per block, enough to free or reshape a chain.
std::vector<uint32_t> TBlobInterface::ChainAddresses(uint32_t first) {
    CheckReady("TBlobInterface.ReadBlob");
    std::vector<uint32_t> chain;
    // Every address is remembered, so a link back into the chain raises instead of looping
    // forever.
    std::unordered_set<uint32_t> seen;
    uint8_t head[kBlobBlockHeaderSize];
    for (uint32_t address = first; address != 0;) {
        if (!seen.insert(address).second) Damaged("Blob chain loops", "TBlobInterface.ReadBlob");
        store_->ReadBlockHeader(address, kBlobBlockHeaderSize, head);
        // A count above the payload would overrun the block on read, so it marks the chain as
        // damaged.
        if (GetLE32(head + 4) > Payload())
            Damaged("Blob block byte count is out of range", "TBlobInterface.ReadBlob");
        chain.push_back(address);
        address = GetLE32(head);
    }
    return chain;
}

uint32_t TBlobInterface::ReadBlob(const std::string& field, uint32_t first, uint32_t length,
                                  TCompressionMode mode, std::vector<uint8_t>& value) {
    CheckReady("TBlobInterface.ReadBlob");
    std::vector<uint8_t> stored;
    // The length comes from the record: trusted only up to a size any chain could have.
    if (mode == TCompressionMode::dcNone) stored.reserve(std::min<size_t>(length, 1u << 24));
    std::vector<uint8_t>& block = block_;
    // Addresses are remembered only once a chain is long: a loop repeats one of them anyway.
    constexpr size_t kShortChain = 64;
    std::unordered_set<uint32_t> seen;
    size_t blocks = 0;
    for (uint32_t address = first; address != 0;) {
        if (++blocks > kShortChain && !seen.insert(address).second)
            Damaged("Blob chain loops", "TBlobInterface.ReadBlob");
        store_->ReadBlockByRef(address, block);
        uint32_t count = GetLE32(block.data() + 4);
        if (count > Payload())
            Damaged("Blob block byte count is out of range", "TBlobInterface.ReadBlob");
        // Only the counted bytes are taken; the zero tail of the last block is dropped.
        stored.insert(stored.end(), block.begin() + kBlobBlockHeaderSize,
                      block.begin() + kBlobBlockHeaderSize + count);
        address = GetLE32(block.data());
    }
    switch (mode) {
        case TCompressionMode::dcNone:
            value = std::move(stored);
            break;
        case TCompressionMode::dcUdbZLib:
            value = GzipDecompress(stored.data(), stored.size());
            break;
        // Without a decompression handler, the custom bytes are handed back unchanged.
        case TCompressionMode::dcUsrCustom:
            if (OnDecompressBlob) {
                value.clear();
                OnDecompressBlob(field, stored, length, mode, value);
            } else {
                value = std::move(stored);
            }
            break;
        default:
            UnknownMode("TBlobInterface.ReadBlob");
    }
    // The record's length is checked for every mode except the custom one, whose handler decides
    // what it returns. A short chain or a wrong inflate result is caught here.
    if (mode != TCompressionMode::dcUsrCustom && value.size() != length)
        Damaged("Blob length does not match its reference: " + field, "TBlobInterface.ReadBlob");
    return uint32_t(value.size());
}

void TBlobInterface::DeleteBlob(uint32_t first) {
    CheckReady("TBlobInterface.DeleteBlob");
    if (first == 0) return;
    // The whole chain is walked and checked before the first release. A looped or damaged chain
    // therefore raises without freeing any block.
    for (uint32_t address : ChainAddresses(first)) store_->ReleaseBlock(address, block_size_);
}

TBlobRef TBlobInterface::WriteValue(const std::string& field, const std::vector<uint8_t>& value,
                                    const TBlobRef& old) {
    CheckReady("TBlobInterface.WriteValue");
    // An empty value is stored as no chain: any old chain is freed and an empty reference
    // returned.
    if (value.empty()) {
        if (old.FirstAddress) DeleteBlob(old.FirstAddress);
        return {};
    }
    // TBlobRef::Length holds 32 bits, so a larger value could not be described by its reference.
    if (value.size() > 0xFFFFFFFFu)
        RaiseUdbError(kErrInternal, "Field data length is out of range", kComponent,
                      "TBlobInterface.WriteValue");
    TBlobRef ref;
    // Length is the uncompressed size; ReadBlob checks the decoded value against it.
    ref.Length = uint32_t(value.size());
    const std::vector<uint8_t>* stored = &value;
    std::vector<uint8_t> packed;
    if (use_compression_) {
        // The engine's gzip is the default mode. A handler, if set, may switch to no compression
        // or supply its own bytes in packed.
        TCompressionMode mode = TCompressionMode::dcUdbZLib;
        bool compressed = false;
        if (OnCompressBlob) OnCompressBlob(field, value, compressed, mode, packed);
        switch (mode) {
            // dcNone leaves stored pointing at the value itself; only Mode records the choice.
            case TCompressionMode::dcNone:
                break;
            case TCompressionMode::dcUdbZLib:
                packed = GzipCompress(value.data(), value.size());
                stored = &packed;
                ref.Compressed = true;
                break;
            // The handler's bytes in packed are stored, and its own flag says whether they count
            // as compressed.
            case TCompressionMode::dcUsrCustom:
                stored = &packed;
                ref.Compressed = compressed;
                break;
            default:
                UnknownMode("TBlobInterface.WriteValue");
        }
        ref.Mode = mode;
    }
    // An existing chain is rewritten in place and keeps its head address.
    ref.FirstAddress =
        old.FirstAddress ? EditBlob(field, old.FirstAddress, *stored) : InsertBlob(field, *stored);
    if (ref.FirstAddress == 0) ref = {};  // a custom compressor produced nothing
    return ref;
}

std::vector<uint8_t> TBlobInterface::ReadValue(const std::string& field, const TBlobRef& ref) {
    std::vector<uint8_t> value;
    // No chain or a zero length reads nothing and does not touch the store.
    if (ref.FirstAddress == 0 || ref.Length == 0) return value;
    ReadBlob(field, ref.FirstAddress, ref.Length, ref.Mode, value);
    return value;
}

}  // namespace pgh
