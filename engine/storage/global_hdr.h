#pragma once
// TGlobalHdr: the in-memory copy of the global header of a database file. Owned by TDiskMgr,
// which re-reads it whenever the header lock is newly taken and writes it back, when dirty, on
// releasing that lock and on closing.
//
// Global header, 128 bytes at address 1024; every field 32-bit unsigned, all other bytes zero.
//
//   offset  field
//   0-15    reserved
//   16      FirstMapPageEmpty        lowest map page that still has an empty entry, 0 if none
//   20      FirstMapPage             address of the first map page (20480 in a new file)
//   24      MapPageCount             number of map pages
//   28      TableHeadersFirstEmpty   first empty block of the user table header store
//   32      SystemHeadersFirstEmpty  first empty block of the system table header store
//   36      IndexesFirstEmpty        first empty index node block, shared by all tables
//   40      GlobalDBGenerator        database-wide counter
//   44-127  reserved

#include <array>
#include <cstdint>

namespace pgh {

inline constexpr uint32_t kGlobalHdrSize = 128;
inline constexpr uint32_t kGHFirstMapPageEmpty = 16;
inline constexpr uint32_t kGHFirstMapPage = 20;
inline constexpr uint32_t kGHMapPageCount = 24;
inline constexpr uint32_t kGHTableHeadersFirstEmpty = 28;
inline constexpr uint32_t kGHSystemHeadersFirstEmpty = 32;
inline constexpr uint32_t kGHIndexesFirstEmpty = 36;
inline constexpr uint32_t kGHGlobalDBGenerator = 40;
static_assert(kGHGlobalDBGenerator + 4 <= kGlobalHdrSize);

class TGlobalHdr {
  public:
    // An item by byte offset; an item that does not lie inside the 128 bytes is an internal
    // error ("DB Header. Item offset is out of range").
    uint32_t GetItem(uint32_t offset) const;
    // Marks the header dirty only when the value changes.
    void SetItem(uint32_t offset, uint32_t value);

    uint32_t FirstMapPageEmpty() const { return GetItem(kGHFirstMapPageEmpty); }
    uint32_t FirstMapPage() const { return GetItem(kGHFirstMapPage); }
    uint32_t MapPageCount() const { return GetItem(kGHMapPageCount); }
    uint32_t GlobalDBGenerator() const { return GetItem(kGHGlobalDBGenerator); }
    void SetFirstMapPageEmpty(uint32_t v) { SetItem(kGHFirstMapPageEmpty, v); }
    void SetFirstMapPage(uint32_t v) { SetItem(kGHFirstMapPage, v); }
    void SetMapPageCount(uint32_t v) { SetItem(kGHMapPageCount, v); }
    void SetGlobalDBGenerator(uint32_t v) { SetItem(kGHGlobalDBGenerator, v); }

    bool Dirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }
    const uint8_t* Bytes() const { return bytes_.data(); }
    // Replaces the whole header (after reading it) and clears the dirty flag.
    void Load(const uint8_t* bytes);

  private:
    std::array<uint8_t, kGlobalHdrSize> bytes_{};
    bool dirty_ = false;
};

}  // namespace pgh
