#pragma once
// The expression parser: conditions and values with their precedence (OR, AND, NOT, predicates,
// + - ||, * /, primaries). It works on the shared TUdbParseContext, consumes the tokens of one
// expression and builds its tree; the first error ends parsing (TUdbParseContext::Fail). Names
// are resolved and typed afterwards by TUdbBinder.
#include <memory>

#include "engine/sql/sql_parse_context.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

class TUdbExprParser {
  public:
    explicit TUdbExprParser(TUdbParseContext& ctx) : ctx_(ctx) {}

    TUdbExprPtr ParseCondition();
    TUdbExprPtr ParseValue();

  private:
    TUdbExprPtr ParseTerm();
    TUdbExprPtr ParseFactor();
    TUdbExprPtr ParsePredicate();
    TUdbExprPtr ParsePredicateInner();
    TUdbExprPtr ParseProduct();
    TUdbExprPtr ParseUnary();
    TUdbExprPtr ParsePrimary();
    TUdbExprPtr ParsePrimaryInner();
    TUdbExprPtr ParseSubqueryInParens(TUdbSubqueryType quantifier, const TUdbTokenItem& at);
    TUdbExprPtr ParseAggregate();
    TUdbExprPtr ParseStringFunction();
    TUdbExprPtr ParseCast();
    TUdbExprPtr ParseExtract();
    void ExpectRightParen();
    TUdbExprPtr Checked(TUdbExprPtr node);
    void CheckArithmetic(const TUdbTokenItem& op);

    TUdbParseContext& ctx_;
};

// True for the tokens that may name a table or column: identifiers and quoted values.
bool IsNameToken(const TUdbTokenItem& token);

}  // namespace pgh
