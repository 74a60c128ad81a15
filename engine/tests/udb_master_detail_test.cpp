/*
 * Checks that a detail table on index "CatName" shows only the items whose CatID matches the
 * master's current ID, and follows moves, filters, appends, closing and destruction of a table or
 * query master. It also checks that ImportData copies records by field name and either keeps all
 * of them or none, reporting progress per record, in a file database and in an in-memory one. The
 * fixture builds three categories and five items, and TearDown checks the database file for faults
 * after every test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_query.h"
#include "engine/components/udb_table.h"
#include "engine/errors/udb_error.h"
#include "engine/tests/storage_fixtures.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using testing::TempDir;
using Strings = std::vector<std::string>;

// Categories (ID, Name) and their Items (ID, CatID, Name, Size); the items table follows the
// categories through its index "CatName" (CatID;Name).
class MasterDetailTest : public ::testing::Test {
  protected:
    // Autoincrement gives the categories IDs 1 Fruit, 2 Tools and 3 Empty, and the items IDs 1
    // pear, 2 saw, 3 apple, 4 axe and 5 fig.
    void SetUp() override {
        path_ = dir_.file("Library.pgl");
        db_.SetDataBaseName(path_);
        db_.CreateDatabase();
        db_.Open();
        master_.SetDataBase(&db_);
        master_.SetTableName("Categories");
        master_.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                             {"Name", TFieldType::ftString, 20}};
        master_.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}};
        master_.CreateTable();
        master_.Open();
        detail_.SetDataBase(&db_);
        detail_.SetTableName("Items");
        detail_.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                             {"CatID", TFieldType::ftInteger},
                             {"Name", TFieldType::ftString, 20},
                             {"Size", TFieldType::ftInteger}};
        detail_.IndexDefs = {
            {"ID", "ID", ixPrimary | ixUnique}, {"CatName", "CatID;Name", 0}, {"Name", "Name", 0}};
        detail_.CreateTable();
        // The link compares master fields with the leading fields of the detail's index, so
        // CatName puts the key first and orders each category's items by name.
        detail_.SetIndexName("CatName");
        detail_.Open();
        for (const char* name : {"Fruit", "Tools", "Empty"}) {
            master_.Append();
            master_.FieldByName("Name").SetAsString(name);
            master_.Post();
        }
        for (auto [cat, name] : std::vector<std::pair<int, const char*>>{
                 {1, "pear"}, {2, "saw"}, {1, "apple"}, {2, "axe"}, {1, "fig"}}) {
            detail_.Append();
            detail_.FieldByName("CatID").SetAsInteger(cat);
            detail_.FieldByName("Name").SetAsString(name);
            detail_.Post();
        }
    }
    void TearDown() override {
        detail_.Close();
        master_.Close();
        db_.Close();
        // An empty list of faults means the file is consistent.
        EXPECT_EQ(CheckDatabaseFile(path_), Strings{});
    }
    Strings Names(TUdbDataSet& d) {
        Strings values;
        for (d.First(); !d.Eof(); d.Next()) values.push_back(d.FieldByName("Name").AsString());
        return values;
    }
    // The detail's names as they stand, without moving it first.
    Strings Shown() {
        Strings values;
        for (; !detail_.Eof(); detail_.Next())
            values.push_back(detail_.FieldByName("Name").AsString());
        return values;
    }

    TempDir dir_;
    std::string path_;
    TUdbDataBase db_;
    TUdbTable master_;
    TUdbTable detail_;
};

TEST_F(MasterDetailTest, TheDetailFollowsTheMastersCurrentRecord) {
    detail_.SetMasterSource(&master_);
    detail_.SetMasterFields("ID");
    master_.First();
    // Fruit has ID 1, so its items pear, apple and fig come in CatName order.
    EXPECT_EQ(Shown(), (Strings{"apple", "fig", "pear"}));
    master_.Next();
    EXPECT_EQ(Shown(), (Strings{"axe", "saw"})) << "the master's move alone moves the detail";
    EXPECT_EQ(detail_.RecordCount(), 2u);
    master_.Next();
    // Empty (ID 3) owns no items, so the detail is at Eof with a count of 0.
    EXPECT_TRUE(detail_.Eof());
    EXPECT_EQ(detail_.RecordCount(), 0u);
    ASSERT_TRUE(master_.Locate("Name", {std::string("Fruit")}, {}));
    EXPECT_EQ(Names(detail_), (Strings{"apple", "fig", "pear"}));

    // A record appended to the detail belongs to the master's record.
    detail_.Append();
    // Append fills the link field from the master's current ID.
    EXPECT_EQ(detail_.FieldByName("CatID").AsInteger(), 1);
    detail_.FieldByName("Name").SetAsString("kiwi");
    detail_.Post();
    EXPECT_EQ(Names(detail_), (Strings{"apple", "fig", "kiwi", "pear"}));

    // A detail edit still open when the master moves is posted first.
    detail_.First();
    detail_.Edit();
    detail_.FieldByName("Size").SetAsInteger(7);
    // Moving the master posts the pending edit before the detail moves, which leaves it in browse
    // state; the Size of 7 is still there after returning to Fruit.
    master_.Next();
    EXPECT_EQ(detail_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Names(detail_), (Strings{"axe", "saw"}));
    master_.First();
    EXPECT_EQ(detail_.FieldByName("Size").AsInteger(), 7);

    // Changing the detail's index sets the link on the new index; an index shorter than the
    // link is refused.
    detail_.SetMasterFields("ID;Name");
    // With two master fields, the one-field index "Name" cannot carry the link, and the change is
    // refused with code 8581.
    EXPECT_EQ(ErrorCodeOf([&] { detail_.SetIndexName("Name"); }), 8581);
    detail_.SetMasterFields("ID");
    detail_.SetIndexName("CatName");
    EXPECT_EQ(Names(detail_), (Strings{"apple", "fig", "kiwi", "pear"}));
}

TEST_F(MasterDetailTest, AnEmptyOrClosedMasterAndAMasterGoneAway) {
    detail_.SetMasterSource(&master_);
    detail_.SetMasterFields("ID");
    // No category is named 'None', so the filtered master has no current record.
    master_.SetFilter("Name = 'None'");
    master_.SetFiltered(true);
    EXPECT_TRUE(detail_.Eof());
    EXPECT_EQ(Names(detail_), Strings{}) << "a master without records shows nothing";
    detail_.Append();
    // With no master record there is no ID to copy, so CatID stays null.
    EXPECT_TRUE(detail_.FieldByName("CatID").IsNull());
    detail_.Cancel();
    master_.SetFiltered(false);
    EXPECT_EQ(Names(detail_), (Strings{"apple", "fig", "pear"}));
    // A master record being appended has no ID yet, so no items match it; Cancel returns the
    // master to Fruit.
    master_.Append();
    EXPECT_EQ(Names(detail_), Strings{}) << "a new master record has no details yet";
    master_.Cancel();
    EXPECT_EQ(Names(detail_), (Strings{"apple", "fig", "pear"}));

    master_.Close();
    // A closed master lifts the restriction and all five items show; reopening it puts it back on
    // Fruit.
    EXPECT_EQ(detail_.RecordCount(), 5u) << "no master, no link";
    master_.Open();
    EXPECT_EQ(detail_.RecordCount(), 3u);

    // A master must not follow its detail.
    EXPECT_EQ(ErrorCodeOf([&] { detail_.SetMasterSource(&detail_); }), 8581);
    EXPECT_EQ(ErrorCodeOf([&] { master_.SetMasterSource(&detail_); }), 8581);

    {
        auto second = std::make_unique<TUdbTable>();
        second->SetDataBase(&db_);
        second->SetTableName("Categories");
        second->Open();
        // On Last the second master stands on Empty (ID 3); Prior moves it to Tools (ID 2).
        second->Last();
        detail_.SetMasterSource(second.get());
        EXPECT_EQ(detail_.RecordCount(), 0u);
        second->Prior();
        EXPECT_EQ(Names(detail_), (Strings{"axe", "saw"}));
    }
    // Destroying the master clears the detail's MasterSource, and the unlinked detail shows every
    // item.
    EXPECT_EQ(detail_.MasterSource(), nullptr);
    EXPECT_EQ(detail_.RecordCount(), 5u);
}

TEST_F(MasterDetailTest, AQueryMasterIsFollowedWhenTheDetailMoves) {
    TUdbQuery query;
    query.SetDataBase(&db_);
    // The alias makes the query's field match the link name, and descending name order gives Tools
    // (2), Fruit (1), Empty (3).
    query.SetSQL("select ID as CatID, Name from Categories order by Name desc");
    query.Open();
    detail_.SetMasterSource(&query);
    detail_.SetMasterFields("CatID");
    EXPECT_EQ(Names(detail_), (Strings{"axe", "saw"}));
    query.Next();
    EXPECT_EQ(Names(detail_), (Strings{"apple", "fig", "pear"}));
    query.Next();
    EXPECT_EQ(detail_.RecordCount(), 0u);
    query.First();
    // After the query moves, reading a field is enough to bring the detail back to the first Tools
    // item.
    EXPECT_EQ(detail_.FieldByName("Name").AsString(), "axe") << "reading a field follows too";
    detail_.SetMasterSource(nullptr);
    EXPECT_EQ(detail_.RecordCount(), 5u);
}

TEST_F(MasterDetailTest, ImportCopiesRecordsByFieldNameAllOrNothing) {
    // The source has a field the items lack (Colour) and lacks one they have (Size).
    TUdbTable source;
    source.SetDataBase(&db_);
    source.SetTableName("Incoming");
    source.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                        {"Name", TFieldType::ftString, 20},
                        {"CatID", TFieldType::ftString, 5},
                        {"Colour", TFieldType::ftString, 10}};
    source.CreateTable();
    source.Open();
    for (int i = 0; i < 8; ++i) {
        source.Append();
        source.FieldByName("Name").SetAsString("new" + std::to_string(i));
        source.FieldByName("CatID").SetAsString("3");
        source.FieldByName("Colour").SetAsString("red");
        source.Post();
    }
    source.First();
    // The source is left on its second record ("new1") to show that the import restores its
    // position.
    source.Next();
    std::vector<int> percents;
    detail_.OnUpdateProgress = [&](int percent, bool&) { percents.push_back(percent); };
    EXPECT_EQ(detail_.ImportData(source), 8);
    // One progress call per record, with the last call at 100.
    EXPECT_EQ(percents.size(), 8u);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(source.FieldByName("Name").AsString(), "new1") << "the source stays where it was";
    // Five existing items plus eight imported gives 13.
    EXPECT_EQ(detail_.RecordCount(), 13u);
    ASSERT_TRUE(detail_.Locate("Name", {std::string("new7")}, {}));
    EXPECT_EQ(detail_.FieldByName("CatID").AsInteger(), 3);
    // The imported records take IDs 6 to 13, so new7, the last one, gets 13.
    EXPECT_EQ(detail_.FieldByName("ID").AsInteger(), 13) << "the counter goes on";
    EXPECT_TRUE(detail_.FieldByName("Size").IsNull());

    // Stopping through the progress event, or a record the table refuses, leaves nothing.
    detail_.OnUpdateProgress = [](int percent, bool& abort) { abort = percent >= 50; };
    EXPECT_EQ(detail_.ImportData(source), 0);
    EXPECT_EQ(detail_.RecordCount(), 13u);
    detail_.OnUpdateProgress = nullptr;
    source.Last();
    source.Edit();
    // "x" cannot be stored in the integer CatID, so the last record fails with code 10756 and none
    // of the eight are kept.
    source.FieldByName("CatID").SetAsString("x");
    source.Post();
    EXPECT_EQ(ErrorCodeOf([&] { detail_.ImportData(source); }), 10756);
    EXPECT_EQ(detail_.RecordCount(), 13u);
    EXPECT_EQ(detail_.State(), TDataSetState::dsBrowse);
    // The table goes on as before: the next insert takes the next number.
    detail_.Append();
    detail_.FieldByName("Name").SetAsString("after");
    detail_.Post();
    // The refused and aborted imports left the counter where it was, so the next insert gets 14.
    EXPECT_EQ(detail_.FieldByName("ID").AsInteger(), 14);

    // Inside a running transaction the records added are taken out again on failure.
    db_.StartTransaction();
    EXPECT_EQ(ErrorCodeOf([&] { detail_.ImportData(source); }), 10756);
    EXPECT_TRUE(db_.InTransaction());
    db_.Commit();
    EXPECT_EQ(detail_.RecordCount(), 14u);

    // A table cannot import from itself (code 8581).
    EXPECT_EQ(ErrorCodeOf([&] { detail_.ImportData(detail_); }), 8581);
    source.Close();
}

TEST(ImportMemoryTest, AnInMemoryTableImportsAQueryAndUndoesAFailure) {
    TUdbDataBase db;
    // This name gives an in-memory database that needs no CreateDatabase.
    db.SetDataBaseName("MEMORY");
    db.Open();
    TUdbTable table;
    table.SetDataBase(&db);
    table.SetTableName("Numbers");
    table.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true}, {"N", TFieldType::ftInteger}};
    // The unique index on N is what turns the second import into a key violation.
    table.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}, {"N", "N", ixUnique}};
    table.CreateTable();
    table.Open();
    for (int n : {1, 2, 3}) {
        table.Append();
        table.FieldByName("N").SetAsInteger(n);
        table.Post();
    }
    TUdbQuery query;
    query.SetDataBase(&db);
    query.SetSQL("select N + 10 as N from Numbers");
    query.Open();
    // N + 10 adds 11, 12 and 13, giving six rows.
    EXPECT_EQ(table.ImportData(query), 3);
    EXPECT_EQ(table.RecordCount(), 6u);
    query.Close();
    // 23, 22 and 21 go in, then 13 collides with an existing N: all three are taken out again.
    query.SetSQL("select N + 10 as N from Numbers order by N desc");
    query.Open();
    std::vector<int> percents;
    table.OnUpdateProgress = [&](int percent, bool&) { percents.push_back(percent); };
    EXPECT_EQ(ErrorCodeOf([&] { table.ImportData(query); }), 9729);
    // The query now has six rows, 23, 22, 21, 13, 12 and 11; the three good rows report 1/6, 2/6
    // and 3/6 as 16, 33 and 50, and the failing fourth row reports nothing.
    EXPECT_EQ(percents, (std::vector<int>{16, 33, 50}));
    EXPECT_EQ(table.RecordCount(), 6u);
    EXPECT_FALSE(table.Locate("N", {int64_t(23)}, {}));
    query.Close();
    table.Close();
    db.Close();
}

}  // namespace
}  // namespace pgh
