// Every statement the library data service sends runs against a real library file.
#include <gtest/gtest.h>

#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_query.h"
#include "engine/components/udb_table.h"
#include "engine/errors/udb_error.h"
#include "engine/tests/sql_test_schema.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

// Builds a library file holding every Pgh table of the fake schema and fills it. It then runs each
// service statement, checks what the repair statements removed, and checks the closed file.
TEST(LibraryStatementsTest, EveryServiceStatementRunsOnALibraryFile) {
    testing::TempDir dir;
    const std::string path = dir.file("Library.pgl");
    TUdbDataBase db;
    db.SetDataBaseName(path);
    db.CreateDatabase();
    db.Open();
    testing::TFakeSchema schema;
    for (const auto& [name, fields] : schema.Tables()) {
        if (name.rfind("Pgh", 0) != 0) continue;  // the parser's own odd tables
        TUdbTable table;
        table.SetDataBase(&db);
        table.SetTableName(name);
        table.FieldDefs = fields;
        // Each table is given just a unique primary index on ID.
        table.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}};
        table.CreateTable();
    }

    TUdbQuery query;
    query.SetDataBase(&db);
    // A small library: categories 1 (the recycle bin) to 5, articles in them, a bookmark.
    query.SetSQL(
        "insert into PghLib (Name) values ('Library');"
        "insert into PghCategory (Name, UpCatID) values ('Recycle bin', 0);"
        "insert into PghCategory (Name, UpCatID) values ('A', 0);"
        "insert into PghCategory (Name, UpCatID) values ('B', 2);"
        "insert into PghCategory (Name, UpCatID) values ('C', 3);"
        "insert into PghCategory (Name, UpCatID, OldParentID) values ('D', 1, 4);"
        "insert into PghArticle (Name, UpCatID) values ('a1', 2);"
        "insert into PghArticle (Name, UpCatID) values ('a2', 5);"
        "insert into PghArticle (Name, UpCatID) values ('a3', 9);"
        "insert into PghAttachment (Name, ArticleID) values ('x.gif', 1);"
        "insert into PghAttachment (Name, ArticleID) values ('orphan.gif', 42);"
        "insert into PghBookMark (PghResourceID, Name, PghResourceType) values (5, 'b', 1);"
        "insert into PghIcon (Name) values ('i')");
    // One ExecSQL runs the whole semicolon-separated batch. Two rows point at nothing: article a3
    // names category 9 and orphan.gif names article 42, and neither exists, so the repair
    // statements have something to remove.
    query.ExecSQL();

    for (const char* sql : testing::kLibraryServiceStatements) {
        query.SetSQL(sql);
        try {
            query.ExecSQL();
        } catch (const EUdbDatabaseError& e) {
            // A failing statement is reported with its text and the error, and the loop goes on,
            // so one run lists every failing statement.
            ADD_FAILURE() << sql << "\n" << e.what();
        }
    }

    // The repair statements at the end of the list took out what they are meant to.
    query.SetSQL("select Name from PghAttachment");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1u) << "the attachment of a missing article is gone";
    EXPECT_EQ(query.FieldByName("Name").AsString(), "x.gif");
    query.Close();
    query.SetSQL("select Name from PghArticle where UpCatID = 9");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 0u) << "an article of a missing category is gone";
    query.Close();
    db.Close();
    // The file checker must return an empty list of messages for the closed file.
    EXPECT_EQ(CheckDatabaseFile(path), std::vector<std::string>{});
}

}  // namespace
}  // namespace pgh
