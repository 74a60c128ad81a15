/*
 * Emulates file share modes with locks on one fixed range of each file. A sharing open takes a
 * shared lock on that range and any other mode takes an exclusive one, so openers with clashing
 * modes see each other's locks. OpenShared opens the file and takes the lock that fits the mode.
 * On any lock outcome other than kLocked, it closes both handles and reports why. The read-only
 * attribute helpers work through the write permission bits.
 */
#include "platform/files/shared_open.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace pgh {

namespace {

OpenError ErrorOfErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return OpenError::kNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return OpenError::kAccessDenied;
        default:
            return OpenError::kOther;
    }
}

}  // namespace

void SharedFile::Close() {
    file_.Close();
    share_holder_.Close();
}

SharedFile OpenShared(const std::string& path, int flags, ShareMode share, OpenError* error,
                      mode_t mode) {
    OpenError dummy;
    // When the error pointer is null, the error is written to a local instead.
    OpenError& result_error = error ? *error : dummy;
    result_error = OpenError::kNone;

    SharedFile result;
    result.file_ = FileHandle::Open(path, flags, mode);
    if (!result.file_) {
        result_error = ErrorOfErrno(errno);
        return result;
    }

    // O_WRONLY and O_RDWR both count as writable.
    const bool writable = (flags & O_ACCMODE) != O_RDONLY;
    LockStatus status;
    if (share == ShareMode::kShareAll) {
        status = result.file_.TryLock(kShareLockOffset, kShareLockLength, LockKind::kShared);
    } else if (writable) {
        status = result.file_.TryLock(kShareLockOffset, kShareLockLength, LockKind::kExclusive);
    } else {
        // An exclusive lock needs a descriptor opened for writing; hold it through a second one.
        result.share_holder_ = FileHandle::Open(path, O_RDWR);
        if (result.share_holder_) {
            status = result.share_holder_.TryLock(kShareLockOffset, kShareLockLength,
                                                  LockKind::kExclusive);
        } else {
            // Not writable by us: we can only check that nobody has it open now, and share.
            status =
                result.file_.TestLock(kShareLockOffset, kShareLockLength, LockKind::kExclusive);
            if (status == LockStatus::kLocked)
                status =
                    result.file_.TryLock(kShareLockOffset, kShareLockLength, LockKind::kShared);
        }
    }
    if (status != LockStatus::kLocked) {
        // errno is saved first because closing can change it. It is restored afterwards so the
        // caller sees the lock's error.
        int err = errno;
        result.Close();
        result_error =
            status == LockStatus::kBusy ? OpenError::kSharingViolation : ErrorOfErrno(err);
        errno = err;
    }
    return result;
}

bool HasReadOnlyAttribute(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    // The result is true only when no class has write permission. A failed stat gives false.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetReadOnlyAttribute(const std::string& path, bool read_only) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    // The permission bits and the setuid, setgid and sticky bits are kept. 0644 becomes 0444 when
    // read-only is set, and 0644 again when it is cleared, since clearing adds back only the
    // owner's write bit.
    mode_t mode = st.st_mode & 07777;
    if (read_only) {
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        mode |= S_IWUSR;
    }
    return chmod(path.c_str(), mode) == 0;
}

}  // namespace pgh
