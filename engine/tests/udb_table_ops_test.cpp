/*
 * Checks the operations that change a table's structure: adding and deleting indexes,
 * restructuring fields, rebuilding a damaged index, and renaming. It also checks the refusals for
 * a closed, open, shared, in-transaction or non-exclusive table, and that each refusal leaves the
 * table, its records and its open state as they were. The fixture holds an exclusively opened file
 * database with four People. ErrorCode turns an engine error into its code, so refusals can be
 * listed as tables of cases, and an in-memory database is shown to accept the same operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "engine/connection/database_connection.h"
#include "engine/errors/udb_error.h"
#include "engine/index/index_manager.h"
#include "engine/records/open_table.h"
#include "engine/records/tree_indexes.h"
#include "engine/storage/table_header.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::TempDir;
using Names = std::vector<std::string>;

// Returns the code of a thrown EUdbDatabaseError, or 0 if the action does not throw; other
// exceptions propagate. When detail is given, it receives the full message.
int ErrorCode(const std::function<void()>& action, std::string* detail = nullptr) {
    try {
        action();
    } catch (const EUdbDatabaseError& e) {
        if (detail) *detail = e.what();
        return e.ErrorCode();
    }
    return 0;
}

// A file database opened exclusively, with a table "People" holding four records.
class TableOpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("Library.pgl");
        db_.SetDataBaseName(path_);
        db_.CreateDatabase();
        // Exclusive is set before Open because the structural changes below are refused on a
        // shared connection.
        db_.SetExclusive(true);
        db_.Open();
        table_.SetDataBase(&db_);
        table_.SetTableName("People");
        table_.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                            {"Name", TFieldType::ftString, 30},
                            {"Age", TFieldType::ftInteger}};
        table_.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}};
        table_.CreateTable();
        table_.Open();
        // Autoincrement gives the IDs 1 carol, 2 Alice, 3 bob and 4 Dave.
        for (auto [name, age] : std::vector<std::pair<const char*, int>>{
                 {"carol", 41}, {"Alice", 30}, {"bob", 25}, {"Dave", 35}}) {
            table_.Append();
            table_.FieldByName("Name").SetAsString(name);
            table_.FieldByName("Age").SetAsInteger(age);
            table_.Post();
        }
    }
    void TearDown() override {
        table_.Close();
        db_.Close();
        EXPECT_EQ(CheckDatabaseFile(path_), Names{});
    }
    // Closes and opens the database again, the table on the given index.
    void Reopen(const std::string& index = {}) {
        db_.Close();
        db_.Open();
        // An empty name opens the table on its first index, here the primary ID, so records come
        // in insertion order.
        table_.SetIndexName(index);
        table_.Open();
    }
    Names Column(const std::string& field = "Name") {
        Names values;
        for (table_.First(); !table_.Eof(); table_.Next())
            values.push_back(table_.FieldByName(field).AsString());
        return values;
    }

    TempDir dir_;
    std::string path_;
    TUdbDataBase db_;
    TUdbTable table_;
};

TEST_F(TableOpsTest, AddedIndexesOrderTheRecordsAndDeletingOneFallsBackToTheFirst) {
    // The case-insensitive index sorts "Alice", "bob", "carol", "Dave", unlike a byte order that
    // would put capitals first.
    table_.AddIndex("ByName", "Name", ixCaseInsensitive);
    // The fourth argument lists the fields that sort descending: ages 41, 35, 30 and 25 give
    // carol, Dave, Alice and bob.
    table_.AddIndex("ByAgeName", "Age;Name", 0, "Age");
    EXPECT_TRUE(table_.Active()) << "an open table is opened again after the change";
    table_.SetIndexName("ByName");
    EXPECT_EQ(Column(), (Names{"Alice", "bob", "carol", "Dave"}));

    Reopen("ByAgeName");
    EXPECT_EQ(Column(), (Names{"carol", "Dave", "Alice", "bob"})) << "descending on Age";
    table_.SetIndexName("ByName");
    EXPECT_EQ(Column(), (Names{"Alice", "bob", "carol", "Dave"}));
    // A new record goes into the added indexes too.
    table_.Append();
    table_.FieldByName("Name").SetAsString("Ann");
    table_.FieldByName("Age").SetAsInteger(35);
    table_.Post();
    table_.SetIndexName("ByAgeName");
    // Ann and Dave both have Age 35, so the ascending Name decides and Ann comes first.
    EXPECT_EQ(Column(), (Names{"carol", "Ann", "Dave", "Alice", "bob"}));

    // Deleting the current index leaves the table open on its first index.
    table_.DeleteIndex("ByAgeName");
    EXPECT_TRUE(table_.Active());
    EXPECT_EQ(table_.IndexName(), "");
    // The ID index shows insertion order, with Ann as record 5.
    EXPECT_EQ(Column(), (Names{"carol", "Alice", "bob", "Dave", "Ann"}));
    Reopen();
    // After a reopen the deleted index is unknown and selecting it fails with code 9997.
    EXPECT_EQ(ErrorCode([&] { table_.SetIndexName("ByAgeName"); }), 9997);
    table_.SetIndexName("ByName");
    EXPECT_EQ(Column(), (Names{"Alice", "Ann", "bob", "carol", "Dave"}));
}

TEST_F(TableOpsTest, RestructureMovesTheRecordsIntoTheNewFieldsAndIndexes) {
    table_.SetIndexName("ID");
    // Name shrinks to 3 characters, Age is dropped and Town is added; the records keep their IDs.
    table_.RestructureTable(
        {{"ID", TFieldType::ftAutoInc, 0, true},
         {"Name", TFieldType::ftString, 3},
         {"Town", TFieldType::ftString, 20}},
        {{"ID", "ID", ixPrimary | ixUnique}, {"ByName", "Name", ixCaseInsensitive}});
    EXPECT_EQ(table_.FieldDefs.size(), 3u);
    Reopen("ByName");
    EXPECT_EQ(Column(), (Names{"Ali", "bob", "car", "Dav"})) << "names cut to three characters";
    // IDs are read as strings; ByName order Ali, bob, car, Dav maps to IDs 2, 3, 1, 4.
    EXPECT_EQ(Column("ID"), (Names{"2", "3", "1", "4"}));
    EXPECT_EQ(ErrorCode([&] { table_.FieldByName("Age"); }), 10116);
    table_.First();
    EXPECT_TRUE(table_.FieldByName("Town").IsNull());
    // The counter survives the restructure, so the next ID is still 5.
    EXPECT_EQ(table_.NextAutoIncValue(), 5u);
}

TEST_F(TableOpsTest, ReIndexRebuildsADamagedIndexFromTheRecords) {
    table_.AddIndex("ByName", "Name", ixCaseInsensitive);
    table_.Close();
    {
        // Empty one index behind the table's back, as a damaged file would have it.
        TDatabaseConnection& connection = db_.Connection();
        connection.StartTransaction();
        std::unique_ptr<TOpenTable> open = connection.OpenTable("People");
        dynamic_cast<TTreeIndexes&>(open->Indexes()).Manager().EmptyIndex("ByName");
        open->Header()->WriteHeader();
        open->Close();
        connection.Commit();
    }
    db_.Close();
    ASSERT_NE(CheckDatabaseFile(path_), Names{}) << "the emptied index is a fault of the file";
    db_.Open();
    table_.SetIndexName("ByName");
    table_.Open();
    // The emptied index holds no entries, so a walk on it shows nothing though the records are
    // still there.
    EXPECT_EQ(Column(), Names{});

    table_.ReIndex();
    EXPECT_EQ(Column(), (Names{"Alice", "bob", "carol", "Dave"}));
    // The primary index was never touched and still lists all four records.
    Reopen("ID");
    EXPECT_EQ(Column(), (Names{"carol", "Alice", "bob", "Dave"}));
}

TEST_F(TableOpsTest, RenameTableMovesTheDefinitionAndItsReferenceRow) {
    table_.Close();
    db_.RenameTable("People", "Persons");
    // Only the user table is listed, not the $ system tables such as the one read below.
    EXPECT_EQ(db_.GetTableNames(), Names{"Persons"});
    table_.SetTableName("People");
    EXPECT_EQ(ErrorCode([&] { table_.Open(); }), 10024);

    table_.SetTableName("Persons");
    Reopen();
    EXPECT_EQ(table_.Def().TableName, "Persons");
    // Both the stored name and the alternate name follow the rename.
    EXPECT_EQ(table_.Def().AltName, "Persons");
    EXPECT_EQ(Column(), (Names{"carol", "Alice", "bob", "Dave"}));
    table_.Close();

    TUdbTable refs;
    refs.SetDataBase(&db_);
    // This system table holds one row per named object, and the rename replaced the old name
    // there.
    refs.SetTableName("$SYSTBL_OBJECTIDREF");
    refs.Open();
    Names referenced;
    for (refs.First(); !refs.Eof(); refs.Next())
        referenced.push_back(refs.FieldByName("ObjectName").AsString());
    refs.Close();
    EXPECT_EQ(referenced, Names{"Persons"});

    // A change of case only is a rename too.
    db_.RenameTable("Persons", "PERSONS");
    EXPECT_EQ(db_.GetTableNames(), Names{"PERSONS"});
    table_.SetTableName("PERSONS");
    table_.Open();
}

TEST_F(TableOpsTest, RefusalsLeaveTheTableAsItWas) {
    TUdbTable other;
    other.SetDataBase(&db_);
    other.SetTableName("Other");
    other.FieldDefs = {{"Title", TFieldType::ftString, 10}};
    other.CreateTable();

    struct Case {
        const char* what;
        std::function<void()> action;
        int code;
    };
    table_.Close();
    const std::vector<Case> closed = {
        {"rename to a taken name", [&] { db_.RenameTable("People", "other"); }, 13060},
        {"rename a missing table", [&] { db_.RenameTable("Nowhere", "Somewhere"); }, 10024},
        {"rename to an internal name", [&] { db_.RenameTable("People", "$Mine"); }, 10041},
        {"rename an internal table", [&] { db_.RenameTable("$SYSTBL_INTGENERATOR", "G"); }, 10041},
        {"rename to a long name", [&] { db_.RenameTable("People", std::string(41, 'x')); }, 10038},
        {"delete the primary index", [&] { table_.DeleteIndex("ID"); }, 8581},
        {"delete a missing index", [&] { table_.DeleteIndex("Nothing"); }, 8581},
    };
    for (const Case& c : closed) EXPECT_EQ(ErrorCode(c.action), c.code) << c.what;
    // A refused change does not open a table that was closed.
    EXPECT_FALSE(table_.Active()) << "a closed table stays closed";

    table_.Open();
    const std::vector<Case> open = {
        {"rename an open table", [&] { db_.RenameTable("People", "Persons"); }, 10121},
        {"add a unique index two records share",
         [&] {
             table_.First();
             table_.Edit();
             // carol's Age becomes 25, the same as bob's; the edit is posted and kept, and only
             // the unique index is refused.
             table_.FieldByName("Age").SetAsInteger(25);
             table_.Post();
             table_.AddIndex("Age", "Age", ixUnique);
         },
         9729},
    };
    for (const Case& c : open) EXPECT_EQ(ErrorCode(c.action), c.code) << c.what;
    EXPECT_TRUE(table_.Active());
    // The refused index left only the primary index in the definition.
    EXPECT_EQ(table_.Def().InternalIndexDefs.size(), 1u);

    // Another dataset of the connection holding the table open.
    other.SetTableName("People");
    other.Open();
    std::string detail;
    EXPECT_EQ(ErrorCode([&] { table_.ReIndex(); }, &detail), 10121);
    EXPECT_NE(detail.find("The table People is in use"), std::string::npos) << detail;
    EXPECT_TRUE(table_.Active()) << "the table is opened again after a refused change";
    other.Close();

    // Every structural change inside a running transaction is refused with code 10122.
    db_.StartTransaction();
    for (const Case& c : std::vector<Case>{
             {"add index", [&] { table_.AddIndex("ByName", "Name", 0); }, 10122},
             {"delete index", [&] { table_.DeleteIndex("ID"); }, 10122},
             {"restructure", [&] { table_.RestructureTable(table_.FieldDefs, {}); }, 10122},
             {"reindex", [&] { table_.ReIndex(); }, 10122},
             {"rename", [&] { db_.RenameTable("Other", "Others"); }, 10122}})
        EXPECT_EQ(ErrorCode(c.action), c.code) << c.what;
    db_.Rollback();

    Reopen();
    Names tables = db_.GetTableNames();
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (Names{"Other", "People"}));
    // Ages read in ID order show carol's 25 from the posted edit, while the failed unique index
    // left nothing behind.
    EXPECT_EQ(Column("Age"), (Names{"25", "30", "25", "35"})) << "the failed index kept nothing";
}

TEST_F(TableOpsTest, ChangesNeedAnExclusiveConnection) {
    table_.Close();
    db_.Close();
    db_.SetExclusive(false);
    // Whether it has no database or one that is not open, a table cannot be rebuilt, and the code
    // is 10112.
    TUdbTable unconnected;
    unconnected.SetTableName("People");
    EXPECT_EQ(ErrorCode([&] { unconnected.ReIndex(); }), 10112);
    unconnected.SetDataBase(&db_);
    EXPECT_EQ(ErrorCode([&] { unconnected.ReIndex(); }), 10112);
    EXPECT_EQ(ErrorCode([&] { db_.RenameTable("People", "Persons"); }), 10112);

    db_.Open();
    table_.Open();
    // On a non-exclusive connection each change is refused with code 10121, and no table is
    // renamed.
    for (const auto& action : std::vector<std::function<void()>>{
             [&] { table_.AddIndex("ByName", "Name", 0); }, [&] { table_.DeleteIndex("ID"); },
             [&] { table_.RestructureTable(table_.FieldDefs, table_.IndexDefs); },
             [&] { table_.ReIndex(); }, [&] { db_.RenameTable("People", "Persons"); }})
        EXPECT_EQ(ErrorCode(action), 10121);
    EXPECT_EQ(db_.GetTableNames(), Names{"People"});
}

// In-memory tables need no exclusive connection and take the same operations.
TEST(TableOpsMemoryTest, InMemoryTablesAreChangedAndRenamed) {
    // The in-memory database takes these changes without being exclusive, even for a table with no
    // primary index.
    TUdbDataBase db;
    db.SetDataBaseName("MEMORY");
    db.Open();
    TUdbTable table;
    table.SetDataBase(&db);
    table.SetTableName("Notes");
    table.FieldDefs = {{"Title", TFieldType::ftString, 20}, {"Rank", TFieldType::ftInteger}};
    table.CreateTable();
    table.Open();
    for (auto [title, rank] :
         std::vector<std::pair<const char*, int>>{{"b", 2}, {"c", 1}, {"a", 3}}) {
        table.Append();
        table.FieldByName("Title").SetAsString(title);
        table.FieldByName("Rank").SetAsInteger(rank);
        table.Post();
    }
    auto titles = [&] {
        Names values;
        for (table.First(); !table.Eof(); table.Next())
            values.push_back(table.FieldByName("Title").AsString());
        return values;
    };
    table.AddIndex("ByRank", "Rank", 0);
    table.SetIndexName("ByRank");
    // Ordering by Rank gives c (1), b (2) and a (3).
    EXPECT_EQ(titles(), (Names{"c", "b", "a"}));
    // Rebuilding the indexes keeps the same order.
    table.ReIndex();
    EXPECT_EQ(titles(), (Names{"c", "b", "a"}));
    table.Close();
    db.RenameTable("Notes", "Jottings");
    table.SetTableName("Jottings");
    table.Open();
    EXPECT_EQ(titles(), (Names{"c", "b", "a"}));
    EXPECT_EQ(table.Def().TableName, "Jottings");
}

}  // namespace
}  // namespace pgh
