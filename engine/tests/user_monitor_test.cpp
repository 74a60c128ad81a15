#include "engine/locking/user_monitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

#include <filesystem>
#include <vector>

#include "engine/errors/udb_error.h"
#include "engine/locking/lock_file_name.h"
#include "engine/tests/lock_test_support.h"
#include "platform/files/shared_open.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::HeldChild;
using testing::LockConnection;
using testing::TempDir;

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The text of slot `slot` of a lock file (up to its zero), "" when the slot is free or missing.
std::string SlotText(const std::string& lock_file, uint32_t slot) {
    std::string bytes = testing::ReadFile(lock_file);
    if (bytes.size() < (slot + 1) * kLockSlotSize) return "";
    return std::string(bytes.c_str() + slot * kLockSlotSize);
}

class UserMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::WriteFile(db_, std::string(24576, '\0')); }

    TempDir dir_;
    const std::string db_ = dir_.file("TestDb.pgl");
    const std::string lck_ = dir_.file("TestDb_pgl.lck");
};

TEST(LockFileNameTest, FollowsTheNamingRule) {
    struct Case {
        const char* database;
        const char* lock_file;
    };
    for (Case c :
         {Case{"/d/TestDb.pgl", "/d/TestDb_pgl.lck"}, Case{"/d/TestDb.udb", "/d/TestDb.lck"},
          Case{"/d/Data.UdB", "/d/Data.lck"}, Case{"/d/a.b.udb", "/d/a.b.lck"},
          Case{"/d/a.b.pgl", "/d/a_b_pgl.lck"}, Case{"/d.x/plain", "/d.x/plain.lck"},
          Case{"rel.pgl", "rel_pgl.lck"}, Case{"/d/my lib.pgl", "/d/my lib_pgl.lck"}}) {
        EXPECT_EQ(GetLockFileName(c.database), c.lock_file) << c.database;
    }
}

TEST_F(UserMonitorTest, TwoProcessesOfOneUserShareASlotAndTheLastCloseDeletesTheFile) {
    TDBUserMonitor first;
    first.SetDatabaseFileName(db_);
    first.Open("alice", "host1");
    ASSERT_TRUE(Exists(lck_));
    EXPECT_EQ(first.LockFileName(), lck_);
    EXPECT_EQ(first.SlotIndex(), 1u);

    // The other process is the same user on the same computer (names compared without case).
    TDBUserMonitor* in_child = nullptr;
    HeldChild child(
        [&] {
            in_child = new TDBUserMonitor;
            in_child->SetDatabaseFileName(db_);
            in_child->Open("ALICE", "Host1");
            return in_child->SlotIndex() == 1;
        },
        [&] {
            in_child->Close();
            delete in_child;
        });
    ASSERT_TRUE(child.ready());

    EXPECT_EQ(testing::ReadFile(lck_).size(), 2 * kLockSlotSize) << "one slot besides slot 0";
    EXPECT_EQ(SlotText(lck_, 1), "host1,alice");
    EXPECT_EQ(testing::ReadFile(lck_)[0], '\0');
    EXPECT_EQ(first.GetCurrentConnectionCount(), 2);
    EXPECT_EQ(first.GetCurrentUserCount(), 1);
    std::vector<std::string> users{"stale"};
    first.GetCurrentUsers(users);
    EXPECT_EQ(users, std::vector<std::string>{"host1,alice"});

    child.Release();
    ASSERT_TRUE(Exists(lck_)) << "one connection is left";
    EXPECT_EQ(SlotText(lck_, 1), "host1,alice");
    EXPECT_EQ(first.GetCurrentConnectionCount(), 1);

    first.Close();
    EXPECT_FALSE(Exists(lck_));
    EXPECT_FALSE(first.IsOpen());
}

TEST_F(UserMonitorTest, ConnectionsInOneProcessCountSeparately) {
    std::vector<std::unique_ptr<TDBUserMonitor>> connections;
    for (const char* user : {"alice", "alice", "bob"}) {
        connections.push_back(std::make_unique<TDBUserMonitor>());
        connections.back()->SetDatabaseFileName(db_);
        connections.back()->Open(user, "host1");
    }
    EXPECT_NE(connections[0]->MarkerOffset(), connections[1]->MarkerOffset());
    EXPECT_EQ(connections[2]->SlotIndex(), 2u);
    EXPECT_EQ(connections[0]->GetCurrentConnectionCount(), 3);
    EXPECT_EQ(connections[2]->GetCurrentUserCount(), 2);

    connections[0]->Close();  // alice still has a connection: her slot stays
    EXPECT_EQ(SlotText(lck_, 1), "host1,alice");
    EXPECT_EQ(connections[2]->GetCurrentConnectionCount(), 2);
    connections[1]->Close();
    EXPECT_EQ(SlotText(lck_, 1), "");
    EXPECT_EQ(SlotText(lck_, 2), "host1,bob");

    // A free slot is taken before the file grows.
    TDBUserMonitor carol;
    carol.SetDatabaseFileName(db_);
    carol.Open("carol", "host2");
    EXPECT_EQ(carol.SlotIndex(), 1u);
    EXPECT_EQ(testing::ReadFile(lck_).size(), 3 * kLockSlotSize);
    carol.Close();
    connections[2]->Close();
    EXPECT_FALSE(Exists(lck_));
}

TEST_F(UserMonitorTest, AKilledProcessLeavesNoLocksAndItsSlotIsSweptByTheNextClose) {
    LockConnection mine(db_);
    mine.monitor.Open("alice", "host1");

    HeldChild crashed([&] {
        auto* other = new LockConnection(db_);  // never closed: the process is killed
        other->monitor.Open("bob", "host2");
        other->tables.SetWriteLock(7);
        other->records.SetWriteLock(4096);
        return true;
    });
    ASSERT_TRUE(crashed.ready());
    EXPECT_EQ(mine.monitor.GetCurrentUserCount(), 2);
    EXPECT_THROW(mine.tables.SetReadLock(7), EUdbDatabaseError);
    crashed.Kill();

    // Its locks died with it; its slot is still there but no longer counts.
    EXPECT_TRUE(mine.tables.SetWriteLock(7));
    EXPECT_TRUE(mine.records.SetWriteLock(4096));
    EXPECT_EQ(SlotText(lck_, 2), "host2,bob");
    std::vector<std::string> users;
    mine.monitor.GetCurrentUsers(users);
    EXPECT_EQ(users, (std::vector<std::string>{"host1,alice", "host2,bob"}));
    EXPECT_EQ(mine.monitor.GetCurrentUserCount(), 1);
    EXPECT_EQ(mine.monitor.GetCurrentConnectionCount(), 1);

    // The next connection that closes sweeps it.
    {
        TDBUserMonitor passing;
        passing.SetDatabaseFileName(db_);
        passing.Open("alice", "host1");
        passing.Close();
    }
    EXPECT_EQ(SlotText(lck_, 2), "");
    mine.monitor.GetCurrentUsers(users);
    EXPECT_EQ(users, std::vector<std::string>{"host1,alice"});
    mine.tables.ReleaseAllLocks();
    mine.records.ReleaseAllLocks();
    mine.monitor.Close();
    EXPECT_FALSE(Exists(lck_));
}

TEST_F(UserMonitorTest, ADamagedLockFileIsReadAndSweptWithoutHarm) {
    // Slots of garbage with no terminating zero, and a last slot cut short.
    std::string garbage(2 * kLockSlotSize + 1000, 'g');
    garbage[0] = '\0';
    testing::WriteFile(lck_, garbage);
    TDBUserMonitor monitor;
    monitor.SetDatabaseFileName(db_);
    monitor.Open("alice", "host1");
    EXPECT_EQ(monitor.SlotIndex(), 3u) << "appended after the part slot";
    std::vector<std::string> users;
    monitor.GetCurrentUsers(users);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0], std::string(kLockSlotSize - 1, 'g'));
    EXPECT_EQ(users[1], std::string(1000, 'g'));
    EXPECT_EQ(monitor.GetCurrentUserCount(), 1);
    monitor.Close();
    EXPECT_FALSE(Exists(lck_));
}

TEST_F(UserMonitorTest, ConnectionsComingAndGoingAtOnceAlwaysShareTheNamedLockFile) {
    // While a connection is open, the file under the lock file name is the one it registered in,
    // even while other last connections delete it and first connections make it anew.
    std::vector<pid_t> children;
    for (int n = 0; n < 3; ++n) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int bad = 0;
            for (int round = 0; round < 100; ++round) {
                try {
                    TDBUserMonitor monitor;
                    monitor.SetDatabaseFileName(db_);
                    monitor.Open(n == 0 ? "alice" : "bob", "host1");
                    struct stat ours, named;
                    if (fstat(monitor.LockFileHandle(), &ours) != 0 ||
                        stat(lck_.c_str(), &named) != 0 || ours.st_ino != named.st_ino ||
                        monitor.GetCurrentConnectionCount() < 1) {
                        std::fprintf(stderr, "round %d: not the named lock file\n", round);
                        ++bad;
                    }
                    monitor.Close();
                } catch (const EUdbDatabaseError& e) {
                    std::fprintf(stderr, "round %d: %s\n", round, e.what());
                    ++bad;
                }
            }
            _exit(bad == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_FALSE(Exists(lck_));
}

TEST_F(UserMonitorTest, TheLockFileAppearsWithItsZeroSlotWhole) {
    // A connection that finds the lock file while its maker is still sizing it would write its
    // slot into a file the sizing then cuts short. The file under the name is never shorter
    // than slot 0, however often a sole connection makes and deletes it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int bad = 0;
        for (int round = 0; round < 300; ++round) {
            try {
                TDBUserMonitor monitor;
                monitor.SetDatabaseFileName(db_);
                monitor.Open("alice", "host1");
                monitor.Close();
            } catch (const EUdbDatabaseError& e) {
                std::fprintf(stderr, "round %d: %s\n", round, e.what());
                ++bad;
            }
        }
        _exit(bad == 0 ? 0 : 1);
    }
    int seen = 0, short_seen = 0, status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        struct stat st;
        if (stat(lck_.c_str(), &st) == 0) {
            ++seen;
            if (st.st_size < static_cast<off_t>(kLockSlotSize)) ++short_seen;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(short_seen, 0) << "of " << seen << " looks at the lock file";
    EXPECT_FALSE(Exists(lck_));
}

TEST_F(UserMonitorTest, AConnectionWhoseFileWasDeletedLeavesTheNewLockFileAlone) {
    // A closing connection can wait for the guard while the last other connection deletes the
    // lock file and a new connection makes it anew. Deleting by name then would take the new
    // connection's file, and connections opened after it would lock a different file.
    TDBUserMonitor late;
    late.SetDatabaseFileName(db_);
    late.Open("alice", "host1");
    ASSERT_EQ(unlink(lck_.c_str()), 0);  // what the other last connection did meanwhile
    TDBUserMonitor fresh;
    fresh.SetDatabaseFileName(db_);
    fresh.Open("bob", "host2");
    struct stat made;
    ASSERT_EQ(stat(lck_.c_str(), &made), 0);

    late.Close();
    struct stat named;
    ASSERT_EQ(stat(lck_.c_str(), &named), 0) << "the new lock file was deleted";
    EXPECT_EQ(named.st_ino, made.st_ino);
    TDBUserMonitor next;
    next.SetDatabaseFileName(db_);
    next.Open("carol", "host3");
    EXPECT_EQ(next.GetCurrentConnectionCount(), 2);
    next.Close();
    fresh.Close();
    EXPECT_FALSE(Exists(lck_));
}

TEST_F(UserMonitorTest, NamesWithCommasQuotesOrSpacesAreQuoted) {
    struct Case {
        const char* user;
        const char* computer;
        const char* text;
    };
    for (Case c :
         {Case{"alice", "host", "host,alice"}, Case{"Alice Smith", "host", "host,\"Alice Smith\""},
          Case{"a,b", "my \"pc\"", "\"my \"\"pc\"\"\",\"a,b\""}}) {
        TDBUserMonitor monitor;
        monitor.SetDatabaseFileName(db_);
        monitor.Open(c.user, c.computer);
        EXPECT_EQ(SlotText(lck_, 1), c.text);
        monitor.Close();
    }
}

TEST_F(UserMonitorTest, DefaultOpenUsesLoginAndHostName) {
    TDBUserMonitor monitor;
    monitor.SetDatabaseFileName(db_);
    monitor.Open();
    EXPECT_FALSE(CurrentLoginName().empty());
    EXPECT_FALSE(CurrentComputerName().empty());
    std::vector<std::string> users;
    monitor.GetCurrentUsers(users);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_NE(users[0].find(CurrentLoginName()), std::string::npos);
}

TEST_F(UserMonitorTest, ReadOnlyDatabaseHasNoLockFileAndNoUserList) {
    ASSERT_TRUE(SetReadOnlyAttribute(db_, true));
    LockConnection connection(db_);
    connection.monitor.Open("alice", "host1");
    EXPECT_TRUE(connection.monitor.IsReadOnlyDatabase());
    EXPECT_FALSE(Exists(lck_));
    EXPECT_EQ(connection.monitor.LockFileHandle(), -1);

    std::vector<std::string> users;
    try {
        connection.monitor.GetCurrentUsers(users);
        FAIL() << "users listed";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10501);
        EXPECT_EQ(e.CodeText(), "Database is read-only");
        EXPECT_EQ(e.Detail(), "Connection details unavailable for read only database files");
    }
    EXPECT_THROW(connection.monitor.GetCurrentUserCount(), EUdbDatabaseError);

    // Locks are remembered but nothing is locked, so a second connection is never held off.
    LockConnection other(db_);
    other.monitor.Open("bob", "host2");
    EXPECT_TRUE(connection.tables.SetWriteLock(3));
    EXPECT_EQ(connection.tables.QueryLockType(3), ltWrite);
    EXPECT_TRUE(other.tables.SetWriteLock(3));
    connection.monitor.Close();
    EXPECT_FALSE(Exists(lck_));
}

TEST_F(UserMonitorTest, LockFileSizeLimit) {
    struct Case {
        std::size_t size;
        bool opens;
    };
    // 4 MiB - 1 bytes is the largest size allowed (its slots are free ones, so one is reused).
    for (Case c : {Case{4194303, true}, Case{4194304, false}, Case{8 << 20, false}}) {
        testing::WriteFile(lck_, std::string(c.size, '\0'));
        TDBUserMonitor monitor;
        monitor.SetDatabaseFileName(db_);
        if (c.opens) {
            monitor.Open("alice", "host1");
            EXPECT_EQ(monitor.SlotIndex(), 1u);
            monitor.Close();
            continue;
        }
        try {
            monitor.Open("alice", "host1");
            FAIL() << "opened with a lock file of " << c.size;
        } catch (const EUdbDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), 9486);
            EXPECT_EQ(e.CodeText(), "Too many clients");
            EXPECT_EQ(e.Detail(), "The lock file has grown too large");
        }
        EXPECT_FALSE(monitor.IsOpen());
        EXPECT_TRUE(Exists(lck_)) << "a refused connection deletes nothing";
    }
}

TEST_F(UserMonitorTest, TheLastFreeSlotIsUsedAndNoSlotBeyondTheLimitIsAdded) {
    // 1023 slots (4 MiB - 4096 bytes), all taken by other users but the last.
    std::string bytes(1023 * kLockSlotSize, '\0');
    for (uint32_t slot = 1; slot < 1022; ++slot) bytes[slot * kLockSlotSize] = 'x';
    testing::WriteFile(lck_, bytes);
    {
        TDBUserMonitor monitor;
        monitor.SetDatabaseFileName(db_);
        monitor.Open("alice", "host1");
        EXPECT_EQ(monitor.SlotIndex(), 1022u);
        // Keep the file for the next round: the other slots are dead, so do not sweep them.
        bytes[1022 * kLockSlotSize] = 'x';
    }
    testing::WriteFile(lck_, bytes);
    TDBUserMonitor full;
    full.SetDatabaseFileName(db_);
    try {
        full.Open("bob", "host2");
        FAIL() << "a slot was added past the size limit";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 9486);
    }
    EXPECT_EQ(testing::ReadFile(lck_).size(), bytes.size());
}

TEST_F(UserMonitorTest, AGuardHeldElsewhereTimesOutWithTheLockFileDetail) {
    TDBUserMonitor monitor;
    monitor.SetDatabaseFileName(db_);
    monitor.SetGuardRetry(3, 5);
    monitor.Open("alice", "host1");
    FileHandle other = FileHandle::Open(lck_, O_RDWR);
    ASSERT_EQ(other.TryLock(kLockFileGuardOffset, 1, LockKind::kExclusive), LockStatus::kLocked);
    std::vector<std::string> users;
    try {
        monitor.GetCurrentUsers(users);
        FAIL() << "no timeout";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10249);
        EXPECT_EQ(e.Detail(), "A lock could not be obtained on the lock file");
    }
    other.Close();
    monitor.GetCurrentUsers(users);
    EXPECT_EQ(users.size(), 1u);
}

TEST(UserMonitorErrorsTest, LockFileThatCannotBeCreatedOrOpenedIsAnInternalError) {
    TempDir dir;
    // A database name that is just short enough, so that its lock file name is too long.
    const std::string long_db = dir.file(std::string(251, 'n') + ".pgl");
    const std::string long_lck = dir.file(std::string(251, 'n') + "_pgl.lck");
    testing::WriteFile(long_db, "x");
    // A lock file name taken by a folder.
    const std::string db = dir.file("TestDb.pgl");
    testing::WriteFile(db, "x");
    std::filesystem::create_directory(dir.file("TestDb_pgl.lck"));

    struct Case {
        std::string database;
        std::string detail;
    };
    for (const Case& c : {Case{long_db, "Lock File could not be created:" + long_lck},
                          Case{db, "The lock file could not be opened"}}) {
        TDBUserMonitor monitor;
        monitor.SetDatabaseFileName(c.database);
        try {
            monitor.Open("alice", "host1");
            ADD_FAILURE() << "opened " << c.database;
        } catch (const EUdbDatabaseError& e) {
            EXPECT_EQ(e.ErrorCode(), 8581);
            EXPECT_EQ(e.Detail(), c.detail);
        }
        EXPECT_FALSE(monitor.IsOpen());
    }
}

}  // namespace
}  // namespace pgh
