/*
 * Checks the calendar arithmetic that formatting and parsing build on. EncodeDate turns a year,
 * month and day into a day number, with 1899-12-30 as day 0. EncodeTime gives a fraction of a day,
 * and ComposeDateTime or EncodeDateTime combine the two. DecodeDateTime reverses them into date
 * fields, time fields and a day of the week from 1 for Sunday to 7 for Saturday. Years 1 to 9999
 * are accepted; anything else is refused with an empty optional.
 */
#include "platform/datetime/date_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pgh {
namespace {

TEST(DateTimeTest, KnownDaysHaveTheirNumbers) {
    struct Case {
        int y, m, d;
        double value;
    };
    // 1900-01-01 is 2 because day 0 is 1899-12-30 and there is no 1900-02-29; 0001-01-01 and
    // 9999-12-31 are the two ends of the range.
    const Case cases[] = {{1899, 12, 30, 0},      {1899, 12, 29, -1},   {1900, 1, 1, 2},
                          {2000, 1, 1, 36526},    {2000, 2, 29, 36585}, {1, 1, 1, -693593},
                          {9999, 12, 31, 2958465}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        ASSERT_EQ(EncodeDate(c.y, c.m, c.d), c.value);
        auto f = DecodeDateTime(c.value);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->date, (DateFields{c.y, c.m, c.d}));
    }
    EXPECT_EQ(DecodeDateTime(0)->day_of_week, 7);      // a Saturday
    EXPECT_EQ(DecodeDateTime(45292)->day_of_week, 2);  // 2024-01-01, a Monday
}

// Every day of eight centuries, leap days and century years among them: encoding and decoding
// agree, and consecutive days are one apart.
TEST(DateTimeTest, EveryDayRoundTrips) {
    // Starting from the day before the first checked date makes the first step's one-day gap
    // checked too.
    double previous = *EncodeDate(1599, 12, 31);
    int days = 0, leap_days = 0;
    for (int y = 1600; y <= 2400; ++y) {
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= DaysInMonth(y, m); ++d) {
                std::optional<double> v = EncodeDate(y, m, d);
                ASSERT_TRUE(v) << y << "-" << m << "-" << d;
                ASSERT_EQ(*v, previous + 1) << y << "-" << m << "-" << d;
                std::optional<DateTimeFields> f = DecodeDateTime(*v);
                ASSERT_TRUE(f);
                ASSERT_EQ(f->date, (DateFields{y, m, d}));
                // Day 0, 1600-01-01, gives (0+6)%7+1 = 7, Saturday, and day 1 gives 1, Sunday,
                // matching DecodeDateTime's numbering.
                ASSERT_EQ(f->day_of_week, (days + 6) % 7 + 1);  // 1600-01-01 was a Saturday
                previous = *v;
                ++days;
                if (m == 2 && d == 29) ++leap_days;
            }
        }
    }
    EXPECT_EQ(leap_days,
              195);  // 1600..2400: 201 multiples of 4, less 1700, 1800, 1900, 2100, 2200, 2300
}

TEST(DateTimeTest, ImpossibleDatesAndTimesAreRefused) {
    // 1900 and 2100 are not leap years, and years 0, 10000 and negative years are out of range.
    const int dates[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 4, 31},
                            {2024, 13, 1}, {2024, 0, 1},  {2024, 1, 0},  {2024, 1, 32},
                            {0, 1, 1},     {10000, 1, 1}, {-5, 1, 1}};
    for (const auto& d : dates) {
        EXPECT_FALSE(EncodeDate(d[0], d[1], d[2])) << d[0] << "-" << d[1] << "-" << d[2];
    }
    EXPECT_TRUE(EncodeDate(2024, 2, 29));
    EXPECT_TRUE(EncodeDate(2000, 2, 29));
    const int times[][4] = {
        {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : times) EXPECT_FALSE(EncodeTime(t[0], t[1], t[2], t[3]));
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    // An impossible date is refused even with a midnight time.
    EXPECT_FALSE(EncodeDateTime({2023, 2, 29}, {}));
}

TEST(DateTimeTest, TimeOfDayRoundTripsAndRounds) {
    auto v = EncodeDateTime({2024, 3, 5}, {14, 5, 9, 123});
    ASSERT_TRUE(v);
    auto f = DecodeDateTime(*v);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->date, (DateFields{2024, 3, 5}));
    EXPECT_EQ(f->time, (TimeFields{14, 5, 9, 123}));

    // Within half a millisecond of the next day is the next day.
    f = DecodeDateTime(*EncodeDate(2024, 12, 31) + (kMSecsPerDay - 0.4) / kMSecsPerDay);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->date, (DateFields{2025, 1, 1}));
    EXPECT_EQ(f->time, TimeFields{});
}

TEST(DateTimeTest, NegativeValuesCarryTheTimeAsAbsoluteFraction) {
    // Day -1 with 0.25 composes to -1.25, so decoding must take the fraction as an absolute value.
    double v = ComposeDateTime(*EncodeDate(1899, 12, 29), *EncodeTime(6, 0, 0, 0));
    EXPECT_EQ(v, -1.25);
    auto f = DecodeDateTime(v);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->date, (DateFields{1899, 12, 29}));
    EXPECT_EQ(f->time, (TimeFields{6, 0, 0, 0}));
    f = DecodeDateTime(*EncodeDateTime({1800, 7, 4}, {18, 30, 0, 0}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->date, (DateFields{1800, 7, 4}));
    EXPECT_EQ(f->time, (TimeFields{18, 30, 0, 0}));
}

TEST(DateTimeTest, ValuesOutsideTheCalendarDoNotDecode) {
    for (double v :
         {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e300, 2958466.0, -693594.0}) {
        EXPECT_FALSE(DecodeDateTime(v)) << v;
    }
    // The check depends on the system clock.
    auto now = DecodeDateTime(Now());
    ASSERT_TRUE(now);
    EXPECT_GE(now->date.year, 2024);
}

}  // namespace
}  // namespace pgh
