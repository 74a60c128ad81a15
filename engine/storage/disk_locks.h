#pragma once
// IDiskLocks: what TDiskMgr needs from the lock layer (the lock file, its user monitor and the
// table, record and transaction lock managers). TDiskMgr owns one: TLockFileLocks
// (lock_file_locks.h) by default; TNoDiskLocks grants every request and locks nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace pgh {

// Lock kinds as QueryLockType reports them.
inline constexpr int kLockNone = 0;
inline constexpr int kLockRead = 1;
inline constexpr int kLockWrite = 4;

class IDiskLocks {
  public:
    virtual ~IDiskLocks() = default;
    // Joins the lock file of the database at path (creating it when missing).
    virtual void Open(const std::string& database_path) = 0;
    // Leaves it (the last connection deletes it).
    virtual void Close() = 0;
    // Table 0 is the database header lock.
    virtual void SetTableLock(uint32_t table, int kind) = 0;
    virtual void ReleaseTableLock(uint32_t table) = 0;
    virtual int QueryTableLockStatus(uint32_t table) = 0;
    virtual void SetRecordLock(uint32_t address, uint32_t table) = 0;
    virtual void ReleaseRecordLock(uint32_t address) = 0;
    virtual int QueryRecordLockStatus(uint32_t address) = 0;
    // The transaction lock of a table (held until everything is released).
    virtual void SetTransactionLock(uint32_t table) = 0;
    // Every read lock held becomes a write lock (before a commit writes its pages).
    virtual void UpgradeReadLocks() = 0;
    // The commit lock: held by a connection while it writes a commit and its rollback journal,
    // and by a connection that replays a journal. Nobody holding it means a journal beside the
    // file belongs to no live commit.
    virtual void SetCommitLock() = 0;
    // One try, no waiting: false when a live connection holds it.
    virtual bool TryCommitLock() = 0;
    virtual void ReleaseCommitLock() = 0;
    virtual void ReleaseAllLocks() = 0;
    virtual std::vector<std::string> GetCurrentUsers() = 0;
    // Tries and milliseconds between tries for table and record locks.
    virtual void SetLockRetry(int /*count*/, int /*interval_ms*/, bool /*beep*/) {}
};

// Keeps track of what was asked so queries answer consistently, and excludes nobody.
class TNoDiskLocks : public IDiskLocks {
  public:
    void Open(const std::string&) override {}
    void Close() override { ReleaseAllLocks(); }
    void SetTableLock(uint32_t table, int kind) override;
    void ReleaseTableLock(uint32_t table) override;
    int QueryTableLockStatus(uint32_t table) override;
    void SetRecordLock(uint32_t address, uint32_t table) override;
    void ReleaseRecordLock(uint32_t address) override;
    int QueryRecordLockStatus(uint32_t address) override;
    void SetTransactionLock(uint32_t) override {}
    void UpgradeReadLocks() override;
    void SetCommitLock() override {}
    bool TryCommitLock() override { return true; }
    void ReleaseCommitLock() override {}
    void ReleaseAllLocks() override;
    std::vector<std::string> GetCurrentUsers() override { return {}; }

  private:
    std::vector<std::pair<uint32_t, int>> tables_;
    std::vector<uint32_t> records_;
};

}  // namespace pgh
