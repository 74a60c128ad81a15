/*
 * TDiskMgr turns one database file into a paged store that other connections may share. It creates
 * and opens the file, recovers a rollback journal left by a commit that died, allocates and
 * releases pages through the map, and drives transactions. Most work on the global header or the
 * map runs inside a THeaderLock, which takes table lock 0 through TakeHeaderLock; the outermost
 * take re-reads the header, and the outermost release writes it back when dirty. Calls reach the
 * IDiskLocks layer only while locking_ is set; otherwise lock queries answer kLockNone. Inside a
 * transaction, table and header locks stay held until DiskCommit or DiskRollback calls
 * ReleaseAllLocks.
 */
#include "engine/storage/disk_mgr.h"

#include <sys/stat.h>

#include "platform/files/shared_open.h"
#include "platform/text/code_page.h"

#include <cstring>
#include <exception>

#include "engine/errors/udb_error.h"
#include "engine/storage/disk_io_interface.h"
#include "engine/storage/lock_file_locks.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/storage_messages.h"
#include "engine/storage/table_header.h"

namespace pgh {

namespace {
constexpr const char* kComponent = "TDiskMgr";
constexpr uint32_t kMaxOwner = 0x7FF;  // owner bits of a map entry, below the empty bit
}  // namespace

// The default lock layer is TLockFileLocks. Both table header managers keep a reference back to
// this manager, so they must not outlive it.
TDiskMgr::TDiskMgr()
    : locks_(std::make_unique<TLockFileLocks>()),
      system_tables_(std::make_unique<TTableHeaderMgr>(*this, true)),
      user_tables_(std::make_unique<TTableHeaderMgr>(*this, false)) {}

// Close can throw while writing the header or releasing locks. An exception leaving a destructor
// would end the program, so it is dropped here.
TDiskMgr::~TDiskMgr() {
    try {
        Close();
    } catch (...) {
        // Errors of a close during destruction have nowhere to go.
    }
}

void TDiskMgr::SetLocks(std::unique_ptr<IDiskLocks> locks) {
    // A null argument installs TNoDiskLocks, so locks_ is never null and later calls need no null
    // check. The stored retry settings are pushed again so that a layer installed after the
    // setters ran still gets their values.
    locks_ = locks ? std::move(locks) : std::make_unique<TNoDiskLocks>();
    locks_->SetLockRetry(lock_retry_count_, lock_retry_interval_, beep_on_lock_retry_);
}

void TDiskMgr::SetLockRetryCount(int count) {
    // Each retry setter stores its value and then pushes all three, because IDiskLocks only takes
    // them together.
    lock_retry_count_ = count;
    locks_->SetLockRetry(lock_retry_count_, lock_retry_interval_, beep_on_lock_retry_);
}

void TDiskMgr::SetLockRetryInterval(int milliseconds) {
    lock_retry_interval_ = milliseconds;
    locks_->SetLockRetry(lock_retry_count_, lock_retry_interval_, beep_on_lock_retry_);
}

void TDiskMgr::SetBeepOnLockRetry(bool beep) {
    beep_on_lock_retry_ = beep;
    locks_->SetLockRetry(lock_retry_count_, lock_retry_interval_, beep_on_lock_retry_);
}

void TDiskMgr::LockTable(uint32_t table, int kind) {
    // This does nothing when the lock layer was not joined, which covers a file with the read-only
    // attribute and a closed manager. Outside a transaction, and for read locks, the requested
    // kind goes straight to the layer.
    if (!locking_) return;
    // Inside a transaction a write lock is taken as a read lock plus the table's transaction
    // lock; the read locks become write locks when the transaction commits. The transaction lock
    // comes first, so a connection waiting for it holds no read lock that would stop the commit
    // of the transaction it waits for.
    if (kind == kLockWrite && file_.InTransaction()) {
        locks_->SetTransactionLock(table);
        locks_->SetTableLock(table, kLockRead);
    } else {
        locks_->SetTableLock(table, kind);
    }
}

void TDiskMgr::CreateNewFile(const std::string& path, const TDBDefinition& definition) {
    Close();
    file_.CreateUdbFile(path);
    try {
        // The file is grown to its full initial size before the header and map are written into
        // it.
        file_.SeekAndAppendUdbFile(kNewFileSize, nullptr, 0, 0);
        uint8_t zeros[kGlobalHdrSize] = {};
        // The header starts from all zeros. Then the first map page and the first map page with
        // empty entries are both set to kFirstMapPageAddress, with one map page counted.
        hdr_.Load(zeros);
        hdr_.SetFirstMapPage(kFirstMapPageAddress);
        hdr_.SetFirstMapPageEmpty(kFirstMapPageAddress);
        hdr_.SetMapPageCount(1);
        WriteHeader();
        uint8_t map[kPageSize] = {};
        // Entry p of the map (two bytes each, after the map header) describes page p. Every new
        // page but the last is marked reserved for owner 0, and the last is marked as a map page.
        for (uint32_t p = 0; p < kNewFilePages - 1; ++p)
            PutLE16(map + kMapHeaderSize + 2 * p, MapEntryValue(0, kPageKindReserved));
        PutLE16(map + kMapHeaderSize + 2 * (kNewFilePages - 1), MapEntryValue(0, kPageKindMap));
        file_.WriteThroughUdbFile(kFirstMapPageAddress, kPageSize, map);
        WriteDBDef(definition);
    } catch (...) {
        // On failure the file is closed before the error goes on; whatever was already written
        // stays at path.
        file_.CloseUdbFile();
        throw;
    }
    // A created file is left closed, so callers must still call Open.
    file_.CloseUdbFile();
}

void TDiskMgr::Open(const std::string& path, bool read_only, bool exclusive) {
    Close();
    struct stat st;
    // A missing path or a non-regular file raises kErrNoSuchFile before any open is tried.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        RaiseUdbError(kErrNoSuchFile, path, kComponent, "TDiskMgr.Open");
    file_.OpenUdbFile(path, read_only, exclusive);
    try {
        read_only_attribute_ = HasReadOnlyAttribute(path);
        // Only a file others may write counts as shared. Shared files drop cached map pages when
        // the header lock is taken and look for journals when a transaction starts.
        shared_ = !exclusive && !read_only_attribute_;
        // A file with the read-only attribute is used without any locks and no lock file.
        locking_ = !read_only_attribute_;
        if (locking_) locks_->Open(path);
        // Recovery runs before anything else is read, so the size check and the definition block
        // see the replayed pages.
        RecoverJournal();
        // The cache gets a quarter of the file's pages: a file of 400 pages gets 100. Integer
        // division gives 0 for a file of fewer than four pages.
        file_.SetCacheSize(file_.FileSize() / kPageSize / 4);
        if (file_.FileSize() < kNewFileSize)
            RaiseUdbError(kErrCorruption, storemsg::kFileTooShort, kComponent, "TDiskMgr.Open");
        definition_ = ReadDBDef();
        std::string version = Utf16ToUtf8(definition_.Version);
        // Only a newer release is refused; an equal or older release opens.
        if (TDiskFormatVersion::Parse(version).Release > kDiskFormatRelease) {
            RaiseUdbError(kErrHigherLevel, storemsg::kDiskFormatIs + version, kComponent,
                          "TDiskMgr.Open");
        }
        // The global header is checked and both directories are opened under one header read lock.
        // Release lets a write error through, while the destructor covers the error path.
        THeaderLock lock(*this, false);
        CheckGlobalHeader();
        system_tables_->Open();
        user_tables_->Open();
        lock.Release();
    } catch (...) {
        try {
            // Closing after a failed open leaves the lock file and closes the file.
            Close();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
}

bool TDiskMgr::RecoverJournal() {
    // When no journal exists this costs one look and takes no lock.
    if (!file_.JournalExists()) return false;
    if (!locking_) {
        // The read-only attribute: nobody writes this file, nor may this connection.
        if (file_.FindJournal() == TUdbFile::TJournalFinding::kHot)
            RaiseUdbError(kErrReadOnly, storemsg::kJournalNeedsWriter, kComponent,
                          "TDiskMgr.RecoverJournal");
        return false;
    }
    // Inside a transaction the header lock may be held already; the lock layer keeps one hold.
    const bool header_was_locked = locks_->QueryTableLockStatus(0) != kLockNone;
    locks_->SetTableLock(0, kLockWrite);
    // A live connection that holds the commit lock is writing its journal or its commit: that
    // journal is not hot, and the database is read as it always is during a commit.
    bool recovered = false;
    bool commit_locked = false;
    try {
        // TryCommitLock returns false when a live connection is writing its commit; that journal
        // is left alone and false is returned.
        commit_locked = locks_->TryCommitLock();
        // The journal is looked for again under both locks, because another connection may have
        // recovered it while this one waited for the header lock.
        if (commit_locked && file_.JournalExists()) {
            file_.RecoverJournal();
            recovered = true;
        }
    } catch (...) {
        // Locks are given back in reverse order of taking, and lock 0 only when this call took it.
        if (commit_locked) locks_->ReleaseCommitLock();
        if (!header_was_locked) locks_->ReleaseTableLock(0);
        throw;
    }
    if (commit_locked) locks_->ReleaseCommitLock();
    if (!header_was_locked) locks_->ReleaseTableLock(0);
    return recovered;
}

void TDiskMgr::RecoverCrashedCommit(const std::string& path) {
    struct stat st;
    // Without a journal file, nothing is opened at all.
    if (::stat(JournalPath(path).c_str(), &st) != 0) return;
    // A temporary manager is opened read-only and non-exclusive, with its flags set by hand
    // instead of through Open, so nothing but the journal is read. If RecoverJournal throws, the
    // temporary's destructor closes it.
    TDiskMgr disk;
    disk.file_.OpenUdbFile(path, true, false);
    disk.read_only_attribute_ = HasReadOnlyAttribute(path);
    disk.locking_ = !disk.read_only_attribute_;
    disk.shared_ = disk.locking_;
    if (disk.locking_) disk.locks_->Open(path);
    disk.RecoverJournal();
    disk.Close();
}

void TDiskMgr::Close() {
    // Calling Close on a closed manager does nothing.
    if (!file_.IsOpen()) return;
    std::exception_ptr error;
    // An open transaction is rolled back before the header is written.
    if (file_.InTransaction()) file_.Rollback();
    try {
        system_tables_->Close();
        user_tables_->Close();
        if (hdr_.Dirty() && !file_.IsReadOnly()) WriteHeader();
    } catch (...) {
        // The first error is kept and the remaining cleanup still runs; it is rethrown once the
        // file is closed.
        error = std::current_exception();
    }
    // Zeroing the depth lets ReleaseAllLocks clear header_lock_kind_. It is also cleared below in
    // case ReleaseAllLocks throws first.
    header_lock_depth_ = 0;
    try {
        ReleaseAllLocks();
        if (locking_) locks_->Close();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    header_lock_kind_ = kLockNone;
    locking_ = shared_ = read_only_attribute_ = false;
    file_.CloseUdbFile();
    // The map and the header go back to their empty state so a later Open starts from nothing
    // cached.
    map_.Reset();
    uint8_t zeros[kGlobalHdrSize] = {};
    hdr_.Load(zeros);
    if (error) std::rethrow_exception(error);
}

void TDiskMgr::CheckGlobalHeader() {
    // CoveredPages walks the whole chain of map pages and raises on a broken link.
    map_.Reset();
    map_.CoveredPages();  // walks and checks the chain of map pages
    uint32_t first_empty = hdr_.FirstMapPageEmpty();
    // Zero means no map page has empty entries. Any other value must be page-aligned and inside
    // the file: kPageSize*3+1 fails the alignment test.
    if (first_empty != 0 && (first_empty % kPageSize != 0 || first_empty >= file_.FileSize()))
        RaiseUdbError(kErrInternal, storemsg::kIllegalMapPageAddress, kComponent,
                      "TDiskMgr.ReadHeader");
}

void TDiskMgr::ReadHeader() {
    // Reading the header without holding lock 0 could see another connection's half-made change,
    // so it is refused with kErrNoLock.
    if (!HeaderLocked()) RaiseUdbError(kErrNoLock, "", kComponent, "TDiskMgr.ReadHeader");
    uint8_t bytes[kGlobalHdrSize];
    file_.ReadThroughUdbFile(kGlobalHdrAddress, kGlobalHdrSize, bytes);
    hdr_.Load(bytes);
}

void TDiskMgr::WriteHeader() {
    file_.WriteThroughUdbFile(kGlobalHdrAddress, kGlobalHdrSize, hdr_.Bytes());
    // The dirty flag is cleared only after the write succeeds. A failed write leaves it dirty for
    // the next outermost release or Close.
    hdr_.SetDirty(false);
}

void TDiskMgr::TakeHeaderLock(int kind) {
    // The kind is recorded before the header is read, so the catch below knows there is a hold to
    // undo. On failure the depth is not raised.
    if (header_lock_kind_ == kLockNone) {
        LockTable(0, kind);
        header_lock_kind_ = kind;
        try {
            // Other connections may have grown the file or changed the header since this
            // connection last held the lock.
            file_.RefreshFileSize();
            // Another connection may have changed the map since this one last held the lock.
            if (shared_) file_.DropOwnerPages(0);
            ReadHeader();
        } catch (...) {
            // Inside a transaction the lock stays held like every other transaction lock.
            if (!file_.InTransaction()) {
                header_lock_kind_ = kLockNone;
                if (locking_) locks_->ReleaseTableLock(0);
            }
            throw;
        }
    } else if (kind == kLockWrite && header_lock_kind_ == kLockRead) {
        LockTable(0, kLockWrite);
        header_lock_kind_ = kLockWrite;
    }
    ++header_lock_depth_;
}

void TDiskMgr::SetHeaderReadLock() {
    TakeHeaderLock(kLockRead);
}
void TDiskMgr::SetHeaderWriteLock() {
    TakeHeaderLock(kLockWrite);
}

void TDiskMgr::ReleaseHeaderLock() {
    // Extra releases at depth 0 are ignored, and inner releases only count down.
    if (header_lock_depth_ == 0) return;
    if (--header_lock_depth_ > 0) return;
    std::exception_ptr error;
    if (hdr_.Dirty()) {
        try {
            WriteHeader();
        } catch (...) {
            error = std::current_exception();
        }
    }
    // Inside a transaction the kind stays set. The next TakeHeaderLock then finds it held and does
    // not re-read the header, which this connection already owns until commit.
    if (!file_.InTransaction()) {
        header_lock_kind_ = kLockNone;
        if (locking_) locks_->ReleaseTableLock(0);
    }
    // The lock is given back before a write error is rethrown.
    if (error) std::rethrow_exception(error);
}

TDBDefinition TDiskMgr::ReadDBDef() {
    uint8_t bytes[kDBDefSize];
    file_.ReadThroughUdbFile(kDBDefAddress, kDBDefSize, bytes);
    TDBDefinition definition;
    // A block that does not decode raises kErrCorruptHeader rather than returning a partly filled
    // definition.
    if (!TDBDefinition::Decode(bytes, &definition))
        RaiseUdbError(kErrCorruptHeader, "", kComponent, "TDiskMgr.ReadDBDef");
    return definition;
}

void TDiskMgr::WriteDBDef(const TDBDefinition& definition) {
    auto bytes = definition.Encode();
    file_.WriteThroughUdbFile(kDBDefAddress, kDBDefSize, bytes.data());
}

bool TDiskMgr::ReadSecurityHeader(TSecurityHeader* header) {
    uint8_t bytes[kSecurityHdrSize];
    file_.ReadThroughUdbFile(kSecurityHdrAddress, kSecurityHdrSize, bytes);
    // Read errors still raise; only a block that fails to decode returns false.
    return TSecurityHeader::Decode(bytes, header);
}

void TDiskMgr::WriteSecurityHeader(const TSecurityHeader& header) {
    auto bytes = header.Encode();
    file_.WriteThroughUdbFile(kSecurityHdrAddress, kSecurityHdrSize, bytes.data());
}

uint32_t TDiskMgr::WriteNewPages(uint32_t table, uint32_t flags, const void* data, uint32_t count,
                                 uint16_t kind) {
    // Owners must fit the 11 owner bits and kinds the low four bits of a map entry, so larger
    // values and empty requests are refused.
    if (count == 0 || table > kMaxOwner || kind > 15)
        RaiseUdbError(kErrInternal, storemsg::kMapFlagsCorrupted, kComponent,
                      "TDiskMgr.WriteNewPages");
    THeaderLock lock(*this, true);
    // A result of zero means no run of count empty pages was found, so the pages are appended.
    // AppendNewPages takes the header lock again as a nested hold.
    uint32_t address = map_.GetNextEmptyPageAddress(count);
    if (address == 0) {
        address = AppendNewPages(table, flags, data, count, kind);
    } else {
        // The map entries are claimed before the data is written, while the header write lock
        // keeps other connections from allocating the same run.
        map_.AdjustMapPageFlags(MapEntryValue(table, kind), address, count);
        if (data) {
            file_.SeekAndWriteUdbFile(address, count * kPageSize, table, flags, data);
        } else {
            // A reused page with no data is given zeros explicitly, through the same owner-tagged
            // write as real data.
            std::vector<uint8_t> zeros(size_t(count) * kPageSize, 0);
            file_.SeekAndWriteUdbFile(address, count * kPageSize, table, flags, zeros.data());
        }
    }
    lock.Release();
    return address;
}

uint32_t TDiskMgr::AppendNewPages(uint32_t table, uint32_t flags, const void* data, uint32_t count,
                                  uint16_t kind) {
    if (count == 0 || table > kMaxOwner || kind > 15)
        RaiseUdbError(kErrInternal, storemsg::kMapFlagsCorrupted, kComponent,
                      "TDiskMgr.AppendNewPages");
    THeaderLock lock(*this, true);
    // The map must cover the new pages before they exist; a map page appended for that moves
    // the end of the file, so check again after each.
    for (;;) {
        // The first new page number rounds the file size up to a page boundary. With a size of
        // exactly 10 pages and count 3, pages 10 to 12 are needed, so the map must cover at least
        // 13 pages.
        uint64_t first_page = (uint64_t(file_.FileSize()) + kPageSize - 1) / kPageSize;
        if (first_page + count - 1 < map_.CoveredPages()) break;
        // Adding a map page itself grows the file, so the loop computes first_page again.
        map_.AddNewMapPage();
    }
    uint32_t address = file_.SeekAndAppendUdbFile(count * kPageSize, data, table, flags);
    map_.AdjustMapPageFlags(MapEntryValue(table, kind), address, count);
    lock.Release();
    return address;
}

void TDiskMgr::ReadPages(uint32_t address, uint32_t count, uint32_t table, uint32_t flags,
                         void* buffer) {
    file_.SeekAndReadUdbFile(address, count * kPageSize, table, flags, buffer);
}

void TDiskMgr::WritePages(uint32_t address, uint32_t count, uint32_t table, uint32_t flags,
                          const void* data) {
    file_.SeekAndWriteUdbFile(address, count * kPageSize, table, flags, data);
}

void TDiskMgr::ReadCustomSize(uint32_t address, uint32_t length, uint32_t table, uint32_t flags,
                              void* buffer) {
    // This is like ReadPages, but with a length in bytes instead of a count of pages.
    file_.SeekAndReadUdbFile(address, length, table, flags, buffer);
}

void TDiskMgr::WriteCustomSize(uint32_t address, uint32_t length, uint32_t table, uint32_t flags,
                               const void* data) {
    file_.SeekAndWriteUdbFile(address, length, table, flags, data);
}

void TDiskMgr::ZeroPage(uint32_t address) {
    static const uint8_t kZeros[kPageSize] = {};
    // The page is dropped from the file layer before zeros are written through, so no earlier copy
    // is served afterwards.
    file_.ReleasePage(address);
    file_.WriteThroughUdbFile(address, kPageSize, kZeros);
}

void TDiskMgr::ReleasePages(uint32_t address, uint32_t count) {
    THeaderLock lock(*this, true);
    // The range must be page-aligned, lie inside the file and start no lower than the first map
    // page. The sum is done in 64 bits so a large count cannot wrap past the file size.
    if (count == 0 || address % kPageSize != 0 ||
        uint64_t(address) + uint64_t(count) * kPageSize > file_.FileSize() ||
        address < kFirstMapPageAddress) {
        RaiseUdbError(kErrInternal, storemsg::kMapFlagsCorrupted, kComponent,
                      "TDiskMgr.ReleasePages");
    }
    // Every entry is checked before any page is zeroed, so one bad entry leaves the whole range
    // untouched. Free, empty-marked and map pages are refused.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t entry = map_.GetMapEntry(address + i * kPageSize);
        if (entry == 0 || (entry & kMapEmptyBit) || (entry & 15) == kPageKindMap)
            RaiseUdbError(kErrInternal, storemsg::kMapFlagsCorrupted, kComponent,
                          "TDiskMgr.ReleasePages");
    }
    for (uint32_t i = 0; i < count; ++i) ZeroPage(address + i * kPageSize);
    map_.ReleaseEntries(address, count);
    lock.Release();
}

void TDiskMgr::DeleteOwnedPages(uint32_t table, uint16_t kind, bool match_kind) {
    THeaderLock lock(*this, true);
    // The table's cached pages are dropped before its pages are zeroed and freed in the map.
    file_.DropOwnerPages(table);
    for (uint32_t address : map_.DeleteOwnedPages(table, kind, match_kind)) ZeroPage(address);
    lock.Release();
}

std::vector<uint32_t> TDiskMgr::ListAllocatedFixedBlocks(uint32_t table, uint16_t kind,
                                                         uint32_t block_size) {
    std::vector<uint32_t> blocks;
    if (block_size == 0) return blocks;
    // Example: with a group of 2 pages and owned pages A, A+P, A+2P and B (P being kPageSize), the
    // run A..A+2P yields one group at A. The third page is an incomplete group and is skipped, and
    // B alone yields nothing. Each group gives per_group blocks spaced block_size apart.
    uint32_t group = GetBestPageRequestSize(block_size, kPageSize) / kPageSize;
    uint32_t per_group = group * kPageSize / block_size;
    std::vector<uint32_t> pages = map_.ListPagesUsedByOwner(table, kind, true);
    // Pages of a store come in groups of `group` consecutive pages; consecutive owned pages
    // therefore split into whole groups.
    size_t i = 0;
    while (i < pages.size()) {
        size_t run_end = i + 1;
        while (run_end < pages.size() && pages[run_end] == pages[run_end - 1] + kPageSize)
            ++run_end;
        for (size_t g = i; g + group <= run_end; g += group)
            for (uint32_t b = 0; b < per_group; ++b) blocks.push_back(pages[g] + b * block_size);
        i = run_end;
    }
    return blocks;
}

void TDiskMgr::DiskStartTransaction() {
    // Nested transactions are refused.
    if (file_.InTransaction())
        RaiseUdbError(kErrTransactionAlreadyActive, "", kComponent,
                      "TDiskMgr.DiskStartTransaction");
    // Only a shared file can gain a journal from another connection. After a recovery the map and
    // both directories are re-read under a header read lock.
    if (shared_ && RecoverJournal()) {
        // The pages and the directories this connection holds may be the half-written ones.
        map_.Reset();
        THeaderLock lock(*this, false);
        system_tables_->Reload();
        user_tables_->Reload();
        lock.Release();
    }
    file_.StartTransaction();
}

void TDiskMgr::DiskCommit() {
    if (!file_.InTransaction())
        RaiseUdbError(kErrNoTransaction, "", kComponent, "TDiskMgr.DiskCommit");
    // A read-only connection writes nothing, not even the journal: its changes are refused here
    // and rolled back by the caller.
    if (file_.IsReadOnly()) RaiseUdbError(kErrReadOnly, "", kComponent, "TDiskMgr.DiskCommit");
    // Read locks become write locks and the header is written before the commit lock is taken. The
    // commit lock is held just for the journal and the commit itself.
    if (locking_) locks_->UpgradeReadLocks();
    if (hdr_.Dirty()) WriteHeader();
    if (locking_) locks_->SetCommitLock();
    try {
        // Holding the commit lock, a journal beside the file belongs to a commit that died.
        if (shared_ && file_.JournalExists() &&
            file_.FindJournal() != TUdbFile::TJournalFinding::kNone) {
            // Lock 0 taken here stays held until ReleaseAllLocks.
            locks_->SetTableLock(0, kLockWrite);
            // Whether the journal is hot is read before RecoverJournal replays it and deletes the
            // evidence. If it is hot, the error leaves this transaction active for the caller to
            // roll back.
            bool hot = file_.FindJournal() == TUdbFile::TJournalFinding::kHot;
            file_.RecoverJournal();
            if (hot)
                RaiseUdbError(kErrRecordChanged, storemsg::kCrashedCommitUndone, kComponent,
                              "TDiskMgr.DiskCommit");
        }
        file_.Commit();
    } catch (...) {
        // On failure only the commit lock is dropped; the transaction's locks stay held for the
        // rollback.
        if (locking_) locks_->ReleaseCommitLock();
        throw;
    }
    if (locking_) locks_->ReleaseCommitLock();
    // Only a successful commit releases every lock.
    ReleaseAllLocks();
}

void TDiskMgr::DiskRollback() {
    if (!file_.InTransaction())
        RaiseUdbError(kErrNoTransaction, "", kComponent, "TDiskMgr.DiskRollback");
    file_.Rollback();
    // After the rollback, the cached map and header may show undone changes, so both are re-read.
    map_.Reset();
    if (HeaderLocked()) {
        ReadHeader();
    } else {
        // With no header lock held, taking and releasing one re-reads the header under the lock.
        THeaderLock lock(*this, false);
        lock.Release();
    }
    system_tables_->Reload();
    user_tables_->Reload();
    ReleaseAllLocks();
}

void TDiskMgr::ForceToDisk() {
    if (file_.InTransaction()) {
        // Committing and restarting at once puts the active transaction's changes into the file
        // before the flush, while the caller still has a transaction. If the commit throws, no new
        // transaction is started.
        DiskCommit();
        DiskStartTransaction();
    }
    file_.FlushBuffers();
}

void TDiskMgr::SetTableLock(uint32_t table, int kind) {
    // This goes through LockTable, so a write lock inside a transaction becomes a read lock plus
    // the transaction lock.
    LockTable(table, kind);
}

void TDiskMgr::ReleaseTableLock(uint32_t table) {
    // Inside a transaction table locks are held until commit or rollback.
    if (locking_ && !file_.InTransaction()) locks_->ReleaseTableLock(table);
}

int TDiskMgr::QueryTableLockStatus(uint32_t table) {
    return locking_ ? locks_->QueryTableLockStatus(table) : kLockNone;
}

void TDiskMgr::SetRecordLock(uint32_t address, uint32_t table) {
    if (locking_) locks_->SetRecordLock(address, table);
}

void TDiskMgr::ReleaseRecordLock(uint32_t address) {
    if (locking_) locks_->ReleaseRecordLock(address);
}

int TDiskMgr::QueryRecordLockStatus(uint32_t address) {
    return locking_ ? locks_->QueryRecordLockStatus(address) : kLockNone;
}

void TDiskMgr::ReleaseAllLocks() {
    if (locking_) locks_->ReleaseAllLocks();
    // A header kind still held by an open THeaderLock scope (depth above 0) is kept.
    if (header_lock_depth_ == 0) header_lock_kind_ = kLockNone;
}

std::vector<std::string> TDiskMgr::GetCurrentUsers() {
    // A file with the read-only attribute never joins the lock file, so there is no user list to
    // read.
    if (read_only_attribute_)
        RaiseUdbError(kErrReadOnly, "Connection details unavailable for read only database files",
                      kComponent, "TDiskMgr.GetCurrentUsers");
    return locks_->GetCurrentUsers();
}

THeaderLock::THeaderLock(TDiskMgr& disk, bool write) : disk_(&disk) {
    // A write hold is taken for allocations and directory changes, and a read hold otherwise.
    if (write)
        disk.SetHeaderWriteLock();
    else
        disk.SetHeaderReadLock();
}

THeaderLock::~THeaderLock() {
    try {
        Release();
    } catch (...) {
        // Another error is already on its way out.
    }
}

void THeaderLock::Release() {
    if (!disk_) return;
    TDiskMgr* disk = disk_;
    // disk_ is cleared before the call, so a throw from ReleaseHeaderLock cannot make the
    // destructor release a second time.
    disk_ = nullptr;
    disk->ReleaseHeaderLock();
}

}  // namespace pgh
