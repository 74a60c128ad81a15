/*
 * Tests the map page manager through TDiskMgr. Allocating pages marks their map entries with owner
 * and kind. Released pages form an ascending chain of empty entries that later allocations take
 * from, and a second, linked map page appears once the first one's range is full. Each test works
 * on a freshly created file, and Chain reads the first map page straight from disk to check the
 * stored chain.
 */
#include "engine/storage/map_page_mgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/storage/disk_mgr.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::CreateDatabaseFile;
using testing::ErrorCodeOf;
using testing::Le16;
using testing::Le32;
using testing::ReadFile;
using testing::TempDir;

constexpr uint32_t kTable = 7;

class MapPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("map.udb");
        CreateDatabaseFile(path_);
        disk_.Open(path_, false, true);
    }
    // Map entries are looked up by byte address, so the page number is scaled by kPageSize.
    uint16_t Entry(uint32_t page) { return disk_.MapPageMgr().GetMapEntry(page * kPageSize); }
    // The empty-entry chain of the first map page, as page numbers, read from the file.
    std::vector<uint32_t> Chain() {
        std::string bytes = ReadFile(path_);
        std::vector<uint32_t> pages;
        // The first map page starts at byte 20480 and holds the chain head at its offset 8. Each
        // link is a 16-bit entry whose low 15 bits give the offset of the next entry, and zero
        // ends the chain.
        for (uint32_t off = Le16(bytes, 20480 + 8); off != 0;
             off = Le16(bytes, 20480 + off) & 0x7FFF) {
            // Entries start at offset 20 of the map page and take two bytes each, so offset 34
            // stands for page 7.
            pages.push_back((off - 20) / 2);
        }
        return pages;
    }

    TempDir dir_;
    std::string path_;
    TDiskMgr disk_;
};

TEST_F(MapPageTest, ReleasedPagesAreReusedAndRunsComeFromOneChain) {
    // On a new file, pages 6 to 11 are taken in one run, and their map entries show owner kTable
    // and the record kind.
    uint32_t first = disk_.WriteNewPages(kTable, kAccessCached, nullptr, 6, kPageKindRecord);
    EXPECT_EQ(first, 6 * kPageSize);
    EXPECT_EQ(Entry(6), MapEntryValue(kTable, kPageKindRecord));
    EXPECT_EQ(disk_.GlobalHdr().FirstMapPageEmpty(), 0u);  // nothing empty any more

    // Released out of order, the chain stays ascending and zeroes the pages.
    uint8_t marker[kPageSize];
    std::fill(marker, marker + kPageSize, 0xAB);
    disk_.WritePages(9 * kPageSize, 1, kTable, kAccessCached, marker);
    // Page 9 was filled with 0xAB first, so the zero check below shows that release clears the
    // page on disk.
    disk_.ReleasePages(9 * kPageSize, 2);
    disk_.ReleasePages(7 * kPageSize, 1);
    EXPECT_EQ(Chain(), (std::vector<uint32_t>{7, 9, 10}));
    // A released page's entry has its top bit set, which Chain masks off when following links.
    EXPECT_EQ(Entry(9) & 0x8000, 0x8000);
    EXPECT_EQ(disk_.GlobalHdr().FirstMapPageEmpty(), 20480u);
    std::string bytes = ReadFile(path_);
    EXPECT_EQ(bytes.substr(9 * kPageSize, kPageSize), std::string(kPageSize, '\0'));

    // A run of two takes 9 and 10; a run of two more cannot be found and is appended.
    EXPECT_EQ(disk_.WriteNewPages(kTable, kAccessCached, nullptr, 2, kPageKindBlob), 9 * kPageSize);
    EXPECT_EQ(Chain(), (std::vector<uint32_t>{7}));
    // The file ended at page 11, so the appended run starts at page 12.
    EXPECT_EQ(disk_.WriteNewPages(kTable, kAccessCached, nullptr, 2, kPageKindBlob),
              12 * kPageSize);
    EXPECT_EQ(disk_.WriteNewPages(kTable, kAccessCached, nullptr, 1, kPageKindBlob), 7 * kPageSize);
    EXPECT_TRUE(Chain().empty());
    EXPECT_EQ(disk_.GlobalHdr().FirstMapPageEmpty(), 0u);

    // The blob pages 7, 9, 10, 12 and 13 come back in ascending address order.
    EXPECT_EQ(disk_.MapPageMgr().ListPagesUsedByOwner(kTable, kPageKindBlob, true),
              (std::vector<uint32_t>{7 * kPageSize, 9 * kPageSize, 10 * kPageSize, 12 * kPageSize,
                                     13 * kPageSize}));
    disk_.DeleteOwnedPages(kTable, kPageKindBlob, true);
    EXPECT_EQ(Chain(), (std::vector<uint32_t>{7, 9, 10, 12, 13}));
    // Only the record pages 6, 8 and 11 from the first run stay with the table.
    EXPECT_EQ(disk_.MapPageMgr().ListPagesUsedByOwner(kTable, 0, false).size(), 3u);
}

TEST_F(MapPageTest, MapAndReservedPagesCannotBeReleased) {
    for (uint32_t page : {0u, 3u, 5u})
        EXPECT_EQ(ErrorCodeOf([&] { disk_.ReleasePages(page * kPageSize, 1); }), 8581) << page;
    // A new file ends at page 5, so page 6 lies past the end and fails the same way.
    EXPECT_EQ(ErrorCodeOf([&] { disk_.ReleasePages(6 * kPageSize, 1); }), 8581);  // beyond end
}

TEST_F(MapPageTest, Page2038AddsALinkedSecondMapPage) {
    // Pages 6..2037 fill the range of the first map page.
    disk_.AppendNewPages(kTable, kAccessCached, nullptr, 2032, kPageKindRecord);
    EXPECT_EQ(disk_.GetFileSize(), 2038u * kPageSize);
    EXPECT_EQ(disk_.GlobalHdr().MapPageCount(), 1u);

    uint32_t address = disk_.WriteNewPages(kTable, kAccessCached, nullptr, 1, kPageKindRecord);
    // Page 2038 is taken as the second map page, so the record page lands on 2039.
    EXPECT_EQ(address, 2039u * kPageSize);
    EXPECT_EQ(disk_.GlobalHdr().MapPageCount(), 2u);
    EXPECT_EQ(Entry(2038), MapEntryValue(0, kPageKindMap));
    EXPECT_EQ(Entry(2039), MapEntryValue(kTable, kPageKindRecord));
    disk_.Close();

    std::string bytes = ReadFile(path_);
    const size_t second = 2038u * kPageSize;
    // The first map page keeps the byte address of the second at its offset 4. The second holds
    // map page number 1 at offset 0 and no next link at offset 4, and its first entry, at offset
    // 20, is for the second map page itself.
    EXPECT_EQ(Le32(bytes, 20480 + 4), second);  // linked from the first
    EXPECT_EQ(Le32(bytes, second), 1u);         // map page number 1
    EXPECT_EQ(Le32(bytes, second + 4), 0u);
    EXPECT_EQ(Le16(bytes, second + 20), MapEntryValue(0, kPageKindMap));
    // The global header value read at 1024 + 24 now holds a count of two map pages.
    EXPECT_EQ(Le32(bytes, 1024 + 24), 2u);

    // Reopened, the map walks both pages; pages released in the second come back first.
    disk_.Open(path_, false, true);
    // 2033 record pages are the 2032 appended ones plus page 2039, found through both map pages.
    EXPECT_EQ(disk_.MapPageMgr().ListPagesUsedByOwner(kTable, kPageKindRecord, true).size(), 2033u);
    disk_.ReleasePages(2039u * kPageSize, 1);
    // With only page 2039 empty, the chain head points at the second map page.
    EXPECT_EQ(disk_.GlobalHdr().FirstMapPageEmpty(), second);
    disk_.ReleasePages(100u * kPageSize, 1);
    // Releasing page 100 moves the head to the first map page, so the lower page is given out
    // first.
    EXPECT_EQ(disk_.GlobalHdr().FirstMapPageEmpty(), 20480u);
    EXPECT_EQ(disk_.WriteNewPages(kTable, kAccessCached, nullptr, 1, kPageKindRecord),
              100u * kPageSize);
    // Once page 100 is taken, the head falls back to the second map page and 2039 is next.
    EXPECT_EQ(disk_.GlobalHdr().FirstMapPageEmpty(), second);
    EXPECT_EQ(disk_.WriteNewPages(kTable, kAccessCached, nullptr, 1, kPageKindRecord),
              2039u * kPageSize);
}

}  // namespace
}  // namespace pgh
