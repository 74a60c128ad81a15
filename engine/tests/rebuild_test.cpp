/*
 * Exercises the whole-database rebuild, the single-table rebuild and the raw table copy on a file
 * filled by RebuildTest::Fill. Fill's surviving rows, read back through Rows, are what each test
 * compares against after the operation. GarblePages overwrites the pages of one kind belonging to
 * one owner directly in the file. Tests then check that an aborted or failed rebuild leaves the
 * file and its backup byte for byte as before, and that damaged indexes are rebuilt. A last test
 * checks bookmark validity as a record block is freed and reused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/errors/db_logger.h"
#include "engine/records/raw_copy.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/map_page_mgr.h"
#include "engine/storage/storage_layout.h"
#include "engine/tests/records_fixture.h"

namespace pgh {
namespace {

using testing::AddArticle;
using testing::CreateArticles;
using testing::ErrorCodeOf;

// One row as compared across a rebuild; the defaulted == lets whole maps of rows be compared with
// EXPECT_EQ.
struct Row {
    std::string name;
    int64_t size;
    std::string body;
    bool operator==(const Row&) const = default;
};

// ID -> row, walking the primary index.
std::map<int64_t, Row> Rows(TTableCursor& cursor) {
    std::map<int64_t, Row> rows;
    cursor.SetIndexName("ixID");
    for (bool ok = cursor.First(); ok; ok = cursor.Next()) {
        // A null Body becomes an empty string, so an empty body and a null one compare equal.
        TFieldValue body = cursor.FieldValue("Body");
        rows[std::get<int64_t>(cursor.FieldValue("ID"))] = {
            std::get<std::string>(cursor.FieldValue("Name")),
            std::get<int64_t>(cursor.FieldValue("Size")),
            IsNull(body) ? std::string() : std::get<std::string>(body)};
    }
    return rows;
}

// Names in ixName order, used to show that a rebuilt name index still reaches every row in sorted
// order.
std::vector<std::string> NamesInOrder(TTableCursor& cursor) {
    std::vector<std::string> names;
    cursor.SetIndexName("ixName");
    for (bool ok = cursor.First(); ok; ok = cursor.Next())
        names.push_back(std::get<std::string>(cursor.FieldValue("Name")));
    return names;
}

class RebuildTest : public testing::DatabaseTest {
  protected:
    // 40 articles with some deleted and some changed; returns what should survive.
    std::map<int64_t, Row> Fill() {
        auto db = Connect();
        CreateArticles(*db);
        TTableCursor cursor(db->OpenTable("Articles"));
        // Names run from "article 100" down to "article 61", against ID order. Where i is
        // divisible by 3 the body is empty; otherwise it is 300 + 97*i copies of one letter, e.g.
        // i = 1 gives 397 'b's.
        for (int i = 0; i < 40; ++i)
            AddArticle(cursor, "article " + std::to_string(100 - i), i % 7,
                       i % 3 ? std::string(300 + 97 * i, char('a' + i % 26)) : std::string());
        cursor.SetIndexName("ixID");
        ASSERT_TRUE_OR(cursor.First());
        // In ID order, rows with i divisible by 5 (0, 5, ..., 35: eight rows) are deleted, leaving
        // 32. The other multiples of 4 (4, 8, 12, 16, 24, 28, 32, 36) get Size 1000 + i.
        for (int i = 0; i < 40; ++i) {
            if (i % 5 == 0) {
                // No Next follows a Delete, so i stays in step with the rows only if the cursor is
                // left on the following row.
                cursor.Delete();
                continue;
            }
            if (i % 4 == 0) {
                cursor.Edit();
                cursor.SetFieldValue("Size", int64_t(1000 + i));
                cursor.Post();
            }
            cursor.Next();
        }
        // The expected map is read back from the table, not computed, so it holds exactly what the
        // engine stored.
        return Rows(cursor);
    }
    static void ASSERT_TRUE_OR(bool ok) { ASSERT_TRUE(ok); }
};

TEST_F(RebuildTest, RebuildingTheDatabaseKeepsEveryRecordAndLeavesBackupAndLog) {
    std::map<int64_t, Row> expected = Fill();
    ASSERT_EQ(expected.size(), 32u);
    const std::string before = testing::ReadFile(path_);
    std::vector<int> percents;
    EXPECT_TRUE(RebuildDatabase(path_, [&](int percent, bool&) { percents.push_back(percent); }));

    // Library.udx is the backup and must equal the file as it was before the rebuild.
    EXPECT_EQ(testing::ReadFile(dir_.file("Library.udx")), before);
    const std::string log = testing::ReadFile(dir_.file("dblog.txt"));
    for (const char* line : {"Rebuild database start", "Backup database created -",
                             "Creating table Articles", "Copying data from source table Articles",
                             "Records Copied 32", "Rebuild database complete"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);

    auto db = Connect();
    EXPECT_EQ(db->Definition().DBOwner, CurrentUserName());
    TTableCursor cursor(db->OpenTable("Articles"));
    EXPECT_EQ(Rows(cursor), expected);
    // The indexes were built afresh: they order, count and refuse as before.
    std::vector<std::string> names = NamesInOrder(cursor);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(cursor.RecordCount(), 32u);
    // "ARTICLE 99" clashes with the surviving "article 99" (i = 1, neither deleted nor edited)
    // only if the rebuilt ixName still ignores case.
    EXPECT_EQ(ErrorCodeOf([&] { AddArticle(cursor, "ARTICLE 99"); }), 9729);
    cursor.Cancel();
    // The highest surviving ID is 40 (i = 39, not a multiple of 5), so the counter must resume at
    // 41 rather than follow the row count of 32.
    EXPECT_EQ(cursor.Table().NextAutoIncValue(), uint32_t(expected.rbegin()->first + 1));
}

TEST_F(RebuildTest, AnAbortedRebuildLeavesTheWholeDatabase) {
    std::map<int64_t, Row> expected = Fill();
    const std::string before = testing::ReadFile(path_);
    // The handler sets abort on its first report, so RebuildDatabase returns false.
    EXPECT_FALSE(RebuildDatabase(path_, [](int, bool& abort) { abort = true; }));
    EXPECT_EQ(testing::ReadFile(path_), before);
    EXPECT_NE(testing::ReadFile(dir_.file("dblog.txt")).find("Rebuild database aborted"),
              std::string::npos);
    auto db = Connect();
    TTableCursor cursor(db->OpenTable("Articles"));
    EXPECT_EQ(Rows(cursor), expected);
}

void GarblePages(const std::string& path, uint32_t table_id, uint16_t kind);

TEST_F(RebuildTest, ARebuildThatFailsPutsTheDatabaseBack) {
    Fill();
    // The definitions cannot be read from the backup: the rebuild cannot go on.
    GarblePages(path_, 1024, kPageKindBlob);
    // Taken after the damage, so both comparisons below are against the garbled file: the failed
    // rebuild must neither change it nor leave a different backup.
    const std::string before = testing::ReadFile(path_);
    // Only a nonzero code is required here, not a particular one.
    EXPECT_NE(ErrorCodeOf([&] { RebuildDatabase(path_); }), 0);
    EXPECT_EQ(testing::ReadFile(path_), before);
    EXPECT_EQ(testing::ReadFile(dir_.file("Library.udx")), before);
    EXPECT_NE(testing::ReadFile(dir_.file("dblog.txt")).find("Rebuild database failed"),
              std::string::npos);
}

// Overwrites every page of one kind of a table in the file with garbage.
void GarblePages(const std::string& path, uint32_t table_id, uint16_t kind) {
    std::vector<uint32_t> pages;
    {
        // The disk manager is used only to list the owner's pages. It is closed before the raw
        // writes, so it is not holding the file while the file is overwritten.
        TDiskMgr disk;
        disk.Open(path, true, true);
        pages = disk.MapPageMgr().ListPagesUsedByOwner(table_id, kind, true);
        disk.Close();
    }
    // An empty list would let a test pass without damaging anything.
    ASSERT_FALSE(pages.empty());
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string garbage(kPageSize, '\0');
    // Byte i is (i*131 + 7) mod 256: 7, 138, 13, ... This gives a repeatable pattern rather than
    // zeros.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 131 + 7);
    for (uint32_t page : pages) {
        file.seekp(page);
        file.write(garbage.data(), std::streamsize(garbage.size()));
    }
}

TEST_F(RebuildTest, RebuildingATableRepairsItsDamagedIndexes) {
    std::map<int64_t, Row> expected = Fill();
    TTableDef def;
    {
        auto db = Connect(true);
        // The definition is copied so that TableID outlives the connection, which closes before
        // the file is garbled.
        def = *db->FindTableDef("Articles");
    }
    GarblePages(path_, uint32_t(def.TableID), kPageKindIndex);

    auto db = Connect();
    // The rebuild is refused with 10121 on a connection from plain Connect(); the same call is
    // expected to succeed once the connection is reopened with Connect(true).
    EXPECT_EQ(ErrorCodeOf([&] { RebuildTable(*db, "Articles"); }), 10121);
    db->Disconnect();
    db->Connect(true);
    std::vector<int> percents;
    db->OnUpdateProgress = [&](int percent, bool&) { percents.push_back(percent); };
    TDBLogger::Instance().Clear();
    EXPECT_EQ(RebuildTable(*db, "Articles"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("Library.udx")));
    EXPECT_FALSE(percents.empty());
    const std::string log = testing::ReadFile(dir_.file("dblog.txt"));
    // The copy reports on every block it walks, but only 32 records are copied.
    EXPECT_NE(log.find("records (including unallocated and deleted records)"), std::string::npos);
    EXPECT_NE(log.find("Records Copied 32"), std::string::npos);
    EXPECT_NE(log.find("Copying record data - Done"), std::string::npos);

    TTableCursor cursor(db->OpenTable("Articles"));
    EXPECT_EQ(Rows(cursor), expected);
    EXPECT_EQ(NamesInOrder(cursor).size(), 32u);
}

TEST_F(RebuildTest, RawCopyConvertsByFieldNameAndReportsWhatItCannotPost) {
    auto db = Connect(true);
    CreateArticles(*db);
    {
        TTableCursor cursor(db->OpenTable("Articles"));
        // Sizes 12, 13, 12 and bodies of 9, 5 and 5 characters set up one clash on the target's
        // unique key and one body too long for a 5-character string.
        AddArticle(cursor, "x", 12, "long text");
        AddArticle(cursor, "y", 13, "other");
        AddArticle(cursor, "z", 12, "third");
    }
    // Size becomes the unique key of the target, Body a string, and Name goes away.
    db->CreateTable("Target",
                    {{"ID", TFieldType::ftAutoInc},
                     {"Size", TFieldType::ftString, 10},
                     {"Body", TFieldType::ftString, 5}},
                    {{"ixSize", "Size", ixUnique}});
    auto source = db->OpenTable("Articles");
    auto target = db->OpenTable("Target");
    TDBLogger::Instance().Clear();
    int calls = 0;
    // Fields are matched by name: ID and Size carry over, with Size turned into text. Body goes
    // from blob to string, and Name is dropped.
    int failed = CopyRawTableData(
        *source, *target, [&](int, bool&) { ++calls; }, "");
    EXPECT_GT(calls, 0);
    // x and y post with Size "12" and "13"; z repeats "12" on the unique ixSize key and is the one
    // failed post.
    EXPECT_EQ(failed, 1);
    std::string lines;
    for (const std::string& line : TDBLogger::Instance().Lines()) lines += line + "\n";
    EXPECT_NE(lines.find("Data post exception"), std::string::npos) << lines;
    // Only "long text" (9 characters) exceeds Body's 5. Its conversion error is logged, yet ID 1
    // with Size "12" below shows x was still posted.
    EXPECT_NE(lines.find("Error converting Body (ftBlob) to Body (ftString))"), std::string::npos)
        << lines;
    TTableCursor copied(std::move(target));
    ASSERT_TRUE(copied.First());
    EXPECT_EQ(copied.FieldValue("ID"), TFieldValue(int64_t(1)));
    EXPECT_EQ(copied.FieldValue("Size"), TFieldValue(std::string("12")));
    EXPECT_EQ(copied.RecordCount(), 2u);

    // An abort from the progress handler stops after the current block and keeps what was
    // copied.
    copied.EmptyTable();
    CopyRawTableData(
        *source, copied.Table(), [](int, bool& abort) { abort = true; }, "");
    EXPECT_EQ(copied.RecordCount(), 1u);
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

TEST_F(RebuildTest, DamagedRecordsAndDefinitionsEndInErrorsOrLessData) {
    Fill();
    TTableDef def;
    {
        auto db = Connect(true);
        def = *db->FindTableDef("Articles");
    }
    // Only record pages are garbled; the index pages still point into them.
    GarblePages(path_, uint32_t(def.TableID), kPageKindRecord);
    {
        auto db = Connect(true);
        TTableCursor cursor(db->OpenTable("Articles"));
        // The index entries lead to blocks that are no records any more: they are skipped.
        EXPECT_FALSE(cursor.First());
        // The rebuild reports success, yet the table stays empty: unreadable blocks are left out,
        // not copied.
        EXPECT_EQ(RebuildTable(*db, "Articles"), 0);
        EXPECT_FALSE(cursor.First());
    }
    // The definitions themselves: the master table's blob pages.
    GarblePages(path_, 1024, kPageKindBlob);
    auto db = Connect(true);
    int code = ErrorCodeOf([&] { db->OpenTable("Articles"); });
    // Either of two codes is accepted for the damaged definitions.
    EXPECT_TRUE(code == 8451 || code == 8581) << code;
}

TEST_F(RebuildTest, BookmarksHoldWhileTheirRecordLives) {
    auto db = Connect();
    CreateArticles(*db);
    TTableCursor cursor(db->OpenTable("Articles"));
    // A bookmark pairs a block address with the record's logical number, and both must match.
    const uint32_t address = AddArticle(cursor, "a");
    const uint32_t number = RecordLogicalNo(cursor.Buffer());
    EXPECT_TRUE(cursor.Table().CheckBookMarkValid(address, number));
    EXPECT_FALSE(cursor.Table().CheckBookMarkValid(address, number + 1));
    ASSERT_TRUE(cursor.Delete());
    EXPECT_FALSE(cursor.Table().CheckBookMarkValid(address, number));
    // The block is reused by the next record, which carries a new number.
    EXPECT_EQ(AddArticle(cursor, "b"), address);
    EXPECT_FALSE(cursor.Table().CheckBookMarkValid(address, number));
    EXPECT_TRUE(cursor.Table().CheckBookMarkValid(address, number + 1));
}

}  // namespace
}  // namespace pgh
