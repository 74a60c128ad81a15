#pragma once
// What the parser needs to know about the database to resolve and type names. The executor
// implements it over the open database; without a resolver, statements are only checked for
// syntax and names stay unbound.

#include <string>
#include <vector>

#include "engine/schema/field_type.h"
#include "engine/schema/table_def.h"

namespace pgh {

class IUdbSQLSchemaResolver {
  public:
    virtual ~IUdbSQLSchemaResolver() = default;

    // The declared fields of a table, in field order; false when the database has no such table.
    virtual bool GetTableFields(const std::string& table_name,
                                std::vector<TFieldDef>& fields) const = 0;

    // Reads a date, time or date-time text as a value of `type` for a string constant compared
    // with or assigned to a field of that type (see SQLTextToDateTime). Returning false leaves
    // the constant a string, to be converted when the statement runs.
    virtual bool ConvertDateTimeText(const std::string& text, TFieldType type, double& value) const;
};

// The value of a date, time or date-time text for a field of `type` (ftDate, ftTime or
// ftDateTime), read by the system's date and time formats: days since 1899-12-30, the time of
// day as the fraction. Raises 10059 "Invalid date value" or 10058 "Invalid time value" with the
// detail "Value %s was not of the expected format %s".
double SQLTextToDateTime(const std::string& text, TFieldType type);

}  // namespace pgh
