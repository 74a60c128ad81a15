/*
 * Exercises the disk manager's transaction control on a new database file that holds one user
 * table with six 1000-byte records. SetUp wires a record store to that table and to its header's
 * first-empty slot, then writes the header so the file starts consistent. One test checks that
 * commit and rollback need an active transaction and that transactions do not nest. Another makes
 * many kinds of change inside a transaction and requires rollback to restore the file bytes, the
 * global header, the table list, the table header and the page caches. The last test shows that a
 * flush inside a transaction keeps it open and that commit persists every change.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/storage/disk_io_interface.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::CreateDatabaseFile;
using testing::ErrorCodeOf;
using testing::ReadFile;
using testing::TempDir;

// A database with one user table holding a few 1000-byte records.
class TransactionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("trans.udb");
        CreateDatabaseFile(path_);
        disk_.Open(path_, false, false);
        table_ = disk_.UserTables().AddTable(1);
        header_ = disk_.UserTables().OpenTable(table_);
        store_.SetDiskMgr(&disk_);
        store_.SetBlockSize(1000);
        store_.SetTableID(table_);
        store_.SetUsage(kPageKindRecord);
        store_.SetAccessFlags(kAccessCached);
        store_.SetFirstEmptyHeader(header_, kTHRecordFirstEmpty);
        store_.Open();
        // records_[k] holds the record filled with k + 1, which lets FillOf tell the records apart
        // later.
        for (uint8_t i = 1; i <= 6; ++i) records_.push_back(Add(i));
        // The logical count is set to the six records just added before the header is written.
        header_->SetLogicalRecordNo(6);
        header_->WriteHeader();
    }
    void TearDown() override {
        // The header is closed only while the file is still open, since a test may close the disk
        // manager itself.
        if (disk_.IsOpen()) disk_.UserTables().CloseTable(header_);
    }
    uint32_t Add(uint8_t fill) {
        std::vector<uint8_t> r(1000, fill);
        // Byte 0 is set to 1 and the rest carry the fill value.
        r[0] = 1;
        return store_.AllocateNewAddress(1000, r.data());
    }
    // Reads the first two bytes and returns byte 1, the fill, because byte 0 is always 1.
    uint8_t FillOf(uint32_t address) {
        uint8_t b[2];
        store_.ReadBlock(address, 2, b);
        return b[1];
    }

    TempDir dir_;
    std::string path_;
    TDiskMgr disk_;
    uint32_t table_ = 0;
    TTableHeader* header_ = nullptr;
    TDiskIOInterface store_;
    std::vector<uint32_t> records_;
};

TEST_F(TransactionTest, StartCommitAndRollbackAreChecked) {
    // Without a transaction both commit and rollback fail with 10257; a second start while one is
    // active fails with 10256.
    EXPECT_EQ(ErrorCodeOf([&] { disk_.DiskCommit(); }), 10257);
    EXPECT_EQ(ErrorCodeOf([&] { disk_.DiskRollback(); }), 10257);
    disk_.DiskStartTransaction();
    EXPECT_EQ(ErrorCodeOf([&] { disk_.DiskStartTransaction(); }), 10256);
    EXPECT_TRUE(disk_.IsTransactionActive());
    disk_.DiskCommit();
    EXPECT_FALSE(disk_.IsTransactionActive());
}

TEST_F(TransactionTest, RollbackRestoresTheFileAndTheCaches) {
    // Snapshots of the file and of every cached structure, taken before the transaction and
    // compared after the rollback.
    const std::string file_before = ReadFile(path_);
    std::vector<uint8_t> global_before(disk_.GlobalHdr().Bytes(),
                                       disk_.GlobalHdr().Bytes() + kGlobalHdrSize);
    const auto entries_before = disk_.UserTables().Entries();
    const uint32_t first_empty_before = header_->RecordFirstEmpty();
    const uint32_t counter_before = header_->ModifiedFlag();

    disk_.DiskStartTransaction();
    // One change of each kind follows: a new table entry, nine new records, an overwrite, a
    // release, a new map page, and writes to the table header and the global header.
    uint32_t added = disk_.UserTables().AddTable(0);
    for (int i = 0; i < 9; ++i) Add(0x70);
    std::vector<uint8_t> changed(1000, 0x99);
    changed[0] = 1;
    store_.WriteBlock(records_[2], 1000, changed.data());
    store_.ReleaseBlock(records_[4], 1000);
    disk_.AppendNewPages(table_, kAccessCached, nullptr, 2100, kPageKindBlob);  // a new map page
    header_->SetLogicalRecordNo(99);
    header_->WriteHeader();
    disk_.GlobalHdr().SetGlobalDBGenerator(5);

    // Inside the transaction the connection sees its own changes; the file does not.
    EXPECT_EQ(FillOf(records_[2]), 0x99);
    // The extra map page and the added table show in memory while the file on disk still matches
    // the snapshot byte for byte.
    EXPECT_EQ(disk_.GlobalHdr().MapPageCount(), 2u);
    EXPECT_EQ(disk_.UserTables().Entries().size(), 2u);
    EXPECT_EQ(ReadFile(path_), file_before);

    disk_.DiskRollback();
    EXPECT_FALSE(disk_.IsTransactionActive());
    EXPECT_EQ(ReadFile(path_), file_before);
    // The size must shrink back too, so pages appended during the transaction do not stay in the
    // file.
    EXPECT_EQ(disk_.GetFileSize(), file_before.size());
    EXPECT_EQ(
        std::vector<uint8_t>(disk_.GlobalHdr().Bytes(), disk_.GlobalHdr().Bytes() + kGlobalHdrSize),
        global_before);
    EXPECT_FALSE(disk_.GlobalHdr().Dirty());
    EXPECT_EQ(disk_.UserTables().Entries(), entries_before);
    EXPECT_EQ(header_->LogicalRecordNo(), 6u);
    EXPECT_EQ(header_->RecordFirstEmpty(), first_empty_before);
    EXPECT_EQ(header_->ModifiedFlag(), counter_before);
    EXPECT_FALSE(header_->Dirty());
    // records_[2] was filled with 3 and records_[4] with 5; both read back as they were before the
    // overwrite and the release.
    EXPECT_EQ(FillOf(records_[2]), 3);
    EXPECT_EQ(FillOf(records_[4]), 5);
    // No pages of the transaction stay cached, and the ordinary cache stays within its capacity.
    EXPECT_EQ(disk_.File().TransactionCachedPageCount(), 0u);
    EXPECT_LE(disk_.File().CachedPageCount(), disk_.File().CacheCapacity());

    // The state after rollback is a working one: the table identifier and the space come back.
    EXPECT_EQ(disk_.UserTables().AddTable(0), added);
    Add(0x42);
    disk_.Close();
    // After reopening, the state comes from the file alone: a single map page, so the page
    // appended in the transaction is gone.
    disk_.Open(path_, false, false);
    EXPECT_EQ(disk_.GlobalHdr().MapPageCount(), 1u);
    // The table is reopened so that TearDown closes a header of the file that is open now.
    header_ = disk_.UserTables().OpenTable(table_);
}

TEST_F(TransactionTest, CommitWritesEverythingAndFlushKeepsTheTransaction) {
    disk_.DiskStartTransaction();
    uint32_t added = disk_.UserTables().AddTable(0);
    uint32_t fresh = Add(0x33);
    header_->WriteHeader();
    // ForceToDisk writes the changes out but leaves the transaction active, and the file then has
    // the size the manager reports.
    disk_.ForceToDisk();
    EXPECT_TRUE(disk_.IsTransactionActive());
    std::string after_flush = ReadFile(path_);
    EXPECT_EQ(after_flush.size(), disk_.GetFileSize());
    // A change made after the flush must also reach the file at commit.
    store_.ReleaseBlock(fresh, 1000);
    header_->WriteHeader();
    disk_.DiskCommit();
    disk_.UserTables().CloseTable(header_);
    disk_.Close();

    disk_.Open(path_, false, false);
    // After reopening, the table added in the transaction is the last entry.
    EXPECT_EQ(disk_.UserTables().Entries().back().first, added);
    header_ = disk_.UserTables().OpenTable(table_);
    // The released record heads the empty chain, so the release made after the flush was
    // committed.
    EXPECT_EQ(header_->RecordFirstEmpty(), fresh);  // the release of the second part is there
    // records_[5] was filled with 6 and is untouched.
    EXPECT_EQ(FillOf(records_[5]), 6);
}

}  // namespace
}  // namespace pgh
