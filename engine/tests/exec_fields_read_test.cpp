// A query reads only the fields its clauses and its subqueries name; the ones it leaves out are
// null in the rows it loads (the in-memory tables leave them null as the file's tables do), so
// any clause whose fields were missed gives a wrong answer here.
#include <set>

#include "engine/tests/exec_fixture.h"

namespace pgh::testing {
namespace {

using FT = TFieldType;

// Forwards to a table and remembers which fields were asked for.
class TRecordingTable : public IExecTable {
  public:
    // Holds a reference, so the wrapped table must outlive the wrapper; here the database owns
    // both.
    explicit TRecordingTable(IExecTable& table) : table_(table) {}
    const std::string& Name() const override { return table_.Name(); }
    const std::vector<TFieldDef>& Fields() const override { return table_.Fields(); }
    std::vector<uint32_t> Addresses() override { return table_.Addresses(); }
    uint32_t RecordCount() override { return table_.RecordCount(); }
    // A whole-row read counts every field as asked for.
    bool ReadRow(uint32_t address, TExecRow& row, uint32_t* change_count) override {
        for (std::size_t f = 0; f < Fields().size(); ++f) Asked.insert(int(f));
        return table_.ReadRow(address, row, change_count);
    }
    // Only the fields flagged in wanted are recorded; the flags are indexed by field position.
    bool ReadFields(uint32_t address, const std::vector<bool>& wanted, TExecRow& row,
                    uint32_t* change_count) override {
        for (std::size_t f = 0; f < wanted.size(); ++f)
            if (wanted[f]) Asked.insert(int(f));
        return table_.ReadFields(address, wanted, row, change_count);
    }
    bool HasIndexOn(int field) override { return table_.HasIndexOn(field); }
    // Index lookups and index order pass through unrecorded, so they add nothing to Asked.
    std::optional<std::vector<uint32_t>> IndexRange(int field, const TExecKeyBound* low,
                                                    const TExecKeyBound* high,
                                                    bool* includes_nulls,
                                                    std::size_t limit) override {
        return table_.IndexRange(field, low, high, includes_nulls, limit);
    }
    std::vector<uint32_t> IndexOrder(int field) override { return table_.IndexOrder(field); }
    // Writes pass straight through; only reads are recorded.
    uint32_t Insert(const TExecRow& row) override { return table_.Insert(row); }
    void Update(uint32_t address, const TExecRow& row) override { table_.Update(address, row); }
    void Delete(uint32_t address) override { table_.Delete(address); }
    uint32_t AutoIncValue() override { return table_.AutoIncValue(); }

    // Holds the positions of fields read since it was last cleared. It grows across statements, so
    // tests clear it before the statement they check.
    std::set<int> Asked;

  private:
    IExecTable& table_;
};

// Hands the executor recording wrappers in place of the in-memory tables, so every read a query
// makes is seen.
class TRecordingDatabase : public TMemoryExecDatabase {
  public:
    // Each table gets one wrapper, made on first open and reused afterwards, so Asked collects the
    // reads of every open. A name with no table gives nullptr.
    IExecTable* OpenTable(const std::string& name) override {
        TMemoryExecTable* table = Find(name);
        if (!table) return nullptr;
        auto& wrapper = wrappers_[table];
        if (!wrapper) wrapper = std::make_unique<TRecordingTable>(*table);
        return wrapper.get();
    }
    // Opens the table first so that its wrapper exists before the lookup.
    TRecordingTable& Recorder(const std::string& name) {
        OpenTable(name);
        return *wrappers_.at(Find(name));
    }

  private:
    // Keyed by the wrapped table, which is what Find returns.
    std::map<TMemoryExecTable*, std::unique_ptr<TRecordingTable>> wrappers_;
};

// Needs the recording database as db_, so it builds its own executor and borrows only
// ExecFixture's static Column.
class ExecFieldsReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Field positions are ID 0, Code 1, Name 2, Weight 3 and Data 4, which is how Asked
        // reports them.
        auto& a = db_.AddTable("A", {{"ID", FT::ftInteger},
                                     {"Code", FT::ftString, 5},
                                     {"Name", FT::ftString, 10},
                                     {"Weight", FT::ftInteger},
                                     {"Data", FT::ftBlob}});
        a.AddIndex(0, true);
        a.Insert({std::int64_t(1), std::string("x"), std::string("one"), std::int64_t(3),
                  std::string("blob1")});
        a.Insert({std::int64_t(2), std::string("y"), std::string("two"), std::int64_t(8),
                  std::string("blob2")});
        a.Insert({std::int64_t(3), std::string("x"), std::string("three"), std::int64_t(9),
                  std::string("blob3")});
        // Owner x matches A rows 1 and 3, and z matches none. C's y matches A row 2.
        auto& b = db_.AddTable(
            "B", {{"ID", FT::ftInteger}, {"Owner", FT::ftString, 5}, {"Size", FT::ftInteger}});
        b.Insert({std::int64_t(10), std::string("x"), std::int64_t(1)});
        b.Insert({std::int64_t(11), std::string("z"), std::int64_t(2)});
        auto& c = db_.AddTable("C", {{"Mark", FT::ftString, 5}});
        c.Insert({std::string("y")});
    }
    std::vector<std::string> Column(const std::string& sql) {
        TUdbParserEngine parser(&db_);
        return ExecFixture::Column(exec_.Open(parser.ParseStatement(sql)));
    }
    int Exec(const std::string& sql) {
        TUdbParserEngine parser(&db_);
        return exec_.Execute(parser.ParseStatement(sql));
    }

    TRecordingDatabase db_;
    // Declared after db_, so db_ is constructed first and the executor can bind to it.
    TUdbQueryExecutor exec_{db_};
};

// The expected lists, worked from the data: the scalar subquery gives max Size 1 for code x and
// null for y. HAVING keeps x (9) but not y (8). The left join matches only row 3, since row 1
// weighs 3 and row 2 has no owner. Weight > Size * 5 holds for weights 8 and 9 against Size 1
// only.
TEST_F(ExecFieldsReadTest, EveryClauseSeesTheFieldsItNames) {
    struct TCase {
        const char* Sql;
        std::vector<std::string> Expected;
    };
    // In the two-level case, only A row 2 has the Code y that C holds, and its own ID is in A2.
    const TCase cases[] = {
        // a correlated subquery names a column the outer query does not select
        {"select ID from A where exists (select * from B where B.Owner = A.Code) order by 1",
         {"1", "3"}},
        // two levels down
        {"select ID from A where ID in (select A2.ID from A A2 where exists "
         "(select * from C where C.Mark = A.Code))",
         {"2"}},
        // a scalar subquery in the select list
        {"select (select max(Size) from B where B.Owner = A.Code), ID from A order by 2",
         {"1", "NULL", "1"}},
        // grouping with HAVING
        {"select Code, max(Weight) from A group by Code having max(Weight) > 8 order by 1",
         {"'x'"}},
        // the join condition's columns
        {"select B.ID from A join B on A.Code = B.Owner order by 1", {"10", "10"}},
        {"select B.ID, A.ID from A left join B on A.Code = B.Owner and A.Weight > 5 order by 2",
         {"NULL", "NULL", "10"}},
        // a comparison of two tables' columns in WHERE
        {"select A.Name, A.ID from A, B where A.Weight > B.Size * 5 order by 2",
         {"'two'", "'three'"}},
        // each query of a UNION
        {"select Name from A where Weight < 5 union select Owner from B where Size > 1",
         {"'one'", "'z'"}},
        // DISTINCT and grouping keys
        {"select distinct Code from A where Name <> 'two'", {"'x'"}},
        {"select Code, count(*) from A group by Code order by 2", {"'y'", "'x'"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(Column(c.Sql), c.Expected) << c.Sql;
}

// Code is read for the WHERE and Name for the select list; ID, Weight and the blob are left out.
TEST_F(ExecFieldsReadTest, LeavesOutTheFieldsNoClauseNames) {
    TRecordingTable& a = db_.Recorder("A");
    EXPECT_EQ(Column("select Name from A where Code = 'y'"), std::vector<std::string>{"'two'"});
    EXPECT_EQ(a.Asked, (std::set<int>{1, 2})) << "the blob is not read";

    // An update finds its records by the condition's fields alone, and rewrites whole rows.
    a.Asked.clear();
    // Two rows have Code x.
    EXPECT_EQ(Exec("update A set Weight = 0 where Code = 'x'"), 2);
    // The update did not name Data, yet it still holds the blobs, so the rewrite carried along the
    // fields it did not change.
    EXPECT_EQ(Column("select Data, ID from A where Weight = 0 order by 2"),
              (std::vector<std::string>{"'blob1'", "'blob3'"}))
        << "the fields the update did not name keep their values";
    a.Asked.clear();
    EXPECT_EQ(Exec("delete from A where Weight = 0"), 2);
    // The delete reads only Weight, at position 3, for its condition.
    EXPECT_EQ(a.Asked, std::set<int>{3});
}

}  // namespace
}  // namespace pgh::testing
