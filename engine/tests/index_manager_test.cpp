/*
 * Exercises TIndexManager and its TIndexItem cursors over an in-memory block store. It covers key
 * order with nulls, ties and descending fields, unique-key checks, ranges and record numbers,
 * rollback of failed inserts and updates, and adding, emptying, rebuilding and dropping indexes.
 * The last test has two managers share one store. The fixture's Open must run before the other
 * helpers. Add gives each record the next logical number and the address 100 times it, so the k-th
 * record (counting from 1) sits at 100 * k and records_[k-1] is its copy. Walk and WalkBack make
 * an index current and collect addresses in key order.
 */
#include "engine/index/index_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/memory_io_interface.h"
#include "engine/tests/index_test_support.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using testing::TestRecord;

class IndexManagerTest : public ::testing::Test {
  protected:
    void Open(const TTableDef& def) {
        def_ = def;
        store_.SetBlockSize(4096);
        store_.Open();
        // Opened over the fixture's own def_, store_ and slots_; the last test opens a second
        // manager over the same store_ and slots_ and sees the same indexes.
        indexes_.Open(def_, store_, slots_);
        indexes_.SetStringCompare(def_.SortOrder, kCodePageUtf8);
    }
    // Inserts a record at the next address with the next logical record number.
    uint32_t Add(TestRecord record) {
        // Incremented before use, so the first record gets logical number 1 and address 100.
        record.LogicalNo(++logical_);
        const uint32_t address = 100 * logical_;
        // Each setup record must pass the uniqueness check before its keys go in.
        EXPECT_EQ(indexes_.FindKeyViolation(record), std::nullopt);
        indexes_.InsertKeys(record, address);
        // records_ counts from 0, so records_[k] is the record stored at address 100 * (k + 1).
        records_.push_back(record);
        return address;
    }
    std::vector<uint32_t> Walk(const char* index) {
        indexes_.SetCurrentIndexName(index, true);
        TIndexItem& item = *indexes_.CurrentIndex();
        std::vector<uint32_t> out;
        // First and NextKey return false past the last key, which ends the loop; an empty index
        // yields an empty vector.
        for (bool on = item.First(); on; on = item.NextKey())
            out.push_back(item.GetRecordAddress());
        return out;
    }
    std::vector<uint32_t> WalkBack(const char* index) {
        indexes_.SetCurrentIndexName(index, true);
        TIndexItem& item = *indexes_.CurrentIndex();
        std::vector<uint32_t> out;
        for (bool on = item.Last(); on; on = item.PriorKey())
            out.push_back(item.GetRecordAddress());
        return out;
    }

    TTableDef def_;
    TMemoryIOInterface store_;
    TIndexRootSlots slots_;
    TIndexManager indexes_;
    std::vector<TestRecord> records_;
    uint32_t logical_ = 0;
};

TEST_F(IndexManagerTest, OrdersByKeyWithNullsAndEqualValues) {
    Open(BuildTableDef("People",
                       {{"ID", TFieldType::ftAutoInc, 0},
                        {"Name", TFieldType::ftString, 20},
                        {"Age", TFieldType::ftInteger, 0}},
                       {{"ID", "ID", ixPrimary | ixUnique},
                        {"Name", "Name", 0},
                        {"AgeDown", "Age", ixDescending}}));
    TestRecord r(def_);
    // Add takes r by value, so r is reused. A field keeps its last set value, so each call sets
    // every field it relies on. The addresses are bob 100, ann 200, bob2 300, none 400 and bob3
    // 500.
    const uint32_t bob = Add(r.Int("ID", 3).Str("Name", "Bob").Int("Age", 40));
    const uint32_t ann = Add(r.Int("ID", 1).Str("Name", "Ann").Null("Age"));
    const uint32_t bob2 = Add(r.Int("ID", 2).Str("Name", "Bob").Int("Age", 30));
    const uint32_t none = Add(r.Int("ID", 5).Null("Name").Int("Age", 50));
    const uint32_t bob3 = Add(r.Int("ID", 4).Str("Name", "Bob").Int("Age", 30));

    // IDs 1..5 sit at addresses 200, 300, 100, 500 and 400.
    EXPECT_EQ(Walk("ID"), (std::vector<uint32_t>{ann, bob2, bob, bob3, none}));
    // Equal names keep their insertion order; the null name comes first.
    EXPECT_EQ(Walk("Name"), (std::vector<uint32_t>{none, ann, bob, bob2, bob3}));
    // Walking backwards gives exactly the reverse of the forward walk.
    EXPECT_EQ(WalkBack("Name"), (std::vector<uint32_t>{bob3, bob2, bob, ann, none}));
    // Descending: the null age comes last; equal ages keep insertion order.
    EXPECT_EQ(Walk("AgeDown"), (std::vector<uint32_t>{none, bob, bob2, bob3, ann}));

    // An equal value in the primary index is a violation named after the index.
    TestRecord twin(def_);
    // Logical number 99 matches no stored record, so only the ID value causes the clash.
    twin.Int("ID", 2).Str("Name", "Zed").LogicalNo(99);
    EXPECT_EQ(indexes_.FindKeyViolation(twin), std::optional<std::string>("ID"));
    // The record's own key is no violation for itself.
    EXPECT_EQ(indexes_.FindKeyViolation(records_[2], bob2), std::nullopt);
    EXPECT_EQ(indexes_.FindMissingKey(records_[2], bob2), std::nullopt);
    // At address 100 the ID index holds key 3, not records_[2]'s key 2, so ID is named as missing.
    EXPECT_EQ(indexes_.FindMissingKey(records_[2], bob), std::optional<std::string>("ID"));
}

TEST_F(IndexManagerTest, AnsiOrderPrefixesAndCaseInsensitiveKeys) {
    Open(BuildTableDef("Words", {{"Word", TFieldType::ftString, 20}},
                       {{"Exact", "Word", 0}, {"Folded", "Word", ixUnique | ixCaseInsensitive}},
                       TSortOrder::soANSI));
    TestRecord r(def_);
    const uint32_t abcd = Add(r.Str("Word", "abcd"));
    const uint32_t ab = Add(r.Str("Word", "ab"));
    const uint32_t abd = Add(r.Str("Word", "abd"));
    const uint32_t abc = Add(r.Str("Word", "abc"));
    // The records were inserted as abcd, ab, abd, abc; every proper prefix sorts before its
    // extensions.
    EXPECT_EQ(Walk("Exact"), (std::vector<uint32_t>{ab, abc, abcd, abd}));
    TestRecord upper(def_);
    upper.Str("Word", "ABC").LogicalNo(50);
    // Exact is not unique, so only Folded, which ignores case, finds ABC equal to abc.
    EXPECT_EQ(indexes_.FindKeyViolation(upper), std::optional<std::string>("Folded"));
}

TEST_F(IndexManagerTest, TableWithoutIndexesUsesTheHiddenLogicalOrder) {
    Open(BuildTableDef("Plain", {{"Text", TFieldType::ftString, 10}}, {}));
    // With no declared index, the manager still holds one index: the hidden logical order.
    ASSERT_EQ(indexes_.Count(), 1);
    TestRecord r(def_);
    std::vector<uint32_t> added;
    for (const char* text : {"c", "a", "b"}) added.push_back(Add(r.Str("Text", text)));
    // An empty name selects that hidden index.
    indexes_.SetCurrentIndexName("");
    ASSERT_NE(indexes_.CurrentIndex(), nullptr);
    EXPECT_EQ(indexes_.CurrentIndex()->Name(), "_LogicalRecNo");
    // Records come back in insertion order c, a, b, not sorted by Text. Walk passes true as the
    // second argument and reaches the hidden index, which the one-argument call below refuses.
    EXPECT_EQ(Walk("_LogicalRecNo"), added);
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.SetCurrentIndexName("_LogicalRecNo"); }, &detail), 8581);
    EXPECT_EQ(detail, "Attempting to access a hidden index");
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.SetCurrentIndexName("Nope"); }, &detail), 8581);
    EXPECT_EQ(detail, "Index not found Nope");
}

class IndexRangeTest : public IndexManagerTest {
  protected:
    void SetUp() override {
        Open(BuildTableDef("Grid",
                           {{"Row", TFieldType::ftInteger, 0}, {"Col", TFieldType::ftInteger, 0}},
                           {{"RowCol", "Row;Col", ixUnique}}));
        TestRecord r(def_);
        for (int row = 1; row <= 5; ++row)
            for (int col = 1; col <= 4; ++col) Add(r.Int("Row", row).Int("Col", col));
        // Name lookup ignores case; the index is declared as RowCol.
        index_ = indexes_.FindIndex("rowcol");
        ASSERT_NE(index_, nullptr);
    }
    static uint32_t At(int row, int col) {
        // Add numbers the cells row by row, four per row, so cell (2,3) is the 7th record, at
        // address 700.
        return 100u * static_cast<uint32_t>((row - 1) * 4 + col);
    }
    TKeyBuffer RowKey(int row) {
        TestRecord search(def_);
        search.Int("Row", row);
        // A key over Row only, which matches every column of that row.
        return index_->CreateTempKeyBuffer(search, 1);
    }
    TKeyBuffer CellKey(int row, int col) {
        TestRecord search(def_);
        search.Int("Row", row).Int("Col", col);
        return index_->CreateTempKeyBuffer(search, 2);
    }
    TIndexItem* index_ = nullptr;
};

TEST_F(IndexRangeTest, RangesLimitNavigationCountsAndPositions) {
    const TKeyBuffer start = RowKey(2), end = RowKey(3);
    // A partial start key and a partial end key each take in their whole row, so rows 2 and 3 give
    // 8 records.
    index_->SetRange(&start, &end);
    EXPECT_EQ(index_->GetRecordCount(), 8u);
    std::vector<uint32_t> seen;
    for (bool on = index_->First(); on; on = index_->NextKey())
        seen.push_back(index_->GetRecordAddress());
    EXPECT_EQ(seen.front(), At(2, 1));
    EXPECT_EQ(seen.back(), At(3, 4));
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_TRUE(index_->IsEOF());
    // Stepping past the last key leaves the cursor at EOF, and PriorKey from there lands on the
    // last record of the range.
    ASSERT_TRUE(index_->PriorKey());
    EXPECT_EQ(index_->GetRecordAddress(), At(3, 4));
    // Record numbers count from 1 within the range.
    EXPECT_EQ(index_->GetRecordNo(), 8u);
    ASSERT_TRUE(index_->SetRecordNo(3));
    EXPECT_EQ(index_->GetRecordAddress(), At(2, 3));
    // 9 is past the 8 records, so the call fails; the MoveBy result below shows the cursor stayed
    // at record 3.
    EXPECT_FALSE(index_->SetRecordNo(9));
    // MoveBy returns the steps actually taken. From record 3 only two steps back fit, and the
    // cursor ends at BOF.
    EXPECT_EQ(index_->MoveBy(-5), -2);
    EXPECT_TRUE(index_->IsBOF());

    // A range over a key that is not there is empty.
    const TKeyBuffer missing = RowKey(9);
    index_->SetRange(&missing, &missing);
    EXPECT_EQ(index_->GetRecordCount(), 0u);
    EXPECT_FALSE(index_->First());
    EXPECT_FALSE(index_->Last());

    // An end key whose second field is the range end takes every column of its row.
    TKeyBuffer row_end = RowKey(4);
    // Making field 2 of the row-4 key a range end lets it sort after every (4, col), so starting
    // from (4,3) the range holds (4,3) and (4,4).
    index_->SetRangeEndField(row_end, 1);
    const TKeyBuffer from = CellKey(4, 3);
    index_->SetRange(&from, &row_end);
    EXPECT_EQ(index_->GetRecordCount(), 2u);
    index_->CancelRange();
    // With no range, the count covers all 5 * 4 = 20 records.
    EXPECT_EQ(index_->GetRecordCount(), 20u);
}

TEST_F(IndexRangeTest, MatchingRecordsAndReadAheadLeaveTheCursorAlone) {
    // Puts the cursor on (1,2); the listing calls below must leave it there.
    ASSERT_TRUE(index_->FullIndexSearch(CellKey(1, 2), TKeySearchType::ksEQ));
    std::vector<uint32_t> out;
    const TKeyBuffer low = RowKey(2), high = RowKey(3);
    // Each bool says whether its bound is inclusive: row 2 included and row 3 excluded gives
    // exactly row 2. out is replaced on each call, not appended to.
    index_->ListMatchingRecords(&low, true, &high, false, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{At(2, 1), At(2, 2), At(2, 3), At(2, 4)}));
    index_->ListMatchingRecords(&low, false, &high, true, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{At(3, 1), At(3, 2), At(3, 3), At(3, 4)}));
    // A null low bound starts at the first key; up to row 2 exclusive, that is row 1's four cells.
    index_->ListMatchingRecords(nullptr, true, &low, false, out);
    EXPECT_EQ(out.size(), 4u);
    const TKeyBuffer cell = CellKey(5, 3);
    // A null high bound runs to the last key, which gives (5,3) and (5,4).
    index_->ListMatchingRecords(&cell, true, nullptr, true, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{At(5, 3), At(5, 4)}));
    EXPECT_EQ(index_->GetRecordAddress(), At(1, 2));

    // Lists the next 3 addresses after the cursor without moving it, crossing from row 1 into row
    // 2.
    index_->ListReadAheadRecords(3, true, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{At(1, 3), At(1, 4), At(2, 1)}));
    // Backwards, only (1,1) comes before the cursor, so fewer than the 5 requested come back.
    index_->ListReadAheadRecords(5, false, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{At(1, 1)}));
    EXPECT_EQ(index_->GetRecordAddress(), At(1, 2));
    EXPECT_TRUE(index_->NextKey());
    EXPECT_EQ(index_->GetRecordAddress(), At(1, 3));
}

TEST_F(IndexManagerTest, FailedChangesLeaveEveryIndexAsItWas) {
    Open(BuildTableDef(
        "T",
        {{"Code", TFieldType::ftInteger, 0},
         {"Name", TFieldType::ftString, 10},
         {"Tag", TFieldType::ftString, 10}},
        {{"Code", "Code", ixPrimary | ixUnique}, {"Name", "Name", ixUnique}, {"Tag", "Tag", 0}}));
    TestRecord r(def_);
    const uint32_t first = Add(r.Int("Code", 1).Str("Name", "one").Str("Tag", "x"));
    const uint32_t second = Add(r.Int("Code", 2).Str("Name", "two").Str("Tag", "y"));

    // Only the changed indexes are touched by an update.
    TestRecord renamed = records_[1];
    renamed.Str("Tag", "z");
    // The result holds index positions. Tag is the third declared index, at position 2; Code and
    // Name are left out because their values did not change.
    EXPECT_EQ(indexes_.ChangedIndexes(records_[1], renamed), std::vector<int>{2});

    // Another record's name: the Name index refuses it after Code was already switched, and
    // both are put back.
    TestRecord clash = records_[1];
    clash.Int("Code", 7).Str("Name", "one");
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.UpdateKeys(records_[1], clash, second); }, &detail), 8581);
    EXPECT_EQ(detail, "Unexpected key violation on update- Index Name");
    // Nothing is missing for the old record at its address, so every index has its old key back.
    EXPECT_EQ(indexes_.FindMissingKey(records_[1], second), std::nullopt);
    EXPECT_EQ(Walk("Code"), (std::vector<uint32_t>{first, second}));

    // An insert that a later index refuses takes its earlier keys out again.
    TestRecord dup(def_);
    dup.Int("Code", 9).Str("Name", "two").Str("Tag", "q").LogicalNo(77);
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.InsertKeys(dup, 7700); }, &detail), 8581);
    EXPECT_EQ(detail, "Failed to add key to Index Name");
    // Code 9 was put in before Name refused 'two', and it is gone again.
    EXPECT_EQ(Walk("Code"), (std::vector<uint32_t>{first, second}));

    // Keys that are not there.
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.UpdateKeys(dup, records_[0], 7700); }, &detail), 8581);
    EXPECT_EQ(detail, "Key not found in Index - Code");
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.DeleteKeys(dup, 7700); }, &detail), 8581);
    EXPECT_EQ(detail, "Failed to delete key from Index Code");

    // A good update moves the record in the changed index only.
    TestRecord moved = records_[0];
    moved.Int("Code", 5);
    // Code 1 becomes 5, so first now sorts after second (Code 2).
    indexes_.UpdateKeys(records_[0], moved, first);
    EXPECT_EQ(Walk("Code"), (std::vector<uint32_t>{second, first}));
    // DeleteKeys removes the record from every index, Name included.
    indexes_.DeleteKeys(moved, first);
    EXPECT_EQ(Walk("Name"), std::vector<uint32_t>{second});
}

TEST_F(IndexManagerTest, AddingDroppingAndEmptyingIndexes) {
    Open(BuildTableDef("T", {{"A", TFieldType::ftInteger, 0}, {"B", TFieldType::ftString, 8}},
                       {{"A", "A", ixUnique}}));
    TestRecord r(def_);
    Add(r.Int("A", 2).Str("B", "b"));
    Add(r.Int("A", 1).Str("B", "a"));

    // The table definition grows first. AddIndex then builds an empty index from its last entry,
    // and adding that same entry again fails.
    AddIndexToTableDef(def_, {"B", "B", 0});
    TIndexItem& added = indexes_.AddIndex(def_, def_.InternalIndexDefs.back());
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.AddIndex(def_, def_.InternalIndexDefs.back()); }), 8581);
    // The new index holds nothing until keys are put in by hand, using the addresses Add gave: 100
    // and 200.
    for (size_t i = 0; i < records_.size(); ++i)
        ASSERT_TRUE(added.InsertKey(added.CreateKeyBuffer(records_[i]), 100u * (i + 1)));
    // B sorts 'a' (address 200) before 'b' (address 100).
    EXPECT_EQ(Walk("B"), (std::vector<uint32_t>{200, 100}));
    // Field names match without regard to case.
    EXPECT_EQ(indexes_.FindIndexForFields("b"), &added);
    EXPECT_EQ(indexes_.FindIndexForFields("A"), indexes_.FindIndex("A"));
    // No index covers A and B together.
    EXPECT_EQ(indexes_.FindIndexForFields("A;B"), nullptr);
    EXPECT_EQ(indexes_.FindIndexForFields("B", true), nullptr);  // B's index is case-sensitive
    EXPECT_EQ(indexes_.FindIndexForFields("B", false), &added);
    // Emptying B by its lower-case name leaves A untouched.
    indexes_.EmptyIndex("b");
    EXPECT_EQ(Walk("B"), std::vector<uint32_t>{});
    EXPECT_EQ(Walk("A"), (std::vector<uint32_t>{200, 100}));
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.EmptyIndex("C"); }), 8581);

    // Rebuilding from the records gives the same order again; a duplicate stops it.
    size_t next = 0;
    // ReIndex pulls records through this callback until it returns false. next counts the records
    // fed, which yields addresses 100 and 200 as Add did.
    auto feed = [&](std::vector<uint8_t>& record, uint32_t& address) {
        if (next == records_.size()) return false;
        record = records_[next].Bytes();
        address = 100u * static_cast<uint32_t>(++next);
        return true;
    };
    // The rebuild starts from empty indexes.
    indexes_.EmptyIndexes();
    EXPECT_EQ(Walk("A"), std::vector<uint32_t>{});
    indexes_.ReIndex(feed);
    EXPECT_EQ(Walk("A"), (std::vector<uint32_t>{200, 100}));
    EXPECT_EQ(Walk("B"), (std::vector<uint32_t>{200, 100}));
    // A copy of the first record (A = 2) is fed a second time; next is reset so the feed starts
    // over.
    records_.push_back(records_[0]);
    next = 0;
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.ReIndex(feed); }, &detail), 8581);
    EXPECT_EQ(detail, "Failed to add key to Index A");

    indexes_.EmptyIndexes();
    EXPECT_EQ(Walk("A"), std::vector<uint32_t>{});
    // Dropping removes B from lookup, and dropping it a second time fails.
    indexes_.DropIndex("B");
    EXPECT_EQ(indexes_.FindIndex("B"), nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { indexes_.DropIndex("B"); }), 8581);
    std::vector<uint32_t> blocks;
    store_.ListBlocks(blocks);
    EXPECT_EQ(blocks.size(), 1u);  // the root of A
}

// Two datasets of one table: a cursor of one notices the changes made through the other.
TEST_F(IndexManagerTest, CursorsSeeChangesMadeThroughAnotherManagerOfTheTable) {
    Open(BuildTableDef("T", {{"N", TFieldType::ftInteger, 0}}, {{"N", "N", ixUnique}}));
    TestRecord r(def_);
    // 1000 records with N = 0, 2, ..., 1998, logical numbers 1..1000 and addresses 100..100000.
    for (int n = 0; n < 2000; n += 2) Add(r.Int("N", n));
    TIndexManager other;
    other.Open(def_, store_, slots_);
    TIndexItem& mine = *indexes_.FindIndex("N");
    TIndexItem& theirs = *other.FindIndex("N");
    // Record 500, counting from 1, is N = 998.
    ASSERT_TRUE(mine.SetRecordNo(500));  // N = 998
    const uint32_t here = mine.GetRecordAddress();
    // The other manager takes out the following entries and puts new ones in between.
    for (int n = 1000; n < 1400; n += 2) {
        TestRecord gone(def_);
        gone.Int("N", n).LogicalNo(static_cast<uint32_t>(n / 2 + 1));
        // N = n has logical number n / 2 + 1, so this deletes exactly the 200 entries N =
        // 1000..1398.
        other.DeleteKeys(gone, 100u * static_cast<uint32_t>(n / 2 + 1));
    }
    TestRecord fresh(def_);
    fresh.Int("N", 999).LogicalNo(5000);
    other.InsertKeys(fresh, 123456);
    EXPECT_EQ(mine.GetRecordAddress(), here);
    // mine keeps both its address and its record number, even though its neighbours changed
    // through other.
    EXPECT_EQ(mine.GetRecordNo(), 500u);
    ASSERT_TRUE(mine.NextKey());
    // The new N = 999 now follows 998.
    EXPECT_EQ(mine.GetRecordAddress(), 123456u);
    ASSERT_TRUE(mine.NextKey());
    // Next comes 1400, the first entry left after the deletions, at address 100 * 701.
    EXPECT_EQ(mine.GetRecordAddress(), 100u * (1400 / 2 + 1));
    // Of the 1000 entries, 200 were deleted and 1 was inserted, giving 801, seen through the other
    // manager's own cursor.
    EXPECT_EQ(theirs.GetRecordCount(), 1000u - 200u + 1u);
}

}  // namespace
}  // namespace pgh
