#pragma once
// Date-time text out of values, with picture strings as the system writes them:
//   y     year within the century, no leading zero    M     month, no leading zero
//   yy    year within the century, two digits          MM    month, two digits
//   yyyy  the whole year, at least four digits         MMM   short month name
//   d     day, no leading zero                         MMMM  long month name
//   dd    day, two digits                              H, HH 24-hour hour (two digits)
//   ddd   short day name                               h, hh 12-hour hour (two digits)
//   dddd  long day name                                m, mm minute; s, ss second
//   t     first character of the AM/PM marker          tt    the whole AM/PM marker
//   g, gg era (written as nothing)
//   '...' literal text ('' stands for one quote), "..." literal text
//   /     the date separator                           :     the time separator
// Month is upper-case M, minute lower-case m, hour H (24-hour) or h (12-hour); y, d, s, t are
// taken in either case. Any other character is copied. The picture and the settings' texts are in
// the settings' code page.

#include <string>
#include <string_view>

#include "platform/datetime/date_time.h"
#include "platform/datetime/format_settings.h"

namespace pgh {

// The value written with the picture; empty when the value is not a date-time of the years 1 to
// 9999.
std::string FormatDateTime(std::string_view picture, TDateTime value,
                           const FormatSettings& settings);
std::string FormatDateTime(std::string_view picture, TDateTime value);

// The default date-time text: the short date, a space and the long time; the time is left out
// when the value's hour, minute and second are all 0 (exactly midnight as the long time shows it).
std::string DateTimeToText(TDateTime value, const FormatSettings& settings);
std::string DateTimeToText(TDateTime value);
// The short date alone; the long time alone.
std::string DateToText(TDateTime value, const FormatSettings& settings);
std::string DateToText(TDateTime value);
std::string TimeToText(TDateTime value, const FormatSettings& settings);
std::string TimeToText(TDateTime value);

}  // namespace pgh
