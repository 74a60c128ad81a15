#pragma once
// The clause parsers. Each works on the shared TUdbParseContext, consumes the tokens of its
// clause and builds its part of the statement tree; the first error ends parsing (see
// TUdbParseContext::Fail). Names are resolved and typed afterwards by TUdbBinder.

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

class TUdbSelectParser {
  public:
    explicit TUdbSelectParser(TUdbParseContext& ctx) : ctx_(ctx) {}

    // SELECT ... up to the end of the query (ORDER BY included when `with_order_by`).
    std::unique_ptr<TUdbSelectStatement> Parse(bool with_order_by = true);

  private:
    void ParseSelectList(TUdbSelectStatement& select);

    TUdbParseContext& ctx_;
};

class TUdbFromParser {
  public:
    explicit TUdbFromParser(TUdbParseContext& ctx) : ctx_(ctx) {}

    // The comma-separated table references after FROM.
    void Parse(TUdbSelectStatement& select);

  private:
    std::unique_ptr<TUdbFromItem> ParseJoined(TUdbSelectStatement& select);
    std::unique_ptr<TUdbFromItem> ParseReference(TUdbSelectStatement& select);

    TUdbParseContext& ctx_;
};

class TUdbGroupByParser {
  public:
    explicit TUdbGroupByParser(TUdbParseContext& ctx) : ctx_(ctx) {}
    std::vector<TUdbColumnName> Parse();

  private:
    TUdbParseContext& ctx_;
};

class TUdbOrderByParser {
  public:
    explicit TUdbOrderByParser(TUdbParseContext& ctx) : ctx_(ctx) {}
    std::vector<TUdbColumnName> Parse();

  private:
    TUdbParseContext& ctx_;
};

class TUdbInsertParser {
  public:
    explicit TUdbInsertParser(TUdbParseContext& ctx) : ctx_(ctx) {}
    std::unique_ptr<TUdbInsertStatement> Parse();

  private:
    TUdbParseContext& ctx_;
};

class TUdbUpdateParser {
  public:
    explicit TUdbUpdateParser(TUdbParseContext& ctx) : ctx_(ctx) {}
    std::unique_ptr<TUdbUpdateStatement> Parse();

  private:
    TUdbParseContext& ctx_;
};

class TUdbDeleteParser {
  public:
    explicit TUdbDeleteParser(TUdbParseContext& ctx) : ctx_(ctx) {}
    std::unique_ptr<TUdbDeleteStatement> Parse();

  private:
    TUdbParseContext& ctx_;
};

class TUdbDataTypeParser {
  public:
    enum class TUsage { ColumnDefinition, Cast };

    explicit TUdbDataTypeParser(TUdbParseContext& ctx) : ctx_(ctx) {}
    // Reads a data type into column.Field.DataType/Size, column.Precision and column.Scale.
    void Parse(TUsage usage, TUdbColumnDef& column);

  private:
    int ParseSizeNumber(const char* message);

    TUdbParseContext& ctx_;
};

class TUdbSchemaManipulationParser {
  public:
    explicit TUdbSchemaManipulationParser(TUdbParseContext& ctx) : ctx_(ctx) {}
    std::unique_ptr<TUdbSchemaStatement> Parse();

  private:
    void ParseCreateTable(TUdbSchemaStatement& stmt);
    void ParseCreateIndex(TUdbSchemaStatement& stmt);
    void ParseAlterTable(TUdbSchemaStatement& stmt);
    void ParseDrop(TUdbSchemaStatement& stmt);
    std::vector<std::string> ParseIndexColumns();

    TUdbParseContext& ctx_;
};

// True for the tokens that may name a table or column: identifiers and quoted values.
bool IsNameToken(const TUdbTokenItem& token);

}  // namespace pgh
