#pragma once
// TBaseIOInterface: a store of fixed-size blocks (records, blobs, index nodes, table headers).
// TDiskIOInterface carves the blocks out of pages of a database file; TMemoryIOInterface keeps
// them in memory for in-memory tables. Owned by whoever uses the store (a table, a header
// manager); used by one thread. The virtual operations keep the order of the store contract.

#include <cstdint>
#include <string>
#include <vector>

namespace pgh {

class TDiskMgr;
class TTableHeader;

class TBaseIOInterface {
  public:
    virtual ~TBaseIOInterface() = default;

    virtual void Open() = 0;
    virtual void Close() = 0;
    // Stores size bytes (at most the block size; the rest of the block is zero) in a new block
    // and returns its address.
    virtual uint32_t AllocateNewAddress(uint32_t size, const void* data) = 0;
    virtual void ReleaseBlock(uint32_t address, uint32_t size) = 0;
    virtual void ReadBlock(uint32_t address, uint32_t size, void* buffer) = 0;
    // The first length bytes of a block.
    virtual void ReadBlockHeader(uint32_t address, uint32_t length, void* buffer) = 0;
    virtual void WriteBlock(uint32_t address, uint32_t size, const void* data) = 0;
    virtual void WriteBlockHeader(uint32_t address, uint32_t length, const void* data) = 0;
    // The whole block into (or from) a buffer of the block size.
    virtual void ReadBlockByRef(uint32_t address, std::vector<uint8_t>& block) = 0;
    virtual void WriteBlockByRef(uint32_t address, const std::vector<uint8_t>& block) = 0;
    // Gives back every page (or block) of the store.
    virtual void Empty() = 0;
    // Every block of the store, free or in use, in address order.
    virtual void ListBlocks(std::vector<uint32_t>& list) = 0;
    virtual bool CheckBlockAddressValid(uint32_t address) = 0;
    virtual bool CheckPageValid(uint32_t address) = 0;
    // The first block after address (0 for the first), 0 after the last; in-memory stores only.
    virtual uint32_t GetNextMemoryBlockAddress(uint32_t address) = 0;
    // Another connection changed the table: its cached pages are stale.
    virtual void NotifyPageChange(uint32_t table) = 0;
    virtual std::string ShowBlocks() = 0;
    virtual std::string ShowStatus() = 0;

    void SetBlockSize(uint32_t size) { block_size_ = size; }
    void SetTableID(uint32_t table) { table_id_ = table; }
    void SetUsage(uint16_t kind) { usage_ = kind; }
    void SetAccessFlags(uint32_t flags) { access_flags_ = flags; }
    // The first-empty address of a store that keeps it in a table header, as the table loaded it.
    void SetFirstEmpty(uint32_t address) { first_empty_ = address; }
    void SetFirstEmptyValid(bool valid) { first_empty_valid_ = valid; }
    // Keeps the first-empty address in the global header at this offset (a "global" store).
    void SetGlobalFirstEmptyOffset(uint32_t offset) { global_offset_ = offset; }
    // Keeps the first-empty address in a table header item, read and written in place.
    void SetFirstEmptyHeader(TTableHeader* header, uint32_t offset) {
        header_ = header;
        header_offset_ = offset;
    }
    void SetDiskMgr(TDiskMgr* disk) { disk_ = disk; }
    void SetIOMode(int mode) { io_mode_ = mode; }

    uint32_t BlockSize() const { return block_size_; }
    uint32_t TableID() const { return table_id_; }
    uint16_t Usage() const { return usage_; }
    uint32_t AccessFlags() const { return access_flags_; }
    uint32_t FirstEmpty() const { return first_empty_; }
    bool FirstEmptyValid() const { return first_empty_valid_; }

  protected:
    TDiskMgr* disk_ = nullptr;
    uint32_t block_size_ = 0;
    uint32_t table_id_ = 0;
    uint16_t usage_ = 0;
    uint32_t access_flags_ = 0;
    uint32_t first_empty_ = 0;
    bool first_empty_valid_ = false;
    uint32_t global_offset_ = 0;  // 0: not a global store
    TTableHeader* header_ = nullptr;
    uint32_t header_offset_ = 0;
    int io_mode_ = 0;
};

}  // namespace pgh
