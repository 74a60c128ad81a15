#pragma once
// The system's date-time value: a double counting days since 30 December 1899, the time of day
// as the fraction (0.5 is noon). Before that day the value is negative and, as the classic
// convention has it, the whole part is the day and the fraction's absolute value the time:
// -1.25 is 29 December 1899, 06:00. Days follow the proleptic Gregorian calendar for the years
// 1 to 9999.

#include <optional>

namespace pgh {

using TDateTime = double;

inline constexpr int kHoursPerDay = 24;
inline constexpr long long kMSecsPerDay = 24LL * 60 * 60 * 1000;
// Day number (from 1 January of year 1, counted as day 1) of 30 December 1899.
inline constexpr int kDateDelta = 693594;
inline constexpr int kMinYear = 1;
inline constexpr int kMaxYear = 9999;

struct DateFields {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31

    bool operator==(const DateFields&) const = default;
};

struct TimeFields {
    int hour = 0;         // 0..23
    int minute = 0;       // 0..59
    int second = 0;       // 0..59
    int millisecond = 0;  // 0..999

    bool operator==(const TimeFields&) const = default;
};

struct DateTimeFields {
    DateFields date;
    TimeFields time;
    int day_of_week = 0;  // 1 = Sunday .. 7 = Saturday

    bool operator==(const DateTimeFields&) const = default;
};

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// The day count of a calendar date; nullopt when the date does not exist or lies outside the
// years 1 to 9999.
std::optional<TDateTime> EncodeDate(int year, int month, int day);
std::optional<TDateTime> EncodeDate(const DateFields& d);
// The fraction of a day; nullopt unless hour 0..23, minute and second 0..59, millisecond 0..999.
std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int millisecond);
std::optional<TDateTime> EncodeTime(const TimeFields& t);
// A date (whole days) and a time of day (0 <= time < 1) as one value, following the sign
// convention above.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
std::optional<TDateTime> EncodeDateTime(const DateFields& d, const TimeFields& t);

// The calendar fields of a value, rounded to the millisecond; nullopt for a value that is not a
// finite number or lies outside the years 1 to 9999.
std::optional<DateTimeFields> DecodeDateTime(TDateTime value);

// The current local date and time.
TDateTime Now();

}  // namespace pgh
