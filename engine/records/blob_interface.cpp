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

[[noreturn]] void Damaged(const std::string& detail, const char* operation) {
    RaiseUdbError(kErrCorruption, detail, kComponent, operation);
}

[[noreturn]] void UnknownMode(const char* operation) {
    RaiseUdbError(kErrNotApplicable, "The blob compression mode is not recognized", kComponent,
                  operation);
}

size_t SliceCount(size_t length, uint32_t payload) {
    return (length + payload - 1) / payload;
}

}  // namespace

uint32_t TBlobInterface::Payload() const {
    return block_size_ - kBlobBlockHeaderSize;
}

void TBlobInterface::CheckReady(const char* operation) const {
    if (!store_ || block_size_ <= kBlobBlockHeaderSize)
        RaiseUdbError(kErrInternal, "The blob store is not set up", kComponent, operation);
}

// Feeds the bytes of a chain's blocks, as the store hands them over, through the block layout:
// each block's header, its counted bytes (kept), its unused tail (skipped). It keeps going while
// the next block follows the current one (the next link is the very next address, or lies
// across the unused tail of a page group, which is shorter than a block) and stops at a jump.
class TBlobInterface::TChainReader {
  public:
    TChainReader(uint32_t block_size, uint32_t first, std::vector<uint8_t>* value,
                 std::vector<uint32_t>* addresses)
        : block_size_(block_size),
          block_(first),
          pos_(first),
          value_(value),
          addresses_(addresses) {}

    // The block to read next (0 once the chain ended) and the value's size up to it.
    uint32_t Block() const { return ended_ ? 0 : uint32_t(block_); }
    // Reads on from Block(): drops the bytes of a block cut off at the end of the last run.
    void Resume() {
        if (value_) value_->resize(kept_);
        pos_ = block_;
    }

    bool Feed(const uint8_t* bytes, uint32_t length) {
        while (length > 0) {
            uint32_t n;
            if (pos_ < block_) {
                n = uint32_t(std::min<uint64_t>(length, block_ - pos_));  // a group's unused tail
            } else {
                const uint32_t at = uint32_t(pos_ - block_);
                if (at < kBlobBlockHeaderSize) {
                    n = std::min(length, kBlobBlockHeaderSize - at);
                    std::memcpy(head_ + at, bytes, n);
                    if (at + n == kBlobBlockHeaderSize) {
                        count_ = GetLE32(head_ + 4);
                        if (count_ > block_size_ - kBlobBlockHeaderSize)
                            Damaged("Blob block byte count is out of range",
                                    "TBlobInterface.ReadBlob");
                    }
                } else if (at < kBlobBlockHeaderSize + count_) {
                    n = std::min(length, kBlobBlockHeaderSize + count_ - at);
                    if (value_) value_->insert(value_->end(), bytes, bytes + n);
                } else {
                    n = std::min(length, block_size_ - at);
                }
            }
            bytes += n;
            length -= n;
            pos_ += n;
            if (pos_ < block_ || pos_ - block_ < block_size_) continue;
            // The block is whole.
            if (value_) kept_ = value_->size();
            if (addresses_) addresses_->push_back(uint32_t(block_));
            const uint32_t next = GetLE32(head_);
            if (next == 0) {
                ended_ = true;
                return false;
            }
            block_ = next;
            if (next < pos_ || next - pos_ >= block_size_) return false;
        }
        return true;
    }

  private:
    uint32_t block_size_;
    uint64_t block_;  // address of the block being read
    uint64_t pos_;    // address of the next byte fed
    std::vector<uint8_t>* value_;
    std::vector<uint32_t>* addresses_;
    uint8_t head_[kBlobBlockHeaderSize] = {};
    uint32_t count_ = 0;
    size_t kept_ = 0;  // the value's size after the last whole block
    bool ended_ = false;
};

void TBlobInterface::WalkChain(uint32_t first, uint64_t expected, std::vector<uint8_t>* value,
                               std::vector<uint32_t>* addresses) {
    const uint32_t payload = Payload();
    TChainReader reader(block_size_, first, value, addresses);
    // Addresses jumped to are remembered only once there were many jumps: a loop repeats one.
    constexpr size_t kFewJumps = 64;
    std::unordered_set<uint32_t> seen;
    size_t rounds = 0;
    // A chain of unknown length is read a little at a time, so little is read past its end.
    constexpr uint64_t kUnknownSpan = 16 * 4096;
    constexpr uint64_t kMaxSpan = 1u << 20;
    for (uint32_t address = first; address != 0; address = reader.Block()) {
        if (++rounds > kFewJumps && !seen.insert(address).second)
            Damaged("Blob chain loops", "TBlobInterface.ReadBlob");
        uint64_t span = kUnknownSpan;
        if (expected && value) {
            const uint64_t left = expected > value->size() ? expected - value->size() : 0;
            span = std::max<uint64_t>(1, (left + payload - 1) / payload) * block_size_;
        }
        span = std::clamp<uint64_t>(span, block_size_, kMaxSpan);
        store_->ReadRun(address, uint32_t(span),
                        [&](const uint8_t* bytes, uint32_t n) { return reader.Feed(bytes, n); });
        if (reader.Block() == 0) break;
        reader.Resume();
        if (value && expected && value->size() > expected)
            Damaged("Blob chain holds more bytes than its reference", "TBlobInterface.ReadBlob");
    }
}

void TBlobInterface::WriteSlices(uint32_t address, uint32_t count,
                                 const std::vector<uint8_t>& stored, size_t first_slice,
                                 uint32_t last_next) {
    const uint32_t payload = Payload();
    // Where the fill stands: block b of the run, byte at inside it.
    uint32_t b = 0, at = 0;
    uint8_t head[kBlobBlockHeaderSize];
    auto header = [&] {
        const size_t begin = (first_slice + b) * payload;
        PutLE32(head, b + 1 < count ? address + (b + 1) * block_size_ : last_next);
        PutLE32(head + 4, uint32_t(std::min<size_t>(payload, stored.size() - begin)));
    };
    header();
    store_->WriteRun(address, count * block_size_, [&](uint8_t* room, uint32_t length) {
        while (length > 0) {
            const size_t begin = (first_slice + b) * payload;
            const uint32_t used = uint32_t(std::min<size_t>(payload, stored.size() - begin));
            uint32_t n;
            if (at < kBlobBlockHeaderSize) {
                n = std::min(length, kBlobBlockHeaderSize - at);
                std::memcpy(room, head + at, n);
            } else if (at < kBlobBlockHeaderSize + used) {
                n = std::min(length, kBlobBlockHeaderSize + used - at);
                std::memcpy(room, stored.data() + begin + (at - kBlobBlockHeaderSize), n);
            } else {
                n = std::min(length, block_size_ - at);  // the bytes after the value are zeros
                std::memset(room, 0, n);
            }
            room += n;
            length -= n;
            at += n;
            if (at == block_size_) {
                at = 0;
                if (++b < count) header();
            }
        }
    });
}

uint32_t TBlobInterface::WriteNewChain(const std::vector<uint8_t>& stored, size_t from_slice,
                                       size_t slices, uint32_t tail) {
    if (from_slice >= slices) return tail;
    // Each run is written once the next one is known, so every link is written with its block.
    auto take = [&](size_t left) {
        return store_->AllocateRun(uint32_t(std::min<size_t>(left, 0xFFFFFFFFu)));
    };
    TBaseIOInterface::TBlockRun run = take(slices - from_slice);
    const uint32_t first = run.address;
    for (size_t s = from_slice;;) {
        const size_t after = s + run.count;
        const TBaseIOInterface::TBlockRun next =
            after < slices ? take(slices - after) : TBaseIOInterface::TBlockRun{tail, 0};
        WriteSlices(run.address, run.count, stored, s, next.address);
        if (after >= slices) break;
        s = after;
        run = next;
    }
    return first;
}

uint32_t TBlobInterface::InsertBlob(const std::string&, const std::vector<uint8_t>& stored) {
    CheckReady("TBlobInterface.InsertBlob");
    if (stored.empty()) return 0;
    return WriteNewChain(stored, 0, SliceCount(stored.size(), Payload()));
}

namespace {

// Splits a chain's addresses into runs of blocks that follow one another: [begin, end) indexes.
template <class F>
void ForEachRun(const std::vector<uint32_t>& chain, size_t count, uint32_t block_size, F&& f) {
    for (size_t i = 0; i < count;) {
        size_t j = i + 1;
        while (j < count && chain[j] == chain[j - 1] + block_size) ++j;
        f(i, j);
        i = j;
    }
}

}  // namespace

uint32_t TBlobInterface::EditBlob(const std::string& field, uint32_t first,
                                  const std::vector<uint8_t>& stored) {
    CheckReady("TBlobInterface.EditBlob");
    if (first == 0) return InsertBlob(field, stored);
    if (stored.empty()) {
        DeleteBlob(first);
        return 0;
    }
    std::vector<uint32_t> old = ChainAddresses(first);
    const size_t slices = SliceCount(stored.size(), Payload());
    const size_t kept = std::min(slices, old.size());
    // Grown: the new slices go to a new chain first, so the last old block can link to it.
    const uint32_t tail = slices > old.size() ? WriteNewChain(stored, old.size(), slices) : 0;
    ForEachRun(old, kept, block_size_, [&](size_t begin, size_t end) {
        WriteSlices(old[begin], uint32_t(end - begin), stored, begin, end < kept ? old[end] : tail);
    });
    if (kept < old.size()) {
        std::vector<uint32_t> rest(old.begin() + std::ptrdiff_t(kept), old.end());
        ForEachRun(rest, rest.size(), block_size_, [&](size_t begin, size_t end) {
            store_->ReleaseBlock(rest[begin], uint32_t(end - begin) * block_size_);
        });
    }
    return first;
}

std::vector<uint32_t> TBlobInterface::ChainAddresses(uint32_t first) {
    CheckReady("TBlobInterface.ReadBlob");
    std::vector<uint32_t> chain;
    if (first != 0) WalkChain(first, 0, nullptr, &chain);
    return chain;
}

uint32_t TBlobInterface::ReadBlob(const std::string& field, uint32_t first, uint32_t length,
                                  TCompressionMode mode, std::vector<uint8_t>& value) {
    CheckReady("TBlobInterface.ReadBlob");
    std::vector<uint8_t> stored;
    const bool plain = mode == TCompressionMode::dcNone;
    // The length comes from the record: trusted only up to a size any chain could have.
    if (plain) stored.reserve(std::min<size_t>(length, 1u << 24));
    if (first != 0) WalkChain(first, plain ? length : 0, &stored, nullptr);
    switch (mode) {
        case TCompressionMode::dcNone:
            value = std::move(stored);
            break;
        case TCompressionMode::dcUdbZLib:
            value = GzipDecompress(stored.data(), stored.size());
            break;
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
    if (mode != TCompressionMode::dcUsrCustom && value.size() != length)
        Damaged("Blob length does not match its reference: " + field, "TBlobInterface.ReadBlob");
    return uint32_t(value.size());
}

void TBlobInterface::DeleteBlob(uint32_t first) {
    CheckReady("TBlobInterface.DeleteBlob");
    if (first == 0) return;
    const std::vector<uint32_t> chain = ChainAddresses(first);
    ForEachRun(chain, chain.size(), block_size_, [&](size_t begin, size_t end) {
        store_->ReleaseBlock(chain[begin], uint32_t(end - begin) * block_size_);
    });
}

TBlobRef TBlobInterface::WriteValue(const std::string& field, const std::vector<uint8_t>& value,
                                    const TBlobRef& old) {
    CheckReady("TBlobInterface.WriteValue");
    if (value.empty()) {
        if (old.FirstAddress) DeleteBlob(old.FirstAddress);
        return {};
    }
    if (value.size() > 0xFFFFFFFFu)
        RaiseUdbError(kErrInternal, "Field data length is out of range", kComponent,
                      "TBlobInterface.WriteValue");
    TBlobRef ref;
    ref.Length = uint32_t(value.size());
    const std::vector<uint8_t>* stored = &value;
    std::vector<uint8_t> packed;
    if (use_compression_) {
        TCompressionMode mode = TCompressionMode::dcUdbZLib;
        bool compressed = false;
        if (OnCompressBlob) OnCompressBlob(field, value, compressed, mode, packed);
        switch (mode) {
            case TCompressionMode::dcNone:
                break;
            case TCompressionMode::dcUdbZLib:
                packed = GzipCompress(value.data(), value.size());
                stored = &packed;
                ref.Compressed = true;
                break;
            case TCompressionMode::dcUsrCustom:
                stored = &packed;
                ref.Compressed = compressed;
                break;
            default:
                UnknownMode("TBlobInterface.WriteValue");
        }
        ref.Mode = mode;
    }
    ref.FirstAddress =
        old.FirstAddress ? EditBlob(field, old.FirstAddress, *stored) : InsertBlob(field, *stored);
    if (ref.FirstAddress == 0) ref = {};  // a custom compressor produced nothing
    return ref;
}

std::vector<uint8_t> TBlobInterface::ReadValue(const std::string& field, const TBlobRef& ref) {
    std::vector<uint8_t> value;
    if (ref.FirstAddress == 0 || ref.Length == 0) return value;
    ReadBlob(field, ref.FirstAddress, ref.Length, ref.Mode, value);
    return value;
}

}  // namespace pgh
