#pragma once
// Byte-range locks and file handles.
//
// Every lock here is an open-file-description lock (fcntl F_OFD_SETLK / F_OFD_GETLK), never a
// classic per-process record lock: a lock belongs to the open file it was taken through, so two
// descriptors of one file opened separately exclude each other inside one process exactly as two
// processes do, and closing one descriptor never drops the locks of another. Locks are advisory:
// they never block reads or writes. They may lie beyond the end of the file. Locks taken again
// through the same open file replace (or merge with) that open file's own locks on the range;
// they never conflict with them.
//
// Functions here are thread-compatible: one handle is used by one thread at a time.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace pgh {

enum class LockKind { kShared, kExclusive };

enum class LockStatus {
    kLocked,  // the lock was taken (or, for a test, could be taken)
    kBusy,    // another open file holds a conflicting lock
    kFailed,  // the request itself failed (bad descriptor, no lock resources, ...); errno says why
};

// How a lock request is repeated. `tries` is the number of attempts (at least one is always
// made); between two failed attempts the caller's thread sleeps `interval`, after first calling
// `on_failed_try` (if set) with the number of the attempt that failed, counting from 1. The
// callback is not called after the last attempt.
struct LockRetryRule {
    int tries = 1;
    std::chrono::milliseconds interval{0};
    std::function<void(int failed_try)> on_failed_try;
};

// A lock held by another open file, as found by a test.
struct LockConflict {
    uint64_t offset = 0;
    uint64_t length = 0;  // 0: up to the largest offset
    LockKind kind = LockKind::kShared;
};

// Lock primitives on a raw descriptor. `length` must be greater than 0. An exclusive lock needs a
// descriptor opened for writing (kFailed with EBADF otherwise).
LockStatus TryLockRange(int fd, uint64_t offset, uint64_t length, LockKind kind);
LockStatus LockRange(int fd, uint64_t offset, uint64_t length, LockKind kind,
                     const LockRetryRule& retry);
// Releases whatever this open file holds in the range (parts of a larger lock split off).
bool UnlockRange(int fd, uint64_t offset, uint64_t length);
// Whether the range could be locked with `kind` through this open file right now, without taking
// it: kLocked when free of other open files' conflicting locks, kBusy (and `*conflict` filled,
// when given) when not. The open file's own locks never count. A shared test may be made on a
// descriptor opened for reading only.
LockStatus TestLockRange(int fd, uint64_t offset, uint64_t length, LockKind kind,
                         LockConflict* conflict = nullptr);

// An owned file descriptor, closed on destruction. Movable, not copyable.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) noexcept : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // open(2) with O_CLOEXEC added; a closed handle (errno set) on failure.
    static FileHandle Open(const std::string& path, int flags, mode_t mode = 0666);

    int fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return IsOpen(); }
    // Closes the descriptor, dropping every lock taken through it. Returns false (errno set) when
    // close(2) reports an error; the handle is closed either way.
    bool Close();
    // Gives up ownership and returns the descriptor.
    int Release();

    LockStatus TryLock(uint64_t offset, uint64_t length, LockKind kind) const {
        return TryLockRange(fd_, offset, length, kind);
    }
    LockStatus Lock(uint64_t offset, uint64_t length, LockKind kind,
                    const LockRetryRule& retry) const {
        return LockRange(fd_, offset, length, kind, retry);
    }
    bool Unlock(uint64_t offset, uint64_t length) const { return UnlockRange(fd_, offset, length); }
    LockStatus TestLock(uint64_t offset, uint64_t length, LockKind kind,
                        LockConflict* conflict = nullptr) const {
        return TestLockRange(fd_, offset, length, kind, conflict);
    }

  private:
    int fd_ = -1;
};

}  // namespace pgh
