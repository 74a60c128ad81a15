/*
 * Converts between calendar fields and the day-count value. Dates pass through a count of days
 * since 1 January 1970 and are then shifted by kUnixEpochDay. Times are whole milliseconds divided
 * by the milliseconds in a day. EncodeDate and EncodeTime check their fields and return nullopt
 * instead of converting bad ones, and EncodeDateTime joins the two under ComposeDateTime's sign
 * rule. DecodeDateTime reverses this by rounding to the millisecond, splitting day and time toward
 * zero, and checking the year again. Now feeds the local clock through the same encoders.
 */
#include "platform/datetime/date_time.h"

#include <time.h>

#include <cmath>

namespace pgh {

namespace {

// Days of the value's day count (30 December 1899 is 0) relative to 1 January 1970.
constexpr long long kUnixEpochDay = 25569;

// Proleptic Gregorian conversions between a civil date and days since 1 January 1970.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counting years from 1 March puts 29 February at the end of the year, so January and February
    // belong to the previous year. Traced for 1 January 1970: y becomes 1969, era 4, yoe 369, doy
    // 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // This is floor division, so negative years fall into the era before. An era is 400 years,
    // which is 146097 days.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil: the year of the era, the day of the year and the month are recovered
// from the March-based count, and January and February move the year up by one again.
DateFields CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<TDateTime> EncodeDate(int year, int month, int day) {
    // A month outside 1..12 fails here too, because DaysInMonth gives 0 for it and no day is at
    // most 0.
    if (year < kMinYear || year > kMaxYear || day < 1 || day > DaysInMonth(year, month)) {
        return std::nullopt;
    }
    return static_cast<TDateTime>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kUnixEpochDay);
}

std::optional<TDateTime> EncodeDate(const DateFields& d) {
    return EncodeDate(d.year, d.month, d.day);
}

std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999) {
        return std::nullopt;
    }
    // 12:00:00.000 gives 43200000 ms, half of kMSecsPerDay, so the result is 0.5.
    long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<TDateTime>(ms) / static_cast<TDateTime>(kMSecsPerDay);
}

std::optional<TDateTime> EncodeTime(const TimeFields& t) {
    return EncodeTime(t.hour, t.minute, t.second, t.millisecond);
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    // For dates before 30 December 1899 the time is subtracted: date -1 and time 0.25 give -1.25,
    // which is 29 December 1899 at 06:00.
    return date < 0 ? date - time : date + time;
}

std::optional<TDateTime> EncodeDateTime(const DateFields& d, const TimeFields& t) {
    std::optional<TDateTime> date = EncodeDate(d);
    std::optional<TDateTime> time = EncodeTime(t);
    if (!date || !time) return std::nullopt;
    return ComposeDateTime(*date, *time);
}

std::optional<DateTimeFields> DecodeDateTime(TDateTime value) {
    // Years 1..9999, with room for rounding to the millisecond at both ends.
    if (!std::isfinite(value) || value <= -kDateDelta - 1.0 || value >= 2958466.0 + 1.0) {
        return std::nullopt;
    }
    // Rounding the whole value to milliseconds first lets a time a fraction of a millisecond
    // before midnight carry into the next day.
    long long total = std::llround(value * static_cast<double>(kMSecsPerDay));
    // -1.25 gives a total of -108000000, so days is -1 and the remainder is -21600000, whose
    // absolute value is 06:00.
    long long days = total / kMSecsPerDay;  // toward zero: the whole part is the day
    long long ms = total % kMSecsPerDay;
    if (ms < 0) ms = -ms;
    long long day_number = days + kDateDelta;  // 1 January of year 1 is day 1
    DateTimeFields f;
    f.date = CivilFromDays(days - kUnixEpochDay);
    // A year outside 1..9999 that passed the rough bound above is refused here.
    if (f.date.year < kMinYear || f.date.year > kMaxYear) return std::nullopt;
    f.time.hour = static_cast<int>(ms / 3600000);
    f.time.minute = static_cast<int>(ms / 60000 % 60);
    f.time.second = static_cast<int>(ms / 1000 % 60);
    f.time.millisecond = static_cast<int>(ms % 1000);
    // Day 0 (30 December 1899) has day number 693594, which leaves remainder 6, so the result is
    // 7: Saturday.
    f.day_of_week = static_cast<int>(day_number % 7) + 1;
    return f;
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    DateFields d{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    // tm_sec can be 60 during a leap second, and EncodeTime would refuse that.
    TimeFields t{local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                 static_cast<int>(ts.tv_nsec / 1000000)};
    // The result is 0.0 when the encoders refuse the fields, for instance a year outside 1..9999.
    return EncodeDateTime(d, t).value_or(0.0);
}

}  // namespace pgh
