/*
 * Holds pages in an unnamed private file, one per 4096-byte slot, with a map from address to slot
 * kept in memory. PutMany writes pages, grouping consecutive new slots into one vectored write,
 * and records each address's slot, owner and flags. ReadMany reads pages back, grouping addresses
 * whose slots follow one another. Erased or replaced copies return their slots to a free list;
 * Clear forgets everything and truncates the file, which is opened on the first write.
 */
#include "engine/storage/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "engine/errors/io_messages.h"
#include "engine/errors/udb_error.h"
#include "engine/storage/storage_layout.h"
#include "engine/storage/storage_messages.h"
#include "platform/files/paths.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TSpillFile";

// An unnamed file in folder, readable by this user only; -1 when none can be made there.
int OpenUnnamed(const std::string& folder) {
    if (folder.empty()) return -1;
    // O_TMPFILE on a folder path makes a file with no directory entry; mode 0600 limits it to this
    // user.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without O_TMPFILE: a fresh name, removed at once.
    std::string name = folder + "/.pgh-spill-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // Unlinking at once leaves the descriptor as the only reference, so the file vanishes when it
    // is closed.
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

}  // namespace

void TSpillFile::OpenFile() {
    int fd = OpenUnnamed(folder_);
    // The private temporary folder is used only when the database's folder yields no file.
    if (fd < 0) fd = OpenUnnamed(PrivateTempDir());
    if (fd < 0)
        RaiseUdbError(kErrDiskIO, storemsg::kSpillFileNotMade, kComponent, "TSpillFile.Put");
    io_ = std::make_unique<TPosixFileIO>(fd);
}

const TSpillFile::TEntry* TSpillFile::Find(uint32_t address) const {
    auto it = entries_.find(address);
    return it == entries_.end() ? nullptr : &it->second;
}

uint32_t TSpillFile::NewSlot() {
    // With no freed slot, the file grows by one slot.
    if (free_slots_.empty()) return slot_count_++;
    uint32_t slot = free_slots_.back();
    free_slots_.pop_back();
    return slot;
}

void TSpillFile::Put(uint32_t address, uint32_t owner, uint32_t flags, const uint8_t* page) {
    PutMany(&address, &owner, &flags, &page, 1);
}

void TSpillFile::PutMany(const uint32_t* addresses, const uint32_t* owners, const uint32_t* flags,
                         const uint8_t* const* pages, size_t count) {
    if (!io_) OpenFile();
    std::array<const uint8_t*, IUdbFileIO::kMaxPieces> run;
    for (size_t i = 0; i < count;) {
        // Consecutive new slots take one write.
        const bool fresh = free_slots_.empty();
        const uint32_t first = NewSlot();
        size_t n = 1;
        run[0] = pages[i];
        while (fresh && i + n < count && n < run.size()) {
            run[n] = pages[i + n];
            ++n;
            // Claims the slot directly instead of through NewSlot: with slot_count_ 5 and three
            // pages, first is 5, slot_count_ ends at 8, and one 12288-byte write goes to offset
            // 20480.
            ++slot_count_;
        }
        const long want = long(n * kPageSize);
        if (io_->WritePiecesAt(uint64_t(first) * kPageSize, run.data(), n, kPageSize) != want) {
            // This run's slots go to the free list; pages from earlier runs stay recorded.
            for (size_t k = 0; k < n; ++k) free_slots_.push_back(first + uint32_t(k));
            RaiseUdbError(kErrDiskIO, iomsg::kWriteIncomplete, kComponent, "TSpillFile.Put");
        }
        for (size_t k = 0; k < n; ++k) {
            auto [it, added] = entries_.try_emplace(addresses[i + k]);
            // An address spilled before keeps only its newest copy, and the old slot is freed.
            if (!added) free_slots_.push_back(it->second.slot);
            it->second = {first + uint32_t(k), owners[i + k], flags[i + k]};
        }
        i += n;
    }
}

void TSpillFile::Read(const TEntry& entry, uint8_t* page) {
    if (!io_ || io_->ReadAt(uint64_t(entry.slot) * kPageSize, page, kPageSize) != long(kPageSize))
        RaiseUdbError(kErrDiskIO, iomsg::kReadIncomplete, kComponent, "TSpillFile.Read");
}

void TSpillFile::ReadMany(const uint32_t* addresses, uint8_t* const* pages, size_t count) {
    std::array<uint32_t, IUdbFileIO::kMaxPieces> slots;
    for (size_t i = 0; i < count;) {
        // A commit reads the pages in address order, and spills wrote them so: their slots
        // mostly follow one another.
        size_t n = 0;
        for (; i + n < count && n < slots.size(); ++n) {
            const TEntry* entry = Find(addresses[i + n]);
            if (!entry)
                RaiseUdbError(kErrDiskIO, iomsg::kReadIncomplete, kComponent, "TSpillFile.Read");
            slots[n] = entry->slot;
            // The page that breaks the run is not counted, so the next pass starts its own run
            // with it.
            if (n > 0 && slots[n] != slots[0] + n) break;
        }
        if (!io_ || io_->ReadPiecesAt(uint64_t(slots[0]) * kPageSize, pages + i, n, kPageSize) !=
                        long(n * kPageSize))
            RaiseUdbError(kErrDiskIO, iomsg::kReadIncomplete, kComponent, "TSpillFile.Read");
        i += n;
    }
}

void TSpillFile::Erase(uint32_t address) {
    auto it = entries_.find(address);
    // Erasing an address that was never spilled does nothing.
    if (it == entries_.end()) return;
    free_slots_.push_back(it->second.slot);
    entries_.erase(it);
}

std::vector<uint32_t> TSpillFile::Addresses() const {
    std::vector<uint32_t> out;
    out.reserve(entries_.size());
    for (const auto& [address, entry] : entries_) out.push_back(address);
    // The map is unordered, so the addresses are sorted here.
    std::sort(out.begin(), out.end());
    return out;
}

void TSpillFile::Clear() {
    entries_.clear();
    free_slots_.clear();
    slot_count_ = 0;
    // The descriptor stays open and the file is cut to zero bytes, so slots start again from 0; a
    // failed cut is ignored.
    if (io_) (void)io_->Truncate(0);
}

}  // namespace pgh
