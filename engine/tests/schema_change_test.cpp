// CREATE INDEX, DROP INDEX and ALTER TABLE on the tables of a database file: rows, index trees
// and the stored definition after reopening, and failures that leave the table as it was.
#include <gtest/gtest.h>

#include "engine/exec/open_table_adapter.h"
#include "engine/exec/query_executor.h"
#include "engine/index/index_item.h"
#include "engine/records/open_table.h"
#include "engine/records/tree_indexes.h"
#include "engine/sql/parser_engine.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "engine/tests/exec_fixture.h"
#include "engine/tests/records_fixture.h"

namespace pgh::testing {
namespace {

using Rows = std::vector<std::string>;

// Items starts with six rows built from i = 0..5: Name is 'n' plus i % 3, so n0, n1 and n2 each
// appear twice. Qty is i * 10, Note is x0..x5 (all distinct) and Body is 'body i'. The tests rely
// on both the duplicate names and the distinct notes.
class SchemaChangeTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        Open();
        Exec(
            "create table Items (ID autoinc, Name varchar(20), Qty integer, Note varchar(10), "
            "Body blob, primary key (ID))");
        for (int i = 0; i < 6; ++i)
            Exec("insert into Items (Name, Qty, Note, Body) values ('n" + std::to_string(i % 3) +
                 "', " + std::to_string(i * 10) + ", 'x" + std::to_string(i) + "', 'body " +
                 std::to_string(i) + "')");
    }
    // The executor uses db_, and db_ wraps connection_, so they are dropped in that order before
    // reconnecting. Reopening makes the tests see what was stored, not state kept in memory.
    // Exclusive is the default because schema changes are refused without it.
    void Open(bool exclusive = true) {
        exec_.reset();
        db_.reset();
        connection_.reset();
        connection_ = Connect(exclusive);
        db_ = std::make_unique<TConnectionExecDatabase>(*connection_);
        exec_ = std::make_unique<TUdbQueryExecutor>(*db_);
    }
    // Each statement gets a fresh parser bound to db_.
    int Exec(const std::string& sql) {
        TUdbParserEngine parser(db_.get());
        return exec_->Execute(parser.ParseStatement(sql));
    }
    // Values come back as text, with strings quoted (for example 'n0') and nulls as NULL. Column
    // picks which field of each row is taken.
    Rows Column(const std::string& sql, std::size_t column = 0) {
        TUdbParserEngine parser(db_.get());
        return ExecFixture::Column(exec_->Open(parser.ParseStatement(sql)), column);
    }
    // The code and detail of the error a statement raises.
    std::pair<int, std::string> ErrorOf(const std::string& sql) {
        // A statement that succeeds gives {0, ""}, which callers compare against to see that
        // nothing was raised.
        try {
            Exec(sql);
        } catch (const EUdbDatabaseError& e) {
            return {e.ErrorCode(), e.Detail()};
        }
        return {0, ""};
    }
    // Every index tree of the table is sound and holds one entry per live record; returns the
    // number of index nodes the trees use, which must be every index page the table owns.
    size_t CheckIndexes(const std::string& table) {
        std::unique_ptr<TOpenTable> open = connection_->OpenTable(table);
        TRecordBuffer record;
        size_t live = 0;
        // ReadRecord's result for each record block is summed as the live count, so every tree
        // must hold exactly that many addresses.
        for (uint32_t address : open->Records().ListBlocks())
            live += open->ReadRecord(address, record);
        // A reference dynamic_cast throws if the table's indexes are not tree-based, which fails
        // the test instead of reading a null.
        TIndexManager& trees = dynamic_cast<TTreeIndexes&>(open->Indexes()).Manager();
        EXPECT_EQ(open->Header()->IndexCount(), uint32_t(trees.Count()));
        size_t nodes = 0;
        for (int i = 0; i < trees.Count(); ++i) {
            TIndexItem& item = trees.Item(i);
            EXPECT_EQ(item.Tree().Verify(), "") << item.Name();
            EXPECT_EQ(item.Tree().AllAddresses().size(), live) << item.Name();
            // Slots must run 0, 1, 2... with no gap. After a drop, the later indexes must have
            // moved down.
            EXPECT_EQ(item.Def().IndexSequence, i) << item.Name();
            nodes += item.Tree().ListNodes().size();
        }
        // A page that a drop or a failed build left allocated, but that no tree uses, shows up
        // here as a mismatch.
        EXPECT_EQ(connection_->Disk()
                      .ListAllocatedFixedBlocks(open->TableID(), kPageKindIndex, kIndexPageSize)
                      .size(),
                  nodes);
        return nodes;
    }
    // The lookup result is dereferenced without a check, so the table must exist.
    TTableDef Def(const std::string& table) { return *connection_->FindTableDef(table); }

    std::unique_ptr<TDatabaseConnection> connection_;
    std::unique_ptr<TConnectionExecDatabase> db_;
    std::unique_ptr<TUdbQueryExecutor> exec_;
};

// Each insert-select doubles the rows and adds 1 to Qty in the copies: 6 × 2^6 = 384. A row's Qty
// is its base plus the number of rounds in its line of copies. So Qty = 3 comes only from base 0
// with 3 of 6 rounds, C(6,3) = 20 rows. Qty = 43 likewise gives 20 rows from base 40.
TEST_F(SchemaChangeTest, CreateIndexBuildsTheTreeFromEveryRecord) {
    // Enough records for a tree of more than one level.
    for (int i = 0; i < 6; ++i)
        Exec("insert into Items (Name, Qty, Note) select Name, Qty + 1, Note from Items");
    ASSERT_EQ(Column("select count(*) from Items"), Rows{"384"});
    Exec("create desc index ByName on Items (Name)");
    Exec("create index ByQty on Items (Qty)");
    Open();
    const TTableDef def = Def("Items");
    ASSERT_NE(def.FindIndex("ByQty"), nullptr);
    EXPECT_FALSE(def.FindIndex("ByQty")->Unique);
    EXPECT_TRUE(def.KeyFieldsOf("ByName")[0]->Descending);
    CheckIndexes("Items");
    // Keeping the table open lets its read count be inspected after the query. A count equal to
    // the result size shows that only the matching records were read.
    db_->KeepTablesOpen(true);
    const Rows by_index = Column("select ID from Items where Qty = 3 order by ID");
    EXPECT_EQ(exec_->LastLevels().at("Items"), TUdbFilterOptimisationLevel::olFull);
    EXPECT_EQ(db_->OpenedTable("Items")->ReadCount(), by_index.size());
    db_->KeepTablesOpen(false);
    db_->CloseTables();
    EXPECT_EQ(by_index.size(), 20u);
    // The Qty + 0 form gives the same IDs by a condition that is not the bare indexed field, as a
    // reference result.
    EXPECT_EQ(by_index, Column("select ID from Items where Qty + 0 = 3 order by ID"));
    // Changes after the build keep the new index in step.
    Exec("delete from Items where Name = 'n2'");
    Exec("update Items set Name = 'm' where Qty > 40");
    CheckIndexes("Items");
    EXPECT_EQ(Column("select ID from Items where Qty = 43 order by ID"),
              Column("select ID from Items where Qty + 0 = 43 order by ID"));
}

// Name repeats n0..n2, so the unique build fails with 9729. An unchanged definition and node count
// after reopening show that the partial tree was released.
TEST_F(SchemaChangeTest, AUniqueIndexOverDuplicatesLeavesNothingBehind) {
    const TTableDef before = Def("Items");
    const size_t nodes = CheckIndexes("Items");
    EXPECT_EQ(ErrorOf("create unique index UName on Items (Name)"),
              (std::pair<int, std::string>{9729, "Index UName"}));
    Open();
    EXPECT_EQ(Def("Items"), before);
    EXPECT_EQ(CheckIndexes("Items"), nodes);
    // The same index over distinct values is built; a second one of that name is refused.
    Exec("create unique index UName on Items (Note)");
    EXPECT_EQ(ErrorOf("create index UName on Items (Qty)"),
              (std::pair<int, std::string>{9645, "Index already exists"}));
    Open();
    EXPECT_TRUE(Def("Items").FindIndex("UName")->Unique);
    // 'x3' is already stored, so the insert meets the unique index and gets the same code as the
    // failed build.
    EXPECT_EQ(ErrorOf("insert into Items (Name, Note) values ('x', 'x3')").first, 9729);
    CheckIndexes("Items");
}

// Slot 0 holds the primary index, ByName slot 1 and ByQty slot 2. Dropping ByName must move ByQty
// to slot 1 and free ByName's nodes.
TEST_F(SchemaChangeTest, DropIndexReleasesItsNodesAndMovesLaterSlotsDown) {
    Exec("create index ByName on Items (Name)");
    Exec("create index ByQty on Items (Qty)");
    Open();
    const size_t all_nodes = CheckIndexes("Items");
    Exec("drop index Items ByName");
    Open();
    const TTableDef def = Def("Items");
    EXPECT_EQ(def.FindIndex("ByName"), nullptr);
    EXPECT_TRUE(def.KeyFieldsOf("ByName").empty());
    ASSERT_NE(def.FindIndex("ByQty"), nullptr);
    EXPECT_EQ(def.FindIndex("ByQty")->IndexSequence, 1);
    EXPECT_LT(CheckIndexes("Items"), all_nodes);
    // Qty 30 is the row with i = 3, whose name is n(3 % 3), that is n0.
    EXPECT_EQ(Column("select Name from Items where Qty = 30"), Rows{"'n0'"});

    const std::pair<const char*, std::pair<int, std::string>> refused[] = {
        {"drop index Items primary", {9645, "The primary index cannot be deleted"}},
        {"drop index Items ByName", {9645, "Index not found"}},
    };
    for (const auto& [sql, error] : refused) EXPECT_EQ(ErrorOf(sql), error) << sql;
}

// Plain has no primary key. After its only declared index is dropped, one hidden internal index
// remains, and CheckIndexes confirms that it covers both rows.
TEST_F(SchemaChangeTest, DroppingTheLastIndexLeavesTheRecordNumberIndex) {
    Exec("create table Plain (A integer, B varchar(5))");
    Exec("insert into Plain values (1, 'x')");
    Exec("insert into Plain values (2, 'y')");
    Exec("create index ByA on Plain (A)");
    Exec("drop index Plain ByA");
    Open();
    const TTableDef def = Def("Plain");
    ASSERT_EQ(def.InternalIndexDefs.size(), 1u);
    EXPECT_TRUE(def.InternalIndexDefs[0].Hidden);
    CheckIndexes("Plain");
    EXPECT_EQ(Column("select A from Plain order by A"), (Rows{"1", "2"}));
}

// Name cut to char(1) turns n0..n2 into 'n'. Qty converted to varchar(4) turns 0..50 into the
// strings '0'..'50'.
TEST_F(SchemaChangeTest, AlterTableMovesRecordsIntoTheNewLayout) {
    Exec("create index ByName on Items (Name)");
    Open();
    const TTableDef before = Def("Items");
    Exec(
        "alter table Items add Extra integer, drop Note, alter Name char(1), alter Qty "
        "varchar(4)");
    Open();
    const TTableDef def = Def("Items");
    // The same TableID means the table was rebuilt under its own identity, not replaced.
    EXPECT_EQ(def.TableID, before.TableID);
    EXPECT_EQ(def.FindField("Note"), nullptr);
    EXPECT_EQ(def.FindField("Qty")->DataType, TFieldType::ftString);
    // Fields that keep their name keep their generator identifier; added ones draw a new one.
    for (const char* kept : {"ID", "Name", "Qty", "Body"})
        EXPECT_EQ(def.FindField(kept)->FieldGeneratorID, before.FindField(kept)->FieldGeneratorID)
            << kept;
    EXPECT_TRUE(def.FindIndex("ByName"));
    CheckIndexes("Items");
    EXPECT_EQ(Column("select ID, Name, Qty, Extra, Body from Items order by ID", 1),
              (Rows{"'n'", "'n'", "'n'", "'n'", "'n'", "'n'"}));
    EXPECT_EQ(Column("select ID, Qty from Items order by ID", 1),
              (Rows{"'0'", "'10'", "'20'", "'30'", "'40'", "'50'"}));
    // IDs start at 1 for i = 0, so ID 3 is the row with i = 2: Extra is null for existing rows and
    // Body is 'body 2'.
    EXPECT_EQ(Column("select Extra from Items where ID = 3"), Rows{"NULL"});
    EXPECT_EQ(Column("select Body from Items where ID = 3"), Rows{"'body 2'"});
    // Records and their auto-increment counter go on as before.
    Exec("insert into Items (Name, Qty) values ('z', '7')");
    // The six rows hold IDs 1..6, so the counter continues at 7.
    EXPECT_EQ(Column("select ID from Items where Name = 'z'"), Rows{"7"});
    // Kept blob chains are still the records' own: an update replaces them.
    Exec("update Items set Body = 'changed' where ID = 1");
    EXPECT_EQ(Column("select Body from Items where ID = 1"), Rows{"'changed'"});
    CheckIndexes("Items");
    // The chains of a dropped blob field are released: new values take their blocks.
    auto blob_blocks = [&] {
        return connection_->Disk()
            .ListAllocatedFixedBlocks(uint32_t(def.TableID), kPageKindBlob,
                                      uint32_t(def.DefaultBlobSize))
            .size();
    };
    const size_t blocks = blob_blocks();
    Exec("alter table Items drop Body, add Other blob");
    Exec("update Items set Other = 'other value'");
    // An unchanged block count after six new values shows they reused the blocks that dropping
    // Body released.
    EXPECT_EQ(blob_blocks(), blocks);
    EXPECT_EQ(Column("select Other from Items where ID = 2"), Rows{"'other value'"});

    // An added counter field numbers the records in their order and goes on from there.
    Exec("create table Plain (A integer)");
    for (int a : {5, 6}) Exec("insert into Plain values (" + std::to_string(a) + ")");
    // The existing rows are numbered in their stored order: A = 5 gets 1 and A = 6 gets 2. The
    // later insert of 7 gets 3, as the query read in A order shows.
    Exec("alter table Plain add N autoinc");
    Exec("insert into Plain (A) values (7)");
    EXPECT_EQ(Column("select A, N from Plain order by A", 1), (Rows{"1", "2", "3"}));
}

// Every case must fail. After each one the table is reopened and its definition, rows, blobs and
// index trees must match the state before.
TEST_F(SchemaChangeTest, AFailedAlterTableLeavesTheTableAsItWas) {
    Exec("create unique index ByNote on Items (Note)");
    Exec("create index NameNote on Items (Name, Note)");
    Open();
    const TTableDef before = Def("Items");
    const Rows rows = Column("select ID, Name, Note, Body from Items order by ID", 3);
    struct Case {
        const char* sql;
        int code;
        const char* detail;  // "" when only the code is checked
    };
    // Each case fails in a different way. Cutting Note to char(1) makes x0..x5 all 'x', which
    // breaks the unique ByNote. Widening Name and Note to 255 each exceeds the 500-byte key limit.
    // 'n0' cannot become an integer, so that case checks only that some error is raised.
    const Case cases[] = {
        // A value that does not convert, after the first records were moved.
        {"alter table Items alter Name integer", 0, ""},
        // Keys two records share once the values are cut, met after the old records and
        // index pages were released.
        {"alter table Items alter Note char(1)", 9729, "Index ByNote"},
        // A new size of an indexed field that would make the key too large.
        {"alter table Items alter Name char(255), alter Note char(255)", 9602,
         "The Index 'NameNote' with fields 'Name;Note' has exceeded the maximum key size of 500"},
        // An index on a dropped field.
        {"alter table Items drop Note", 10116,
         "The field 'Note' in index 'ByNote' was not found in the table field definitions."},
        {"alter table Items add Name integer", 9645,
         "Field already exists Line 1, Character 13. Token 'Items'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto [code, detail] = ErrorOf(c.sql);
        // A nonzero code is required for every case, including those whose expected code is 0.
        EXPECT_NE(code, 0);
        if (c.code) {
            EXPECT_EQ(code, c.code);
        }
        // An empty detail means the text is not compared.
        if (*c.detail) {
            EXPECT_EQ(detail, c.detail);
        }
        Open();
        EXPECT_EQ(Def("Items"), before);
        EXPECT_EQ(Column("select ID, Name, Note, Body from Items order by ID", 3), rows);
        CheckIndexes("Items");
    }
}

// A shared connection is refused with 10121, and so is an exclusive one while a table is open.
TEST_F(SchemaChangeTest, SchemaChangesNeedExclusiveAccessAndNoOpenTable) {
    Open(false);
    EXPECT_EQ(ErrorOf("create index ByQty on Items (Qty)").first, 10121);
    EXPECT_EQ(ErrorOf("alter table Items add Extra integer").first, 10121);
    Open();
    std::unique_ptr<TOpenTable> cursor = connection_->OpenTable("Items");
    try {
        connection_->AddIndex("Items", {"ByQty", "Qty", 0});
        ADD_FAILURE() << "changed a table that is open";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10121);
        EXPECT_EQ(e.Detail(), "The table Items is in use");
    }
    // The open table is released before the transaction starts, so it is no longer a cause of the
    // refusal that follows.
    cursor.reset();
    connection_->StartTransaction();
    EXPECT_THROW(connection_->DeleteIndex("Items", "ByQty"), EUdbDatabaseError);
    connection_->Rollback();
    // No ByQty after the rollback shows that the refused AddIndex left nothing in the stored
    // definition.
    EXPECT_EQ(Def("Items").FindIndex("ByQty"), nullptr);
}

}  // namespace
}  // namespace pgh::testing

namespace pgh::testing {
namespace {

// The same failed build, create, alter and drop run on a connection held in memory. The refused
// unique index must leave the definition unchanged, and the later changes must keep the rows,
// their blobs and the counter.
TEST(SchemaChangeMemoryTest, InMemoryTablesAreRebuiltAllOrNothing) {
    TDatabaseConnection connection("MEMORY");
    connection.Connect();
    TConnectionExecDatabase db(connection);
    TUdbQueryExecutor exec(db);
    auto run = [&](const std::string& sql) {
        TUdbParserEngine parser(&db);
        return exec.Execute(parser.ParseStatement(sql));
    };
    auto column = [&](const std::string& sql, std::size_t column = 0) {
        TUdbParserEngine parser(&db);
        return ExecFixture::Column(exec.Open(parser.ParseStatement(sql)), column);
    };
    run("create table M (ID autoinc, Name varchar(10), Body blob, primary key (ID))");
    // Names b, a, b give the duplicate that makes the unique index fail.
    for (const char* name : {"b", "a", "b"})
        run(std::string("insert into M (Name, Body) values ('") + name + "', 'x" + name + "')");
    const TTableDef before = *connection.FindTableDef("M");
    EXPECT_THROW(run("create unique index UName on M (Name)"), EUdbDatabaseError);
    EXPECT_EQ(*connection.FindTableDef("M"), before);
    run("create index ByName on M (Name)");
    run("alter table M add Extra integer, alter Name char(1)");
    run("drop index M ByName");
    const TTableDef def = *connection.FindTableDef("M");
    EXPECT_EQ(def.FindIndex("ByName"), nullptr);
    EXPECT_EQ(def.FindField("Name")->FieldGeneratorID, before.FindField("Name")->FieldGeneratorID);
    // Column 2 is Body, which the alter must carry over in ID order.
    EXPECT_EQ(column("select ID, Name, Body, Extra from M order by ID", 2),
              (Rows{"'xb'", "'xa'", "'xb'"}));
    run("insert into M (Name) values ('c')");
    // Three rows took IDs 1..3, so the counter continues at 4 after the rebuild.
    EXPECT_EQ(column("select ID from M where Name = 'c'"), Rows{"4"});
}

}  // namespace
}  // namespace pgh::testing
