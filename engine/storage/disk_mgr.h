#pragma once
// TDiskMgr: a database file seen as pages. Owns the open TUdbFile, the in-memory global header,
// the map, both table header managers and the lock layer. Used by one thread at a time; several
// TDiskMgr (in this or other processes) may have the same file open and meet only in the file
// and its locks.
//
// The header lock (table lock 0) is taken as a read lock around reads of the global header and as
// a write lock around every allocation, release and directory change. Taking it when it is not
// held re-reads the global header (other connections change it); a nested request does not.
// Releasing the outermost hold writes the header back when it is dirty. Inside a transaction the
// lock itself stays held until commit or rollback.
//
// The file layout is described in storage_layout.h and the headers of each structure.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/db_definition.h"
#include "engine/storage/disk_locks.h"
#include "engine/storage/global_hdr.h"
#include "engine/storage/map_page_mgr.h"
#include "engine/storage/udb_file.h"

namespace pgh {

class TTableHeaderMgr;

class TDiskMgr {
  public:
    TDiskMgr();
    ~TDiskMgr();
    TDiskMgr(const TDiskMgr&) = delete;
    TDiskMgr& operator=(const TDiskMgr&) = delete;

    // Replaces the lock layer (before Open); null locks nothing.
    void SetLocks(std::unique_ptr<IDiskLocks> locks);
    // Tries and milliseconds between tries of table and record locks (10 and 200 by default).
    void SetLockRetryCount(int count);
    void SetLockRetryInterval(int milliseconds);
    void SetBeepOnLockRetry(bool beep);
    // Sets the file's page cipher; on an open file only before enciphered pages were used and
    // outside a transaction (TUdbFile::ChangePageCipher).
    void SetPageCipher(std::unique_ptr<IPageCipher> cipher) {
        file_.ChangePageCipher(std::move(cipher));
    }

    // Creates the file at path (replacing an existing one) as an empty database of six pages
    // with the given definition block, and closes it again.
    void CreateNewFile(const std::string& path, const TDBDefinition& definition);
    // Opens an existing database file. read_only opens for reading only; exclusive shares the
    // file with nobody. Checks the definition block and the format version.
    //
    // Before it reads anything, a rollback journal beside the file (rollback_journal.h) left by
    // a commit that died is dealt with (RecoverJournal). An exclusive open recovers like any
    // other (nobody else can be committing then).
    void Open(const std::string& path, bool read_only, bool exclusive);
    // Deals with a journal beside the file at path as Open does, reading nothing else, for tools
    // that read the raw file before they connect. Raises what Open raises for a journal.
    static void RecoverCrashedCommit(const std::string& path);
    // Writes the global header if dirty, releases every lock, leaves the lock file and closes.
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    bool IsShared() const { return shared_; }

    TUdbFile& File() { return file_; }
    TGlobalHdr& GlobalHdr() { return hdr_; }
    TMapPageMgr& MapPageMgr() { return map_; }
    TTableHeaderMgr& SystemTables() { return *system_tables_; }
    TTableHeaderMgr& UserTables() { return *user_tables_; }
    // The definition block as read at open.
    const TDBDefinition& DBDefinition() const { return definition_; }

    void ReadHeader();
    void WriteHeader();
    void SetHeaderReadLock();
    void SetHeaderWriteLock();
    void ReleaseHeaderLock();
    bool HeaderLocked() const { return header_lock_kind_ != kLockNone; }

    TDBDefinition ReadDBDef();
    void WriteDBDef(const TDBDefinition& definition);
    // False when the slot holds no valid security header.
    bool ReadSecurityHeader(TSecurityHeader* header);
    void WriteSecurityHeader(const TSecurityHeader& header);

    // Allocates count pages for table (reusing empty pages, else appending), sets their map
    // entries to table and kind, writes data (zeros when null) and returns the first address.
    uint32_t WriteNewPages(uint32_t table, uint32_t flags, const void* data, uint32_t count,
                           uint16_t kind);
    // The same, always at the end of the file.
    uint32_t AppendNewPages(uint32_t table, uint32_t flags, const void* data, uint32_t count,
                            uint16_t kind);
    void ReadPages(uint32_t address, uint32_t count, uint32_t table, uint32_t flags, void* buffer);
    void WritePages(uint32_t address, uint32_t count, uint32_t table, uint32_t flags,
                    const void* data);
    // Gives pages back to the map; they are overwritten with zeros.
    void ReleasePages(uint32_t address, uint32_t count);
    void ReadCustomSize(uint32_t address, uint32_t length, uint32_t table, uint32_t flags,
                        void* buffer);
    void WriteCustomSize(uint32_t address, uint32_t length, uint32_t table, uint32_t flags,
                         const void* data);
    // Releases every page of table (of that kind when match_kind).
    void DeleteOwnedPages(uint32_t table, uint16_t kind, bool match_kind);
    // Every block address of the store of table and kind with that block size, in file order.
    std::vector<uint32_t> ListAllocatedFixedBlocks(uint32_t table, uint16_t kind,
                                                   uint32_t block_size);
    // Forgets the cached pages of table (another connection changed it).
    // Another connection changed the table: its cached pages go, and so do the map pages (the
    // change may have given the table pages the cached map still shows as free).
    void NotifyPageChange(uint32_t table) {
        file_.DropOwnerPages(table);
        file_.DropOwnerPages(0);
    }

    // Starting a transaction first recovers a journal left by a commit that died since this
    // connection opened the file (one look for the journal file when there is none).
    void DiskStartTransaction();
    // Refuses with 8708 (kCrashedCommitUndone) when another connection died in the middle of its
    // commit during this transaction: the journal is replayed first, and the transaction, which
    // may have read pages of the half-written commit, is left for the caller to roll back.
    void DiskCommit();
    void DiskRollback();
    bool IsTransactionActive() const { return file_.InTransaction(); }
    // Commits and restarts an active transaction, then flushes the system's file buffers.
    void ForceToDisk();
    void CopyCurrentFile(const std::string& target) { file_.CopyUdbFile(target); }
    uint32_t GetFileSize() const { return file_.FileSize(); }
    // The size read from the file again (other connections may have grown it).
    uint32_t CurrentFileSize() {
        file_.RefreshFileSize();
        return file_.FileSize();
    }

    void SetTableLock(uint32_t table, int kind);
    void ReleaseTableLock(uint32_t table);
    int QueryTableLockStatus(uint32_t table);
    void SetRecordLock(uint32_t address, uint32_t table);
    void ReleaseRecordLock(uint32_t address);
    int QueryRecordLockStatus(uint32_t address);
    void ReleaseAllLocks();
    std::vector<std::string> GetCurrentUsers();

  private:
    // Deals with a journal beside the file, under the header write lock and the commit lock (so
    // no live commit's journal is touched and no connection reads the old pages half put back):
    // a hot journal is replayed and deleted, a stale one deleted. Read-only connections do the
    // same whenever this process may write the file. Only a file that cannot be written (it has
    // the read-only attribute, which also means it is used without locks, or this process may
    // not open it for writing) refuses a hot journal with 10501 (kJournalNeedsWriter), rather
    // than be read half-written. Returns true when a journal was replayed or deleted.
    bool RecoverJournal();
    void TakeHeaderLock(int kind);
    void LockTable(uint32_t table, int kind);
    void CheckGlobalHeader();
    void ZeroPage(uint32_t address);

    TUdbFile file_;
    TGlobalHdr hdr_;
    TMapPageMgr map_{*this};
    std::unique_ptr<IDiskLocks> locks_;
    std::unique_ptr<TTableHeaderMgr> system_tables_;
    std::unique_ptr<TTableHeaderMgr> user_tables_;
    TDBDefinition definition_;
    bool shared_ = false;   // other connections may change the file
    bool locking_ = false;  // the lock layer was joined
    bool read_only_attribute_ = false;
    int lock_retry_count_ = 10;
    int lock_retry_interval_ = 200;
    bool beep_on_lock_retry_ = false;
    int header_lock_kind_ = kLockNone;
    int header_lock_depth_ = 0;
};

// Holds the header lock for a scope. Release() ends it early and lets errors of writing the
// header through; the destructor swallows them (it runs while another error unwinds).
class THeaderLock {
  public:
    THeaderLock(TDiskMgr& disk, bool write);
    ~THeaderLock();
    THeaderLock(const THeaderLock&) = delete;
    THeaderLock& operator=(const THeaderLock&) = delete;
    void Release();

  private:
    TDiskMgr* disk_;
};

}  // namespace pgh
