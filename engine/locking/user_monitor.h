#pragma once
// TDBUserMonitor: one connection's entry in the lock file of a database.
//
// The lock file (named by GetLockFileName) is a sequence of 4096-byte slots:
//
//   slot     content
//   0        zeros; its first byte is the lock file guard (lock_regions.h)
//   1, 2...  one user entry each: computer name, ",", user name (each quoted as in a
//            comma-separated list when it holds a comma, a quote or a space), zero-terminated, the
//            rest zero; a slot whose first byte is 0 is free
//
// The file never holds data beyond its slots and stays at most 4 MiB - 1 bytes. Each connection
// locks one marker byte in the marker area of its user's slot for its whole life; a marker byte
// that cannot be locked belongs to a live connection, so entries of crashed programs are found
// (their locks died with them) and swept by the next connection that closes. The last connection
// to close deletes the lock file.
//
// A database file with the read-only attribute is used without a lock file: Open only notes that,
// no lock is ever taken, and the user queries raise 10501.
//
// Owned by the connection's disk manager, which also owns the lock managers (TWinLockMgr) that
// lock through this monitor's lock file. Used by the connection's thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/locking/lock_regions.h"
#include "platform/files/file_lock.h"

namespace pgh {

class TDBUserMonitor {
  public:
    TDBUserMonitor() = default;
    // Closes the connection if it is still open; never throws.
    ~TDBUserMonitor();
    TDBUserMonitor(const TDBUserMonitor&) = delete;
    TDBUserMonitor& operator=(const TDBUserMonitor&) = delete;

    // The database file this monitor serves; set before Open.
    void SetDatabaseFileName(const std::string& path) { database_path_ = path; }
    const std::string& DatabaseFileName() const { return database_path_; }

    // Registers this connection: creates the lock file if needed (under the creation guard),
    // finds or adds the user's slot and takes a marker byte (under the lock file guard), and
    // takes the open marker on the database file. Raises 9486 when the lock file is too large,
    // 10249 when a guard cannot be had, 8581 when the lock file cannot be created or opened.
    void Open(const std::string& user_name, const std::string& computer_name);
    // Open with this system's login name and host name.
    void Open();
    // Releases the marker, clears the user's slot when no other connection of the user is alive,
    // sweeps slots of dead connections and deletes the lock file when no slot is left in use.
    // Does nothing when not open.
    void Close();

    bool IsOpen() const { return open_; }
    // Open on a database file with the read-only attribute: nothing is locked.
    bool IsReadOnlyDatabase() const { return open_ && read_only_; }
    // The open lock file's descriptor, -1 when there is none.
    int LockFileHandle() const { return lock_file_.fd(); }
    const std::string& LockFileName() const { return lock_file_name_; }

    // The texts of all user slots, in slot order (the list is replaced).
    void GetCurrentUsers(std::vector<std::string>& list);
    // Users with at least one live connection.
    int GetCurrentUserCount();
    // Live connections of all users.
    int GetCurrentConnectionCount();

    // The slot of this connection's user (1, 2, ...), 0 when not open or read-only.
    uint32_t SlotIndex() const { return slot_; }
    // The offset of this connection's marker byte in the lock file, 0 when it has none.
    uint64_t MarkerOffset() const { return marker_offset_; }

    // Tries and interval (milliseconds) for the lock file guard and the creation guard.
    void SetGuardRetry(int tries, int interval_ms);

  private:
    void CreateLockFileIfMissing();
    void OpenLockFile();
    // True when the open lock file is still the file under the lock file's name (a last
    // connection deletes it, and a new one may be made under the same name).
    bool HoldsNamedLockFile() const;
    void LockGuard();
    void UnlockGuard();
    void LockCreationGuard();
    void UnlockCreationGuard();
    uint32_t SlotCount() const;
    std::string ReadSlotText(uint32_t slot) const;
    void WriteSlot(uint32_t slot, const std::string& text);
    // Live connections in `slot`'s marker area, this one's own marker included.
    int CountLiveMarkers(uint32_t slot) const;
    // Clears every slot with no live connection; returns the number of slots still in use.
    uint32_t SweepSlots();
    void CloseQuietly() noexcept;

    std::string database_path_;
    std::string lock_file_name_;
    FileHandle lock_file_;
    FileHandle database_file_;  // holds the creation guard and the open marker
    bool open_ = false;
    bool read_only_ = false;
    uint32_t slot_ = 0;
    uint64_t marker_offset_ = 0;  // 0: no marker (all 4096 bytes taken)
    int guard_tries_ = kGuardRetryCount;
    int guard_interval_ms_ = kGuardRetryInterval;
};

// This system's login name of the current user, and its host name.
std::string CurrentLoginName();
std::string CurrentComputerName();

}  // namespace pgh
