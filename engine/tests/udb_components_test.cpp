/*
 * Tests the dataset components from the outside: a database object over a file, tables on that
 * database, and SQL queries. The fixture creates the file, then creates and opens a People table
 * with an auto-increment ID, a string Name, an integer Age and a blob Photo, indexed on each of
 * the three scalar fields. After each test it closes everything and requires the file check to
 * report no problems. The tests cover error messages, properties fixed while connected, editing
 * and navigation, searches, ranges and bookmarks, filters, blobs, rollback, generators, locks
 * between two connections, and exclusive maintenance. QueryTest builds on the same fixture with
 * two rows and a query bound to the database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_query.h"
#include "engine/components/udb_table.h"
#include "engine/connection/database_maintenance.h"
#include "engine/errors/udb_error.h"
#include "engine/tests/storage_fixtures.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::TempDir;

using testing::ErrorCodeOf;

class ComponentsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("Library.pgl");
        db_.SetDataBaseName(path_);
        db_.CreateDatabase();
        db_.Open();
        table_.SetDataBase(&db_);
        table_.SetTableName("People");
        table_.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                            {"Name", TFieldType::ftString, 30},
                            {"Age", TFieldType::ftInteger},
                            {"Photo", TFieldType::ftBlob}};
        table_.IndexDefs = {
            {"ID", "ID", ixPrimary | ixUnique}, {"Name", "Name", 0}, {"Age", "Age", 0}};
        // CreateTable writes the definition into the file; Open then opens the table from it.
        table_.CreateTable();
        table_.Open();
    }
    void TearDown() override {
        table_.Close();
        db_.Close();
        // Every test that wrote leaves a consistent file.
        EXPECT_EQ(CheckDatabaseFile(path_), std::vector<std::string>{});
    }
    void Add(const std::string& name, int age) {
        // The cursor is left on the posted record, which later checks rely on.
        table_.Append();
        table_.FieldByName("Name").SetAsString(name);
        table_.FieldByName("Age").SetAsInteger(age);
        table_.Post();
    }
    std::vector<std::string> Names() {
        // Walks from First to Eof in the current order, so the result shows the index order and
        // any range or filter in force; the cursor ends past the last record.
        std::vector<std::string> names;
        for (table_.First(); !table_.Eof(); table_.Next())
            names.push_back(table_.FieldByName("Name").AsString());
        return names;
    }

    TempDir dir_;
    std::string path_;
    TUdbDataBase db_;
    TUdbTable table_;
};

TEST_F(ComponentsTest, MissingTableRaisesNoSuchTableInBothMessageFormats) {
    TUdbTable missing;
    missing.SetDataBase(&db_);
    missing.SetTableName("Nowhere");
    try {
        missing.Open();
        FAIL() << "opened a table that does not exist";
    } catch (const EUdbDatabaseError& e) {
        // A failed open raises with 10024, and the table stays inactive and reported as absent.
        EXPECT_EQ(e.ErrorCode(), 10024);
        EXPECT_EQ(std::string(e.what()),
                  "The Tabula database engine raised an error\r\n No such table (error code "
                  "#10024) - Nowhere");
    }
    EXPECT_FALSE(missing.Active());
    EXPECT_FALSE(missing.Exists());
    // With a detail, the message puts the text before the code and the detail after it; with an
    // empty detail, the text follows the code instead.
    EXPECT_EQ(std::string(EUdbDatabaseError(10024, "").what()),
              "The Tabula database engine raised an error\r\n (error code #10024). No such table");

    // A query names the missing table the same way, whether or not its columns are listed.
    for (const char* text : {"select * from Nowhere", "select ID from Nowhere"}) {
        TUdbQuery query;
        query.SetDataBase(&db_);
        query.SetSQL(text);
        // Both the star form and a named column reach the missing table and fail with 10024.
        EXPECT_EQ(ErrorCodeOf([&] { query.Open(); }), 10024) << text;
    }
}

TEST_F(ComponentsTest, PropertiesFixedByTheOpenFileAreRefusedWhileConnected) {
    // The name, exclusive mode and read-only mode are each refused with 10120 while the database
    // is open.
    EXPECT_EQ(ErrorCodeOf([&] { db_.SetDataBaseName("Other.pgl"); }), 10120);
    EXPECT_EQ(ErrorCodeOf([&] { db_.SetExclusive(true); }), 10120);
    EXPECT_EQ(ErrorCodeOf([&] { db_.SetReadOnly(true); }), 10120);
    EXPECT_EQ(db_.FullPath(), path_);
    // Directory is the file's folder with a trailing slash.
    EXPECT_EQ(db_.Directory(), dir_.path() + "/");
    EXPECT_EQ(db_.DataFileVersion(), "1.50.03");
    // Disconnecting closes the datasets of the database.
    db_.Close();
    EXPECT_FALSE(table_.Active());
    // Once closed, the name can change; it is set back so that TearDown checks the right file.
    db_.SetDataBaseName("Other.pgl");
    EXPECT_EQ(db_.DataBaseName(), "Other.pgl");
    db_.SetDataBaseName(path_);
}

TEST_F(ComponentsTest, EditingNavigationAndIndexes) {
    Add("Carol", 41);
    Add("alice", 30);
    Add("Bob", 25);
    EXPECT_EQ(table_.FieldByName("ID").AsInteger(), 3) << "the cursor stays on the posted record";
    // With no index chosen, the records come in the order they were added, not sorted by name.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Carol", "alice", "Bob"}));
    EXPECT_EQ(table_.RecordCount(), 3u);

    table_.SetIndexName("Age");
    // On the Age index the order is Bob 25, alice 30, Carol 41.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bob", "alice", "Carol"}));
    table_.Last();
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Carol");
    // RecNo counts from 1 in the current order, so the last of three is 3.
    EXPECT_EQ(table_.RecNo(), 3);
    table_.Prior();
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "alice");

    // An edit that changes the key moves the record in the order.
    table_.Edit();
    table_.FieldByName("Age").SetAsInteger(50);
    table_.Post();
    // alice now has age 50, so she moves after Carol at 41.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bob", "Carol", "alice"}));

    // Cancel drops the changes; Delete moves to the next record.
    table_.First();
    table_.Edit();
    table_.FieldByName("Name").SetAsString("Robert");
    table_.Cancel();
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Bob");
    table_.Delete();
    // Deleting Bob, the first by age, leaves the cursor on the record that followed him, Carol.
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Carol");
    EXPECT_EQ(table_.RecordCount(), 2u);

    // The auto-increment field is always the engine's.
    table_.Append();
    table_.FieldByName("ID").SetAsInteger(99);
    table_.FieldByName("Name").SetAsString("Dan");
    table_.Post();
    // The 99 written to ID is ignored; Dan gets 4, after Bob's 3, even though Bob was deleted, so
    // values are not reused.
    EXPECT_EQ(table_.FieldByName("ID").AsInteger(), 4);
    EXPECT_EQ(table_.NextAutoIncValue(), 5u);

    // An unknown index name fails with 9997, and an unknown field with 10116.
    EXPECT_EQ(ErrorCodeOf([&] { table_.SetIndexName("NoSuch"); }), 9997);
    EXPECT_EQ(ErrorCodeOf([&] { table_.FieldByName("NoSuch"); }), 10116);
}

TEST_F(ComponentsTest, SearchesRangesAndBookmarks) {
    for (auto [name, age] : std::vector<std::pair<std::string, int>>{
             {"Beta", 20}, {"Alpha2", 35}, {"alpha1", 40}, {"Gamma", 35}, {"Alp", 10}})
        Add(name, age);

    // A partial key finds the first value starting with the text in index order; without
    // regard to case only when asked.
    ASSERT_TRUE(table_.Locate("Name", {std::string("Alph")}, {false, true}));
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Alpha2");
    // The first option flag drops case sensitivity and the second allows a prefix match: Alph
    // matches Alpha2 only as a prefix, and ALPHA1 matches alpha1 only without case.
    ASSERT_TRUE(table_.Locate("Name", {std::string("ALPHA1")}, {true, false}));
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "alpha1");
    EXPECT_FALSE(table_.Locate("Name", {std::string("ALPHA1")}, {false, false}));
    EXPECT_FALSE(table_.Locate("Name", {std::string("Alph")}, {false, false}));
    // Several fields are joined by semicolons, each taking one value in the same order.
    EXPECT_TRUE(table_.Locate("Name;Age", {std::string("Gamma"), int64_t(35)}, {}));
    // A blob field cannot be searched and fails with 10000; an unknown field fails with 10116.
    EXPECT_EQ(ErrorCodeOf([&] { table_.Locate("Photo", {std::string("x")}, {}); }), 10000);
    EXPECT_EQ(ErrorCodeOf([&] { table_.Locate("Nope", {std::string("x")}, {}); }), 10116);

    // Lookup returns the Name of the record whose Age is 20, as a variant read with std::get.
    EXPECT_EQ(std::get<std::string>(table_.Lookup("Age", {int64_t(20)}, "Name")), "Beta");

    table_.SetIndexName("Age");
    // Alpha2 and Gamma both have age 35; the search lands on Alpha2.
    EXPECT_TRUE(table_.FindKey({int64_t(35)}));
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Alpha2");
    EXPECT_FALSE(table_.FindKey({int64_t(36)}));
    // No record has age 36, so FindNearest moves to the next key above it, alpha1 at 40.
    table_.FindNearest({int64_t(36)});
    EXPECT_EQ(table_.FieldByName("Age").AsInteger(), 40);
    // SetKey switches to key entry, so the assignment sets the search value rather than the
    // record; GotoKey then searches for it.
    table_.SetKey();
    table_.FieldByName("Age").SetAsInteger(10);
    EXPECT_TRUE(table_.GotoKey());
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Alp");

    // Both ends are included, giving ages 20, 35 and 35, and the record count follows the range.
    table_.SetRange({int64_t(20)}, {int64_t(35)});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Alpha2", "Gamma"}));
    EXPECT_EQ(table_.RecordCount(), 3u);
    table_.CancelRange();
    EXPECT_EQ(table_.RecordCount(), 5u);

    table_.First();
    // In Age order the second record is Beta at 20, after Alp at 10.
    table_.Next();
    TUdbBookmark mark = table_.GetBookmark();
    table_.Last();
    // -1 means the first bookmark comes before the second in the current order.
    EXPECT_EQ(table_.CompareBookmarks(mark, table_.GetBookmark()), -1);
    table_.GotoBookmark(mark);
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Beta");
    table_.Delete();
    // A bookmark to a deleted record stops being valid.
    EXPECT_FALSE(table_.BookmarkValid(mark));

    // The filter event narrows navigation and counts.
    table_.OnFilterRecord = [](TUdbDataSet& d, bool& accept) {
        accept = d.FieldByName("Age").AsInteger() >= 35;
    };
    table_.SetFiltered(true);
    // After the delete, Alp 10, Alpha2 35, Gamma 35 and alpha1 40 remain; three of them pass, and
    // the current record becomes one aged 35.
    EXPECT_EQ(table_.RecordCount(), 3u);
    EXPECT_EQ(table_.FieldByName("Age").AsInteger(), 35);
}

TEST_F(ComponentsTest, FilterTextNarrowsTheRecords) {
    for (auto [name, age] : std::vector<std::pair<std::string, int>>{
             {"Ann", 20}, {"Bob", 35}, {"Cid", 50}, {"Dee", 65}})
        Add(name, age);
    table_.Append();
    // Nul is posted without an age, so that field stays null.
    table_.FieldByName("Name").SetAsString("Nul");
    table_.Post();
    table_.SetFilter("Age > 30 and Name <> 'Cid'");
    table_.SetFiltered(true);
    // Ann fails Age > 30, Cid is excluded by name, and Nul's null age does not satisfy the
    // comparison.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bob", "Dee"}));
    EXPECT_EQ(table_.RecordCount(), 2u);
    // Locate sees only records that pass the filter.
    EXPECT_FALSE(table_.Locate("Name", {std::string("Ann")}, {}));
    // A record added while filtering shows once it passes.
    Add("Eve", 70);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bob", "Dee", "Eve"}));
    table_.SetFilter("Age < 30 or Age is null");
    // Only the explicit is null test brings in Nul.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Nul"}));
    table_.SetFiltered(false);
    EXPECT_EQ(table_.RecordCount(), 6u);
    table_.SetFilter("Age >");
    // The malformed text is accepted on SetFilter and fails with 9645 only when filtering is
    // turned on.
    EXPECT_EQ(ErrorCodeOf([&] { table_.SetFiltered(true); }), 9645);
    table_.SetFiltered(false);
}

TEST_F(ComponentsTest, BlobValuesAndEmptyTable) {
    std::vector<uint8_t> photo(5000);
    // The bytes are i * 7 wrapped to eight bits, so the 5000-byte value is not uniform.
    for (size_t i = 0; i < photo.size(); ++i) photo[i] = uint8_t(i * 7);
    table_.Append();
    table_.FieldByName("Name").SetAsString("Pic");
    table_.WriteBlob("Photo", photo);
    table_.Post();
    table_.First();
    EXPECT_EQ(table_.ReadBlob("Photo"), photo);
    EXPECT_FALSE(table_.FieldByName("Photo").IsNull());
    EXPECT_EQ(ErrorCodeOf([&] { table_.WriteBlob("Photo", {}); }), 8581) << "browsing";
    table_.Edit();
    table_.WriteBlob("Photo", {});
    table_.Post();
    EXPECT_TRUE(table_.FieldByName("Photo").IsNull()) << "an empty stream makes the field null";

    db_.StartTransaction();
    // EmptyTable is refused with 10122 inside a transaction; after the rollback it runs and leaves
    // the table at Eof.
    EXPECT_EQ(ErrorCodeOf([&] { table_.EmptyTable(); }), 10122);
    db_.Rollback();
    table_.EmptyTable();
    EXPECT_EQ(table_.RecordCount(), 0u);
    EXPECT_TRUE(table_.Eof());
}

TEST_F(ComponentsTest, RollbackPutsTheDatasetsBack) {
    Add("Kept", 1);
    db_.StartTransaction();
    // Creating a table inside a transaction fails with 10122 as well.
    EXPECT_EQ(ErrorCodeOf([&] {
                  TUdbTable t;
                  t.SetDataBase(&db_);
                  t.SetTableName("Other");
                  t.FieldDefs = {{"A", TFieldType::ftInteger}};
                  t.CreateTable();
              }),
              10122);
    Add("Dropped", 2);
    // Both records are visible inside the transaction; the rollback drops Dropped and puts the
    // open table back.
    EXPECT_EQ(table_.RecordCount(), 2u);
    db_.Rollback();
    EXPECT_EQ(Names(), std::vector<std::string>{"Kept"});
}

TEST_F(ComponentsTest, GeneratorsCountByTheirStep) {
    db_.CreateGenerator("Orders", 100, 5);
    // false reads the current value without advancing; true adds the step first and returns the
    // result, so 100, then 105, then 110.
    EXPECT_EQ(db_.GetGeneratorValue("Orders", false), 100);
    EXPECT_EQ(db_.GetGeneratorValue("Orders", true), 105);
    EXPECT_EQ(db_.GetGeneratorValue("Orders", true), 110);
    // Generator names are matched without regard to case.
    EXPECT_TRUE(db_.QueryGenerator("orders"));
    // The names $sys and the empty name are both refused with 10125.
    EXPECT_EQ(ErrorCodeOf([&] { db_.CreateGenerator("$sys", 0, 1); }), 10125);
    EXPECT_EQ(ErrorCodeOf([&] { db_.CreateGenerator("", 0, 1); }), 10125);
    db_.DeleteGenerator("Orders");
    EXPECT_EQ(db_.GetGeneratorNames(), std::vector<std::string>{});
}

TEST_F(ComponentsTest, ARecordBeingEditedIsLockedForOtherConnections) {
    Add("Shared", 1);
    TUdbDataBase other;
    other.SetDataBaseName(path_);
    // The second connection tries a lock twice, at an interval of 10, so each conflict below ends
    // quickly with 10249.
    other.SetLockRetryMaximum(2);
    other.SetLockRetryInterval(10);
    TUdbTable second;
    second.SetDataBase(&other);
    second.SetTableName("People");
    second.Open();
    table_.First();
    table_.Edit();
    // While the first connection edits the record, the second's Edit fails and leaves it browsing.
    EXPECT_EQ(ErrorCodeOf([&] { second.Edit(); }), 10249);
    EXPECT_EQ(second.State(), TDataSetState::dsBrowse);
    table_.FieldByName("Age").SetAsInteger(2);
    table_.Post();
    // After the post the record lock is released, and this edit reads the posted record.
    second.Edit();
    EXPECT_EQ(second.FieldByName("Age").AsInteger(), 2) << "the edit starts from the new record";
    second.Cancel();
    second.Close();
    other.Close();
}

TEST_F(ComponentsTest, ATableLockHoldsOffAnotherConnectionsWrites) {
    Add("One", 1);
    TUdbDataBase other;
    other.SetDataBaseName(path_);
    other.SetLockRetryMaximum(2);
    other.SetLockRetryInterval(10);
    TUdbTable second;
    second.SetDataBase(&other);
    second.SetTableName("People");
    second.Open();
    // The write lock makes the other connection's reads, searches and posts all fail with 10249.
    table_.LockTable(TUdbTable::TLockType::ltWriteLock);
    EXPECT_TRUE(table_.Locked());
    EXPECT_EQ(ErrorCodeOf([&] { second.First(); }), 10249) << "a write lock keeps readers out too";
    EXPECT_EQ(ErrorCodeOf([&] { second.Locate("Name", {std::string("One")}, {}); }), 10249)
        << "and searches";
    second.Append();
    second.FieldByName("Name").SetAsString("Two");
    EXPECT_EQ(ErrorCodeOf([&] { second.Post(); }), 10249);
    EXPECT_EQ(second.State(), TDataSetState::dsInsert) << "a failed post keeps the values";
    table_.UnlockTable();
    // Once unlocked, the same pending insert posts, so the table holds two records.
    second.Post();
    EXPECT_EQ(second.RecordCount(), 2u);
    second.Close();
    other.Close();
}

TEST_F(ComponentsTest, RebuildTableKeepsTheRecords) {
    Add("Kept", 7);
    // A shared connection cannot rebuild, and the call fails with 10121.
    EXPECT_EQ(ErrorCodeOf([&] { table_.RebuildTable(); }), 10121);
    table_.Close();
    db_.Close();
    db_.SetExclusive(true);
    table_.Open();
    // The rebuild succeeds here, returns 0 and leaves the table active.
    EXPECT_EQ(table_.RebuildTable(), 0);
    EXPECT_TRUE(table_.Active());
    EXPECT_EQ(Names(), std::vector<std::string>{"Kept"});
    table_.Close();
    db_.Close();
    // Exclusive mode is reset only after closing, since it cannot change while connected.
    db_.SetExclusive(false);
}

TEST_F(ComponentsTest, DeleteTableNeedsExclusiveAccessAndAClosedTable) {
    // The delete fails with 10121 on a shared connection; once exclusive, it still fails with
    // 10053 while a table on it is open.
    EXPECT_EQ(ErrorCodeOf([&] { db_.DeleteTable("People"); }), 10121);
    table_.Close();
    db_.Close();
    db_.SetExclusive(true);
    db_.Open();
    TUdbTable open_one;
    open_one.SetDataBase(&db_);
    open_one.SetTableName("People");
    open_one.Open();
    EXPECT_EQ(ErrorCodeOf([&] { db_.DeleteTable("People"); }), 10053);
    open_one.Close();
    db_.DeleteTable("People");
    // Deleting the only table leaves the list of names empty.
    EXPECT_EQ(db_.GetTableNames(), std::vector<std::string>{});
    db_.Close();
    db_.SetExclusive(false);
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

// Adds Carol 41 and Alice 30 and binds the query; TearDown closes the query before the base class
// closes the database and checks the file.
class QueryTest : public ComponentsTest {
  protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        Add("Carol", 41);
        Add("Alice", 30);
        query_.SetDataBase(&db_);
    }
    void TearDown() override {
        query_.Close();
        ComponentsTest::TearDown();
    }
    TUdbQuery query_;
};

TEST_F(QueryTest, ScriptsRunStatementByStatementAndReportTheLast) {
    query_.SetSQL(
        "insert into People (Name, Age) values ('Bob', 25);\n"
        "update People set Age = Age + 1 where Age < 35");
    query_.ExecSQL();
    // The statements run one by one, and RowsAffected and SQL reflect only the last one: the
    // update touches Alice at 30 and Bob at 25, the only ages under 35.
    EXPECT_EQ(query_.RowsAffected(), 2) << "Alice and Bob";
    EXPECT_EQ(query_.SQL(), "update People set Age = Age + 1 where Age < 35")
        << "each piece replaces the text";

    query_.SetSQL("update People set Age = 0 where Name = 'Nobody'");
    query_.ExecSQL();
    EXPECT_EQ(query_.RowsAffected(), 0);

    // A failing statement stops the script; the ones before it stay.
    query_.SetSQL(
        "insert into People (Name) values ('Dan'); insert into Nowhere (Name) values ('x'); "
        "insert into People (Name) values ('Eve')");
    // The middle insert names a missing table, so 10024 stops the script: Dan stays in and Eve is
    // never inserted.
    EXPECT_EQ(ErrorCodeOf([&] { query_.ExecSQL(); }), 10024);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Carol", "Alice", "Bob", "Dan"}));

    query_.SetSQL("create table Extra (A integer)");
    query_.ExecSQL();
    // A create table reports no rows; inside a transaction it fails with 10122, just as the table
    // component does.
    EXPECT_EQ(query_.RowsAffected(), 0);
    db_.StartTransaction();
    query_.SetSQL("create table Extra2 (A integer)");
    EXPECT_EQ(ErrorCodeOf([&] { query_.ExecSQL(); }), 10122);
    db_.Rollback();
}

TEST_F(QueryTest, OnlyASelectOpens) {
    query_.SetSQL("update People set Age = 1");
    try {
        query_.Open();
        FAIL() << "an update opened";
    } catch (const EUdbDatabaseError& e) {
        // Open accepts only a select; any other statement fails with 9645 before it runs.
        EXPECT_EQ(e.ErrorCode(), 9645);
        EXPECT_NE(std::string(e.what()).find("SQL statement cannot be opened (execute by ExecSQL)"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Carol", "Alice"})) << "nothing was changed";
    TUdbQuery unbound;
    unbound.SetSQL("select * from People");
    // A query with no database fails with 10112 for both Open and ExecSQL.
    EXPECT_EQ(ErrorCodeOf([&] { unbound.Open(); }), 10112);
    EXPECT_EQ(ErrorCodeOf([&] { unbound.ExecSQL(); }), 10112);
}

TEST_F(QueryTest, ParametersAndResults) {
    query_.SetSQL(
        "select Name, Age from People where Age > :MinAge and Name <> :Skip order by Age");
    // The two colon-prefixed names in the text become the parameters.
    ASSERT_EQ(query_.ParamCount(), 2);
    // ParamByName ignores case; each value is set and then marked Bound.
    query_.ParamByName("minage").Value = int64_t(20);
    query_.ParamByName("Skip").Value = std::string("Nobody");
    query_.ParamByName("Skip").Bound = query_.ParamByName("minage").Bound = true;
    // An unknown parameter name fails with 8581.
    EXPECT_EQ(ErrorCodeOf([&] { query_.ParamByName("Other"); }), 8581);
    query_.Open();
    // For a select, RowsAffected equals the rows returned: Alice 30 and Carol 41, ordered by Age.
    EXPECT_EQ(query_.RowsAffected(), 2);
    EXPECT_EQ(query_.RecordCount(), 2u);
    EXPECT_EQ(query_.FieldByName("Name").AsString(), "Alice");
    query_.Next();
    EXPECT_EQ(query_.FieldByName("Age").AsInteger(), 41);
    query_.Next();
    EXPECT_TRUE(query_.Eof());
    // With both options, the lowercase prefix car finds Carol.
    EXPECT_TRUE(query_.Locate("Name", {std::string("car")}, {true, true}));
    EXPECT_EQ(query_.FieldByName("Age").AsInteger(), 41);
    EXPECT_EQ(ErrorCodeOf([&] { query_.Edit(); }), 8581) << "results are read-only";
    query_.Close();

    // Changing the text keeps the values of parameters that stay.
    query_.SetSQL(
        "select count(*) as N from People /* :Commented */ where Age > :MinAge and "
        "Name <> ':Quoted'");
    ASSERT_EQ(query_.ParamCount(), 1) << "a colon inside quotes or comments names no parameter";
    query_.Open();
    // MinAge keeps its earlier value of 20, so both people are counted.
    EXPECT_EQ(query_.FieldByName("N").AsInteger(), 2);
}

TEST_F(QueryTest, LiveResultsWriteBackToTheTable) {
    query_.RequestLive = true;
    query_.SetSQL("select ID, Name from People where Age > 35");
    query_.Open();
    // Live confirms that the single-table select was opened writable.
    ASSERT_TRUE(query_.Live());
    query_.Edit();
    query_.FieldByName("Name").SetAsString("Caroline");
    query_.Post();
    query_.Close();
    // The edit made through the query changed Carol in the table itself.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Caroline", "Alice"}));
}

}  // namespace
}  // namespace pgh
