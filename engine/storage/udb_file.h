#pragma once
// TUdbFile: one open database file with its page cache and transaction cache. Owned by TDiskMgr;
// used by one thread at a time.
//
// Reads and writes name an owner (table identifier, 0 for the file's own structures) and access
// flags. With kAccessCached the pages go through the page cache: a miss loads the whole page, a
// write updates the cached page and, outside a transaction, reaches the file at once, so the file
// is always current. Without it (the fixed headers) reads and writes go straight to the file
// outside a transaction and through the transaction cache inside one. Inside a transaction every
// write stays in the caches, appended pages count against a virtual end of file, Commit writes
// the dirty pages in address order and Rollback drops them. Once more pages of the page cache
// are dirty than the transaction's budget, the ones used longest ago move to a private spill
// file (spill_file.h) and come back when they are used again, so memory stays bounded however
// large the transaction.
//
// Commit is all or nothing on disk, through a rollback journal beside the file
// (rollback_journal.h): the old bytes of the pages it overwrites go to the journal, which is
// synced; then the pages are written and the file synced; then the journal is deleted. When a
// write fails the old pages are put back at once; when the process dies, the next connection that
// opens the file, or the next transaction of one already open, replays the journal (TDiskMgr). The
// caller holds the commit lock.
//
// Every access is checked against the (virtual) end of file: a read past it is an engine error,
// never a read of memory that does not belong to the page.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/cache_mgr.h"
#include "engine/storage/file_io.h"
#include "engine/storage/spill_file.h"

namespace pgh {

// Enciphers and deciphers whole pages of stores whose access flags ask for it (kAccessWeakCrypt,
// kAccessStrongCrypt). Pages are enciphered into a separate buffer on their way to the file and
// deciphered on their way in, so cached pages stay plain. Storage knows no cipher of its own: the
// connection gives the file one (the engine's is TPageCipher of crypto/page_cipher.h).
class IPageCipher {
  public:
    virtual ~IPageCipher() = default;
    virtual void Encipher(uint32_t flags, uint32_t owner, uint8_t* page) = 0;
    virtual void Decipher(uint32_t flags, uint32_t owner, uint8_t* page) = 0;
};

class TUdbFile {
  public:
    // Given the file as opened, returns what the engine should use instead (tests wrap it).
    using TIOWrapper = std::function<std::unique_ptr<IUdbFileIO>(std::unique_ptr<IUdbFileIO>)>;

    static constexpr size_t kMinCachePages = 50;
    static constexpr size_t kMaxCachePages = 1000;
    // Changed pages a transaction keeps in memory before it spills the oldest: as many as the
    // page cache holds, at least kDirtyBudgetPages (3 MiB), so a long transaction in a large
    // database holds no more pages than a reader of it would.
    static constexpr size_t kDirtyBudgetPages = 768;
    static constexpr size_t kMinDirtyBudgetPages = 8;
    // A commit of more pages than this returns the freed memory to the system.
    static constexpr size_t kTrimAfterPages = 256;

    TUdbFile() = default;
    ~TUdbFile();
    TUdbFile(const TUdbFile&) = delete;
    TUdbFile& operator=(const TUdbFile&) = delete;

    void SetIOWrapper(TIOWrapper wrapper) { wrapper_ = std::move(wrapper); }
    // The wrapper of every file (database, journal, copy) that has none of its own, for tests of
    // maintenance calls that open their files themselves; empty to stop.
    static void SetProcessIOWrapper(TIOWrapper wrapper);
    // Copies the file at source to target (replacing it) through the process's wrapper and syncs
    // target and its folder, so the copy survives a power loss once this returns. Raises 9344.
    static void CopyFileDurably(const std::string& source, const std::string& target);
    // The cipher of enciphered stores; refused on an open file.
    void SetPageCipher(std::unique_ptr<IPageCipher> cipher);
    // Sets the cipher, on an open file too, before any enciphered page was used with the old
    // one (the connect sequence learns the key only after reading the file's header): the cached
    // pages are dropped. Refused inside a transaction.
    void ChangePageCipher(std::unique_ptr<IPageCipher> cipher);

    // Refuses every later write to the open file with 10501 "Database is read-only" and detail,
    // until the file is closed (a connection that must not change the file before it is rebuilt).
    void RefuseWrites(std::string detail) { write_refusal_ = std::move(detail); }

    // Creates the file (replacing an existing one) and leaves it open for reading and writing.
    void CreateUdbFile(const std::string& path);
    // Opens for reading only or for reading and writing; exclusive shares the file with nobody
    // (an open by another connection fails at once either way round).
    void OpenUdbFile(const std::string& path, bool read_only, bool exclusive);
    void CloseUdbFile();
    bool IsOpen() const { return io_ != nullptr; }
    bool IsReadOnly() const { return read_only_; }
    const std::string& Path() const { return path_; }

    void SeekAndReadUdbFile(uint32_t address, uint32_t length, uint32_t owner, uint32_t flags,
                            void* buffer);
    void SeekAndWriteUdbFile(uint32_t address, uint32_t length, uint32_t owner, uint32_t flags,
                             const void* data);
    // Appends whole pages (length is a multiple of the page size; data may be null for zeros) at
    // the end of the file and returns their address.
    uint32_t SeekAndAppendUdbFile(uint32_t length, const void* data, uint32_t owner,
                                  uint32_t flags);
    // Uncached access for the fixed headers (the transaction cache still holds them inside a
    // transaction).
    void ReadThroughUdbFile(uint32_t address, uint32_t length, void* buffer);
    void WriteThroughUdbFile(uint32_t address, uint32_t length, const void* data);

    // Forgets the cached copy of a page (it was released).
    void ReleasePage(uint32_t address);
    // Forgets every clean cached page of owner (another connection changed that table).
    void DropOwnerPages(uint32_t owner);

    // The size of the file as this connection sees it (the virtual end inside a transaction).
    uint32_t FileSize() const { return virtual_size_; }
    // Re-reads the size of the file on disk (other connections append pages); outside a
    // transaction the virtual size follows it.
    void RefreshFileSize();

    // The page and transaction caches hold between 50 and 1000 pages.
    void SetCacheSize(size_t pages);
    size_t CacheCapacity() const { return page_cache_.Capacity(); }
    size_t CachedPageCount() const { return page_cache_.Count(); }
    size_t TransactionCachedPageCount() const { return trans_cache_.Count(); }
    // Sets the budget of changed pages in memory (at least kMinDirtyBudgetPages) instead of the
    // one that follows the page cache.
    void SetDirtyPageBudget(size_t pages);
    size_t DirtyPageCount() const { return page_cache_.DirtyCount(); }
    size_t SpilledPageCount() const { return spill_.Count(); }

    bool InTransaction() const { return in_transaction_; }
    void StartTransaction();
    // The caller has dealt with a hot journal of a commit that died (TDiskMgr::DiskCommit):
    // committing on top of a half-written file would lose the way back.
    void Commit();
    void Rollback();

    // The rollback journal beside the file: none, hot (complete, valid and belonging to this
    // file: a commit died after starting to write the file) or stale (incomplete, damaged or
    // not this file's: never to be replayed).
    enum class TJournalFinding { kNone, kHot, kStale };
    TJournalFinding FindJournal();
    // True when a journal file of any kind lies beside the file (one cheap look).
    bool JournalExists() const;
    // Replays a hot journal and deletes it; a stale one is only deleted. The caller holds the
    // header write lock and the commit lock. A file opened read-only is written through a
    // second descriptor opened for writing; when this process may not open one, a hot journal
    // raises 10501 (kJournalNeedsWriter) and a stale one is left alone. Raises 9217 when a
    // write fails or the journal cannot be deleted. Every cached page is dropped.
    void RecoverJournal();
    // Pushes the operating system's buffers of the file to the disk.
    void FlushBuffers();
    // Copies the file as this connection sees it to target, page by page, and syncs the copy.
    void CopyUdbFile(const std::string& target);

  private:
    TCacheMgr::TCachedPage* LoadPage(TCacheMgr& cache, uint32_t page_address, uint32_t owner,
                                     uint32_t flags, bool whole_page_written);
    // How many pages from first on (up to last) can be read with one request: first, and the
    // ones after it that neither cache holds, all whole inside the file.
    uint32_t MissingRun(uint32_t first, uint32_t last);
    // Puts count consecutive pages into the page cache with one read; returns the first.
    TCacheMgr::TCachedPage* LoadRun(uint32_t first, uint32_t count, uint32_t owner, uint32_t flags);
    static bool Enciphered(uint32_t flags) {
        return (flags & (kAccessWeakCrypt | kAccessStrongCrypt)) != 0;
    }
    IPageCipher& Cipher();
    // Writes a whole cached page of an enciphered store.
    void WriteEncipheredPage(const TCacheMgr::TCachedPage& page);
    void ReadRaw(uint64_t address, uint32_t length, void* buffer);
    // The page at page_address as the file holds it; zeros past its end.
    void ReadFilePage(uint32_t page_address, uint8_t* page);
    void WriteRaw(uint64_t address, uint32_t length, const void* data);
    void CheckRange(uint32_t address, uint32_t length, bool for_write);
    // The wrapper for a file this one opens: its own, else the process's.
    const TIOWrapper& Wrapper() const;
    static TIOWrapper& ProcessWrapper();
    // The target of a copy, created empty and wrapped; SyncCopy makes it durable.
    static std::unique_ptr<IUdbFileIO> CreateCopyTarget(const std::string& target);
    static void SyncCopy(IUdbFileIO& copy, const std::string& target);
    // Moves the oldest changed pages to the spill file when the page cache holds more than the
    // budget. Called where no page pointer of the caller is held any more.
    void SpillOverBudget();
    size_t DirtyBudget() const {
        return dirty_budget_ ? dirty_budget_ : std::max(page_cache_.Capacity(), kDirtyBudgetPages);
    }
    // The page as this transaction wrote it, read back from the spill file; false when it was
    // not spilled.
    bool ReadSpilled(uint32_t page_address, uint8_t* page, uint32_t* owner, uint32_t* flags);
    // A page a commit writes: held in memory, or (page null) in the spill file.
    struct TCommitPage {
        uint32_t address;
        TCacheMgr::TCachedPage* page;
    };
    void CheckWritable(const char* operation) const;
    // Writes the pages through the rollback journal (steps of Commit).
    void WritePagesJournaled(const std::vector<TCommitPage>& pages);
    void WritePage(const TCacheMgr::TCachedPage& page);
    // Writes pages in ascending address order, consecutive plain ones with one request.
    void WritePages(const std::vector<TCommitPage>& pages);

    std::unique_ptr<IUdbFileIO> io_;
    TIOWrapper wrapper_;
    std::unique_ptr<IPageCipher> cipher_;
    std::string path_;
    bool read_only_ = false;
    std::optional<std::string> write_refusal_;  // RefuseWrites
    bool in_transaction_ = false;
    uint32_t physical_size_ = 0;  // size on disk as last seen
    uint32_t virtual_size_ = 0;   // physical size, or the virtual end of file in a transaction
    TCacheMgr page_cache_{kMinCachePages};
    TCacheMgr trans_cache_{kMinCachePages};
    TSpillFile spill_;         // changed pages of the page cache over the budget
    size_t dirty_budget_ = 0;  // SetDirtyPageBudget; 0: follow the page cache
};

}  // namespace pgh
