/*
 * Turns a field value into the text the shell prints, choosing by both the value's stored
 * alternative and the field's declared type. NULL, booleans, dates and binary fields get fixed
 * spellings; other values print as their number or text.
 */
#include "tools/tabula/value_format.h"

#include <charconv>
#include <cmath>

#include "platform/datetime/date_format.h"
#include "platform/text/code_page.h"

namespace pgh {

// std::to_chars without a precision gives the shortest text that reads back to the same double,
// e.g. 0.1 prints as "0.1". NaN and the infinities are caught first so they print as NaN, Infinity
// and -Infinity.
std::string ShortestDouble(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string FormatShellValue(const TFieldValue& value, TFieldType type) {
    if (IsNull(value)) return "NULL";
    if (const bool* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    if (const int64_t* i = std::get_if<int64_t>(&value)) {
        // A boolean field stored as an integer prints True for any nonzero value.
        if (type == TFieldType::ftBoolean) return *i ? "True" : "False";
        return std::to_string(*i);
    }
    if (const double* d = std::get_if<double>(&value)) {
        switch (type) {
            case TFieldType::ftDate:
                return DateToText(*d);
            case TFieldType::ftTime:
                return TimeToText(*d);
            case TFieldType::ftDateTime: {
                std::string text = DateTimeToText(*d);
                // When DateTimeToText returns an empty string, the raw number is shown instead.
                return text.empty() ? ShortestDouble(*d) : text;
            }
            default:
                return ShortestDouble(*d);
        }
    }
    if (const std::string* s = std::get_if<std::string>(&value)) {
        // Binary field types print only their size, so raw bytes never reach the output.
        if (type == TFieldType::ftBlob || type == TFieldType::ftGraphic ||
            type == TFieldType::ftBytes || type == TFieldType::ftVarBytes)
            return "(blob, " + std::to_string(s->size()) + " bytes)";
        return *s;
    }
    if (const std::u16string* w = std::get_if<std::u16string>(&value)) return Utf16ToUtf8(*w);
    // Any other alternative prints as empty text.
    return {};
}

}  // namespace pgh
