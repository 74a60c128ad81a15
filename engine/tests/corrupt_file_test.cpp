// Damaged database files: every open and every operation on them ends in an engine error or
// works; none reads or writes outside what the file holds (the tests run under AddressSanitizer).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/storage/disk_io_interface.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::CreateDatabaseFile;
using testing::Le32;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Opens the file and uses every structure in it: directories, table headers, the map and the
// empty-block chains of a record store.
void Workload(const std::string& path) {
    TDiskMgr disk;
    disk.Open(path, false, true);
    for (TTableHeaderMgr* dir : {&disk.SystemTables(), &disk.UserTables()}) {
        for (const auto& [id, address] : dir->Entries()) {
            TTableHeader* header = dir->OpenTable(id);
            TDiskIOInterface store;
            store.SetDiskMgr(&disk);
            // Treats each table's blocks as 1000-byte records that follow the empty chain held in
            // the header's kTHRecordFirstEmpty slot, so damage to that chain is reached.
            store.SetBlockSize(1000);
            store.SetTableID(id);
            store.SetUsage(kPageKindRecord);
            store.SetAccessFlags(kAccessCached);
            store.SetFirstEmptyHeader(header, kTHRecordFirstEmpty);
            std::vector<uint32_t> blocks;
            // Lists every record block and reads each one, so a damaged chain or block address is
            // followed.
            store.ListBlocks(blocks);
            std::vector<uint8_t> block;
            for (uint32_t b : blocks) store.ReadBlockByRef(b, block);
            std::vector<uint8_t> record(1000, 1);
            // Allocating and then releasing one record walks the empty chain and writes to it.
            uint32_t a = store.AllocateNewAddress(1000, record.data());
            store.ReleaseBlock(a, 1000);
            dir->CloseTable(header);
        }
    }
    uint32_t id = disk.UserTables().AddTable(1);
    // Also uses the map: three blob pages for a new table, two of them released, then the table
    // deleted.
    uint32_t page = disk.WriteNewPages(id, kAccessCached, nullptr, 3, kPageKindBlob);
    disk.ReleasePages(page, 2);
    disk.UserTables().DeleteTable(id);
    disk.Close();
}

// Runs the workload; an engine error is an acceptable outcome, anything else is a failure.
bool SurvivesOrRefuses(const std::string& path, const std::string& what) {
    // Returns true if the workload finished and false on an engine error. Any other std::exception
    // also returns false but records a test failure. Exceptions that are not std::exception
    // propagate.
    try {
        Workload(path);
        return true;
    } catch (const EUdbDatabaseError&) {
        return false;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": not an engine error: " << e.what();
        return false;
    }
}

class CorruptFileTest : public ::testing::Test {
  protected:
    // Builds a file with one system table and three user tables. Each user table holds seven
    // 1000-byte records filled with t + 1, and its third record is released so that every empty
    // chain has an entry.
    void SetUp() override {
        path_ = dir_.file("real.udb");
        CreateDatabaseFile(path_);
        TDiskMgr disk;
        disk.Open(path_, false, true);
        disk.SystemTables().AddTable(1);
        for (int t = 0; t < 3; ++t) {
            uint32_t id = disk.UserTables().AddTable(2);
            TTableHeader* header = disk.UserTables().OpenTable(id);
            TDiskIOInterface store;
            store.SetDiskMgr(&disk);
            store.SetBlockSize(1000);
            store.SetTableID(id);
            store.SetUsage(kPageKindRecord);
            store.SetAccessFlags(kAccessCached);
            store.SetFirstEmptyHeader(header, kTHRecordFirstEmpty);
            std::vector<uint8_t> record(1000, uint8_t(t + 1));
            std::vector<uint32_t> addresses;
            for (int r = 0; r < 7; ++r)
                addresses.push_back(store.AllocateNewAddress(1000, record.data()));
            store.ReleaseBlock(addresses[2], 1000);
            disk.UserTables().CloseTable(header);
        }
        // Writes three blob pages and releases the one kPageSize past the first, leaving a gap in
        // the map.
        uint32_t spare = disk.WriteNewPages(2, kAccessCached, nullptr, 3, kPageKindBlob);
        disk.ReleasePages(spare + kPageSize, 1);
        disk.Close();
        // Keeps the bytes and proves that the undamaged file gets through the workload. It then
        // restores the bytes, because the workload writes to the file.
        original_ = ReadFile(path_);
        ASSERT_TRUE(SurvivesOrRefuses(path_, "the undamaged file"));
        WriteFile(path_, original_);
    }

    TempDir dir_;
    std::string path_;
    std::string original_;
};

TEST_F(CorruptFileTest, TruncatedFilesAreRefused) {
    for (size_t size :
         {size_t(0), size_t(100), size_t(253), size_t(1100), size_t(4096), size_t(20480),
          size_t(24575), original_.size() - 4096, original_.size() - 1}) {
        WriteFile(path_, original_.substr(0, size));
        std::string what = "truncated to " + std::to_string(size);
        bool survived = SurvivesOrRefuses(path_, what);
        // Files shorter than 24576 bytes must be refused. Longer truncations may either work or be
        // refused, but they must not crash.
        if (size < 24576) {
            EXPECT_FALSE(survived) << what;
        }
    }
}

TEST_F(CorruptFileTest, GarbageFilesAreRefused) {
    std::mt19937 random(1234);
    // Random bytes from a fixed seed at three sizes, and then an all-zero file, must each be
    // refused.
    for (size_t size : {size_t(24576), size_t(100000), size_t(4096 * 40)}) {
        std::string garbage(size, '\0');
        for (char& c : garbage) c = char(random());
        WriteFile(path_, garbage);
        EXPECT_FALSE(SurvivesOrRefuses(path_, "garbage")) << size;
    }
    WriteFile(path_, std::string(24576, '\0'));
    EXPECT_FALSE(SurvivesOrRefuses(path_, "zeros"));
}

TEST_F(CorruptFileTest, FlippedBytesInTheStructuresNeverCrash) {
    std::vector<size_t> offsets;
    for (size_t o = 1024 + 16; o < 1024 + 44; ++o) offsets.push_back(o);  // global header
    for (size_t o = 4096; o < 4096 + 16; ++o) offsets.push_back(o);       // system directory
    for (size_t o = 12288; o < 12288 + 32; ++o) offsets.push_back(o);     // user directory
    for (size_t o = 20480; o < 20480 + 60; ++o) offsets.push_back(o);     // map page
    // The first user table's header block and the record pages behind it.
    uint32_t header = Le32(original_, 12288 + 4);
    for (size_t o = header; o < header + 48; ++o) offsets.push_back(o);
    // From page 7 on, five fixed offsets in each page are damaged.
    for (size_t page = 7; page * 4096 < original_.size(); ++page)
        for (size_t o : {size_t(0), size_t(2008), size_t(2012), size_t(3008), size_t(3012)})
            offsets.push_back(page * 4096 + o);

    int refused = 0;
    for (size_t offset : offsets) {
        // Each offset is damaged three ways by XOR, each time on a fresh copy of the original, so
        // only one byte differs from the good file.
        for (uint8_t change : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
            std::string damaged = original_;
            damaged[offset] = char(uint8_t(damaged[offset]) ^ change);
            WriteFile(path_, damaged);
            if (!SurvivesOrRefuses(path_, "flip at " + std::to_string(offset))) ++refused;
        }
    }
    // At least one flip must be detected; flips that still let the workload finish are accepted.
    EXPECT_GT(refused, 0);
}

TEST_F(CorruptFileTest, AMapThatCallsAReservedPageEmptyNeverHandsItOut) {
    // Page 0 (the definition block) and page 5 (the map itself) marked empty and chained.
    for (uint32_t page : {0u, 5u}) {
        std::string damaged = original_;
        // Two-byte map entry for the page, written with its second byte 0x80; the chain head
        // stores the entry's offset within the map page, which is 30 for page 5.
        uint32_t entry = 20480 + 20 + 2 * page;
        damaged[entry] = 0;
        damaged[entry + 1] = char(0x80);
        damaged[20480 + 8] = char(entry - 20480);  // chain head
        damaged[20480 + 9] = 0;
        damaged[1024 + 16] = 0;  // FirstMapPageEmpty = 20480
        damaged[1024 + 17] = char(0x50);
        WriteFile(path_, damaged);
        TDiskMgr disk;
        disk.Open(path_, false, true);
        // Handing out the reserved page is refused with 8581.
        EXPECT_EQ(testing::ErrorCodeOf(
                      [&] { disk.WriteNewPages(9, kAccessCached, nullptr, 1, kPageKindRecord); }),
                  8581)
            << page;
        disk.Close();
        // The refused allocation left the first 24576 bytes exactly as the damaged file had them.
        EXPECT_EQ(ReadFile(path_).substr(0, 24576), damaged.substr(0, 24576)) << page;
    }
}

}  // namespace
}  // namespace pgh
