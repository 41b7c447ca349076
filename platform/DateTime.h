#pragma once

// Dates and times as day numbers with fractions, as the old run-time library kept them.

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <functional>

namespace platform
{

// Days since 1899-12-30; the fraction is the time of day. Before that day the
// integer part counts back while the fraction still adds time of day:
// -1.25 is 1899-12-29 06:00, as the old run-time library read it.
using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = HoursPerDay * 60;
constexpr int SecsPerDay = MinsPerDay * 60;
constexpr int MSecsPerDay = SecsPerDay * 1000;
// TDateTime of 0001-01-01 and of 9999-12-31.
constexpr double MinDateTime = -693593.0;
constexpr double MaxDateTime = 2958465.99999999;

// Inline, with the encoders below: text readers call them for every value.
inline bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
// 0 for a month or year out of range.
inline int DaysInMonth(int year, int month)
{
    constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

namespace detail
{
// 0000-03-01 as a TDateTime day.
constexpr qint64 DayOfMarchFirstOfZero = -693899;

// Day numbers of Gregorian dates by arithmetic (the years 1..9999 only,
// which have no year 0 to skip): days are counted from 0000-03-01, so that
// the leap day ends each 4-, 100- and 400-year cycle.
inline qint64 DayOfDate(int year, int month, int day)
{
    const qint64 y = year - (month <= 2 ? 1 : 0);
    const qint64 era = y / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return DayOfMarchFirstOfZero + era * 146097 + dayOfEra;
}
} // namespace detail

// Raise EConvertError ("Invalid argument to date encode" / "... time encode").
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
inline bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    result = static_cast<double>(detail::DayOfDate(year, month, day));
    return true;
}
inline bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    result = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result);

// A value outside 0001-01-01 .. 9999-12-31 (or not a number) decodes to 0, 0, 0.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// The time of day rounded to the millisecond; a value that rounds up to
// midnight gives 0:00:00.000 (the date moves on instead).
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);

TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
// Same day of the month N months on, moved back to the month's last day when
// it has fewer days; the time of day is kept.
TDateTime IncMonth(TDateTime value, int numberOfMonths = 1);
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);

// The local time of day now, through the replaceable clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// The same moment as a QDateTime, for callers that need more than a TDateTime.
QDateTime currentDateTime();

// The clock behind Now(); tests and unattended runs set a fixed time. An empty
// function restores the system clock.
using ClockFunction = std::function<QDateTime()>;
void setClock(ClockFunction clock);
void resetClock();

// Sets a fixed clock for its lifetime and restores the system clock after.
class FixedClock
{
public:
    explicit FixedClock(const QDateTime& at);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

// Conversions to Qt; an out-of-range value gives an invalid QDate/QDateTime.
// The time of day is rounded to the millisecond, carrying into the date.
QDate dateTimeToQDate(TDateTime value);
QTime dateTimeToQTime(TDateTime value);
QDateTime dateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec = Qt::LocalTime);

// Conversions from Qt; an invalid value raises EConvertError.
TDateTime qDateToDateTime(const QDate& date);
TDateTime qTimeToDateTime(const QTime& time);
// The wall-clock date and time the QDateTime shows in its own time spec.
TDateTime qDateTimeToDateTime(const QDateTime& dateTime);

} // namespace platform
