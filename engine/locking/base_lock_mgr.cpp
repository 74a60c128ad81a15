#include "engine/locking/base_lock_mgr.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/errors/udb_error.h"
#include "engine/locking/locking_messages.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TBaseLockMgr";

}  // namespace

int ChooseTransactionLockInterval() {
    static thread_local std::minstd_rand random{std::random_device{}()};
    return kTransactionLockRetryBaseInterval + static_cast<int>(random() % 40);
}

TBaseLockMgr::TBaseLockMgr(uint64_t base, uint32_t size)
    : base_(base), size_(size == 0 ? 1 : size), random_(std::random_device{}()) {}

template <typename Attempt>
LockStatus TBaseLockMgr::Retry(Attempt attempt) {
    using Clock = std::chrono::steady_clock;
    // Within each retry interval the lock is tried again every millisecond: a connection that
    // takes the lock back at once after each short transaction leaves gaps far shorter than the
    // interval, and a waiter that looked only once per interval would starve. The time before
    // giving up stays the retry count times the interval.
    constexpr auto kSlice = std::chrono::milliseconds(1);
    for (int tried = 1;; ++tried) {
        LockStatus status = attempt();
        if (status != LockStatus::kBusy || tried >= retry_count_) return status;
        if (beep_) OnLockRetryBeep();
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(retry_interval_);
        while (Clock::now() + kSlice < until) {
            std::this_thread::sleep_for(kSlice);
            status = attempt();
            if (status != LockStatus::kBusy) return status;
        }
        std::this_thread::sleep_until(until);
    }
}

void TBaseLockMgr::RaiseTimeout(const std::string& detail, const char* operation) const {
    RaiseUdbError(kErrLockTimeout, detail, kComponent, operation);
}

void TBaseLockMgr::RaiseFailure(const char* operation) const {
    RaiseUdbError(kErrInternal, std::string(lockmsg::kLockRequestFailed) + std::strerror(errno),
                  kComponent, operation);
}

bool TBaseLockMgr::SetReadLock(uint32_t key, uint32_t size) {
    if (locks_.Find(key)) return false;
    const uint32_t length = size == 0 ? size_ : size;
    const uint64_t offset = OffsetOf(key);
    if (!LockingActive()) {
        locks_.Put({key, offset, 1, ltRead});
        return true;
    }
    uint64_t byte = offset;
    LockStatus status = Retry([&] {
        // A fresh byte on every try; readers never conflict with each other (the locks are
        // shared), only with a writer's lock on the whole region.
        byte = offset + random_() % length;
        return TryLockBytes(byte, 1, LockKind::kShared);
    });
    if (status == LockStatus::kBusy) RaiseTimeout(read_err_msg_, "TBaseLockMgr.SetReadLock");
    if (status == LockStatus::kFailed) RaiseFailure("TBaseLockMgr.SetReadLock");
    locks_.Put({key, byte, 1, ltRead});
    return true;
}

bool TBaseLockMgr::TakeWriteLock(uint32_t key, uint32_t size, const char* operation) {
    const TLockItem* held = locks_.Find(key);
    if (held && held->kind == ltWrite) return false;
    const uint32_t length = size == 0 ? size_ : size;
    const uint64_t offset = OffsetOf(key);
    if (LockingActive()) {
        // One request over the whole region: it converts a read byte this connection holds in
        // place, and when it fails nothing changes, so a read lock held stays held. (Locking only
        // the parts around the read byte would let another reader keep a shared lock on that
        // same byte under our write lock.)
        LockStatus status =
            Retry([&] { return TryLockBytes(offset, length, LockKind::kExclusive); });
        if (status == LockStatus::kBusy) RaiseTimeout(write_err_msg_, operation);
        if (status == LockStatus::kFailed) RaiseFailure(operation);
    }
    locks_.Put({key, offset, length, ltWrite});
    return true;
}

bool TBaseLockMgr::SetWriteLock(uint32_t key, uint32_t size) {
    return TakeWriteLock(key, size, "TBaseLockMgr.SetWriteLock");
}

void TBaseLockMgr::UpgradeReadLockToWriteLock(uint32_t key) {
    TakeWriteLock(key, 0, "TBaseLockMgr.UpgradeReadLockToWriteLock");
}

void TBaseLockMgr::UpgradeReadLocks() {
    for (const TLockItem& item : locks_.Items()) {
        if (item.kind == ltRead) TakeWriteLock(item.key, 0, "TBaseLockMgr.UpgradeReadLocks");
    }
}

void TBaseLockMgr::ReleaseLock(uint32_t key) {
    const TLockItem* held = locks_.Find(key);
    if (!held) return;
    if (LockingActive()) UnlockBytes(held->offset, held->length);
    locks_.Remove(key);
}

void TBaseLockMgr::ReleaseAllLocks() {
    if (LockingActive()) {
        for (const TLockItem& item : locks_.Items()) UnlockBytes(item.offset, item.length);
    }
    locks_.Clear();
}

int TBaseLockMgr::QueryLockType(uint32_t key) const {
    const TLockItem* held = locks_.Find(key);
    return held ? held->kind : ltNone;
}

bool TBaseLockMgr::LockExists(uint32_t key) const {
    if (locks_.Find(key)) return true;
    if (!LockingActive()) return false;
    return TestBytes(OffsetOf(key), size_) == LockStatus::kBusy;
}

}  // namespace pgh
