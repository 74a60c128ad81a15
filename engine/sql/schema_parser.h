#pragma once
// The parsers of schema statements (CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE, DROP
// INDEX) and of the data types of column definitions and CAST.
#include <memory>

#include "engine/sql/sql_parse_context.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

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

}  // namespace pgh
