#pragma once
// The text form in which a table definition is stored in its master table's TableDef blob:
//
//   object TTableDef
//     TableID = 1
//     TableName = 'PghArticle'
//     KeyFields = <
//       item
//         FieldName = 'ID'
//         ...
//       end>
//     InternalIndexDefs = <>
//   end
//
// One property a line, indented by two spaces per level; strings in single quotes with an
// embedded quote doubled (control characters as #nn between quoted runs); integers and
// enumeration identifiers plainly; booleans True and False; date-times as decimal numbers.
// Integer, boolean and enumeration properties are always written; string and date-time ones only
// when not empty or zero.

#include <string>
#include <string_view>

#include "engine/schema/table_def.h"

namespace pgh {

std::string WriteTableDefText(const TTableDef& def);

// Raises code 8581 "Internal error - the table definition could not be read" for text that
// does not follow the form above.
TTableDef ParseTableDefText(std::string_view text);

}  // namespace pgh
