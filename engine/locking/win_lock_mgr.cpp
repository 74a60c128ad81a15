/*
 * Binds TBaseLockMgr's byte-range locking to the monitor's lock-file descriptor. The descriptor is
 * read afresh on each call, so a manager follows its monitor through Open and Close.
 */
#include "engine/locking/win_lock_mgr.h"

#include "engine/locking/user_monitor.h"

namespace pgh {

TWinLockMgr::TWinLockMgr(const TDBUserMonitor& monitor, uint64_t base, uint32_t size)
    : TBaseLockMgr(base, size), monitor_(monitor) {}

bool TWinLockMgr::LockingActive() const {
    // A descriptor of -1 means there is no lock file (monitor closed, or a read-only database),
    // and locking is off.
    return monitor_.LockFileHandle() >= 0;
}

LockStatus TWinLockMgr::TryLockBytes(uint64_t offset, uint64_t length, LockKind kind) {
    return TryLockRange(monitor_.LockFileHandle(), offset, length, kind);
}

bool TWinLockMgr::UnlockBytes(uint64_t offset, uint64_t length) {
    return UnlockRange(monitor_.LockFileHandle(), offset, length);
}

LockStatus TWinLockMgr::TestBytes(uint64_t offset, uint64_t length) const {
    return TestLockRange(monitor_.LockFileHandle(), offset, length, LockKind::kExclusive);
}

}  // namespace pgh
