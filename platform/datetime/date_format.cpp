/*
 * Writes a date-time value as text by walking the picture once. Quoted literals and multi-byte
 * characters are copied as they stand, each run of one picture letter becomes a field of the
 * decoded date and time, and '/' and ':' become the settings' separators. Every field comes from
 * one DecodeDateTime call and the given FormatSettings; the overloads without settings use
 * SystemFormatSettings. DateTimeToText, DateToText and TimeToText pass the settings' short date or
 * long time picture to FormatDateTime.
 */
#include "platform/datetime/date_format.h"

#include <cstdio>

#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

// Zeros pad the value to at least min_digits and a longer value keeps all its digits: (7, 2)
// appends "07", and (2024, 2) appends "2024".
void AppendNumber(std::string& out, int value, int min_digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", min_digits, value);
    out += buf;
}

// Matches the lower-case letter or its ASCII capital ('y' - 32 is 'Y').
bool IsLetter(char c, char lower) {
    return c == lower || c == lower - 32;
}

}  // namespace

std::string FormatDateTime(std::string_view picture, TDateTime value,
                           const FormatSettings& settings) {
    std::optional<DateTimeFields> decoded = DecodeDateTime(value);
    if (!decoded) return {};
    const DateFields& d = decoded->date;
    const TimeFields& t = decoded->time;
    // The AM marker is used before 12:00 and the PM marker from 12:00 on, for both t and tt.
    const std::string& marker = t.hour < 12 ? settings.time_am_string : settings.time_pm_string;
    const unsigned cp = settings.code_page;

    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'' || c == '"') {
            // Outside a literal, '' writes one quote and opens no literal.
            if (c == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            // A literal up to the closing quote (or the end); inside single quotes '' is a quote.
            ++i;
            while (i < picture.size()) {
                if (picture[i] == c) {
                    if (c == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Characters are stepped over whole, so the trail byte of a double-byte character
                // never closes the literal.
                std::size_t n = CharByteLength(cp, picture, i);
                out.append(picture.substr(i, n));
                i += n;
            }
            continue;
        }
        std::size_t n = CharByteLength(cp, picture, i);
        // A multi-byte character is copied whole, so its trail byte is never read as a picture
        // letter.
        if (n > 1) {
            out.append(picture.substr(i, n));
            i += n;
            continue;
        }
        // A run of one picture letter (case as the table in the header says).
        std::size_t run = 1;
        // M/m and H/h differ in meaning by case, so they only join runs of the same case; the
        // other letters join either case, so "yY" is one run of two.
        auto same = [&](char other) {
            if (c == 'M' || c == 'm' || c == 'H' || c == 'h') return other == c;
            return AsciiUpper(other) == AsciiUpper(c);
        };
        while (i + run < picture.size() && same(picture[i + run])) ++run;
        bool consumed = true;
        if (IsLetter(c, 'y')) {
            if (run <= 2) {
                // For the year 2005, "y" writes 5 and "yy" writes 05.
                AppendNumber(out, d.year % 100, static_cast<int>(run));
            } else {
                // Any run of three or more writes the whole year, so "yyy" acts as "yyyy".
                AppendNumber(out, d.year, 4);
            }
        } else if (c == 'M') {
            if (run <= 2) {
                AppendNumber(out, d.month, static_cast<int>(run));
            } else {
                // A run of three takes the short name and four or more the long name; month 1 to
                // 12 indexes entries 0 to 11.
                out += (run == 3 ? settings.short_month_names
                                 : settings.long_month_names)[d.month - 1];
            }
        } else if (IsLetter(c, 'd')) {
            if (run <= 2) {
                AppendNumber(out, d.day, static_cast<int>(run));
            } else {
                // day_of_week counts from 1, so subtracting 1 gives the index of the first name.
                int dow = decoded->day_of_week - 1;
                out += (run == 3 ? settings.short_day_names : settings.long_day_names)[dow];
            }
        } else if (c == 'H') {
            AppendNumber(out, t.hour, run >= 2 ? 2 : 1);
        } else if (c == 'h') {
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
            AppendNumber(out, h12, run >= 2 ? 2 : 1);
        } else if (c == 'm') {
            AppendNumber(out, t.minute, run >= 2 ? 2 : 1);
        } else if (IsLetter(c, 's')) {
            AppendNumber(out, t.second, run >= 2 ? 2 : 1);
        } else if (IsLetter(c, 't')) {
            if (run == 1) {
                // Only the marker's first character is written, which can be several bytes in a
                // double-byte code page.
                out.append(std::string_view(marker).substr(0, CharByteLength(cp, marker, 0)));
            } else {
                out += marker;
            }
        } else if (IsLetter(c, 'g')) {
            // The era: this calendar has one and writes nothing for it.
        } else {
            // Any other character is written below, one byte at a time, and a run of it is handled
            // byte by byte.
            consumed = false;
        }
        if (consumed) {
            i += run;
            continue;
        }
        if (c == '/') {
            out += settings.date_separator;
        } else if (c == ':') {
            out += settings.time_separator;
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

std::string FormatDateTime(std::string_view picture, TDateTime value) {
    return FormatDateTime(picture, value, *SystemFormatSettings());
}

std::string DateTimeToText(TDateTime value, const FormatSettings& settings) {
    std::optional<DateTimeFields> decoded = DecodeDateTime(value);
    if (!decoded) return {};
    std::string text = FormatDateTime(settings.short_date_format, value, settings);
    const TimeFields& t = decoded->time;
    // 00:00:00 as decoded leaves the time out.
    if (t.hour != 0 || t.minute != 0 || t.second != 0) {
        text += ' ';
        text += FormatDateTime(settings.long_time_format, value, settings);
    }
    return text;
}

std::string DateTimeToText(TDateTime value) {
    return DateTimeToText(value, *SystemFormatSettings());
}

std::string DateToText(TDateTime value, const FormatSettings& settings) {
    return FormatDateTime(settings.short_date_format, value, settings);
}
std::string DateToText(TDateTime value) {
    return DateToText(value, *SystemFormatSettings());
}

std::string TimeToText(TDateTime value, const FormatSettings& settings) {
    return FormatDateTime(settings.long_time_format, value, settings);
}
std::string TimeToText(TDateTime value) {
    return TimeToText(value, *SystemFormatSettings());
}

}  // namespace pgh
