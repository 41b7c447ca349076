/*
 * Checks the text that numbers, amounts, dates and times turn into and which texts are accepted
 * when they are read back, mainly through tables of input and expected result. The Hungarian
 * record (decimal comma, blank between thousands) is set against the invariant one (decimal point,
 * no grouping), so a routine that ignored its settings argument would fail. Small helpers shorten
 * access to the two records and turn a raised EConvertError into its message for comparison. Tests
 * that need other settings change a local copy, and the date test fixes the clock because its
 * expected years depend on today.
 */
#include "platform/FormatSettings.h"
#include "platform/Currency.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace
{

const TFormatSettings& hu()
{
    return HungarianFormatSettings();
}

const TFormatSettings& inv()
{
    return InvariantFormatSettings();
}

// Decodes explicitly as UTF-8: a letter such as á takes two bytes in the literal but must compare
// as one character.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Gives back the message of the EConvertError that f raises. When f raises nothing, the marker
// text comes back instead, so the comparison fails with a readable difference. Exceptions of other
// types are not caught and fail the test by themselves.
template <typename F> QString convertErrorOf(F&& f)
{
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QStringLiteral("<no EConvertError>");
}

} // namespace

TEST(FormatSettings, HungarianAndInvariantRecords)
{
    EXPECT_EQ(hu().DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(hu().ThousandSeparator, QLatin1Char(' ')); // a plain blank, not a no-break space
    EXPECT_EQ(hu().DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(hu().ShortDateFormat, "yyyy. mm. dd.");
    // The mm here means minutes because it follows an hour; a lone mm is the month, as
    // FormatDateTimeSpecifiers shows.
    EXPECT_EQ(hu().LongTimeFormat, "H:mm:ss");
    // Both name arrays count from 0, so index 2 is March, and the week starts with Sunday at index
    // 0.
    EXPECT_EQ(hu().LongMonthNames[2], u("március"));
    EXPECT_EQ(hu().LongDayNames[0], u("vasárnap"));
    EXPECT_EQ(hu().CurrencyString, "Ft");
    EXPECT_EQ(inv().DecimalSeparator, QLatin1Char('.'));
    // A null character means no grouping at all: 1234.5 in "#,##0.00" comes out below as 1234.50.
    EXPECT_TRUE(inv().ThousandSeparator.isNull());
    EXPECT_EQ(inv().ShortDateFormat, "mm/dd/yyyy");
    EXPECT_EQ(inv().ShortTimeFormat, "hh:nn:ss");
}

// The pictures the programs format amounts, counts and times with.
TEST(FormatSettings, FormatFloatPicturesInUse)
{
    // Rounding works on the decimal value, with halves going away from zero: 1.005 gives 1,01
    // although the nearest double lies slightly below it, and -999.5 gives -1 000. A result that
    // rounds to zero loses its minus sign, so -0.004 gives 0,00.
    const struct
    {
        // In a picture the comma only switches grouping on and the point only marks the decimals;
        // the characters printed come from the record. A 0 forces a digit and a # drops out when
        // there is none, so 0 in "####" is empty and 0.5 in "#.##" is ",5".
        const char* format;
        double value;
        // A picture with fewer places than the number cuts nothing off ("##0" prints 123456
        // whole). Literals among the placeholders stay in position while digits fill in from the
        // right, which is how 93005 in "00:00:00" becomes 09:30:05.
        const char* expected;
    } cases[] = {
        {"#,###,###,##0", 1234567, "1 234 567"},
        {"#,###,###,##0", -1234567, "-1 234 567"},
        {"#,###,###,##0", 0, "0"},
        {"#,###,###,##0", 12345678901.0, "12 345 678 901"},
        {"#################0.0000", 12.5, "12,5000"},
        {"#################0.0000", -12.5, "-12,5000"},
        {"#################0.0000", 0, "0,0000"},
        {"#################0.0000", 1234567.12345, "1234567,1235"},
        {"#################0.0000", -0.00001, "0,0000"},
        {"###,###,###,###,##0.##", 1234.5, "1 234,5"},
        {"###,###,###,###,##0.##", 1234, "1 234"},
        {"###,###,###,###,##0.##", 0.005, "0,01"},
        {"###,###,###,###,##0.##", 0.004, "0"},
        {"###,###,###,###,##0.00", 1.005, "1,01"},
        {"###,###,###,###,##0.00", 2.675, "2,68"},
        {"###,###,###,###,##0.00", -1234567.891, "-1 234 567,89"},
        {"###,###,###,###,##0.00", -0.004, "0,00"},
        {"###,###,###,###,###,##0", 1e15, "1 000 000 000 000 000"},
        {"###,###,###,###,###,##0", 999.5, "1 000"},
        {"###,###,###,###,###,##0", -999.5, "-1 000"},
        {"###,###,###,###,###,##0", -0.4, "0"},
        {"##0", 5, "5"},
        {"##0", 123456, "123456"},
        {"##,###,###,##0", 12345, "12 345"},
        {"00:00:00", 93005, "09:30:05"},
        {"00:00:00", 235959, "23:59:59"},
        {"###,###,###,##0.0#####", 1.5, "1,5"},
        {"###,###,###,##0.0#####", 1, "1,0"},
        {"###,###,###,##0.0#####", 3.14159265358979, "3,141593"},
        {"###,###,###,###,###,##0.0#######", 1.0 / 3, "0,33333333"},
        {"###,###,###,###,##0.####", 1234.56789, "1 234,5679"},
        {"###,###,###,##0.", 1234.5, "1 235"},
        {"###,###,###,###,##0 eFt", 1234, "1 234 eFt"},
        {"###,###,###,###,##0 Ft", -5, "-5 Ft"},
        {"###,###,##0 byte", 1048576, "1 048 576 byte"},
        {"###,###,###", 0, ""},
        {"###,###,###", 1234, "1 234"},
        {"###,##0", 0, "0"},
        {"0000", 42, "0042"},
        {"00", 7, "07"},
        {"####", 0, ""},
        {"#.##", 0.5, ",5"},
    };
    // toStdString gives UTF-8 bytes, the same form as the expected literals, and prints readably
    // on failure.
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, hu()).toStdString(), c.expected)
            << c.format << " " << c.value;
    EXPECT_EQ(FormatFloat("#################0.0000", 12.5, inv()), "12.5000");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, inv()), "1234.50");
}

TEST(FormatSettings, FormatFloatSectionsExponentsAndLiterals)
{
    // Semicolons part the sections for positive, negative and zero values. The negative section
    // supplies its own sign, hence (1,50) without a minus. The zero section is chosen after
    // rounding: -0.001 is 0.00 at two decimals and prints nulla. An empty section falls back to
    // the first one, where -5 gets its minus again.
    const struct
    {
        // E+ prints the exponent's sign in both directions, E- only a minus, and the zeros after
        // it give the least number of exponent digits. The zeros before the point set how many
        // digits stand there: 1234.5 in "00.0E+0" is 12,3E+2.
        const char* format;
        double value;
        // Quoted text is copied as it is, so the semicolon in 'a;b' starts no new section, and a
        // quote left open runs to the end of the picture. An empty picture gives the general
        // layout, and so does a value as large as 1e300.
        const char* expected;
    } cases[] = {
        {"0.00;(0.00);'nulla'", 1.5, "1,50"},
        {"0.00;(0.00);'nulla'", -1.5, "(1,50)"},
        {"0.00;(0.00);'nulla'", 0, "nulla"},
        {"0.00;(0.00);'nulla'", -0.001, "nulla"},
        {"0;;zero", -5, "-5"},
        {"0;;", 0, "0"},
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.00E-00", 1234.5, "1,23E03"},
        {"0.00E-00", 0.00012345, "1,23E-04"},
        {"0.00E+00", -0.00012355, "-1,24E-04"},
        {"0.###e+0", 0, "0e+0"},
        {"00.0E+0", 1234.5, "12,3E+2"},
        // Placeholders after the exponent digits are not part of the number.
        {"0E+0#0", 1.5, "2E+0"},
        {"0E+0#0", 0, "0E+0"},
        {"\"#\"0", 5, "#5"},
        {"'a;b' 0", 5, "a;b 5"},
        {"0 'Ft", 5, "5 Ft"},
        {"", 12.5, "12,5"},
        {"", 1e20, "1E20"},
        {"0", 1e300, "1E300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, hu()).toStdString(), c.expected)
            << c.format << " " << c.value;
    // Values that are not finite ignore the picture and print a fixed word, with a sign for minus
    // infinity.
    EXPECT_EQ(FormatFloat("0", std::numeric_limits<double>::quiet_NaN(), hu()), "NAN");
    EXPECT_EQ(FormatFloat("0", -HUGE_VAL, hu()), "-INF");
    // Currency amounts go through the same pictures without a detour through double.
    EXPECT_EQ(FormatCurr("###,###,###,###,##0.####", StrToCurr("922337203685477,5807", hu()), hu()),
              "922 337 203 685 477,5807");
    // A half goes away from zero for negative amounts too. The amount above has the digits of the
    // largest signed 64-bit integer with the point moved four places, more digits than a double
    // can hold exactly.
    EXPECT_EQ(FormatCurr("0.00", StrToCurr("-0,005", hu()), hu()), "-0,01");
}

TEST(FormatSettings, FloatToStrLayouts)
{
    EXPECT_EQ(FloatToStr(12.5, hu()), "12,5");
    EXPECT_EQ(FloatToStr(0.1, hu()), "0,1");
    // Fifteen significant digits are the limit, so the repeating fraction stops after fifteen
    // threes.
    EXPECT_EQ(FloatToStr(1.0 / 3, hu()), "0,333333333333333");
    EXPECT_EQ(FloatToStr(1e20, hu()), "1E20");
    EXPECT_EQ(FloatToStr(1.5e-7, hu()), "1,5E-7");
    // Small values change to the exponent layout between these two lines: 0.0001 is still written
    // out, 0.00001 is not.
    EXPECT_EQ(FloatToStr(0.00001, hu()), "1E-5");
    EXPECT_EQ(FloatToStr(0.0001, hu()), "0,0001");
    EXPECT_EQ(FloatToStr(-0.0, hu()), "0");
    EXPECT_EQ(FloatToStr(123456789012345.0, inv()), "123456789012345");
    // Sixteen digits before the point no longer fit the fifteen allowed, so the value is rounded
    // to fifteen and gets an exponent; the fifteen-digit number above stays plain.
    EXPECT_EQ(FloatToStr(1234567890123456.0, inv()), "1.23456789012346E15");
    EXPECT_EQ(FloatToStrF(1234.567, ffFixed, 15, 2, hu()), "1234,57");
    EXPECT_EQ(FloatToStrF(1234.567, ffNumber, 15, 2, hu()), "1 234,57");
    // For ffExponent the first number counts significant digits and the second the least digits of
    // the exponent: 4 and 2 give 1,235 and E+03, while 3 and 0 below give -1.23E-4.
    EXPECT_EQ(FloatToStrF(1234.567, ffExponent, 4, 2, hu()), "1,235E+03");
    EXPECT_EQ(FloatToStrF(-0.0001234, ffExponent, 3, 0, inv()), "-1.23E-4");
    EXPECT_EQ(FloatToStrF(1234.567, ffCurrency, 15, 2, hu()), "1 234,57 Ft");
    EXPECT_EQ(FloatToStrF(-1234.567, ffCurrency, 15, 0, hu()), "-1 235 Ft");
    // Precision is applied before the decimals: four significant digits make 123.456 into 123.5,
    // which two decimals then pad to 123,50.
    EXPECT_EQ(FloatToStrF(123.456, ffFixed, 4, 2, hu()), "123,50");
    EXPECT_EQ(FloatToStrF(1234.567, ffGeneral, 4, 0, hu()), "1235");
    // Five digits before the point exceed the precision of four, so the general layout turns to an
    // exponent; 1234.567 above still fits as 1235.
    EXPECT_EQ(FloatToStrF(12345.6, ffGeneral, 4, 0, hu()), "1,235E4");
}

TEST(FormatSettings, StrToFloatAcceptsOnlyTheSettingsSeparator)
{
    EXPECT_EQ(StrToFloat(" 12,5 ", hu()), 12.5);
    EXPECT_EQ(StrToFloat("12.5", inv()), 12.5);
    EXPECT_EQ(StrToFloat("-,5", hu()), -0.5);
    EXPECT_EQ(StrToFloat("1E3", hu()), 1000);
    EXPECT_EQ(StrToFloat("0,1", hu()), 0.1);
    // A number too small for a double reads as zero, whereas one too large (1e400 in the list
    // below) is refused.
    EXPECT_EQ(StrToFloat("1e-400", hu()), 0);
    // The grouping blank that FormatFloat prints is not accepted back: "1 234" fails. Neither is a
    // point under Hungarian settings, nor a unit after the number.
    for (const char* bad : {"12.5", "1 234", "", "  ", "1e400", "1,2,3", "12,5 Ft", "e5", "NAN"}) {
        // The starting 7 shows that a failed Try call leaves the caller's variable untouched.
        double v = 7;
        EXPECT_FALSE(TryStrToFloat(QString::fromLatin1(bad), v, hu())) << bad;
        EXPECT_EQ(v, 7);
        EXPECT_EQ(StrToFloatDef(QString::fromLatin1(bad), 3, hu()), 3);
    }
    EXPECT_EQ(convertErrorOf([] { StrToFloat("12.5", hu()); }), "'12.5' is not a valid floating point value");
}

TEST(FormatSettings, StrToIntReadsDecimalAndHexadecimal)
{
    // Blanks may stand before a number but not after it. $, 0x and x all start a hexadecimal
    // number, and a sign goes before the prefix.
    const struct
    {
        const char* text;
        int value;
    } good[] = {{" 12", 12},
                {"+7", 7},
                {"-0", 0},
                {"$FF", 255},
                {"0x1F", 31},
                {"x1f", 31},
                {"-$10", -16},
                {"$FFFFFFFF", -1},
                {"2147483647", 2147483647},
                {"-2147483648", INT32_MIN},
                {"007", 7}};
    for (const auto& c : good)
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value) << c.text;
    // Hexadecimal may fill all 32 bits, so $FFFFFFFF above is -1, but $100000000 needs a 33rd bit
    // and fails. Decimal text must fit the signed range, so 2147483648 fails as well.
    for (const char* bad : {"12 ", "", " ", "1.0", "$", "0x", "2147483648", "-2147483649", "$100000000",
                            "1e3", "--1", "12a", "$G"}) {
        int v = 5;
        EXPECT_FALSE(TryStrToInt(QString::fromLatin1(bad), v)) << bad;
        EXPECT_EQ(v, 5);
        EXPECT_EQ(StrToIntDef(QString::fromLatin1(bad), 3), 3);
    }
    EXPECT_EQ(convertErrorOf([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    // One past the largest 64-bit value, so the default comes back instead of a wrapped number.
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 4), 4);
}

namespace
{

// 2006-03-01 was a Wednesday.
TDateTime sample()
{
    // Month, day, minute and second have one digit and the milliseconds two, so padded and
    // unpadded specifiers differ (zzz is 045, z is 45). Hour 13 tells the 24-hour clock from the
    // 12-hour one.
    return EncodeDateTime(2006, 3, 1, 13, 5, 9, 45);
}

} // namespace

TEST(FormatSettings, FormatDateTimeSpecifiers)
{
    // A slash prints the record's DateSeparator and a point prints itself, which is why
    // "yyyy/mm/dd" and "yyyy.mm.dd" agree here. The meaning of mm depends on what precedes it:
    // 13:05 in "hh:mm", but 03 alone.
    const struct
    {
        // An am/pm marker anywhere in the picture puts its hours on the 12-hour clock, even an hh
        // that stands before it. The letters follow the case in the picture, while ampm takes the
        // record's own text, here du.
        const char* format;
        const char* expected;
    } cases[] = {
        {"yyyy. mm. dd. ", "2006. 03. 01. "},
        {"yyyy/ mm/ dd", "2006. 03. 01"},
        {"yyyy.mm.dd.", "2006.03.01."},
        {"yyyy/mm/dd", "2006.03.01"},
        {"hh:nn:ss", "13:05:09"},
        {"h:n:s", "13:5:9"},
        {"hh:mm", "13:05"},
        {"H:mm:ss", "13:05:09"},
        {"mm", "03"},
        {"d. m. yy", "1. 3. 06"},
        {"y", "06"},
        {"mmm mmmm", "márc. március"},
        {"ddd dddd", "Sze szerda"},
        {"zzz", "045"},
        {"z", "45"},
        {"hh:nn am/pm", "01:05 pm"},
        {"h AM/PM", "1 PM"},
        {"h a/p", "1 p"},
        {"h ampm", "1 du."},
        {"'yyyy' yyyy", "yyyy 2006"},
        {"\"mm\"mm", "mm03"},
        {"ddddd", "2006. 03. 01."},
        {"dddddd", "2006. március 1."},
        {"t", "13:05"},
        {"tt", "13:05:09"},
        {"c", "2006. 03. 01. 13:05:09"},
        {"", "2006. 03. 01. 13:05:09"},
        {"YYYY-MM-DD", "2006-03-01"},
        {"x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), sample(), hu()).toStdString(), c.expected);

    const TDateTime halfPastMidnight = EncodeDateTime(2006, 3, 1, 0, 30, 0, 0);
    EXPECT_EQ(FormatDateTime("hh:nn am/pm", halfPastMidnight, hu()), "12:30 am");
    // At midnight exactly, "c" leaves the time off, so a pure date prints without 00:00:00.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2006, 3, 1), hu()), "2006. 03. 01.");
    EXPECT_EQ(FormatDateTime("c", sample(), inv()), "03/01/2006 13:05:09");
    EXPECT_EQ(FormatDateTime("dddd, mmmm d", sample(), inv()), "Wednesday, March 1");
}

TEST(FormatSettings, DateAndTimeToText)
{
    EXPECT_EQ(DateToStr(sample(), hu()), "2006. 03. 01.");
    EXPECT_EQ(TimeToStr(sample(), hu()), "13:05:09");
    EXPECT_EQ(DateTimeToStr(sample(), hu()), "2006. 03. 01. 13:05:09");
    EXPECT_EQ(DateToStr(sample(), inv()), "03/01/2006");
    // Date and time pictures joined with their own separators (as the listings print their time stamp).
    TFormatSettings seps = hu();
    seps.DateSeparator = QLatin1Char('.');
    seps.TimeSeparator = QLatin1Char(':');
    EXPECT_EQ(FormatDateTime("yyyy/ mm/ dd. hh:nn:ss", EncodeDateTime(2006, 3, 15, 14, 22, 5, 0), seps),
              "2006. 03. 15. 14:22:05");
}

TEST(FormatSettings, StrToDateFollowsTheShortDateOrderAndCenturyWindow)
{
    // The fixed year 2026 fills in dates without a year and places two-digit years in 1976 to
    // 2075: 76 becomes 1976 and 75 becomes 2075. With the real clock these expectations would
    // shift every year.
    FixedClock clock(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
    const struct
    {
        const char* text;
        QDate date;
    } cases[] = {
        {"2006. 03. 01.", {2006, 3, 1}},  {"2006.3.1", {2006, 3, 1}}, {"2006. 03. 01", {2006, 3, 1}},
        {" 2006 . 3 . 1 ", {2006, 3, 1}}, {"06.03.01", {2006, 3, 1}}, {"99.03.01", {1999, 3, 1}},
        {"76.1.1", {1976, 1, 1}},         {"75.1.1", {2075, 1, 1}},   {"03.01", {2026, 3, 1}},
        {"2000.02.29", {2000, 2, 29}},
    };
    for (const auto& c : cases) {
        TDateTime v = 0;
        EXPECT_TRUE(TryStrToDate(QString::fromLatin1(c.text), v, hu())) << c.text;
        EXPECT_EQ(dateTimeToQDate(v).toString(Qt::ISODate), c.date.toString(Qt::ISODate)) << c.text;
    }
    // 1900 was no leap year, unlike 2000 above. "2006. 03" fails because two parts are read as
    // month and day, and 2006 is no month.
    for (const char* bad :
         {"2006.02.30", "2006-03-01", "", "2006.03.01.x", "2006. 03", "1900.02.29", "20066.1.1"}) {
        TDateTime v = 0;
        EXPECT_FALSE(TryStrToDate(QString::fromLatin1(bad), v, hu())) << bad;
    }
    EXPECT_EQ(dateTimeToQDate(StrToDate("03/01/2006", inv())), QDate(2006, 3, 1));
    EXPECT_EQ(dateTimeToQDate(StrToDate("3/1/06", inv())), QDate(2006, 3, 1));
    // Only the order in the picture changes; the separator is still the Hungarian point. Two parts
    // now mean day and month, so 01.03 is 1 March.
    TFormatSettings dmy = hu();
    dmy.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    EXPECT_EQ(dateTimeToQDate(StrToDate("01.03.2006", dmy)), QDate(2006, 3, 1));
    EXPECT_EQ(dateTimeToQDate(StrToDate("01.03", dmy)), QDate(2026, 3, 1));
    EXPECT_EQ(convertErrorOf([] { StrToDate("2006.02.30", hu()); }), "'2006.02.30' is not a valid date");
    EXPECT_EQ(StrToDateDef("x", 5, hu()), 5);
}

TEST(FormatSettings, StrToTimeAndStrToDateTime)
{
    const struct
    {
        // A lone number is an hour. On the 12-hour clock 12 AM is hour 0 and 12 PM stays 12.
        // Milliseconds follow the record's decimal separator, a comma in the Hungarian row.
        const char* text;
        const TFormatSettings& settings;
        QTime time;
    } cases[] = {
        {"13:05:09", hu(), {13, 5, 9}}, {"13:05", hu(), {13, 5}},    {"7", hu(), {7, 0}},
        {"1:05 PM", inv(), {13, 5}},    {"12:00 AM", inv(), {0, 0}}, {"12:30 pm", inv(), {12, 30}},
        {"de. 9:30", hu(), {9, 30}},    {"du. 1:00", hu(), {13, 0}}, {"13:05:09,045", hu(), {13, 5, 9, 45}},
        {" 13 : 05 ", hu(), {13, 5}},
    };
    for (const auto& c : cases) {
        TDateTime v = 0;
        EXPECT_TRUE(TryStrToTime(QString::fromUtf8(c.text), v, c.settings)) << c.text;
        EXPECT_EQ(dateTimeToQTime(v).toString(Qt::ISODateWithMs), c.time.toString(Qt::ISODateWithMs))
            << c.text;
    }
    // With a marker the hour must lie between 1 and 12, so both 13:05 PM and 0:30 AM are refused.
    for (const char* bad : {"13:05 PM", "0:30 AM", "25:00", "12:60", "13:", "", "13:05:09x"}) {
        TDateTime v = 0;
        EXPECT_FALSE(TryStrToTime(QString::fromLatin1(bad), v, inv())) << bad;
    }
    EXPECT_EQ(StrToDateTime("2006. 03. 01. 13:05:09", hu()), EncodeDateTime(2006, 3, 1, 13, 5, 9, 0));
    EXPECT_EQ(StrToDateTime("03/01/2006 13:05:09", inv()), EncodeDateTime(2006, 3, 1, 13, 5, 9, 0));
    EXPECT_EQ(StrToDateTime("03/01/2006", inv()), EncodeDate(2006, 3, 1));
    EXPECT_EQ(StrToDateTime("13:05", hu()), EncodeTime(13, 5, 0, 0));
    // Day 0 is 30 December 1899, so the 29th is day -1. Before day 0 the time still counts as a
    // magnitude: 06:00 is a quarter day and gives -1.25, not -0.75.
    EXPECT_EQ(StrToDateTime("12/29/1899 06:00:00", inv()), -1.25);
    EXPECT_EQ(convertErrorOf([] { StrToDateTime("2006. 03. 01. x", hu()); }),
              "'2006. 03. 01. x' is not a valid date and time");
    EXPECT_EQ(convertErrorOf([] { StrToTime("25:00", hu()); }), "'25:00' is not a valid time");
    // What FormatDateTime writes reads back.
    const TDateTime v = EncodeDateTime(2006, 12, 31, 23, 59, 58, 0);
    // The milliseconds are 0 on purpose: DateTimeToStr does not print them, so other values would
    // not survive the trip.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v, hu()), hu()), v);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v, inv()), inv()), v);
}
