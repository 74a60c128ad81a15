#pragma once
// The entry points of the SQL dialect. TUdbPreParser tokenizes a text once and tells the type of
// each statement by its first keyword; TUdbParserEngine drives the clause parsers and the binder
// over each statement and gathers the error messages. Parsing never touches data.
//
// A failed parse is raised as code 9645 ("SQL Error") whose detail is the collected messages,
// each "<message> Line <n>, Character <n>. Token '<text>'", separated by "\r\n".

#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/sql_parse_context.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

class TUdbPreParser {
  public:
    explicit TUdbPreParser(std::string_view text) : tokens_(TokenizeSQL(text)) {}

    const std::vector<TUdbTokenItem>& Tokens() const { return tokens_; }
    std::vector<TUdbTokenItem> TakeTokens() { return std::move(tokens_); }
    // The type of the statement that starts at token `first`.
    static TUdbSQLStatementType StatementType(const TUdbTokenItem& first);

  private:
    std::vector<TUdbTokenItem> tokens_;
};

class TUdbParserEngine {
  public:
    // `resolver` may be null: statements are then checked for syntax only and names stay unbound.
    explicit TUdbParserEngine(const IUdbSQLSchemaResolver* resolver = nullptr,
                              TUdbExprParserOptions options = {})
        : resolver_(resolver), options_(options) {}

    // Every statement of a text separated by ";" (as executed); raises 9645 on the first
    // statement that fails. Empty statements between semicolons are skipped.
    std::vector<TUdbSQLStatement> ParseStatements(std::string_view text);
    // Exactly one statement (as opened); a second one is "tokens beyond end of statement".
    TUdbSQLStatement ParseStatement(std::string_view text);
    // A condition alone over one table, as table filters use it (usSQLExprOnly).
    TUdbSQLStatement ParseCondition(std::string_view text, const std::string& table_name);

    // The same without raising: false and the messages when the text does not parse.
    bool TryParseStatements(std::string_view text, std::vector<TUdbSQLStatement>& statements);
    const std::vector<std::string>& Messages() const { return messages_; }
    // The messages joined as the detail of the raised error.
    std::string MessageText() const;

  private:
    TUdbSQLStatement ParseOne(TUdbParseContext& ctx);
    [[noreturn]] void Raise() const;

    const IUdbSQLSchemaResolver* resolver_;
    TUdbExprParserOptions options_;
    std::vector<std::string> messages_;
};

}  // namespace pgh
