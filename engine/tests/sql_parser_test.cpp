/*
 * Tests the SQL parser engine by parsing statements against the fake library schema and checking
 * the trees it builds: statement types, bound field indexes, folded constants, date and time
 * readings, joins, subqueries, result-column mapping and schema statements. Most checks go through
 * Parse, which parses one text with a shared fake schema and returns its single statement.
 * WhereText builds on Parse and renders a WHERE tree with ExprToText, so whole trees can be
 * compared as strings. Tests that need thrown errors, several statements or another resolver build
 * their own TUdbParserEngine and call ParseStatements or ParseCondition directly.
 */
#include <gtest/gtest.h>

#include "engine/errors/udb_error.h"
#include "engine/sql/parser_engine.h"
#include "engine/tests/sql_test_schema.h"

namespace pgh {
namespace {

using FT = TFieldType;
using Op = TUdbExprOperator;

// Parses text meant to hold exactly one statement. A failed parse is recorded as a test failure
// with the text and the engine's message, but the function still returns. If the text yields zero
// or several statements it returns a default-constructed statement. options goes to the engine
// unchanged, which lets a test switch on case-insensitive or partial comparison.
TUdbSQLStatement Parse(const std::string& sql, TUdbExprParserOptions options = {}) {
    // Built on first use and reused by every Parse call, so the table map is constructed only once
    // per test run.
    static testing::TFakeSchema schema;
    TUdbParserEngine engine(&schema, options);
    std::vector<TUdbSQLStatement> statements;
    EXPECT_TRUE(engine.TryParseStatements(sql, statements)) << sql << "\n" << engine.MessageText();
    if (statements.size() != 1) return {};
    return std::move(statements[0]);
}

std::string WhereText(const std::string& sql) {
    TUdbSQLStatement s = Parse(sql);
    if (s.Select && s.Select->Where) return ExprToText(*s.Select->Where);
    if (s.Delete && s.Delete->Where) return ExprToText(*s.Delete->Where);
    if (s.Update && s.Update->Where) return ExprToText(*s.Update->Where);
    return "<none>";
}

// Every statement the library service runs must get a known type; the second half checks bare
// filters parsed by ParseCondition against one named table.
TEST(SqlParserTest, ParsesEveryStatementOfTheLibraryService) {
    for (const char* sql : testing::kLibraryServiceStatements) {
        TUdbSQLStatement s = Parse(sql);
        EXPECT_NE(s.Type, TUdbSQLStatementType::usSQLUnknown) << sql;
    }
    // Filters the service hands to its table components.
    testing::TFakeSchema schema;
    TUdbParserEngine engine(&schema);
    for (const char* filter : {"ID=5", "PghResourceType = 1", "PghResourceType=1"}) {
        // ParseCondition binds the filter's fields to PghRecentAdd and returns an expression-only
        // statement; with or without spaces around '=', the PghResourceType filter gives the same
        // tree.
        TUdbSQLStatement s = engine.ParseCondition(filter, "PghRecentAdd");
        EXPECT_EQ(s.Type, TUdbSQLStatementType::usSQLExprOnly);
        ASSERT_TRUE(s.Expression);
        EXPECT_EQ(s.Expression->Op, Op::ueoEQ);
        // Only "ID=5" starts with 'I': ID is field 0 of PghRecentAdd and PghResourceType is field
        // 2.
        EXPECT_EQ(s.Expression->Children[0]->FieldIndex, filter[0] == 'I' ? 0 : 2);
    }
}

TEST(SqlParserTest, UpdateAssignsFieldFromFieldAndReadsDateText) {
    TUdbSQLStatement s = Parse(
        "update PghCategory set UpCatID=OldParentID, ModifyTime='2026-1-2 6:00:00'  where "
        "UpCatID=5");
    ASSERT_EQ(s.Type, TUdbSQLStatementType::usSQLUpdate);
    const auto& a = s.Update->Assignments;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].FieldName, "UpCatID");
    // PghCategory starts with the seven shared fields (0 to 6), then IconID 7, Color 8, UpCatID 9,
    // SortType 10, OldParentID 11.
    EXPECT_EQ(a[0].FieldIndex, 9);
    // A field on the right of an assignment becomes a ueoFIELD2 node bound by index, not a
    // constant.
    EXPECT_EQ(a[0].Value->Op, Op::ueoFIELD2);
    EXPECT_EQ(a[0].Value->FieldIndex, 11);  // OldParentID
    EXPECT_EQ(a[1].FieldType, FT::ftDateTime);
    ASSERT_TRUE(a[1].Value->IsConstant());
    EXPECT_EQ(a[1].Value->DataType, FT::ftDateTime);
    // The date text is converted at parse time to a double. Its whole part is the value the bare
    // date 2026-1-2 gives in TypesAndConstantRules, and 6:00 adds 6/24 = 0.25 of a day.
    EXPECT_DOUBLE_EQ(std::get<double>(a[1].Value->Value), 46024.25);
    // Times of day with their markers; a date or time the reading refuses is its own error.
    TUdbSQLStatement t = Parse("select T from Odd where T = '2:05:09 PM' or T = '12:00 AM'");
    // Where is the OR node; Children[0] is its first comparison and that comparison's Children[1]
    // is the constant.
    const TUdbExprNode& pm = *t.Select->Where->Children[0]->Children[1];
    EXPECT_EQ(pm.DataType, FT::ftTime);
    // 2:05:09 PM reads as 14:05:09, i.e. 50709 seconds, stored as that share of an 86400-second
    // day.
    EXPECT_NEAR(std::get<double>(pm.Value), (14 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
    // 12:00 AM is midnight, so the second constant is exactly zero.
    EXPECT_DOUBLE_EQ(std::get<double>(t.Select->Where->Children[1]->Children[1]->Value), 0.0);
    // A separate engine is used because these cases need ParseStatements to throw, while Parse
    // only records failures.
    testing::TFakeSchema schema;
    TUdbParserEngine engine(&schema);
    try {
        // Month 13 and day 45 are out of range, so the reading is refused; the detail quotes the
        // value and the format it expected.
        engine.ParseStatements("update PghCategory set ModifyTime='2026-13-45'");
        FAIL() << "no error";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10059);
        EXPECT_EQ(e.Detail(), "Value 2026-13-45 was not of the expected format yyyy-mmm-dd");
    }
    try {
        // Hour 25 is out of range; a refused time carries a different error code from a refused
        // date.
        engine.ParseStatements("select T from Odd where T > '25:00'");
        FAIL() << "no error";
    } catch (const EUdbDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10058);
    }
    // A resolver that leaves the reading to the run keeps the text.
    struct TLateReading : testing::TFakeSchema {
        bool ConvertDateTimeText(const std::string&, TFieldType, double&) const override {
            return false;
        }
    } late;
    // No exception is thrown here: when the resolver does not convert, the parser keeps 'x' as a
    // string constant instead of raising the date error.
    auto kept = TUdbParserEngine(&late).ParseStatements("update PghCategory set ModifyTime='x'");
    EXPECT_EQ(kept[0].Update->Assignments[0].Value->DataType, FT::ftString);
}

TEST(SqlParserTest, NotInSubqueryIsBoundCaseInsensitively) {
    TUdbSQLStatement s =
        Parse("delete from pgharticle where upcatid not in (select id from pghcategory)");
    const TUdbExprNode& in = *s.Delete->Where;
    EXPECT_EQ(in.Op, Op::ueoIN);
    EXPECT_TRUE(in.Negated);
    // UpCatID is the first field after PghArticle's seven shared ones, so index 7; the lowercase
    // spelling still binds.
    EXPECT_EQ(in.Children[0]->FieldIndex, 7);  // UpCatID of the article table
    const TUdbExprNode& sub = *in.Children[1];
    ASSERT_EQ(sub.Op, Op::ueoSUBQUERY);
    EXPECT_FALSE(sub.Subquery->Correlated);
    // Lowercase id resolves to PghCategory's ID, and the subquery item takes that field's
    // auto-increment type.
    EXPECT_EQ(sub.Subquery->Items[0].Expr->DataType, FT::ftAutoInc);
    // A subquery naming the outer table is correlated and reads an outer field.
    TUdbSQLStatement c = Parse(
        "select * from PghCategory c where exists (select ID from PghArticle a where "
        "a.UpCatID = c.ID)");
    const TUdbExprNode& exists = *c.Select->Where;
    EXPECT_EQ(exists.Quantifier, TUdbSubqueryType::usqExists);
    EXPECT_TRUE(exists.Subquery->Correlated);
    const TUdbExprNode& eq = *exists.Subquery->Where;
    // c.ID refers to the outer query: ScopeDepth 1 is one level out, and TableIndex 0 is c, the
    // first table of the outer FROM.
    EXPECT_EQ(eq.Children[1]->Op, Op::ueoOUTERFIELD);
    EXPECT_EQ(eq.Children[1]->ScopeDepth, 1);
    EXPECT_EQ(eq.Children[1]->TableIndex, 0);
}

TEST(SqlParserTest, ExpressionsFollowPrecedenceAndPredicates) {
    struct Case {
        const char* where;
        const char* tree;
    };
    // ExprToText fully parenthesizes every node, so any change in precedence, folding, swapping or
    // rewriting of BETWEEN changes the expected string.
    const Case cases[] = {
        {"ID=1 or ID=2 and not Property=3", "((ID = 1) OR ((ID = 2) AND (NOT (Property = 3))))"},
        {"(ID=1 or ID=2) and Property>=3", "(((ID = 1) OR (ID = 2)) AND (Property >= 3))"},
        {"ID + Property * 2 - 1 > 0", "(((ID + (Property * 2)) - 1) > 0)"},
        {"ID between 1 and 5", "((ID >= 1) AND (ID <= 5))"},
        {"ID not between 1 and 5", "((ID < 1) OR (ID > 5))"},
        {"Name is null and Comment is not null", "((Name IS NULL) AND (Comment IS NOT NULL))"},
        {"ID in (1, 2, 3)", "(ID IN (1, 2, 3))"},
        {"Name not like 'a%' escape '!'", "(Name NOT LIKE 'a%' ESCAPE '!')"},
        {"Comment like '%x%'", "(Comment LIKE '%x%')"},
        // A constant on the left is swapped to the right with the operator mirrored.
        {"5 < ID", "(ID > 5)"},
        {"5 <= ID", "(ID >= 5)"},
        // Constant operators are folded.
        {"ID = 2 * 3 + 1", "(ID = 7)"},
        {"Name = 'a' || 'b'", "(Name = 'ab')"},
        {"Name = upper('abc')", "(Name = 'ABC')"},
        {"1 = 1 and ID = 2", "(TRUE AND (ID = 2))"},
        {"ID = -(2)", "(ID = -2)"},
        {"upper(Name) = lower(Password)", "(UPPER(Name) = LOWER(Password))"},
        {"ID > all (select ID from PghArticle)", "(ID > ALL(SUBQUERY))"},
        {"ID = some (select ID from PghArticle)", "(ID = ANY(SUBQUERY))"},
        {"ID = (select max(ID) from PghArticle)", "(ID = (SUBQUERY))"},
        {"substring(Name from 2 for 3) = 'bcd'", "(SUBSTRING(Name, 2, 3) = 'bcd')"},
        {"substring(Name, 2) = 'bcd'", "(SUBSTRING(Name, 2) = 'bcd')"},
        {"trim(leading 'x' from Name) = trim(Name)", "(TRIM(Name, 'x') = TRIM(Name))"},
        {"cast(ID as char(10)) = '1'", "(CAST(ID AS ftString) = '1')"},
        {"extract(year from ModifyTime) = 2026", "(EXTRACT(ModifyTime) = 2026)"},
        {"ModifyTime < current_timestamp", "(ModifyTime < CURRENT_TIMESTAMP)"},
        {"ID = ident_current(PghArticle)", "(ID = IDENT_CURRENT(PghArticle))"},
    };
    // Each condition follows a SELECT on PghArticle, so its field names bind to that table.
    for (const Case& c : cases)
        EXPECT_EQ(WhereText(std::string("select * from PghArticle where ") + c.where), c.tree)
            << c.where;
}

TEST(SqlParserTest, TypesAndConstantRules) {
    // Trim mode and extract field are recorded.
    TUdbSQLStatement s = Parse(
        "select trim(trailing from Name), extract(hour from ModifyTime), ID / 2, Name || 'x', "
        "cast(Name as date) from PghArticle");
    const auto& items = s.Select->Items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].Expr->StrFunc, TUdbSQLStrFunc::usfTrimTrailing);
    // An item with no alias gets a generated name; this first such item is EXPR1.
    EXPECT_EQ(items[0].OutputName, "EXPR1");
    EXPECT_EQ(items[1].Expr->ExtractField, TUdbExtractField::uefHour);
    EXPECT_EQ(items[1].Expr->DataType, FT::ftInteger);
    // Division gives a floating result even for an integer field and an integer constant.
    EXPECT_EQ(items[2].Expr->DataType, FT::ftFloat);
    EXPECT_EQ(items[3].Expr->DataType, FT::ftString);
    // Concatenation adds sizes: Name's 100 characters plus the one-character 'x' give 101.
    EXPECT_EQ(items[3].Expr->Size, 101);
    EXPECT_EQ(items[4].Expr->DataType, FT::ftDate);
    TUdbSQLStatement agg =
        Parse("select count(distinct ID), avg(Property), min(Name) from PghArticle");
    const auto& aggs = agg.Select->Items;
    EXPECT_TRUE(aggs[0].Expr->AggDistinct);
    // DISTINCT inside COUNT sets AggDistinct, and aggregate nodes carry the aggregate scope.
    EXPECT_EQ(aggs[0].Expr->Scope, TUdbScopeKind::uskAgg);
    EXPECT_EQ(aggs[1].Expr->DataType, FT::ftFloat);
    EXPECT_EQ(aggs[2].Expr->DataType, FT::ftString);
    // MIN keeps its argument's type and size, whereas AVG yields a floating result.
    EXPECT_EQ(aggs[2].Expr->Size, 100);
    // Date text against a date-time field is read once; numbers are floating constants.
    TUdbSQLStatement d = Parse("select * from PghArticle where '2026-1-2' > ModifyTime and ID = 3");
    const TUdbExprNode& cmp = *d.Select->Where->Children[0];
    // The constant was on the left, so the comparison is swapped: constant > ModifyTime becomes
    // ModifyTime < constant.
    EXPECT_EQ(cmp.Op, Op::ueoLT);
    EXPECT_EQ(cmp.Children[1]->DataType, FT::ftDateTime);
    // Compared with a date-time field, the date-only text becomes a date-time constant with no
    // time part.
    EXPECT_DOUBLE_EQ(std::get<double>(cmp.Children[1]->Value), 46024.0);
    // The integer literal 3 is stored as a floating constant even against the integer ID field.
    EXPECT_EQ(d.Select->Where->Children[1]->Children[1]->DataType, FT::ftFloat);
    // Case-insensitive and partial comparison of string constants.
    TUdbExprParserOptions options;
    options.CaseInsensitive = true;
    options.PartialCompare = true;
    TUdbSQLStatement p = Parse("select * from PghArticle where Name = 'abc*'", options);
    const TUdbExprNode& rhs = *p.Select->Where->Children[1];
    // With CaseInsensitive the constant is upper-cased, and with PartialCompare a trailing '*' is
    // removed and PartialMatch is set: 'abc*' becomes 'ABC'.
    EXPECT_EQ(std::get<std::string>(rhs.Value), "ABC");
    EXPECT_TRUE(rhs.PartialMatch);
    TUdbSQLStatement like = Parse("select * from PghArticle where Name like 'ab*%'", options);
    const TUdbExprNode& pattern = *like.Select->Where->Children[1];
    // A LIKE pattern is only upper-cased; its '*' stays as text and PartialMatch stays off.
    EXPECT_EQ(std::get<std::string>(pattern.Value), "AB*%");
    EXPECT_FALSE(pattern.PartialMatch);
    // Fields of unknown tables stay unbound; without a schema nothing is resolved.
    TUdbParserEngine bare;
    auto statements = bare.ParseStatements("select a.x, y from t1 a, t2 where a.x = y");
    // The alias a names the first FROM table, so a.x gets TableIndex 0 even without field lists;
    // unqualified y cannot be placed and stays -1.
    EXPECT_EQ(statements[0].Select->Items[0].Expr->TableIndex, 0);
    EXPECT_EQ(statements[0].Select->Items[1].Expr->TableIndex, -1);
}

TEST(SqlParserTest, SelectClausesAreMappedToResultColumns) {
    TUdbSQLStatement s = Parse(
        "select distinct c.Name as CatName, count(*) n from PghCategory c, PghArticle a "
        "where a.UpCatID = c.ID group by c.Name having count(*) > 1 and CatName <> 'x' "
        "order by 2 desc, CatName");
    const TUdbSelectStatement& q = *s.Select;
    EXPECT_TRUE(q.Distinct);
    ASSERT_EQ(q.Tables.size(), 2u);
    EXPECT_EQ(q.Tables[0].Alias, "c");
    EXPECT_EQ(q.Items[0].OutputName, "CatName");
    EXPECT_EQ(q.Items[1].OutputName, "n");
    EXPECT_TRUE(q.HasAggregates);
    // GROUP BY c.Name is stored as the index of the matching result column, here 0.
    EXPECT_EQ(q.GroupBy, std::vector<int>{0});
    const TUdbExprNode& having = *q.Having;
    // Having is an AND of two comparisons: count(*) in the first maps to result column 1, and the
    // alias CatName in the second maps to column 0.
    EXPECT_EQ(having.Children[0]->Children[0]->ResultColumn, 1);
    EXPECT_EQ(having.Children[1]->Children[0]->ResultColumn, 0);
    ASSERT_EQ(q.OrderBy.size(), 2u);
    // ORDER BY 2 is a one-based position stored zero-based as column 1; CatName resolves through
    // its alias to column 0 and defaults to ascending.
    EXPECT_EQ(q.OrderBy[0].Column, 1);
    EXPECT_TRUE(q.OrderBy[0].Descending);
    EXPECT_EQ(q.OrderBy[1].Column, 0);
    EXPECT_FALSE(q.OrderBy[1].Descending);
    // An aggregate named again in HAVING is found however its column is written.
    TUdbSQLStatement h = Parse(
        "select a.UpCatID, sum(a.Property) from PghArticle a group by a.UpCatID having "
        "sum(Property) > 0");
    // sum(Property) matches the select list's sum(a.Property) despite the missing qualifier, so it
    // reads result column 1.
    EXPECT_EQ(h.Select->Having->Children[0]->ResultColumn, 1);
    // "*" and "table.*" expand in FROM order.
    TUdbSQLStatement star = Parse("select r.*, b.ID from PghRecentAdd r, PghBookMark b");
    // r.* gives PghRecentAdd's four fields and b.ID adds a fifth; AddDateTime is the fourth of r's
    // fields.
    ASSERT_EQ(star.Select->Items.size(), 5u);
    EXPECT_EQ(star.Select->Items[3].OutputName, "AddDateTime");
    EXPECT_EQ(star.Select->Items[4].Expr->TableIndex, 1);
    // UNION: each query keeps its list; ORDER BY applies to the whole.
    TUdbSQLStatement u = Parse(
        "select ID, Name from PghArticle union all select ID, Name from PghCategory union "
        "select ID, Name from PghIcon order by Name");
    // The queries form a chain through Union; UnionAll on each link tells whether that link is
    // UNION ALL, so the first link is and the second is not.
    ASSERT_TRUE(u.Select->Union);
    EXPECT_TRUE(u.Select->UnionAll);
    ASSERT_TRUE(u.Select->Union->Union);
    EXPECT_FALSE(u.Select->Union->UnionAll);
    // Name is the second output column of the combined result.
    EXPECT_EQ(u.Select->OrderBy[0].Column, 1);
    // COUNT(*) alone is one aggregate column.
    TUdbSQLStatement count = Parse("select count(*) from PghArticle");
    ASSERT_EQ(count.Select->Items.size(), 1u);
    EXPECT_EQ(count.Select->Items[0].Expr->Op, Op::ueoCOUNT);
    // COUNT(*) has no argument node.
    EXPECT_TRUE(count.Select->Items[0].Expr->Children.empty());
}

TEST(SqlParserTest, JoinsOfEveryType) {
    struct Case {
        const char* from;
        TUdbJoinType type;
        bool natural;
        const char* condition;
    };
    const Case cases[] = {
        {"PghCategory c cross join PghArticle a", TUdbJoinType::jtCrossJoin, false, ""},
        {"PghCategory c join PghArticle a on a.UpCatID = c.ID", TUdbJoinType::jtInnerJoin, false,
         "(a.UpCatID = c.ID)"},
        {"PghCategory c inner join PghArticle a on a.UpCatID = c.ID", TUdbJoinType::jtInnerJoin,
         false, "(a.UpCatID = c.ID)"},
        {"PghCategory c left outer join PghArticle a on a.UpCatID = c.ID",
         TUdbJoinType::jtLeftOuterJoin, false, "(a.UpCatID = c.ID)"},
        {"PghCategory c left join PghArticle a on a.UpCatID = c.ID", TUdbJoinType::jtLeftOuterJoin,
         false, "(a.UpCatID = c.ID)"},
        {"PghCategory c right join PghArticle a on a.UpCatID = c.ID",
         TUdbJoinType::jtRightOuterJoin, false, "(a.UpCatID = c.ID)"},
        {"PghCategory c full outer join PghArticle a on a.UpCatID = c.ID",
         TUdbJoinType::jtFullOuterJoin, false, "(a.UpCatID = c.ID)"},
        {"PghCategory c union join PghArticle a", TUdbJoinType::jtUnionJoin, false, ""},
        {"PghCategory c natural join PghArticle a", TUdbJoinType::jtInnerJoin, true, ""},
        {"PghCategory c join PghArticle a using (ID, UpCatID)", TUdbJoinType::jtInnerJoin, false,
         "((c.ID = a.ID) AND (c.UpCatID = a.UpCatID))"},
        {"(PghCategory c join PghArticle a using (ID))", TUdbJoinType::jtInnerJoin, false,
         "(c.ID = a.ID)"},
    };
    for (const Case& c : cases) {
        TUdbSQLStatement s = Parse(std::string("select * from ") + c.from);
        ASSERT_TRUE(s.Select) << c.from;
        // A join is one FROM item holding both sides as a tree, not two separate items.
        ASSERT_EQ(s.Select->From.size(), 1u) << c.from;
        const TUdbFromItem& join = *s.Select->From[0];
        EXPECT_TRUE(join.IsJoin) << c.from;
        EXPECT_EQ(join.JoinType, c.type) << c.from;
        EXPECT_EQ(join.Natural, c.natural) << c.from;
        // USING expands to an AND of equalities, left table first; CROSS, UNION and NATURAL joins
        // carry no condition here.
        EXPECT_EQ(join.Condition ? ExprToText(*join.Condition) : "", c.condition) << c.from;
        // PghCategory has 7 shared plus 6 own fields and PghArticle 7 plus 7, so * gives 13 + 14 =
        // 27 items.
        EXPECT_EQ(s.Select->Items.size(), 27u) << c.from;  // both tables' fields
    }
    // A three-way join nests to the left; UNION without JOIN ends the query.
    TUdbSQLStatement s = Parse(
        "select c.ID from PghCategory c join PghArticle a on a.UpCatID = c.ID left join "
        "PghAttachment t on t.ArticleID = a.ID union select ID from PghIcon");
    // Joins nest to the left: the top node is the later LEFT JOIN, whose Left is the earlier inner
    // join and whose Right is PghAttachment, the third table (index 2).
    const TUdbFromItem& top = *s.Select->From[0];
    EXPECT_EQ(top.JoinType, TUdbJoinType::jtLeftOuterJoin);
    EXPECT_EQ(top.Left->JoinType, TUdbJoinType::jtInnerJoin);
    EXPECT_EQ(top.Right->TableIndex, 2);
    // UNION after the joins starts the next query instead of being read as a UNION JOIN.
    EXPECT_TRUE(s.Select->Union);
}

TEST(SqlParserTest, InsertUpdateDeleteTrees) {
    TUdbSQLStatement i = Parse("insert into PghRecentAdd values (1, 2, 0, '2026-1-2')");
    ASSERT_EQ(i.Insert->Values.size(), 4u);
    EXPECT_TRUE(i.Insert->Columns.empty());
    // Without a column list the values go to the table's fields in order; the fourth, AddDateTime,
    // is date-time, so the date text is read as a date-time constant.
    EXPECT_EQ(i.Insert->Values[3]->DataType, FT::ftDateTime);
    TUdbSQLStatement is = Parse(
        "insert into PghRecentAdd (PghResourceID, PghResourceType) select ID, 0 from PghArticle "
        "where UpCatID = :cat");
    ASSERT_TRUE(is.Insert->Query);
    EXPECT_EQ(is.Insert->Columns.size(), 2u);
    // Named parameters are collected without the colon.
    EXPECT_EQ(is.Params, std::vector<std::string>{"cat"});
    TUdbSQLStatement u =
        Parse("update [My Table] t set [Select] = :v, [Key Field] = :k where t.[Key Field] = :K");
    EXPECT_EQ(u.Update->Table.TableName, "My Table");
    EXPECT_EQ(u.Update->Table.Alias, "t");
    // Bracketed names may hold spaces or keyword spellings; [Select] is field 1 of My Table.
    EXPECT_EQ(u.Update->Assignments[0].FieldIndex, 1);
    // Parameter names match ignoring case: :K in the WHERE reuses the entry for :k, so only two
    // names are listed.
    EXPECT_EQ(u.Params, (std::vector<std::string>{"v", "k"}));
    // The WHERE's parameter points at entry 1, the position of k.
    EXPECT_EQ(u.Update->Where->Children[1]->ParamIndex, 1);
    TUdbSQLStatement d = Parse("delete from PghIcon");
    EXPECT_EQ(d.Delete->Table.TableName, "PghIcon");
    // A DELETE without WHERE has a null condition.
    EXPECT_FALSE(d.Delete->Where);
    // Several statements in one text.
    testing::TFakeSchema schema;
    TUdbParserEngine engine(&schema);
    auto two = engine.ParseStatements(
        "delete from PghArticle where ID=1; /* and */ delete from PghArticle where ID=2;");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].Type, TUdbSQLStatementType::usSQLDelete);
}

TEST(SqlParserTest, SchemaStatementsAndDataTypes) {
    TUdbSQLStatement c = Parse(
        "create table Notes (ID autoinc, Title varchar(40) not null, Body blob(1, 1), Pic "
        "blob(10,5), Raw blob, Amount money, Price decimal(10, 2), N numeric, Born date, At "
        "time, Stamp timestamp, Seen datetime, Ok boolean, Small smallint, Big integer, I int, "
        "C char(3), Ch character(2), primary key (ID, Title))");
    const TUdbSchemaStatement& t = *c.Schema;
    EXPECT_EQ(t.Action, TUdbSchemaAction::usaCreateTable);
    EXPECT_EQ(t.TableName, "Notes");
    const std::pair<FT, int> expected[] = {
        {FT::ftAutoInc, 0}, {FT::ftString, 40},  {FT::ftMemo, 1},     {FT::ftGraphic, 10},
        {FT::ftBlob, 0},    {FT::ftCurrency, 0}, {FT::ftFloat, 0},    {FT::ftFloat, 0},
        {FT::ftDate, 0},    {FT::ftTime, 0},     {FT::ftDateTime, 0}, {FT::ftDateTime, 0},
        {FT::ftBoolean, 0}, {FT::ftSmallint, 0}, {FT::ftInteger, 0},  {FT::ftInteger, 0},
        {FT::ftString, 3},  {FT::ftString, 2}};
    // Each declared type maps to a field type and size as listed in expected: char, character and
    // varchar keep their length, blob(1, 1) becomes a size-1 memo and blob(10,5) a size-10
    // graphic, money becomes currency, and decimal and numeric become floating.
    ASSERT_EQ(t.Columns.size(), std::size(expected));
    for (std::size_t i = 0; i < t.Columns.size(); ++i) {
        EXPECT_EQ(t.Columns[i].Field.DataType, expected[i].first) << i;
        EXPECT_EQ(t.Columns[i].Field.Size, expected[i].second) << i;
    }
    // not null makes the column required.
    EXPECT_TRUE(t.Columns[1].Field.Required);
    // decimal(10, 2) keeps its precision and scale beside the floating type.
    EXPECT_EQ(t.Columns[6].Precision, 10);
    EXPECT_EQ(t.Columns[6].Scale, 2);
    ASSERT_EQ(t.Indexes.size(), 1u);
    // The PRIMARY KEY clause becomes one index whose field names are joined with ';' and whose
    // options are ixPrimary.
    EXPECT_EQ(t.Indexes[0].Fields, "ID;Title");
    EXPECT_EQ(t.Indexes[0].Options, unsigned(ixPrimary));

    TUdbSQLStatement idx = Parse("create unique desc index ByName on PghArticle (Name, ID)");
    EXPECT_EQ(idx.Schema->Action, TUdbSchemaAction::usaCreateIndex);
    EXPECT_EQ(idx.Schema->Indexes[0].Name, "ByName");
    // UNIQUE and DESC combine bitwise into the index options.
    EXPECT_EQ(idx.Schema->Indexes[0].Options, unsigned(ixUnique | ixDescending));
    EXPECT_EQ(idx.Schema->Indexes[0].Fields, "Name;ID");

    TUdbSQLStatement alter = Parse(
        "alter table PghArticle add column Rating integer, drop OriginalUrl, alter column Name "
        "char(200)");
    const auto& items = alter.Schema->AlterItems;
    // Comma-separated alter items keep their order; ADD COLUMN, DROP without the COLUMN word, and
    // ALTER COLUMN each give one item.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Action, TUdbAlterAction::uaaAddColumn);
    EXPECT_EQ(items[1].Action, TUdbAlterAction::uaaDropColumn);
    // ALTER COLUMN carries the new definition, here char(200).
    EXPECT_EQ(items[2].Column.Field.Size, 200);

    EXPECT_EQ(Parse("drop table PghIcon").Schema->Action, TUdbSchemaAction::usaDropTable);
    TUdbSQLStatement di = Parse("drop index PghArticle primary");
    EXPECT_EQ(di.Schema->Action, TUdbSchemaAction::usaDropIndex);
    // The word primary after the table name drops the primary index rather than naming one.
    EXPECT_TRUE(di.Schema->DropsPrimary);
    // table.index gives the index name after the dot.
    EXPECT_EQ(Parse("drop index PghArticle.Name").Schema->IndexName, "Name");
}

TEST(SqlParserTest, StatementTypeComesFromTheFirstKeyword) {
    struct Case {
        const char* sql;
        TUdbSQLStatementType type;
    };
    const Case cases[] = {
        {"SELECT * FROM PghIcon", TUdbSQLStatementType::usSQLSelect},
        {"select * from [My Table]", TUdbSQLStatementType::usSQLSelect},
        {"Insert Into PghRecentAdd values (1,2,3,null)", TUdbSQLStatementType::usSQLInsert},
        {"UPDATE PghIcon SET Name = 'x'", TUdbSQLStatementType::usSQLUpdate},
        {"DELETE FROM PghIcon", TUdbSQLStatementType::usSQLDelete},
        {"Create Table X (A int)", TUdbSQLStatementType::usSchemaManipulation},
        {"alter table PghIcon drop Name", TUdbSQLStatementType::usSchemaManipulation},
        {"drop table PghIcon;", TUdbSQLStatementType::usSchemaManipulation},
    };
    // Keyword case, bracketed names and a trailing semicolon do not change the type taken from the
    // first keyword.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.sql).Type, c.type) << c.sql;
}

}  // namespace
}  // namespace pgh
