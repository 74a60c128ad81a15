/*
 * Builds four lock managers on one user monitor, each over its own base and size. The constructor
 * gives them their error messages and retry policies. Open picks the transaction retry interval,
 * names the database and opens the monitor. Close releases every lock before closing the monitor.
 * Table, record, transaction and commit calls forward to their manager. TryCommitLock turns a lock
 * timeout into false.
 */
#include "engine/storage/lock_file_locks.h"

#include "engine/errors/udb_error.h"
#include "engine/locking/locking_messages.h"

namespace pgh {

TLockFileLocks::TLockFileLocks()
    : tables_(monitor_, kTableLockBase, kTableLockSize),
      records_(monitor_, kRecordLockBase, kRecordLockSize),
      transactions_(monitor_, kTransactionLockBase, kTransactionLockSize),
      commits_(monitor_, kCommitLockOffset, kCommitLockSize) {
    // Tables keep the manager's own message. Records, transactions and commits get their own.
    records_.SetWriteLockErrMsg(lockmsg::kRecordLockFailed);
    transactions_.SetWriteLockErrMsg(lockmsg::kTransactionLockFailed);
    transactions_.SetLockRetryCount(kTransactionLockRetryCount);
    commits_.SetWriteLockErrMsg(lockmsg::kCommitLockFailed);
    commits_.SetLockRetryCount(kCommitLockRetryCount);
    commits_.SetLockRetryInterval(kCommitLockRetryInterval);
}

TLockFileLocks::~TLockFileLocks() {
    try {
        Close();
    } catch (...) {
        // Nothing can report a failure here; the system drops the locks with the descriptors.
    }
}

void TLockFileLocks::Open(const std::string& database_path) {
    // The transaction retry interval is chosen at each Open rather than fixed at construction.
    transactions_.SetLockRetryInterval(ChooseTransactionLockInterval());
    monitor_.SetDatabaseFileName(database_path);
    monitor_.Open();
}

void TLockFileLocks::Close() {
    // Locks are dropped while the monitor they were built on is still open.
    ReleaseAllLocks();
    monitor_.Close();
}

void TLockFileLocks::SetTableLock(uint32_t table, int kind) {
    if (kind == kLockWrite)
        tables_.SetWriteLock(table);
    else
        tables_.SetReadLock(table);
}

void TLockFileLocks::ReleaseTableLock(uint32_t table) {
    tables_.ReleaseLock(table);
}

int TLockFileLocks::QueryTableLockStatus(uint32_t table) {
    return tables_.QueryLockType(table);
}

// The table argument is unused; record locks are always write locks keyed by address.
void TLockFileLocks::SetRecordLock(uint32_t address, uint32_t) {
    records_.SetWriteLock(address);
}

void TLockFileLocks::ReleaseRecordLock(uint32_t address) {
    records_.ReleaseLock(address);
}

int TLockFileLocks::QueryRecordLockStatus(uint32_t address) {
    return records_.QueryLockType(address);
}

void TLockFileLocks::SetTransactionLock(uint32_t table) {
    transactions_.SetWriteLock(table);
}

void TLockFileLocks::UpgradeReadLocks() {
    tables_.UpgradeReadLocks();
}

void TLockFileLocks::SetCommitLock() {
    // Key 0 is the only key the commit manager uses.
    commits_.SetWriteLock(0);
}

bool TLockFileLocks::TryCommitLock() {
    // Saves the retry count and allows a single attempt. The count is restored on every exit,
    // including the rethrow of errors other than a timeout.
    const int tries = commits_.LockRetryCount();
    commits_.SetLockRetryCount(1);
    bool locked = true;
    try {
        commits_.SetWriteLock(0);
    } catch (const EUdbDatabaseError& e) {
        if (e.ErrorCode() != kErrLockTimeout) {
            commits_.SetLockRetryCount(tries);
            throw;
        }
        // A timeout means the lock is held elsewhere, so false is returned instead of throwing.
        locked = false;
    }
    commits_.SetLockRetryCount(tries);
    return locked;
}

void TLockFileLocks::ReleaseCommitLock() {
    commits_.ReleaseLock(0);
}

void TLockFileLocks::ReleaseAllLocks() {
    commits_.ReleaseAllLocks();
    transactions_.ReleaseAllLocks();
    records_.ReleaseAllLocks();
    tables_.ReleaseAllLocks();
}

std::vector<std::string> TLockFileLocks::GetCurrentUsers() {
    std::vector<std::string> users;
    monitor_.GetCurrentUsers(users);
    return users;
}

void TLockFileLocks::SetLockRetry(int count, int interval_ms, bool beep) {
    // Only the table and record managers take these settings. Transactions and commits keep the
    // counts and intervals set at construction and Open.
    for (TWinLockMgr* mgr : {&tables_, &records_}) {
        mgr->SetLockRetryCount(count);
        mgr->SetLockRetryInterval(interval_ms);
        mgr->SetBeepOnLockRetry(beep);
    }
}

}  // namespace pgh
