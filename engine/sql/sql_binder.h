#pragma once
// The second pass over a parsed statement: binds table and column names to the tables of the
// FROM clause (and of enclosing queries, for correlated subqueries) through the schema resolver,
// expands "*", types every expression node and checks the types, checks the scope of
// aggregates, matches GROUP BY, HAVING and ORDER BY to result columns, builds the conditions of
// USING joins and folds constant operators. Errors go through the parse context like parse
// errors.

#include <vector>

#include "engine/sql/sql_parse_context.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

class TUdbBinder {
  public:
    explicit TUdbBinder(TUdbParseContext& ctx) : ctx_(ctx) {}

    void BindSelect(TUdbSelectStatement& select);
    void BindInsert(TUdbInsertStatement& insert);
    void BindUpdate(TUdbUpdateStatement& update);
    void BindDelete(TUdbDeleteStatement& del);
    void BindSchema(TUdbSchemaStatement& schema);
    // A condition over one table (a table filter); `table` may be unresolved.
    void BindCondition(TUdbExprPtr& condition, TUdbTableRef& table);

  private:
    enum class TClause { SelectList, Where, JoinOn, Having, Value };
    struct TScope {
        TUdbSelectStatement* Select = nullptr;  // null for UPDATE, DELETE, filters
        std::vector<TUdbTableRef>* Tables = nullptr;
    };

    void ResolveTable(TUdbTableRef& table);
    void BindExpr(TUdbExprPtr& node, TClause clause, bool inside_agg = false);
    void ResolveField(TUdbExprNode& node, TClause clause);
    void BindHavingField(TUdbExprNode& node);
    void TypeCheck(TUdbExprPtr& node);
    void Fold(TUdbExprPtr& node);
    void ConvertForField(TFieldType field_type, TUdbExprNode& constant);
    void ExpandStars(TUdbSelectStatement& select);
    void BindFrom(TUdbSelectStatement& select, TUdbFromItem& item);
    int FindResultColumn(const TUdbSelectStatement& select, const std::string& table,
                         const std::string& field) const;

    TUdbParseContext& ctx_;
    std::vector<TScope> scopes_;
};

}  // namespace pgh
