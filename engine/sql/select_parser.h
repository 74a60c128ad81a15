#pragma once
// The parsers of a query: the select list and the clauses after it (FROM with its joins,
// GROUP BY, ORDER BY), driven by TUdbSelectParser. They share the TUdbParseContext of the
// statement; the first error ends parsing.
#include <memory>

#include "engine/sql/sql_parse_context.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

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

}  // namespace pgh
