/*
 * Turns the tokens of one query into a TUdbSelectStatement by recursive descent over the shared
 * TUdbParseContext. TUdbSelectParser reads SELECT and the select list, then hands FROM to
 * TUdbFromParser, conditions to TUdbExprParser, and GROUP BY and ORDER BY to their own parsers. A
 * UNION recurses into a new select parser that skips ORDER BY, so a trailing ORDER BY is read only
 * by the outermost query. TUdbFromParser builds a left-nested tree of join items whose leaves hold
 * indexes into select.Tables, the flat list of table references that the binder later resolves.
 * Errors are reported through ctx_.Fail at the token where parsing stopped.
 */
#include "engine/sql/select_parser.h"
#include "engine/sql/expr_parser.h"
#include "engine/sql/sql_messages.h"

namespace pgh {

namespace {

using K = TUdbSQLToken;
// Upper bound on the table references of one query, checked in ParseReference before each new
// table is appended.
constexpr std::size_t kMaxTablesPerQuery = 256;

// Tokens that may follow a complete query (or a clause of it).
bool EndsQuery(const TUdbTokenItem& t) {
    // GROUP BY uses this to see that its last column was read: a right paren closes an enclosing
    // subquery, while UNION and ORDER BY begin the next clause.
    return t.Is(K::utEndOfStatement) || t.Is(K::utRightParen) || t.Is(K::utUNION) ||
           t.Is(K::utORDER);
}

// An alias written without AS: an identifier that is no keyword.
bool IsBareAlias(const TUdbTokenItem& t) {
    // Table-name tokens are excluded because they begin a qualified name; utValue tokens and
    // string literals are also taken as aliases.
    return (IsIdentifierToken(t.Kind) && t.Kind != K::utTableName) || t.Is(K::utValue) ||
           t.Is(K::utStringLiteral);
}

}  // namespace

std::unique_ptr<TUdbSelectStatement> TUdbSelectParser::Parse(bool with_order_by) {
    // The guard stays alive for the whole query, so the recursive Parse of a UNION branch runs
    // inside it.
    TUdbNestingGuard guard(ctx_);
    if (!ctx_.At(K::utSELECT)) ctx_.Fail(sqlmsg::kMissingSelect);
    auto select = std::make_unique<TUdbSelectStatement>();
    // The SELECT token is kept on the statement so that later errors, such as the binder's UNION
    // column-count error, can point at it.
    select->Token = ctx_.Next();
    select->Distinct = ctx_.Accept(K::utDISTINCT);
    ParseSelectList(*select);
    TUdbFromParser(ctx_).Parse(*select);
    if (ctx_.Accept(K::utWHERE)) select->Where = TUdbExprParser(ctx_).ParseCondition();
    if (ctx_.Accept(K::utGROUP)) {
        select->HasGroupBy = true;
        select->GroupByNames = TUdbGroupByParser(ctx_).Parse();
    }
    // At is used instead of Accept so that HAVING is still the current token when a missing GROUP
    // BY is reported.
    if (ctx_.At(K::utHAVING)) {
        if (!select->HasGroupBy) ctx_.Fail(sqlmsg::kNoGroupBy);
        ctx_.Next();
        select->Having = TUdbExprParser(ctx_).ParseCondition();
    }
    if (ctx_.At(K::utUNION)) {
        ctx_.Next();
        select->UnionAll = ctx_.Accept(K::utALL);
        if (!ctx_.At(K::utSELECT)) ctx_.Fail(sqlmsg::kUnionTerminated);
        // The branch is parsed with with_order_by false: an ORDER BY after the last branch returns
        // up the chain of Union links and is read only by the outermost call.
        select->Union = TUdbSelectParser(ctx_).Parse(false);
    }
    if (with_order_by && ctx_.Accept(K::utORDER))
        select->OrderByNames = TUdbOrderByParser(ctx_).Parse();
    return select;
}

// Loops over the items until FROM, which it consumes; any other token after an item is an error.
// An item is '*', 'table.*' (a table-name token directly followed by a star) or an expression with
// an optional alias.
void TUdbSelectParser::ParseSelectList(TUdbSelectStatement& select) {
    for (;;) {
        TUdbSelectItem item;
        const TUdbTokenItem& t = ctx_.Cur();
        item.Token = t;
        if (t.Is(K::utStar)) {
            ctx_.Next();
            item.AllColumns = true;
        } else if (t.Is(K::utTableName) && ctx_.Peek(1).Is(K::utStar)) {
            // Two tokens are consumed, the table name and the star; AllOfTable keeps the name so
            // that ExpandStars can match it against the FROM tables.
            ctx_.Next();
            ctx_.Next();
            item.AllColumns = true;
            item.AllOfTable = t.Text;
        } else {
            // An empty expression, as in 'SELECT , a' or 'SELECT FROM t', is rejected before the
            // expression parser sees it.
            if (t.Is(K::utFROM) || t.Is(K::utComma)) ctx_.Fail(sqlmsg::kExpressionEmpty);
            item.Expr = TUdbExprParser(ctx_).ParseCondition();
            if (ctx_.Accept(K::utAS)) {
                if (!IsNameToken(ctx_.Cur())) ctx_.Fail(sqlmsg::kSelectTerminated);
                item.OutputName = ctx_.Next().Text;
                item.NameGiven = true;
            } else if (IsBareAlias(ctx_.Cur())) {
                // An alias without AS: in 'SELECT a b FROM t' the column gets the name b.
                item.OutputName = ctx_.Next().Text;
                item.NameGiven = true;
            }
        }
        select.Items.push_back(std::move(item));
        if (ctx_.Accept(K::utComma)) continue;
        if (ctx_.Accept(K::utFROM)) return;
        ctx_.Fail(sqlmsg::kSelectTerminated);
    }
}

// Each comma-separated reference becomes one top-level entry of select.From; joins are nested
// inside these entries.
void TUdbFromParser::Parse(TUdbSelectStatement& select) {
    for (;;) {
        select.From.push_back(ParseJoined(select));
        if (!ctx_.Accept(K::utComma)) break;
    }
}

// Builds the join chain from left to right: each join wraps the tree built so far as Left and the
// next reference as Right, so 'a JOIN b JOIN c' becomes ((a, b), c). The tree is returned at the
// first token that does not begin a join.
std::unique_ptr<TUdbFromItem> TUdbFromParser::ParseJoined(TUdbSelectStatement& select) {
    std::unique_ptr<TUdbFromItem> left = ParseReference(select);
    for (;;) {
        auto join = std::make_unique<TUdbFromItem>();
        join->IsJoin = true;
        const TUdbTokenItem& t = ctx_.Cur();
        if (t.Is(K::utCROSS)) {
            ctx_.Next();
            // CROSS JOIN takes neither ON nor USING, so the loop moves straight on to the next
            // join.
            if (!ctx_.Accept(K::utJOIN)) ctx_.Fail(sqlmsg::kExpectedCross);
            join->JoinType = TUdbJoinType::jtCrossJoin;
            join->Left = std::move(left);
            join->Right = ParseReference(select);
            left = std::move(join);
            continue;
        }
        // [NATURAL] [INNER | UNION | LEFT [OUTER] | RIGHT [OUTER] | FULL [OUTER]] JOIN
        std::size_t ahead = 0;
        // Looks ahead without consuming anything: ahead is the offset of the join kind after an
        // optional NATURAL. For 'NATURAL LEFT OUTER JOIN', ahead is 1, kind is LEFT, and next
        // moves from 2 past OUTER to 3, where JOIN is found.
        if (ctx_.Peek(ahead).Is(K::utNATURAL)) ++ahead;
        const TUdbTokenItem& kind = ctx_.Peek(ahead);
        TUdbJoinType type = TUdbJoinType::jtNone;
        if (kind.Is(K::utJOIN)) {
            type = TUdbJoinType::jtInnerJoin;
        } else if (kind.Is(K::utINNER) || kind.Is(K::utUNION)) {
            if (ctx_.Peek(ahead + 1).Is(K::utJOIN))
                type = kind.Is(K::utINNER) ? TUdbJoinType::jtInnerJoin : TUdbJoinType::jtUnionJoin;
        } else if (kind.Is(K::utLEFT) || kind.Is(K::utRIGHT) || kind.Is(K::utFULL)) {
            std::size_t next = ahead + 1;
            if (ctx_.Peek(next).Is(K::utOUTER)) ++next;
            if (ctx_.Peek(next).Is(K::utJOIN))
                type = kind.Is(K::utLEFT)    ? TUdbJoinType::jtLeftOuterJoin
                       : kind.Is(K::utRIGHT) ? TUdbJoinType::jtRightOuterJoin
                                             : TUdbJoinType::jtFullOuterJoin;
        }
        // No join follows. After NATURAL this is an error; otherwise the current token, such as a
        // comma or WHERE, is left for the caller.
        if (type == TUdbJoinType::jtNone) {
            if (ahead > 0) ctx_.Fail(sqlmsg::kFromFailed, ctx_.Peek(ahead));
            return left;
        }
        // The lookahead has already checked the keywords, so they are skipped up to JOIN and then
        // JOIN itself is consumed.
        join->Natural = ahead > 0;
        while (!ctx_.At(K::utJOIN)) ctx_.Next();
        ctx_.Next();
        join->JoinType = type;
        join->Left = std::move(left);
        join->Right = ParseReference(select);
        // ON and USING are both optional here; a join with neither keeps a null Condition, while
        // USING columns are turned into a condition by the binder.
        if (ctx_.Accept(K::utON)) {
            join->Condition = TUdbExprParser(ctx_).ParseCondition();
        } else if (ctx_.Accept(K::utUSING)) {
            if (!ctx_.Accept(K::utLeftParen)) ctx_.Fail(sqlmsg::kUsingMissingLeft);
            for (;;) {
                // USING takes bare column names only; a qualified name, which starts with a
                // table-name token, is rejected.
                if (!IsNameToken(ctx_.Cur()) || ctx_.At(K::utTableName))
                    ctx_.Fail(sqlmsg::kUsingColumnList);
                join->UsingColumns.push_back(ctx_.Next().Text);
                if (ctx_.Accept(K::utComma)) continue;
                if (ctx_.Accept(K::utRightParen)) break;
                ctx_.Fail(sqlmsg::kUsingMissingRight);
            }
        }
        left = std::move(join);
    }
}

// A parenthesised join is parsed recursively under a nesting guard, and a subquery in FROM is
// refused. Otherwise a single table, with optional TEMPORARY and alias, is appended to
// select.Tables and returned as a leaf item holding its index.
std::unique_ptr<TUdbFromItem> TUdbFromParser::ParseReference(TUdbSelectStatement& select) {
    if (ctx_.At(K::utLeftParen)) {
        if (ctx_.Peek(1).Is(K::utSELECT)) ctx_.Fail(sqlmsg::kSelectInFrom, ctx_.Peek(1));
        TUdbNestingGuard guard(ctx_);
        ctx_.Next();
        std::unique_ptr<TUdbFromItem> inner = ParseJoined(select);
        if (!ctx_.Accept(K::utRightParen)) ctx_.Fail(sqlmsg::kMissingRightParen);
        return inner;
    }
    // Joins nest to the left; binding and freeing them recurse over the chain.
    if (select.Tables.size() >= kMaxTablesPerQuery) ctx_.Fail(sqlmsg::kInvalidToken);
    TUdbTableRef ref;
    ref.Temporary = ctx_.Accept(K::utTEMPORARY);
    if (!IsNameToken(ctx_.Cur()) || ctx_.At(K::utTableName)) ctx_.Fail(sqlmsg::kExpectedTableName);
    ref.Token = ctx_.Cur();
    ref.TableName = ctx_.Next().Text;
    if (ctx_.Accept(K::utAS)) {
        if (!IsNameToken(ctx_.Cur())) ctx_.Fail(sqlmsg::kFromFailed);
        ref.Alias = ctx_.Next().Text;
    } else if (IsBareAlias(ctx_.Cur())) {
        ref.Alias = ctx_.Next().Text;
    }
    auto item = std::make_unique<TUdbFromItem>();
    // The index is taken before push_back, so it is the position this reference will have in
    // select.Tables.
    item->TableIndex = int(select.Tables.size());
    select.Tables.push_back(std::move(ref));
    return item;
}

namespace {

// Reads "[table.]column" into `name`; false when the current token is not a name.
bool ReadColumnName(TUdbParseContext& ctx, TUdbColumnName& name) {
    // The token is stored first, so an error reported after a failed read points at the start of
    // the name.
    name.Token = ctx.Cur();
    if (ctx.At(K::utTableName)) {
        name.TableName = ctx.Next().Text;
        // A table-name token must be followed by a field-name token; a qualifier with no field
        // fails the read.
        if (!ctx.At(K::utFieldName)) return false;
        name.FieldName = ctx.Next().Text;
        return true;
    }
    // Aggregate and string function keyword tokens are accepted here as plain column names.
    if (IsIdentifierToken(ctx.Cur().Kind) || ctx.At(K::utValue) || ctx.At(K::utAggFunc) ||
        ctx.At(K::utStrFunc)) {
        name.FieldName = ctx.Next().Text;
        return true;
    }
    return false;
}

}  // namespace

// Reads at least one column. The list ends before a token that ends the query or before HAVING,
// and that token is left for the caller.
std::vector<TUdbColumnName> TUdbGroupByParser::Parse() {
    std::vector<TUdbColumnName> names;
    for (;;) {
        if (ctx_.AtEnd() || ctx_.At(K::utComma)) ctx_.Fail(sqlmsg::kMissingColumnName);
        TUdbColumnName name;
        if (!ReadColumnName(ctx_, name)) ctx_.Fail(sqlmsg::kInvalidColumnName);
        names.push_back(std::move(name));
        if (ctx_.Accept(K::utComma)) continue;
        if (EndsQuery(ctx_.Cur()) || ctx_.At(K::utHAVING)) return names;
        ctx_.Fail(sqlmsg::kGroupByTerminated);
    }
}

// Each entry is a column name or a 1-based position number, followed by an optional direction; ASC
// and ASCENDING are consumed and leave the default ascending order.
std::vector<TUdbColumnName> TUdbOrderByParser::Parse() {
    std::vector<TUdbColumnName> names;
    for (;;) {
        TUdbColumnName name;
        if (ctx_.At(K::utNumber)) {
            name.Token = ctx_.Cur();
            const std::string& text = ctx_.Cur().Text;
            // Numbers with a decimal point or more than nine digits are refused before stoi, so
            // the result fits an int: '999999999' parses, while '1000000000' is rejected.
            if (text.find('.') != std::string::npos || text.size() > 9)
                ctx_.Fail(sqlmsg::kOrderByOutOfRange);
            name.Position = std::stoi(text);
            ctx_.Next();
        } else if (!ReadColumnName(ctx_, name)) {
            ctx_.Fail(sqlmsg::kOrderByTerminated);
        }
        if (ctx_.Accept(K::utDESC) || ctx_.Accept(K::utDESCENDING))
            name.Descending = true;
        else if (!ctx_.Accept(K::utASC))
            ctx_.Accept(K::utASCENDING);
        names.push_back(std::move(name));
        if (ctx_.Accept(K::utComma)) continue;
        // ORDER BY ends only at the end of input or at a closing paren; UNION is not accepted
        // after it.
        if (ctx_.AtEnd() || ctx_.At(K::utRightParen)) return names;
        ctx_.Fail(sqlmsg::kOrderByTerminated);
    }
}

}  // namespace pgh
