// INSERT, UPDATE, DELETE and schema statements over in-memory tables.
#include "engine/tests/exec_fixture.h"

namespace pgh::testing {
namespace {

using FT = TFieldType;

// Seeds two tables whose ID fields are counters. PghCategory gets three rows and PghArticle six,
// each inserted with a null ID so the table assigns it. The counters then give categories 1 to 3
// and articles 1 to 6, which the tests below rely on.
class ExecDmlTest : public ExecFixture {
  protected:
    void SetUp() override {
        auto& cat = db_.AddTable("PghCategory", {{"ID", FT::ftAutoInc},
                                                 {"Name", FT::ftString, 100},
                                                 {"ModifyTime", FT::ftDateTime},
                                                 {"UpCatID", FT::ftInteger},
                                                 {"OldParentID", FT::ftInteger}});
        // Indexes field 0, the ID, of the table.
        cat.AddIndex(0, true);
        auto& art = db_.AddTable(
            "PghArticle",
            {{"ID", FT::ftAutoInc}, {"Name", FT::ftString, 100}, {"UpCatID", FT::ftInteger}});
        art.AddIndex(0, true);
        // Categories a, b and c get UpCatID 0, 1, 1 and OldParentID 7, 8, 9; ModifyTime stays
        // null.
        for (auto [name, up, old] : {std::tuple{"a", 0, 7}, {"b", 1, 8}, {"c", 1, 9}})
            cat.Insert({std::monostate{}, std::string(name), std::monostate{}, std::int64_t(up),
                        std::int64_t(old)});
        // UpCatID 5 and 6 name no category, so three of these six articles are orphans.
        for (int up : {1, 2, 5, 3, 6, 5})
            art.Insert({std::monostate{}, std::string("x"), std::int64_t(up)});
    }
};

TEST_F(ExecDmlTest, UpdateAssignsAFieldFromAFieldAndReadsTheDateText) {
    // Only b and c have UpCatID 1, so two rows change and take OldParentID 8 and 9 while a keeps
    // 0.
    EXPECT_EQ(Exec("update PghCategory set UpCatID=OldParentID, ModifyTime='2024-5-6 7:08:09'  "
                   "where UpCatID=1"),
              2);
    TUdbResultSet r = Query("select ID, UpCatID, ModifyTime from PghCategory order by ID");
    EXPECT_EQ(Column(r, 1), (std::vector<std::string>{"0", "8", "9"}));
    // Row a was not touched, so its ModifyTime is still null.
    EXPECT_EQ(Text(r.Rows[0][2]), "NULL");
    ASSERT_TRUE(std::holds_alternative<double>(r.Rows[1][2]));
    // 2024-05-06 is day 45418; 7:08:09 is 25689 seconds.
    EXPECT_NEAR(std::get<double>(r.Rows[1][2]), 45418 + 25689.0 / 86400, 1e-9);
    // A condition that matches nothing returns a count of 0, not an error.
    EXPECT_EQ(Exec("update PghCategory set Name = 'n' where UpCatID = 77"), 0);
}

TEST_F(ExecDmlTest, NotInSubqueryDeleteListsOnceAndCountsRows) {
    TMemoryExecTable& cat = *db_.Find("PghCategory");
    // Zeroes the counter so that only the reads made by this delete are counted.
    cat.ResetReadCount();
    // The lower-case names still find the tables. The articles with UpCatID 5, 6 and 5 fall
    // outside the category IDs 1, 2 and 3.
    EXPECT_EQ(Exec("delete from pgharticle where upcatid not in (select id from pghcategory)"), 3);
    // Three reads is one per category row; building the list again for each of the six articles
    // would read it 18 times.
    EXPECT_EQ(cat.ReadCount(), 3u);  // the category list is built once
    EXPECT_EQ(Column(Query("select ID, UpCatID from PghArticle order by ID"), 1),
              (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ExecDmlTest, ChangeStatementsSeeTheTableAsItWas) {
    // Every record is compared with the maximum before the first deletion.
    EXPECT_EQ(Exec("delete from PghArticle where UpCatID < (select max(UpCatID) from PghArticle)"),
              5);
    // One row, with UpCatID 6, is left; the expression reads its old value and stores 7.
    EXPECT_EQ(Exec("update PghArticle set UpCatID = UpCatID + 1"), 1);
    EXPECT_EQ(Column(Query("select UpCatID from PghArticle")), std::vector<std::string>{"7"});
}

TEST_F(ExecDmlTest, InsertValuesAndSelect) {
    // The ID is left out, so the counter gives 4.
    EXPECT_EQ(Exec("insert into PghCategory (Name, UpCatID) values ('d', 2)"), 1);
    // Copies b and c, which have UpCatID 1; the new d has UpCatID 2 and is not copied. The two new
    // articles take IDs 7 and 8.
    EXPECT_EQ(Exec("insert into PghArticle (Name, UpCatID) select Name, UpCatID from PghCategory "
                   "where UpCatID = 1"),
              2);
    TUdbResultSet r = Query("select ID, Name, UpCatID from PghCategory where Name = 'd'");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(Text(r.Rows[0][0]), "4");  // the counter assigns the key
    EXPECT_EQ(Column(Query("select ID from PghArticle where ID > 6")),
              (std::vector<std::string>{"7", "8"}));
    // ident_current gives the article counter's last value, 8. The WHERE keeps a single category
    // row, so one value comes back.
    EXPECT_EQ(Column(Query("select ident_current(PghArticle) from PghCategory where ID = 1")),
              std::vector<std::string>{"8"});
    int code = 0;
    // Month 13 and day 40 make the date text unreadable, which raises 10059.
    ErrorOf("insert into PghCategory (ModifyTime) values ('2024-13-40')", &code);
    EXPECT_EQ(code, 10059);
}

TEST_F(ExecDmlTest, SchemaStatements) {
    // Creating a table changes no rows, so the count is 0.
    EXPECT_EQ(Exec("create table Fresh (A integer, B varchar(10), primary key (A))"), 0);
    EXPECT_EQ(Exec("insert into Fresh values (1, 'x')"), 1);
    int code = 0;
    // A second row with key 1 breaks the primary key and raises 9729.
    ErrorOf("insert into Fresh values (1, 'y')", &code);
    EXPECT_EQ(code, 9729);
    Exec("alter table Fresh add C integer, drop B");
    // B is dropped and C is added, so C follows A.
    EXPECT_EQ(Query("select * from Fresh").ColumnNames, (std::vector<std::string>{"A", "C"}));
    // These index and table statements are checked only by raising no error, since an uncaught one
    // would fail the test.
    Exec("create index ByC on Fresh (C)");
    Exec("drop index Fresh ByC");
    Exec("drop table Fresh");
    code = 0;
    ErrorOf("select * from Fresh", &code);
    EXPECT_EQ(code, 10024);  // the table is gone: "No such table", as for any other query
}

}  // namespace
}  // namespace pgh::testing
