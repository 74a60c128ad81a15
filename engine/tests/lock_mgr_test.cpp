/*
 * Tests TWinLockMgr on table, record and transaction locks. Read locks share, and write locks
 * exclude both readers and writers. Upgrades and commits either turn reads into writes or fail
 * with error 10249. Retries wait and beep as configured, and each lock sits at a fixed range of
 * the lock file. Tests connect one or more LockConnection objects to a zero-filled database file;
 * a HeldChild takes a lock in a forked process and keeps it until released or killed, for clashes
 * across processes.
 */
#include "engine/locking/win_lock_mgr.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "engine/errors/udb_error.h"
#include "engine/tests/lock_test_support.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::HeldChild;
using testing::LockConnection;
using testing::TempDir;

// Runs `request` and returns the error it raised; fails the test when it raised none.
template <typename Request>
EUdbDatabaseError ErrorOf(Request request) {
    // Returns the caught error by value. When nothing is thrown it records a failure and returns
    // an empty error, so later checks on that error fail instead of crashing.
    try {
        request();
    } catch (const EUdbDatabaseError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return EUdbDatabaseError(0, "");
}

class LockMgrTest : public ::testing::Test {
  protected:
    // Before each test, a zero-filled database file of 24576 bytes is written at db_.
    void SetUp() override { testing::WriteFile(db_, std::string(24576, '\0')); }

    // A connection opened under its own user name.
    std::unique_ptr<LockConnection> Connect(const char* user) {
        // The connection brings its own short retry settings, so connections differ only by user
        // name.
        auto connection = std::make_unique<LockConnection>(db_);
        connection->monitor.Open(user, "host1");
        return connection;
    }

    TempDir dir_;
    // Declared after dir_, so the temporary directory already exists when the path is built from
    // it.
    const std::string db_ = dir_.file("TestDb.pgl");
};

TEST_F(LockMgrTest, WriterBlockedByAReaderInAnotherProcessTimesOut) {
    // The child's connection is never deleted, because it must stay alive with its lock held until
    // the child is killed.
    HeldChild reader([&] {
        auto* connection = new LockConnection(db_);
        connection->monitor.Open("reader", "host1");
        return connection->tables.SetReadLock(5);
    });
    ASSERT_TRUE(reader.ready());

    auto writer = Connect("writer");
    // Four tries 20 ms apart mean at least three waits, hence the 60 ms lower bound below.
    writer->tables.SetLockRetryCount(4);
    writer->tables.SetLockRetryInterval(20);
    auto start = std::chrono::steady_clock::now();
    EUdbDatabaseError e = ErrorOf([&] { writer->tables.SetWriteLock(5); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(e.ErrorCode(), 10249);
    EXPECT_EQ(e.CodeText(), "The requested lock could not be obtained. The request timed out");
    EXPECT_EQ(e.Detail(), "A write lock could not be obtained on the table");
    // The failed request leaves this manager holding nothing on table 5.
    EXPECT_EQ(writer->tables.QueryLockType(5), ltNone);
    // Other tables are not held off, and readers of table 5 are welcome.
    EXPECT_TRUE(writer->tables.SetWriteLock(6));
    EXPECT_TRUE(writer->tables.SetReadLock(5));

    // SIGKILL ends the child without releasing anything, so its lock goes only when the system
    // closes the process's files. The writer's own read lock on 5 must also go before the write
    // lock can be had.
    reader.Kill();
    writer->tables.ReleaseLock(5);
    EXPECT_TRUE(writer->tables.SetWriteLock(5));
}

TEST_F(LockMgrTest, ReadersNeverBlockEachOtherEvenOnTheSameByte) {
    // Regions of one byte make every reader pick the same byte.
    for (uint32_t region : {kTableLockSize, uint32_t{1}}) {
        SCOPED_TRACE(region);
        HeldChild reader([&] {
            auto* connection = new LockConnection(db_);
            connection->monitor.Open("reader", "host1");
            // The child uses its own manager with the region size under test. One try is enough,
            // since readers never wait on readers.
            auto* mgr = new TWinLockMgr(connection->monitor, kTableLockBase, region);
            mgr->SetLockRetryCount(1);
            return mgr->SetReadLock(5);
        });
        ASSERT_TRUE(reader.ready());
        auto mine = Connect("other");
        TWinLockMgr mgr(mine->monitor, kTableLockBase, region);
        mgr.SetLockRetryCount(1);  // no second chance needed
        EXPECT_TRUE(mgr.SetReadLock(5));
        EXPECT_FALSE(mgr.SetReadLock(5)) << "a lock already held serves at once";
        auto second = Connect("third");
        TWinLockMgr more(second->monitor, kTableLockBase, region);
        more.SetLockRetryCount(1);
        // A third connection also reads the same byte while two readers already hold it.
        EXPECT_TRUE(more.SetReadLock(5));
        mgr.ReleaseAllLocks();
        more.ReleaseAllLocks();
    }
}

TEST_F(LockMgrTest, AWriterHoldsOffReadersAndWritersUntilReleased) {
    auto writer = Connect("writer");
    auto other = Connect("other");
    ASSERT_TRUE(writer->tables.SetWriteLock(9));
    // A repeated request for a lock already held returns false rather than taking it again.
    EXPECT_FALSE(writer->tables.SetWriteLock(9));
    EXPECT_FALSE(writer->tables.SetReadLock(9)) << "a write lock serves a read request";
    EXPECT_EQ(writer->tables.QueryLockType(9), ltWrite);

    EXPECT_EQ(ErrorOf([&] { other->tables.SetReadLock(9); }).Detail(),
              "A read lock could not be obtained on the table");
    EXPECT_EQ(ErrorOf([&] { other->tables.SetWriteLock(9); }).Detail(),
              "A write lock could not be obtained on the table");
    // LockExists sees the writer's lock in the file, while QueryLockType reports only this
    // manager's own locks.
    EXPECT_TRUE(other->tables.LockExists(9));
    EXPECT_EQ(other->tables.QueryLockType(9), ltNone);

    writer->tables.ReleaseLock(9);
    EXPECT_FALSE(other->tables.LockExists(9));
    EXPECT_TRUE(other->tables.SetReadLock(9));
}

TEST_F(LockMgrTest, UpgradeTakesTheWholeRegionOrKeepsTheReadLock) {
    auto mine = Connect("mine");
    auto other = Connect("other");
    ASSERT_TRUE(mine->tables.SetReadLock(2));
    // Asking for a write lock while holding a read lock upgrades the lock in place.
    ASSERT_TRUE(mine->tables.SetWriteLock(2));
    EXPECT_EQ(mine->tables.QueryLockType(2), ltWrite);
    EXPECT_THROW(other->tables.SetReadLock(2), EUdbDatabaseError);
    mine->tables.ReleaseLock(2);

    // Another reader on the very byte we read: the upgrade must fail, and we still read.
    TWinLockMgr narrow_mine(mine->monitor, kTableLockBase, 1);
    TWinLockMgr narrow_other(other->monitor, kTableLockBase, 1);
    // Two tries each keep the failing upgrade short.
    narrow_mine.SetLockRetryCount(2);
    narrow_other.SetLockRetryCount(2);
    ASSERT_TRUE(narrow_mine.SetReadLock(700));
    ASSERT_TRUE(narrow_other.SetReadLock(700));
    // The upgrade needs the whole region, and narrow_other's read holds that one byte, so the
    // upgrade times out.
    EXPECT_EQ(ErrorOf([&] { narrow_mine.UpgradeReadLockToWriteLock(700); }).ErrorCode(), 10249);
    EXPECT_EQ(narrow_mine.QueryLockType(700), ltRead);
    narrow_other.ReleaseLock(700);
    EXPECT_TRUE(narrow_other.LockExists(700)) << "the failed upgrade gave the read byte back";
    // The read byte that narrow_mine kept still keeps other writers out.
    EXPECT_THROW(narrow_other.SetWriteLock(700), EUdbDatabaseError);
    // With the other reader gone, the same upgrade now succeeds.
    narrow_mine.UpgradeReadLockToWriteLock(700);
    EXPECT_EQ(narrow_mine.QueryLockType(700), ltWrite);
    narrow_mine.ReleaseAllLocks();
    EXPECT_FALSE(narrow_other.LockExists(700));
}

TEST_F(LockMgrTest, CommitUpgradesEveryReadLockAndReleaseAllLetsGo) {
    auto mine = Connect("mine");
    auto other = Connect("other");
    // Tables 1, 1024 and 2023 are read-locked, and table 3 is write-locked without a read first.
    for (uint32_t table : {1u, 1024u, 2023u}) ASSERT_TRUE(mine->tables.SetReadLock(table));
    ASSERT_TRUE(mine->tables.SetWriteLock(3));
    mine->tables.UpgradeReadLocks();
    for (uint32_t table : {1u, 1024u, 2023u, 3u}) {
        EXPECT_EQ(mine->tables.QueryLockType(table), ltWrite) << table;
        EXPECT_THROW(other->tables.SetReadLock(table), EUdbDatabaseError) << table;
    }
    // The upgrades changed existing entries in place, so there are still four.
    EXPECT_EQ(mine->tables.Locks().Count(), 4u);
    mine->tables.ReleaseAllLocks();
    EXPECT_EQ(mine->tables.Locks().Count(), 0u);
    for (uint32_t table : {1u, 1024u, 2023u, 3u}) EXPECT_TRUE(other->tables.SetWriteLock(table));

    // A reader elsewhere makes the upgrade at commit fail.
    other->tables.ReleaseAllLocks();
    ASSERT_TRUE(mine->tables.SetReadLock(1));
    ASSERT_TRUE(other->tables.SetReadLock(1));
    // With other reading table 1, the upgrade at commit fails with the timeout code.
    EXPECT_EQ(ErrorOf([&] { mine->tables.UpgradeReadLocks(); }).ErrorCode(), 10249);
}

TEST_F(LockMgrTest, RecordAndTransactionLocksAreExclusiveAcrossProcesses) {
    struct Case {
        // A pointer to member picks which of the connection's managers a case uses, in both the
        // child and this process.
        TWinLockMgr LockConnection::*mgr;
        uint32_t key;
        const char* detail;
    };
    for (Case c :
         {Case{&LockConnection::records, 0x12345678, "A lock could not be obtained on the record"},
          Case{&LockConnection::transactions, 2023, "A transaction lock could not be obtained"}}) {
        SCOPED_TRACE(c.detail);
        HeldChild editor([&] {
            auto* connection = new LockConnection(db_);
            connection->monitor.Open("editor", "host1");
            return ((*connection).*c.mgr).SetWriteLock(c.key);
        });
        ASSERT_TRUE(editor.ready());
        auto mine = Connect("mine");
        TWinLockMgr& mgr = (*mine).*c.mgr;
        EUdbDatabaseError e = ErrorOf([&] { mgr.SetWriteLock(c.key); });
        EXPECT_EQ(e.ErrorCode(), 10249);
        // The detail text is the message each manager was given in LockConnection's constructor.
        EXPECT_EQ(e.Detail(), c.detail);
        EXPECT_TRUE(mgr.LockExists(c.key));
        // Record and transaction keys own one byte each, so key + 1 lies outside the child's lock.
        EXPECT_TRUE(mgr.SetWriteLock(c.key + 1)) << "the neighbour is free";
        // Release lets the child exit, which frees its lock.
        editor.Release();
        EXPECT_TRUE(mgr.SetWriteLock(c.key));
        mgr.ReleaseAllLocks();
    }
}

TEST_F(LockMgrTest, LocksLieAtTheirRegionsInTheLockFile) {
    auto mine = Connect("mine");
    // A separate handle on the lock file probes ranges without going through any manager.
    FileHandle probe = FileHandle::Open(mine->monitor.LockFileName(), O_RDWR);
    ASSERT_TRUE(probe);
    auto busy = [&](uint64_t offset, uint64_t length) {
        // busy is true when an exclusive test lock over the range meets a lock held on it.
        return probe.TestLock(offset, length, LockKind::kExclusive) == LockStatus::kBusy;
    };
    mine->tables.SetWriteLock(0);  // the database header
    mine->tables.SetWriteLock(1024);
    mine->records.SetWriteLock(4096);
    mine->transactions.SetWriteLock(17);
    struct Region {
        uint64_t offset, length;
    };
    // The four regions match the four locks above, in order. Tables 0 and 1024 cover 8192 bytes
    // each, at 8388608 plus 8192 per table. Record 4096 and transaction 17 each hold one byte, at
    // their base plus the key.
    for (Region r : {Region{8388608, 8192}, Region{8388608 + 8192 * 1024, 8192},
                     Region{33554432 + 4096, 1}, Region{33546240 + 17, 1}}) {
        // Both end bytes must be held and the bytes just outside must be free, so a region that is
        // one byte too long or too short fails.
        EXPECT_TRUE(busy(r.offset, 1)) << r.offset;
        EXPECT_TRUE(busy(r.offset + r.length - 1, 1)) << r.offset;
        EXPECT_FALSE(busy(r.offset - 1, 1)) << r.offset;
        EXPECT_FALSE(busy(r.offset + r.length, 1)) << r.offset;
    }
    // A read lock is one byte of its table's region.
    mine->tables.SetReadLock(5);
    const TLockItem* item = mine->tables.Locks().Find(5);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->length, 1u);
    // For table 5 that range runs from 8388608 + 40960 up to, but not including, 8388608 + 49152.
    EXPECT_GE(item->offset, 8388608u + 8192 * 5);
    EXPECT_LT(item->offset, 8388608u + 8192 * 6);
    EXPECT_TRUE(busy(item->offset, 1));
    // A shared test lock on the byte is still granted, since read locks share, while the exclusive
    // test above is busy.
    EXPECT_EQ(probe.TestLock(item->offset, 1, LockKind::kShared), LockStatus::kLocked);
    // The connection marker is the first byte of slot 1's marker area.
    EXPECT_EQ(mine->monitor.MarkerOffset(), 4194304u + 4096);
    // The marker byte itself is held.
    EXPECT_TRUE(busy(4194304 + 4096, 1));
}

// Counts the audible signals instead of making them.
class CountingLockMgr : public TWinLockMgr {
  public:
    using TWinLockMgr::TWinLockMgr;
    int beeps = 0;

  protected:
    // Counts each call that would otherwise make the beep.
    void OnLockRetryBeep() override { ++beeps; }
};

TEST_F(LockMgrTest, RetryCountIntervalAndBeep) {
    auto holder = Connect("holder");
    auto waiter = Connect("waiter");
    // The holder's write lock on record 64 makes every try of the waiter fail.
    ASSERT_TRUE(holder->records.SetWriteLock(64));
    CountingLockMgr mgr(waiter->monitor, kRecordLockBase, kRecordLockSize);
    struct Case {
        int tries;
        bool beep;
        int beeps;
    };
    // With five tries and beeping on, there are four beeps, one between each pair of tries. A
    // single try has no retry to beep on, and zero tries act like one.
    for (Case c : {Case{5, true, 4}, Case{5, false, 0}, Case{1, true, 0}, Case{0, true, 0}}) {
        mgr.beeps = 0;
        mgr.SetLockRetryCount(c.tries);
        mgr.SetLockRetryInterval(10);
        mgr.SetBeepOnLockRetry(c.beep);
        auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(mgr.SetWriteLock(64), EUdbDatabaseError);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(mgr.beeps, c.beeps) << c.tries;
        // There is one wait fewer than there are tries, so five tries at 10 ms take at least 40
        // ms; zero is counted as one try and needs no wait.
        EXPECT_GE(elapsed, std::chrono::milliseconds(10 * (std::max(c.tries, 1) - 1)));
    }
    // After the last case set zero tries, the stored count reads as one.
    EXPECT_EQ(mgr.LockRetryCount(), 1);
    // The chosen transaction lock interval must be at least 80 and below 120.
    int interval = ChooseTransactionLockInterval();
    EXPECT_GE(interval, 80);
    EXPECT_LT(interval, 120);
}

TEST_F(LockMgrTest, DefaultsAreTheDatabaseComponentsOnes) {
    auto mine = Connect("mine");
    TWinLockMgr mgr(mine->monitor, kTableLockBase, kTableLockSize);
    EXPECT_EQ(mgr.LockRetryCount(), 10);
    EXPECT_EQ(mgr.LockRetryInterval(), 200);
    EXPECT_FALSE(mgr.BeepOnLockRetry());
    // Table locks sit 8192 bytes apart, so table 3 starts at 8388608 + 24576.
    EXPECT_EQ(mgr.OffsetOf(3), 8388608u + 3 * 8192);
    TWinLockMgr records(mine->monitor, kRecordLockBase, kRecordLockSize);
    // Record keys map to one byte each, and the sum is checked as a 64-bit value, so the largest
    // key does not wrap.
    EXPECT_EQ(records.OffsetOf(0xFFFFFFFF), 33554432u + 0xFFFFFFFFull);
}

}  // namespace
}  // namespace pgh
