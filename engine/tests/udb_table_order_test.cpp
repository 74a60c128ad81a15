// The table cursor's order: kept in step with the dataset's own edits, ranges and nearest-key
// searches that follow the current index's keys, and locates that seek through an index.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::TempDir;

class TableOrderTest : public ::testing::Test {
  protected:
    void Open(TSortOrder order) {
        path_ = dir_.file("Order.pgl");
        db_.SetDataBaseName(path_);
        db_.SetDefaultSortOrder(order);
        db_.CreateDatabase();
        db_.Open();
        table_.SetDataBase(&db_);
        table_.SetTableName("Items");
        table_.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                            {"Name", TFieldType::ftString, 20},
                            {"Qty", TFieldType::ftInteger}};
        table_.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique},
                            {"Name", "Name", 0},
                            {"NameCI", "Name", ixCaseInsensitive},
                            {"Qty", "Qty", 0}};
        table_.CreateTable();
        table_.Open();
    }
    void TearDown() override {
        table_.Close();
        db_.Close();
        EXPECT_EQ(CheckDatabaseFile(path_), std::vector<std::string>{});
    }
    void Add(const std::string& name, int qty) {
        table_.Append();
        table_.FieldByName("Name").SetAsString(name);
        table_.FieldByName("Qty").SetAsInteger(qty);
        table_.Post();
    }
    // The IDs in the order of index, as a dataset opened now shows them.
    std::vector<int64_t> FreshOrder(const std::string& index) {
        TUdbTable fresh;
        fresh.SetDataBase(&db_);
        fresh.SetTableName("Items");
        fresh.SetIndexName(index);
        fresh.Open();
        std::vector<int64_t> ids;
        for (fresh.First(); !fresh.Eof(); fresh.Next())
            ids.push_back(fresh.FieldByName("ID").AsInteger());
        return ids;
    }
    std::vector<int64_t> Walk() {
        std::vector<int64_t> ids;
        for (table_.First(); !table_.Eof(); table_.Next())
            ids.push_back(table_.FieldByName("ID").AsInteger());
        return ids;
    }
    std::vector<std::string> Names() {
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

TEST_F(TableOrderTest, EditsKeepTheOrderTheIndexGives) {
    Open(TSortOrder::soANSI);
    std::mt19937 random(20261213);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (const std::string index : {"Qty", "Name"}) {
        table_.SetIndexName(index);
        for (int step = 0; step < 250; ++step) {
            int action = pick(10);
            std::string name = "n" + std::to_string(pick(40));
            if (action < 4 || table_.RecordCount() < 5) {
                Add(name, pick(30));
            } else if (action < 7) {
                table_.Edit();
                if (pick(2))
                    table_.FieldByName("Qty").SetAsInteger(pick(30));
                else
                    table_.FieldByName("Name").SetAsString(name);
                table_.Post();
            } else if (action < 8) {
                table_.Delete();
            } else {
                table_.First();
                table_.MoveBy(pick(int(table_.RecordCount())));
            }
            if (table_.Eof() && table_.Bof()) table_.First();
            // The cursor sits where a fresh view of the index puts its record.
            std::vector<int64_t> fresh = FreshOrder(index);
            int64_t id = table_.FieldByName("ID").AsInteger();
            auto at = std::find(fresh.begin(), fresh.end(), id);
            ASSERT_NE(at, fresh.end()) << "step " << step;
            ASSERT_EQ(table_.RecNo(), int(at - fresh.begin()) + 1) << "step " << step;
            if (step % 25 == 0) {
                ASSERT_EQ(Walk(), fresh) << "step " << step;
            }
        }
        ASSERT_EQ(Walk(), FreshOrder(index));
        // Runs of appends, short (taken in one by one) and long (a new look at the index).
        for (int run : {20, 100}) {
            for (int i = 0; i < run; ++i) Add("r" + std::to_string(pick(50)), pick(30));
            ASSERT_EQ(Walk(), FreshOrder(index)) << "run " << run;
        }
    }
}

TEST_F(TableOrderTest, RangesAndNearestKeysFollowTheIndex) {
    Open(TSortOrder::soANSI);
    for (int i = 0; i < 60; ++i) Add("item" + std::to_string(i), i % 12);
    table_.SetIndexName("Qty");
    table_.SetRange({int64_t(3)}, {int64_t(4)});
    EXPECT_EQ(table_.RecordCount(), 10u);
    std::vector<int64_t> qty;
    for (table_.First(); !table_.Eof(); table_.Next()) {
        qty.push_back(table_.FieldByName("Qty").AsInteger());
        EXPECT_EQ(table_.RecNo(), int(qty.size()));
    }
    EXPECT_EQ(qty, (std::vector<int64_t>{3, 3, 3, 3, 3, 4, 4, 4, 4, 4}));
    table_.Last();
    EXPECT_EQ(table_.FieldByName("Qty").AsInteger(), 4);
    table_.MoveBy(-20);
    EXPECT_TRUE(table_.Bof());
    EXPECT_EQ(table_.FieldByName("Qty").AsInteger(), 3);
    // A record posted inside the range joins it; one moved out leaves it.
    Add("late", 4);
    EXPECT_EQ(table_.RecordCount(), 11u);
    table_.First();
    table_.Edit();
    table_.FieldByName("Qty").SetAsInteger(9);
    table_.Post();
    EXPECT_EQ(table_.RecordCount(), 10u);
    table_.CancelRange();

    // The nearest key at or after the values, and the last record when none is.
    table_.FindNearest({int64_t(5)});
    EXPECT_EQ(table_.FieldByName("Qty").AsInteger(), 5);
    EXPECT_EQ(table_.RecNo(), 26);  // five each of 0..2, four of 3 (one became 9), six of 4
    table_.FindNearest({int64_t(100)});
    EXPECT_EQ(table_.FieldByName("Qty").AsInteger(), 11);

    // A case-insensitive index puts "B..." between "a..." and "c..."; its range holds it.
    table_.SetIndexName("NameCI");
    Add("Bravo", 1);
    Add("alpha", 1);
    Add("charlie", 1);
    table_.SetRange({std::string("alpha")}, {std::string("charlie")});
    EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Bravo", "charlie"}));
}

TEST_F(TableOrderTest, ReadAheadWalksAsWithoutItAndDropsWhatChanged) {
    Open(TSortOrder::soANSI);
    for (int i = 0; i < 25; ++i) Add("item" + std::to_string(i), 25 - i);
    table_.SetIndexName("Qty");
    std::vector<std::string> plain = Names();
    table_.UseReadAheadBuffer = true;
    table_.ReadAheadBufferSize = 4;
    EXPECT_EQ(Names(), plain);
    std::vector<std::string> backwards;
    for (table_.Last(); !table_.Bof(); table_.Prior())
        backwards.push_back(table_.FieldByName("Name").AsString());
    EXPECT_EQ(std::vector<std::string>(backwards.rbegin(), backwards.rend()), plain);

    // Another dataset changes a record the buffer holds; the walk shows the change.
    table_.First();
    table_.Next();
    TUdbTable other;
    other.SetDataBase(&db_);
    other.SetTableName("Items");
    other.Open();
    ASSERT_TRUE(other.Locate("Name", {plain[2]}, {}));
    other.Edit();
    other.FieldByName("Name").SetAsString("changed");
    other.Post();
    table_.Next();
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "changed");
    // And this dataset's own edit too.
    table_.Edit();
    table_.FieldByName("Name").SetAsString("mine");
    table_.Post();
    table_.Prior();
    table_.Next();
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "mine");
}

TEST_F(TableOrderTest, KeySearchesSeeWhatOtherDatasetsAndConnectionsChanged) {
    Open(TSortOrder::soANSI);
    for (int i = 0; i < 50; ++i) Add("first" + std::to_string(i), i);
    TUdbDataBase other_db;
    other_db.SetDataBaseName(path_);
    TUdbTable same_connection, other_connection;
    for (auto [table, db] :
         {std::pair{&same_connection, &db_}, std::pair{&other_connection, &other_db}}) {
        table->SetDataBase(db);
        table->SetTableName("Items");
        table->Open();
    }
    int next_id = 51;
    for (TUdbTable* writer : {&same_connection, &other_connection}) {
        ASSERT_TRUE(table_.FindKey({int64_t(25)}));  // a search path to reuse
        // Enough records to split the leaves and the root the last search went through.
        for (int i = 0; i < 1500; ++i) {
            writer->Append();
            writer->FieldByName("Name").SetAsString("more");
            writer->FieldByName("Qty").SetAsInteger(i);
            writer->Post();
        }
        for (int id : {1, 25, next_id, next_id + 700, next_id + 1499}) {
            ASSERT_TRUE(table_.FindKey({int64_t(id)})) << id;
            EXPECT_EQ(table_.FieldByName("ID").AsInteger(), id);
        }
        EXPECT_FALSE(table_.FindKey({int64_t(next_id + 1500)}));
        next_id += 1500;
    }
    same_connection.Close();
    other_connection.Close();
    other_db.Close();
}

TEST_F(TableOrderTest, LocateSeeksPrefixesAndCaseThroughTheIndex) {
    Open(TSortOrder::soASCII);
    for (auto [name, qty] : std::vector<std::pair<std::string, int>>{
             {"Beta", 20}, {"alpha1", 40}, {"Alpha2", 35}, {"Alp", 10}, {"ALPHA3", 5}})
        Add(name, qty);
    struct TCase {
        std::string Text;
        bool CaseInsensitive, Partial;
        std::string Found;  // empty: not found
    };
    // Byte order: "ALPHA3" < "Alp" < "Alpha2" < "Beta" < "alpha1"; folded to upper case (the
    // case-insensitive index): "Alp" < "alpha1" < "Alpha2" < "ALPHA3" < "Beta".
    for (const TCase& c : std::vector<TCase>{{"Alph", false, true, "Alpha2"},
                                             {"alph", true, true, "alpha1"},
                                             {"ALPHA1", true, false, "alpha1"},
                                             {"ALPHA1", false, false, ""},
                                             {"Alph", false, false, ""},
                                             {"Be", false, true, "Beta"},
                                             {"z", true, true, ""}}) {
        SCOPED_TRACE(c.Text);
        table_.First();
        bool found = table_.Locate("Name", {c.Text}, {c.CaseInsensitive, c.Partial});
        EXPECT_EQ(found, !c.Found.empty());
        if (found) {
            EXPECT_EQ(table_.FieldByName("Name").AsString(), c.Found);
        }
    }
    // A partial number is the number.
    table_.SetIndexName("Qty");
    EXPECT_TRUE(table_.Locate("Qty", {int64_t(35)}, {false, true}));
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Alpha2");
}

}  // namespace
}  // namespace pgh
