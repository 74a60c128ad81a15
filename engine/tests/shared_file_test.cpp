// One database file used by two processes at once: what one connection changes, the other sees
// through the file, the header lock and the table header's change counter.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "engine/locking/lock_file_name.h"
#include "engine/storage/disk_io_interface.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::CreateDatabaseFile;
using testing::ErrorCodeOf;
using testing::TempDir;

// A child process with a two-way pipe to step it in lock-step with the parent.
class Child {
  public:
    explicit Child(const std::function<int(Child&)>& body) {
        if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            in_child_ = true;
            int rc = 99;
            try {
                rc = body(*this);
            } catch (...) {
                rc = 98;
            }
            _exit(rc);
        }
    }
    ~Child() {
        if (!in_child_ && pid_ > 0 && !waited_) Wait();
    }
    // From either side: send one byte to the other side / wait for one.
    void Send(char c) { (void)!write(in_child_ ? to_parent_[1] : to_child_[1], &c, 1); }
    char Receive() {
        char c = 0;
        if (read(in_child_ ? to_child_[0] : to_parent_[0], &c, 1) != 1) return 0;
        return c;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    int to_child_[2], to_parent_[2];
    pid_t pid_ = -1;
    bool in_child_ = false;
    bool waited_ = false;
};

class SharedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("Shared.pgl");
        CreateDatabaseFile(path_);
    }
    // A 1000-byte record store of a table.
    static void Configure(TDiskIOInterface& store, TDiskMgr& disk, TTableHeader* header) {
        store.SetDiskMgr(&disk);
        store.SetBlockSize(1000);
        store.SetTableID(header->TableID());
        store.SetUsage(kPageKindRecord);
        store.SetAccessFlags(kAccessCached);
        store.SetFirstEmptyHeader(header, kTHRecordFirstEmpty);
        store.Open();
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(SharedFileTest, ATableAddedByOneProcessIsSeenByTheOther) {
    TDiskMgr disk;
    disk.Open(path_, false, false);
    EXPECT_TRUE(disk.UserTables().Entries().empty());
    Child child([&](Child& self) {
        TDiskMgr other;
        other.Open(path_, false, false);
        uint32_t id = other.UserTables().AddTable(3);
        self.Send('a');
        self.Receive();
        other.Close();
        return id == 1 ? 0 : 1;
    });
    ASSERT_EQ(child.Receive(), 'a');
    auto entries = disk.UserTables().Entries();
    ASSERT_EQ(entries.size(), 1u);
    TTableHeader* header = disk.UserTables().OpenTable(entries[0].first);
    EXPECT_EQ(header->IndexCount(), 3u);
    disk.UserTables().CloseTable(header);
    // And the next table added here does not take the other process's identifier.
    EXPECT_EQ(disk.UserTables().AddTable(0), 2u);
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
    disk.Close();
    EXPECT_NE(access(GetLockFileName(path_).c_str(), F_OK), 0);  // the last one out deleted it
}

TEST_F(SharedFileTest, PagesWrittenByOneAreReadByTheOtherAfterTheChangeCounterMoved) {
    TDiskMgr disk;
    disk.Open(path_, false, false);
    uint32_t id = disk.UserTables().AddTable(0);
    TTableHeader* header = disk.UserTables().OpenTable(id);
    TDiskIOInterface store;
    Configure(store, disk, header);
    std::vector<uint8_t> record(1000, 1);
    uint32_t address = store.AllocateNewAddress(1000, record.data());
    header->WriteHeader();

    Child child([&](Child& self) {
        TDiskMgr other;
        other.Open(path_, false, false);
        TTableHeader* h = other.UserTables().OpenTable(id);
        uint8_t b = 0;
        other.ReadCustomSize(address + 1, 1, id, kAccessCached, &b);  // now cached
        if (b != 1) return 1;
        self.Send('r');
        self.Receive();
        other.ReadCustomSize(address + 1, 1, id, kAccessCached, &b);
        if (b != 1) return 2;  // the cached page, as nothing said the table changed
        other.SetTableLock(id, kLockRead);
        if (!h->ReadHeader()) return 3;  // the counter moved
        other.ReadCustomSize(address + 1, 1, id, kAccessCached, &b);
        other.ReleaseTableLock(id);
        if (b != 2) return 4;
        other.UserTables().CloseTable(h);
        other.Close();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'r');
    disk.SetTableLock(id, kLockWrite);
    header->ReadHeader();
    record.assign(1000, 2);
    store.WriteBlock(address, 1000, record.data());
    header->WriteHeader();
    disk.ReleaseTableLock(id);
    child.Send('w');
    EXPECT_EQ(child.Wait(), 0);
    disk.UserTables().CloseTable(header);
}

TEST_F(SharedFileTest, HeadersSharingAPageKeepBothConnectionsCommits) {
    // The headers of two tables lie in one page, and each is changed under its own table's
    // lock. A commit writes only its own header's bytes into that page, so the other
    // connection's commit in between is kept.
    TDiskMgr first, second;
    first.Open(path_, false, false);
    const uint32_t a = first.UserTables().AddTable(0);
    const uint32_t b = first.UserTables().AddTable(0);
    TTableHeader* mine = first.UserTables().OpenTable(a);
    second.Open(path_, false, false);
    TTableHeader* theirs = second.UserTables().OpenTable(b);
    ASSERT_EQ(mine->Address() / kPageSize, theirs->Address() / kPageSize);

    first.DiskStartTransaction();
    first.SetTableLock(a, kLockWrite);
    mine->ReadHeader();
    mine->SetRecordAutoIncVal(111);
    mine->WriteHeader();  // the page is now held by the transaction

    second.DiskStartTransaction();
    second.SetTableLock(b, kLockWrite);
    theirs->ReadHeader();
    theirs->SetRecordAutoIncVal(222);
    theirs->WriteHeader();
    second.DiskCommit();

    // The other table's header as this transaction reads it is the committed one.
    TTableHeader* seen = first.UserTables().OpenTable(b);
    first.SetTableLock(b, kLockRead);
    seen->ReadHeader();
    EXPECT_EQ(seen->RecordAutoIncVal(), 222u);
    first.DiskCommit();
    first.UserTables().CloseTable(seen);
    first.UserTables().CloseTable(mine);
    second.UserTables().CloseTable(theirs);
    second.Close();
    first.Close();

    TDiskMgr reader;
    reader.Open(path_, true, false);
    TTableHeader* ha = reader.UserTables().OpenTable(a);
    TTableHeader* hb = reader.UserTables().OpenTable(b);
    EXPECT_EQ(ha->RecordAutoIncVal(), 111u);
    EXPECT_EQ(hb->RecordAutoIncVal(), 222u);
    reader.UserTables().CloseTable(ha);
    reader.UserTables().CloseTable(hb);
    reader.Close();
}

TEST_F(SharedFileTest, ATableReopenedUnderAReusedIdentifierIsNotServedStalePages) {
    TDiskMgr disk;
    disk.Open(path_, false, false);
    uint32_t id = disk.UserTables().AddTable(0);
    uint8_t page[kPageSize] = {'A'};
    uint32_t address = disk.WriteNewPages(id, kAccessCached, page, 1, kPageKindRecord);
    disk.ReadPages(address, 1, id, kAccessCached, page);  // cached as this table's page

    Child child([&](Child& self) {
        TDiskMgr other;
        other.Open(path_, false, false);
        other.UserTables().DeleteTable(id);
        if (other.UserTables().AddTable(0) != id) return 1;
        uint8_t fresh[kPageSize] = {'B'};
        if (other.WriteNewPages(id, kAccessCached, fresh, 1, kPageKindRecord) != address) return 2;
        other.Close();
        self.Send('d');
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'd');
    ASSERT_EQ(child.Wait(), 0);
    TTableHeader* header = disk.UserTables().OpenTable(id);
    disk.ReadPages(address, 1, id, kAccessCached, page);
    EXPECT_EQ(page[0], 'B');
    disk.UserTables().CloseTable(header);
}

TEST_F(SharedFileTest, ASecondTransactionWaitsForTheFirstToCommit) {
    TDiskMgr disk;
    disk.Open(path_, false, false);
    disk.DiskStartTransaction();
    uint32_t mine = disk.WriteNewPages(10, kAccessCached, nullptr, 2, kPageKindRecord);
    uint32_t table = disk.UserTables().AddTable(0);

    Child child([&](Child& self) {
        TDiskMgr other;
        other.Open(path_, false, false);
        other.DiskStartTransaction();
        self.Send('s');
        // Waits for the transaction lock of the header until the first transaction is over.
        uint32_t theirs = other.WriteNewPages(20, kAccessCached, nullptr, 2, kPageKindRecord);
        uint32_t their_table = other.UserTables().AddTable(0);
        other.DiskCommit();
        other.Close();
        if (theirs < mine + 2 * kPageSize) return 1;  // overlaps the first transaction's pages
        return their_table == table + 1 ? 0 : 2;
    });
    ASSERT_EQ(child.Receive(), 's');
    usleep(150 * 1000);  // the child is now waiting
    disk.DiskCommit();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(disk.UserTables().Entries().size(), 2u);
}

TEST_F(SharedFileTest, AProcessKilledWhileHoldingLocksLeavesNoneBehind) {
    int rc = testing::RunInChild([&] {
        TDiskMgr other;
        other.Open(path_, false, false);
        other.SetTableLock(7, kLockWrite);
        other.SetHeaderWriteLock();
        _exit(0);  // ends without closing anything
        return 1;
    });
    ASSERT_EQ(rc, 0);
    TDiskMgr disk;
    disk.Open(path_, false, false);
    disk.SetLockRetryCount(1);
    EXPECT_EQ(ErrorCodeOf([&] { disk.SetTableLock(7, kLockWrite); }), 0);
    EXPECT_EQ(ErrorCodeOf([&] { disk.UserTables().AddTable(0); }), 0);  // the header lock
    disk.Close();
    EXPECT_NE(access(GetLockFileName(path_).c_str(), F_OK), 0);  // the dead slot was swept
}

TEST_F(SharedFileTest, AReadersTableLockStopsAWriter) {
    Child child([&](Child& self) {
        TDiskMgr other;
        other.Open(path_, false, false);
        other.SetTableLock(5, kLockRead);
        self.Send('l');
        self.Receive();
        other.Close();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'l');
    TDiskMgr disk;
    disk.Open(path_, false, false);
    disk.SetLockRetryCount(3);
    disk.SetLockRetryInterval(10);
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { disk.SetTableLock(5, kLockWrite); }, &detail), 10249);
    EXPECT_EQ(detail, "A write lock could not be obtained on the table");
    disk.SetTableLock(5, kLockRead);  // readers share
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(SharedFileTest, TwoProcessesAllocatingInTurnAndAtOnceNeverShareAPage) {
    // Half the rounds strictly in turn (each allocation follows one of the other process, so a
    // stale map would show at once), then both at full speed against the header lock.
    constexpr int kRounds = 600;
    auto allocate = [&](uint32_t owner, Child& peer, bool starts) {
        TDiskMgr disk;
        disk.Open(path_, false, false);
        disk.SetLockRetryCount(1000);
        disk.SetLockRetryInterval(1);
        for (int i = 0; i < kRounds; ++i) {
            bool in_turn = i < kRounds / 2;
            if (in_turn && !(starts && i == 0)) peer.Receive();
            uint32_t a = disk.WriteNewPages(owner, kAccessCached, nullptr, 1 + i % 3, 9);
            if (i % 4 == 0) disk.ReleasePages(a, 1);
            if (in_turn) peer.Send('t');
        }
        disk.Close();
    };
    Child child([&](Child& self) {
        allocate(20, self, false);
        return 0;
    });
    allocate(10, child, true);
    ASSERT_EQ(child.Wait(), 0);

    TDiskMgr disk;
    disk.Open(path_, false, true);
    auto mine = disk.MapPageMgr().ListPagesUsedByOwner(10, 9, true);
    auto theirs = disk.MapPageMgr().ListPagesUsedByOwner(20, 9, true);
    size_t expected = 0;
    for (int i = 0; i < kRounds; ++i) expected += 1 + i % 3 - (i % 4 == 0 ? 1 : 0);
    EXPECT_EQ(mine.size(), expected);
    EXPECT_EQ(theirs.size(), expected);
    std::set<uint32_t> all(mine.begin(), mine.end());
    all.insert(theirs.begin(), theirs.end());
    EXPECT_EQ(all.size(), 2 * expected);
    EXPECT_LE(*all.rbegin() + kPageSize, disk.GetFileSize());
}

}  // namespace
}  // namespace pgh
