/*
 * Turns the tokens of an INSERT, UPDATE or DELETE statement into its statement object. Parsing
 * reads through the shared TUdbParseContext, hands value and condition expressions to
 * TUdbExprParser and nested queries to TUdbSelectParser. Each Parse expects the current token to
 * be the statement keyword, consumes tokens left to right and fails through the context at the
 * first unexpected one.
 */
#include "engine/sql/dml_parser.h"
#include "engine/sql/expr_parser.h"
#include "engine/sql/select_parser.h"
#include "engine/sql/sql_messages.h"

namespace pgh {

namespace {

using K = TUdbSQLToken;

// Takes any name-like token except one typed utTableName, the kind ReadTargetColumn treats as a
// qualifier before a field name.
bool IsTableNameToken(const TUdbTokenItem& t) {
    return IsNameToken(t) && !t.Is(K::utTableName);
}

// "[table.]column" of a column list or SET clause; the qualifier is dropped.
bool ReadTargetColumn(TUdbParseContext& ctx, std::string& column) {
    // The qualifier is skipped only when a field name follows it, so "t.col" yields col.
    if (ctx.At(K::utTableName) && ctx.Peek(1).Is(K::utFieldName)) ctx.Next();
    // Aggregate and string function tokens are accepted here, so a column named like one of those
    // functions can still be a target.
    if (!IsNameToken(ctx.Cur()) && !ctx.At(K::utAggFunc) && !ctx.At(K::utStrFunc)) return false;
    column = ctx.Next().Text;
    return true;
}

}  // namespace

std::unique_ptr<TUdbInsertStatement> TUdbInsertParser::Parse() {
    ctx_.Next();  // INSERT
    if (!ctx_.Accept(K::utINTO)) ctx_.Fail(sqlmsg::kInsertSyntax);
    auto insert = std::make_unique<TUdbInsertStatement>();
    if (!IsTableNameToken(ctx_.Cur())) ctx_.Fail(sqlmsg::kInsertSyntax);
    insert->Table.Token = ctx_.Cur();
    insert->Table.TableName = ctx_.Next().Text;
    // A "(" followed by SELECT starts a parenthesized query, not a column list.
    if (ctx_.At(K::utLeftParen) && !ctx_.Peek(1).Is(K::utSELECT)) {
        ctx_.Next();
        if (ctx_.At(K::utRightParen)) ctx_.Fail(sqlmsg::kNoInsertColumns);
        for (;;) {
            std::string column;
            if (!ReadTargetColumn(ctx_, column)) ctx_.Fail(sqlmsg::kColumnSpecMissing);
            insert->Columns.push_back(std::move(column));
            if (ctx_.Accept(K::utComma)) continue;
            if (ctx_.Accept(K::utRightParen)) break;
            ctx_.Fail(sqlmsg::kInsertTerminated);
        }
    }
    if (ctx_.Accept(K::utVALUES)) {
        if (!ctx_.Accept(K::utLeftParen)) ctx_.Fail(sqlmsg::kInsertSyntax);
        if (ctx_.At(K::utRightParen)) ctx_.Fail(sqlmsg::kExpressionEmpty);
        for (;;) {
            insert->Values.push_back(TUdbExprParser(ctx_).ParseValue());
            if (ctx_.Accept(K::utComma)) continue;
            // The loop stops at ")" without consuming it, so the count check runs first and the
            // Next below then consumes it.
            if (ctx_.At(K::utRightParen)) break;
            ctx_.Fail(sqlmsg::kInsertTerminated);
        }
        // Without a column list, any number of values is accepted here.
        if (!insert->Columns.empty() && insert->Columns.size() != insert->Values.size())
            ctx_.Fail(sqlmsg::kInsertCountMismatch);
        ctx_.Next();
    } else if (ctx_.At(K::utSELECT) || (ctx_.At(K::utLeftParen) && ctx_.Peek(1).Is(K::utSELECT))) {
        // Parentheses around the query are optional but must balance.
        bool parens = ctx_.Accept(K::utLeftParen);
        insert->Query = TUdbSelectParser(ctx_).Parse();
        if (parens && !ctx_.Accept(K::utRightParen)) ctx_.Fail(sqlmsg::kMissingRightParen);
    } else {
        ctx_.Fail(sqlmsg::kInsertSyntax);
    }
    if (!ctx_.AtEnd()) ctx_.Fail(sqlmsg::kInsertTerminated);
    return insert;
}

std::unique_ptr<TUdbUpdateStatement> TUdbUpdateParser::Parse() {
    ctx_.Next();  // UPDATE
    auto update = std::make_unique<TUdbUpdateStatement>();
    if (!IsTableNameToken(ctx_.Cur())) ctx_.Fail(sqlmsg::kUpdateSyntax);
    update->Table.Token = ctx_.Cur();
    update->Table.TableName = ctx_.Next().Text;
    // A second name right after the table is taken as its alias.
    if (IsTableNameToken(ctx_.Cur())) update->Table.Alias = ctx_.Next().Text;
    if (!ctx_.Accept(K::utSET)) ctx_.Fail(sqlmsg::kUpdateSyntax);
    for (;;) {
        TUdbAssignment assignment;
        assignment.Token = ctx_.Cur();
        if (!ReadTargetColumn(ctx_, assignment.FieldName)) ctx_.Fail(sqlmsg::kUpdateMissingColumn);
        // The assignment needs a comparison token whose text is exactly "="; "<" or "<>" there
        // fail.
        if (!(ctx_.At(K::utCompare) && ctx_.Cur().Text == "="))
            ctx_.Fail(sqlmsg::kMissingAssignment);
        ctx_.Next();
        assignment.Value = TUdbExprParser(ctx_).ParseValue();
        update->Assignments.push_back(std::move(assignment));
        if (!ctx_.Accept(K::utComma)) break;
    }
    if (ctx_.Accept(K::utWHERE)) update->Where = TUdbExprParser(ctx_).ParseCondition();
    if (!ctx_.AtEnd()) ctx_.Fail(sqlmsg::kUpdateTerminated);
    return update;
}

std::unique_ptr<TUdbDeleteStatement> TUdbDeleteParser::Parse() {
    ctx_.Next();  // DELETE
    if (!ctx_.Accept(K::utFROM)) ctx_.Fail(sqlmsg::kDeleteSyntax);
    auto del = std::make_unique<TUdbDeleteStatement>();
    if (!IsTableNameToken(ctx_.Cur())) ctx_.Fail(sqlmsg::kDeleteSyntax);
    del->Table.Token = ctx_.Cur();
    del->Table.TableName = ctx_.Next().Text;
    if (IsTableNameToken(ctx_.Cur())) del->Table.Alias = ctx_.Next().Text;
    if (ctx_.Accept(K::utWHERE)) del->Where = TUdbExprParser(ctx_).ParseCondition();
    if (!ctx_.AtEnd()) ctx_.Fail(sqlmsg::kDeleteTerminated);
    return del;
}

}  // namespace pgh
