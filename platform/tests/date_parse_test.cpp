/*
 * Checks TextToTime, TextToDate and TextToDateTime, which read text into a day-number value under
 * FormatSettings. A current year can be passed; two-digit years are placed relative to it. Each
 * call returns a DateTimeReadResult: ok(), value, and on failure an error_code and a detail
 * message. The date order comes from short_date_format, with year-month-day tried as a second
 * order. AM and PM are accepted besides the locale's own markers, and double-byte GBK characters
 * separate items.
 */
#include "platform/datetime/date_parse.h"

#include <gtest/gtest.h>

#include "platform/text/code_page.h"

namespace pgh {
namespace {

// Changes nothing but the short date format, so each case tests only the order its format implies.
FormatSettings WithShortDate(const char* format) {
    FormatSettings s = DefaultFormatSettings();
    s.short_date_format = format;
    return s;
}

// Unlike the formatting test's English, this sets only the markers, short month names, long day
// names and long time format. The long month names stay the defaults.
FormatSettings English(const char* short_date = "M/d/yyyy") {
    FormatSettings s = WithShortDate(short_date);
    s.long_time_format = "h:mm:ss tt";
    s.time_am_string = "AM";
    s.time_pm_string = "PM";
    s.short_month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.long_day_names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                        "Thursday", "Friday", "Saturday"};
    return s;
}

// Both helpers dereference unchecked, so callers pass only valid fields.
double Date(int y, int m, int d) {
    return *EncodeDate(y, m, d);
}
double Time(int h, int mi, int s = 0, int ms = 0) {
    return *EncodeTime(h, mi, s, ms);
}

constexpr int kYear = 2026;  // the current year the two-digit-year window works from

TEST(DateParseTest, TimesWithMarkers) {
    const FormatSettings s = DefaultFormatSettings();
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"2:05:09 PM", Time(14, 5, 9)},
        {"12:00 AM", 0},
        {"12:00 PM", Time(12, 0)},
        {"12:30:15 am", Time(0, 30, 15)},
        {"1:00 pm", Time(13, 0)},
        {"13:00 PM", Time(13, 0)},  // already past noon
        {"  14:05:09", Time(14, 5, 9)},
        {"9", Time(9, 0)},
        {"23:59:59.999", Time(23, 59, 59, 999)},
        {"14h05m", Time(14, 5)},
        {"下午 2:05:09", Time(14, 5, 9)},  // the locale's markers, before or after the time
        {"2:05:09 下午", Time(14, 5, 9)},
        {"上午 12:10", Time(0, 10)},
    };
    for (const Case& c : cases) {
        DateTimeReadResult r = TextToTime(c.text, s);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.detail;
        EXPECT_NEAR(r.value, c.expected, 1e-12) << c.text;
    }
}

TEST(DateParseTest, DateTimesCombineBothParts) {
    const FormatSettings s = DefaultFormatSettings();
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"2024-3-5 2:05:09 PM", Date(2024, 3, 5) + Time(14, 5, 9)},
        {"2024-03-05 12:00 AM", Date(2024, 3, 5)},
        {"2024-3-5", Date(2024, 3, 5)},
        {"2024-3-5   ", Date(2024, 3, 5)},
        {" 2024/3/5 0:00:01", Date(2024, 3, 5) + Time(0, 0, 1)},
        {"1899-12-29 6:00:00", -1.25},
        {"2024年3月5日 下午2:05", Date(2024, 3, 5) + Time(14, 5)},
    };
    for (const Case& c : cases) {
        DateTimeReadResult r = TextToDateTime(c.text, s, kYear);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.detail;
        EXPECT_NEAR(r.value, c.expected, 1e-9) << c.text;
    }
    // A date conversion looks at the date part only.
    DateTimeReadResult r = TextToDate("2024-3-5 14:05:09", s, kYear);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, Date(2024, 3, 5));
}

TEST(DateParseTest, ItemOrderFollowsTheShortDateFormat) {
    struct Case {
        const char* format;
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"d/M/yyyy", "5/3/2024", Date(2024, 3, 5)},
        {"M/d/yyyy", "5/3/2024", Date(2024, 5, 3)},
        {"dd.MM.yyyy", "05.03.2024", Date(2024, 3, 5)},
        {"yyyy-M-d", "2024-3-5", Date(2024, 3, 5)},
        {"yyyy/d/M", "2024/5/3", Date(2024, 3, 5)},
        {"'Day' d M yyyy", "5 3 2024", Date(2024, 3, 5)},  // letters in quotes do not count
    };
    for (const Case& c : cases) {
        DateTimeReadResult r = TextToDate(c.text, WithShortDate(c.format), kYear);
        ASSERT_TRUE(r.ok()) << c.format << " " << c.text;
        EXPECT_EQ(r.value, c.expected) << c.format << " " << c.text;
    }
}

// The year-month-day order is tried when the format's own order fails, so a four-digit year
// first is read whatever the short date format is.
TEST(DateParseTest, YearMonthDayIsReadUnderAnyFormat) {
    // The list includes a two-digit-year format and a month-name format; the English variants add
    // month names.
    for (const char* format : {"d/M/yyyy", "M/d/yyyy", "yyyy-M-d", "dd.MM.yy", "MMM d, yyyy"}) {
        for (const FormatSettings& s : {WithShortDate(format), English(format)}) {
            // The last text shows that TextToDate ignores a time after the date.
            for (const char* text : {"2024-03-05", "2024/3/5", "2024.03.05 14:05:09"}) {
                DateTimeReadResult r = TextToDate(text, s, kYear);
                ASSERT_TRUE(r.ok()) << format << " " << text << ": " << r.detail;
                EXPECT_EQ(r.value, Date(2024, 3, 5)) << format << " " << text;
            }
        }
    }
}

TEST(DateParseTest, MonthAndDayNames) {
    const FormatSettings s = English("d/M/yyyy");
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"5-Mar-2024", Date(2024, 3, 5)},
        {"5 MAR 2024", Date(2024, 3, 5)},
        {"2024-mar-05", Date(2024, 3, 5)},     // by the year-month-day fallback
        {"Tuesday 3 2024", Date(2024, 3, 3)},  // a long day name stands for its number, 1..7
    };
    for (const Case& c : cases) {
        DateTimeReadResult r = TextToDate(c.text, s, kYear);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(r.value, c.expected) << c.text;
    }
    EXPECT_FALSE(TextToDate("5-March-2024", s, kYear).ok());  // long month names are not read
    // Mrz is not among the short month names, so the text fails.
    EXPECT_FALSE(TextToDate("5-Mrz-2024", s, kYear).ok());
}

TEST(DateParseTest, TwoDigitYearsFollowTheWindow) {
    struct Case {
        int window;
        const char* text;
        int year;
    };
    // With kYear 2026 and window 50, two-digit years fall in 1976..2075, so 75 gives 2075 and 76
    // gives 1976. Window 30 gives 1996..2095. Window 0 puts them in the current century. Three or
    // more digits are taken as written.
    const Case cases[] = {
        {50, "75-1-1", 2075}, {50, "76-1-1", 1976}, {50, "99-1-1", 1999},   {50, "0-1-1", 2000},
        {50, "26-1-1", 2026}, {30, "95-1-1", 2095}, {30, "96-1-1", 1996},   {0, "99-1-1", 2099},
        {0, "5-1-1", 2005},   {50, "100-1-1", 100}, {50, "2024-1-1", 2024},
    };
    for (const Case& c : cases) {
        FormatSettings s = DefaultFormatSettings();
        s.two_digit_year_window = c.window;
        DateTimeReadResult r = TextToDate(c.text, s, kYear);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(r.value, Date(c.year, 1, 1)) << c.window << " " << c.text;
    }
    // The year comes last under a day-first format.
    FormatSettings s = WithShortDate("d/M/yy");
    EXPECT_EQ(TextToDate("5/3/24", s, kYear).value, Date(2024, 3, 5));
    EXPECT_EQ(TextToDate("5/3/80", s, kYear).value, Date(1980, 3, 5));
}

TEST(DateParseTest, UnreadableDatesFailWithTheDateCode) {
    struct Case {
        const char* format;
        const char* text;
    };
    // Each text fails in both TextToDate and TextToDateTime with the date code.
    const Case cases[] = {
        {"yyyy-M-d", "2024-13-05"},  // a month above 12 in both orders
        {"d/M/yyyy", "5/13/2024"},
        {"M/d/yyyy", "13/13/2024"},
        {"yyyy-M-d", "2023-2-29"},
        {"yyyy-M-d", "2024-4-31"},
        {"yyyy-M-d", "2024-3-32"},
        {"yyyy-M-d", "2024-3"},
        {"yyyy-M-d", ""},
        {"yyyy-M-d", "   "},
        {"yyyy-M-d", "abc"},
        {"yyyy-M-d", "'2024-3-5'"},
        {"yyyy-M-d", "2024-3x-5"},
        {"yyyy-M-d", "20x4-3-5"},
        {"yyyy-M-d", "99999999999-1-1"},
    };
    for (const Case& c : cases) {
        for (bool with_time : {false, true}) {
            DateTimeReadResult r = with_time
                                       ? TextToDateTime(c.text, WithShortDate(c.format), kYear)
                                       : TextToDate(c.text, WithShortDate(c.format), kYear);
            EXPECT_EQ(r.error_code, kInvalidDateValueCode) << c.format << " " << c.text;
            // The detail always names yyyy-mmm-dd, whatever the short date format is.
            EXPECT_EQ(r.detail, std::string("Value ") + c.text +
                                    " was not of the expected format yyyy-mmm-dd");
        }
    }
}

TEST(DateParseTest, UnreadableTimesFailWithTheTimeCode) {
    const FormatSettings s = DefaultFormatSettings();
    for (const char* text :
         {"24:00", "12:60", "1:00:60", "1:00:00.1000", "", "PM", "noon", "99999999999:00"}) {
        DateTimeReadResult r = TextToTime(text, s);
        EXPECT_EQ(r.error_code, kInvalidTimeValueCode) << text;
        EXPECT_EQ(r.detail,
                  std::string("Value ") + text + " was not of the expected format H:mm:ss");
    }
    // The date part is valid, so the failure carries the time code. Its detail names the settings'
    // long time format, not H:mm:ss.
    DateTimeReadResult r = TextToDateTime("2024-3-5 25:00", English("yyyy-M-d"), kYear);
    EXPECT_EQ(r.error_code, kInvalidTimeValueCode);
    EXPECT_EQ(r.detail, "Value 2024-3-5 25:00 was not of the expected format h:mm:ss tt");
}

// A setting without markers (a 24-hour locale) must not turn noon into midnight.
TEST(DateParseTest, EmptyMarkersMatchNothing) {
    FormatSettings s = DefaultFormatSettings();
    s.time_am_string.clear();
    s.time_pm_string.clear();
    // With no markers, 12:30 stays 12:30 rather than midnight-thirty.
    EXPECT_NEAR(TextToTime("12:30", s).value, Time(12, 30), 1e-12);
    EXPECT_NEAR(TextToTime("11:30", s).value, Time(11, 30), 1e-12);
    // PM is still read after the locale markers are cleared, turning 11:30 into 23:30.
    EXPECT_NEAR(TextToTime("11:30 PM", s).value, Time(23, 30), 1e-12);
}

// In GBK the second byte of a character may be an ASCII letter or digit; such a character
// separates items and never joins one.
TEST(DateParseTest, DoubleByteSeparatorsInTheSystemCodePage) {
    FormatSettings s = ToCodePage(DefaultFormatSettings(), kCodePageGbk);
    const std::string sep = "\x81\x61";  // a GBK character ending in 'a'
    // The separator's trailing 'a' byte must not be read as a letter, or the items would not
    // split.
    DateTimeReadResult r = TextToDateTime(
        "2024" + sep + "3" + sep + "5 " + Utf16ToCodePage(kCodePageGbk, u"下午") + "2:05", s,
        kYear);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_NEAR(r.value, Date(2024, 3, 5) + Time(14, 5), 1e-9);
    // 上午 with hour 12 gives 0:05, as with AM.
    r = TextToDateTime(Utf16ToCodePage(kCodePageGbk, u"2024年3月5日 上午12:05"), s, kYear);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_NEAR(r.value, Date(2024, 3, 5) + Time(0, 5), 1e-9);
}

}  // namespace
}  // namespace pgh
