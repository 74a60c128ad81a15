/*
 * Fixed-size block store on top of TDiskMgr pages. Reads and writes go straight to the disk
 * manager's custom-size calls; a new block is taken from the head of the store's empty-block
 * chain, or else carved from freshly written pages; a released block becomes the new head. The
 * chain head is kept in the global header if a global offset is set, else in the table header,
 * else only in first_empty_, and LoadFirstEmpty and StoreFirstEmpty follow the same order. Global
 * stores hold the header lock from reading the head to storing the new one. Page ownership is
 * checked against map entries built from the table id and usage.
 */
#include "engine/storage/disk_io_interface.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

#include "engine/errors/udb_error.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/storage_messages.h"
#include "engine/storage/table_header.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TDiskIOInterface";

// Whether the file reaches `end`; another connection may have grown it since this one last
// looked, so an end beyond the size known here is checked against the file's current size.
bool WithinFile(TDiskMgr& disk, uint64_t end) {
    return end <= disk.GetFileSize() || end <= disk.CurrentFileSize();
}

[[noreturn]] void Internal(const std::string& detail, const char* operation) {
    RaiseUdbError(kErrInternal, detail, kComponent, operation);
}

}  // namespace

// With page 4096 and block 1000, c = 4096 wastes 96 ≤ 1024 and is returned. With block 3000, c =
// 4096 wastes 1096, so the loop tries 4096 … 36864. 12288 wastes only 288 and wins, giving four
// blocks per group. Zero sizes return page_size unchanged.
uint32_t GetBestPageRequestSize(uint32_t block_size, uint32_t page_size) {
    if (block_size == 0 || page_size == 0) return page_size;
    uint64_t c = (uint64_t(block_size) + page_size - 1) / page_size * page_size;
    if (block_size <= page_size && c % block_size <= page_size / 4) return uint32_t(c);
    uint64_t best = c, best_waste = c % block_size;
    // The strict < keeps the smallest multiple when two remainders tie.
    for (uint64_t m = c; m < 10 * c; m += page_size) {
        if (m % block_size < best_waste) {
            best = m;
            best_waste = m % block_size;
        }
    }
    return uint32_t(best);
}

// Every operation that touches the disk calls this first; without a disk manager or a block size
// it raises an internal error.
void TDiskIOInterface::Open() {
    if (!disk_) Internal(storemsg::kHeaderMapperNotSet, "Open");
    if (block_size_ == 0) Internal(storemsg::kBlockSizeNotSet, "Open");
}

uint32_t TDiskIOInterface::LoadFirstEmpty() {
    if (global_offset_) return disk_->GlobalHdr().GetItem(global_offset_);
    if (header_) return header_->GetItem(header_offset_);
    // With neither header set, the value must have been stored once before; otherwise there is no
    // chain head to return.
    if (!first_empty_valid_)
        Internal(storemsg::kFirstEmptyNotSet, "TDiskIOInterface.AllocateNewAddress");
    return first_empty_;
}

void TDiskIOInterface::StoreFirstEmpty(uint32_t address) {
    if (global_offset_)
        disk_->GlobalHdr().SetItem(global_offset_, address);
    else if (header_)
        header_->SetItem(header_offset_, address);
    // The value is cached even when a header holds it, so ShowStatus reports the latest head.
    first_empty_ = address;
    first_empty_valid_ = true;
}

bool TDiskIOInterface::InStorePages(uint32_t address, uint32_t length) {
    // The map is read under the header lock, so it is current when other connections share it.
    THeaderLock lock(*disk_, false);
    uint16_t expected = MapEntryValue(table_id_, usage_);
    // Only the page of the first byte and the page of the last byte are compared with the expected
    // map entry.
    uint32_t last = address + length - 1;
    bool ok = disk_->MapPageMgr().GetMapEntry(address - address % kPageSize) == expected &&
              disk_->MapPageMgr().GetMapEntry(last - last % kPageSize) == expected;
    lock.Release();
    return ok;
}

// Read and write lengths may be shorter than a block, as header reads are. The address is checked
// only against the reserved start of the file, and a bad one is reported as corruption with the
// address in the message.
void TDiskIOInterface::CheckAccess(uint32_t address, uint32_t length, const char* operation) {
    Open();
    if (length > block_size_) Internal(storemsg::kBlockRequestTooSmall, operation);
    // No block lives in the reserved pages, the directories or the first map page.
    if (address < kNewFileSize)
        RaiseUdbError(kErrCorruption, storemsg::kBlockAddressInvalid + std::to_string(address),
                      kComponent, operation);
}

uint32_t TDiskIOInterface::AllocateNewAddress(uint32_t size, const void* data) {
    Open();
    if (size > block_size_)
        Internal(storemsg::kBlockRequestTooSmall, "TDiskIOInterface.AllocateNewAddress");
    std::optional<THeaderLock> lock;
    if (global_offset_) lock.emplace(*disk_, true);
    // The block as written: the caller's bytes when they fill it, else padded with zeros.
    const uint8_t* block = static_cast<const uint8_t*>(data);
    // A short block, or a null data pointer, is copied into pad_ and zero-filled; with size 0 the
    // new block is all zeros.
    if (size != block_size_ || !data) {
        pad_.assign(block_size_, 0);
        if (size && data) std::memcpy(pad_.data(), data, size);
        block = pad_.data();
    }

    uint32_t address = LoadFirstEmpty();
    auto within = [&](uint64_t end) { return WithinFile(*disk_, end); };
    auto valid = [&](uint32_t a) { return a >= kNewFileSize && within(uint64_t(a) + block_size_); };
    if (address != 0) {
        if (!valid(address))
            Internal(storemsg::kEmptySegmentInvalid, "TDiskIOInterface.AllocateNewAddress");
        uint8_t head[kEmptyBlockHeaderSize];
        // Only the first min(block size, 16) bytes are read; for smaller blocks the rest of head
        // stays zero.
        uint32_t head_size = std::min(block_size_, kEmptyBlockHeaderSize);
        std::memset(head, 0, sizeof head);
        disk_->ReadCustomSize(address, head_size, table_id_, access_flags_, head);
        uint32_t next = GetLE32(head + kEmptyBlockNextOffset);
        uint32_t run = GetLE32(head + kEmptyBlockRunOffset);
        bool zero_start = std::all_of(head, head + 8, [](uint8_t b) { return b == 0; });
        // The head must look like an empty block: eight zero bytes, a run of at least one, a next
        // link inside the file, the whole run inside the file, and a page owned by this store.
        // Otherwise the chain is treated as broken.
        if (!zero_start || run == 0 || (next != 0 && !valid(next)) ||
            !within(uint64_t(address) + uint64_t(run) * block_size_) ||
            !InStorePages(address, block_size_)) {
            Internal(storemsg::kEmptySegmentInvalid, "TDiskIOInterface.AllocateNewAddress");
        }
        uint32_t new_first = next;
        // Splitting a run: head A with run 3 and next N becomes A + block size with run 2 and next
        // N, and A is handed out. With run 1, the head simply moves to N.
        if (run > 1) {
            new_first = address + block_size_;
            uint8_t follow[kEmptyBlockHeaderSize] = {};
            PutLE32(follow + kEmptyBlockNextOffset, next);
            PutLE32(follow + kEmptyBlockRunOffset, run - 1);
            disk_->WriteCustomSize(new_first, head_size, table_id_, access_flags_, follow);
        }
        disk_->WriteCustomSize(address, block_size_, table_id_, access_flags_, block);
        StoreFirstEmpty(new_first);
    } else if (block_size_ == kPageSize) {
        address = disk_->WriteNewPages(table_id_, access_flags_, block, 1, usage_);
    } else {
        uint32_t group = GetBestPageRequestSize(block_size_, kPageSize);
        uint32_t per_group = group / block_size_;
        std::vector<uint8_t> pages(group, 0);
        std::memcpy(pages.data(), block, block_size_);
        // For 3000-byte blocks in a 12288-byte group, the first block holds the data and the block
        // at offset 3000 gets run 3, with its next link zero from the zeroed buffer. Blocks under
        // 16 bytes have no room for a run, so the head is set to 0.
        if (per_group > 1 && block_size_ >= kEmptyBlockHeaderSize)
            PutLE32(pages.data() + block_size_ + kEmptyBlockRunOffset, per_group - 1);
        address =
            disk_->WriteNewPages(table_id_, access_flags_, pages.data(), group / kPageSize, usage_);
        StoreFirstEmpty(
            per_group > 1 && block_size_ >= kEmptyBlockHeaderSize ? address + block_size_ : 0);
    }
    if (lock) lock->Release();
    return address;
}

void TDiskIOInterface::ReleaseBlock(uint32_t address, uint32_t size) {
    Open();
    // Whole, page-aligned pages go back to the disk manager instead of the chain.
    if (size >= kPageSize && address % kPageSize == 0 && size % kPageSize == 0) {
        disk_->ReleasePages(address, size / kPageSize);
        return;
    }
    // Size is rounded up to whole blocks, and 0 counts as one: size 2500 with 1000-byte blocks
    // releases three blocks as one run.
    uint32_t count = size == 0 ? 1 : (size + block_size_ - 1) / block_size_;
    if (address < kNewFileSize ||
        !WithinFile(*disk_, uint64_t(address) + uint64_t(count) * block_size_)) {
        RaiseUdbError(kErrCorruption, storemsg::kBlockAddressInvalid + std::to_string(address),
                      kComponent, "TDiskIOInterface.ReleaseBlock");
    }
    std::optional<THeaderLock> lock;
    if (global_offset_) lock.emplace(*disk_, true);
    if (!InStorePages(address, count * block_size_))
        RaiseUdbError(kErrCorruption, storemsg::kBlockAddressInvalid + std::to_string(address),
                      kComponent, "TDiskIOInterface.ReleaseBlock");
    uint32_t old_first = LoadFirstEmpty();
    // Releasing the current head again would link it to itself, so that is raised as an internal
    // error.
    if (old_first == address)
        Internal(storemsg::kEmptySegmentInvalid, "TDiskIOInterface.ReleaseBlock");
    std::vector<uint8_t> blocks(size_t(count) * block_size_, 0);
    // The released run is rewritten as zeros, with a link to the old head and its length; blocks
    // under 16 bytes get zeros only.
    if (block_size_ >= kEmptyBlockHeaderSize) {
        PutLE32(blocks.data() + kEmptyBlockNextOffset, old_first);
        PutLE32(blocks.data() + kEmptyBlockRunOffset, count);
    }
    disk_->WriteCustomSize(address, uint32_t(blocks.size()), table_id_, access_flags_,
                           blocks.data());
    StoreFirstEmpty(address);
    if (lock) lock->Release();
}

void TDiskIOInterface::ReadBlock(uint32_t address, uint32_t size, void* buffer) {
    CheckAccess(address, size, "TDiskIOInterface.ReadBlock");
    disk_->ReadCustomSize(address, size, table_id_, access_flags_, buffer);
}

void TDiskIOInterface::ReadBlockHeader(uint32_t address, uint32_t length, void* buffer) {
    ReadBlock(address, length, buffer);
}

void TDiskIOInterface::WriteBlock(uint32_t address, uint32_t size, const void* data) {
    CheckAccess(address, size, "TDiskIOInterface.WriteBlock");
    disk_->WriteCustomSize(address, size, table_id_, access_flags_, data);
}

void TDiskIOInterface::WriteBlockHeader(uint32_t address, uint32_t length, const void* data) {
    WriteBlock(address, length, data);
}

void TDiskIOInterface::ReadBlockByRef(uint32_t address, std::vector<uint8_t>& block) {
    // The vector is resized to a full block before the read, whatever its earlier size.
    block.resize(block_size_);
    ReadBlock(address, block_size_, block.data());
}

void TDiskIOInterface::WriteBlockByRef(uint32_t address, const std::vector<uint8_t>& block) {
    // Writes at most one block; a shorter vector writes only its own length.
    WriteBlock(address, uint32_t(std::min<size_t>(block.size(), block_size_)), block.data());
}

void TDiskIOInterface::Empty() {
    Open();
    disk_->DeleteOwnedPages(table_id_, usage_, true);
    // A global chain is shared with other tables' blocks and is left alone.
    if (!global_offset_) StoreFirstEmpty(0);
}

void TDiskIOInterface::ListBlocks(std::vector<uint32_t>& list) {
    Open();
    list = disk_->ListAllocatedFixedBlocks(table_id_, usage_, block_size_);
}

// Unlike CheckAccess, this raises nothing. It checks the whole block lies within the file, and
// ownership only of the page holding the block's first byte.
bool TDiskIOInterface::CheckBlockAddressValid(uint32_t address) {
    if (!disk_ || block_size_ == 0 || address < kNewFileSize ||
        !WithinFile(*disk_, uint64_t(address) + block_size_)) {
        return false;
    }
    return CheckPageValid(address - address % kPageSize);
}

bool TDiskIOInterface::CheckPageValid(uint32_t address) {
    if (!disk_ || address % kPageSize != 0 || address < kNewFileSize ||
        !WithinFile(*disk_, uint64_t(address) + kPageSize)) {
        return false;
    }
    return disk_->MapPageMgr().GetMapEntry(address) == MapEntryValue(table_id_, usage_);
}

void TDiskIOInterface::NotifyPageChange(uint32_t table) {
    if (disk_) disk_->NotifyPageChange(table);
}

std::string TDiskIOInterface::ShowBlocks() {
    std::vector<uint32_t> blocks;
    ListBlocks(blocks);
    std::ostringstream out;
    // One address per line, each ending in CRLF.
    for (uint32_t b : blocks) out << b << "\r\n";
    return out.str();
}

std::string TDiskIOInterface::ShowStatus() {
    std::ostringstream out;
    out << "Table " << table_id_ << " usage " << usage_ << " block size " << block_size_
        << " access flags " << access_flags_ << " first empty " << first_empty_
        << (global_offset_ ? " (global header offset " + std::to_string(global_offset_) + ")"
                           : std::string());
    return out.str();
}

}  // namespace pgh
