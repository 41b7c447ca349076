/*
 * Checks date-times kept as a double, whose whole part counts days from 1899-12-30 and whose
 * fraction is the time of day. Dates from year 1 to 9999 are encoded, decoded and compared with
 * Qt's calendar, and values are converted to and from QDate, QTime and QDateTime. Times are
 * rounded to the millisecond, which can move the date, so the date and time functions must agree
 * near midnight. Below day zero the fraction still runs forward within the day, so there a smaller
 * number can be a later time.
 */
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace
{

// One row is checked in both directions: the date gives the serial and the serial gives the date
// and weekday. Day 0 was a Saturday, hence the 7 in its row.
struct DateCase
{
    int year, month, day;
    double serial;
    int dayOfWeek; // 1 = Sunday
};

// The rows hold both ends of the range, day zero and the day before it, where the sign changes,
// and the leap day of the century year 2000.
const DateCase dateCases[] = {
    {1899, 12, 30, 0, 7},    {1900, 1, 1, 2, 2},    {2006, 3, 1, 38777, 4}, {2000, 2, 29, 36585, 3},
    {2024, 2, 29, 45351, 5}, {1899, 12, 29, -1, 6}, {1, 1, 1, -693593, 2},  {9999, 12, 31, 2958465, 6},
};

} // namespace

TEST(DateTime, EncodesAndDecodesDatesAcrossTheWholeRange)
{
    for (const DateCase& c : dateCases) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day);
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial);
        int y = 0, m = 0, d = 0;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
        EXPECT_EQ(DayOfWeek(c.serial), c.dayOfWeek);
        EXPECT_EQ(dateTimeToQDate(c.serial), QDate(c.year, c.month, c.day));
        EXPECT_EQ(qDateToDateTime(QDate(c.year, c.month, c.day)), c.serial);
    }
}

// Dates are computed by arithmetic: every day of the range must agree with
// Qt's calendar both ways.
TEST(DateTime, EveryDayOfTheRangeAgreesWithQtsCalendar)
{
    // Ties the two calendars together: serial 0 is this Julian day, and serial 38777 must be the
    // date 38777 days later.
    const qint64 zeroJulianDay = QDate(1899, 12, 30).toJulianDay();
    int mismatches = 0;
    for (int serial = -693593; serial <= 2958465; ++serial) {
        int y = 0, m = 0, d = 0;
        DecodeDate(serial, y, m, d);
        const QDate expected = QDate::fromJulianDay(zeroJulianDay + serial);
        TDateTime encoded = 0;
        if (QDate(y, m, d) != expected || !TryEncodeDate(y, m, d, encoded) || encoded != serial) {
            // Only the first five differences are printed, because one slip could repeat over the
            // 3.6 million days. The count after the loop still fails the test.
            if (++mismatches <= 5) ADD_FAILURE() << "day " << serial << " decodes to " << y << '-' << m << '-' << d;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DateTime, RejectsImpossibleDatesAndTimes)
{
    const int badDates[][3] = {{2006, 2, 29}, {1900, 2, 29}, {2006, 4, 31}, {2006, 13, 1}, {2006, 0, 1},
                               {2006, 1, 0},  {0, 1, 1},     {10000, 1, 1}, {2006, 1, 32}};
    for (const auto& b : badDates) {
        SCOPED_TRACE(testing::Message() << b[0] << '-' << b[1] << '-' << b[2]);
        // 123 is a marker: a refused date must leave the output variable untouched.
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], out));
        EXPECT_EQ(out, 123);
        EXPECT_THROW(EncodeDate(b[0], b[1], b[2]), EConvertError);
    }
    // Each part is held to its own limit and nothing carries over, so 60 minutes are an error and
    // not one hour.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
    try {
        EncodeDate(2006, 2, 29);
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
}

TEST(DateTime, LeapYearsAndMonthLengths)
{
    // A century year is a leap year only if 400 divides it, so 2000 is one and 1900 is not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2006));
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2006, 4), 30);
    EXPECT_EQ(DaysInMonth(2006, 12), 31);
    EXPECT_EQ(DaysInMonth(2006, 13), 0);
}

TEST(DateTime, TimeOfDayIsRoundedToTheMillisecondAndCarriesIntoTheDate)
{
    const TDateTime t = EncodeDateTime(2006, 3, 1, 13, 45, 30, 123);
    int h = 0, n = 0, s = 0, z = 0;
    DecodeTime(t, h, n, s, z);
    EXPECT_EQ((std::array{h, n, s, z}), (std::array{13, 45, 30, 123}));
    // Every millisecond of a day survives the trip through the double.
    for (int ms = 0; ms < MSecsPerDay; ms += 997) {
        // The step of 997 takes about 86,660 samples of the day. It shares no factor with 1000, so
        // the samples run through all the possible millisecond parts.
        const TDateTime v = 38777 + static_cast<double>(ms) / MSecsPerDay;
        ASSERT_EQ(dateTimeToQTime(v).msecsSinceStartOfDay(), ms);
    }
    // 0.4 ms before midnight rounds to the next day.
    const TDateTime almost = 38777 + (MSecsPerDay - 0.4) / MSecsPerDay;
    DecodeTime(almost, h, n, s, z);
    EXPECT_EQ((std::array{h, n, s, z}), (std::array{0, 0, 0, 0}));
    EXPECT_EQ(dateTimeToQDateTime(almost, Qt::UTC), QDateTime(QDate(2006, 3, 2), QTime(0, 0), Qt::UTC));
    int y = 0, m = 0, d = 0;
    // DecodeDate has to round as DecodeTime does. If it just cut off the fraction, the pair would
    // read March 1 at 00:00, a whole day too early.
    DecodeDate(almost, y, m, d);
    EXPECT_EQ(d, 2);
}

TEST(DateTime, ValuesBeforeDayZeroCountBackButAddTheTimeOfDay)
{
    // -1.25 is 1899-12-29 06:00, and -0.5 is noon of day zero.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(dateTimeToQDateTime(-1.25, Qt::UTC), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    EXPECT_EQ(dateTimeToQDateTime(-0.5, Qt::UTC), QDateTime(QDate(1899, 12, 30), QTime(12, 0), Qt::UTC));
    // 18:00 on December 28 is day -2 with 0.75 of a day, written as -2 - 0.75. Plain addition
    // would give -1.25, which means 06:00 on December 29.
    EXPECT_EQ(qDateTimeToDateTime(QDateTime(QDate(1899, 12, 28), QTime(18, 0), Qt::UTC)), -2.75);
    // The month step has to take day and time apart and join them again across day zero: December
    // 29 at 06:00 is -1.25, and January 29 at 06:00 is 30.25.
    EXPECT_EQ(IncMonth(-1.25, 1), EncodeDateTime(1900, 1, 29, 6, 0, 0, 0));
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_EQ(TimeOf(38777.75), 0.75);
}

TEST(DateTime, OutOfRangeValuesDecodeToZeroAndInvalidQtValues)
{
    // The first two values lie one day outside either end. Casting NaN, infinity or 1e300 to an
    // integer is undefined in C++, so the range has to be tested before a cast.
    for (double v : {-693594.0, 2958466.0, std::nan(""), HUGE_VAL, 1e300}) {
        // The parts start at 1, so a sum of zero shows that DecodeDate really wrote them.
        int y = 1, m = 1, d = 1;
        DecodeDate(v, y, m, d);
        EXPECT_EQ(y + m + d, 0) << v;
        EXPECT_FALSE(dateTimeToQDate(v).isValid()) << v;
        EXPECT_FALSE(dateTimeToQDateTime(v).isValid()) << v;
    }
    EXPECT_THROW(qDateToDateTime(QDate()), EConvertError);
    EXPECT_THROW(qDateToDateTime(QDate(0, 1, 1).addDays(-1)), EConvertError);
    EXPECT_THROW(qDateTimeToDateTime(QDateTime()), EConvertError);
}

TEST(DateTime, IncMonthKeepsTheDayWhereTheMonthHasIt)
{
    // The day is cut to the length of the target month: January 31 plus one month is February 28
    // in 2006 and February 29 in 2004. May 31 plus 24 months stays on the 31st, so shorter months
    // passed on the way do not matter.
    struct
    {
        QDate from;
        int months;
        QDate to;
    } cases[] = {
        {{2006, 1, 31}, 1, {2006, 2, 28}},    {{2004, 1, 31}, 1, {2004, 2, 29}},
        {{2006, 3, 31}, -1, {2006, 2, 28}},   {{2006, 12, 15}, 1, {2007, 1, 15}},
        {{2006, 1, 15}, -13, {2004, 12, 15}}, {{2006, 5, 31}, 24, {2008, 5, 31}},
        {{2006, 1, 15}, 0, {2006, 1, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " " + std::to_string(c.months));
        EXPECT_EQ(dateTimeToQDate(IncMonth(qDateToDateTime(c.from), c.months)), c.to);
    }
    const TDateTime withTime = EncodeDateTime(2006, 1, 31, 8, 30, 0, 0);
    EXPECT_EQ(dateTimeToQDateTime(IncMonth(withTime), Qt::UTC),
              QDateTime(QDate(2006, 2, 28), QTime(8, 30), Qt::UTC));
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST(DateTime, QDateTimeRoundTripsWallClockMilliseconds)
{
    // This is the last millisecond of a day, where a small error in the double would tip the
    // result into the next date.
    const QDateTime local(QDate(2006, 3, 1), QTime(23, 59, 59, 999));
    const TDateTime v = qDateTimeToDateTime(local);
    EXPECT_EQ(dateTimeToQDateTime(v), local);
    EXPECT_EQ(qTimeToDateTime(QTime(12, 0)), 0.5);
    EXPECT_THROW(qTimeToDateTime(QTime()), EConvertError);
}

TEST(DateTime, NowFollowsTheReplaceableClock)
{
    {
        // The fixed clock rules Now, Date and Time only while this object lives, so the braces end
        // its effect before the system clock is tested.
        FixedClock clock(QDateTime(QDate(2007, 3, 15), QTime(14, 5, 9)));
        EXPECT_EQ(Date(), EncodeDate(2007, 3, 15));
        EXPECT_EQ(Time(), EncodeTime(14, 5, 9, 0));
        EXPECT_EQ(dateTimeToQDateTime(Now()), QDateTime(QDate(2007, 3, 15), QTime(14, 5, 9)));
    }
    // Back on the system clock.
    const double before = qDateTimeToDateTime(QDateTime::currentDateTime());
    const double now = Now();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 1.0 / 24);
}
