// SELECT results: grouping and aggregates, HAVING, DISTINCT, UNION, ORDER BY, MaxRecords, live
// results, and the records the index narrowing lets a query read.
#include "engine/errors/db_logger.h"
#include "engine/tests/exec_fixture.h"

namespace pgh::testing {
namespace {

using FT = TFieldType;
using Level = TUdbFilterOptimisationLevel;

class ExecSelectTest : public ExecFixture {
  protected:
    void SetUp() override {
        // ID is left empty on insert, and the tests below rely on it coming out equal to i; for
        // example, ID 6 has name 'c' (6 % 4 = 2). Grp is i % 3, Name is a..d by i % 4 with row 5
        // null, and Price is i * 1.5 with row 7 null.
        items_ = &db_.AddTable("Items", {{"ID", FT::ftAutoInc},
                                         {"Grp", FT::ftInteger},
                                         {"Name", FT::ftString, 20},
                                         {"Price", FT::ftFloat},
                                         {"Note", FT::ftMemo}});
        // A unique index on field 0, ID. Grp, Name and Price have no index, which is why only
        // conditions on ID can narrow reads in IndexesNarrowWhatIsRead.
        items_->AddIndex(0, true);
        // 11 rows: groups 0..2, one null name, one null price.
        for (int i = 1; i <= 11; ++i)
            items_->Insert(
                {std::monostate{}, std::int64_t(i % 3),
                 i == 5 ? TUdbSQLValue{} : TUdbSQLValue{std::string(1, char('a' + i % 4))},
                 i == 7 ? TUdbSQLValue{} : TUdbSQLValue{double(i) * 1.5}, std::string("note")});
        // Zeroed after the inserts, so ReadCount in each test counts only the records its queries
        // read.
        items_->ResetReadCount();
    }
    TMemoryExecTable* items_ = nullptr;
};

TEST_F(ExecSelectTest, GroupsWithAggregatesAndHaving) {
    TUdbResultSet r = Query(
        "select Grp, count(*), count(Price), sum(ID), min(Name), max(Price), "
        "count(distinct Name) from Items group by Grp order by Grp");
    // Groups come back in Grp order 0, 1, 2, so Rows[1] is group 1.
    ASSERT_EQ(r.Rows.size(), 3u);
    // Grp 1: IDs 1 4 7 10, names b a d c, the price of 7 null.
    EXPECT_EQ(Text(r.Rows[1][1]), "4");
    // count(Price) skips the null price of ID 7 and gives 3, while count(*) gives 4.
    EXPECT_EQ(Text(r.Rows[1][2]), "3");
    // 1 + 4 + 7 + 10 = 22.
    EXPECT_EQ(Text(r.Rows[1][3]), "22");
    EXPECT_EQ(Text(r.Rows[1][4]), "'a'");
    // max skips the null price: 10 * 1.5 = 15.
    EXPECT_EQ(Text(r.Rows[1][5]), "15");
    EXPECT_EQ(Text(r.Rows[1][6]), "4");
    // Group 0 holds only IDs 3, 6 and 9, so it is the one group with fewer than four rows.
    EXPECT_EQ(Column(Query("select Grp, count(*) from Items group by Grp having count(*) < 4")),
              std::vector<std::string>{"0"});
    // HAVING can test the grouping column itself, and order by 1 refers to the first result
    // column.
    EXPECT_EQ(Column(Query("select Grp from Items group by Grp having Grp >= 1 order by 1 desc")),
              (std::vector<std::string>{"2", "1"}));
    // Without GROUP BY: one row, also over no rows.
    TUdbResultSet none = Query("select count(*), sum(Price), avg(Price) from Items where ID > 99");
    ASSERT_EQ(none.Rows.size(), 1u);
    EXPECT_EQ(Text(none.Rows[0][0]), "0");
    // sum over no rows is NULL, while count over no rows is 0.
    EXPECT_EQ(Text(none.Rows[0][1]), "NULL");
    // The IDs 1..11 add up to 66, and 66 / 11 = 6.
    EXPECT_EQ(Column(Query("select avg(ID) from Items")), std::vector<std::string>{"6"});
}

TEST_F(ExecSelectTest, DistinctUnionAndOrder) {
    // The null name of row 5 sorts before every string and keeps one row; the other ten names fold
    // to a..d.
    EXPECT_EQ(Column(Query("select distinct Name from Items order by Name")),
              (std::vector<std::string>{"NULL", "'a'", "'b'", "'c'", "'d'"}));
    // The Grp values of IDs 1..3 are {1, 2, 0}, the same set the whole table gives, so UNION
    // leaves 3 rows; UNION ALL keeps 3 + 11 = 14.
    EXPECT_EQ(Query("select Grp from Items where ID < 4 union select Grp from Items").Rows.size(),
              3u);
    EXPECT_EQ(
        Query("select Grp from Items where ID < 4 union all select Grp from Items").Rows.size(),
        14u);
    // IDs {1, 2} and ID + 1 {2, 3} merge to three values, and ORDER BY sorts the union as a whole.
    EXPECT_EQ(Column(Query("select ID from Items where ID < 3 union select ID + 1 from Items "
                           "where ID < 3 order by 1 desc")),
              (std::vector<std::string>{"3", "2", "1"}));
    // Group 1 prices are 1.5, 6, null and 15 for IDs 1, 4, 7 and 10. Descending order puts 15
    // first and the null price last.
    EXPECT_EQ(Column(Query("select ID, Price from Items where Grp = 1 order by Price desc, ID"), 0),
              (std::vector<std::string>{"10", "4", "1", "7"}));
}

TEST_F(ExecSelectTest, OrderByAColumnNumberOutsideTheResultFails) {
    EXPECT_NE(
        ErrorOf("select ID from Items order by 2").find("Order by column number is out of range"),
        std::string::npos);
}

TEST_F(ExecSelectTest, MaxRecordsLimitsRowsAndFailsGroupedQueries) {
    TExecOptions options;
    options.MaxRecords = 10;
    // MaxRecords cuts a plain select off at 10 of the 11 rows instead of failing.
    EXPECT_EQ(Query("select ID from Items", options).Rows.size(), 10u);
    int code = 0;
    // A grouped query fails instead, even though its result would hold only three groups.
    EXPECT_EQ(ErrorOf("select Grp, count(*) from Items group by Grp", &code, options),
              "Result set limit of 10 has been exceeded");
    EXPECT_EQ(code, 9645);
}

TEST_F(ExecSelectTest, CountOfAWholeTableComesFromTheRecordCount) {
    EXPECT_EQ(Column(Query("select count(*) from Items")), std::vector<std::string>{"11"});
    // An unfiltered count(*) reads no record at all.
    EXPECT_EQ(items_->ReadCount(), 0u);
    // With a WHERE clause the rows are read, and IDs 1, 4, 7 and 10 give the count of 4.
    EXPECT_EQ(Column(Query("select count(*) from Items where Grp = 1")),
              std::vector<std::string>{"4"});
}

TEST_F(ExecSelectTest, DistinctOverAMemoFailsBeforeReadingAnyRow) {
    // The error names the column after the dash.
    EXPECT_EQ(ErrorOf("select distinct Note from Items"),
              "The column is not a valid data type for DISTINCT queries - Note");
    EXPECT_EQ(items_->ReadCount(), 0u);
}

TEST_F(ExecSelectTest, IndexesNarrowWhatIsRead) {
    EXPECT_EQ(Column(Query("select Name from Items where ID = 6")),
              std::vector<std::string>{"'c'"});
    // The unique ID index finds the single record, so there is one read at the full optimisation
    // level.
    EXPECT_EQ(items_->ReadCount(), 1u);
    EXPECT_EQ(exec_.LastLevels().at("Items"), Level::olFull);

    items_->ResetReadCount();
    EXPECT_EQ(Column(Query("select ID from Items where ID between 3 and 6 and Name like 'c%'")),
              (std::vector<std::string>{"6"}));
    // BETWEEN narrows the reads to IDs 3..6, four in all. LIKE on the unindexed Name is then
    // tested on each of them, so the level is only partial. Of the names d, a, null and c, only ID
    // 6 matches.
    EXPECT_EQ(items_->ReadCount(), 4u);
    EXPECT_EQ(exec_.LastLevels().at("Items"), Level::olPartial);

    items_->ResetReadCount();
    EXPECT_EQ(Query("select ID from Items where ID < 3 or ID in (9, 10.5, 11)").Rows.size(), 4u);
    EXPECT_EQ(items_->ReadCount(), 4u);
    // Both OR branches are on ID, so only IDs 1, 2, 9 and 11 are read; 10.5 equals no ID.
    EXPECT_EQ(exec_.LastLevels().at("Items"), Level::olFull);

    items_->ResetReadCount();
    EXPECT_EQ(Query("select ID from Items where ID < 3 or Grp = 0").Rows.size(), 5u);
    // Grp has no index, so the whole table is read. IDs 1 and 2 plus Grp 0's IDs 3, 6 and 9 give 5
    // rows.
    EXPECT_EQ(items_->ReadCount(), 11u);
    EXPECT_EQ(exec_.LastLevels().at("Items"), Level::olNone);
}

// A condition that many records meet (a name most pages share) is not walked in full when
// another condition of the conjunction already narrows to a few records; the answer is the same.
TEST_F(ExecSelectTest, ACommonValueBesideANarrowOneIsNotListedInFull) {
    // ID (field 0) gets a unique index and Name (field 1) a plain one, so every condition in the
    // cases below can use an index.
    TMemoryExecTable& pages = db_.AddTable("Pages", {{"ID", FT::ftInteger}, {"Name", FT::ftString, 20}});
    pages.AddIndex(0, true);
    pages.AddIndex(1);
    for (int i = 1; i <= 3000; ++i)
        pages.Insert({std::int64_t(i), std::string(i % 1000 == 0 ? "rare" : "common")});
    struct Case {
        const char* where;
        std::size_t rows;
        bool listed_in_full;  // every matching key of both conditions
    } cases[] = {
        {"Name = 'common' and ID = 1500", 1, false},
        {"ID = 1500 and Name = 'common'", 1, false},
        {"Name = 'common' and ID between 10 and 20", 11, false},
        {"Name = 'rare' and ID > 5", 3, false},
        {"Name = 'common' and ID > 5", 2992, true},  // neither narrows: both are listed
        {"(Name = 'common' and ID = 7) or ID = 9", 2, false},
    };
    for (const Case& c : cases) {
        // ListedCount only grows, so each case measures the difference across its own query.
        const uint64_t before = pages.ListedCount();
        EXPECT_EQ(Query(std::string("select ID from Pages where ") + c.where).Rows.size(), c.rows)
            << c.where;
        const uint64_t listed = pages.ListedCount() - before;
        // The full case lists about 2997 common names plus 2995 IDs above 5, about 6000 keys. Its
        // 2992 rows are IDs 6..3000 less the three rare ones.
        if (c.listed_in_full)
            EXPECT_GT(listed, 5000u) << c.where;
        else
            EXPECT_LT(listed, 1000u) << c.where;
    }
}

TEST_F(ExecSelectTest, LiveResultsWriteBackToTheirRecords) {
    TExecOptions options;
    options.RequestLive = true;
    // ID + 0 is an expression, yet the result is still live, with one record address per row.
    TUdbResultSet r = Query("select Name, ID + 0 from Items where ID = 2", options);
    ASSERT_TRUE(r.Live);
    ASSERT_EQ(r.RecAddr.size(), 1u);
    exec_.PostLiveRow(r, 0, {std::string("zz"), std::int64_t(99)});
    // The row is still found by ID = 2 with its new name, so the 99 posted for the expression
    // column did not change ID.
    EXPECT_EQ(Column(Query("select Name, ID from Items where ID = 2")),
              std::vector<std::string>{"'zz'"});
    // DISTINCT and aggregate results come back not live even though RequestLive is set.
    EXPECT_FALSE(Query("select distinct Grp from Items", options).Live);
    EXPECT_FALSE(Query("select count(*) from Items", options).Live);
    // Deleting through the live row removes record 2 from the table.
    exec_.DeleteLiveRow(r, 0);
    EXPECT_TRUE(Query("select ID from Items where ID = 2").Rows.empty());
}

}  // namespace
}  // namespace pgh::testing
