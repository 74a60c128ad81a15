#pragma once
// TBlobInterface: blob and memo values stored as chains of blocks in a table's blob store.
// Owned by the open table; borrows the store; used by one thread.
//
// Blob block (block size = the table's DefaultBlobSize, 512 unless the table says otherwise):
//   offset 0   4  address of the next block of this value, 0 in the last
//   offset 4   4  number of value bytes in this block
//   offset 8      value bytes, the unused tail zero
//
// A new chain is built from its end: the last slice goes into a block first, each earlier slice
// into a block that links to the block written just before it, so the last block written is the
// chain's first. An existing chain is rewritten in place and grows or shrinks at its tail.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/records/record_buffer.h"

namespace pgh {

class TBaseIOInterface;

inline constexpr uint32_t kBlobBlockHeaderSize = 8;

class TBlobInterface {
  public:
    // May leave mode dcUdbZLib (the engine compresses), set dcNone (store as is) or set
    // dcUsrCustom and fill target with its own compressed bytes.
    using TCompressEvent =
        std::function<void(const std::string& field, const std::vector<uint8_t>& source,
                           bool& compressed, TCompressionMode& mode, std::vector<uint8_t>& target)>;
    // Turns stored dcUsrCustom bytes back into the value of the given length.
    using TDecompressEvent =
        std::function<void(const std::string& field, const std::vector<uint8_t>& source,
                           uint32_t length, TCompressionMode mode, std::vector<uint8_t>& target)>;

    TBlobInterface() = default;
    TBlobInterface(const TBlobInterface&) = delete;
    TBlobInterface& operator=(const TBlobInterface&) = delete;

    void SetIOInterface(TBaseIOInterface* store) { store_ = store; }
    void SetBlobBlockSize(uint32_t size) { block_size_ = size; }
    void SetUseCompression(bool on) { use_compression_ = on; }
    TCompressEvent OnCompressBlob;
    TDecompressEvent OnDecompressBlob;

    // Stores bytes as they are in a new chain and returns its first address (0 for no bytes).
    uint32_t InsertBlob(const std::string& field, const std::vector<uint8_t>& stored);
    // Rewrites the chain at first with the new stored bytes in place; returns the first address
    // (first itself unless the chain was empty).
    uint32_t EditBlob(const std::string& field, uint32_t first, const std::vector<uint8_t>& stored);
    // The stored bytes of the chain at first; length is the value's length before compression.
    uint32_t ReadBlob(const std::string& field, uint32_t first, uint32_t length,
                      TCompressionMode mode, std::vector<uint8_t>& value);
    void DeleteBlob(uint32_t first);

    // Writes a changed value of field over the chain old refers to (if any): an empty value
    // frees the chain; otherwise the value is compressed as the table asks and stored.
    TBlobRef WriteValue(const std::string& field, const std::vector<uint8_t>& value,
                        const TBlobRef& old);
    // The value a reference names, decompressed.
    std::vector<uint8_t> ReadValue(const std::string& field, const TBlobRef& ref);
    // The addresses of a chain, first to last; damage (a loop, a bad count) raises 8451.
    std::vector<uint32_t> ChainAddresses(uint32_t first);

  private:
    uint32_t Payload() const;
    void CheckReady(const char* operation) const;
    // Writes slices [from, to) of stored as a new chain and returns the first block's address.
    uint32_t WriteNewChain(const std::vector<uint8_t>& stored, size_t from_slice, size_t slices);
    void WriteSlice(uint32_t address, const std::vector<uint8_t>& stored, size_t slice,
                    uint32_t next);

    TBaseIOInterface* store_ = nullptr;
    uint32_t block_size_ = 512;
    std::vector<uint8_t> block_;  // the block being read or written, kept for the next one
    bool use_compression_ = false;
};

}  // namespace pgh
