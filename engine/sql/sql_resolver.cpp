/*
 * Converts date and time text for constants and supplies the resolver's default conversion.
 */
#include "engine/sql/sql_resolver.h"

#include "engine/errors/udb_error.h"
#include "platform/datetime/date_parse.h"

namespace pgh {

double SQLTextToDateTime(const std::string& text, TFieldType type) {
    // ftDate and ftTime each pick their own reader; every other type, ftDateTime included, is read
    // as a date-time.
    DateTimeReadResult result = type == TFieldType::ftDate   ? TextToDate(text)
                                : type == TFieldType::ftTime ? TextToTime(text)
                                                             : TextToDateTime(text);
    if (!result.ok())
        RaiseUdbError(result.error_code, result.detail, "TUdbExprParser", "TUdbExprParser.Convert");
    return result.value;
}

bool IUdbSQLSchemaResolver::ConvertDateTimeText(const std::string& text, TFieldType type,
                                                double& value) const {
    // Never returns false: an unreadable text raises instead.
    value = SQLTextToDateTime(text, type);
    return true;
}

}  // namespace pgh
