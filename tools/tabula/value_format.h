#pragma once
// How the shell writes a field value: NULL for a null, True/False for booleans, the shortest text
// that reads back to the same double for floats, the system's short date and long time for
// date-times, text as it is stored.

#include <string>

#include "engine/records/record_buffer.h"
#include "engine/schema/field_type.h"

namespace pgh {

std::string FormatShellValue(const TFieldValue& value, TFieldType type);
// The shortest decimal text that reads back to exactly this double.
std::string ShortestDouble(double value);

}  // namespace pgh
