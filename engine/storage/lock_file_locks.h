#pragma once
// TLockFileLocks: the lock layer of a disk manager on the database's lock file: one user monitor
// and the lock managers (tables with the header lock as table 0, records, transactions, and the
// commit lock).
// Owned by TDiskMgr; used by the connection's thread only.

#include "engine/locking/user_monitor.h"
#include "engine/locking/win_lock_mgr.h"
#include "engine/storage/disk_locks.h"

namespace pgh {

class TLockFileLocks : public IDiskLocks {
  public:
    TLockFileLocks();
    ~TLockFileLocks() override;

    void Open(const std::string& database_path) override;
    void Close() override;
    void SetTableLock(uint32_t table, int kind) override;
    void ReleaseTableLock(uint32_t table) override;
    int QueryTableLockStatus(uint32_t table) override;
    void SetRecordLock(uint32_t address, uint32_t table) override;
    void ReleaseRecordLock(uint32_t address) override;
    int QueryRecordLockStatus(uint32_t address) override;
    void SetTransactionLock(uint32_t table) override;
    void UpgradeReadLocks() override;
    void SetCommitLock() override;
    bool TryCommitLock() override;
    void ReleaseCommitLock() override;
    void ReleaseAllLocks() override;
    std::vector<std::string> GetCurrentUsers() override;
    void SetLockRetry(int count, int interval_ms, bool beep) override;

    TDBUserMonitor& Monitor() { return monitor_; }

  private:
    TDBUserMonitor monitor_;
    TWinLockMgr tables_;
    TWinLockMgr records_;
    TWinLockMgr transactions_;
    TWinLockMgr commits_;  // one key, 0: the commit lock
};

}  // namespace pgh
