#pragma once
// The parsers of INSERT, UPDATE and DELETE. Each consumes its statement up to its end and
// reports "... incorrectly terminated" for tokens left over.
#include <memory>

#include "engine/sql/sql_parse_context.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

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

}  // namespace pgh
