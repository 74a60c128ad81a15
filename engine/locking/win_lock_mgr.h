#pragma once
// TWinLockMgr: a lock manager whose regions lie in the lock file of a TDBUserMonitor, locked
// with open-file-description locks through the monitor's descriptor. While the monitor has no
// lock file (not open, or a read-only database) the manager locks nothing (see TBaseLockMgr).
//
// The monitor must outlive the manager. Used by the connection's thread only.
//
// A connection's disk manager holds one monitor and three managers, keyed by table identifier
// (0: the database header), by record address and by table identifier:
//
//   TWinLockMgr tables(monitor, kTableLockBase, kTableLockSize);
//   TWinLockMgr records(monitor, kRecordLockBase, kRecordLockSize);
//   TWinLockMgr transactions(monitor, kTransactionLockBase, kTransactionLockSize);
//   records.SetWriteLockErrMsg(lockmsg::kRecordLockFailed);
//   transactions.SetWriteLockErrMsg(lockmsg::kTransactionLockFailed);
//   transactions.SetLockRetryCount(kTransactionLockRetryCount);
//   transactions.SetLockRetryInterval(ChooseTransactionLockInterval());
//
// and gives tables and records the database component's LockRetryMaximum and LockRetryInterval.

#include <cstdint>

#include "engine/locking/base_lock_mgr.h"

namespace pgh {

class TDBUserMonitor;

class TWinLockMgr : public TBaseLockMgr {
  public:
    TWinLockMgr(const TDBUserMonitor& monitor, uint64_t base, uint32_t size);

  protected:
    bool LockingActive() const override;
    LockStatus TryLockBytes(uint64_t offset, uint64_t length, LockKind kind) override;
    bool UnlockBytes(uint64_t offset, uint64_t length) override;
    LockStatus TestBytes(uint64_t offset, uint64_t length) const override;

  private:
    const TDBUserMonitor& monitor_;
};

}  // namespace pgh
