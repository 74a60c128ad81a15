#pragma once
// The state that the cooperating parsers of one statement share: the token stream with its
// cursor, the switches of the expression parser, the schema resolver and the first error.
// Parsing stops at the first error: Fail records the message with its token and throws
// TUdbParseAbort, which the parser engine catches.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/sql/sql_resolver.h"
#include "engine/sql/sql_token.h"

namespace pgh {

struct TUdbExprParserOptions {
    bool AllowArithmetic = true;
    bool AllowSubqueries = true;
    bool AllowParameters = true;
    bool ValidateFieldNames = true;
    bool CaseInsensitive = false;  // upper-case string constants compared with fields
    bool PartialCompare = false;   // a string constant ending in "*" compares as a prefix
    bool IgnoreTypeChecks = false;
};

struct TUdbParseAbort {};

class TUdbParseContext;

// Counts one level of nesting for as long as it lives.
class TUdbNestingGuard {
  public:
    explicit TUdbNestingGuard(TUdbParseContext& ctx);
    ~TUdbNestingGuard();
    TUdbNestingGuard(const TUdbNestingGuard&) = delete;
    TUdbNestingGuard& operator=(const TUdbNestingGuard&) = delete;

  private:
    TUdbParseContext& ctx_;
};

// " Line %d, Character %d. Token '%s'" for a token.
std::string FormatSQLErrorPosition(const TUdbTokenItem& token);

class TUdbParseContext {
  public:
    TUdbParseContext(std::vector<TUdbTokenItem> tokens, const IUdbSQLSchemaResolver* resolver,
                     TUdbExprParserOptions options)
        : tokens_(std::move(tokens)), resolver_(resolver), options_(options) {}

    const TUdbTokenItem& Cur() const { return Peek(0); }
    const TUdbTokenItem& Peek(std::size_t ahead) const {
        std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    bool At(TUdbSQLToken kind) const { return Cur().Kind == kind; }
    bool AtEnd() const { return At(TUdbSQLToken::utEndOfStatement); }
    const TUdbTokenItem& Next() {
        const TUdbTokenItem& t = Cur();
        if (pos_ + 1 < tokens_.size() && !t.Is(TUdbSQLToken::utEndOfStatement)) ++pos_;
        return t;
    }
    bool Accept(TUdbSQLToken kind) {
        if (!At(kind)) return false;
        Next();
        return true;
    }
    // Moves past the end-of-statement token that ends the current statement.
    void SkipStatementEnd() {
        if (AtEnd() && pos_ + 1 < tokens_.size()) ++pos_;
    }
    bool AtTextEnd() const { return pos_ + 1 >= tokens_.size(); }
    std::size_t Position() const { return pos_; }

    [[noreturn]] void Fail(const std::string& message, const TUdbTokenItem& token);
    [[noreturn]] void Fail(const std::string& message) { Fail(message, Cur()); }

    const std::vector<std::string>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }

    // Nesting of parenthesised conditions, subqueries, NOT and unary signs is bounded so that
    // hostile text cannot exhaust the stack; deeper text fails with "Invalid token".
    static constexpr int kMaxNesting = 200;
    // Operator chains ("a+a+...") build deep trees without recursion; their height is bounded
    // too, because binding, copying and freeing a tree recurse over it.
    static constexpr int kMaxExprHeight = 1000;
    void Enter() {
        if (++depth_ > kMaxNesting) Fail("Invalid token");
    }
    void Leave() { --depth_; }

    const IUdbSQLSchemaResolver* Resolver() const { return resolver_; }
    TUdbExprParserOptions& Options() { return options_; }

    // Parameter names in order of first use; returns the index of `name`.
    int AddParam(const std::string& name);
    std::vector<std::string> TakeParams() {
        std::vector<std::string> params;
        params.swap(params_);
        param_index_.clear();
        return params;
    }

  private:
    std::vector<TUdbTokenItem> tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    const IUdbSQLSchemaResolver* resolver_;
    TUdbExprParserOptions options_;
    std::vector<std::string> messages_;
    std::vector<std::string> params_;
    std::unordered_map<std::string, int> param_index_;  // upper-cased name -> index
};

inline TUdbNestingGuard::TUdbNestingGuard(TUdbParseContext& ctx) : ctx_(ctx) {
    ctx_.Enter();
}
inline TUdbNestingGuard::~TUdbNestingGuard() {
    ctx_.Leave();
}

}  // namespace pgh
