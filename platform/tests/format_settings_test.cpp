/*
 * Checks the system date and time settings, which are read from the International registry key of
 * the current user. When nothing usable is stored there, the Chinese defaults apply. The settings
 * are cached until ReloadSystemFormatSettings is called. The code page is taken from an
 * environment variable, and setting texts are delivered in that code page. The fixture clears the
 * key and reloads both the code page and the settings before and after every test, so stored
 * values never leak from one test into the next.
 */
#include "platform/datetime/format_settings.h"

#include <gtest/gtest.h>

#include "platform/datetime/date_format.h"
#include "platform/datetime/date_parse.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

// Each test starts from an empty International key and a UTF-8 system code page.
class SystemFormatSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The code page is reloaded before the settings so that the settings are read for the
    // fixture's code page with an empty key.
    static void Reset() {
        registry::DeleteKey(HKEY_CURRENT_USER, kInternationalKey);
        ReloadSystemCodePage();
        ReloadSystemFormatSettings();
    }
    static void Set(const char* name, const RegValue& v) {
        // ASSERT inside this helper only returns from Set. The test itself runs on after a failed
        // store.
        ASSERT_TRUE(registry::SetValue(HKEY_CURRENT_USER, kInternationalKey, name, v));
    }
    static void Set(const char* name, const char* text) { Set(name, RegValue::String(text)); }

    // Members are built before SetUp runs, so the first Reset already sees this code page. The
    // variable is restored when the fixture is destroyed.
    testing::ScopedEnv code_page_{kCodePageEnvVariable, "65001"};
    // A fixed afternoon moment with nonzero minutes and seconds, shared by the tests.
    const double afternoon_ = *EncodeDateTime({2024, 3, 5}, {14, 5, 9, 0});
};

TEST_F(SystemFormatSettingsTest, ChineseDefaultsWhenNothingIsStored) {
    auto s = SystemFormatSettings();
    EXPECT_EQ(s->short_date_format, "yyyy-M-d");
    EXPECT_EQ(s->long_time_format, "H:mm:ss");
    EXPECT_EQ(s->time_am_string, "上午");
    EXPECT_EQ(s->time_pm_string, "下午");
    EXPECT_EQ(s->long_month_names[11], "十二月");
    EXPECT_EQ(s->long_day_names[0], "星期日");
    EXPECT_EQ(DateTimeToText(afternoon_), "2024-3-5 14:05:09");
    // A value with no time part is written without the time.
    EXPECT_EQ(DateTimeToText(*EncodeDate(2024, 3, 5)), "2024-3-5");
    EXPECT_EQ(FormatDateTime("tt dddd", afternoon_), "下午 星期二");
    // The parser accepts the pm marker placed before the hour, so 下午2:05:09 reads as 14:05:09.
    DateTimeReadResult r = TextToDateTime("2024-3-5 下午2:05:09");
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_NEAR(r.value, afternoon_, 1e-9);
}

TEST_F(SystemFormatSettingsTest, StoredValuesAreReadAndCachedUntilReload) {
    Set("sShortDate", "d/M/yyyy");
    Set("sTimeFormat", "h:mm:ss tt");
    Set("sDate", ".");
    Set("s1159", "AM");
    Set("s2359", "PM");
    Set("sAbbrevMonthName3", "Mar");
    Set("sMonthName3", "March");
    Set("sDayName3", "Tuesday");
    Set("sAbbrevDayName3", "Tue");
    Set("iTwoDigitYearWindow", RegValue::DWord(0));
    ReloadSystemFormatSettings();

    // sDate replaces the '/' of the short date format on output, so d/M/yyyy prints as 5.3.2024.
    EXPECT_EQ(DateTimeToText(afternoon_), "5.3.2024 2:05:09 PM");
    EXPECT_EQ(FormatDateTime("ddd dddd MMM MMMM", afternoon_), "Tue Tuesday Mar March");
    EXPECT_EQ(TextToDate("5/3/2024").value, *EncodeDate(2024, 3, 5));
    // Month names are matched without regard to case, so "mar" finds the stored "Mar".
    EXPECT_EQ(TextToDate("5-mar-2024").value, *EncodeDate(2024, 3, 5));
    // Window 0: a two-digit year is in the current century.
    std::optional<DateTimeFields> read = DecodeDateTime(TextToDate("5/3/99").value);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->date.year % 100, 99);
    EXPECT_EQ(read->date.year / 100, DecodeDateTime(Now())->date.year / 100);
    // The 12-hour time format maps 12 AM to hour 0.
    EXPECT_NEAR(TextToTime("12:00:01 AM").value, *EncodeTime(0, 0, 1, 0), 1e-12);
    DateTimeReadResult bad = TextToTime("25:00");
    EXPECT_EQ(bad.error_code, kInvalidTimeValueCode);
    // The error detail quotes the stored long time format.
    EXPECT_EQ(bad.detail, "Value 25:00 was not of the expected format h:mm:ss tt");

    Set("sShortDate", "M/d/yyyy");
    Set("iTwoDigitYearWindow", "50");
    // The key already holds M/d/yyyy, but the cached d/M/yyyy still reads 5/3 as day 5.
    EXPECT_EQ(TextToDate("5/3/2024").value, *EncodeDate(2024, 3, 5));  // still the cached copy
    ReloadSystemFormatSettings();
    EXPECT_EQ(TextToDate("5/3/2024").value, *EncodeDate(2024, 5, 3));
    // A window stored as the text "50" is taken as a number.
    EXPECT_EQ(SystemFormatSettings()->two_digit_year_window, 50);
}

TEST_F(SystemFormatSettingsTest, UnusableValuesKeepTheDefaults) {
    // Empty text and a value of the wrong type keep the default, and so does non-numeric window
    // text.
    Set("sShortDate", "");
    Set("sTimeFormat", RegValue::DWord(7));
    Set("iTwoDigitYearWindow", "soon");
    Set("s1159", "");  // an empty marker is a real setting
    ReloadSystemFormatSettings();
    auto s = SystemFormatSettings();
    EXPECT_EQ(s->short_date_format, "yyyy-M-d");
    EXPECT_EQ(s->long_time_format, "H:mm:ss");
    EXPECT_EQ(s->two_digit_year_window, 50);
    EXPECT_EQ(s->time_am_string, "");
    // With the default 24-hour format, a time with no marker reads as given.
    EXPECT_NEAR(TextToTime("12:30").value, *EncodeTime(12, 30, 0, 0), 1e-12);
}

// Only the code page changes after the reload. The settings must still come out in the new code
// page, and the text must read back to the same minute.
TEST_F(SystemFormatSettingsTest, TextsFollowTheSystemCodePage) {
    Set("sTimeFormat", "tt h:mm");  // stored as UTF-8, like every registry text
    ReloadSystemFormatSettings();
    testing::ScopedEnv gbk(kCodePageEnvVariable, "936");
    ReloadSystemCodePage();
    auto s = SystemFormatSettings();  // re-read for the new code page without a reload
    EXPECT_EQ(s->code_page, kCodePageGbk);
    EXPECT_EQ(s->time_pm_string, "\xCF\xC2\xCE\xE7");  // 下午
    std::string text = DateTimeToText(afternoon_);
    // The stored "tt h:mm" format has no seconds, so the round trip below expects 0 seconds.
    EXPECT_EQ(text, Utf16ToCodePage(kCodePageGbk, u"2024-3-5 下午 2:05"));
    DateTimeReadResult r = TextToDateTime(text);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_NEAR(r.value, *EncodeDateTime({2024, 3, 5}, {14, 5, 0, 0}), 1e-9);
}

}  // namespace
}  // namespace pgh
