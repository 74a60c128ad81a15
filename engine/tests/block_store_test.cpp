/*
 * Tests how block stores hand out fixed-size blocks. TDiskIOInterface takes pages from a TDiskMgr
 * file in groups sized by GetBestPageRequestSize, then carves each group into a run of empty
 * blocks. Freed blocks go on a last-in-first-out list whose head lives in a table-header field.
 * Every empty block's 16-byte header holds a zero in-use word, the next empty block at offset 8
 * and the run length at offset 12. The tests also check the errors for bad sizes, unset or invalid
 * first-empty addresses and foreign blocks, and the simpler TMemoryIOInterface.
 */
#include "engine/storage/disk_io_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/disk_mgr.h"
#include "engine/storage/memory_io_interface.h"
#include "engine/storage/table_header.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::CreateDatabaseFile;
using testing::ErrorCodeOf;
using testing::Le32;
using testing::ReadFile;
using testing::TempDir;

// Each case checks the request size, the blocks it holds and the leftover bytes. For example, a
// 1000-byte block gets one 4096-byte page: 4 blocks and 96 bytes left. A 5000-byte block gets 11
// pages: 9 blocks, with 45056 - 45000 = 56 bytes left.
TEST(BlockStoreTest, BestPageRequestSize) {
    struct Case {
        uint32_t block, bytes, blocks, waste;
    } cases[] = {
        {1000, 4096, 4, 96},        // fits with at most a quarter page wasted
        {1500, 7 * 4096, 19, 172},  // the least waste below ten times one page
        {256, 4096, 16, 0},        {4096, 4096, 1, 0},
        {512, 4096, 8, 0},         {5000, 11 * 4096, 9, 56},  // larger than a page
    };
    for (const Case& c : cases) {
        uint32_t bytes = GetBestPageRequestSize(c.block, 4096);
        EXPECT_EQ(bytes, c.bytes) << c.block;
        EXPECT_EQ(bytes / c.block, c.blocks) << c.block;
        EXPECT_EQ(bytes % c.block, c.waste) << c.block;
    }
}

class DiskStoreTest : public ::testing::Test {
  protected:
    // Each test gets a fresh database file with one user table whose header stays open. That
    // header supplies the first-empty field the stores link their free lists to.
    void SetUp() override {
        path_ = dir_.file("blocks.udb");
        CreateDatabaseFile(path_);
        disk_.Open(path_, false, true);
        table_ = disk_.UserTables().AddTable(0);
        header_ = disk_.UserTables().OpenTable(table_);
    }
    void TearDown() override {
        // The header is closed only while the disk manager is still open.
        if (disk_.IsOpen()) disk_.UserTables().CloseTable(header_);
    }
    // Every setting must be in place before Open. header_offset names which field of the table
    // header holds the head of the free list; with kTHRecordFirstEmpty that field is the one
    // header_->RecordFirstEmpty reads.
    void Configure(TDiskIOInterface& store, uint32_t block_size, uint32_t header_offset) {
        store.SetDiskMgr(&disk_);
        store.SetBlockSize(block_size);
        store.SetTableID(table_);
        store.SetUsage(kPageKindRecord);
        store.SetAccessFlags(kAccessCached);
        store.SetFirstEmptyHeader(header_, header_offset);
        store.Open();
    }
    // A nonzero first byte marks a block as in use; freed blocks read back with a zero there.
    std::vector<uint8_t> Record(uint32_t size, uint8_t fill) {
        std::vector<uint8_t> r(size, fill);
        r[0] = 1;
        return r;
    }

    TempDir dir_;
    std::string path_;
    TDiskMgr disk_;
    uint32_t table_ = 0;
    TTableHeader* header_ = nullptr;
};

TEST_F(DiskStoreTest, StoresTakePagesInGroupsAndCarveRuns) {
    struct Case {
        uint32_t block_size, pages, blocks;
    } cases[] = {{1000, 1, 4}, {1500, 7, 19}, {256, 1, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block_size);
        TDiskIOInterface store;
        Configure(store, c.block_size, kTHRecordFirstEmpty);
        // Each case starts from no record pages and an empty free list, so the pages left by the
        // previous case cannot serve this one.
        disk_.DeleteOwnedPages(table_, kPageKindRecord, true);
        header_->SetRecordFirstEmpty(0);
        auto data = Record(c.block_size, 0x5A);
        uint32_t first = store.AllocateNewAddress(c.block_size, data.data());
        EXPECT_EQ(disk_.MapPageMgr().ListPagesUsedByOwner(table_, kPageKindRecord, true).size(),
                  c.pages);

        // The rest of the group is one run of empty blocks.
        uint8_t head[16];
        // The block after the first heads the remaining run. Its next-empty link at offset 8 is 0
        // (end of list), and its count at offset 12 is the blocks left: 18 for 1500-byte blocks.
        disk_.ReadCustomSize(first + c.block_size, 16, table_, kAccessCached, head);
        EXPECT_EQ(GetLE32(head + 8), 0u);
        EXPECT_EQ(GetLE32(head + 12), c.blocks - 1);
        EXPECT_EQ(header_->RecordFirstEmpty(), first + c.block_size);

        std::vector<uint32_t> addresses{first};
        // Allocations carve the run in ascending order, one block size apart, until the header's
        // first empty drops to 0.
        for (uint32_t i = 1; i < c.blocks; ++i)
            addresses.push_back(store.AllocateNewAddress(c.block_size, data.data()));
        for (uint32_t i = 0; i < c.blocks; ++i) EXPECT_EQ(addresses[i], first + i * c.block_size);
        EXPECT_EQ(header_->RecordFirstEmpty(), 0u);
        // A 10-byte request is within the block size, so it gets a whole block; with the run used
        // up, that block comes from a new page-aligned group.
        uint32_t next_group = store.AllocateNewAddress(10, data.data());
        EXPECT_EQ(next_group % kPageSize, 0u);
        EXPECT_NE(next_group, first);

        std::vector<uint32_t> listed;
        store.ListBlocks(listed);
        // Two groups are now fully allocated, and listing starts at the first block.
        EXPECT_EQ(listed.size(), 2 * c.blocks);
        EXPECT_EQ(listed.front(), first);

        std::vector<uint8_t> read;
        store.ReadBlockByRef(addresses.back(), read);
        EXPECT_EQ(read, data);
    }
}

TEST_F(DiskStoreTest, FreedBlocksAreReusedLastFreedFirst) {
    TDiskIOInterface store;
    Configure(store, 1000, kTHRecordFirstEmpty);
    auto data = Record(1000, 0x11);
    // a, b and c take the first three 1000-byte blocks of the page, so c + 1000 is the fourth
    // block, which heads the unused run.
    uint32_t a = store.AllocateNewAddress(1000, data.data());
    uint32_t b = store.AllocateNewAddress(1000, data.data());
    uint32_t c = store.AllocateNewAddress(1000, data.data());
    uint32_t size = disk_.GetFileSize();

    // b becomes the list head, linking to the previous head c + 1000 with a run of 1, and its body
    // is zeroed (1000 - 16 = 984 bytes).
    store.ReleaseBlock(b, 1000);
    // A freed block: zeros, the old first empty (the fourth block of the page), run 1.
    std::vector<uint8_t> freed;
    store.ReadBlockByRef(b, freed);
    EXPECT_EQ(GetLE32(freed.data()), 0u);
    EXPECT_EQ(GetLE32(freed.data() + 8), c + 1000);
    EXPECT_EQ(GetLE32(freed.data() + 12), 1u);
    EXPECT_EQ(std::count(freed.begin() + 16, freed.end(), 0), 1000 - 16);
    EXPECT_EQ(store.AllocateNewAddress(1000, data.data()), b);

    // Releasing a and then c leaves c on top, so c comes back first, then a, then the untouched
    // run at c + 1000.
    store.ReleaseBlock(a, 1000);
    store.ReleaseBlock(c, 1000);
    EXPECT_EQ(store.AllocateNewAddress(1000, data.data()), c);
    EXPECT_EQ(store.AllocateNewAddress(1000, data.data()), a);
    EXPECT_EQ(store.AllocateNewAddress(1000, data.data()), c + 1000);
    EXPECT_EQ(disk_.GetFileSize(), size);  // nothing appended while blocks were free
}

TEST_F(DiskStoreTest, RequestsAndFirstEmptyAreChecked) {
    TDiskIOInterface store;
    Configure(store, 256, kTHRecordFirstEmpty);
    std::string detail;
    // 257 exceeds the 256-byte block size, so the request fails with 8581.
    EXPECT_EQ(ErrorCodeOf([&] { store.AllocateNewAddress(257, nullptr); }, &detail), 8581);
    EXPECT_EQ(detail, "Block request sizes < block size");

    // This store was never given a header field, so it refuses to allocate until an in-memory
    // first empty is set and marked valid.
    TDiskIOInterface unloaded;
    unloaded.SetDiskMgr(&disk_);
    unloaded.SetBlockSize(256);
    unloaded.SetTableID(table_);
    unloaded.SetUsage(kPageKindBlob);
    EXPECT_EQ(ErrorCodeOf([&] { unloaded.AllocateNewAddress(10, nullptr); }, &detail), 8581);
    EXPECT_EQ(detail, "DiskIOInterface - non global first empty not set");
    unloaded.SetFirstEmpty(0);
    unloaded.SetFirstEmptyValid(true);
    uint32_t address = unloaded.AllocateNewAddress(10, nullptr);
    // A new group was taken, and its remaining blocks start right after the one returned.
    EXPECT_EQ(unloaded.FirstEmpty(), address + 256);
    EXPECT_TRUE(unloaded.CheckBlockAddressValid(address));
    // The record store rejects an address that lies in a blob-kind page.
    EXPECT_FALSE(store.CheckBlockAddressValid(address));  // a page of another kind

    // A first-empty address that points at a block in use is refused, not followed.
    header_->SetRecordFirstEmpty(address);
    uint8_t in_use[16] = {1};
    unloaded.WriteBlockHeader(address, 16, in_use);
    EXPECT_EQ(ErrorCodeOf([&] { store.AllocateNewAddress(10, nullptr); }, &detail), 8581);
    EXPECT_EQ(detail, "Empty segment found is invalid");
    // An empty block of another store looks right but lies in pages this store does not own.
    header_->SetRecordFirstEmpty(address + 256);
    EXPECT_EQ(ErrorCodeOf([&] { store.AllocateNewAddress(10, nullptr); }, &detail), 8581);
    EXPECT_EQ(detail, "Empty segment found is invalid");
    EXPECT_EQ(ErrorCodeOf([&] { store.ReleaseBlock(address, 256); }), 8451);
    header_->SetRecordFirstEmpty(0xFFFFF000u);
    EXPECT_EQ(ErrorCodeOf([&] { store.AllocateNewAddress(10, nullptr); }), 8581);
    header_->SetRecordFirstEmpty(0);
    // 100 is not the address of any block this store owns, so the read fails with 8451.
    EXPECT_EQ(ErrorCodeOf([&] { store.ReadBlock(100, 16, in_use); }), 8451);
}

TEST_F(DiskStoreTest, EmptyGivesBackEveryPageOfTheStore) {
    TDiskIOInterface store;
    Configure(store, 1500, kTHRecordFirstEmpty);
    auto data = Record(1500, 3);
    // 25 blocks at 19 per 7-page group take two groups, which is 14 pages.
    for (int i = 0; i < 25; ++i) store.AllocateNewAddress(1500, data.data());
    EXPECT_EQ(disk_.MapPageMgr().ListPagesUsedByOwner(table_, kPageKindRecord, true).size(), 14u);
    store.Empty();
    EXPECT_TRUE(disk_.MapPageMgr().ListPagesUsedByOwner(table_, kPageKindRecord, true).empty());
    EXPECT_EQ(header_->RecordFirstEmpty(), 0u);
    uint32_t again = store.AllocateNewAddress(1500, data.data());
    // The new block lies below the last 7 pages of the file, so a freed page was taken instead of
    // appending a new group.
    EXPECT_LT(again, disk_.GetFileSize() - 7 * kPageSize);  // reused, not appended
}

TEST(MemoryStoreTest, AllocatesReusesAndChecksAddresses) {
    TMemoryIOInterface store;
    store.SetBlockSize(64);
    store.Open();
    std::vector<uint8_t> data(64, 9);
    // With 64-byte blocks, a 10-byte request copies 10 bytes and zero-fills the rest, as the read
    // below shows.
    uint32_t a = store.AllocateNewAddress(64, data.data());
    uint32_t b = store.AllocateNewAddress(10, data.data());
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    std::vector<uint8_t> read;
    store.ReadBlockByRef(b, read);
    EXPECT_EQ(read.size(), 64u);
    EXPECT_EQ(read[9], 9);
    EXPECT_EQ(read[10], 0);
    // Iteration starts from 0 and returns 0 after the last block.
    EXPECT_EQ(store.GetNextMemoryBlockAddress(0), a);
    EXPECT_EQ(store.GetNextMemoryBlockAddress(a), b);
    EXPECT_EQ(store.GetNextMemoryBlockAddress(b), 0u);
    store.ReleaseBlock(a, 64);
    EXPECT_FALSE(store.CheckBlockAddressValid(a));
    EXPECT_EQ(ErrorCodeOf([&] { store.ReadBlock(a, 4, read.data()); }), 8451);
    // A freed block can be neither read nor released again (8451), and a 65-byte write into a
    // 64-byte block fails with 8581.
    EXPECT_EQ(ErrorCodeOf([&] { store.ReleaseBlock(a, 64); }), 8451);
    EXPECT_EQ(ErrorCodeOf([&] { store.WriteBlock(b, 65, data.data()); }), 8581);
    // The freed address is handed out again; a zero-length request with no data is accepted.
    EXPECT_EQ(store.AllocateNewAddress(0, nullptr), a);
    store.Empty();
    std::vector<uint32_t> list;
    store.ListBlocks(list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace pgh
