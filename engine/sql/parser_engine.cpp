/*
 * Turns SQL text into bound statement trees. Each entry point tokenizes the text with
 * TUdbPreParser and builds one TUdbParseContext over the tokens, resolver and options. ParseOne
 * then picks a clause parser by the first keyword and runs TUdbBinder over the result. A Fail
 * anywhere unwinds as TUdbParseAbort to the entry point, which copies the context's messages into
 * messages_ before the context is destroyed; the raising entry points then throw them as one SQL
 * error through Raise.
 */
#include "engine/sql/parser_engine.h"

#include "engine/errors/udb_error.h"
#include "engine/sql/dml_parser.h"
#include "engine/sql/expr_parser.h"
#include "engine/sql/schema_parser.h"
#include "engine/sql/select_parser.h"
#include "engine/sql/sql_binder.h"
#include "engine/sql/sql_messages.h"

namespace pgh {

namespace {

using K = TUdbSQLToken;

}  // namespace

// Only the first keyword decides, and CREATE, ALTER and DROP share one type. Anything else is
// usSQLUnknown, including the end-of-statement token of an empty statement.
TUdbSQLStatementType TUdbPreParser::StatementType(const TUdbTokenItem& first) {
    switch (first.Kind) {
        case K::utSELECT:
            return TUdbSQLStatementType::usSQLSelect;
        case K::utINSERT:
            return TUdbSQLStatementType::usSQLInsert;
        case K::utDELETE:
            return TUdbSQLStatementType::usSQLDelete;
        case K::utUPDATE:
            return TUdbSQLStatementType::usSQLUpdate;
        case K::utCREATE:
        case K::utALTER:
        case K::utDROP:
            return TUdbSQLStatementType::usSchemaManipulation;
        default:
            return TUdbSQLStatementType::usSQLUnknown;
    }
}

TUdbSQLStatement TUdbParserEngine::ParseOne(TUdbParseContext& ctx) {
    TUdbSQLStatement stmt;
    const TUdbTokenItem& first = ctx.Cur();
    stmt.Type = TUdbPreParser::StatementType(first);
    TUdbBinder binder(ctx);
    switch (stmt.Type) {
        case TUdbSQLStatementType::usSQLSelect:
            stmt.Select = TUdbSelectParser(ctx).Parse();
            // A SELECT that is followed by further tokens in the same statement fails here, before
            // the binder sees it.
            if (!ctx.AtEnd()) ctx.Fail(sqlmsg::kTokensBeyondEnd + ctx.Cur().Text);
            binder.BindSelect(*stmt.Select);
            break;
        case TUdbSQLStatementType::usSQLInsert:
            stmt.Insert = TUdbInsertParser(ctx).Parse();
            binder.BindInsert(*stmt.Insert);
            break;
        case TUdbSQLStatementType::usSQLUpdate:
            stmt.Update = TUdbUpdateParser(ctx).Parse();
            binder.BindUpdate(*stmt.Update);
            break;
        case TUdbSQLStatementType::usSQLDelete:
            stmt.Delete = TUdbDeleteParser(ctx).Parse();
            binder.BindDelete(*stmt.Delete);
            break;
        case TUdbSQLStatementType::usSchemaManipulation: {
            // Schema statements take no parameters.
            TUdbExprParserOptions saved = ctx.Options();
            ctx.Options().AllowParameters = false;
            stmt.Schema = TUdbSchemaManipulationParser(ctx).Parse();
            ctx.Options() = saved;
            binder.BindSchema(*stmt.Schema);
            break;
        }
        default:
            // The first Fail ends parsing, so the unknown-type message is reached only for a
            // statement that has tokens.
            if (first.Is(K::utEndOfStatement)) ctx.Fail(sqlmsg::kStatementEmpty, first);
            ctx.Fail(std::string(sqlmsg::kUnknownStatementType) + " " + first.Text, first);
    }
    // The statement receives the parameters gathered while it was parsed, together with the
    // options in force.
    stmt.Params = ctx.TakeParams();
    stmt.Options = ctx.Options();
    return stmt;
}

bool TUdbParserEngine::TryParseStatements(std::string_view text,
                                          std::vector<TUdbSQLStatement>& statements) {
    messages_.clear();
    statements.clear();
    TUdbPreParser pre(text);
    TUdbParseContext ctx(pre.TakeTokens(), resolver_, options_);
    try {
        for (;;) {
            while (ctx.AtEnd() && !ctx.AtTextEnd()) ctx.SkipStatementEnd();
            if (ctx.AtEnd()) break;  // only the end of the text is left
            statements.push_back(ParseOne(ctx));
            ctx.SkipStatementEnd();
        }
        // A text with no statement, such as "" or ";;", fails with kStatementEmpty.
        if (statements.empty()) ctx.Fail(sqlmsg::kStatementEmpty, ctx.Cur());
    } catch (const TUdbParseAbort&) {
        messages_ = ctx.Messages();
        // Statements parsed before the failing one are dropped too, so no partial list is
        // returned.
        statements.clear();
        return false;
    }
    return true;
}

std::vector<TUdbSQLStatement> TUdbParserEngine::ParseStatements(std::string_view text) {
    std::vector<TUdbSQLStatement> statements;
    if (!TryParseStatements(text, statements)) Raise();
    return statements;
}

TUdbSQLStatement TUdbParserEngine::ParseStatement(std::string_view text) {
    messages_.clear();
    TUdbPreParser pre(text);
    TUdbParseContext ctx(pre.TakeTokens(), resolver_, options_);
    try {
        TUdbSQLStatement stmt = ParseOne(ctx);
        ctx.SkipStatementEnd();
        while (ctx.AtEnd() && !ctx.AtTextEnd()) ctx.SkipStatementEnd();
        if (!ctx.AtEnd()) ctx.Fail(sqlmsg::kTokensBeyondEnd + ctx.Cur().Text);
        return stmt;
    } catch (const TUdbParseAbort&) {
        messages_ = ctx.Messages();
    }
    Raise();
}

TUdbSQLStatement TUdbParserEngine::ParseCondition(std::string_view text,
                                                  const std::string& table_name) {
    messages_.clear();
    TUdbPreParser pre(text);
    TUdbParseContext ctx(pre.TakeTokens(), resolver_, options_);
    try {
        TUdbSQLStatement stmt;
        stmt.Type = TUdbSQLStatementType::usSQLExprOnly;
        if (ctx.AtEnd()) ctx.Fail(sqlmsg::kExpressionEmpty);
        stmt.Expression = TUdbExprParser(ctx).ParseCondition();
        // A condition must reach the end of the text, not just the end of a statement, so "a = 1;"
        // fails because a separator is left.
        if (!ctx.AtEnd() || !ctx.AtTextEnd()) ctx.Fail(sqlmsg::kTokensBeyondEnd + ctx.Cur().Text);
        TUdbTableRef table;
        table.TableName = table_name;
        TUdbBinder(ctx).BindCondition(stmt.Expression, table);
        stmt.Params = ctx.TakeParams();
        stmt.Options = ctx.Options();
        return stmt;
    } catch (const TUdbParseAbort&) {
        messages_ = ctx.Messages();
    }
    Raise();
}

std::string TUdbParserEngine::MessageText() const {
    std::string text;
    for (const std::string& message : messages_) {
        // CRLF separates the messages and does not end them: {"A", "B"} gives "A\r\nB".
        if (!text.empty()) text += "\r\n";
        text += message;
    }
    return text;
}

void TUdbParserEngine::Raise() const {
    RaiseUdbError(kErrSQL, MessageText(), "TUdbParserEngine", "TUdbParserEngine.Parse");
}

}  // namespace pgh
