/*
 * Maintains the page map, a chain of map pages that each hold one 16-bit entry per file page. Each
 * map page links its empty entries in ascending order from a head in its header. Map page
 * addresses are loaded lazily into addresses_ from the global header and each page's next link.
 * Allocation starts at FirstMapPageEmpty, finds a run of adjacent empty entries, reserves it and
 * rebuilds the chain. Releases and other entry changes also rebuild the chain, and AfterChange
 * keeps FirstMapPageEmpty on the lowest map page with an empty entry. New map pages are appended
 * at the end of the file when pages need covering.
 */
#include "engine/storage/map_page_mgr.h"

#include <algorithm>
#include <cstring>

#include "engine/errors/udb_error.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/storage_messages.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TMapPageMgr";

[[noreturn]] void MapError(const char* detail) {
    RaiseUdbError(kErrInternal, detail, kComponent, "TMapPageMgr");
}

// Gives the byte offset of entry i inside its map page. Example: entry 3 lies at 20 + 6 = 26.
constexpr uint32_t EntryOffset(uint32_t i) {
    return kMapHeaderSize + 2 * i;
}

}  // namespace

uint64_t TMapPageMgr::CoveredPages() {
    LoadAddresses();
    // Each map page covers 2038 pages, so two map pages cover 4076.
    return uint64_t(addresses_.size()) * kMapEntriesPerPage;
}

void TMapPageMgr::LoadAddresses() {
    TGlobalHdr& hdr = disk_.GlobalHdr();
    uint32_t count = hdr.MapPageCount();
    uint32_t file_size = disk_.File().FileSize();
    // Every map page is itself a page of the file, so the count cannot exceed the file's page
    // count.
    if (count == 0 || count > file_size / kPageSize) MapError(storemsg::kMapPageNumberInvalid);
    // Cached addresses are kept; only those past the last known one are read, by following next
    // links. A lower count trims the cache.
    if (addresses_.size() > count) addresses_.resize(count);
    if (addresses_.empty()) {
        uint32_t first = hdr.FirstMapPage();
        // The first map page must be page-aligned and inside the file.
        if (first == 0 || first % kPageSize != 0 || first >= file_size)
            MapError(storemsg::kIllegalMapPageAddress);
        addresses_.push_back(first);
    }
    while (addresses_.size() < count) {
        uint8_t head[8];
        uint32_t last = addresses_.back();
        // Only the page number and next link are read.
        disk_.File().SeekAndReadUdbFile(last, sizeof head, 0, kAccessCached | kAccessKeepHot, head);
        uint32_t next = GetLE32(head + kMapNextOffset);
        // Map pages are appended, so each one lies behind the one before: this also rules out
        // a cycle in a damaged chain.
        if (next <= last || next % kPageSize != 0 || next >= disk_.File().FileSize())
            MapError(storemsg::kMapPageAddressInvalid);
        addresses_.push_back(next);
    }
}

uint32_t TMapPageMgr::MapPageAddress(uint32_t k) {
    LoadAddresses();
    if (k >= addresses_.size()) MapError(storemsg::kMapPageNumberInvalid);
    return addresses_[k];
}

uint32_t TMapPageMgr::IndexOfMapPage(uint32_t address) {
    LoadAddresses();
    // LoadAddresses enforces ascending addresses, which makes the binary search valid.
    auto it = std::lower_bound(addresses_.begin(), addresses_.end(), address);
    if (it == addresses_.end() || *it != address) MapError(storemsg::kIllegalMapPageAddress);
    return uint32_t(it - addresses_.begin());
}

void TMapPageMgr::ReadMapPage(uint32_t k, TMapPage* page) {
    page->address = MapPageAddress(k);
    disk_.File().SeekAndReadUdbFile(page->address, kPageSize, 0, kAccessCached | kAccessKeepHot,
                                    page->bytes);
    // The stored number must match the page's position in the chain.
    if (GetLE32(page->bytes + kMapNumberOffset) != k) MapError(storemsg::kMapPageNumberInvalid);
    uint16_t head = page->Head();
    // The head must be 0, or an even offset inside the entry area.
    if (head != 0 && (head % 2 != 0 || head < kMapHeaderSize || head >= kPageSize))
        MapError(storemsg::kMapFlagsCorrupted);
}

void TMapPageMgr::WriteMapPage(const TMapPage& page) {
    disk_.File().SeekAndWriteUdbFile(page.address, kPageSize, 0, kAccessCached | kAccessKeepHot,
                                     page.bytes);
}

// Each empty entry gets bit 15 plus the offset of the next empty entry, and the last gets bit 15
// alone. Example: with entries 2 and 5 empty, the head is 24, entry 2 becomes 0x8000|30 and entry
// 5 becomes 0x8000.
void TMapPageMgr::RebuildChain(TMapPage* page) {
    uint16_t head = 0;
    int last = -1;
    for (uint32_t i = 0; i < kMapEntriesPerPage; ++i) {
        if (!(page->Entry(i) & kMapEmptyBit)) continue;
        if (last < 0)
            head = uint16_t(EntryOffset(i));
        else
            page->SetEntry(uint32_t(last), uint16_t(kMapEmptyBit | EntryOffset(i)));
        last = int(i);
    }
    if (last >= 0) page->SetEntry(uint32_t(last), kMapEmptyBit);
    PutLE16(page->bytes + kMapFirstEmptyOffset, head);
}

int TMapPageMgr::FindRun(const TMapPage& page, uint32_t count) {
    uint32_t offset = page.Head(), last = 0, run_start = 0, run = 0;
    while (offset != 0) {
        // Offsets must rise strictly, so a damaged chain that loops back raises an error instead
        // of spinning.
        if (offset % 2 != 0 || offset < kMapHeaderSize || offset >= kPageSize || offset <= last)
            MapError(storemsg::kMapFlagsCorrupted);
        uint32_t i = (offset - kMapHeaderSize) / 2;
        uint16_t entry = page.Entry(i);
        if (!(entry & kMapEmptyBit)) MapError(storemsg::kEmptySegmentInvalid);
        // A run grows only when this offset is the entry right after the previous one. Example:
        // count 3 and chain 24, 26, 28 return entry 2.
        if (run > 0 && offset == last + 2) {
            ++run;
        } else {
            run_start = i;
            run = 1;
        }
        if (run == count) return int(run_start);
        last = offset;
        // The low 15 bits hold the next empty offset.
        offset = entry & 0x7FFF;
    }
    return -1;
}

void TMapPageMgr::AfterChange(uint32_t changed_index, bool released) {
    TGlobalHdr& hdr = disk_.GlobalHdr();
    uint32_t current = hdr.FirstMapPageEmpty();
    // A release can only add empty entries, so the pointer is lowered when it is 0 or lies past
    // the changed page. An allocation scans forward from the current pointer to the first page
    // whose chain is not empty, or sets 0.
    if (released) {
        if (current == 0 || IndexOfMapPage(current) > changed_index)
            hdr.SetFirstMapPageEmpty(MapPageAddress(changed_index));
        return;
    }
    if (current == 0) return;
    TMapPage page;
    for (uint32_t k = IndexOfMapPage(current); k < addresses_.size(); ++k) {
        ReadMapPage(k, &page);
        if (page.Head() != 0) {
            hdr.SetFirstMapPageEmpty(page.address);
            return;
        }
    }
    hdr.SetFirstMapPageEmpty(0);
}

uint32_t TMapPageMgr::GetNextEmptyPageAddress(uint32_t count) {
    // Runs never cross map pages, so longer requests get 0.
    if (count == 0 || count > kMapEntriesPerPage) return 0;
    uint32_t first_empty = disk_.GlobalHdr().FirstMapPageEmpty();
    if (first_empty == 0) return 0;
    uint32_t start = IndexOfMapPage(first_empty);
    TMapPage page;
    // Map pages before FirstMapPageEmpty have no empty entry, so the search starts there.
    for (uint32_t k = start; k < addresses_.size(); ++k) {
        ReadMapPage(k, &page);
        if (page.Head() == 0) continue;
        int run = FindRun(page, count);
        if (run < 0) continue;
        // Example: map page 1, run 5 gives page 2043, so the address is 2043 * 4096.
        uint64_t address = (uint64_t(k) * kMapEntriesPerPage + uint32_t(run)) * kPageSize;
        // An empty entry stands for a page that exists and is neither reserved nor a map page;
        // anything else is damage and must not be handed out.
        bool damaged = address < kNewFileSize ||
                       address + uint64_t(count) * kPageSize > disk_.File().FileSize();
        for (uint32_t i = 0; i < count && !damaged; ++i)
            damaged = std::binary_search(addresses_.begin(), addresses_.end(),
                                         uint32_t(address + i * kPageSize));
        if (damaged) MapError(storemsg::kEmptySegmentInvalid);
        for (uint32_t i = 0; i < count; ++i)
            page.SetEntry(uint32_t(run) + i, MapEntryValue(0, kPageKindReserved));
        RebuildChain(&page);
        WriteMapPage(page);
        // The allocation may have emptied this page's chain.
        AfterChange(k, false);
        return uint32_t(address);
    }
    // No run was long enough, but FirstMapPageEmpty is still moved off pages whose chains are
    // empty.
    AfterChange(start, false);
    return 0;
}

void TMapPageMgr::SetMapEntryFlags(uint16_t value, uint32_t address, uint32_t count) {
    if (address % kPageSize != 0) MapError(storemsg::kMapPageAddressInvalid);
    uint32_t p = address / kPageSize;
    uint32_t k = p / kMapEntriesPerPage, first = p % kMapEntriesPerPage;
    if (count == 0 || first + count > kMapEntriesPerPage) MapError(storemsg::kMapFlagsCorrupted);
    TMapPage page;
    ReadMapPage(k, &page);
    bool chain_changed = false;
    for (uint32_t i = first; i < first + count; ++i) {
        // The chain changes only when an entry joins or leaves the empty set; changing one used
        // value to another leaves it alone.
        if ((page.Entry(i) & kMapEmptyBit) || (value & kMapEmptyBit)) chain_changed = true;
        page.SetEntry(i, value);
    }
    if (chain_changed) RebuildChain(&page);
    WriteMapPage(page);
    if (chain_changed) AfterChange(k, (value & kMapEmptyBit) != 0);
}

void TMapPageMgr::AdjustMapPageFlags(uint16_t value, uint32_t address, uint32_t count) {
    if (count == 0) return;
    if (address % kPageSize != 0) MapError(storemsg::kMapPageAddressInvalid);
    uint32_t p = address / kPageSize;
    // Coverage comes first because SetMapEntryFlags reads map page k, which must already exist.
    EnsureCovered(p + count - 1);
    while (count > 0) {
        // Example: p 2036 and count 5 put 2 entries in map page 0 and 3 in map page 1.
        uint32_t in_page = std::min(count, kMapEntriesPerPage - p % kMapEntriesPerPage);
        SetMapEntryFlags(value, p * kPageSize, in_page);
        p += in_page;
        count -= in_page;
    }
}

void TMapPageMgr::ReleaseEntries(uint32_t address, uint32_t count) {
    AdjustMapPageFlags(kMapEmptyBit, address, count);
}

std::vector<uint32_t> TMapPageMgr::ListPagesUsedByOwner(uint32_t owner, uint16_t kind,
                                                        bool match_kind) {
    std::vector<uint32_t> pages;
    LoadAddresses();
    TMapPage page;
    for (uint32_t k = 0; k < addresses_.size(); ++k) {
        ReadMapPage(k, &page);
        for (uint32_t i = 0; i < kMapEntriesPerPage; ++i) {
            uint16_t e = page.Entry(i);
            // Skips never-allocated entries, empty entries and other owners; the owner is bits 4
            // to 15.
            if (e == 0 || (e & kMapEmptyBit) || (e >> 4) != owner) continue;
            if (match_kind && (e & 15) != kind) continue;
            pages.push_back((k * kMapEntriesPerPage + i) * kPageSize);
        }
    }
    return pages;
}

std::vector<uint32_t> TMapPageMgr::DeleteOwnedPages(uint32_t owner, uint16_t kind,
                                                    bool match_kind) {
    std::vector<uint32_t> pages;
    LoadAddresses();
    TMapPage page;
    for (uint32_t k = 0; k < addresses_.size(); ++k) {
        ReadMapPage(k, &page);
        bool changed = false;
        for (uint32_t i = 0; i < kMapEntriesPerPage; ++i) {
            uint16_t e = page.Entry(i);
            if (e == 0 || (e & kMapEmptyBit) || (e >> 4) != owner) continue;
            if (match_kind && (e & 15) != kind) continue;
            // Pages of kind map are never released here, even when owner and kind match.
            if ((e & 15) == kPageKindMap) continue;  // map pages are never given back
            page.SetEntry(i, kMapEmptyBit);
            pages.push_back((k * kMapEntriesPerPage + i) * kPageSize);
            changed = true;
        }
        if (!changed) continue;
        RebuildChain(&page);
        WriteMapPage(page);
        // Each changed page may lower FirstMapPageEmpty to itself.
        AfterChange(k, true);
    }
    return pages;
}

uint32_t TMapPageMgr::AddNewMapPage() {
    LoadAddresses();
    uint32_t number = uint32_t(addresses_.size());
    // A zeroed page means no next page, an empty chain and every entry never allocated.
    uint8_t bytes[kPageSize] = {};
    PutLE32(bytes + kMapNumberOffset, number);
    uint32_t address =
        disk_.File().SeekAndAppendUdbFile(kPageSize, bytes, 0, kAccessCached | kAccessKeepHot);
    TMapPage last;
    // LoadAddresses guarantees at least one map page, so number - 1 is the old last page.
    ReadMapPage(number - 1, &last);
    PutLE32(last.bytes + kMapNextOffset, address);
    WriteMapPage(last);
    disk_.GlobalHdr().SetMapPageCount(number + 1);
    // The count is set before the push, so the LoadAddresses inside AdjustMapPageFlags sees as
    // many addresses as the count and neither trims nor rereads.
    addresses_.push_back(address);
    // The new page records itself as a map page of owner 0.
    AdjustMapPageFlags(MapEntryValue(0, kPageKindMap), address, 1);
    return address;
}

// Each new map page also lengthens the file and raises the coverage, so the condition is rechecked
// after every append.
void TMapPageMgr::EnsureCovered(uint32_t page_number) {
    while (page_number >= CoveredPages()) AddNewMapPage();
}

uint16_t TMapPageMgr::GetMapEntry(uint32_t page_address) {
    // Only the map page's number and the one entry are read (every allocation asks, so a copy
    // of the whole page each time would cost more than the rest of the look-up).
    const uint32_t p = page_address / kPageSize;
    // The page number and entry index follow the layout used by ReadMapPage; the page's chain head
    // is not checked here.
    const uint32_t k = p / kMapEntriesPerPage;
    const uint32_t address = MapPageAddress(k);
    constexpr uint32_t kFlags = kAccessCached | kAccessKeepHot;
    uint8_t number[4];
    disk_.File().SeekAndReadUdbFile(address + kMapNumberOffset, 4, 0, kFlags, number);
    if (GetLE32(number) != k) MapError(storemsg::kMapPageNumberInvalid);
    uint8_t entry[2];
    disk_.File().SeekAndReadUdbFile(address + kMapHeaderSize + 2 * (p % kMapEntriesPerPage), 2, 0,
                                    kFlags, entry);
    return GetLE16(entry);
}

}  // namespace pgh
