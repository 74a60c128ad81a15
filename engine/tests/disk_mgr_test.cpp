/*
 * Tests TDiskMgr and its table header directories directly on files made by CreateDatabaseFile,
 * without the connection layer. Several tests read the raw file with Le16 and Le32 at fixed
 * offsets to check the layout of a new file. Others damage single bytes to check that the check
 * value and the security header catch the damage. The remaining tests cover identifier allocation,
 * the 1000 table limit, shared header objects and their use counts, dirty header writes, sharing
 * modes and copying inside a transaction. Each test opens the manager itself and, where it
 * reopens, calls Close first.
 */
#include "engine/storage/disk_mgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/storage/table_header.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::CreateDatabaseFile;
using testing::ErrorCodeOf;
using testing::Le16;
using testing::Le32;
using testing::ReadFile;
using testing::TempDir;
using testing::TestDefinition;
using testing::WriteFile;

TEST(DiskMgrTest, NewFileIsSixPagesWithTheMapAt20480) {
    TempDir dir;
    std::string path = dir.file("new.udb");
    // The 100000 bytes of junk are larger than a new file, so the size check below also shows the
    // old content was cut off, not overwritten in place.
    WriteFile(path, std::string(100000, 'x'));  // creating replaces an existing file
    CreateDatabaseFile(path);
    std::string bytes = ReadFile(path);
    // Six pages of 4096 bytes; the map page sits at 20480, which is page 5.
    ASSERT_EQ(bytes.size(), 24576u);

    // Definition block.
    EXPECT_EQ(Le16(bytes, 0), 1);
    EXPECT_EQ(Le16(bytes, 2), 'T');
    // The four bytes at 250 hold the check value of the definition block, so the block ends at
    // 254.
    EXPECT_EQ(Le32(bytes, 250), DBDefCheckValue(reinterpret_cast<const uint8_t*>(bytes.data())));
    std::u16string version;
    // Seven UTF-16 units from offset 204 make up "1.50.03", which is exactly seven characters
    // long.
    for (int i = 0; i < 7; ++i) version.push_back(char16_t(Le16(bytes, 204 + 2 * i)));
    EXPECT_EQ(version, u"1.50.03");
    // Global header.
    EXPECT_EQ(Le32(bytes, 1024 + 16), 20480u);  // FirstMapPageEmpty
    EXPECT_EQ(Le32(bytes, 1024 + 20), 20480u);  // FirstMapPage
    EXPECT_EQ(Le32(bytes, 1024 + 24), 1u);      // MapPageCount
    // Map: pages 0-4 reserved, page 5 the map itself, nothing else.
    for (int p = 0; p < 5; ++p) EXPECT_EQ(Le16(bytes, 20480 + 20 + 2 * p), 1) << p;
    EXPECT_EQ(Le16(bytes, 20480 + 20 + 10), 2);
    // Every other byte is zero.
    auto zero_outside = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (bytes[i] != 0) return false;
        return true;
    };
    // The gaps skip bytes 0 to 253, the definition block, and 1040 to 1051, the three global
    // header items checked above.
    EXPECT_TRUE(zero_outside(254, 1024 + 16));
    EXPECT_TRUE(zero_outside(1024 + 28, 20480 + 20));
    // The map entries are two bytes each from 20480 + 20, so six entries end at 20480 + 32.
    EXPECT_TRUE(zero_outside(20480 + 32, bytes.size()));
}

TEST(DiskMgrTest, OpenReadsTheDefinitionBack) {
    TempDir dir;
    std::string path = dir.file("db.pgl");
    TDBDefinition def = TestDefinition();
    def.DefaultSortOrder = 1;
    def.DataBaseName = u"a name longer than thirty characters in all";
    CreateDatabaseFile(path, def);
    TDiskMgr disk;
    disk.Open(path, false, false);
    const TDBDefinition& read = disk.DBDefinition();
    // Names are stored with at most 30 characters; the longer name reads back cut to its first 30.
    EXPECT_EQ(read.DataBaseName, def.DataBaseName.substr(0, 30));
    EXPECT_EQ(read.DBOwner, u"tester");
    EXPECT_EQ(read.DefaultSortOrder, 1u);
    EXPECT_EQ(read.DateCreated, 46000.5);
    EXPECT_EQ(read.Version, u"1.50.03");
    EXPECT_TRUE(disk.UserTables().Entries().empty());
}

TEST(DiskMgrTest, OpenRefusesMissingCorruptAndNewerFiles) {
    TempDir dir;
    TDiskMgr disk;
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { disk.Open(dir.file("none.udb"), false, false); }, &detail), 11010);
    EXPECT_EQ(detail, dir.file("none.udb"));

    std::string corrupt = dir.file("corrupt.udb");
    CreateDatabaseFile(corrupt);
    std::string bytes = ReadFile(corrupt);
    // A single flipped bit inside the definition block is enough for the check value to stop
    // matching.
    bytes[70] ^= 0x01;  // a bit of the operating system text
    WriteFile(corrupt, bytes);
    try {
        disk.Open(corrupt, false, false);
        FAIL() << "opened a file with a bad check value";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 8961);
        EXPECT_EQ(e.CodeText(), "Corrupt Header");
    }
    // A failed open leaves the manager closed, so the same object can be reused for the next file.
    EXPECT_FALSE(disk.IsOpen());

    std::string newer = dir.file("newer.udb");
    TDBDefinition def = TestDefinition();
    def.Version = u"1.50.04";
    CreateDatabaseFile(newer, def);
    // 1.50.04 has the same major and minor as the engine's 1.50.03 but a higher release, and is
    // refused.
    EXPECT_EQ(ErrorCodeOf([&] { disk.Open(newer, false, false); }, &detail), 12041);
    EXPECT_EQ(detail, "Current database disk format is 1.50.04");
    EXPECT_FALSE(disk.IsOpen());

    // Release 3 or lower, and another major or minor, still open.
    for (const char16_t* v : {u"1.50.03", u"1.01.02", u"2.60"}) {
        def.Version = v;
        CreateDatabaseFile(newer, def);
        EXPECT_EQ(ErrorCodeOf([&] { disk.Open(newer, false, false); }), 0);
        disk.Close();
    }
}

TEST(DiskMgrTest, VersionTextSplitsAtDots) {
    struct Case {
        const char* text;
        int major, minor, release;
    } cases[] = {{"1.50.03", 1, 50, 3}, {"1.50.04", 1, 50, 4}, {"2", 2, 0, 0},
                 {"1.x.7", 1, 0, 7},    {"", 0, 0, 0},         {"1.50.03.9", 1, 50, 3}};
    for (const Case& c : cases) {
        TDiskFormatVersion v = TDiskFormatVersion::Parse(c.text);
        EXPECT_EQ(v.Major, c.major) << c.text;
        EXPECT_EQ(v.Minor, c.minor) << c.text;
        EXPECT_EQ(v.Release, c.release) << c.text;
    }
}

TEST(DiskMgrTest, CheckValueFollowsThePrefixedCrcRule) {
    // The check value is crc32 of the bytes 0..255 followed by the block with the check field 0,
    // computed here independently of the encoder.
    TDBDefinition def = TestDefinition();
    auto block = def.Encode();
    std::string input;
    // The 256 prefix bytes run 0, 1, ..., 255, followed by the 250 block bytes before the check
    // field and four zero bytes in its place.
    for (int i = 0; i < 256; ++i) input.push_back(char(i));
    input.append(reinterpret_cast<const char*>(block.data()), 250);
    input.append(4, '\0');
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : input) {
        crc ^= c;
        // Bitwise CRC-32: 0u - (crc & 1u) is all ones when the low bit is set, so the polynomial
        // is XORed in only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    EXPECT_EQ(GetLE32(block.data() + 250), crc);
}

TEST(DiskMgrTest, SecurityHeaderRoundTripsAndRejectsDamage) {
    TempDir dir;
    std::string path = dir.file("sec.udb");
    CreateDatabaseFile(path);
    TDiskMgr disk;
    disk.Open(path, false, true);
    TSecurityHeader none;
    // A new file has no security header, so reading one reports false.
    EXPECT_FALSE(disk.ReadSecurityHeader(&none));
    TSecurityHeader header;
    header.DateWritten = 45000.25;
    // The last digest word is 0xFFFFFFFF to check that the top bit survives the round trip.
    header.KeyDigest = {1, 2, 3, 4, 0xFFFFFFFF};
    disk.WriteSecurityHeader(header);
    TSecurityHeader read;
    ASSERT_TRUE(disk.ReadSecurityHeader(&read));
    EXPECT_EQ(read.KeyDigest, header.KeyDigest);
    EXPECT_EQ(read.DateWritten, 45000.25);
    disk.Close();
    std::string bytes = ReadFile(path);
    EXPECT_EQ(Le32(bytes, 768), 40u);
    // Flipping one bit 20 bytes into the security header at 768 makes a later read return false.
    bytes[768 + 20] ^= 0x40;
    WriteFile(path, bytes);
    disk.Open(path, false, true);
    EXPECT_FALSE(disk.ReadSecurityHeader(&read));
}

TEST(DiskMgrTest, TablesGetTheLowestFreeIdentifierAndTheLimitIs1000) {
    TempDir dir;
    std::string path = dir.file("tables.udb");
    CreateDatabaseFile(path);
    TDiskMgr disk;
    disk.Open(path, false, true);
    TTableHeaderMgr& users = disk.UserTables();
    TTableHeaderMgr& system = disk.SystemTables();
    // System identifiers count up from 1024 and user identifiers from 1, each directory
    // separately.
    EXPECT_EQ(system.AddTable(1), 1024u);
    EXPECT_EQ(system.AddTable(1), 1025u);
    EXPECT_EQ(users.AddTable(2), 1u);
    EXPECT_EQ(users.AddTable(0), 2u);
    EXPECT_EQ(users.AddTable(0), 3u);
    // Deleting table 2 moves table 3 up one slot, and the next AddTable fills the gap with 2, the
    // lowest free identifier.
    users.DeleteTable(2);
    auto entries = users.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, 1u);
    EXPECT_EQ(entries[1].first, 3u);   // later entries moved up
    EXPECT_EQ(users.AddTable(0), 2u);  // reused

    TTableHeader* header = users.OpenTable(1);
    // A new header starts with ModifiedFlag 1, is 256 bytes, and its IndexCount is the count
    // passed to AddTable, 2 here.
    EXPECT_EQ(header->ModifiedFlag(), 1u);
    EXPECT_EQ(header->HeaderSize(), 256u);
    EXPECT_EQ(header->IndexCount(), 2u);
    // A second open of the same table returns the same object and raises use_count to 2, so it
    // takes two CloseTable calls to release.
    EXPECT_EQ(users.OpenTable(1), header);  // shared
    EXPECT_EQ(header->use_count, 2);
    users.CloseTable(header);
    users.CloseTable(header);

    // Three tables exist (1, 2, 3); 997 more bring the directory to the limit of 1000, with
    // identifier 1000 last.
    for (int i = 3; i < 1000; ++i) users.AddTable(0);
    EXPECT_EQ(users.Entries().size(), 1000u);
    EXPECT_EQ(users.Entries().back().first, 1000u);
    EXPECT_EQ(ErrorCodeOf([&] { users.AddTable(0); }), 9601);
    // An identifier above the limit is refused with the same code as an out-of-range header item.
    EXPECT_EQ(ErrorCodeOf([&] { users.OpenTable(1001); }), 8581);
    disk.Close();

    // 1000 user tables and their headers survive a reopen.
    disk.Open(path, false, true);
    EXPECT_EQ(disk.UserTables().Entries().size(), 1000u);
    EXPECT_EQ(disk.UserTables().OpenTable(999)->TableID(), 999u);
}

TEST(DiskMgrTest, TableHeaderItemsAreBoundsChecked) {
    TempDir dir;
    std::string path = dir.file("hdr.udb");
    CreateDatabaseFile(path);
    TDiskMgr disk;
    disk.Open(path, false, true);
    uint32_t id = disk.UserTables().AddTable(2);
    TTableHeader* header = disk.UserTables().OpenTable(id);
    // The table has two indexes, so only index numbers 0 and 1 are valid and IndexRoot(2) fails.
    header->SetIndexRoot(1, 77777);
    header->SetIndexDepth(1, 3);
    EXPECT_TRUE(header->Dirty());
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { header->IndexRoot(2); }, &detail), 8581);
    EXPECT_EQ(detail, "Table header: The offset value is out of range");
    // Offset 256 equals HeaderSize, one past the last item.
    EXPECT_EQ(ErrorCodeOf([&] { header->GetItem(256); }), 8581);
    EXPECT_EQ(ErrorCodeOf([&] { disk.GlobalHdr().GetItem(126); }, &detail), 8581);
    EXPECT_EQ(detail, "DB Header. Item offset is out of range");
    disk.UserTables().CloseTable(header);  // the last close writes the dirty header
    disk.Close();
    disk.Open(path, false, true);
    header = disk.UserTables().OpenTable(id);
    EXPECT_EQ(header->IndexRoot(1), 77777u);
    EXPECT_EQ(header->IndexDepth(1), 3);
    // The dirty write at the last close raised ModifiedFlag from 1 to 2, and the index root and
    // depth were stored.
    EXPECT_EQ(header->ModifiedFlag(), 2u);
}

TEST(DiskMgrTest, ReadOnlyAttributeOpensWithoutLocksAndCannotListUsers) {
    TempDir dir;
    std::string path = dir.file("ro.udb");
    CreateDatabaseFile(path);
    // The file mode is made read-only, and the open with the second flag set then takes no locks,
    // as IsShared() shows.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    TDiskMgr disk;
    disk.Open(path, true, false);
    EXPECT_FALSE(disk.IsShared());
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { disk.GetCurrentUsers(); }, &detail), 10501);
    EXPECT_EQ(detail, "Connection details unavailable for read only database files");
    disk.Close();
    // Write permission is given back once the manager is closed.
    chmod(path.c_str(), 0644);
}

TEST(DiskMgrTest, ExclusiveOpenSharesWithNobody) {
    TempDir dir;
    std::string path = dir.file("excl.udb");
    CreateDatabaseFile(path);
    TDiskMgr first, second;
    first.Open(path, false, true);
    std::string detail;
    // While the first manager holds the file with the exclusive flag, any other open fails, and
    // the detail starts with a fixed prefix.
    EXPECT_EQ(ErrorCodeOf([&] { second.Open(path, false, false); }, &detail), 8449);
    EXPECT_EQ(detail.rfind("Unable to open file. Error type of: ", 0), 0u);
    first.Close();
    first.Open(path, false, false);
    // The reverse also holds: once the file is open shared, an exclusive open is refused even when
    // read-only.
    EXPECT_EQ(ErrorCodeOf([&] { second.Open(path, true, true); }), 8449);
    second.Open(path, true, false);                 // shared readers and writers are fine
    // Both managers run in this one process, so they count as one user.
    EXPECT_EQ(first.GetCurrentUsers().size(), 1u);  // one user, two connections
}

TEST(DiskMgrTest, CopyTakesTheFileAsTheConnectionSeesIt) {
    TempDir dir;
    std::string path = dir.file("orig.udb");
    CreateDatabaseFile(path);
    TDiskMgr disk;
    disk.Open(path, false, true);
    // Inside the transaction a table and two record pages are added, and the copy taken now
    // includes them.
    disk.DiskStartTransaction();
    disk.UserTables().AddTable(0);
    disk.AppendNewPages(1, kAccessCached, nullptr, 2, kPageKindRecord);
    disk.CopyCurrentFile(dir.file("copy.udb"));
    disk.DiskRollback();
    disk.Close();
    // The rollback leaves the original at its new-file size of six pages.
    EXPECT_EQ(ReadFile(path).size(), 24576u);
    TDiskMgr copy;
    copy.Open(dir.file("copy.udb"), false, true);
    EXPECT_EQ(copy.UserTables().Entries().size(), 1u);
    EXPECT_EQ(copy.GetFileSize(), ReadFile(dir.file("copy.udb")).size());
    // The copy holds the added table and is larger than the original plus the two appended pages.
    EXPECT_GT(copy.GetFileSize(), 24576u + 2 * 4096u);
}

}  // namespace
}  // namespace pgh
