// Which table a column reference binds to when queries nest: correlation names, table names
// repeated in inner queries, and unqualified names known in more than one scope.
#include <gtest/gtest.h>

#include "engine/sql/parser_engine.h"
#include "engine/tests/sql_test_schema.h"

namespace pgh {
namespace {

using Op = TUdbExprOperator;

struct Parsed {
    bool ok = false;
    std::string message;
    std::vector<TUdbSQLStatement> statements;
};

Parsed ParseText(const std::string& sql) {
    static testing::TFakeSchema schema;
    TUdbParserEngine engine(&schema);
    Parsed out;
    out.ok = engine.TryParseStatements(sql, out.statements);
    if (!out.ok) out.message = engine.MessageText();
    return out;
}

// The left operand of the innermost query's WHERE (a comparison), found by following EXISTS
// subqueries from the outer WHERE.
const TUdbExprNode* InnermostField(const TUdbSelectStatement& outer, int levels,
                                   const TUdbSelectStatement** innermost) {
    const TUdbSelectStatement* select = &outer;
    for (int i = 0; i < levels; ++i) {
        if (!select->Where || !select->Where->Subquery) return nullptr;
        select = select->Where->Subquery.get();
    }
    *innermost = select;
    if (!select->Where || select->Where->Children.empty()) return nullptr;
    return select->Where->Children[0].get();
}

// PghCategory's UpCatID is its field 9, PghArticle's its field 7.
TEST(SqlBinderScopeTest, QualifiedNamesBindToTheInnermostScopeThatKnowsThem) {
    struct Case {
        const char* sql;
        int levels;  // nesting depth of the query holding the reference
        int scope_depth;
        int field;
        bool correlated;
    };
    const Case cases[] = {
        // A correlation name hides the table's own name: PghCategory is the outer table.
        {"select ID from PghCategory where exists (select ID from PghCategory u where "
         "PghCategory.UpCatID = 1)",
         1, 1, 9, true},
        // The same table without a correlation name in both queries: the inner one wins.
        {"select ID from PghCategory where exists (select ID from PghCategory where "
         "PghCategory.UpCatID = 1)",
         1, 0, 9, false},
        // A correlation name equal to another table's name names the inner table.
        {"select ID from PghCategory where exists (select ID from PghArticle PghCategory where "
         "PghCategory.UpCatID = 1)",
         1, 0, 7, false},
        {"select ID from PghCategory c where exists (select ID from PghArticle c where "
         "c.UpCatID = 1)",
         1, 0, 7, false},
        // Two levels in: the middle query knows the name, the innermost does not.
        {"select ID from PghCategory where exists (select ID from PghArticle PghCategory where "
         "exists (select ID from PghBookMark where PghCategory.UpCatID = 1))",
         2, 1, 7, true},
        {"select ID from PghCategory where exists (select ID from PghArticle u where "
         "exists (select ID from PghBookMark where PghCategory.UpCatID = 1))",
         2, 2, 9, true},
        // Unqualified names: the innermost scope that has the field wins.
        {"select ID from PghCategory where exists (select ID from PghArticle where UpCatID = 1)", 1,
         0, 7, false},
        {"select ID from PghCategory where exists (select ID from PghBookMark where UpCatID = 1)",
         1, 1, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Parsed parsed = ParseText(c.sql);
        ASSERT_TRUE(parsed.ok) << parsed.message;
        const TUdbSelectStatement* innermost = nullptr;
        const TUdbExprNode* field =
            InnermostField(*parsed.statements[0].Select, c.levels, &innermost);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->ScopeDepth, c.scope_depth);
        EXPECT_EQ(field->FieldIndex, c.field);
        EXPECT_EQ(field->Op, c.scope_depth > 0 ? Op::ueoOUTERFIELD : Op::ueoFIELD2);
        EXPECT_EQ(innermost->Correlated, c.correlated);
    }
}

TEST(SqlBinderScopeTest, ATableWithACorrelationNameIsNotKnownByItsOwnName) {
    const std::pair<const char*, const char*> cases[] = {
        {"select PghArticle.ID from PghArticle a",
         "The Field name cannot be found PghArticle.ID Line 1, Character 8. Token 'PghArticle'"},
        {"select PghArticle.* from PghArticle a",
         "Table and/or field not found Line 1, Character 8. Token 'PghArticle'"},
        {"select a.ID from PghArticle a order by PghArticle.ID",
         "Order by column not found (Order By columns must be in result set) Line 1, Character "
         "40. Token 'PghArticle'"},
        // The inner query knows the name, so a field it lacks is not looked for outside.
        {"select ID from PghCategory where exists (select ID from PghArticle PghCategory where "
         "PghCategory.DisplayTemplete is null)",
         "Table and/or field not found Line 1, Character 86. Token 'PghCategory'"},
    };
    for (const auto& [sql, message] : cases) {
        Parsed parsed = ParseText(sql);
        EXPECT_FALSE(parsed.ok) << sql;
        EXPECT_EQ(parsed.message, message) << sql;
    }
}

}  // namespace
}  // namespace pgh
