/*
 * Exercises the page cache first on its own, through TCacheMgr, and then behind TDiskMgr on a
 * fresh database file that the PageCacheTest fixture creates in a temporary directory before each
 * test. The standalone tests drive replacement, dirty tracking, owner checks and the share kept
 * for hot pages. The disk tests check how capacity follows the file's page count, that writes
 * reach the file at once, that NotifyPageChange makes an owner's pages be read again, that failed
 * writes leave cache and file alike, and that enciphered stores are plain only in the cache.
 */
#include "engine/storage/cache_mgr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "engine/storage/disk_mgr.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::CreateDatabaseFile;
using testing::ErrorCodeOf;
using testing::ReadFile;
using testing::TempDir;
using testing::TFailingFileIO;
using testing::TFlipCipher;

TEST(CacheMgrTest, ReplacesTheLeastRecentlyUsedCleanPageAndNeverADirtyOne) {
    // A capacity of three pages; the second argument of Insert and Find is the owner, 1 until the
    // owner checks at the end.
    TCacheMgr cache(3);
    for (uint32_t a : {0u, 4096u, 8192u}) cache.Insert(a, 1, kAccessCached);
    ASSERT_NE(cache.Find(0, 1), nullptr);  // 4096 is now the oldest
    cache.MarkDirty(cache.Find(8192, 1));
    // The cache is full and 8192 is dirty, so the oldest clean page, 4096, is the one replaced.
    cache.Insert(12288, 1, kAccessCached);
    EXPECT_EQ(cache.Peek(4096), nullptr);
    EXPECT_NE(cache.Peek(0), nullptr);
    EXPECT_NE(cache.Peek(8192), nullptr);
    EXPECT_EQ(cache.Count(), 3u);

    // With every page dirty the cache grows instead.
    for (uint32_t a : {0u, 12288u}) cache.MarkDirty(cache.Peek(a));
    // No clean page is left to replace, so the count rises to four, above the capacity of three.
    cache.Insert(16384, 1, kAccessCached);
    EXPECT_EQ(cache.Count(), 4u);
    EXPECT_EQ(cache.DirtyPages().size(), 3u);
    // Address 0 heads the dirty list although 8192 was marked dirty before it.
    EXPECT_EQ(cache.DirtyPages().front()->address, 0u);

    // A clean page looked up for another owner is stale; a dirty one is handed over.
    EXPECT_EQ(cache.Find(16384, 2), nullptr);
    EXPECT_EQ(cache.Peek(16384), nullptr);
    EXPECT_NE(cache.Find(0, 2), nullptr);
    // Pages 0, 8192 and 12288 remain here, all dirty, so dropping the dirty pages empties the
    // cache.
    cache.DropDirty();
    EXPECT_EQ(cache.Count(), 0u);
}

TEST(CacheMgrTest, KeepsHotPagesWhileTheyFitInThreeQuartersOfTheCache) {
    TCacheMgr cache(8);
    auto hot = [](uint32_t n) { return n * kPageSize; };
    auto cold = [](uint32_t n) { return (100 + n) * kPageSize; };
    for (uint32_t n = 0; n < 4; ++n) cache.Insert(hot(n), 1, kAccessCached | kAccessKeepHot);
    // A stream of record pages replaces only record pages.
    for (uint32_t n = 0; n < 40; ++n) cache.Insert(cold(n), 1, kAccessCached);
    for (uint32_t n = 0; n < 4; ++n) EXPECT_NE(cache.Peek(hot(n)), nullptr) << n;
    // Four hot pages and four record pages: the forty record inserts cycled through the four slots
    // the hot pages left.
    EXPECT_EQ(cache.Count(), 8u);
    // Hot pages beyond six of eight give way among themselves, oldest first.
    for (uint32_t n = 4; n < 12; ++n) cache.Insert(hot(n), 1, kAccessCached | kAccessKeepHot);
    EXPECT_EQ(cache.Count(), 8u);
    // Twelve hot inserts with room for at most six: hot(0), the oldest, is gone while hot(11), the
    // newest, stays.
    EXPECT_EQ(cache.Peek(hot(0)), nullptr);
    EXPECT_NE(cache.Peek(hot(11)), nullptr);
    // A page that was dirty returns to the list its flags name.
    TCacheMgr::TCachedPage* page = cache.Find(hot(11), 1);
    cache.MarkDirty(page);
    cache.MarkClean(page);
    // hot(11) survives twenty more record pages only because MarkClean put it back among the hot
    // pages.
    for (uint32_t n = 40; n < 60; ++n) cache.Insert(cold(n), 1, kAccessCached);
    EXPECT_NE(cache.Peek(hot(11)), nullptr);
    cache.Trim();
    EXPECT_EQ(cache.Count(), 8u);
}

class PageCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("cache.udb");
        CreateDatabaseFile(path_);
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(PageCacheTest, SizeFollowsTheFileAndStaysBounded) {
    TDiskMgr disk;
    disk.Open(path_, false, true);
    // A new file is small, so the capacity sits at its floor of 50 pages.
    EXPECT_EQ(disk.File().CacheCapacity(), 50u);
    disk.AppendNewPages(3, kAccessCached, nullptr, 600, kPageKindRecord);
    uint8_t page[kPageSize];
    // Reading 600 distinct pages through a cache of 50 leaves it full at 50, never above.
    for (uint32_t p = 6; p < 606; ++p) disk.ReadPages(p * kPageSize, 1, 3, kAccessCached, page);
    EXPECT_EQ(disk.File().CachedPageCount(), 50u);
    disk.Close();

    disk.Open(path_, false, true);
    // On opening, capacity is a quarter of the file's pages: 607 / 4 = 151.
    EXPECT_EQ(disk.File().CacheCapacity(), 607u / 4);
    disk.File().SetCacheSize(5000);
    // A request above the ceiling is clamped to 1000 pages, and one below the floor, such as 1, is
    // raised to 50.
    EXPECT_EQ(disk.File().CacheCapacity(), 1000u);
    disk.File().SetCacheSize(1);
    EXPECT_EQ(disk.File().CacheCapacity(), 50u);
}

TEST_F(PageCacheTest, WritesGoThroughAndStalePagesAreDroppedByOwner) {
    TDiskMgr disk;
    disk.Open(path_, false, true);
    uint32_t address = disk.WriteNewPages(3, kAccessCached, nullptr, 1, kPageKindRecord);
    const char text[] = "written through";
    disk.WriteCustomSize(address + 100, sizeof text, 3, kAccessCached, text);
    // The file already holds the text, so the write went through rather than waiting in the cache.
    EXPECT_EQ(ReadFile(path_).substr(address + 100, sizeof text), std::string(text, sizeof text));

    // Change the page behind the cache's back, as another connection would.
    int fd = ::open(path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "X", 1, address + 100), 1);
    ::close(fd);
    char read[sizeof text];
    disk.ReadCustomSize(address + 100, sizeof text, 3, kAccessCached, read);
    EXPECT_EQ(read[0], 'w');  // still the cached copy
    // Owner 3's cached pages are now stale, so the next read goes to the file.
    disk.NotifyPageChange(3);
    disk.ReadCustomSize(address + 100, sizeof text, 3, kAccessCached, read);
    EXPECT_EQ(read[0], 'X');
}

TEST_F(PageCacheTest, AFailedWriteLeavesCacheAndFileAgreeing) {
    // Shared with the TFailingFileIO wrapper: at -1 writes pass, and at 0 the next write fails, as
    // the expectations below show.
    int writes_left = -1;
    TDiskMgr disk;
    disk.File().SetIOWrapper([&](std::unique_ptr<IUdbFileIO> io) {
        return std::make_unique<TFailingFileIO>(std::move(io), &writes_left);
    });
    disk.Open(path_, false, true);
    uint32_t address = disk.WriteNewPages(3, kAccessCached, nullptr, 1, kPageKindRecord);
    char before[8] = "old";
    disk.WriteCustomSize(address, 8, 3, kAccessCached, before);

    writes_left = 0;
    std::string detail;
    char after[8] = "new";
    EXPECT_EQ(
        ErrorCodeOf([&] { disk.WriteCustomSize(address, 8, 3, kAccessCached, after); }, &detail),
        9217);
    EXPECT_EQ(detail, "Unable to complete file write operation");
    char read[8];
    disk.ReadCustomSize(address, 8, 3, kAccessCached, read);
    // The cache kept the old bytes, so it agrees with the file the write failed on.
    EXPECT_STREQ(read, "old");

    // A commit whose writes fail keeps the transaction, so it can still be rolled back.
    writes_left = -1;
    disk.DiskStartTransaction();
    disk.WriteCustomSize(address, 8, 3, kAccessCached, after);
    writes_left = 0;
    EXPECT_EQ(ErrorCodeOf([&] { disk.DiskCommit(); }), 9217);
    EXPECT_TRUE(disk.IsTransactionActive());
    disk.DiskRollback();
    disk.ReadCustomSize(address, 8, 3, kAccessCached, read);
    EXPECT_STREQ(read, "old");

    // Allocation fails cleanly at every write it makes.
    for (int n = 0; n < 6; ++n) {
        writes_left = n;
        int code = ErrorCodeOf([&] { disk.WriteNewPages(4, kAccessCached, nullptr, 3, 9); });
        // Failing the n-th write of an allocation either lets it finish or raises one of two error
        // codes; the reopen afterwards must still succeed.
        EXPECT_TRUE(code == 0 || code == 9217 || code == 9600) << n << " " << code;
    }
    writes_left = -1;
    disk.Close();
    TDiskMgr reopened;
    EXPECT_EQ(ErrorCodeOf([&] { reopened.Open(path_, false, true); }), 0);
}

TEST_F(PageCacheTest, EncipheredStoresArePlainInTheCacheAndEncipheredInTheFile) {
    const uint32_t flags = kAccessCached | kAccessWeakCrypt;
    TDiskMgr disk;
    disk.Open(path_, false, true);
    std::string detail;
    EXPECT_EQ(
        ErrorCodeOf([&] { disk.WriteNewPages(3, flags, nullptr, 1, kPageKindRecord); }, &detail),
        8581);
    EXPECT_EQ(detail, "Crypt key not set before opening");
    // Setting a cipher on an opened file is refused with the same code.
    EXPECT_EQ(ErrorCodeOf([&] { disk.File().SetPageCipher(std::make_unique<TFlipCipher>()); }),
              8581);
    disk.Close();

    disk.File().SetPageCipher(std::make_unique<TFlipCipher>());
    disk.Open(path_, false, true);
    uint8_t page[kPageSize] = {'p', 'l', 'a', 'i', 'n'};
    uint32_t appended = disk.WriteNewPages(3, flags, page, 1, kPageKindRecord);
    uint32_t written = disk.WriteNewPages(3, flags, nullptr, 1, kPageKindRecord);
    disk.WriteCustomSize(written + 10, 5, 3, flags, "words");
    disk.DiskStartTransaction();
    disk.WriteCustomSize(appended + 100, 3, 3, flags, "txn");
    disk.DiskCommit();

    std::string file = ReadFile(path_);
    EXPECT_EQ(uint8_t(file[appended]), uint8_t(~'p'));
    EXPECT_EQ(uint8_t(file[written + 10]), uint8_t(~'w'));
    // Bytes never written are zero in the cache and appear as 0xFF in the file, since TFlipCipher
    // inverts every byte.
    EXPECT_EQ(uint8_t(file[written]), 0xFF);
    EXPECT_EQ(uint8_t(file[appended + 100]), uint8_t(~'t'));

    disk.NotifyPageChange(3);  // read back from the file
    char back[6] = {};
    disk.ReadCustomSize(written + 10, 5, 3, flags, back);
    EXPECT_STREQ(back, "words");
    disk.ReadCustomSize(appended, 5, 3, flags, back);
    EXPECT_STREQ(back, "plain");
}

}  // namespace
}  // namespace pgh
