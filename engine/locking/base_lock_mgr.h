#pragma once
// TBaseLockMgr: the locks of one connection in one lock region (tables, records or transactions).
//
// A manager is made with a region base and a region size; the bytes of key k start at
// base + k * size. A read lock takes one byte of the key's region, chosen at random on every try,
// as a shared lock, so any number of readers hold bytes at once; a write lock takes the whole
// region exclusively and so excludes every reader and writer of that key. Every request is tried
// up to the retry count with the retry interval between failed tries; when all tries fail it
// raises 10249 with the manager's read or write detail text.
//
// The manager remembers what it holds (TLockCollection), so a lock already held is not requested
// again and everything can be released at once. When the derived class reports that locking is
// inactive (a database used without a lock file), requests are remembered but no bytes are
// locked, so callers can still ask whether they "hold" a lock.
//
// Owned by the connection's disk manager; used by the connection's thread only.

#include <cstdint>
#include <random>
#include <string>

#include "engine/locking/lock_collection.h"
#include "engine/locking/lock_regions.h"
#include "engine/locking/locking_messages.h"
#include "platform/files/file_lock.h"

namespace pgh {

class TBaseLockMgr {
  public:
    TBaseLockMgr(uint64_t base, uint32_t size);
    virtual ~TBaseLockMgr() = default;
    TBaseLockMgr(const TBaseLockMgr&) = delete;
    TBaseLockMgr& operator=(const TBaseLockMgr&) = delete;

    // Takes a read lock on `key`. A read or write lock already held satisfies it at once. `size`
    // is the length of the key's region, 0 for the manager's region size. Returns true when a
    // new lock was taken, false when one already held served. Raises 10249 (read detail).
    bool SetReadLock(uint32_t key, uint32_t size = 0);
    // Takes the write lock on `key`'s whole region. A write lock already held satisfies it; a
    // read lock held is upgraded. Returns true when the lock was taken or upgraded, false when
    // already held. Raises 10249 (write detail); a failed upgrade keeps the read lock.
    bool SetWriteLock(uint32_t key, uint32_t size = 0);
    // Turns the read lock on `key` into the write lock (as SetWriteLock).
    void UpgradeReadLockToWriteLock(uint32_t key);
    // Turns every read lock held into a write lock. Raises 10249 on the first that fails; those
    // upgraded before stay write locks.
    void UpgradeReadLocks();
    // Releases the lock on `key`; nothing happens when none is held.
    void ReleaseLock(uint32_t key);
    void ReleaseAllLocks();
    // ltNone, ltRead or ltWrite: what this connection holds on `key`.
    int QueryLockType(uint32_t key) const;
    // True when any connection, this one included, holds a lock on `key`'s region.
    bool LockExists(uint32_t key) const;

    // Tries per request (at least 1) and milliseconds between failed tries.
    void SetLockRetryCount(int count) { retry_count_ = count < 1 ? 1 : count; }
    void SetLockRetryInterval(int milliseconds) {
        retry_interval_ = milliseconds < 0 ? 0 : milliseconds;
    }
    // When set, OnLockRetryBeep is called after every failed try that is retried.
    void SetBeepOnLockRetry(bool beep) { beep_ = beep; }
    void SetReadLockErrMsg(std::string text) { read_err_msg_ = std::move(text); }
    void SetWriteLockErrMsg(std::string text) { write_err_msg_ = std::move(text); }

    int LockRetryCount() const { return retry_count_; }
    int LockRetryInterval() const { return retry_interval_; }
    bool BeepOnLockRetry() const { return beep_; }
    uint64_t RegionBase() const { return base_; }
    uint32_t RegionSize() const { return size_; }
    // First byte of `key`'s region.
    uint64_t OffsetOf(uint32_t key) const { return base_ + uint64_t{key} * size_; }
    const TLockCollection& Locks() const { return locks_; }

  protected:
    // False when no bytes are to be locked (no lock file).
    virtual bool LockingActive() const = 0;
    virtual LockStatus TryLockBytes(uint64_t offset, uint64_t length, LockKind kind) = 0;
    virtual bool UnlockBytes(uint64_t offset, uint64_t length) = 0;
    // kBusy when another connection holds a lock touching the bytes.
    virtual LockStatus TestBytes(uint64_t offset, uint64_t length) const = 0;
    // The audible signal of a retried request; does nothing here.
    virtual void OnLockRetryBeep() {}

  private:
    // Tries `attempt` up to the retry count; kLocked, kBusy (timed out) or kFailed.
    template <typename Attempt>
    LockStatus Retry(Attempt attempt);
    [[noreturn]] void RaiseTimeout(const std::string& detail, const char* operation) const;
    [[noreturn]] void RaiseFailure(const char* operation) const;
    bool TakeWriteLock(uint32_t key, uint32_t size, const char* operation);

    uint64_t base_;
    uint32_t size_;
    int retry_count_ = kDefaultLockRetryCount;
    int retry_interval_ = kDefaultLockRetryInterval;  // milliseconds
    bool beep_ = false;
    std::string read_err_msg_ = lockmsg::kTableReadLockFailed;
    std::string write_err_msg_ = lockmsg::kTableWriteLockFailed;
    TLockCollection locks_;
    std::minstd_rand random_;  // picks read-lock bytes
};

}  // namespace pgh
