/*
 * Checks byte-range locks on FileHandle and the share modes of OpenShared. The lock tests expect a
 * lock to belong to the open descriptor rather than to the process. So two descriptors in one
 * process conflict just as two processes do, and closing one descriptor leaves the other's locks
 * in place. Other tests cover unlock splitting, bad requests and the retry rule. Many checks
 * repeat the same attempt in a child process through RunInChild, which hands back the child's int
 * result for comparison. The share tests check that a refused open returns at once, in any
 * process, and that the read-only attribute follows the file's write bits.
 */
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/files/shared_open.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::RunInChild;
using testing::TempDir;

// One-letter aliases keep the rows of the conflict table short.
constexpr LockKind kS = LockKind::kShared;
constexpr LockKind kX = LockKind::kExclusive;

// Creates the file when it is missing. It uses EXPECT rather than ASSERT because gtest's ASSERT
// can only be used in functions returning void. On failure the caller gets a handle that is not
// open, and the later lock expectations fail.
FileHandle OpenRw(const std::string& path) {
    FileHandle file = FileHandle::Open(path, O_RDWR | O_CREAT, 0644);
    EXPECT_TRUE(file.IsOpen()) << path;
    return file;
}

// One lock is taken by a first descriptor, and a second lock is then tried by other descriptors
// and processes. Ranges are [offset, offset+length). For example, [100,110) against [109,110)
// shares byte 109, so exclusive against shared is busy. [110,115) only touches [100,110), so it is
// locked. [90,101) reaches byte 100 and is busy.
struct ConflictCase {
    LockKind first;
    uint64_t first_offset, first_length;
    LockKind second;
    uint64_t second_offset, second_length;
    LockStatus expected;
};

// Far beyond the end of the (empty) file, and across a split of a bigger lock.
const std::vector<ConflictCase> kConflictCases = {
    {kS, 100, 10, kS, 105, 10, LockStatus::kLocked},
    {kS, 100, 10, kX, 109, 1, LockStatus::kBusy},
    {kX, 100, 10, kS, 100, 1, LockStatus::kBusy},
    {kX, 100, 10, kX, 90, 11, LockStatus::kBusy},
    {kX, 100, 10, kX, 110, 5, LockStatus::kLocked},
    {kX, uint64_t{1} << 40, 1, kX, uint64_t{1} << 40, 1, LockStatus::kBusy},
    {kX, uint64_t{1} << 40, 1, kS, (uint64_t{1} << 40) + 1, 1, LockStatus::kLocked},
};

// Each case is judged three ways: by a second descriptor here, by a child process, and by
// TestLock. All three must give the same status.
TEST(FileLockTest, TwoDescriptorsInOneProcessConflictLikeTwoProcesses) {
    TempDir dir;
    const std::string path = dir.file("data");
    for (const ConflictCase& c : kConflictCases) {
        SCOPED_TRACE(::testing::PrintToString(c.first_offset) + "/" +
                     ::testing::PrintToString(c.second_offset));
        // Fresh handles are opened on every pass. The cases rely on no lock from an earlier pass
        // still holding the same bytes.
        FileHandle a = OpenRw(path);
        ASSERT_EQ(a.TryLock(c.first_offset, c.first_length, c.first), LockStatus::kLocked);

        // A second descriptor of this process.
        FileHandle b = OpenRw(path);
        EXPECT_EQ(b.TryLock(c.second_offset, c.second_length, c.second), c.expected);
        // b must be gone before the child tries. In the {kX,100,10,kX,110,5} case b has just
        // locked [110,115) exclusively, so the child would otherwise get kBusy instead of the
        // expected kLocked.
        b.Close();

        // Another process, with a descriptor of its own.
        int child = RunInChild([&] {
            // The child opens the file itself without O_CREAT, because the file already exists. It
            // returns the LockStatus as an int so the parent can compare it.
            FileHandle own = FileHandle::Open(path, O_RDWR);
            return static_cast<int>(own.TryLock(c.second_offset, c.second_length, c.second));
        });
        EXPECT_EQ(child, static_cast<int>(c.expected));

        // And the test agrees with the attempt, on both sides.
        FileHandle t = OpenRw(path);
        // t holds no lock of its own, so TestLock must report what the attempt above met: busy
        // only when a's range conflicts.
        EXPECT_EQ(t.TestLock(c.second_offset, c.second_length, c.second), c.expected);
    }
}

// Two pipes order the processes. ready tells the parent that the child has tried its lock, and
// pipe_fds keeps the child holding the lock until the parent has finished its checks.
TEST(FileLockTest, ALockTakenInAChildHoldsOffTheParent) {
    TempDir dir;
    const std::string path = dir.file("data");
    FileHandle parent = OpenRw(path);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FileHandle own = FileHandle::Open(path, O_RDWR);
        // The child reports 'y' or 'n' through the pipe instead of asserting, because a gtest
        // failure recorded in the forked child would not reach the parent.
        char c = own.TryLock(500, 1, kX) == LockStatus::kLocked ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(pipe_fds[0], &c, 1);  // hold until the parent has looked
        // _exit leaves without running the test framework's exit handlers in the child.
        _exit(0);
    }
    char c = 0;
    // This blocks until the child has written, so the parent never looks before the child's lock
    // exists.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    LockConflict conflict;
    // TestLock also fills in the blocking lock: the child's exclusive byte at offset 500, length
    // 1.
    EXPECT_EQ(parent.TestLock(500, 1, kS, &conflict), LockStatus::kBusy);
    EXPECT_EQ(conflict.offset, 500u);
    EXPECT_EQ(conflict.length, 1u);
    EXPECT_EQ(conflict.kind, kX);
    EXPECT_EQ(parent.TryLock(500, 1, kS), LockStatus::kBusy);
    (void)!write(pipe_fds[1], "x", 1);
    int status = 0;
    // Waiting for the child to exit ensures its descriptor, and with it the lock, is gone before
    // the exclusive retry below.
    waitpid(pid, &status, 0);
    // The child's end released its lock.
    EXPECT_EQ(parent.TryLock(500, 1, kX), LockStatus::kLocked);
    for (int fd : {pipe_fds[0], pipe_fds[1], ready[0], ready[1]}) close(fd);
}

// Classic per-process record locks drop every lock the process holds on a file when any one
// descriptor closes. This test expects only a's lock on byte 10 to go, while b's lock on byte 20
// still blocks both a new descriptor and another process.
TEST(FileLockTest, ClosingOneDescriptorKeepsTheOthersLocks) {
    TempDir dir;
    const std::string path = dir.file("data");
    FileHandle a = OpenRw(path);
    FileHandle b = OpenRw(path);
    ASSERT_EQ(a.TryLock(10, 1, kX), LockStatus::kLocked);
    ASSERT_EQ(b.TryLock(20, 1, kX), LockStatus::kLocked);
    a.Close();

    FileHandle c = OpenRw(path);
    EXPECT_EQ(c.TryLock(10, 1, kX), LockStatus::kLocked);
    EXPECT_EQ(c.TryLock(20, 1, kS), LockStatus::kBusy);
    EXPECT_EQ(RunInChild([&] {
                  FileHandle own = FileHandle::Open(path, O_RDWR);
                  return static_cast<int>(own.TryLock(20, 1, kS));
              }),
              static_cast<int>(LockStatus::kBusy));
}

// a's shared [0,100) becomes exclusive, and unlocking [40,60) leaves [0,40) and [60,100) held. b
// can take the hole, but bytes 39 and 60 still belong to a.
TEST(FileLockTest, UnlockSplitsAndOwnLocksNeverConflict) {
    TempDir dir;
    const std::string path = dir.file("data");
    FileHandle a = OpenRw(path);
    FileHandle b = OpenRw(path);
    ASSERT_EQ(a.TryLock(0, 100, kS), LockStatus::kLocked);
    // The same open file converts its own shared lock in place.
    ASSERT_EQ(a.TryLock(0, 100, kX), LockStatus::kLocked);
    // A descriptor testing against its own lock finds no conflict, even for an exclusive request.
    EXPECT_EQ(a.TestLock(0, 100, kX), LockStatus::kLocked);
    ASSERT_TRUE(a.Unlock(40, 20));
    EXPECT_EQ(b.TryLock(40, 20, kX), LockStatus::kLocked);
    EXPECT_EQ(b.TryLock(39, 1, kS), LockStatus::kBusy);
    EXPECT_EQ(b.TryLock(60, 1, kS), LockStatus::kBusy);
}

// Errors must come back as kFailed so that callers never mistake them for contention and retry.
TEST(FileLockTest, BadRequestsFailRatherThanReportBusy) {
    TempDir dir;
    const std::string path = dir.file("data");
    { OpenRw(path); }
    FileHandle reader = FileHandle::Open(path, O_RDONLY);
    ASSERT_TRUE(reader);
    // An exclusive lock needs write access, so a read-only descriptor fails with EBADF while a
    // shared lock on it works.
    EXPECT_EQ(reader.TryLock(0, 1, kX), LockStatus::kFailed);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(reader.TryLock(0, 1, kS), LockStatus::kLocked);
    // A zero length is refused rather than taken as a range reaching to the end of the file.
    EXPECT_EQ(reader.TryLock(0, 0, kS), LockStatus::kFailed);
    EXPECT_EQ(TryLockRange(-1, 0, 1, kS), LockStatus::kFailed);
    FileHandle closed;
    // A handle that was never opened fails at once even with a retry rule of 5 tries.
    EXPECT_EQ(closed.Lock(0, 1, kS, {5, std::chrono::milliseconds(50), {}}), LockStatus::kFailed);
}

// LockRetryRule is given positionally as the try count, the sleep between tries and on_failed_try.
// The callback is called with the number of each failed try except the last.
TEST(FileLockTest, RetryRuleCountsTriesSleepsAndCallsBack) {
    TempDir dir;
    const std::string path = dir.file("data");
    FileHandle holder = OpenRw(path);
    FileHandle waiter = OpenRw(path);
    ASSERT_EQ(holder.TryLock(7, 1, kX), LockStatus::kLocked);

    std::vector<int> failed;
    LockRetryRule rule{4, std::chrono::milliseconds(20), [&](int n) { failed.push_back(n); }};
    auto start = std::chrono::steady_clock::now();
    // Four tries against a held byte: the callback runs after tries 1 to 3, with a 20 ms sleep
    // after each, so at least 60 ms pass.
    EXPECT_EQ(waiter.Lock(7, 1, kX, rule), LockStatus::kBusy);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(failed, (std::vector<int>{1, 2, 3}));  // not after the last try
    EXPECT_GE(elapsed, std::chrono::milliseconds(60));

    // The holder lets go after the second failed try: the third succeeds.
    failed.clear();
    // Releasing the holder's byte inside the callback after try 2 lets try 3 succeed, so no third
    // callback occurs.
    rule.on_failed_try = [&](int n) {
        failed.push_back(n);
        if (n == 2) holder.Unlock(7, 1);
    };
    EXPECT_EQ(waiter.Lock(7, 1, kX, rule), LockStatus::kLocked);
    EXPECT_EQ(failed, (std::vector<int>{1, 2}));

    // No tries asked for still means one.
    EXPECT_EQ(holder.Lock(8, 1, kX, {0, {}, {}}), LockStatus::kLocked);
}

// The second opener always uses O_RDWR. expected is the error that second open must report.
struct ShareCase {
    ShareMode first;
    int first_flags;
    ShareMode second;
    OpenError expected;
};

// Each refusal must arrive well within 500 ms, which shows that it does not wait for the first
// opener to go. A child process must get the same answer. After both handles close, an exclusive
// open must succeed again.
TEST(SharedOpenTest, ExclusiveOpenFailsAtOnceLikeASharingViolation) {
    TempDir dir;
    const std::string path = dir.file("db");
    testing::WriteFile(path, "x");
    const ShareMode all = ShareMode::kShareAll, none = ShareMode::kExclusive;
    const std::vector<ShareCase> cases = {
        {all, O_RDWR, all, OpenError::kNone},
        {all, O_RDONLY, none, OpenError::kSharingViolation},
        {none, O_RDWR, all, OpenError::kSharingViolation},
        {none, O_RDWR, none, OpenError::kSharingViolation},
        // A read-only exclusive opener still holds everybody off.
        {none, O_RDONLY, all, OpenError::kSharingViolation},
    };
    for (const ShareCase& c : cases) {
        // The error is preset to a value the call should overwrite, so a call that never writes it
        // is caught.
        OpenError error = OpenError::kOther;
        SharedFile first = OpenShared(path, c.first_flags, c.first, &error);
        ASSERT_TRUE(first.IsOpen());
        ASSERT_EQ(error, OpenError::kNone);

        auto start = std::chrono::steady_clock::now();
        SharedFile second = OpenShared(path, O_RDWR, c.second, &error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(second.IsOpen(), c.expected == OpenError::kNone);

        int child = RunInChild([&] {
            OpenError e = OpenError::kOther;
            SharedFile own = OpenShared(path, O_RDWR, c.second, &e);
            return static_cast<int>(e);
        });
        EXPECT_EQ(child, static_cast<int>(c.expected));

        first.Close();
        second.Close();
        // An exclusive open here succeeds only if nothing is left from the case's two handles.
        SharedFile after = OpenShared(path, O_RDWR, none, &error);
        EXPECT_EQ(error, OpenError::kNone) << "the share ends with the handle";
    }
}

// Expected classes are a missing file as kNotFound, a created file as kNone, and a file marked
// read-only opened for writing as kAccessDenied.
TEST(SharedOpenTest, OpenErrorsAreClassified) {
    TempDir dir;
    OpenError error = OpenError::kNone;
    EXPECT_FALSE(OpenShared(dir.file("missing"), O_RDWR, ShareMode::kShareAll, &error).IsOpen());
    EXPECT_EQ(error, OpenError::kNotFound);
    SharedFile created =
        OpenShared(dir.file("new"), O_RDWR | O_CREAT, ShareMode::kExclusive, &error, 0600);
    EXPECT_TRUE(created.IsOpen());
    EXPECT_EQ(error, OpenError::kNone);
    // Root ignores permission bits, so the read-only check cannot fail for it and is skipped.
    if (geteuid() != 0) {
        testing::WriteFile(dir.file("ro"), "x");
        ASSERT_TRUE(SetReadOnlyAttribute(dir.file("ro"), true));
        EXPECT_FALSE(OpenShared(dir.file("ro"), O_RDWR, ShareMode::kShareAll, &error).IsOpen());
        EXPECT_EQ(error, OpenError::kAccessDenied);
    }
}

// A file counts as read-only only when no one has a write bit. 0464 (group write) and 0446 (others
// write) are writable, while 0000 is read-only.
TEST(SharedOpenTest, ReadOnlyAttributeIsTheAbsenceOfWriteBits) {
    TempDir dir;
    const std::string path = dir.file("f");
    testing::WriteFile(path, "x");
    struct Case {
        mode_t mode;
        bool read_only;
    };
    for (Case c : {Case{0644, false}, Case{0444, true}, Case{0400, true}, Case{0464, false},
                   Case{0446, false}, Case{0000, true}}) {
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(HasReadOnlyAttribute(path), c.read_only) << std::oct << c.mode;
    }
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Starting from 0644, setting and then clearing the attribute must end on 0644 exactly,
    // without adding write bits for group or others.
    ASSERT_TRUE(SetReadOnlyAttribute(path, true));
    EXPECT_TRUE(HasReadOnlyAttribute(path));
    ASSERT_TRUE(SetReadOnlyAttribute(path, false));
    EXPECT_FALSE(HasReadOnlyAttribute(path));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "clearing never opens the file to others";
    EXPECT_FALSE(HasReadOnlyAttribute(dir.file("missing")));
}

}  // namespace
}  // namespace pgh
