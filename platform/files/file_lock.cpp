/*
 * Implements byte-range locks with fcntl's open-file-description commands, plus an owning
 * descriptor wrapper. Each lock function checks the range, builds a flock request with MakeRequest
 * and repeats the fcntl call while it is interrupted. LockRange only repeats TryLockRange under
 * the retry rule. FileHandle's lock methods pass its descriptor to these functions. Its move
 * operations and Release leave the source at -1, so the descriptor is closed only through its
 * current holder.
 */
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

namespace pgh {

namespace {

struct flock MakeRequest(short type, uint64_t offset, uint64_t length) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = static_cast<off_t>(length);
    request.l_pid = 0;  // required by open-file-description locks
    return request;
}

// A length of 0 is refused because fcntl reads it as "to the end of the file". The last byte,
// offset + length - 1, must fit in LLONG_MAX, and this is tested without overflow: offset
// LLONG_MAX passes with length 1 but fails with length 2.
bool RangeIsValid(uint64_t offset, uint64_t length) {
    constexpr uint64_t kMax = static_cast<uint64_t>(LLONG_MAX);
    return length > 0 && offset <= kMax && length - 1 <= kMax - offset;
}

short TypeOf(LockKind kind) {
    return kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
}

}  // namespace

LockStatus TryLockRange(int fd, uint64_t offset, uint64_t length, LockKind kind) {
    if (!RangeIsValid(offset, length)) {
        errno = EINVAL;
        return LockStatus::kFailed;
    }
    struct flock request = MakeRequest(TypeOf(kind), offset, length);
    while (fcntl(fd, F_OFD_SETLK, &request) != 0) {
        if (errno == EINTR) continue;
        // A conflict can be reported as either EAGAIN or EACCES; both mean busy. Any other error
        // is a failed request.
        return errno == EAGAIN || errno == EACCES ? LockStatus::kBusy : LockStatus::kFailed;
    }
    return LockStatus::kLocked;
}

LockStatus LockRange(int fd, uint64_t offset, uint64_t length, LockKind kind,
                     const LockRetryRule& retry) {
    // Only kBusy is retried. With tries 3, attempts 1 and 2 call on_failed_try(1) and
    // on_failed_try(2) and then sleep, and attempt 3 returns its status with no callback.
    const int tries = retry.tries < 1 ? 1 : retry.tries;
    for (int attempt = 1;; ++attempt) {
        LockStatus status = TryLockRange(fd, offset, length, kind);
        if (status != LockStatus::kBusy || attempt >= tries) return status;
        if (retry.on_failed_try) retry.on_failed_try(attempt);
        if (retry.interval.count() > 0) std::this_thread::sleep_for(retry.interval);
    }
}

bool UnlockRange(int fd, uint64_t offset, uint64_t length) {
    if (!RangeIsValid(offset, length)) {
        errno = EINVAL;
        return false;
    }
    struct flock request = MakeRequest(F_UNLCK, offset, length);
    while (fcntl(fd, F_OFD_SETLK, &request) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

LockStatus TestLockRange(int fd, uint64_t offset, uint64_t length, LockKind kind,
                         LockConflict* conflict) {
    if (!RangeIsValid(offset, length)) {
        errno = EINVAL;
        return LockStatus::kFailed;
    }
    struct flock request = MakeRequest(TypeOf(kind), offset, length);
    // F_OFD_GETLK overwrites request: l_type becomes F_UNLCK when nothing conflicts; otherwise the
    // fields describe one conflicting lock.
    while (fcntl(fd, F_OFD_GETLK, &request) != 0) {
        if (errno != EINTR) return LockStatus::kFailed;
    }
    if (request.l_type == F_UNLCK) return LockStatus::kLocked;
    if (conflict) {
        conflict->offset = static_cast<uint64_t>(request.l_start);
        conflict->length = static_cast<uint64_t>(request.l_len);
        conflict->kind = request.l_type == F_RDLCK ? LockKind::kShared : LockKind::kExclusive;
    }
    return LockStatus::kBusy;
}

FileHandle::~FileHandle() {
    Close();
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) {
    // The source is left at -1 so its destructor closes nothing.
    other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this check, a self-move would close the descriptor it then keeps.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileHandle FileHandle::Open(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started by exec.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return FileHandle(fd);
}

bool FileHandle::Close() {
    if (fd_ < 0) return true;
    int fd = fd_;
    // fd_ is cleared before closing, so the handle counts as closed even when close fails.
    fd_ = -1;
    // After EINTR the descriptor is already gone on Linux; retrying could close a reused one.
    return ::close(fd) == 0 || errno == EINTR;
}

int FileHandle::Release() {
    int fd = fd_;
    // The destructor no longer closes the descriptor; the caller must.
    fd_ = -1;
    return fd;
}

}  // namespace pgh
