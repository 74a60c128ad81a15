#pragma once
// The fixed texts that the locking layer puts into its errors' details, byte for byte as callers
// and logs know them, shown after the code text. Code branches on error codes (udb_error.h),
// never on these texts.

namespace pgh::lockmsg {

// 10249: a lock could not be had within its retries.
inline constexpr const char* kTableReadLockFailed =
    "A read lock could not be obtained on the table";
inline constexpr const char* kTableWriteLockFailed =
    "A write lock could not be obtained on the table";
inline constexpr const char* kRecordLockFailed = "A lock could not be obtained on the record";
inline constexpr const char* kTransactionLockFailed = "A transaction lock could not be obtained";
inline constexpr const char* kCommitLockFailed = "A commit lock could not be obtained";
inline constexpr const char* kLockFileLockFailed = "A lock could not be obtained on the lock file";
// 9486: no more connections fit into the lock file.
inline constexpr const char* kLockFileTooLarge = "The lock file has grown too large";
// 10501: a read-only database file has no lock file to list connections from.
inline constexpr const char* kReadOnlyNoConnectionDetails =
    "Connection details unavailable for read only database files";
// 8581: the lock file or a lock request failed; the first and the last are followed by the file's
// name or the system's text.
inline constexpr const char* kLockFileNotCreated = "Lock File could not be created:";
inline constexpr const char* kLockFileCreationIncomplete = "Unable to complete lock file creation";
inline constexpr const char* kLockFileNotOpened = "The lock file could not be opened";
inline constexpr const char* kLockRequestFailed = "Lock request failed: ";
inline constexpr const char* kNoDatabaseFile = "No database file set for the user monitor";

}  // namespace pgh::lockmsg
