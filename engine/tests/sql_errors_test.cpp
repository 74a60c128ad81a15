/*
 * Pins the exact message text that the parser engine reports for each kind of rejected statement,
 * including its line, character and token, and lists a few texts that must still parse. Most tests
 * pass a table of cases to ExpectErrors, which calls ErrorOf once per case. ErrorOf builds a fresh
 * TUdbParserEngine over one shared fake schema, so no state carries from one case to the next. Two
 * tests instead keep one engine and read MessageText right after each throw. Positions count from
 * 1, and a position one past the last character means the parser ran out of text; in that case the
 * token is empty.
 */
#include <gtest/gtest.h>

#include "engine/errors/udb_error.h"
#include "engine/sql/parser_engine.h"
#include "engine/tests/sql_test_schema.h"

namespace pgh {
namespace {

// The message of a text that must not parse (empty when it parses).
std::string ErrorOf(const std::string& sql, TUdbExprParserOptions options = {}) {
    // Static, so one fake schema serves every call. Each engine gets its address and is destroyed
    // before ErrorOf returns, so the schema outlives all of them.
    static testing::TFakeSchema schema;
    // The options reach the engine here. With the default argument every case parses under the
    // engine's default switches, which keep type checking on, as the lax case in ExpressionErrors
    // shows by contrast.
    TUdbParserEngine engine(&schema, options);
    std::vector<TUdbSQLStatement> statements;
    // The parsed statements are thrown away; only success or the message matters, and MessageText
    // is read only on failure.
    if (engine.TryParseStatements(sql, statements)) return "";
    return engine.MessageText();
}

// Uses an engine built with no schema and the throwing entry points, and checks the exception's
// code, code text and detail as well as the message kept on the engine.
TEST(SqlErrorsTest, RaisesSqlErrorWithPosition) {
    TUdbParserEngine engine;
    try {
        // The text ends straight after WHERE on its second line, so the parser reaches the end of
        // input while it still expects an expression.
        engine.ParseStatements("select * from PghArticle\n  where");
        // Reached only when ParseStatements returns normally, so a missing exception counts as a
        // failure rather than a silent pass.
        FAIL() << "no error";
    } catch (const EUdbDatabaseError& e) {
        // The code and code text are pinned, so a change in how parse failures are classed shows
        // up here.
        EXPECT_EQ(e.ErrorCode(), 9645);
        EXPECT_EQ(e.CodeText(), "SQL Error");
        // The end of the text: line 2, just behind "where".
        EXPECT_EQ(e.Detail(), "Expression incorrectly terminated Line 2, Character 8. Token ''");
    }
    // Character 30 is the semicolon itself: the WHERE is closed by a statement separator before
    // any expression begins.
    EXPECT_EQ(ErrorOf("delete from PghArticle where ;"),
              "Expression incorrectly terminated Line 1, Character 30. Token ';'");
    // ParseStatement, unlike ParseStatements, takes a single statement. The second statement
    // starts at character 18: "select * from t;" takes 16 characters, then comes a space.
    EXPECT_THROW(engine.ParseStatement("select * from t; select * from u"), EUdbDatabaseError);
    // The message stays readable on the engine after the exception has been caught.
    EXPECT_EQ(engine.MessageText(),
              "Unrecognized tokens beyond end of statement: select Line 1, Character 18. Token "
              "'select'");
}

// One row of a table-driven test: the text to parse and the exact message expected.
struct ErrorCase {
    const char* sql;
    const char* message;  // the whole text, position included
};

// Checks every case with EXPECT rather than ASSERT, so one wrong message does not stop the rest.
// The SQL is streamed into the failure so the failing row can be found. An expected empty message
// means the text must parse.
void ExpectErrors(const std::vector<ErrorCase>& cases, TUdbExprParserOptions options = {}) {
    for (const ErrorCase& c : cases) EXPECT_EQ(ErrorOf(c.sql, options), c.message) << c.sql;
}

// Errors found while reading the statement kind, the select list, the FROM clause and field names,
// plus aggregates used where they are not allowed: in WHERE, nested in another aggregate, or mixed
// with a plain field.
TEST(SqlErrorsTest, StatementAndSelectErrors) {
    // The empty text and a lone separator both report an empty statement. For " ; " the position
    // is character 4, one past its three characters; likewise "select 1" fails at character 9, one
    // past its eight.
    ExpectErrors({
        {"", "SQL statment is empty Line 1, Character 1. Token ''"},
        {" ; ", "SQL statment is empty Line 1, Character 4. Token ''"},
        {"merge into t",
         "Unrecognised SQL statement type merge Line 1, Character 1. Token 'merge'"},
        {"select * from PghArticle x y",
         "Unrecognized tokens beyond end of statement: y Line 1, Character 28. Token 'y'"},
        {"select ID Name Comment from PghArticle",
         "Select clause incorrectly terminated Line 1, Character 16. Token 'Comment'"},
        {"select 1", "Select clause incorrectly terminated Line 1, Character 9. Token ''"},
        {"select Nme from PghArticle",
         "The Field name cannot be found Nme Line 1, Character 8. Token 'Nme'"},
        {"select * from", "Syntax error. Expected table name Line 1, Character 14. Token ''"},
        {"select * from PghArticle a cross PghCategory",
         "Invalid cross join syntax - expected CROSS Line 1, Character 34. Token 'PghCategory'"},
        {"select * from PghArticle a join PghCategory c using ID",
         "Missing '(' from using join specification Line 1, Character 53. Token 'ID'"},
        {"select * from PghArticle a join PghCategory c using (1)",
         "Invalid column list syntax in using specification Line 1, Character 54. Token '1'"},
        {"select * from PghArticle a join PghCategory c using (ID Name)",
         "Missing ')' from using join specification Line 1, Character 57. Token 'Name'"},
        {"select * from PghArticle a join PghCategory c using (Nope)",
         "Field not found in join tables: Nope Line 1, Character 33. Token 'PghCategory'"},
        {"select * from PghArticle a join PghCategory c on a.UpCatID = c.Nope",
         "Join ON field not found: c.Nope Line 1, Character 62. Token 'c'"},
        {"select * from (select * from PghArticle)",
         "SELECT statements not supported in FROM clause Line 1, Character 16. Token 'select'"},
        {"select * from PghArticle a natural where ID = 1",
         "Failed to parse FROM clause Line 1, Character 36. Token 'where'"},
        {"select * from PghArticle where Nope = 1",
         "Field not found Line 1, Character 32. Token 'Nope'"},
        {"select * from PghArticle where x.ID = 1",
         "Table and/or field not found Line 1, Character 32. Token 'x'"},
        {"select * from PghArticle where count(*) > 1",
         "Scope is invalid Line 1, Character 32. Token 'count'"},
        {"select count(max(ID)) from PghArticle",
         "Scope is invalid Line 1, Character 14. Token 'max'"},
        {"select ID + count(*) from PghArticle",
         "Scope is invalid Line 1, Character 11. Token '+'"},
    });
}

// Errors of GROUP BY, HAVING, ORDER BY and UNION. Output columns must appear in the group list,
// and HAVING and ORDER BY may only name what the result set holds.
TEST(SqlErrorsTest, GroupHavingOrderUnionErrors) {
    // UNION compares column counts. One column against two fails at the second SELECT, at
    // character 33, because "select ID from PghArticle " is 26 characters and "union " is 6 more.
    ExpectErrors({
        {"select Name, count(*) from PghArticle",
         "Output column must be specified in Group By clause Line 1, Character 8. Token 'Name'"},
        {"select Name, ID from PghArticle group by Name",
         "Output column must be specified in Group By clause Line 1, Character 14. Token 'ID'"},
        {"select Name from PghArticle group by ID",
         "Group By column not found Line 1, Character 38. Token 'ID'"},
        {"select Name from PghArticle group by Name ID",
         "Group By clause incorrectly terminated Line 1, Character 43. Token 'ID'"},
        {"select Name from PghArticle group by",
         "missing column name descriptor Line 1, Character 37. Token ''"},
        {"select Name from PghArticle group by 1",
         "invalid column name descriptor Line 1, Character 38. Token '1'"},
        {"select Name from PghArticle having Name = 'a'",
         "No group by clause was specified Line 1, Character 29. Token 'having'"},
        {"select Name from PghArticle group by Name having ID > 1",
         "Column name in having clause not found: ID Line 1, Character 50. Token 'ID'"},
        {"select Name from PghArticle group by Name having count(*) > 1",
         "Fields specified in having clause must appear in the result set Line 1, Character 50. "
         "Token 'count'"},
        {"select ID from PghArticle order by Name",
         "Order by column not found (Order By columns must be in result set) Line 1, Character "
         "36. Token 'Name'"},
        // One column ordered by column 2.
        {"select ID from PghArticle order by 2",
         "Order by column number is out of range Line 1, Character 36. Token '2'"},
        {"select ID from PghArticle order by ID desc Name",
         "Order By clause incorrectly terminated Line 1, Character 44. Token 'Name'"},
        {"select ID from PghArticle union select ID, Name from PghCategory",
         "Union statement column counts do not match Line 1, Character 33. Token 'select'"},
        {"select ID from PghArticle union all ID",
         "Union statement was incorrectly terminated Line 1, Character 37. Token 'ID'"},
    });
}

// Errors inside expressions: predicate syntax, function syntax, malformed tokens and type
// mismatches. These are followed by texts that must parse.
TEST(SqlErrorsTest, ExpressionErrors) {
    // Type mismatches are reported at the operator token. For example, in "Name = 5" the '=' is at
    // character 37, after the 31 characters of "select * from PghArticle where " and "Name ". A
    // bad function argument is instead reported at the function name, as with upper(ID).
    ExpectErrors({
        {"select * from PghArticle where ID between 1 or 5",
         "missing AND operator in between predicate Line 1, Character 45. Token 'or'"},
        {"select * from PghArticle where ID in 1, 2",
         "Missing Left Parenthesis Line 1, Character 38. Token '1'"},
        {"select * from PghArticle where ID in ()",
         "IN list is empty Line 1, Character 39. Token ')'"},
        {"select * from PghArticle where ID in (1 2)",
         "Missing Right Parenthesis or comma Line 1, Character 41. Token '2'"},
        {"select * from PghArticle where (ID = 1",
         "Missing Right Parenthesis Line 1, Character 39. Token ''"},
        {"select * from PghArticle where ID = :",
         "Parameter name expected but none found Line 1, Character 37. Token ''"},
        {"select * from PghArticle where ()",
         "Expression is empty Line 1, Character 33. Token ')'"},
        {"select * from PghArticle where exists (ID)",
         "Missing select token Line 1, Character 40. Token 'ID'"},
        {"select * from PghArticle where substring(Name 1) = 'a'",
         "Missing FROM or COMMA token in SUBSTRING function Line 1, Character 47. Token '1'"},
        {"select * from PghArticle where cast(ID char(2)) = 'a'",
         "Missing AS operator in Cast expression Line 1, Character 40. Token 'char'"},
        {"select * from PghArticle where extract(week from ModifyTime) = 1",
         "Invalid extract field in EXTRACT expression Line 1, Character 40. Token 'week'"},
        {"select * from PghArticle where extract(year ModifyTime) = 1",
         "Missing FROM operator in Extract expression Line 1, Character 45. Token 'ModifyTime'"},
        {"select * from PghArticle where extract(hour from CreateTime) = 1 or extract(hour "
         "from ID) = 1",
         "Extract value expression result type is invalid for extract field Line 1, Character "
         "69. Token 'extract'"},
        {"select * from PghArticle where ID = ,", "Invalid token Line 1, Character 37. Token ','"},
        {"select * from PghArticle where ID =< 1",
         "Invalid token Line 1, Character 35. Token '=<'"},
        {"select * from PghArticle where ID = 1.2.3",
         "Invalid token Line 1, Character 37. Token '1.2.3'"},
        {"select * from PghArticle where ArtContent = 'x'",
         "Expression data types do not match Line 1, Character 43. Token '='"},
        {"select * from PghArticle where Comment = 'x'",
         "Expression data types do not match Line 1, Character 40. Token '='"},
        {"select * from PghArticle where Name = 5",
         "Expression data types do not match Line 1, Character 37. Token '='"},
        {"select * from PghArticle where Name + 1 = 5",
         "Cannot convert type Line 1, Character 37. Token '+'"},
        {"select * from PghArticle where ArtContent * 2 = 5",
         "Expression data types do not match Line 1, Character 43. Token '*'"},
        {"select * from PghArticle where upper(ID) = 'A'",
         "Character value expression return type is invalid Line 1, Character 32. Token 'upper'"},
        {"select D from Odd where V = 1",
         "Field type is not allowed in expression Line 1, Character 25. Token 'V'"},
    });
    // A memo may be matched with LIKE and tested for null.
    EXPECT_EQ(ErrorOf("select * from PghArticle where Comment like 'a%' or Comment is null"), "");
    // Type checks can be switched off; date text against a date field is no mismatch.
    TUdbExprParserOptions lax;
    // Turns type checking off for this parse only. ErrorOf builds a new engine each time, so later
    // calls are checked again.
    lax.IgnoreTypeChecks = true;
    EXPECT_EQ(ErrorOf("select * from PghArticle where Name = 5", lax), "");
    // Runs with default options, so this shows that comparing D and T with date and time text
    // passes even with type checks on.
    EXPECT_EQ(ErrorOf("select D from Odd where D = '2026-3-4' and T < '10:00'"), "");
}

// Unlike the other tests, this one uses a single engine with arithmetic, subqueries and parameters
// switched off. It parses bare conditions against PghArticle and reads MessageText after each
// throw.
TEST(SqlErrorsTest, SwitchesOfTheStatement) {
    TUdbExprParserOptions filter;
    filter.AllowArithmetic = false;
    filter.AllowSubqueries = false;
    filter.AllowParameters = false;
    testing::TFakeSchema schema;
    TUdbParserEngine engine(&schema, filter);
    struct Case {
        const char* condition;
        const char* message;
    };
    // Positions count within the condition text alone. In "ID = -2" the unary minus at character 6
    // is refused as arithmetic too, not only the binary '+'.
    const Case cases[] = {
        {"ID = 1 + 2", "Arithmetic operators not supported Line 1, Character 8. Token '+'"},
        {"ID = -2", "Arithmetic operators not supported Line 1, Character 6. Token '-'"},
        {"ID in (select ID from PghIcon)",
         "Subqueries are not supported Line 1, Character 7. Token '('"},
        {"ID = :p", "Parameters are not supported Line 1, Character 6. Token 'p'"},
        {"ID = 1 2",
         "Unrecognized tokens beyond end of statement: 2 Line 1, Character 8. Token '2'"},
        {"Nope = 1", "Field not found Line 1, Character 1. Token 'Nope'"},
    };
    // Each case must throw, and the message read straight after must be that case's own.
    for (const Case& c : cases) {
        EXPECT_THROW(engine.ParseCondition(c.condition, "PghArticle"), EUdbDatabaseError);
        EXPECT_EQ(engine.MessageText(), c.message) << c.condition;
    }
    // A condition made only of comparisons joined by AND still parses with all three switches off.
    EXPECT_NO_THROW(engine.ParseCondition("Name = 'a' and ID >= 3", "PghArticle"));
}

// Errors of INSERT, UPDATE and DELETE syntax, and of column and value counts that disagree,
// including an INSERT fed by a SELECT.
TEST(SqlErrorsTest, InsertUpdateDeleteErrors) {
    // A count mismatch is reported at a different token depending on the form: the closing
    // parenthesis of a short VALUES list, the last value of a long one, or the SELECT that
    // supplies two columns for one.
    ExpectErrors({
        // One value for two columns.
        {"insert into PghRecentAdd(PghResourceID,PghResourceType) values(5)",
         "Number of insert columns does not match number of insert values Line 1, Character 65. "
         "Token ')'"},
        {"insert into PghRecentAdd values(1,2,3,4,5)",
         "Number of insert columns does not match number of insert values Line 1, Character 41. "
         "Token '5'"},
        {"insert into PghRecentAdd(ID) select ID, Name from PghIcon",
         "Number of insert columns does not match number of insert values Line 1, Character 30. "
         "Token 'select'"},
        {"insert PghRecentAdd values(1)",
         "Insert statement syntax is incorrect Line 1, Character 8. Token 'PghRecentAdd'"},
        {"insert into PghRecentAdd(ID) (1)",
         "Insert statement syntax is incorrect Line 1, Character 30. Token '('"},
        {"insert into PghRecentAdd(ID) values(1",
         "Insert statement incorrectly terminated Line 1, Character 38. Token ''"},
        {"insert into PghRecentAdd(ID) values(1) x",
         "Insert statement incorrectly terminated Line 1, Character 40. Token 'x'"},
        {"insert into PghRecentAdd() values(1)",
         "No insert columns were specified Line 1, Character 26. Token ')'"},
        {"insert into PghRecentAdd(ID,) values(1)",
         "Column specification is missing Line 1, Character 29. Token ')'"},
        {"update set Name = 1",
         "Update statement syntax is incorrect Line 1, Character 8. Token 'set'"},
        {"update PghIcon Name = 'a'",
         "Update statement syntax is incorrect Line 1, Character 21. Token '='"},
        {"update PghIcon set = 'a'",
         "Update statement missing column reference Line 1, Character 20. Token '='"},
        {"update PghIcon set Name 'a'",
         "Missing assignment (=) token Line 1, Character 25. Token 'a'"},
        {"update PghIcon set Name = 'a' Comment = 'b'",
         "Update statement incorrectly terminated Line 1, Character 31. Token 'Comment'"},
        {"update PghIcon set Nope = 'a'", "Field not found Line 1, Character 20. Token 'Nope'"},
        {"delete PghIcon",
         "Delete statement syntax is incorrect Line 1, Character 8. Token 'PghIcon'"},
        {"delete from PghIcon where ID = 1 2",
         "Delete statement incorrectly terminated Line 1, Character 34. Token '2'"},
        {"delete from where",
         "Delete statement syntax is incorrect Line 1, Character 13. Token 'where'"},
    });
}

// Errors of CREATE, ALTER and DROP and of data type specifications. float, real and text are not
// known type names here, and a char with no length is refused.
TEST(SqlErrorsTest, SchemaAndDataTypeErrors) {
    // A decimal scale of 6 over a precision of 5 fails at the scale token, character 30, just as a
    // non-numeric scale does. The ALTER TABLE cases report the table name's position, not the
    // column's.
    ExpectErrors({
        {"create view v", "Create statment is invalid Line 1, Character 8. Token 'view'"},
        {"create table (a int)", "Create statment is invalid Line 1, Character 14. Token '('"},
        {"create table T (a float)", "Unknown Datatype Line 1, Character 19. Token 'float'"},
        {"create table T (a real)", "Unknown Datatype Line 1, Character 19. Token 'real'"},
        {"create table T (a text)", "Unknown Datatype Line 1, Character 19. Token 'text'"},
        {"create table T (a char)",
         "Data type length/precision not specified Line 1, Character 23. Token ')'"},
        {"create table T (a char(x))",
         "Data type length/precision not specified Line 1, Character 24. Token 'x'"},
        {"create table T (a decimal(5, x))",
         "Data type scale invalid Line 1, Character 30. Token 'x'"},
        {"create table T (a decimal(5, 6))",
         "Data type scale invalid Line 1, Character 30. Token '6'"},
        {"create table T (a char(5)", "Missing Right Parenthesis Line 1, Character 26. Token ''"},
        {"create table T (a int b int)",
         "Missing Right Parenthesis Line 1, Character 23. Token 'b'"},
        {"create table T (a int, a int)", "Field already exists Line 1, Character 24. Token 'a'"},
        {"create table T (a int, primary key (a), primary key (a))",
         "Only one primary index is permitted per table Line 1, Character 41. Token 'primary key'"},
        {"create table T (a int, primary key (b))",
         "b is not a valid index field for this index Line 1, Character 24. Token 'primary key'"},
        {"create table T (a int, primary key ())",
         "No index columns specified Line 1, Character 37. Token ')'"},
        {"create table PghIcon (a int)",
         "Table already exists Line 1, Character 14. Token 'PghIcon'"},
        {"create index X PghIcon (Name)", "Missing ON token Line 1, Character 16. Token 'PghIcon'"},
        {"create index X on PghIcon", "No index columns specified Line 1, Character 26. Token ''"},
        {"create index X on PghIcon (Nope)",
         "Nope is not a valid index field for this index Line 1, Character 19. Token 'PghIcon'"},
        {"create index X on Nope (A)", "Table not found Line 1, Character 19. Token 'Nope'"},
        {"alter table PghIcon rename Name",
         "Alter table statment is invalid Line 1, Character 21. Token 'rename'"},
        {"alter table PghIcon add Name int",
         "Field already exists Line 1, Character 13. Token 'PghIcon'"},
        {"alter table PghIcon drop Nope", "Field not found Line 1, Character 13. Token 'PghIcon'"},
        {"alter table PghIcon add",
         "Column specification is missing Line 1, Character 24. Token ''"},
        {"drop view v", "Drop statment is invalid Line 1, Character 6. Token 'view'"},
        {"drop table Nope", "Table not found Line 1, Character 12. Token 'Nope'"},
        {"drop table PghIcon x",
         "Unrecognized tokens beyond end of statement: x Line 1, Character 20. Token 'x'"},
        {"create table T (a int default :p)",
         "Missing Right Parenthesis Line 1, Character 23. Token 'default'"},
        {"select * from PghIcon where cast(ID as blob) = 1",
         "Data type is invalid Line 1, Character 40. Token 'blob'"},
    });
}

}  // namespace
}  // namespace pgh
