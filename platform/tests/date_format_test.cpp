/*
 * Checks that FormatDateTime turns a day-number value into text by a picture string, and that
 * DateTimeToText, DateToText and TimeToText pick their own pictures from FormatSettings. Three
 * kinds of settings are used: the Chinese defaults, the English set built below, and the defaults
 * converted to GBK by ToCodePage. The last test writes values out and reads them back with
 * TextToDateTime from the parsing side, so formatting and parsing must keep the same pictures.
 */
#include "platform/datetime/date_format.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/datetime/date_parse.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

// Overwrites only the fields these tests read, over DefaultFormatSettings; every other field keeps
// its default.
FormatSettings English() {
    FormatSettings s = DefaultFormatSettings();
    s.short_date_format = "M/d/yyyy";
    s.long_time_format = "h:mm:ss tt";
    s.date_separator = "/";
    s.time_am_string = "AM";
    s.time_pm_string = "PM";
    s.short_month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.long_month_names = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
    s.short_day_names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    s.long_day_names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                        "Thursday", "Friday", "Saturday"};
    return s;
}

// Dereferences the optional unchecked, so callers pass only real dates and times; an empty
// TimeFields is midnight.
double At(DateFields d, TimeFields t = {}) {
    return *EncodeDateTime(d, t);
}

TEST(DateFormatTest, PicturesWithTheChineseDefaults) {
    const FormatSettings s = DefaultFormatSettings();
    const double v = At({2024, 3, 5}, {14, 5, 9, 123});  // a Tuesday
    struct Case {
        const char* picture;
        const char* expected;
    };
    const Case cases[] = {
        {"yyyy-M-d", "2024-3-5"},
        {"yy/MM/dd", "24-03-05"},  // '/' is the date separator
        {"y", "24"},
        {"MMM MMMM", "3月 三月"},
        {"ddd dddd", "周二 星期二"},
        {"H:mm:ss", "14:05:09"},
        {"HH:m:s", "14:5:9"},
        {"hh:mm tt", "02:05 下午"},
        {"t h", "下 2"},
        {"yyyy'年'M'月'd'日'", "2024年3月5日"},
        {"yyyy年M月d日", "2024年3月5日"},
        {"'yyyy' \"dd\" ''", "yyyy dd '"},
        {"'it''s' d", "it's 5"},
        {"gg yyyy", " 2024"},
        {"[yyyy]", "[2024]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.picture, v, s), c.expected) << c.picture;
    }
    // Year 5 shows how each width pads: y gives 5, yy gives 05 and yyyy gives 0005.
    EXPECT_EQ(FormatDateTime("y yy yyyy", At({5, 1, 9}), s), "5 05 0005");
    // In 12-hour form hour 0 prints as 12 with the AM marker, and hour 12 prints as 12 with the PM
    // marker.
    EXPECT_EQ(FormatDateTime("h tt", At({2024, 1, 1}, {0, 30, 0, 0}), s), "12 上午");
    EXPECT_EQ(FormatDateTime("h tt", At({2024, 1, 1}, {12, 0, 0, 0}), s), "12 下午");
    // A value outside the calendar gives empty text rather than an error.
    EXPECT_EQ(FormatDateTime("yyyy", 1e300, s), "");
}

TEST(DateFormatTest, DefaultTextLeavesOutMidnight) {
    const FormatSettings s = DefaultFormatSettings();
    EXPECT_EQ(DateTimeToText(At({2024, 3, 5}), s), "2024-3-5");
    // One second past midnight is enough to print the time part, and the default time picture does
    // not pad the hour.
    EXPECT_EQ(DateTimeToText(At({2024, 3, 5}, {0, 0, 1, 0}), s), "2024-3-5 0:00:01");
    EXPECT_EQ(DateTimeToText(At({2024, 3, 5}, {14, 5, 9, 0}), s), "2024-3-5 14:05:09");
    // The negative value -1.25 prints its date and 6:00, so the fraction is read as an absolute
    // time.
    EXPECT_EQ(DateTimeToText(At({1899, 12, 29}, {6, 0, 0, 0}), s), "1899-12-29 6:00:00");
    EXPECT_EQ(DateToText(At({2024, 3, 5}, {14, 5, 9, 0}), s), "2024-3-5");
    EXPECT_EQ(TimeToText(At({2024, 3, 5}, {14, 5, 9, 0}), s), "14:05:09");
    EXPECT_EQ(DateTimeToText(At({2024, 3, 5}, {0, 0, 0, 0}), English()), "3/5/2024");
    EXPECT_EQ(DateTimeToText(At({2024, 3, 5}, {0, 0, 5, 0}), English()), "3/5/2024 12:00:05 AM");
}

// Pictures and markers in GBK: a character whose second byte is an ASCII letter ('d' here) is
// copied whole, not taken for a picture letter.
TEST(DateFormatTest, DoubleByteTextInPicturesIsCopiedWhole) {
    FormatSettings s = ToCodePage(DefaultFormatSettings(), kCodePageGbk);
    const std::string odd = "\x81\x64";  // a GBK character ending in 'd'
    // Guards the test's premise that the two bytes decode to one GBK character, not to a lead byte
    // followed by 'd'.
    ASSERT_EQ(CodePageToUtf16(kCodePageGbk, odd).size(), 1u);
    const double v = At({2024, 3, 5}, {14, 5, 9, 0});
    EXPECT_EQ(FormatDateTime("yyyy" + odd + "d", v, s), "2024" + odd + "5");
    EXPECT_EQ(FormatDateTime("t", v, s), "\xCF\xC2");  // 下
    // The marker and month names were converted by ToCodePage, so the output is GBK bytes too.
    EXPECT_EQ(FormatDateTime("tt MMMM", v, s), Utf16ToCodePage(kCodePageGbk, u"下午 三月"));
}

// What the default text writes is read back as the same value, for each set of settings.
TEST(DateFormatTest, DefaultTextReadsBackToTheSameValue) {
    FormatSettings day_first = English();
    day_first.short_date_format = "dd.MM.yyyy";
    day_first.date_separator = ".";
    day_first.long_time_format = "HH:mm:ss";
    const FormatSettings settings[] = {DefaultFormatSettings(), English(), day_first,
                                       ToCodePage(DefaultFormatSettings(), kCodePageGbk)};
    for (const FormatSettings& s : settings) {
        // Steps of 367.37 days run from before the base day to far beyond it, and the changing
        // fraction gives varied times of day.
        for (double day = -700; day < 120000; day += 367.37) {
            // Rounding to whole seconds is needed because the default text has no milliseconds.
            double whole_seconds = std::round(day * 86400) / 86400;
            std::string text = DateTimeToText(whole_seconds, s);
            DateTimeReadResult r = TextToDateTime(text, s);
            ASSERT_TRUE(r.ok()) << text << ": " << r.detail;
            EXPECT_EQ(DateTimeToText(r.value, s), text);
            // A tolerance of 1e-8 days is under a millisecond.
            EXPECT_NEAR(r.value, whole_seconds, 1e-8) << text;
        }
    }
}

}  // namespace
}  // namespace pgh
