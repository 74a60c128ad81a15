// Prepared queries (kept statements, bound again after schema changes), parameters taken from a
// master dataset, and rows of stored tables read in two steps (condition fields first).
#include <gtest/gtest.h>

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

class PreparedQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("Prepared.pgl");
        db_.SetDataBaseName(path_);
        db_.CreateDatabase();
        db_.SetExclusive(true);  // restructuring needs it
        db_.Open();
        query_.SetDataBase(&db_);
        other_.SetDataBase(&db_);
        Run("create table People (ID autoinc, Town varchar(20), Name varchar(20), Age integer, "
            "primary key (ID))");
        Run("insert into People (Town, Name, Age) values ('Oslo', 'Carol', 41)");
        Run("insert into People (Town, Name, Age) values ('Rome', 'Alice', 30)");
        Run("insert into People (Town, Name, Age) values ('Lima', 'Bob', 25)");
    }
    void TearDown() override {
        query_.Close();
        other_.Close();
        db_.Close();
        EXPECT_EQ(CheckDatabaseFile(path_), std::vector<std::string>{});
    }
    // Runs a statement through a second query, as another part of the program would.
    void Run(const std::string& sql) {
        other_.SetSQL(sql);
        other_.ExecSQL();
    }
    // Every row of the open query as "v1|v2|...".
    static std::vector<std::string> Rows(TUdbQuery& query) {
        std::vector<std::string> rows;
        for (query.First(); !query.Eof(); query.Next()) {
            std::string row;
            for (int c = 0; c < query.FieldCount(); ++c)
                row += (c ? "|" : "") + query.Fields(c).AsString();
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<std::string> OpenRows() {
        query_.Open();
        std::vector<std::string> rows = Rows(query_);
        query_.Close();
        return rows;
    }
    std::vector<std::string> Table(const std::string& sql) {
        other_.SetSQL(sql);
        other_.Open();
        std::vector<std::string> rows = Rows(other_);
        other_.Close();
        return rows;
    }

    TempDir dir_;
    std::string path_;
    TUdbDataBase db_;
    TUdbQuery query_;
    TUdbQuery other_;
};

TEST_F(PreparedQueryTest, KeepsItsStatementForNewParameterValuesUntilTheTextChanges) {
    query_.SetSQL("select Name from People where Age > :MinAge order by Name");
    EXPECT_FALSE(query_.Prepared());
    query_.Prepare();
    EXPECT_TRUE(query_.Prepared());
    query_.ParamByName("MinAge").SetValue(int64_t(26));
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"Alice", "Carol"}));
    query_.ParamByName("MinAge").SetValue(int64_t(35));
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"Carol"}));
    EXPECT_TRUE(query_.Prepared()) << "opening and closing keep the statement";

    query_.SetSQL("update People set Age = Age + :Step where Name = :Who");
    EXPECT_FALSE(query_.Prepared()) << "a new text drops what was prepared";
    query_.Prepare();
    for (const char* who : {"Bob", "Alice", "Bob"}) {
        query_.ParamByName("Step").SetValue(int64_t(1));
        query_.ParamByName("Who").SetValue(std::string(who));
        query_.ExecSQL();
        EXPECT_EQ(query_.RowsAffected(), 1);
    }
    EXPECT_TRUE(query_.Prepared());
    EXPECT_EQ(Table("select ID, Name, Age from People order by ID"),
              (std::vector<std::string>{"1|Carol|41", "2|Alice|31", "3|Bob|27"}));
    query_.UnPrepare();
    EXPECT_FALSE(query_.Prepared());
    query_.ExecSQL();  // unprepared, it is parsed as it runs
    EXPECT_EQ(Table("select Age from People where Name = 'Bob'"), (std::vector<std::string>{"28"}));

    // Preparing reports what the text has wrong at once, and keeps nothing.
    query_.SetSQL("select Name from People where");
    EXPECT_EQ(ErrorCodeOf([&] { query_.Prepare(); }), 9645);
    EXPECT_FALSE(query_.Prepared());
    TUdbQuery unbound;
    unbound.SetSQL("select Name from People");
    EXPECT_EQ(ErrorCodeOf([&] { unbound.Prepare(); }), 10112);
}

TEST_F(PreparedQueryTest, IsBoundAgainWhenTheTablesItNamesChange) {
    query_.SetSQL("select * from People where Age < :Limit order by Age");
    query_.Prepare();
    query_.ParamByName("Limit").SetValue(int64_t(35));
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"3|Lima|Bob|25", "2|Rome|Alice|30"}));

    // A column is added: "*" takes it.
    Run("alter table People add Email varchar(30)");
    Run("update People set Email = 'b@x' where Name = 'Bob'");
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"3|Lima|Bob|25|b@x", "2|Rome|Alice|30|"}));
    EXPECT_TRUE(query_.Prepared());

    // A column before the ones the statement names goes: positions move.
    Run("alter table People drop Town");
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"3|Bob|25|b@x", "2|Alice|30|"}));

    // The column the condition names goes: the statement fails as a fresh one would.
    Run("alter table People drop Age");
    EXPECT_EQ(ErrorCodeOf([&] { query_.Open(); }), 9645);
    EXPECT_FALSE(query_.Active());
    Run("alter table People add Age integer");
    Run("update People set Age = 20 where Name = 'Carol'");
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"1|Carol||20"}));

    // The table goes and comes back with other types.
    db_.DeleteTable("People");
    EXPECT_EQ(ErrorCodeOf([&] { query_.Open(); }), 10024);
    Run("create table People (Name varchar(10), Age smallint)");
    Run("insert into People values ('Zed', 7)");
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"Zed|7"}));
    EXPECT_EQ(query_.FieldCount(), 0) << "closed";
    query_.Open();
    EXPECT_EQ(query_.Fields(1).DataType(), TFieldType::ftSmallint);
    query_.Close();
}

TEST_F(PreparedQueryTest, ChangeStatementsWriteTheFieldsTheTableHasNow) {
    // An update bound while Age was the fourth field must not write the fourth field of the
    // restructured table.
    query_.SetSQL("update People set Age = :Age where Name = :Name");
    query_.Prepare();
    query_.ParamByName("Age").SetValue(int64_t(50));
    query_.ParamByName("Name").SetValue(std::string("Carol"));
    query_.ExecSQL();
    Run("alter table People drop Town");
    query_.ParamByName("Age").SetValue(int64_t(60));
    query_.ParamByName("Name").SetValue(std::string("Alice"));
    query_.ExecSQL();
    EXPECT_EQ(query_.RowsAffected(), 1);
    EXPECT_EQ(Table("select * from People order by ID"),
              (std::vector<std::string>{"1|Carol|50", "2|Alice|60", "3|Bob|25"}));

    // A prepared script runs its statements in turn; a schema statement among them is parsed
    // when it runs, so the statements after it see the new table.
    query_.SetSQL(
        "create table Log (Entry varchar(20)); insert into Log values ('one'); "
        "insert into Log values ('two')");
    query_.Prepare();
    query_.ExecSQL();
    EXPECT_EQ(Table("select Entry from Log"), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(query_.Prepared()) << "the text is now the last statement of the script";
}

TEST_F(PreparedQueryTest, ParametersWithoutAValueTakeTheMasterFields) {
    TUdbTable master;
    master.SetDataBase(&db_);
    master.SetTableName("People");
    master.Open();
    Run("create table Visits (Who varchar(20), Place varchar(20))");
    Run("insert into Visits values ('Carol', 'Paris')");
    Run("insert into Visits values ('Carol', 'Bonn')");
    Run("insert into Visits values ('Bob', 'Kyiv')");

    query_.DataSource = &master;
    query_.SetSQL("select Place from Visits where Who = :Name order by Place");
    master.First();  // Carol
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"Bonn", "Paris"}));
    master.Last();  // Bob
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"Kyiv"}));
    query_.Prepare();
    master.First();
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"Bonn", "Paris"})) << "prepared as well";

    // A value of the parameter's own wins; a null set on purpose stays null.
    query_.ParamByName("Name").SetValue(std::string("Bob"));
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"Kyiv"}));
    query_.ParamByName("Name").SetValue(TFieldValue{});
    EXPECT_EQ(OpenRows(), std::vector<std::string>{});

    // A name the master has no field for, or a closed master, gives null.
    query_.SetSQL("select Place from Visits where Who = :Nobody");
    EXPECT_EQ(OpenRows(), std::vector<std::string>{});
    query_.SetSQL("select Place from Visits where Who = :Name");
    master.Close();
    EXPECT_EQ(OpenRows(), std::vector<std::string>{});

    // ExecSQL takes them too.
    master.Open();
    master.Last();  // Bob
    query_.SetSQL("insert into Visits (Who, Place) values (:Name, :Town)");
    query_.ExecSQL();
    EXPECT_EQ(Table("select Place from Visits where Who = 'Bob' order by Place"),
              (std::vector<std::string>{"Kyiv", "Lima"}));
    query_.DataSource = nullptr;
    master.Close();
}

using StoredRowsTest = PreparedQueryTest;

TEST_F(StoredRowsTest, SubqueriesOverTheSameTableDoNotDisturbTheRowBeingRead) {
    // The condition is checked on Age and Town first; the subquery reads other People records
    // before Name and ID of the passing record are read.
    query_.SetSQL(
        "select ID, Name from People where Age > (select min(Age) from People P where P.Town <> "
        "People.Town) order by ID");
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"1|Carol", "2|Alice"}));
    query_.SetSQL(
        "select Name, Town from People where ID in (select ID from People where Age < 35) and "
        "Town <> 'Lima'");
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"Alice|Rome"}));
}

}  // namespace
}  // namespace pgh
