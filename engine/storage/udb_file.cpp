/*
 * Reads and writes a database file through two page caches and a spill file, and commits a
 * transaction's changes through a rollback journal. Outside a transaction, writes go straight to
 * the file. After StartTransaction, cached writes go dirty into page_cache_, uncached writes go
 * into trans_cache_, and dirty pages over the budget move to spill_; a page is kept in one of
 * these places at most. Commit gathers all three, journals the old bytes, writes and syncs the new
 * ones, then deletes the journal; Rollback drops them. virtual_size_ is the end of file this
 * connection sees and physical_size_ the end on disk; the first runs ahead while a transaction
 * appends. Enciphered pages are plain in memory and pass through the cipher on their way to and
 * from the file.
 */
#include "engine/storage/udb_file.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/errors/io_messages.h"
#include "engine/errors/udb_error.h"
#include "engine/storage/db_definition.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/storage_messages.h"
#include "platform/files/shared_open.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TUdbFile";
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;  // addresses are 32-bit

// Rounds down to a page boundary: an address of 2*kPageSize + 10 gives 2*kPageSize.
uint32_t PageOf(uint64_t address) {
    return uint32_t(address - address % kPageSize);
}

// A bare file name has an empty parent, so its spill file goes to the current folder.
std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

}  // namespace

// This is the one wrapper for the whole process, set by SetProcessIOWrapper; a file's own wrapper_
// takes precedence in Wrapper().
TUdbFile::TIOWrapper& TUdbFile::ProcessWrapper() {
    static TIOWrapper wrapper;
    return wrapper;
}

void TUdbFile::SetProcessIOWrapper(TIOWrapper wrapper) {
    ProcessWrapper() = std::move(wrapper);
}

const TUdbFile::TIOWrapper& TUdbFile::Wrapper() const {
    return wrapper_ ? wrapper_ : ProcessWrapper();
}

// The target is created or truncated, and only the process-wide wrapper is applied to it.
std::unique_ptr<IUdbFileIO> TUdbFile::CreateCopyTarget(const std::string& target) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) RaiseUdbError(kErrFileCopyFailed, target, kComponent, "TUdbFile.CopyUdbFile");
    std::unique_ptr<IUdbFileIO> io = std::make_unique<TPosixFileIO>(fd);
    return ProcessWrapper() ? ProcessWrapper()(std::move(io)) : std::move(io);
}

void TUdbFile::SyncCopy(IUdbFileIO& copy, const std::string& target) {
    if (!copy.Sync()) RaiseUdbError(kErrFileCopyFailed, target, kComponent, "TUdbFile.CopyUdbFile");
    SyncFolderOf(target);
}

// Copies in chunks of 64 pages. A short read or write on any chunk fails the copy with
// kErrFileCopyFailed naming the target.
void TUdbFile::CopyFileDurably(const std::string& source, const std::string& target) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) RaiseUdbError(kErrFileCopyFailed, source, kComponent, "TUdbFile.CopyUdbFile");
    TPosixFileIO from(in);
    const int64_t size = from.Size();
    if (size < 0) RaiseUdbError(kErrFileCopyFailed, source, kComponent, "TUdbFile.CopyUdbFile");
    std::unique_ptr<IUdbFileIO> to = CreateCopyTarget(target);
    std::vector<uint8_t> buffer(64 * kPageSize);
    for (uint64_t pos = 0; pos < uint64_t(size); pos += buffer.size()) {
        // For a file of 100 pages plus 10 bytes, the chunks cover 64 pages, then 36 pages plus 10
        // bytes.
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), uint64_t(size) - pos));
        if (from.ReadAt(pos, buffer.data(), n) != long(n) ||
            to->WriteAt(pos, buffer.data(), n) != long(n))
            RaiseUdbError(kErrFileCopyFailed, target, kComponent, "TUdbFile.CopyUdbFile");
    }
    SyncCopy(*to, target);
}

TUdbFile::~TUdbFile() {
    // A transaction still open when the file goes away is dropped, as a rollback would.
    io_.reset();
}

void TUdbFile::CreateUdbFile(const std::string& path) {
    // An open file is closed first, which drops its caches and any transaction still open.
    if (io_) CloseUdbFile();
    // Opened without sharing and only then emptied, so a database another connection has open
    // is refused instead of being cut off under it.
    SharedFile file = OpenShared(path, O_RDWR | O_CREAT, ShareMode::kExclusive);
    // A failure of either the open or the truncation raises kErrCannotCreateFile naming the path.
    if (!file.IsOpen() || ::ftruncate(file.fd(), 0) != 0)
        RaiseUdbError(kErrCannotCreateFile, path, kComponent, "TUdbFile.CreateUdbFile");
    // A journal left by the file this one replaces must never be applied to it.
    if (!TJournalReader(path).Remove())
        RaiseUdbError(kErrCannotCreateFile, JournalPath(path), kComponent,
                      "TUdbFile.CreateUdbFile");
    std::unique_ptr<IUdbFileIO> io = std::make_unique<TSharedFileIO>(std::move(file));
    io_ = Wrapper() ? Wrapper()(std::move(io)) : std::move(io);
    path_ = path;
    read_only_ = false;
    // The new file is empty, so both sizes start at zero without asking the disk.
    physical_size_ = virtual_size_ = 0;
    spill_.SetFolder(FolderOf(path));
}

void TUdbFile::OpenUdbFile(const std::string& path, bool read_only, bool exclusive) {
    if (io_) CloseUdbFile();
    OpenError error = OpenError::kNone;
    SharedFile file = OpenShared(path, read_only ? O_RDONLY : O_RDWR,
                                 exclusive ? ShareMode::kExclusive : ShareMode::kShareAll, &error);
    if (!file.IsOpen()) {
        // A refused share is reported with the EBUSY text; any other failure is reported with
        // errno's text.
        std::string text =
            error == OpenError::kSharingViolation ? std::strerror(EBUSY) : std::strerror(errno);
        RaiseUdbError(kErrCannotOpenFile, iomsg::kOpenFailed + text, kComponent,
                      "TUdbFile.OpenUdbFile");
    }
    std::unique_ptr<IUdbFileIO> io = std::make_unique<TSharedFileIO>(std::move(file));
    io_ = Wrapper() ? Wrapper()(std::move(io)) : std::move(io);
    path_ = path;
    read_only_ = read_only;
    spill_.SetFolder(FolderOf(path));
    // If the size cannot be read or is over the limit, io_ is dropped again, so a failed open
    // leaves no open file.
    try {
        RefreshFileSize();
    } catch (...) {
        io_.reset();
        throw;
    }
}

void TUdbFile::CloseUdbFile() {
    // The caches are cleared before io_ goes away; an open transaction is dropped without writing
    // anything.
    page_cache_.Clear();
    trans_cache_.Clear();
    spill_.Clear();
    in_transaction_ = false;
    write_refusal_.reset();
    io_.reset();
    physical_size_ = virtual_size_ = 0;
}

void TUdbFile::RefreshFileSize() {
    int64_t size = io_->Size();
    if (size < 0)
        RaiseUdbError(kErrInternal, storemsg::kFileSizeUnknown, kComponent, "TUdbFile.FileSize");
    if (uint64_t(size) > kMaxFileSize)
        RaiseUdbError(kErrFileSizeLimit, "", kComponent, "TUdbFile.FileSize");
    // While a transaction has appended, virtual_size_ is ahead of the disk and is kept; otherwise
    // it follows the disk and picks up growth by other connections. With 40 pages on disk and 2
    // appended, virtual_size_ stays at 42 pages after a refresh.
    bool appended_in_transaction = in_transaction_ && virtual_size_ != physical_size_;
    physical_size_ = uint32_t(size);
    if (!appended_in_transaction) virtual_size_ = physical_size_;
}

void TUdbFile::SetCacheSize(size_t pages) {
    // The same clamped capacity is given to both caches.
    pages = std::clamp(pages, kMinCachePages, kMaxCachePages);
    page_cache_.SetCapacity(pages);
    trans_cache_.SetCapacity(pages);
}

void TUdbFile::SetDirtyPageBudget(size_t pages) {
    // Lowering the budget spills at once if a transaction is already over it.
    dirty_budget_ = std::max(pages, kMinDirtyBudgetPages);
    SpillOverBudget();
}

void TUdbFile::SpillOverBudget() {
    const size_t budget = DirtyBudget();
    // Outside a transaction no cached page stays dirty, so nothing is spilled.
    if (!in_transaction_ || page_cache_.DirtyCount() <= budget) return;
    // Down to three quarters of the budget, so spills come in batches.
    std::vector<TCacheMgr::TCachedPage*> victims =
        page_cache_.OldestDirty(page_cache_.DirtyCount() - budget * 3 / 4);
    // In address order, so a commit reads the spill file mostly forwards.
    std::sort(victims.begin(), victims.end(),
              [](const auto* a, const auto* b) { return a->address < b->address; });
    // Up to kMaxPieces pages go to the spill file in each PutMany call.
    constexpr size_t kBatch = IUdbFileIO::kMaxPieces;
    std::array<uint32_t, kBatch> addresses, owners, flags;
    std::array<const uint8_t*, kBatch> data;
    // The buffer is allocated once, and only when a batch holds an enciphered page.
    std::vector<uint8_t> enciphered;
    for (size_t i = 0; i < victims.size(); i += kBatch) {
        const size_t count = std::min(kBatch, victims.size() - i);
        for (size_t k = 0; k < count; ++k) {
            TCacheMgr::TCachedPage& page = *victims[i + k];
            addresses[k] = page.address;
            owners[k] = page.owner;
            flags[k] = page.flags;
            data[k] = page.data.data();
            if (Enciphered(page.flags)) {
                // Kept as the database file would hold it.
                if (enciphered.empty()) enciphered.resize(kBatch * kPageSize);
                uint8_t* copy = enciphered.data() + k * kPageSize;
                std::memcpy(copy, page.data.data(), kPageSize);
                Cipher().Encipher(page.flags, page.owner, copy);
                data[k] = copy;
            }
        }
        spill_.PutMany(addresses.data(), owners.data(), flags.data(), data.data(), count);
        // Pages are erased only after PutMany returns, so a failed spill leaves them dirty in the
        // cache.
        for (size_t k = 0; k < count; ++k) page_cache_.Erase(addresses[k]);
    }
}

bool TUdbFile::ReadSpilled(uint32_t page_address, uint8_t* page, uint32_t* owner, uint32_t* flags) {
    // Find is skipped when the spill file holds nothing.
    const TSpillFile::TEntry* entry = spill_.Empty() ? nullptr : spill_.Find(page_address);
    if (!entry) return false;
    spill_.Read(*entry, page);
    // The spill file holds enciphered pages as the database file would; they are deciphered here,
    // so callers always get plain bytes.
    if (Enciphered(entry->flags)) Cipher().Decipher(entry->flags, entry->owner, page);
    if (owner) *owner = entry->owner;
    if (flags) *flags = entry->flags;
    return true;
}

void TUdbFile::CheckWritable(const char* operation) const {
    // While write_refusal_ is set, every write path raises kErrReadOnly with its text as the
    // detail.
    if (write_refusal_) RaiseUdbError(kErrReadOnly, *write_refusal_, kComponent, operation);
}

void TUdbFile::CheckRange(uint32_t address, uint32_t length, bool for_write) {
    if (for_write) CheckWritable("TUdbFile.SeekAndWriteUdbFile");
    uint64_t end = uint64_t(address) + length;
    // A range past the known end re-reads the size first, since another connection may have grown
    // the file. A 100-byte read at 8150 with virtual_size_ 8192 ends at 8250; if the disk still
    // holds 8192 bytes, it fails as incomplete.
    if (end > virtual_size_) RefreshFileSize();
    if (end > virtual_size_) {
        RaiseUdbError(kErrDiskIO, for_write ? iomsg::kWriteIncomplete : iomsg::kReadIncomplete,
                      kComponent,
                      for_write ? "TUdbFile.SeekAndWriteUdbFile" : "TUdbFile.SeekAndReadUdbFile");
    }
}

void TUdbFile::ReadRaw(uint64_t address, uint32_t length, void* buffer) {
    long n = io_->ReadAt(address, buffer, length);
    if (n != long(length)) {
        RaiseUdbError(kErrDiskIO, iomsg::kReadIncomplete, kComponent,
                      "TUdbFile.SeekAndReadUdbFile");
    }
}

void TUdbFile::WriteRaw(uint64_t address, uint32_t length, const void* data) {
    long n = io_->WriteAt(address, data, length);
    if (n != long(length)) {
        RaiseUdbError(kErrDiskIO, iomsg::kWriteIncomplete, kComponent,
                      "TUdbFile.SeekAndWriteUdbFile");
    }
    // physical_size_ grows with writes that extend the file; virtual_size_ is left to the caller.
    if (address + length > physical_size_) physical_size_ = uint32_t(address + length);
}

void TUdbFile::SetPageCipher(std::unique_ptr<IPageCipher> cipher) {
    // A cipher can only be set while no file is open.
    if (io_)
        RaiseUdbError(kErrInternal, storemsg::kCryptKeyOnOpenFile, kComponent,
                      "TUdbFile.SetPageCipher");
    cipher_ = std::move(cipher);
}

void TUdbFile::ChangePageCipher(std::unique_ptr<IPageCipher> cipher) {
    if (!io_) {
        SetPageCipher(std::move(cipher));
        return;
    }
    // Refused inside a transaction. Outside one, dropping the clean cached pages is enough, since
    // they are re-read and deciphered with the new cipher.
    if (in_transaction_)
        RaiseUdbError(kErrInternal, storemsg::kCryptKeyOnOpenFile, kComponent,
                      "TUdbFile.ChangePageCipher");
    page_cache_.Clear();  // outside a transaction every cached page is clean
    cipher_ = std::move(cipher);
}

IPageCipher& TUdbFile::Cipher() {
    // Raises when no cipher is set; callers call it early to fail before changing any state.
    if (!cipher_)
        RaiseUdbError(kErrInternal, storemsg::kCryptKeyNotSet, kComponent, "TUdbFile.Cipher");
    return *cipher_;
}

void TUdbFile::WriteEncipheredPage(const TCacheMgr::TCachedPage& page) {
    // The page is enciphered in a copy, so the cached page stays plain.
    std::array<uint8_t, kPageSize> buffer = page.data;
    Cipher().Encipher(page.flags, page.owner, buffer.data());
    WriteRaw(page.address, kPageSize, buffer.data());
}

// Puts the page into cache. Unless the caller overwrites it entirely, its bytes come from the
// other cache (which then gives it up, so a page has one dirty copy at most) or from the file.
TCacheMgr::TCachedPage* TUdbFile::LoadPage(TCacheMgr& cache, uint32_t page_address, uint32_t owner,
                                           uint32_t flags, bool whole_page_written) {
    // For the page cache the other cache is the transaction cache, and the other way round.
    TCacheMgr& other = &cache == &page_cache_ ? trans_cache_ : page_cache_;
    TCacheMgr::TCachedPage* from_other = other.Peek(page_address);
    const bool spilled = !from_other && !spill_.Empty() && spill_.Find(page_address);
    if (Enciphered(flags)) Cipher();  // fail before anything changes
    // Bytes that are about to be overwritten whole need no zeros first.
    const bool filled =
        from_other || spilled || whole_page_written ||
        (page_address < physical_size_ && physical_size_ - page_address >= kPageSize);
    TCacheMgr::TCachedPage* page = cache.Insert(page_address, owner, flags, !filled);
    if (from_other) {
        page->data = from_other->data;
        // The dirty state moves with the bytes, so there is still only one dirty copy.
        if (from_other->dirty) cache.MarkDirty(page);
        other.Erase(page_address);
    } else if (spilled) {
        // The transaction's own copy comes back into memory; the spill file gives it up.
        try {
            ReadSpilled(page_address, page->data.data(), nullptr, nullptr);
        } catch (...) {
            cache.Erase(page_address);
            throw;
        }
        cache.MarkDirty(page);
        spill_.Erase(page_address);
    } else if (!whole_page_written && page_address < physical_size_) {
        // Only the bytes on disk are read; the rest of a page at the end of file keeps its zeros.
        uint32_t available = std::min<uint32_t>(kPageSize, physical_size_ - page_address);
        try {
            ReadRaw(page_address, available, page->data.data());
            if (Enciphered(flags)) cipher_->Decipher(flags, owner, page->data.data());
        } catch (...) {
            // A failed read or decipher takes the page out again, so no half-filled page stays
            // cached.
            cache.Erase(page_address);
            throw;
        }
    }
    return page;
}

void TUdbFile::SeekAndReadUdbFile(uint32_t address, uint32_t length, uint32_t owner, uint32_t flags,
                                  void* buffer) {
    // Uncached reads go through ReadThroughUdbFile, which also sees the transaction cache and the
    // spill file.
    if (!(flags & kAccessCached)) {
        ReadThroughUdbFile(address, length, buffer);
        return;
    }
    CheckRange(address, length, false);
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t pos = address, end = uint64_t(address) + length;
    while (pos < end) {
        uint32_t page_address = PageOf(pos);
        uint32_t in_page = uint32_t(pos - page_address);
        uint32_t n = uint32_t(std::min<uint64_t>(kPageSize - in_page, end - pos));
        TCacheMgr::TCachedPage* page = page_cache_.Find(page_address, owner);
        if (!page) {
            // On a miss, the following pages that are also missing, up to the request's last page,
            // are read in one call; a run of one falls back to LoadPage.
            uint32_t run = MissingRun(page_address, PageOf(end - 1));
            page = run > 1 ? LoadRun(page_address, run, owner, flags)
                           : LoadPage(page_cache_, page_address, owner, flags, false);
        }
        std::memcpy(out, page->data.data() + in_page, n);
        out += n;
        pos += n;
    }
}

// Counts the pages from first that can be read from disk together. The run stops at the limit, at
// the end of the disk, at a page held by the transaction cache or the spill file (whose bytes are
// newer than the disk), or at a page the page cache already holds. The limit is the smaller of
// kMaxPieces and a quarter of the cache capacity, but at least 1. With a capacity of 20, a 10-page
// miss reads at most 5 pages per call.
uint32_t TUdbFile::MissingRun(uint32_t first, uint32_t last) {
    const uint32_t limit =
        uint32_t(std::min(IUdbFileIO::kMaxPieces, std::max<size_t>(1, page_cache_.Capacity() / 4)));
    uint32_t run = 0;
    for (uint64_t address = first; address <= last && run < limit; address += kPageSize, ++run) {
        if (address + kPageSize > physical_size_ || trans_cache_.Peek(uint32_t(address)) ||
            (!spill_.Empty() && spill_.Find(uint32_t(address))))
            break;
        // The first page is known to be missing from the page cache; a later cached page ends the
        // run, so its bytes are not overwritten from disk.
        if (address != first && page_cache_.Peek(uint32_t(address))) break;
    }
    return run;
}

TCacheMgr::TCachedPage* TUdbFile::LoadRun(uint32_t first, uint32_t count, uint32_t owner,
                                          uint32_t flags) {
    if (Enciphered(flags)) Cipher();  // fail before anything changes
    std::array<TCacheMgr::TCachedPage*, IUdbFileIO::kMaxPieces> pages;
    std::array<uint8_t*, IUdbFileIO::kMaxPieces> buffers;
    for (uint32_t i = 0; i < count; ++i) {
        // Pages are inserted without zeroing, since the read fills each one whole.
        pages[i] = page_cache_.Insert(first + i * kPageSize, owner, flags, false);
        buffers[i] = pages[i]->data.data();
    }
    long n = io_->ReadPiecesAt(first, buffers.data(), count, kPageSize);
    if (n != long(count) * long(kPageSize)) {
        // On a short read every page of the run is removed, not just the unfilled ones.
        for (uint32_t i = 0; i < count; ++i) page_cache_.Erase(first + i * kPageSize);
        RaiseUdbError(kErrDiskIO, iomsg::kReadIncomplete, kComponent,
                      "TUdbFile.SeekAndReadUdbFile");
    }
    if (Enciphered(flags))
        for (uint32_t i = 0; i < count; ++i) cipher_->Decipher(flags, owner, buffers[i]);
    // Only the first page is returned; the caller's loop finds the others with Find.
    return pages[0];
}

void TUdbFile::SeekAndWriteUdbFile(uint32_t address, uint32_t length, uint32_t owner,
                                   uint32_t flags, const void* data) {
    if (!(flags & kAccessCached)) {
        WriteThroughUdbFile(address, length, data);
        return;
    }
    CheckRange(address, length, true);
    auto* in = static_cast<const uint8_t*>(data);
    uint64_t pos = address, end = uint64_t(address) + length;
    while (pos < end) {
        uint32_t page_address = PageOf(pos);
        uint32_t in_page = uint32_t(pos - page_address);
        uint32_t n = uint32_t(std::min<uint64_t>(kPageSize - in_page, end - pos));
        TCacheMgr::TCachedPage* page = page_cache_.Find(page_address, owner);
        // A page that is overwritten whole is not read from the file first.
        if (!page) page = LoadPage(page_cache_, page_address, owner, flags, n == kPageSize);
        // The latest write sets the page's flags, and so whether it is enciphered on its way to
        // the file.
        page->flags = flags;
        std::memcpy(page->data.data() + in_page, in, n);
        // Inside a transaction the page only becomes dirty; the file is written at commit, or the
        // page goes to the spill file.
        if (in_transaction_) {
            page_cache_.MarkDirty(page);
        } else {
            try {
                // Outside a transaction an enciphered page is written whole, because the cipher
                // works on whole pages; a plain page writes just the changed bytes.
                if (Enciphered(flags))
                    WriteEncipheredPage(*page);
                else
                    WriteRaw(pos, n, in);
            } catch (...) {
                page_cache_.Erase(page_address);  // the cache must not run ahead of the file
                throw;
            }
        }
        in += n;
        pos += n;
    }
    SpillOverBudget();
}

void TUdbFile::ReadThroughUdbFile(uint32_t address, uint32_t length, void* buffer) {
    CheckRange(address, length, false);
    if (!in_transaction_) {
        ReadRaw(address, length, buffer);
        return;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t pos = address, end = uint64_t(address) + length;
    while (pos < end) {
        uint32_t page_address = PageOf(pos);
        uint32_t in_page = uint32_t(pos - page_address);
        uint32_t n = uint32_t(std::min<uint64_t>(kPageSize - in_page, end - pos));
        // The transaction cache comes first; a page-cache copy counts only if it is dirty, since a
        // clean copy may be older than the file.
        TCacheMgr::TCachedPage* page = trans_cache_.Peek(page_address);
        if (!page) {
            page = page_cache_.Peek(page_address);
            if (page && !page->dirty) page = nullptr;
        }
        std::array<uint8_t, kPageSize> spilled;
        if (!page && ReadSpilled(page_address, spilled.data(), nullptr, nullptr)) {
            std::memcpy(out, spilled.data() + in_page, n);
        } else if (page && page->partial) {
            // The bytes this transaction did not write are read from the file as it is now.
            std::array<uint8_t, kPageSize> file{};
            // OverlayWritten lays this transaction's written ranges over the file's current bytes.
            ReadFilePage(page_address, file.data());
            page->OverlayWritten(file.data());
            std::memcpy(out, file.data() + in_page, n);
        } else if (page) {
            std::memcpy(out, page->data.data() + in_page, n);
        } else if (pos + n <= physical_size_) {
            ReadRaw(pos, n, out);
        } else {
            // Inside the virtual end of file but not yet on disk: an appended page not held
            // by either cache reads as zeros.
            uint32_t on_disk = pos < physical_size_ ? uint32_t(physical_size_ - pos) : 0;
            if (on_disk) ReadRaw(pos, on_disk, out);
            std::memset(out + on_disk, 0, n - on_disk);
        }
        out += n;
        pos += n;
    }
}

void TUdbFile::WriteThroughUdbFile(uint32_t address, uint32_t length, const void* data) {
    CheckRange(address, length, true);
    auto* in = static_cast<const uint8_t*>(data);
    uint64_t pos = address, end = uint64_t(address) + length;
    if (!in_transaction_) {
        // Outside a transaction, cached copies of every touched page are dropped before the direct
        // write, so the page cache cannot later serve stale bytes.
        for (uint64_t p = PageOf(pos); p < end; p += kPageSize) page_cache_.Erase(uint32_t(p));
        WriteRaw(address, length, data);
        return;
    }
    while (pos < end) {
        uint32_t page_address = PageOf(pos);
        uint32_t in_page = uint32_t(pos - page_address);
        uint32_t n = uint32_t(std::min<uint64_t>(kPageSize - in_page, end - pos));
        TCacheMgr::TCachedPage* page = trans_cache_.Peek(page_address);
        if (!page) {
            // A page this connection already changed in the page cache is its own whole.
            const TCacheMgr::TCachedPage* cached = page_cache_.Peek(page_address);
            // Such a page already holds this connection's whole view of the page, so it must not
            // take bytes from the file later.
            const bool ours = (cached && cached->dirty) || spill_.Find(page_address);
            // Owner and flags are 0, so uncached pages are never enciphered.
            page = LoadPage(trans_cache_, page_address, 0, 0, n == kPageSize);
            // Only a partly written page that exists on disk and was not already this connection's
            // is marked partial. Its unwritten bytes are taken from the file at read and commit
            // time.
            page->partial = !ours && n != kPageSize && page_address < physical_size_;
        }
        page->flags = 0;
        std::memcpy(page->data.data() + in_page, in, n);
        // The written range is recorded so that OverlayWritten can keep it over bytes later read
        // from the file.
        page->AddWritten(in_page, in_page + n);
        trans_cache_.MarkDirty(page);
        in += n;
        pos += n;
    }
}

uint32_t TUdbFile::SeekAndAppendUdbFile(uint32_t length, const void* data, uint32_t owner,
                                        uint32_t flags) {
    CheckWritable("TUdbFile.SeekAndAppendUdbFile");
    if (!in_transaction_) RefreshFileSize();
    // Appends start at the next page boundary past the virtual end: a virtual end of 10 pages plus
    // 1 byte gives an address of 11 pages.
    uint64_t address = (uint64_t(virtual_size_) + kPageSize - 1) / kPageSize * kPageSize;
    if (address + length > kMaxFileSize) {
        RaiseUdbError(kErrFileSizeLimit, "", kComponent, "TUdbFile.SeekAndAppendUdbFile");
    }
    const auto* in = static_cast<const uint8_t*>(data);
    // Outside a transaction the bytes go straight to disk; a null data pointer appends zeros.
    if (!in_transaction_) {
        std::vector<uint8_t> copy;
        if (!in || Enciphered(flags)) {
            copy.assign(length, 0);
            if (in) std::memcpy(copy.data(), in, length);
            for (uint32_t off = 0; Enciphered(flags) && off + kPageSize <= length; off += kPageSize)
                Cipher().Encipher(flags, owner, copy.data() + off);
            in = copy.data();
        }
        // Any cached copies at the new addresses are dropped before the write.
        for (uint64_t p = address; p < address + length; p += kPageSize)
            page_cache_.Erase(uint32_t(p));
        long n = io_->WriteAt(address, in, length);
        if (n != long(length)) {
            RaiseUdbError(kErrFileSizeLimit, iomsg::kWriteIncomplete, kComponent,
                          "TUdbFile.SeekAndAppendUdbFile");
        }
        // A direct append moves both ends together.
        physical_size_ = virtual_size_ = uint32_t(address + length);
        return uint32_t(address);
    }
    // Inside a transaction each page goes dirty into the cache that kAccessCached picks, after
    // every older copy of that address is erased, so each page stays in one place.
    TCacheMgr& cache = (flags & kAccessCached) ? page_cache_ : trans_cache_;
    for (uint32_t off = 0; off < length; off += kPageSize) {
        uint32_t page_address = uint32_t(address + off);
        page_cache_.Erase(page_address);
        trans_cache_.Erase(page_address);
        spill_.Erase(page_address);
        TCacheMgr::TCachedPage* page =
            cache.Insert(page_address, owner, (flags & kAccessCached) ? flags : 0);
        if (in) std::memcpy(page->data.data(), in + off, std::min(kPageSize, length - off));
        cache.MarkDirty(page);
    }
    // Only the virtual end grows here; the disk grows at commit.
    virtual_size_ = uint32_t(address + length);
    SpillOverBudget();
    return uint32_t(address);
}

void TUdbFile::ReleasePage(uint32_t address) {
    TCacheMgr::TCachedPage* page = page_cache_.Peek(address);
    // Dirty pages are kept, since they hold changes not yet in the file.
    if (page && !page->dirty) page_cache_.Erase(address);
}

void TUdbFile::DropOwnerPages(uint32_t owner) {
    page_cache_.DropOwner(owner);
}

void TUdbFile::StartTransaction() {
    // The size is refreshed before in_transaction_ is set, so virtual_size_ starts equal to the
    // disk size.
    RefreshFileSize();
    in_transaction_ = true;
}

void TUdbFile::ReadFilePage(uint32_t page_address, uint8_t* page) {
    const uint32_t available =
        page_address < physical_size_ ? std::min(kPageSize, physical_size_ - page_address) : 0;
    if (available) ReadRaw(page_address, available, page);
    // Bytes past the end of the disk read as zeros.
    std::memset(page + available, 0, kPageSize - available);
}

void TUdbFile::Commit() {
    // Partial pages are completed from the file before anything is journaled, so both the journal
    // and the file deal only with whole pages.
    std::vector<TCacheMgr::TCachedPage*> fixed = trans_cache_.DirtyPages();
    // Pages written in part take the other bytes from the file as it is now (the commit lock
    // holds other commits off), so another connection's committed change to a neighbouring
    // table header is kept rather than overwritten with what this one read before.
    RefreshFileSize();
    for (TCacheMgr::TCachedPage* page : fixed) {
        if (!page->partial) continue;
        std::array<uint8_t, kPageSize> file{};
        ReadFilePage(page->address, file.data());
        page->OverlayWritten(file.data());
        page->data = file;
    }
    // A page is in one place only: the page cache, the transaction cache or the spill file.
    std::vector<TCommitPage> pages;
    // Each address appears once, because a page is kept in only one of the three places.
    pages.reserve(page_cache_.DirtyCount() + fixed.size() + spill_.Count());
    for (TCacheMgr::TCachedPage* page : page_cache_.DirtyPages())
        pages.push_back({page->address, page});
    for (TCacheMgr::TCachedPage* page : fixed) pages.push_back({page->address, page});
    for (uint32_t address : spill_.Addresses()) pages.push_back({address, nullptr});
    // Sorting by address lets consecutive pages be written together and lets journaling stop at
    // the first page past the old end of file.
    std::sort(pages.begin(), pages.end(),
              [](const TCommitPage& a, const TCommitPage& b) { return a.address < b.address; });
    if (!pages.empty()) WritePagesJournaled(pages);
    // Only page-cache pages are marked clean; transaction-cache pages are cleared next, and
    // spilled pages were never in memory.
    for (const TCommitPage& entry : pages)
        if (entry.page && page_cache_.Peek(entry.address) == entry.page)
            page_cache_.MarkClean(entry.page);
    trans_cache_.Clear();
    spill_.Clear();
    in_transaction_ = false;
    // Once committed, the disk holds the appended pages, so both ends agree again.
    RefreshFileSize();
    page_cache_.Trim();
    // A large commit freed many pages at once: give the memory back to the system rather than
    // keep it for pages the next transaction may never need.
    if (pages.size() > kTrimAfterPages) ::malloc_trim(0);
}

void TUdbFile::WritePage(const TCacheMgr::TCachedPage& page) {
    if (Enciphered(page.flags))
        WriteEncipheredPage(page);
    else
        WriteRaw(page.address, kPageSize, page.data.data());
}

// Groups consecutive pages from the same place (memory or the spill file) into runs of up to
// kMaxPieces for a single WritePiecesAt call. An enciphered page in memory ends a run and is
// written on its own through WritePage, enciphered on the way. Spill-file runs are read back as
// stored and written without the cipher, since they are already in file form.
void TUdbFile::WritePages(const std::vector<TCommitPage>& pages) {
    std::array<const uint8_t*, IUdbFileIO::kMaxPieces> run;
    std::vector<uint8_t> spilled;  // pages read back from the spill file, as stored
    for (size_t i = 0; i < pages.size();) {
        const TCommitPage& first = pages[i];
        // Whether the k-th page from first extends its run: consecutive, and from the same place.
        const auto joins = [&](size_t k) {
            if (i + k >= pages.size() || k >= run.size()) return false;
            const TCommitPage& next = pages[i + k];
            // !next.page == !first.page is true when both pages are in memory or both are in the
            // spill file.
            return next.address == first.address + k * kPageSize && !next.page == !first.page;
        };
        size_t count = 0;
        if (first.page) {
            while (joins(count) && !Enciphered(pages[i + count].page->flags)) {
                run[count] = pages[i + count].page->data.data();
                ++count;
            }
            if (count <= 1) {
                WritePage(*first.page);
                ++i;
                continue;
            }
        } else {
            if (spilled.empty()) spilled.resize(run.size() * kPageSize);
            std::array<uint32_t, IUdbFileIO::kMaxPieces> addresses;
            std::array<uint8_t*, IUdbFileIO::kMaxPieces> buffers;
            while (joins(count)) {
                addresses[count] = pages[i + count].address;
                buffers[count] = spilled.data() + count * kPageSize;
                run[count] = buffers[count];
                ++count;
            }
            spill_.ReadMany(addresses.data(), buffers.data(), count);
        }
        long n = io_->WritePiecesAt(first.address, run.data(), count, kPageSize);
        if (n != long(count * kPageSize))
            RaiseUdbError(kErrDiskIO, iomsg::kWriteIncomplete, kComponent,
                          "TUdbFile.SeekAndWriteUdbFile");
        uint32_t end = uint32_t(first.address + count * kPageSize);
        if (end > physical_size_) physical_size_ = end;
        i += count;
    }
}

void TUdbFile::WritePagesJournaled(const std::vector<TCommitPage>& pages) {
    int64_t disk_size = io_->Size();
    if (disk_size < 0)
        RaiseUdbError(kErrInternal, storemsg::kFileSizeUnknown, kComponent, "TUdbFile.Commit");
    TJournalHeader header;
    // SizeBefore is the disk size as the commit starts, clipped to 32 bits; SizeAfter also covers
    // pages appended in the transaction.
    header.SizeBefore = uint32_t(std::min<uint64_t>(uint64_t(disk_size), kMaxFileSize));
    header.SizeAfter = std::max(header.SizeBefore, virtual_size_);
    for (const TCommitPage& page : pages)
        if (page.address < header.SizeBefore) ++header.RecordCount;
    uint8_t check[4] = {};
    // The check value is read only from a file long enough to hold the definition.
    if (header.SizeBefore >= kDBDefSize) ReadRaw(kDBDefCheckOffset, 4, check);
    header.DefinitionBefore = header.DefinitionAfter = GetLE32(check);
    // Pages are sorted, so page 0, if written at all, comes first; its new check value comes from
    // memory or from the spill file.
    if (pages.front().address == 0) {
        std::array<uint8_t, kPageSize> spilled;
        const uint8_t* first =
            pages.front().page ? pages.front().page->data.data() : spilled.data();
        if (!pages.front().page) ReadSpilled(0, spilled.data(), nullptr, nullptr);
        header.DefinitionAfter = GetLE32(first + kDBDefCheckOffset);
    }

    // 1. The old bytes of every page inside the old end of file go to the journal.
    TJournalWriter journal(path_, Wrapper());
    try {
        journal.Begin(header);
        std::array<uint8_t, kPageSize> old;
        for (const TCommitPage& page : pages) {
            // Pages are sorted, so the first page at or past the old end ends the list; appended
            // pages have no old bytes to keep.
            if (page.address >= header.SizeBefore) break;
            // A last page that is only partly on disk is journaled with zeros after the end of the
            // disk.
            old.fill(0);
            ReadRaw(page.address, std::min(kPageSize, header.SizeBefore - page.address),
                    old.data());
            journal.AddPage(page.address, old.data());
        }
        journal.Seal();
    } catch (...) {
        journal.Remove();  // the file was not touched
        throw;
    }
    // 2. The new pages go to the file.
    try {
        WritePages(pages);
        if (!io_->Sync())
            RaiseUdbError(kErrDiskIO, iomsg::kFlushFailed, kComponent, "TUdbFile.Commit");
    } catch (...) {
        // Put the old pages back, so the failed commit leaves the file as it was; when that
        // fails too, the journal stays hot for the next connection that opens the file.
        try {
            TJournalReader reader(path_);
            if (reader.Read() == TJournalReader::TState::kValid) {
                // The journal's old pages are written back through the same io_.
                reader.Replay(*io_);
                reader.Remove();
            }
        } catch (...) {
        }
        int64_t size = io_->Size();
        // The size is read again, since the partial writes or the replay may have changed it.
        if (size >= 0) physical_size_ = uint32_t(std::min<uint64_t>(uint64_t(size), kMaxFileSize));
        throw;
    }
    // 3. The commit is done once the journal is gone.
    if (!journal.Remove())
        RaiseUdbError(kErrDiskIO, storemsg::kJournalNotDeleted + JournalPath(path_), kComponent,
                      "TUdbFile.Commit");
}

TUdbFile::TJournalFinding TUdbFile::FindJournal() {
    TJournalReader reader(path_);
    switch (reader.Read()) {
        case TJournalReader::TState::kMissing:
            return TJournalFinding::kNone;
        case TJournalReader::TState::kInvalid:
            return TJournalFinding::kStale;
        case TJournalReader::TState::kValid:
            break;
    }
    // A valid journal that does not belong to this file counts as stale, the same as an unreadable
    // one.
    return reader.BelongsTo(*io_) ? TJournalFinding::kHot : TJournalFinding::kStale;
}

bool TUdbFile::JournalExists() const {
    struct stat st;
    return ::stat(JournalPath(path_).c_str(), &st) == 0;
}

void TUdbFile::RecoverJournal() {
    TJournalReader reader(path_);
    TJournalReader::TState state = reader.Read();
    if (state == TJournalReader::TState::kMissing) return;
    const bool hot = state == TJournalReader::TState::kValid && reader.BelongsTo(*io_);
    // A read-only connection opens the file again for writing to replay a hot journal. If that
    // open fails, a hot journal is an error and a stale one is left in place.
    if (read_only_) {
        SharedFile file = OpenShared(path_, O_RDWR, ShareMode::kShareAll);
        if (!file.IsOpen()) {
            if (hot)
                RaiseUdbError(kErrReadOnly, storemsg::kJournalNeedsWriter, kComponent,
                              "TUdbFile.RecoverJournal");
            return;
        }
        if (hot) {
            TSharedFileIO writable(std::move(file));
            // The caches are cleared before the replay, since they may hold bytes the replay
            // undoes.
            page_cache_.Clear();
            trans_cache_.Clear();
            spill_.Clear();
            reader.Replay(writable);
        }
    } else if (hot) {
        page_cache_.Clear();
        trans_cache_.Clear();
        spill_.Clear();
        reader.Replay(*io_);
    }
    // The size is re-read, since the replay may have changed the file's length.
    RefreshFileSize();
    // A reader leaves a stale journal it cannot delete to the next writer.
    if (!reader.Remove() && (hot || !read_only_))
        RaiseUdbError(kErrDiskIO, storemsg::kJournalNotDeleted + JournalPath(path_), kComponent,
                      "TUdbFile.RecoverJournal");
}

void TUdbFile::Rollback() {
    // Dirty page-cache pages, the transaction cache and the spilled pages are dropped, while clean
    // cached pages stay; virtual_size_ goes back to the disk size, discarding appends.
    page_cache_.DropDirty();
    trans_cache_.Clear();
    spill_.Clear();
    in_transaction_ = false;
    virtual_size_ = physical_size_;
    page_cache_.Trim();
}

void TUdbFile::FlushBuffers() {
    if (!io_->Sync()) {
        RaiseUdbError(kErrDiskIO, iomsg::kFlushFailed, kComponent, "TUdbFile.FlushBuffers");
    }
}

// Copies this connection's view up to virtual_size_. Dirty and spilled pages are copied as the
// file would hold them, and all other bytes are read through ReadThroughUdbFile, which sees the
// transaction cache.
void TUdbFile::CopyUdbFile(const std::string& target) {
    std::unique_ptr<IUdbFileIO> out = CreateCopyTarget(target);
    std::vector<uint8_t> buffer(kPageSize);
    for (uint64_t pos = 0; pos < virtual_size_; pos += kPageSize) {
        uint32_t n = uint32_t(std::min<uint64_t>(kPageSize, virtual_size_ - pos));
        // A page this connection changed inside a transaction is copied as it sees it.
        TCacheMgr::TCachedPage* page = page_cache_.Peek(uint32_t(pos));
        if (page && page->dirty) {
            std::memcpy(buffer.data(), page->data.data(), n);
            // A short last page is copied without the cipher, which works on whole pages only.
            if (Enciphered(page->flags) && n == kPageSize)
                Cipher().Encipher(page->flags, page->owner, buffer.data());
        } else if (const TSpillFile::TEntry* spilled =
                       spill_.Empty() ? nullptr : spill_.Find(uint32_t(pos))) {
            spill_.Read(*spilled, buffer.data());  // as the file would hold it
        } else
            ReadThroughUdbFile(uint32_t(pos), n, buffer.data());
        if (out->WriteAt(pos, buffer.data(), n) != long(n))
            RaiseUdbError(kErrFileCopyFailed, target, kComponent, "TUdbFile.CopyUdbFile");
    }
    SyncCopy(*out, target);
}

}  // namespace pgh
