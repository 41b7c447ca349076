/*
 * Converts between day counts with a fraction for the time, calendar and clock fields, and Qt's
 * date types. Decoding goes through split, which rounds to milliseconds and checks the range, and
 * encoding puts date and time together in joinDateTime; the two share one rule for values before
 * day 0. Now, Date and Time read a replaceable clock kept in clockSlot, which setClock, resetClock
 * and FixedClock change for the whole process.
 */
#include "platform/DateTime.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace platform
{

namespace
{

// Julian day of 1899-12-30, day 0 of TDateTime.
constexpr qint64 JulianDayOfZero = 2415019;
constexpr qint64 MinDay = -693593; // 0001-01-01
constexpr qint64 MaxDay = 2958465; // 9999-12-31

ClockFunction& clockSlot()
{
    static ClockFunction clock;
    return clock;
}

// The day number and the millisecond of the day, with the old library's rule:
// the whole value is rounded to milliseconds first, the day truncates toward
// zero and the time of day is the absolute remainder.
bool split(TDateTime value, qint64& day, qint64& msec)
{
    if (!std::isfinite(value)) return false;
    const double scaled = value * MSecsPerDay;
    // Below this bound a double still holds whole milliseconds exactly and llround cannot
    // overflow.
    if (std::fabs(scaled) > 9.0e15) return false;
    // For -1.25 the total is -108000000, giving day -1 and 21600000 ms, or 06:00. A value a hair
    // below midnight rounds up into the next day.
    const qint64 total = std::llround(scaled);
    day = total / MSecsPerDay;
    msec = std::llabs(total) % MSecsPerDay;
    return day >= MinDay && day <= MaxDay;
}

// Gregorian dates of day numbers, the inverse of detail::DayOfDate.
void dateOfDay(qint64 dayNumber, int& year, int& month, int& day)
{
    // Days of the years 1..9999 lie after 0000-03-01, so every quantity
    // below is small and not negative: 32-bit unsigned arithmetic, whose
    // divisions by constants are the cheapest, gives the same results.
    const auto z = static_cast<std::uint32_t>(dayNumber - detail::DayOfMarchFirstOfZero);
    const std::uint32_t era = z / 146097;
    const std::uint32_t dayOfEra = z - era * 146097;
    // Years run from March so that the leap day comes last. The corrections take out leap days
    // before dividing by 365: day 1460, a 29 February, becomes 1459 and stays in year 3.
    const std::uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March have 153 days, which gives month and day without a table. Day number
    // 0 has dayOfYear 304, so month 9 from March and day 30: 1899-12-30.
    const std::uint32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February belong to the March year before, hence the added 1.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// The clock time of the milliseconds since midnight.
void timeOfMsecs(qint64 ms, int& hour, int& min, int& sec, int& msec)
{
    msec = static_cast<int>(ms % 1000);
    sec = static_cast<int>(ms / 1000 % 60);
    min = static_cast<int>(ms / 60000 % 60);
    hour = static_cast<int>(ms / 3600000);
}

// time must not be negative. Before day 0 it is subtracted, because split reads the fraction as an
// absolute value: day -1 at 06:00 is -1.25, while -0.75 would read as day 0 at 18:00.
TDateTime joinDateTime(TDateTime date, TDateTime time)
{
    return date < 0 ? date - time : date + time;
}

} // namespace

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result)
{
    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time)) return false;
    result = joinDateTime(date, time);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    return joinDateTime(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

// An unusable value gives zeros instead of raising. Valid years start at 1, so year 0 tells a
// caller such as IncMonth that decoding failed.
void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    year = month = day = 0;
    qint64 d = 0;
    qint64 ms = 0;
    if (!split(value, d, ms)) return;
    dateOfDay(d, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    hour = min = sec = msec = 0;
    qint64 d = 0;
    qint64 ms = 0;
    if (!split(value, d, ms)) return;
    timeOfMsecs(ms, hour, min, sec, msec);
}

// One split serves date and time, so a value rounded up to midnight also moves to the next day.
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec)
{
    year = month = day = hour = min = sec = msec = 0;
    qint64 d = 0;
    qint64 ms = 0;
    if (!split(value, d, ms)) return;
    dateOfDay(d, year, month, day);
    timeOfMsecs(ms, hour, min, sec, msec);
}

TDateTime DateOf(TDateTime value)
{
    return std::trunc(value);
}

TDateTime TimeOf(TDateTime value)
{
    return value - std::trunc(value);
}

// 1 is Sunday, 7 is Saturday and 0 means an unusable value. Adding 7 before the second remainder
// keeps days before day 0 in range: -7 gives 7.
int DayOfWeek(TDateTime value)
{
    qint64 d = 0;
    qint64 ms = 0;
    if (!split(value, d, ms)) return 0;
    // 1899-12-30 was a Saturday.
    return static_cast<int>(((d + 6) % 7 + 7) % 7) + 1;
}

TDateTime IncMonth(TDateTime value, int numberOfMonths)
{
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(value, year, month, day);
    if (year == 0) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // Months are counted from year 0: 2024-01-31 plus 1 gives 24289, so year 2024, month 2, and
    // the day is cut to 29.
    const qint64 months = static_cast<qint64>(year) * 12 + (month - 1) + numberOfMonths;
    // -1 stands for any count before year 0; the range test below refuses it before newMonth is
    // used.
    const qint64 newYear = months >= 0 ? months / 12 : -1;
    const int newMonth = static_cast<int>(months - newYear * 12) + 1;
    if (newYear < 1 || newYear > 9999) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const int y = static_cast<int>(newYear);
    const int d = std::min(day, DaysInMonth(y, newMonth));
    const TDateTime date = EncodeDate(y, newMonth, d);
    // joinDateTime needs the time without its sign, since the new date may lie across day 0: -1.25
    // plus one month is 30.25.
    const TDateTime time = std::fabs(value - std::trunc(value));
    return joinDateTime(date, time);
}

int YearOf(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return y;
}

int MonthOf(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return m;
}

int DayOf(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return d;
}

QDateTime currentDateTime()
{
    const ClockFunction& clock = clockSlot();
    return clock ? clock() : QDateTime::currentDateTime();
}

// Reads the clock once; separate calls of Date and Time could fall on two sides of midnight.
TDateTime Now()
{
    return qDateTimeToDateTime(currentDateTime());
}

TDateTime Date()
{
    return qDateToDateTime(currentDateTime().date());
}

TDateTime Time()
{
    return qTimeToDateTime(currentDateTime().time());
}

void setClock(ClockFunction clock)
{
    clockSlot() = std::move(clock);
}

void resetClock()
{
    clockSlot() = nullptr;
}

FixedClock::FixedClock(const QDateTime& at)
{
    setClock([at] { return at; });
}

// Goes back to the system clock, whatever clock was set before the object was made.
FixedClock::~FixedClock()
{
    resetClock();
}

QDate dateTimeToQDate(TDateTime value)
{
    qint64 d = 0;
    qint64 ms = 0;
    if (!split(value, d, ms)) return {};
    return QDate::fromJulianDay(JulianDayOfZero + d);
}

QTime dateTimeToQTime(TDateTime value)
{
    qint64 d = 0;
    qint64 ms = 0;
    if (!split(value, d, ms)) return {};
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

// spec only says how the clock reading is meant; the date and time are not shifted.
QDateTime dateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec)
{
    qint64 d = 0;
    qint64 ms = 0;
    if (!split(value, d, ms)) return {};
    return QDateTime(QDate::fromJulianDay(JulianDayOfZero + d),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), spec);
}

TDateTime qDateToDateTime(const QDate& date)
{
    TDateTime result = 0;
    if (!date.isValid() || !TryEncodeDate(date.year(), date.month(), date.day(), result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

TDateTime qTimeToDateTime(const QTime& time)
{
    if (!time.isValid()) throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return static_cast<double>(time.msecsSinceStartOfDay()) / MSecsPerDay;
}

// Takes the date and time as dateTime shows them, so its time zone is not kept. 1899-12-29 06:00
// becomes -1.25.
TDateTime qDateTimeToDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid()) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return joinDateTime(qDateToDateTime(dateTime.date()), qTimeToDateTime(dateTime.time()));
}

} // namespace platform
