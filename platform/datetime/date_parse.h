#pragma once
// Date, time and date-time values out of text, by the rules of the SQL dialect's conversions.
//
// Date part: leading spaces are skipped; three items are read, an item being a run of ASCII
// letters and digits, items separated by runs of any other characters. The items are taken in the
// order of the short date format (when it begins with the year: year, then day and month in the
// format's order; otherwise day and month in the format's order, then year). A day or month item
// shorter than 3 characters is a number; a longer month item is one of the short month names and a
// longer day item one of the long day names (its number 1..7), both compared without regard to
// ASCII case. A year of 0 to 99 is placed by the two-digit-year window. When the format's order
// does not give an existing date, the order year, month, day is tried.
//
// Time part: leading spaces are skipped; up to four numbers (hour, minute, second, millisecond) are
// read, each a run of digits, separated by runs of other characters (characters before the first
// number, such as a leading AM/PM marker, are passed over too). If the time text, upper-cased,
// contains "PM" or the afternoon marker and the hour is below 12, 12 is added; if it contains "AM"
// or the morning marker and the hour is 12, the hour becomes 0. An empty marker matches nothing.
//
// A date-time is a date part followed by an optional time part; the time text is whatever follows
// the third date item, and a date with nothing but spaces after it is midnight.
//
// Failures carry the engine's error code and its detail text; these functions never throw.

#include <string>
#include <string_view>

#include "platform/datetime/date_time.h"
#include "platform/datetime/format_settings.h"

namespace pgh {

// The engine's codes for a failed reading: "Invalid time value" and "Invalid date value".
inline constexpr int kInvalidTimeValueCode = 10058;
inline constexpr int kInvalidDateValueCode = 10059;

struct DateTimeReadResult {
    TDateTime value = 0;
    int error_code = 0;  // 0, kInvalidTimeValueCode or kInvalidDateValueCode
    // "Value %s was not of the expected format %s" filled with the text and "yyyy-mmm-dd" (a
    // date) or the long time format (a time); empty on success.
    std::string detail;

    bool ok() const { return error_code == 0; }
};

// `current_year` places two-digit years; 0 takes the year of the local clock. The text is in the
// settings' code page. A date is a whole day count; text after the date part is not looked at. A
// time is a fraction of a day.
DateTimeReadResult TextToDate(std::string_view text, const FormatSettings& settings,
                              int current_year = 0);
DateTimeReadResult TextToTime(std::string_view text, const FormatSettings& settings);
DateTimeReadResult TextToDateTime(std::string_view text, const FormatSettings& settings,
                                  int current_year = 0);

// With the system's settings.
DateTimeReadResult TextToDate(std::string_view text);
DateTimeReadResult TextToTime(std::string_view text);
DateTimeReadResult TextToDateTime(std::string_view text);

}  // namespace pgh
