#pragma once
// Values during execution: comparison, conversion to a field's type, truth and LIKE matching.

#include <optional>
#include <string>
#include <string_view>

#include "engine/sql/sql_expr.h"

namespace pgh {

inline bool IsNullValue(const TUdbSQLValue& v) {
    return v.index() == 0;
}
bool IsNumericValue(const TUdbSQLValue& v);  // boolean, integer or float
double NumericValue(const TUdbSQLValue& v);  // of a numeric value

// Orders two non-null values: numbers by value (booleans as 0 and 1), strings byte by byte; a
// number and a string compare as numbers when the text reads as one, else the number comes
// first. Negative, zero or positive.
int CompareSQLValues(const TUdbSQLValue& a, const TUdbSQLValue& b);
// Total order for sorting and grouping: null first, then CompareSQLValues.
int CompareForSort(const TUdbSQLValue& a, const TUdbSQLValue& b);

// The value as a field of `type` holds it: integers for the integer types, floats for float,
// currency and the date-time types (texts read by the system's date formats), booleans, strings.
// Raises 9645 "Cannot convert type" when it does not convert (10058/10059 for date texts).
TUdbSQLValue ConvertToFieldType(const TUdbSQLValue& value, TFieldType type);

// A value as text (numbers in their shortest round-trip form).
std::string ValueToText(const TUdbSQLValue& value);

// LIKE: "%" any run, "_" one character, everything else itself, byte for byte.
bool LikeMatch(std::string_view value, std::string_view pattern);

// Raises code 9645 "SQL Error" with `detail`.
[[noreturn]] void RaiseSQLError(const std::string& detail, std::string_view operation = {});

}  // namespace pgh
