#pragma once
// TDiskIOInterface: a block store carved out of pages of a database file.
//
// Blocks never cross the group of pages they were carved from; a group is
// GetBestPageRequestSize(block size, page size) bytes of consecutive pages owned by the store's
// table with the store's page kind. Empty blocks form one chain per store:
//
//   offset  width  empty block
//   0       8      zero (a block in use never starts with eight zero bytes here: records
//                  begin with state 1, other stores are only reached through their owners)
//   8       4      address of the next empty block, 0 at the end
//   12      4      run: number of consecutive empty blocks starting at this one (only the
//                  first block of a run carries it; the blocks behind it are all zero)
//   16      ..     zero
//
// The chain's first address lives in the global header (a global store) or in the owning
// table's header.

#include <vector>

#include "engine/storage/base_io_interface.h"
#include "engine/storage/storage_layout.h"

namespace pgh {

inline constexpr uint32_t kEmptyBlockNextOffset = 8;
inline constexpr uint32_t kEmptyBlockRunOffset = 12;
inline constexpr uint32_t kEmptyBlockHeaderSize = 16;

// How many bytes of pages a store of block_size takes at a time: the smallest multiple of
// page_size that holds a block when that wastes at most a quarter page, else the multiple below
// ten times that with the smallest remainder (the smallest on ties).
uint32_t GetBestPageRequestSize(uint32_t block_size, uint32_t page_size);

class TDiskIOInterface : public TBaseIOInterface {
  public:
    TDiskIOInterface() = default;
    TDiskIOInterface(const TDiskIOInterface&) = delete;
    TDiskIOInterface& operator=(const TDiskIOInterface&) = delete;

    void Open() override;
    void Close() override {}
    uint32_t AllocateNewAddress(uint32_t size, const void* data) override;
    void ReleaseBlock(uint32_t address, uint32_t size) override;
    void ReadBlock(uint32_t address, uint32_t size, void* buffer) override;
    void ReadBlockHeader(uint32_t address, uint32_t length, void* buffer) override;
    void WriteBlock(uint32_t address, uint32_t size, const void* data) override;
    void WriteBlockHeader(uint32_t address, uint32_t length, const void* data) override;
    void ReadBlockByRef(uint32_t address, std::vector<uint8_t>& block) override;
    void WriteBlockByRef(uint32_t address, const std::vector<uint8_t>& block) override;
    void Empty() override;
    void ListBlocks(std::vector<uint32_t>& list) override;
    bool CheckBlockAddressValid(uint32_t address) override;
    bool CheckPageValid(uint32_t address) override;
    uint32_t GetNextMemoryBlockAddress(uint32_t) override { return 0; }
    void NotifyPageChange(uint32_t table) override;
    std::string ShowBlocks() override;
    std::string ShowStatus() override;

  private:
    uint32_t LoadFirstEmpty();
    void StoreFirstEmpty(uint32_t address);
    void CheckAccess(uint32_t address, uint32_t length, const char* operation);
    // True when the pages holding these bytes belong to this store (its table and kind).
    bool InStorePages(uint32_t address, uint32_t length);

    std::vector<uint8_t> pad_;  // a new block shorter than the block size, padded with zeros
};

}  // namespace pgh
