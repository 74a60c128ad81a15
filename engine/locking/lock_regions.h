#pragma once
// Where the engine's byte-range locks lie, their kinds, retry defaults and the texts of their
// failures.
//
// Lock file (next to the database; see lock_file_name.h and user_monitor.h):
//
//   offset                 length  meaning
//   0                      1       lock file guard: held while the user slots are read or changed
//   4194304 + s + i        1       connection marker: slot at offset s (4096, 8192, ...), i in
//                                  0..4095; each connection of that user holds one byte for life
//   8388608 + 8192 * t     8192    table region of table t (t = 0: the database header lock)
//   33546240 + t           1       transaction lock of table t
//   33550336               1       commit lock: held exclusively while a connection writes a
//                                  commit with its rollback journal, or replays a journal
//   33554432 + a           1       record lock of the record at address a
//
// The lock file's data (its 4096-byte slots) never reach 4194304 bytes, so none of these locks
// covers data. Locks are advisory here anyway (they never block reads or writes).
//
// Database file: two locks that other systems place inside the file's header pages (the creation
// guard at 8192 and the open marker at 267452416) are kept at the same offsets plus 2^32. Database
// addresses are 32-bit, so no database data ever lies there, and the locks keep their meaning.

#include <cstdint>

namespace pgh {

// Kinds of lock a manager reports (QueryLockType).
enum TLockType : int {
    ltNone = 0,
    ltRead = 1,
    ltWrite = 4,
};

inline constexpr uint32_t kLockSlotSize = 4096;
inline constexpr uint64_t kLockFileMaxSize = 4194303;  // 4 MiB - 1
inline constexpr uint64_t kLockFileGuardOffset = 0;
inline constexpr uint64_t kConnectionMarkerBase = 4194304;

inline constexpr uint64_t kTableLockBase = 8388608;
inline constexpr uint32_t kTableLockSize = 8192;
inline constexpr uint64_t kTransactionLockBase = 33546240;
inline constexpr uint32_t kTransactionLockSize = 1;
// Above every transaction lock (table identifiers stay below 2048) and below the record locks.
inline constexpr uint64_t kCommitLockOffset = 33550336;
inline constexpr uint32_t kCommitLockSize = 1;
static_assert(kTransactionLockBase + 2048 <= kCommitLockOffset);
inline constexpr uint64_t kRecordLockBase = 33554432;
inline constexpr uint32_t kRecordLockSize = 1;

inline constexpr uint64_t kDatabaseLockShift = uint64_t{1} << 32;
inline constexpr uint64_t kCreationGuardOffset = kDatabaseLockShift + 8192;
inline constexpr uint64_t kOpenMarkerOffset = kDatabaseLockShift + 267452416;
inline constexpr uint64_t kOpenMarkerLength = 1000;

// Retry defaults: tables and records (LockRetryMaximum, LockRetryInterval of the database
// component), transaction locks (interval 80 ms plus a random 0..39 ms, chosen at open; see
// ChooseTransactionLockInterval), and the two guards.
inline constexpr int kDefaultLockRetryCount = 10;
inline constexpr int kDefaultLockRetryInterval = 200;
inline constexpr int kTransactionLockRetryCount = 20;
inline constexpr int kTransactionLockRetryBaseInterval = 80;
// A commit waits for another connection's commit to end: up to 10 seconds.
inline constexpr int kCommitLockRetryCount = 200;
inline constexpr int kCommitLockRetryInterval = 50;
inline constexpr int kGuardRetryCount = 20;
inline constexpr int kGuardRetryInterval = 100;

// A transaction lock interval: 80 ms plus a random 0 to 39 ms.
int ChooseTransactionLockInterval();

}  // namespace pgh
