/*
 * Tests creating, replacing and copying whole database files through the DatabaseTest fixture's
 * Connect, path_ and dir_, and creating and deleting user tables by name on a connection. Each
 * test reads the result back through the table directories of Disk(), the name lists and the
 * object-id reference table, not through raw bytes. The last test wraps the file IO in
 * testing::TFailingFileIO so that a table creation or deletion fails part way through. It then
 * checks that the file bytes, the names and the next free identifier are as they were before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/schema/system_tables.h"
#include "engine/schema/table_def_text.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "engine/tests/records_fixture.h"

namespace pgh {
namespace {

using testing::CreateArticles;
using testing::ErrorCodeOf;

class CreateDatabaseTest : public testing::DatabaseTest {};

// Collects the identifiers from Entries() in the directory's own order, so comparisons against a
// literal vector also check that order.
std::vector<uint32_t> DirectoryIds(TTableHeaderMgr& headers) {
    std::vector<uint32_t> ids;
    for (const auto& [id, address] : headers.Entries()) ids.push_back(id);
    return ids;
}

TEST_F(CreateDatabaseTest, ANewDatabaseHoldsExactlyTheFourEngineTables) {
    auto db = Connect(true);
    // A new file has four system tables, 1024 to 1027, while GetSystemTableNames lists only two
    // names, so the test holds both counts apart.
    EXPECT_EQ(DirectoryIds(db->Disk().SystemTables()),
              (std::vector<uint32_t>{1024, 1025, 1026, 1027}));
    EXPECT_TRUE(DirectoryIds(db->Disk().UserTables()).empty());
    std::vector<std::string> internal = db->GetSystemTableNames();
    // The names are sorted so the check does not depend on the order GetSystemTableNames returns.
    std::sort(internal.begin(), internal.end());
    EXPECT_EQ(internal, (std::vector<std::string>{"$SYSTBL_INTGENERATOR", "$SYSTBL_OBJECTIDREF"}));
    EXPECT_TRUE(db->GetTableNames().empty());

    TTableDef first = CreateArticles(*db);
    // User identifiers start at 1, while system ones start at 1024.
    EXPECT_EQ(first.TableID, 1);
    EXPECT_EQ(first.OwnerFlag, 16);
    EXPECT_EQ(db->GetTableNames(), (std::vector<std::string>{"Articles"}));
    // The stored definition reads back as it was created.
    EXPECT_EQ(*db->FindTableDef("ARTICLES"), first);
    // Creating a table also adds a row to the object-id reference table that maps identifier 1 to
    // the table's name.
    TTableCursor refs(db->OpenTable(kObjectIdRefTable));
    ASSERT_TRUE(refs.First());
    EXPECT_EQ(refs.FieldValue("ObjectID"), TFieldValue(int64_t(1)));
    EXPECT_EQ(refs.FieldValue("ObjectName"), TFieldValue(std::string("Articles")));
}

TEST_F(CreateDatabaseTest, CreatingOverAnExistingFileReplacesIt) {
    {
        auto db = Connect(true);
        CreateArticles(*db);
    }
    // CreateDatabase over path_, which now holds Articles, leaves a file with no user tables.
    CreateDatabase(path_);
    auto db = Connect(true);
    EXPECT_TRUE(db->GetTableNames().empty());
    // An empty file name from dir_ is refused with its own error code, not treated as a database
    // path.
    EXPECT_EQ(ErrorCodeOf([&] { CreateDatabase(dir_.file("")); }), 10118);
}

TEST_F(CreateDatabaseTest, TablesAreCreatedAndDeletedByName) {
    auto db = Connect();
    CreateArticles(*db);
    std::string detail;
    // A second create with the same name fails, and the detail text carries the clashing name.
    EXPECT_EQ(ErrorCodeOf([&] { CreateArticles(*db); }, &detail), 13060);
    EXPECT_EQ(detail, "Articles");
    EXPECT_EQ(ErrorCodeOf([&] { db->OpenTable("Missing"); }, &detail), 10024);
    EXPECT_EQ(detail, "Missing");
    // On the connection opened by Connect() without true, deleting is refused; after reconnecting
    // with Connect(true) the same delete proceeds.
    EXPECT_EQ(ErrorCodeOf([&] { db->DeleteTable("Articles"); }), 10121);
    db->StartTransaction();
    // Creating a table is refused while a transaction is running; the Rollback after it only ends
    // that transaction.
    EXPECT_EQ(ErrorCodeOf([&] {
                  db->CreateTable("T", {{"A", TFieldType::ftInteger}}, {});
              }),
              10122);
    db->Rollback();

    db->Disconnect();
    db->Connect(true);
    {
        // While this cursor is open the table cannot be deleted; the block ends before
        // DeleteTable, so the table is closed by then.
        auto open = db->OpenTable("Articles");
        EXPECT_EQ(ErrorCodeOf([&] { db->DeleteTable("Articles"); }, &detail), 10053);
        EXPECT_EQ(detail, "The table Articles is in use");
    }
    // The lower-case name still finds Articles, as FindTableDef("ARTICLES") does above.
    db->DeleteTable("articles");
    EXPECT_TRUE(db->GetTableNames().empty());
    EXPECT_TRUE(DirectoryIds(db->Disk().UserTables()).empty());
    // No map pages are left owned by table 1, so deleting frees the table's storage as well as its
    // directory entry.
    EXPECT_EQ(db->Disk().MapPageMgr().ListPagesUsedByOwner(1, 0, false).size(), 0u);
    TTableCursor refs(db->OpenTable(kObjectIdRefTable));
    // The reference row for identifier 1 is gone too.
    EXPECT_FALSE(refs.First());
    EXPECT_EQ(ErrorCodeOf([&] { db->DeleteTable("Articles"); }), 10024);
    // The identifier is free again.
    EXPECT_EQ(db->CreateTable("Again", {{"A", TFieldType::ftInteger}}, {}).TableID, 1);
}

TEST_F(CreateDatabaseTest, CopyDatabaseRefusesItselfAndAnExistingTarget) {
    auto db = Connect(true);
    CreateArticles(*db);
    const std::string copy = dir_.file("Copy.pgl");
    std::string detail;
    // Copying onto the database's own file is refused before anything is written.
    EXPECT_EQ(ErrorCodeOf([&] { CopyDatabase(*db, path_, true); }), 9344);
    testing::WriteFile(copy, "old");
    // With the overwrite flag false an existing target is refused, and the detail names the target
    // path.
    EXPECT_EQ(ErrorCodeOf([&] { CopyDatabase(*db, copy, false); }, &detail), 1);
    EXPECT_EQ(detail, copy);
    CopyDatabase(*db, copy, true);
    // A copy taken while connected is byte for byte the same as the source file.
    EXPECT_EQ(testing::ReadFile(copy), testing::ReadFile(path_));
    db->Disconnect();
    CopyDatabase(*db, copy, true);  // through the system when not connected
    TDatabaseConnection other(copy);
    other.Connect();
    EXPECT_EQ(other.GetTableNames(), (std::vector<std::string>{"Articles"}));

    TDatabaseConnection missing(dir_.file("none.pgl"));
    // A connection to a file that does not exist fails the same way for a copy and for a connect.
    EXPECT_EQ(ErrorCodeOf([&] { CopyDatabase(missing, copy, true); }), 9988);
    EXPECT_EQ(ErrorCodeOf([&] { missing.Connect(); }), 9988);
}

TEST_F(CreateDatabaseTest, SavedDefinitionsGoToAnEmptyDatabaseBeside) {
    auto db = Connect();
    // With SaveTableDefinitions set, creating a table also writes a Library.udd database in the
    // same directory that holds the table's definition.
    db->SaveTableDefinitions = true;
    TTableDef def = CreateArticles(*db);
    TTableCursor cursor(db->OpenTable("Articles"));
    testing::AddArticle(cursor, "a");
    const std::string udd = dir_.file("Library.udd");
    ASSERT_TRUE(std::filesystem::exists(udd));
    TDatabaseConnection copy(udd);
    copy.Connect();
    std::optional<TTableDef> saved = copy.FindTableDef("Articles");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->InternalFields, def.InternalFields);
    EXPECT_EQ(saved->InternalIndexDefs, def.InternalIndexDefs);
    TTableCursor empty(copy.OpenTable("Articles"));
    // The record added to the original does not reach the saved copy: only the fields and index
    // definitions are stored there.
    EXPECT_FALSE(empty.First());
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

TEST_F(CreateDatabaseTest, ATableCreationThatFailsLeavesNoTrace) {
    // The test sets writes_left to 0 around each operation that must fail and back to -1 for the
    // rest, so only those operations meet failing writes.
    int writes_left = -1;
    TDatabaseConnection db(path_);
    db.SetIOWrapper([&](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
        return std::make_unique<testing::TFailingFileIO>(std::move(inner), &writes_left);
    });
    db.Connect(true);
    // A snapshot of the whole file, taken to prove that the failed create leaves every byte
    // unchanged.
    const std::string before = testing::ReadFile(path_);
    writes_left = 0;
    EXPECT_NE(ErrorCodeOf([&] { CreateArticles(db); }), 0);
    writes_left = -1;
    EXPECT_EQ(testing::ReadFile(path_), before);
    EXPECT_TRUE(db.GetTableNames().empty());
    // The failed create did not use up identifier 1, so the retry still gets it.
    EXPECT_EQ(CreateArticles(db).TableID, 1);
    EXPECT_EQ(DirectoryIds(db.Disk().UserTables()), (std::vector<uint32_t>{1}));

    writes_left = 0;
    // A failed delete must likewise leave the table listed, openable and writable.
    EXPECT_NE(ErrorCodeOf([&] { db.DeleteTable("Articles"); }), 0);
    writes_left = -1;
    EXPECT_EQ(db.GetTableNames(), (std::vector<std::string>{"Articles"}));
    TTableCursor cursor(db.OpenTable("Articles"));
    testing::AddArticle(cursor, "still usable");
    EXPECT_EQ(cursor.RecordCount(), 1u);
}

}  // namespace
}  // namespace pgh
