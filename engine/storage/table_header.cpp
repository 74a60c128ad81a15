/*
 * Keeps each table's 256-byte header block in memory and maps table identifiers to header
 * addresses through a directory stored in the file. TTableHeaderMgr re-reads the directory from
 * the file before each lookup or change, so tables another connection added or deleted are seen;
 * AddTable and DeleteTable take THeaderLock with true, OpenTable and Entries with false. Headers
 * handed out by OpenTable are shared through use_count in open_. Each is written back, with its
 * change counter raised, when CloseTable drops the last user or when Close runs. ReadHeader
 * compares the stored change counter with the one held to tell whether another connection rewrote
 * the header.
 */
#include "engine/storage/table_header.h"

#include <bitset>
#include <cstring>
#include <exception>

#include "engine/errors/udb_error.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/storage_messages.h"

namespace pgh {

namespace {

constexpr const char* kHeaderComponent = "TTableHeader";
constexpr const char* kMgrComponent = "TTableHeaderMgr";

// Every offset, index and index-count check in this file ends here, with the operation name as the
// error's last argument.
[[noreturn]] void OffsetOutOfRange(const char* operation) {
    RaiseUdbError(kErrInternal, storemsg::kTableHeaderOffset, kHeaderComponent, operation);
}

}  // namespace

TTableHeader::TTableHeader(TDiskMgr& disk, uint32_t table_id, uint32_t address)
    : disk_(disk), table_id_(table_id), address_(address) {}

uint32_t TTableHeader::GetItem(uint32_t offset) const {
    // The highest accepted offset is 252, so the four bytes read end at the block's last byte; 253
    // would read past bytes_.
    if (offset > kTableHeaderSize - 4) OffsetOutOfRange("TTableHeader.GetItem");
    return GetLE32(bytes_.data() + offset);
}

void TTableHeader::SetItem(uint32_t offset, uint32_t value) {
    if (offset > kTableHeaderSize - 4) OffsetOutOfRange("TTableHeader.SetItem");
    // An equal value leaves dirty_ alone, so setting a field to what it already holds does not
    // cause a write-back with a new change counter.
    if (GetLE32(bytes_.data() + offset) == value) return;
    PutLE32(bytes_.data() + offset, value);
    dirty_ = true;
}

uint32_t TTableHeader::IndexSlot(uint32_t index) const {
    // Both bounds are needed: IndexCount is read from the block, while the second test keeps the
    // slot inside bytes_. Index 2 gives 48 + 2*6 = 60, with the root at 60..63 and the depth at
    // 64..65. Index 33 gives 246, ending at 251.
    if (index >= IndexCount() || index >= kTHMaxIndexes) OffsetOutOfRange("TTableHeader.IndexRoot");
    return kTHIndexSlots + index * kTHIndexSlotSize;
}

uint32_t TTableHeader::IndexRoot(uint32_t index) const {
    return GetLE32(bytes_.data() + IndexSlot(index));
}

uint16_t TTableHeader::IndexDepth(uint32_t index) const {
    // The 16-bit depth sits right after the slot's 4-byte root.
    return GetLE16(bytes_.data() + IndexSlot(index) + 4);
}

void TTableHeader::SetIndexRoot(uint32_t index, uint32_t root) {
    uint32_t slot = IndexSlot(index);
    if (GetLE32(bytes_.data() + slot) == root) return;
    PutLE32(bytes_.data() + slot, root);
    dirty_ = true;
}

void TTableHeader::SetIndexDepth(uint32_t index, uint16_t depth) {
    uint32_t slot = IndexSlot(index) + 4;
    if (GetLE16(bytes_.data() + slot) == depth) return;
    PutLE16(bytes_.data() + slot, depth);
    dirty_ = true;
}

void TTableHeader::Initialize(uint32_t index_count) {
    // The count is checked before bytes_ is cleared, so a failing call leaves the held header as
    // it was. The change counter starts at 0, so the first WriteHeader stores 1.
    if (index_count > kTHMaxIndexes) OffsetOutOfRange("TTableHeader.Initialize");
    bytes_.fill(0);
    PutLE32(bytes_.data() + kTHTableID, table_id_);
    PutLE32(bytes_.data() + kTHHeaderSize, kTableHeaderSize);
    PutLE32(bytes_.data() + kTHIndexCount, index_count);
    loaded_ = true;
    dirty_ = true;
}

bool TTableHeader::ReadHeader() {
    std::array<uint8_t, kTableHeaderSize> bytes;
    // The block is read into a local copy, so a block that fails the checks leaves bytes_, loaded_
    // and dirty_ untouched.
    disk_.ReadCustomSize(address_, kTableHeaderSize, 0, 0, bytes.data());
    if (GetLE32(bytes.data() + kTHTableID) != table_id_ ||
        GetLE32(bytes.data() + kTHHeaderSize) != kTableHeaderSize ||
        GetLE32(bytes.data() + kTHIndexCount) > kTHMaxIndexes) {
        RaiseUdbError(kErrCorruption,
                      "Table header: the block at " + std::to_string(address_) +
                          " is not the header of table " + std::to_string(table_id_),
                      kHeaderComponent, "TTableHeader.ReadHeader");
    }
    // Only a header that was loaded before can report a move, so the first read returns false. A
    // held counter of 7 against 8 in the file means the header was rewritten. The table's cached
    // pages are then dropped after the new bytes are in place.
    bool moved = loaded_ && GetLE32(bytes.data() + kTHModifiedFlag) != ModifiedFlag();
    bytes_ = bytes;
    loaded_ = true;
    // Unsaved changes in the old bytes_ are discarded here; the file's version replaces them.
    dirty_ = false;
    if (moved) disk_.NotifyPageChange(table_id_);
    return moved;
}

void TTableHeader::WriteHeader() {
    // The counter is raised in bytes_ before the write, so the file receives the new value. If the
    // write throws, dirty_ stays true and a retry raises the counter once more.
    PutLE32(bytes_.data() + kTHModifiedFlag, ModifiedFlag() + 1);
    disk_.WriteCustomSize(address_, kTableHeaderSize, 0, 0, bytes_.data());
    dirty_ = false;
}

// Headers are 256-byte blocks of owner 0 in the header store. System and user managers keep
// separate first-empty chains in the global header, chosen by system.
TTableHeaderMgr::TTableHeaderMgr(TDiskMgr& disk, bool system) : disk_(disk), system_(system) {
    store_.SetDiskMgr(&disk);
    store_.SetBlockSize(kTableHeaderSize);
    store_.SetTableID(0);
    store_.SetUsage(kPageKindReserved);
    store_.SetAccessFlags(0);
    store_.SetGlobalFirstEmptyOffset(system ? kGHSystemHeadersFirstEmpty
                                            : kGHTableHeadersFirstEmpty);
}

TTableHeaderMgr::~TTableHeaderMgr() = default;

void TTableHeaderMgr::Open() {
    store_.Open();
    ReadDirectory();
}

void TTableHeaderMgr::Close() {
    // Every dirty header is tried even after one fails; the first error is rethrown only once
    // open_ and entries_ are cleared, so the manager ends up empty either way. On a read-only
    // file, dirty headers are dropped without being written.
    std::exception_ptr error;
    for (auto& [id, header] : open_) {
        if (!header->Dirty() || disk_.File().IsReadOnly()) continue;
        try {
            header->WriteHeader();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    open_.clear();
    entries_.clear();
    if (error) std::rethrow_exception(error);
}

void TTableHeaderMgr::ReadDirectory() {
    uint8_t bytes[kTableDirSize];
    // The whole 8192-byte directory is read on each call, and entries_ is rebuilt from it.
    disk_.ReadCustomSize(DirectoryAddress(), kTableDirSize, 0, 0, bytes);
    entries_.clear();
    std::bitset<kTableDirEntries> seen;
    uint32_t file_size = disk_.GetFileSize();
    for (uint32_t i = 0; i < kTableDirEntries; ++i) {
        uint32_t id = GetLE32(bytes + 8 * i);
        uint32_t address = GetLE32(bytes + 8 * i + 4);
        // An identifier of 0 ends the list, so slots after it are not looked at.
        if (id == 0) break;
        // number wraps for identifiers below BaseID, but the id >= BaseID test comes first and &&
        // skips the rest. For user tables, id 5 is number 4; for system tables, id 1024 is number
        // 0 and id 5 fails.
        uint32_t number = id - BaseID();
        // An entry must be in range and not repeated, lie at or past kNewFileSize, be a multiple
        // of 256 and end inside the file. The 64-bit sum keeps an address near 4 GiB from
        // wrapping.
        bool valid = id >= BaseID() && number < kTableDirEntries && !seen[number] &&
                     address >= kNewFileSize && address % kTableHeaderSize == 0 &&
                     uint64_t(address) + kTableHeaderSize <= file_size;
        if (!valid) {
            RaiseUdbError(kErrCorruption,
                          "Table directory entry " + std::to_string(i) + " is invalid",
                          kMgrComponent, "TTableHeaderMgr.ReadDirectory");
        }
        seen[number] = true;
        entries_.emplace_back(id, address);
    }
}

void TTableHeaderMgr::WriteDirectory() {
    // The buffer is zero-filled, so the slot after the last entry reads as identifier 0 and ends
    // the list, and the last 192 bytes stay zero.
    uint8_t bytes[kTableDirSize] = {};
    for (size_t i = 0; i < entries_.size(); ++i) {
        PutLE32(bytes + 8 * i, entries_[i].first);
        PutLE32(bytes + 8 * i + 4, entries_[i].second);
    }
    disk_.WriteCustomSize(DirectoryAddress(), kTableDirSize, 0, 0, bytes);
}

uint32_t TTableHeaderMgr::FindAddress(uint32_t table_id) {
    // Reading first means a table added or deleted by another connection is found, or not found,
    // as the file holds it now.
    ReadDirectory();
    for (const auto& [id, address] : entries_)
        if (id == table_id) return address;
    RaiseUdbError(kErrInternal, storemsg::kTableIdNotFound + std::to_string(table_id),
                  kMgrComponent, "TTableHeaderMgr.OpenTable");
}

uint32_t TTableHeaderMgr::AddTable(uint32_t index_count) {
    // The count is checked before the lock is taken, so a bad count changes nothing.
    if (index_count > kTHMaxIndexes) OffsetOutOfRange("TTableHeaderMgr.AddTable");
    THeaderLock lock(disk_, true);
    ReadDirectory();
    // ReadDirectory ran under the lock, so the count includes tables other connections added.
    if (entries_.size() >= kTableDirEntries)
        RaiseUdbError(kErrTableLimit, "", kMgrComponent, "TTableHeaderMgr.AddTable");
    std::bitset<kTableDirEntries> used;
    // ReadDirectory validated every entry, so each entry.first - BaseID() is below 1000 and no bit
    // is out of range.
    for (const auto& entry : entries_) used[entry.first - BaseID()] = true;
    uint32_t number = 0;
    while (used[number]) ++number;
    uint32_t id = BaseID() + number;
    uint8_t zeros[kTableHeaderSize] = {};
    uint32_t address = store_.AllocateNewAddress(kTableHeaderSize, zeros);
    // The directory is written pointing at the new block before the header is filled in; both
    // happen under the same lock.
    entries_.emplace_back(id, address);
    WriteDirectory();
    TTableHeader header(disk_, id, address);
    header.Initialize(index_count);
    header.WriteHeader();
    lock.Release();
    return id;
}

void TTableHeaderMgr::DeleteTable(uint32_t table_id) {
    THeaderLock lock(disk_, true);
    // An unknown identifier raises here, before anything is released or rewritten.
    uint32_t address = FindAddress(table_id);
    store_.ReleaseBlock(address, kTableHeaderSize);
    std::erase_if(entries_, [&](const auto& e) { return e.first == table_id; });
    WriteDirectory();
    // The table's pages are released only after the directory no longer lists it.
    disk_.DeleteOwnedPages(table_id, 0, false);
    lock.Release();
}

TTableHeader* TTableHeaderMgr::OpenTable(uint32_t table_id) {
    // A table already open in this connection is shared without reading the file again.
    if (auto it = open_.find(table_id); it != open_.end()) {
        ++it->second->use_count;
        return it->second.get();
    }
    THeaderLock lock(disk_, false);
    uint32_t address = FindAddress(table_id);
    // Identifiers are reused: pages cached under this one may belong to a table that another
    // connection has deleted since.
    if (disk_.IsShared()) disk_.NotifyPageChange(table_id);
    auto header = std::make_unique<TTableHeader>(disk_, table_id, address);
    // If the block is not this table's header, ReadHeader raises, the unique_ptr frees the new
    // header, and open_ stays unchanged.
    header->ReadHeader();
    lock.Release();
    header->use_count = 1;
    TTableHeader* raw = header.get();
    open_[table_id] = std::move(header);
    return raw;
}

void TTableHeaderMgr::CloseTable(TTableHeader* header) {
    auto it = open_.find(header->TableID());
    // A pointer that open_ does not hold for its table identifier is ignored.
    if (it == open_.end() || it->second.get() != header) return;
    if (--header->use_count > 0) return;
    // The header is taken out of open_ before the write, so a failing write still leaves the table
    // closed and the header freed when owned goes out of scope.
    std::unique_ptr<TTableHeader> owned = std::move(it->second);
    open_.erase(it);
    if (owned->Dirty()) owned->WriteHeader();
}

std::vector<std::pair<uint32_t, uint32_t>> TTableHeaderMgr::Entries() {
    THeaderLock lock(disk_, false);
    ReadDirectory();
    lock.Release();
    // A copy of the directory is returned, read under the lock.
    return entries_;
}

void TTableHeaderMgr::Reload() {
    // Every lookup re-reads the directory anyway, so clearing it here costs nothing.
    entries_.clear();
    for (auto& [id, header] : open_) {
        try {
            // ReadHeader replaces bytes_ and clears dirty_, so header changes made in the
            // rolled-back transaction are lost. A header whose counter moved also drops its cached
            // pages.
            header->ReadHeader();
        } catch (const EUdbDatabaseError&) {
            // The table was added inside the transaction that was rolled back; its header is
            // gone and whoever holds it must close it.
        }
    }
}

}  // namespace pgh
