#pragma once
// The system's date and time formats: what formatting and reading of date-time text follow.
//
// The system's own settings are read from the registry, under HKEY_CURRENT_USER, key
// "Control Panel\International" (string values unless said otherwise):
//   sShortDate              short date format                      default "yyyy-M-d"
//   sTimeFormat             long time format                       default "H:mm:ss"
//   sDate                   date separator                         default "-"
//   sTime                   time separator                         default ":"
//   s1159                   morning marker                         default "上午"
//   s2359                   afternoon marker                       default "下午"
//   sMonthName1..12         long month names                       default "一月".."十二月"
//   sAbbrevMonthName1..12   short month names                      default "1月".."12月"
//   sDayName1..7            long day names, 1 = Sunday             default "星期日".."星期六"
//   sAbbrevDayName1..7      short day names, 1 = Sunday            default "周日".."周六"
//   iTwoDigitYearWindow     two-digit-year window, a number of     default 50
//                           years (a string or a 32-bit value)
// The defaults are those of a Chinese (PRC) system. A missing value, a value of the wrong type
// and an empty format take the default.
//
// Texts in a FormatSettings are in its code_page, the code page of the texts it formats and
// reads; the system's settings are in the system code page.

#include <array>
#include <memory>
#include <string>

namespace pgh {

inline constexpr const char* kInternationalKey = "Control Panel\\International";

struct FormatSettings {
    unsigned code_page = 65001;
    std::string short_date_format;
    std::string long_time_format;
    std::string date_separator;
    std::string time_separator;
    std::string time_am_string;  // morning marker
    std::string time_pm_string;  // afternoon marker
    std::array<std::string, 12> short_month_names;
    std::array<std::string, 12> long_month_names;
    std::array<std::string, 7> short_day_names;  // [0] is Sunday
    std::array<std::string, 7> long_day_names;   // [0] is Sunday
    // A two-digit year lands in the hundred years that begin this many years before the current
    // year; 0 turns the window off (the current century is taken).
    int two_digit_year_window = 50;
};

// The defaults of a Chinese (PRC) system, with texts in UTF-8.
FormatSettings DefaultFormatSettings();

// The same settings with every text converted to another code page.
FormatSettings ToCodePage(const FormatSettings& settings, unsigned code_page);

// The system's settings, in the system code page. Read from the registry once and cached (read
// again when the system code page has changed since); ReloadSystemFormatSettings drops the cached
// copy so the next call reads the registry again. Any thread.
std::shared_ptr<const FormatSettings> SystemFormatSettings();
void ReloadSystemFormatSettings();

}  // namespace pgh
