/*
 * Formats error positions, and keeps the context's error list and its parameter index.
 */
#include "engine/sql/sql_parse_context.h"

#include "platform/text/ascii_case.h"

namespace pgh {

std::string FormatSQLErrorPosition(const TUdbTokenItem& token) {
    return " Line " + std::to_string(token.Line) + ", Character " + std::to_string(token.Char) +
           ". Token '" + token.Text + "'";
}

void TUdbParseContext::Fail(const std::string& message, const TUdbTokenItem& token) {
    messages_.push_back(message + FormatSQLErrorPosition(token));
    throw TUdbParseAbort{};
}

int TUdbParseContext::AddParam(const std::string& name) {
    // Names are keyed upper-cased, so AddParam("a") gives 0, AddParam("b") gives 1, and
    // AddParam("A") gives 0 again; only the first spelling is stored.
    auto [it, added] = param_index_.emplace(AsciiUpperCase(name), int(params_.size()));
    if (added) params_.push_back(name);
    return it->second;
}

}  // namespace pgh
