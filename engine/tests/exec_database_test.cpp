// Statements over the tables of a database file, through the records layer's open tables.
#include <gtest/gtest.h>

#include "engine/errors/db_logger.h"
#include "engine/exec/open_table_adapter.h"
#include "engine/exec/query_executor.h"
#include "engine/sql/parser_engine.h"
#include "engine/tests/exec_fixture.h"
#include "engine/tests/records_fixture.h"

namespace pgh::testing {
namespace {

// Runs statements on the same two tables that SetUp fills: categories 1, 2 and 3 with UpCatID 0,
// 1, 1 and OldParentID 7, 8, 9, and articles 1 to 6 with UpCatID 1, 2, 5, 3, 6, 5.
class ExecDatabaseTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        Open();
        Exec(
            "create table PghCategory (ID autoinc, Name varchar(100), ModifyTime timestamp, "
            "UpCatID integer, OldParentID integer, primary key (ID))");
        Exec(
            "create table PghArticle (ID autoinc, Name varchar(100), UpCatID integer, "
            "Body blob, primary key (ID))");
        Exec("insert into PghCategory (Name, UpCatID, OldParentID) values ('a', 0, 7)");
        Exec("insert into PghCategory (Name, UpCatID, OldParentID) values ('b', 1, 8)");
        Exec("insert into PghCategory (Name, UpCatID, OldParentID) values ('c', 1, 9)");
        for (int up : {1, 2, 5, 3, 6, 5})
            Exec("insert into PghArticle (Name, UpCatID, Body) values ('x" + std::to_string(up) +
                 "', " + std::to_string(up) + ", 'body text')");
    }
    void Open() {
        // The executor and the exec database are built over the connection, so they are dropped
        // first, before connection_ is replaced by a fresh Connect().
        exec_.reset();
        db_.reset();
        connection_ = Connect();
        db_ = std::make_unique<TConnectionExecDatabase>(*connection_);
        exec_ = std::make_unique<TUdbQueryExecutor>(*db_);
    }
    int Exec(const std::string& sql) {
        TUdbParserEngine parser(db_.get());
        // Each statement gets a new parser, built over the current db_, so parsing sees tables
        // created by earlier statements.
        return exec_->Execute(parser.ParseStatement(sql));
    }
    TUdbResultSet Query(const std::string& sql) {
        TUdbParserEngine parser(db_.get());
        return exec_->Open(parser.ParseStatement(sql));
    }
    std::vector<std::string> Column(const std::string& sql, std::size_t column = 0) {
        return ExecFixture::Column(Query(sql), column);
    }

    std::unique_ptr<TDatabaseConnection> connection_;
    std::unique_ptr<TConnectionExecDatabase> db_;
    std::unique_ptr<TUdbQueryExecutor> exec_;
};

TEST_F(ExecDatabaseTest, RowsSurviveReopeningTheFile) {
    // Reopening drops everything held in memory, so the rows below can only come from the file.
    Open();
    EXPECT_EQ(Column("select ID, Name from PghCategory order by ID", 1),
              (std::vector<std::string>{"'a'", "'b'", "'c'"}));
    EXPECT_EQ(Column("select Body from PghArticle where ID = 2"),
              std::vector<std::string>{"'body text'"});
    EXPECT_EQ(Column("select count(*) from PghArticle"), std::vector<std::string>{"6"});
}

TEST_F(ExecDatabaseTest, AnEqualityOnThePrimaryKeyReadsOneRecord) {
    // Keeping the tables open lets OpenedTable report how many records the statement read.
    db_->KeepTablesOpen(true);
    // ID 4 is the fourth article, inserted with UpCatID 3, so its name is x3, and the full
    // optimisation reads only that one record.
    EXPECT_EQ(Column("select Name from PghArticle where ID = 4"), std::vector<std::string>{"'x3'"});
    EXPECT_EQ(exec_->LastLevels().at("PghArticle"), TUdbFilterOptimisationLevel::olFull);
    EXPECT_EQ(db_->OpenedTable("PghArticle")->ReadCount(), 1u);
    // A range without a low end also lists the null keys: its candidates are checked.
    EXPECT_EQ(Column("select ID from PghArticle where ID < 3 and Name like 'x%'"),
              (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(exec_->LastLevels().at("PghArticle"), TUdbFilterOptimisationLevel::olPartial);
    EXPECT_EQ(db_->OpenedTable("PghArticle")->ReadCount(), 3u);
    db_->KeepTablesOpen(false);
    db_->CloseTables();
}

TEST_F(ExecDatabaseTest, UpdateAndNotInDeleteOnTheFile) {
    // Categories 2 and 3 have UpCatID 1, so two rows change, to their OldParentID values 8 and 9.
    EXPECT_EQ(Exec("update PghCategory set UpCatID=OldParentID, ModifyTime='2024-5-6 7:08:09'  "
                   "where UpCatID=1"),
              2);
    // With category IDs 1 to 3, the articles with UpCatID 5, 6 and 5 go, which is three rows.
    EXPECT_EQ(Exec("delete from pgharticle where upcatid not in (select id from pghcategory)"), 3);
    Open();
    EXPECT_EQ(Column("select ID, UpCatID from PghCategory order by ID", 1),
              (std::vector<std::string>{"0", "8", "9"}));
    TUdbResultSet r = Query("select ModifyTime from PghCategory where ID = 2");
    ASSERT_EQ(r.Rows.size(), 1u);
    // 7:08:09 is 7*3600 + 8*60 + 9 = 25689 seconds, and divided by 86400 it gives the time part of
    // the day value; 45418 is the date part.
    EXPECT_NEAR(std::get<double>(r.Rows[0][0]), 45418 + 25689.0 / 86400, 1e-6);
    // The articles left are 1, 2 and 4, whose UpCatID values are 1, 2 and 3.
    EXPECT_EQ(Column("select ID, UpCatID from PghArticle order by ID", 1),
              (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ExecDatabaseTest, AFailingStatementLeavesNoPartialChanges) {
    // A primary key on K, so two records cannot both take the value 5.
    Exec("create table Keys (K integer, primary key (K))");
    Exec("insert into Keys values (1)");
    Exec("insert into Keys values (3)");
    // The second record would take the first one's key: nothing of the update stays.
    EXPECT_THROW(Exec("update Keys set K = 5"), EUdbDatabaseError);
    Open();
    EXPECT_EQ(Column("select K from Keys order by 1"), (std::vector<std::string>{"1", "3"}));
}

TEST_F(ExecDatabaseTest, SchemaStatementsAreRefusedInsideATransaction) {
    // The transaction is started on the connection itself, not through a statement.
    connection_->StartTransaction();
    try {
        Exec("create table Later (A integer)");
        ADD_FAILURE() << "created inside a transaction";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10122);
    }
    // A change statement joins the caller's transaction and goes with its rollback.
    EXPECT_EQ(Exec("delete from PghArticle"), 6);
    connection_->Rollback();
    Open();
    EXPECT_EQ(Column("select count(*) from PghArticle"), std::vector<std::string>{"6"});
    // The refused create left no definition behind.
    EXPECT_FALSE(connection_->FindTableDef("Later"));
}

TEST_F(ExecDatabaseTest, AnOuterTableNameInsideAnAliasedSubqueryReadsTheOuterRow) {
    // "PghCategory" inside the subquery is the outer row: the inner table is known only as u.
    EXPECT_EQ(Column("select ID from PghCategory where exists (select * from PghCategory u "
                     "where u.ID = PghCategory.ID + 1) order by 1"),
              (std::vector<std::string>{"1", "2"}));
    // Articles 1, 2 and 4 point at categories 1, 2 and 3, so each category counts exactly one.
    EXPECT_EQ(Column("select ID, (select count(*) from PghArticle a where a.UpCatID = "
                     "PghCategory.ID) from PghCategory order by 1",
                     1),
              (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(ExecDatabaseTest, JoinsOverStoredTables) {
    // Categories a, b and c match articles 1, 2 and 4, and ordering by name and then ID lists
    // those IDs in that order.
    EXPECT_EQ(Column("select PghCategory.Name, PghArticle.ID from PghCategory left join "
                     "PghArticle on PghCategory.ID = PghArticle.UpCatID order by 1, 2",
                     1),
              (std::vector<std::string>{"1", "2", "4"}));
    // Two primary keys: the inner table is limited to the outer's key range.
    TDBLogger::Instance().Clear();
    db_->KeepTablesOpen(true);
    EXPECT_EQ(Column("select PghArticle.ID from PghCategory join PghArticle on "
                     "PghCategory.ID = PghArticle.ID order by 1"),
              (std::vector<std::string>{"1", "2", "3"}));
    // Only categories 1 to 3 exist, so the inner table reads three records instead of all six.
    EXPECT_EQ(db_->OpenedTable("PghArticle")->ReadCount(), 3u);
    db_->KeepTablesOpen(false);
    db_->CloseTables();
    bool indexed = false, range = false;
    // The plan lines in the engine log show whether the join used the index and which field
    // limited the inner range.
    for (const std::string& line : TDBLogger::Instance().Lines()) {
        indexed = indexed || line.find("Indexed : True") != std::string::npos;
        range = range || line.find("Inner range on : ID") != std::string::npos;
    }
    EXPECT_TRUE(indexed);
    EXPECT_TRUE(range);
}

}  // namespace
}  // namespace pgh::testing
