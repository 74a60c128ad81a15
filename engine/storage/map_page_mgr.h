#pragma once
// TMapPageMgr: the map that records, for every page of the file, what the page is used for.
// Owned by TDiskMgr; every change happens under the header write lock.
//
// Map page (an ordinary 4096-byte page, read through the page cache as owner 0):
//
//   offset  width     field
//   0       4         map page number (0 for the first, counting up)
//   4       4         address of the next map page, 0 for the last
//   8       2         offset inside this page of the first empty entry, 0 when none
//   10      10        reserved, zero
//   20      2 x 2038  one 16-bit entry per page: map page k covers pages k*2038 .. k*2038+2037
//
// Entry: 0 = never allocated (beyond the end of the file); bit 15 set = empty page, the low 15
// bits the offset of the next empty entry of this map page (0 ends the chain, which runs in
// ascending order); otherwise in use, owner (table identifier) in bits 4-15, page kind in bits
// 0-3.

#include <cstdint>
#include <vector>

#include "engine/storage/storage_layout.h"

namespace pgh {

class TDiskMgr;

inline constexpr uint32_t kMapHeaderSize = 20;
inline constexpr uint32_t kMapEntriesPerPage = (kPageSize - kMapHeaderSize) / 2;
inline constexpr uint32_t kMapNumberOffset = 0;
inline constexpr uint32_t kMapNextOffset = 4;
inline constexpr uint32_t kMapFirstEmptyOffset = 8;
inline constexpr uint16_t kMapEmptyBit = 0x8000;
static_assert(kMapEntriesPerPage == 2038);
static_assert(kMapHeaderSize + 2 * kMapEntriesPerPage == kPageSize);

inline constexpr uint16_t MapEntryValue(uint32_t owner, uint16_t kind) {
    return uint16_t(owner * 16 + kind);
}

class TMapPageMgr {
  public:
    explicit TMapPageMgr(TDiskMgr& disk) : disk_(disk) {}
    TMapPageMgr(const TMapPageMgr&) = delete;
    TMapPageMgr& operator=(const TMapPageMgr&) = delete;

    // Forgets the known map page addresses (on open, after a rollback).
    void Reset() { addresses_.clear(); }

    // Finds a run of count consecutive empty pages, takes it out of its chain (its entries are
    // marked reserved until the caller sets them) and returns its address; 0 when there is none.
    uint32_t GetNextEmptyPageAddress(uint32_t count);
    // Sets the entries of count pages starting at address; they must lie in one map page.
    void SetMapEntryFlags(uint16_t value, uint32_t address, uint32_t count);
    // The same, split at map page boundaries; appends map pages until the pages are covered.
    void AdjustMapPageFlags(uint16_t value, uint32_t address, uint32_t count);
    // Marks the pages empty and links them into their map pages' chains.
    void ReleaseEntries(uint32_t address, uint32_t count);
    // Marks every page of owner (of that kind when match_kind) empty; returns their addresses.
    std::vector<uint32_t> DeleteOwnedPages(uint32_t owner, uint16_t kind, bool match_kind);
    // Addresses of the pages of owner (of that kind when match_kind), ascending.
    std::vector<uint32_t> ListPagesUsedByOwner(uint32_t owner, uint16_t kind, bool match_kind);
    // Appends a map page at the end of the file and links it; returns its address.
    uint32_t AddNewMapPage();
    // Appends map pages until page_number is covered (the end of the file moves with them).
    void EnsureCovered(uint32_t page_number);
    uint16_t GetMapEntry(uint32_t page_address);
    // Number of pages the map covers.
    uint64_t CoveredPages();

  private:
    struct TMapPage {
        uint32_t address;
        uint8_t bytes[kPageSize];
        uint16_t Entry(uint32_t i) const { return GetLE16(bytes + kMapHeaderSize + 2 * i); }
        void SetEntry(uint32_t i, uint16_t v) { PutLE16(bytes + kMapHeaderSize + 2 * i, v); }
        uint16_t Head() const { return GetLE16(bytes + kMapFirstEmptyOffset); }
    };

    uint32_t MapPageAddress(uint32_t k);
    void LoadAddresses();
    void ReadMapPage(uint32_t k, TMapPage* page);
    void WriteMapPage(const TMapPage& page);
    // Relinks every empty entry of the page in ascending order.
    static void RebuildChain(TMapPage* page);
    // Walks the chain of the page looking for a run; returns the index of the run's first entry
    // or -1. Raises on a malformed chain.
    static int FindRun(const TMapPage& page, uint32_t count);
    // Moves FirstMapPageEmpty to the lowest map page at or after from_index with an empty entry
    // (only when it is 0 or points at a page without one), or lowers it to changed_index.
    void AfterChange(uint32_t changed_index, bool released);
    uint32_t IndexOfMapPage(uint32_t address);

    TDiskMgr& disk_;
    std::vector<uint32_t> addresses_;  // known map page addresses by number; map pages never go
};

}  // namespace pgh
