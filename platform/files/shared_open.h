#pragma once
// Opening a file with or without sharing, and the read-only attribute.
//
// The system the suite was designed for opens files with a share mode: a file opened "with no
// sharing" cannot be opened by anybody else, and opening a file someone holds that way fails at
// once with a sharing violation. Here that is emulated with an open-file-description lock on a
// reserved byte range far beyond any data a file can hold (kShareLockOffset): every opener takes a
// shared lock on it, an exclusive opener an exclusive lock, and a conflict fails the open at once.
// Only openers that go through OpenShared take part; plain open(2) calls are not stopped.
//
// A file's "read-only attribute" is the absence of every write permission bit.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/files/file_lock.h"

namespace pgh {

// The reserved range of the sharing emulation. No other lock may use it.
inline constexpr uint64_t kShareLockOffset = uint64_t{1} << 62;
inline constexpr uint64_t kShareLockLength = 1;

enum class ShareMode { kShareAll, kExclusive };

enum class OpenError {
    kNone,
    kNotFound,          // the file (or a folder on its path) does not exist
    kAccessDenied,      // no permission for the requested access
    kSharingViolation,  // an exclusive opener holds the file, or the file is open and we asked
                        // for exclusive use
    kOther,             // any other failure; errno says why
};

// A file opened through OpenShared: the descriptor and, when the sharing lock needed a descriptor
// opened for writing that the caller did not ask for, a second descriptor that holds it. Closing
// the handle ends the share. Movable, not copyable.
class SharedFile {
  public:
    SharedFile() = default;
    SharedFile(SharedFile&&) noexcept = default;
    SharedFile& operator=(SharedFile&&) noexcept = default;

    int fd() const { return file_.fd(); }
    bool IsOpen() const { return file_.IsOpen(); }
    const FileHandle& handle() const { return file_; }
    // Closes the file and ends the share.
    void Close();

  private:
    friend SharedFile OpenShared(const std::string&, int, ShareMode, OpenError*, mode_t);
    FileHandle file_;
    FileHandle share_holder_;  // open only when the share lock could not be held through file_
};

// open(2) (`flags` as for open, O_CLOEXEC added) followed by the sharing lock. On failure the
// result is closed and `*error` (when given) says why. An exclusive open of a file that this user
// cannot open for writing can only check that nobody has the file open at that moment; later
// shared openers are not held off (such a file has nobody who could change it through us).
SharedFile OpenShared(const std::string& path, int flags, ShareMode share,
                      OpenError* error = nullptr, mode_t mode = 0666);

// True when the file exists and has no write permission bit at all.
bool HasReadOnlyAttribute(const std::string& path);
// Sets the attribute by removing every write bit, or clears it by adding the owner's write bit
// only (never opening the file to other users). False (errno set) on failure.
bool SetReadOnlyAttribute(const std::string& path, bool read_only);

}  // namespace pgh
