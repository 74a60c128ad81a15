#pragma once
// TTableHeader: the header block of one table, shared by all open datasets of the table in one
// connection (use count) and written back when the last one closes. TTableHeaderMgr: one table
// directory with its header store; TDiskMgr owns one for system tables and one for user tables.
// Used by one thread.
//
// Table directory, 8192 bytes (system tables at 4096, user tables at 12288): 1000 entries of
// (table identifier, address of the header block), 32-bit each; used entries are packed at the
// front and the first identifier 0 ends the list; the last 192 bytes are never used. System
// table identifiers are 1024 + n, user table identifiers 1 + n, n from 0 to 999.
//
// Table header, one 256-byte block of the header store (owner 0, kind 1, 256-byte blocks, first
// empty in the global header); all fields 32-bit unless stated:
//
//   offset  field
//   0       TableID
//   4       ModifiedFlag        change counter, plus one on every write of the header
//   8       HeaderSize          256
//   12      RecordFirstEmpty
//   16      RecordAutoIncVal
//   20      LogicalRecordNo
//   24      BlobFirstEmpty
//   28      Generator1
//   32      Generator2
//   36      IndexCount
//   40      InternalGenerator
//   44      reserved
//   48+6i   IndexRoot (4) and IndexDepth (2, 16-bit) of index i, i < 34

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/storage/disk_io_interface.h"
#include "engine/storage/storage_layout.h"

namespace pgh {

class TDiskMgr;

inline constexpr uint32_t kTableHeaderSize = 256;
inline constexpr uint32_t kTHTableID = 0;
inline constexpr uint32_t kTHModifiedFlag = 4;
inline constexpr uint32_t kTHHeaderSize = 8;
inline constexpr uint32_t kTHRecordFirstEmpty = 12;
inline constexpr uint32_t kTHRecordAutoIncVal = 16;
inline constexpr uint32_t kTHLogicalRecordNo = 20;
inline constexpr uint32_t kTHBlobFirstEmpty = 24;
inline constexpr uint32_t kTHGenerator1 = 28;
inline constexpr uint32_t kTHGenerator2 = 32;
inline constexpr uint32_t kTHIndexCount = 36;
inline constexpr uint32_t kTHInternalGenerator = 40;
inline constexpr uint32_t kTHIndexSlots = 48;
inline constexpr uint32_t kTHIndexSlotSize = 6;
inline constexpr uint32_t kTHMaxIndexes = (kTableHeaderSize - kTHIndexSlots) / kTHIndexSlotSize;
static_assert(kTHMaxIndexes == 34);

inline constexpr uint32_t kTableDirSize = 8192;
inline constexpr uint32_t kTableDirEntries = 1000;
inline constexpr uint32_t kSystemTableBase = 1024;
inline constexpr uint32_t kUserTableBase = 1;
static_assert(kTableDirEntries * 8 + 192 == kTableDirSize);

class TTableHeader {
  public:
    TTableHeader(TDiskMgr& disk, uint32_t table_id, uint32_t address);
    TTableHeader(const TTableHeader&) = delete;
    TTableHeader& operator=(const TTableHeader&) = delete;

    uint32_t TableID() const { return table_id_; }
    uint32_t Address() const { return address_; }

    // An item by offset; an item at or beyond the header size is an internal error.
    uint32_t GetItem(uint32_t offset) const;
    // Marks the header dirty when the value changes.
    void SetItem(uint32_t offset, uint32_t value);

    uint32_t ModifiedFlag() const { return GetItem(kTHModifiedFlag); }
    uint32_t HeaderSize() const { return GetItem(kTHHeaderSize); }
    uint32_t RecordFirstEmpty() const { return GetItem(kTHRecordFirstEmpty); }
    uint32_t RecordAutoIncVal() const { return GetItem(kTHRecordAutoIncVal); }
    uint32_t LogicalRecordNo() const { return GetItem(kTHLogicalRecordNo); }
    uint32_t BlobFirstEmpty() const { return GetItem(kTHBlobFirstEmpty); }
    uint32_t IndexCount() const { return GetItem(kTHIndexCount); }
    void SetRecordFirstEmpty(uint32_t v) { SetItem(kTHRecordFirstEmpty, v); }
    void SetRecordAutoIncVal(uint32_t v) { SetItem(kTHRecordAutoIncVal, v); }
    void SetLogicalRecordNo(uint32_t v) { SetItem(kTHLogicalRecordNo, v); }
    void SetBlobFirstEmpty(uint32_t v) { SetItem(kTHBlobFirstEmpty, v); }

    // Index slots 0 to IndexCount - 1; others report "Table header: The offset value is out of
    // range".
    uint32_t IndexRoot(uint32_t index) const;
    uint16_t IndexDepth(uint32_t index) const;
    void SetIndexRoot(uint32_t index, uint32_t root);
    void SetIndexDepth(uint32_t index, uint16_t depth);

    // Reads the header from the file. Returns true when the change counter differs from the one
    // held before (another connection wrote the header); the table's cached pages are then
    // dropped. A block that is not this table's header is a corruption error.
    bool ReadHeader();
    // Increases the change counter and writes the header.
    void WriteHeader();
    bool Dirty() const { return dirty_; }
    // Fills a new header (table identifier, size, index count), not yet written.
    void Initialize(uint32_t index_count);

    int use_count = 0;  // open datasets of the table in this connection

  private:
    uint32_t IndexSlot(uint32_t index) const;

    TDiskMgr& disk_;
    uint32_t table_id_;
    uint32_t address_;
    std::array<uint8_t, kTableHeaderSize> bytes_{};
    bool loaded_ = false;
    bool dirty_ = false;
};

class TTableHeaderMgr {
  public:
    TTableHeaderMgr(TDiskMgr& disk, bool system);
    ~TTableHeaderMgr();
    TTableHeaderMgr(const TTableHeaderMgr&) = delete;
    TTableHeaderMgr& operator=(const TTableHeaderMgr&) = delete;

    // Reads the directory and opens the header store.
    void Open();
    // Writes every dirty open header and forgets them.
    void Close();
    // Adds a table with index_count index slots and returns its identifier.
    uint32_t AddTable(uint32_t index_count);
    // Removes the table's header and directory entry and releases every page it owns.
    void DeleteTable(uint32_t table_id);
    // The shared header of a table, read when first opened.
    TTableHeader* OpenTable(uint32_t table_id);
    void CloseTable(TTableHeader* header);
    // The directory as it is in the file now: (identifier, header address) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> Entries();
    // After a rollback: forgets the directory and re-reads every open header from the file.
    void Reload();

    uint32_t BaseID() const { return system_ ? kSystemTableBase : kUserTableBase; }
    uint32_t DirectoryAddress() const { return system_ ? kSystemDirAddress : kUserDirAddress; }
    TDiskIOInterface& HeaderStore() { return store_; }

  private:
    void ReadDirectory();
    void WriteDirectory();
    uint32_t FindAddress(uint32_t table_id);

    TDiskMgr& disk_;
    bool system_;
    TDiskIOInterface store_;
    std::vector<std::pair<uint32_t, uint32_t>> entries_;
    std::unordered_map<uint32_t, std::unique_ptr<TTableHeader>> open_;
};

}  // namespace pgh
