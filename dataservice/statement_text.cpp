/*
 * Turns text and date-time values into quoted literals for statement texts.
 */
#include "dataservice/statement_text.h"

#include "platform/datetime/date_format.h"
#include "platform/text/code_page.h"

namespace pgh {

std::string SqlText(std::u16string_view text) {
    const std::string bytes = Utf16ToSystem(text);
    std::string quoted = "'";
    for (char c : bytes) {
        quoted += c;
        // Example: O'Neil is written as 'O''Neil'.
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

std::string SqlTime(double value) {
    return "'" + DateTimeToText(value) + "'";
}

}  // namespace pgh
