// A cursor with a narrow filter text walks only the records passing it, in the order of its
// index, and stays right while the table changes under it (its own edits, another dataset's
// inserts) and while the filter changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "engine/errors/udb_error.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

class FilterOrderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("Filter.pgl");
        db_.SetDataBaseName(path_);
        db_.CreateDatabase();
        db_.Open();
        TUdbTable create;
        create.SetDataBase(&db_);
        create.SetTableName("Items");
        create.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                            {"Cat", TFieldType::ftInteger},
                            {"Name", TFieldType::ftString, 20}};
        create.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}, {"Cat", "Cat", 0},
                            {"Name", "Name", 0}};
        create.CreateTable();
        writer_.SetDataBase(&db_);
        writer_.SetTableName("Items");
        writer_.Open();
        // 400 rows, 8 in each of 50 categories: one category is a narrow filter.
        // Names fall as IDs rise: "n399" first, "n000" last.
        for (int i = 0; i < 400; ++i) {
            std::string n = std::to_string(399 - i);
            Add(i % 50, "n" + std::string(3 - n.size(), '0') + n);
        }
        reader_.SetDataBase(&db_);
        reader_.SetTableName("Items");
        reader_.Open();
    }
    void TearDown() override {
        reader_.Close();
        writer_.Close();
        db_.Close();
        EXPECT_EQ(CheckDatabaseFile(path_), std::vector<std::string>{});
    }
    void Add(int cat, const std::string& name) {
        writer_.Append();
        writer_.FieldByName("Cat").SetAsInteger(cat);
        writer_.FieldByName("Name").SetAsString(name);
        writer_.Post();
    }
    static std::vector<int64_t> Walk(TUdbTable& t) {
        std::vector<int64_t> ids;
        for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.FieldByName("ID").AsInteger());
        return ids;
    }
    static std::vector<int64_t> WalkBack(TUdbTable& t) {
        std::vector<int64_t> ids;
        for (t.Last(); !t.Bof(); t.Prior()) ids.push_back(t.FieldByName("ID").AsInteger());
        return ids;
    }
    // The IDs of category cat as the filter shows them in ID order: cat + 1 + 50 k.
    static std::vector<int64_t> Category(int cat) {
        std::vector<int64_t> ids;
        for (int k = 0; k < 8; ++k) ids.push_back(cat + 1 + 50 * k);
        return ids;
    }

    testing::TempDir dir_;
    std::string path_;
    TUdbDataBase db_;
    TUdbTable writer_, reader_;
};

TEST_F(FilterOrderTest, ANarrowFilterWalksItsRecordsInIndexOrder) {
    reader_.SetFilter("Cat=7");
    reader_.SetFiltered(true);
    EXPECT_EQ(Walk(reader_), Category(7));
    std::vector<int64_t> back = Category(7);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(WalkBack(reader_), back);
    EXPECT_EQ(reader_.RecordCount(), 8u);
    reader_.Last();
    reader_.Prior();
    EXPECT_EQ(reader_.RecNo(), 7);
    // Another index orders the same records by name (descending IDs here).
    reader_.SetIndexName("Name");
    EXPECT_EQ(Walk(reader_), back);
    reader_.SetIndexName("ID");
    // A new text is a new set; a missing row is an empty walk; off shows every row.
    reader_.SetFilter("ID=123");
    EXPECT_EQ(Walk(reader_), std::vector<int64_t>{123});
    reader_.SetFilter("ID=100000");
    EXPECT_TRUE(Walk(reader_).empty());
    reader_.SetFiltered(false);
    EXPECT_EQ(reader_.RecordCount(), 400u);
    EXPECT_EQ(Walk(reader_).size(), 400u);
    // A wide filter walks the whole order and gives the same kind of answer.
    reader_.SetFilter("Cat<25");
    reader_.SetFiltered(true);
    EXPECT_EQ(Walk(reader_).size(), 200u);
}

TEST_F(FilterOrderTest, TheFilteredOrderFollowsChangesOfTheTable) {
    reader_.SetFilter("Cat=7");
    reader_.SetFiltered(true);
    ASSERT_EQ(Walk(reader_).size(), 8u);
    Add(7, "late");  // another dataset's insert
    std::vector<int64_t> expected = Category(7);
    expected.push_back(401);
    EXPECT_EQ(Walk(reader_), expected);

    // The dataset's own edits: a record leaves the set, another joins it.
    TUdbTable own;
    own.SetDataBase(&db_);
    own.SetTableName("Items");
    own.SetIndexName("ID");
    own.Open();
    own.SetFilter("Cat=7");
    own.SetFiltered(true);
    own.First();
    own.Edit();
    own.FieldByName("Cat").SetAsInteger(9);
    own.Post();
    own.Append();
    own.FieldByName("Cat").SetAsInteger(7);
    own.Post();
    expected.erase(expected.begin());
    expected.push_back(402);
    EXPECT_EQ(Walk(own), expected);
    own.Close();
    EXPECT_EQ(Walk(reader_), expected);
}

TEST_F(FilterOrderTest, AFilterOnAMissingFieldFailsEvenOnAnEmptySet) {
    TUdbTable empty;
    empty.SetDataBase(&db_);
    empty.SetTableName("Empty");
    empty.FieldDefs = {{"ID", TFieldType::ftAutoInc}};
    empty.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}};
    empty.CreateTable();
    empty.Open();
    empty.SetFilter("UpCatID=1");
    EXPECT_THROW(empty.SetFiltered(true), EUdbDatabaseError);
    empty.SetFiltered(false);
    empty.Close();
}

}  // namespace
}  // namespace pgh
