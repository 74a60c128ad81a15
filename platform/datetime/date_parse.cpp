/*
 * Reads dates and times from text as the settings expect. ScanDate takes three runs of ASCII
 * letters and digits, orders them by where the year, month and day letters first appear in the
 * short date format, and falls back to year-month-day when that order gives no date. ScanTime
 * collects up to four numbers and moves the hour by AM/PM markers. A Scanner steps through the
 * text by character so that double-byte characters never pass for digits or letters. Failures come
 * back as an error code with a detail naming the text and the expected format.
 */
#include "platform/datetime/date_parse.h"

#include <array>
#include <optional>

#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

constexpr const char* kDetailFormat = "Value %s was not of the expected format %s";
// The expected format named when a date cannot be read, whatever the short date format is.
constexpr const char* kExpectedDateFormat = "yyyy-mmm-dd";

// kDetailFormat with its two %s filled in order.
std::string Detail(std::string_view text, std::string_view expected) {
    // The template is filled by hand, so a % inside the text is copied as it stands and is never
    // read as a directive; only the first two %s are filled.
    std::string out;
    std::string_view fills[2] = {text, expected};
    int used = 0;
    for (const char* p = kDetailFormat; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < 2) {
            out += fills[used++];
            // Steps past the 's' of the %s pair.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiAlnum(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Steps through 8-bit text a character at a time, so that the second byte of a double-byte
// character is never taken for an ASCII letter or digit.
class Scanner {
  public:
    Scanner(std::string_view text, unsigned code_page, std::size_t pos = 0)
        : text_(text), code_page_(code_page), pos_(pos) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t pos() const { return pos_; }

    void SkipSpaces() {
        while (!AtEnd() && text_[pos_] == ' ') ++pos_;
    }

    // Skips characters that do not satisfy `keep` (a test on single-byte characters; every
    // multi-byte character is skipped).
    template <typename Pred>
    void SkipUntil(Pred keep) {
        while (!AtEnd()) {
            std::size_t n = CharByteLength(code_page_, text_, pos_);
            // A multi-byte character is always skipped, whatever `keep` says.
            if (n == 1 && keep(text_[pos_])) return;
            pos_ += n;
        }
    }

    // The run of single-byte characters satisfying `keep` at the current place.
    template <typename Pred>
    std::string_view Run(Pred keep) {
        std::size_t start = pos_;
        // The run stops at the first multi-byte character, so it never holds one.
        while (!AtEnd() && CharByteLength(code_page_, text_, pos_) == 1 && keep(text_[pos_])) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

  private:
    std::string_view text_;
    unsigned code_page_;
    std::size_t pos_;
};

// A run of digits as a number; nullopt when it is empty, holds anything else or is too large
// for any field.
std::optional<int> Number(std::string_view item) {
    if (item.empty()) return std::nullopt;
    long long v = 0;
    for (char c : item) {
        if (!IsAsciiDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
        // Stopping above 1000000 keeps v far within int; "1000000" itself passes.
        if (v > 1000000) return std::nullopt;
    }
    return static_cast<int>(v);
}

enum class Field { Year, Month, Day };
using Order = std::array<Field, 3>;

// The order of the items as the short date format names them.
Order FormatOrder(std::string_view format, unsigned code_page) {
    constexpr std::size_t kAbsent = std::string_view::npos;
    std::size_t year = kAbsent, month = kAbsent, day = kAbsent;
    char quote = 0;
    // Stepping by whole characters keeps trail bytes from counting as letters or quotes.
    for (std::size_t i = 0; i < format.size(); i += CharByteLength(code_page, format, i)) {
        char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (CharByteLength(code_page, format, i) > 1) continue;
        // Case is ignored here, unlike in formatting, so m and M both count as the month:
        // "dd/mm/yyyy" gives day 0, month 3, year 6.
        char u = AsciiUpper(c);
        if (u == 'Y' && year == kAbsent) year = i;
        if (u == 'M' && month == kAbsent) month = i;
        if (u == 'D' && day == kAbsent) day = i;
    }
    // A format naming none of the three reads as year, month, day.
    if (year == kAbsent && month == kAbsent && day == kAbsent) {
        return {Field::Year, Field::Month, Field::Day};
    }
    // An absent field keeps npos, larger than any found place, so it sorts after the others.
    // "M/d/yyyy" gives month 0, day 2, year 4, so month, day, year; "yyyy-MM-dd" puts the year
    // first.
    bool day_before_month = day < month;
    Field first = day_before_month ? Field::Day : Field::Month;
    Field second = day_before_month ? Field::Month : Field::Day;
    if (year < month && year < day) return {Field::Year, first, second};
    return {first, second, Field::Year};
}

int NameIndex(std::string_view item, const std::string* names, int count, unsigned code_page) {
    for (int i = 0; i < count; ++i) {
        // Empty names never match; the result counts from 1, with 0 for no match.
        if (!names[i].empty() && AsciiSameText(item, names[i], code_page)) return i + 1;
    }
    return 0;
}

int WindowedYear(int year, int window, int current_year) {
    // Years above 99 are kept. A smaller one goes into the century of current_year - window and
    // moves a century on when it falls below that threshold and the window is positive: with 2024
    // and window 50 the threshold is 1974, so 30 gives 2030 and 80 gives 1980.
    if (year > 99) return year;
    int threshold = current_year - window;
    year += threshold / 100 * 100;
    if (window > 0 && year < threshold) year += 100;
    return year;
}

std::optional<TDateTime> DateFromItems(const std::array<std::string_view, 3>& items,
                                       const Order& order, const FormatSettings& s,
                                       int current_year) {
    int year = -1, month = 0, day = 0;
    for (int i = 0; i < 3; ++i) {
        std::string_view item = items[i];
        switch (order[i]) {
            case Field::Year: {
                std::optional<int> n = Number(item);
                if (!n) return std::nullopt;
                year = WindowedYear(*n, s.two_digit_year_window, current_year);
                break;
            }
            case Field::Month:
                // One or two characters are read as a number and longer items as a short month
                // name, so "Mar" gives 3 while "003" matches no name and fails.
                if (item.size() < 3) {
                    month = Number(item).value_or(0);
                } else {
                    month = NameIndex(item, s.short_month_names.data(), 12, s.code_page);
                }
                break;
            case Field::Day:
                if (item.size() < 3) {
                    day = Number(item).value_or(0);
                } else {
                    day = NameIndex(item, s.long_day_names.data(), 7, s.code_page);
                }
                break;
        }
    }
    // Only these ranges are checked here; the result of EncodeDate is returned as it is.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    return EncodeDate(year, month, day);
}

// Reads the date part; on success `pos` is just after the third item.
std::optional<TDateTime> ScanDate(std::string_view text, const FormatSettings& s, int current_year,
                                  std::size_t& pos) {
    Scanner scan(text, s.code_page);
    scan.SkipSpaces();
    std::array<std::string_view, 3> items;
    for (int i = 0; i < 3; ++i) {
        // Between items, every character that is not an ASCII letter or digit is skipped,
        // multi-byte ones included: "2024 Jan. 5" gives 2024, Jan and 5.
        if (i > 0) scan.SkipUntil(IsAsciiAlnum);
        items[i] = scan.Run(IsAsciiAlnum);
        if (items[i].empty()) return std::nullopt;
    }
    // A current_year of zero or below takes the year of Now(), or 2000 when that cannot be
    // decoded.
    if (current_year <= 0) {
        std::optional<DateTimeFields> now = DecodeDateTime(Now());
        current_year = now ? now->date.year : 2000;
    }
    std::optional<TDateTime> date =
        DateFromItems(items, FormatOrder(s.short_date_format, s.code_page), s, current_year);
    if (!date) {
        // With "dd/MM/yyyy", the text "2024-03-05" fails first (a day item of four characters is
        // matched against names) and is then read as 5 March 2024.
        date = DateFromItems(items, {Field::Year, Field::Month, Field::Day}, s, current_year);
    }
    // pos is left untouched on failure.
    if (date) pos = scan.pos();
    return date;
}

bool Contains(std::string_view text, std::string_view marker, unsigned code_page) {
    // An empty marker never matches, so empty AM/PM strings in the settings change nothing.
    return !marker.empty() && AsciiFindText(text, marker, code_page) != std::string_view::npos;
}

// Reads a time of day (a fraction of a day) from the whole of `text`.
std::optional<TDateTime> ScanTime(std::string_view text, const FormatSettings& s) {
    Scanner scan(text, s.code_page);
    scan.SkipSpaces();
    std::array<int, 4> parts = {0, 0, 0, 0};
    int count = 0;
    while (count < 4) {
        // Any characters between the numbers are skipped, so "9.05" and "9:05" both give 9 and 5.
        scan.SkipUntil(IsAsciiDigit);
        if (scan.AtEnd()) break;
        std::optional<int> n = Number(scan.Run(IsAsciiDigit));
        if (!n) return std::nullopt;
        parts[count++] = *n;
    }
    if (count == 0) return std::nullopt;
    int hour = parts[0];
    // The markers are looked for anywhere in the text: "3:15 PM" gives hour 15, "12:30 AM" gives
    // 0, and "12:30 PM" stays 12.
    if ((Contains(text, "PM", s.code_page) || Contains(text, s.time_pm_string, s.code_page)) &&
        hour < 12) {
        hour += 12;
    }
    if ((Contains(text, "AM", s.code_page) || Contains(text, s.time_am_string, s.code_page)) &&
        hour == 12) {
        hour = 0;
    }
    return EncodeTime(hour, parts[1], parts[2], parts[3]);
}

DateTimeReadResult Failure(int code, std::string_view text, std::string_view expected) {
    DateTimeReadResult r;
    r.error_code = code;
    r.detail = Detail(text, expected);
    return r;
}

DateTimeReadResult DateFailure(std::string_view text) {
    return Failure(kInvalidDateValueCode, text, kExpectedDateFormat);
}

DateTimeReadResult TimeFailure(std::string_view text, const FormatSettings& s) {
    // A time failure names the long time format as expected, not a fixed one.
    return Failure(kInvalidTimeValueCode, text, s.long_time_format);
}

}  // namespace

DateTimeReadResult TextToDate(std::string_view text, const FormatSettings& settings,
                              int current_year) {
    std::size_t pos = 0;
    std::optional<TDateTime> date = ScanDate(text, settings, current_year, pos);
    if (!date) return DateFailure(text);
    return {*date, 0, {}};
}

DateTimeReadResult TextToTime(std::string_view text, const FormatSettings& settings) {
    std::optional<TDateTime> time = ScanTime(text, settings);
    if (!time) return TimeFailure(text, settings);
    return {*time, 0, {}};
}

DateTimeReadResult TextToDateTime(std::string_view text, const FormatSettings& settings,
                                  int current_year) {
    std::size_t pos = 0;
    std::optional<TDateTime> date = ScanDate(text, settings, current_year, pos);
    if (!date) return DateFailure(text);
    std::string_view rest = text.substr(pos);
    // Nothing but spaces after the date reads as the date alone.
    if (rest.find_first_not_of(' ') == std::string_view::npos) return {*date, 0, {}};
    std::optional<TDateTime> time = ScanTime(rest, settings);
    // The detail quotes the whole text, not just the time part that failed.
    if (!time) return TimeFailure(text, settings);
    return {ComposeDateTime(*date, *time), 0, {}};
}

DateTimeReadResult TextToDate(std::string_view text) {
    return TextToDate(text, *SystemFormatSettings());
}
DateTimeReadResult TextToTime(std::string_view text) {
    return TextToTime(text, *SystemFormatSettings());
}
DateTimeReadResult TextToDateTime(std::string_view text) {
    return TextToDateTime(text, *SystemFormatSettings());
}

}  // namespace pgh
