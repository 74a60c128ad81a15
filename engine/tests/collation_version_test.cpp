/*
 * Checks that a database records the collation version its indexes were sorted by. A file recorded
 * under another version keeps serving reads but refuses writes and table creation with 10501 until
 * RebuildDatabase records the current version. A file with version 0 gets the current version from
 * its first exclusive connection only, not from a shared or read_only one. CollationLocaleScope
 * switches the process locale for one block and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/connection/connection_messages.h"
#include "engine/storage/disk_mgr.h"
#include "engine/tests/records_fixture.h"
#include "platform/text/collation.h"

namespace pgh {
namespace {

using testing::AddArticle;
using testing::CreateArticles;
using testing::ErrorCodeOf;

// Sets the collation locale for one test and puts the old one back.
class CollationLocaleScope {
  public:
    // Saves the current locale before switching, so the destructor can put it back even when an
    // assertion leaves the test early.
    explicit CollationLocaleScope(const std::string& locale) : old_(CollationLocale()) {
        SetCollationLocale(locale);
    }
    ~CollationLocaleScope() { SetCollationLocale(old_); }

  private:
    std::string old_;
};

class CollationVersionTest : public testing::DatabaseTest {
  protected:
    // Creates Articles and adds four names in mixed case, so that order under the locale's
    // collation can be checked after a rebuild.
    void Fill() {
        auto db = Connect();
        CreateArticles(*db);
        TTableCursor cursor(db->OpenTable("Articles"));
        for (const char* name : {"delta", "Alpha", "charlie", "Bravo"}) AddArticle(cursor, name);
    }
    // Rewrites the version recorded in the file's definition block.
    void RecordVersion(uint32_t version) {
        // Reads the whole definition, changes only CollationVersion and writes the definition
        // back.
        TDiskMgr disk;
        disk.Open(path_, false, true);
        TDBDefinition definition = disk.DBDefinition();
        definition.CollationVersion = version;
        disk.WriteDBDef(definition);
        disk.Close();
    }
    uint32_t RecordedVersion() {
        TDiskMgr disk;
        disk.Open(path_, true, false);
        return disk.DBDefinition().CollationVersion;
    }
};

TEST_F(CollationVersionTest, ANewDatabaseRecordsTheCollationItsIndexesAreSortedBy) {
    EXPECT_NE(CollationVersion(), 0u);
    EXPECT_EQ(RecordedVersion(), CollationVersion());
    // The version follows the collation locale.
    CollationLocaleScope swedish("sv");
    // The file keeps the version it was created with, while CollationVersion now follows "sv", so
    // the two differ.
    EXPECT_NE(RecordedVersion(), CollationVersion());
}

TEST_F(CollationVersionTest, AnotherCollationRefusesWritesUntilTheDatabaseIsRebuilt) {
    Fill();
    {
        CollationLocaleScope swedish("sv");
        // Both a shared and an exclusive connection must refuse the write.
        for (bool exclusive : {false, true}) {
            auto db = Connect(exclusive);
            TTableCursor cursor(db->OpenTable("Articles"));
            EXPECT_EQ(cursor.RecordCount(), 4u);  // reading goes on
            std::string detail;
            EXPECT_EQ(ErrorCodeOf([&] { AddArticle(cursor, "echo"); }, &detail), 10501)
                << "exclusive " << exclusive;
            EXPECT_EQ(detail, connmsg::kCollationChanged);
            // Cancels the refused append before the cursor is used again.
            cursor.Cancel();
            EXPECT_EQ(ErrorCodeOf([&] {
                          db->CreateTable("Other", {{"N", TFieldType::ftInteger}}, {});
                      }),
                      10501);
        }

        // After the rebuild the file carries the "sv" version, so writes work again.
        EXPECT_TRUE(RebuildDatabase(path_));
        EXPECT_EQ(RecordedVersion(), CollationVersion());
        auto db = Connect();
        TTableCursor cursor(db->OpenTable("Articles"));
        AddArticle(cursor, "echo");
        cursor.SetIndexName("ixName");
        std::string last;
        int count = 0;
        for (bool ok = cursor.First(); ok; ok = cursor.Next(), ++count) {
            std::string name = std::get<std::string>(cursor.FieldValue("Name"));
            // Names read through ixName must come out in case-insensitive order under the current
            // locale.
            EXPECT_LE(LocaleCompare(last, name, CaseRule::Insensitive), 0) << name;
            last = name;
        }
        EXPECT_EQ(count, 5);
    }
    // Back under the old collation the rebuilt file is the one that differs.
    auto db = Connect();
    TTableCursor cursor(db->OpenTable("Articles"));
    // Once the scope has restored the old locale, the rebuilt file's "sv" version is the one that
    // no longer matches.
    EXPECT_EQ(ErrorCodeOf([&] { AddArticle(cursor, "foxtrot"); }), 10501);
    cursor.Cancel();
}

TEST_F(CollationVersionTest, AFileWithoutAVersionGetsOneFromItsFirstExclusiveWriter) {
    Fill();
    RecordVersion(0);
    {
        auto db = Connect();  // shared: written through, not recorded
        TTableCursor cursor(db->OpenTable("Articles"));
        AddArticle(cursor, "echo");
    }
    EXPECT_EQ(RecordedVersion(), 0u);
    {
        // A connection named read_only, opened with both flags set, also leaves the version at 0.
        auto read_only = std::make_unique<TDatabaseConnection>(path_);
        read_only->Connect(true, true);
    }
    EXPECT_EQ(RecordedVersion(), 0u);
    // The first exclusive connection records the current version.
    Connect(true);
    EXPECT_EQ(RecordedVersion(), CollationVersion());
    auto db = Connect();
    TTableCursor cursor(db->OpenTable("Articles"));
    AddArticle(cursor, "foxtrot");
    // Four names from Fill plus "echo" and "foxtrot" make 6.
    EXPECT_EQ(cursor.RecordCount(), 6u);
}

}  // namespace
}  // namespace pgh
