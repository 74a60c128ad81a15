// Joins: every join type, the hash join, driving from the smaller table, the range join on two
// indexed columns, WHERE conditions across tables, and the plan lines in the engine log.
#include <algorithm>

#include "engine/errors/db_logger.h"
#include "engine/exec/udb_base_hash.h"
#include "engine/tests/exec_fixture.h"

namespace pgh::testing {
namespace {

using FT = TFieldType;

// Cat 3 has no articles. Articles 13 (category 9) and 14 (null category) have no category, so each
// kind of outer join adds its own padded rows.
class ExecJoinTest : public ExecFixture {
  protected:
    void SetUp() override {
        auto& cat = db_.AddTable("Cat", {{"ID", FT::ftInteger}, {"Name", FT::ftString, 10}});
        auto& art = db_.AddTable("Art", {{"ID", FT::ftInteger}, {"UpCatID", FT::ftInteger}});
        cat.Insert({std::int64_t(1), std::string("one")});
        cat.Insert({std::int64_t(2), std::string("two")});
        cat.Insert({std::int64_t(3), std::string("empty")});
        art.Insert({std::int64_t(10), std::int64_t(1)});
        art.Insert({std::int64_t(11), std::int64_t(1)});
        art.Insert({std::int64_t(12), std::int64_t(2)});
        art.Insert({std::int64_t(13), std::int64_t(9)});
        art.Insert({std::int64_t(14), std::monostate{}});
        // The log is a shared instance; clearing it keeps earlier plan lines out of PlanLines.
        TDBLogger::Instance().Clear();
    }
    // "catID/artID" pairs, sorted.
    std::vector<std::string> Pairs(const std::string& sql) {
        std::vector<std::string> out;
        for (const TExecRow& row : Query(sql).Rows)
            out.push_back(Text(row[0]) + "/" + Text(row[1]));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Keeps only the join planner's lines, those containing TJoinAnalyser.
    static std::vector<std::string> PlanLines() {
        std::vector<std::string> out;
        for (const std::string& line : TDBLogger::Instance().Lines())
            if (line.find("TJoinAnalyser") != std::string::npos) out.push_back(line);
        return out;
    }
};

TEST_F(ExecJoinTest, EveryJoinType) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat join Art on Cat.ID = Art.UpCatID"),
              (V{"1/10", "1/11", "2/12"}));
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat left outer join Art on Cat.ID = Art.UpCatID"),
              (V{"1/10", "1/11", "2/12", "3/NULL"}));
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat right join Art on Cat.ID = Art.UpCatID"),
              (V{"1/10", "1/11", "2/12", "NULL/13", "NULL/14"}));
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat full outer join Art on Cat.ID = Art.UpCatID"),
              (V{"1/10", "1/11", "2/12", "3/NULL", "NULL/13", "NULL/14"}));
    // A union join pads each row of both tables once, giving 3 + 5 = 8 rows. The cross joins pair
    // all 3 × 5 = 15.
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat union join Art").size(), 8u);
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat cross join Art").size(), 15u);
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat, Art").size(), 15u);
    // A join condition that is no equality runs per pair.
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat join Art on Art.UpCatID > Cat.ID"),
              (V{"1/12", "1/13", "2/13", "3/13"}));
    // Equalities under OR still split into hash lookups.
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat join Art on Cat.ID = Art.UpCatID or "
                    "Cat.ID + 11 = Art.ID"),
              (V{"1/10", "1/11", "1/12", "2/12", "2/13", "3/14"}));
    // A condition on the null side of an outer join filters the joined rows.
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat left join Art on Cat.ID = Art.UpCatID "
                    "where Art.ID is null"),
              (V{"3/NULL"}));
}

TEST_F(ExecJoinTest, WhereConditionsAcrossTables) {
    using V = std::vector<std::string>;
    // The equality gives 1/10, 1/11 and 2/12. Name 'one' drops 2/12, and Art.ID > 10 drops 1/10.
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat, Art where Cat.ID = Art.UpCatID and "
                    "Cat.Name = 'one' and Art.ID > 10"),
              (V{"1/11"}));
    // OR across two tables: every pair in which either comparison holds.
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat, Art where Cat.ID = 3 or Art.ID = 10"),
              (V{"1/10", "2/10", "3/10", "3/11", "3/12", "3/13", "3/14"}));
    // A second comparison of two tables already joined filters the joined rows.
    EXPECT_EQ(Pairs("select Cat.ID, Art.ID from Cat join Art on Cat.ID = Art.UpCatID "
                    "where Art.ID - 9 = Cat.ID"),
              (V{"1/10"}));
    int code = 0;
    // An unknown table in FROM raises 10024.
    ErrorOf("select Cat.ID from Cat, Missing where Cat.ID = 1", &code);
    EXPECT_EQ(code, 10024);
}

// Big is named first, yet the plan takes Small, the table with fewer rows, as the outer table.
TEST_F(ExecJoinTest, InnerJoinDrivesFromTheSmallerTable) {
    auto& small = db_.AddTable("Small", {{"K", FT::ftInteger}});
    auto& big = db_.AddTable("Big", {{"K", FT::ftInteger}, {"V", FT::ftInteger}});
    for (int i = 0; i < 10; ++i) small.Insert({std::int64_t(i * 100)});
    // Small's keys 0, 100, ..., 900 each match one Big row, giving 10 rows.
    for (int i = 0; i < 1000; ++i) big.Insert({std::int64_t(i), std::int64_t(i % 7)});
    TDBLogger::Instance().Clear();
    TUdbResultSet r = Query("select Small.K, Big.V from Big inner join Small on Big.K = Small.K");
    EXPECT_EQ(r.Rows.size(), 10u);
    std::vector<std::string> lines = PlanLines();
    // The planner writes nine lines, and the checks below read them by position.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_NE(lines[0].find("Outer : Small"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Inner : Big"), std::string::npos) << lines[1];
    // Neither table has an index.
    EXPECT_NE(lines[2].find("Indexed : False"), std::string::npos);
    EXPECT_NE(lines[5].find("Outer Expr opt level : olNone"), std::string::npos);
}

TEST_F(ExecJoinTest, TwoIndexedJoinColumnsLimitTheInnerToTheOuterRange) {
    // Both join columns are indexed, so the inner read can be limited to the outer's key range.
    auto& a = db_.AddTable("A", {{"K", FT::ftInteger}});
    auto& b = db_.AddTable("B", {{"K", FT::ftInteger}});
    a.AddIndex(0);
    b.AddIndex(0);
    // A's keys are inserted out of order, yet the result lists them as 10, 20, 30.
    for (int i : {30, 10, 20}) a.Insert({std::int64_t(i)});
    for (int i = 0; i < 100; ++i) b.Insert({std::int64_t(i)});
    // Reset after the inserts so that only the join's reads are counted.
    b.ResetReadCount();
    TDBLogger::Instance().Clear();
    EXPECT_EQ(Column(Query("select A.K from A join B on A.K = B.K")),
              (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_EQ(b.ReadCount(), 21u);  // 10 to 30
    std::vector<std::string> lines = PlanLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_NE(lines[2].find("Indexed : True"), std::string::npos);
    EXPECT_NE(lines[3].find("Outer range on : K"), std::string::npos);
    // A full outer join keeps the inner rows outside the outer's range.
    EXPECT_EQ(Query("select A.K, B.K from A full outer join B on A.K = B.K").Rows.size(), 100u);
}

// Each byte is XORed in after the value so far is rotated left by two bits. For "ab" that gives
// (97 << 2) ^ 98 = 388 ^ 98 = 486.
TEST(UdbBaseHashTest, HashRotatesByTwoBitsAndSizesByRecordCount) {
    EXPECT_EQ(TUdbBaseHash::Hash(""), 0u);
    EXPECT_EQ(TUdbBaseHash::Hash("ab"), (97u << 2) ^ 98u);
    // Sixteen rotations by two bits bring a byte back to where it started.
    std::string key(17, '\0');
    key[0] = '\x81';
    EXPECT_EQ(TUdbBaseHash::Hash(key), 0x81u);
    // For 5 records the table reports 30 buckets and room for 15 entries.
    TUdbBaseHash hash(5);
    EXPECT_EQ(hash.BucketCount(), 30u);
    EXPECT_EQ(hash.Capacity(), 15u);
    hash.Add("k", 1);
    hash.Add("k", 2);
    // Find on "k" returns only the values added under "k", not the value added under "other".
    hash.Add("other", 3);
    std::vector<uint32_t> found;
    hash.Find("k", found);
    EXPECT_EQ(found, (std::vector<uint32_t>{2, 1}));  // newest first
}

}  // namespace
}  // namespace pgh::testing
