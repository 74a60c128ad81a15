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
    for (std::size_t i = 0; i < params_.size(); ++i)
        if (AsciiSameText(params_[i], name)) return int(i);
    params_.push_back(name);
    return int(params_.size()) - 1;
}

}  // namespace pgh
