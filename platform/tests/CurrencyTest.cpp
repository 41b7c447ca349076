/*
 * Checks a fixed-point money type that counts ten-thousandths in a signed 64-bit integer, so
 * 1.2345 has the raw value 12345. The tests go through conversion from double, arithmetic, the
 * limits of the range, and text in both directions. The curr helper builds amounts from text, so a
 * parsing error would show in the arithmetic tests too. Arithmetic and parsing round ties to the
 * even neighbour, while formatting rounds them away from zero, and the tables pin down both rules.
 */
#include "platform/Currency.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace
{

const TFormatSettings& hu()
{
    return HungarianFormatSettings();
}

// Reads an amount with the invariant settings, so the tables can write a decimal point while hu()
// expects a comma. Bad text raises instead of becoming zero.
Currency curr(const char* text)
{
    return StrToCurr(QString::fromLatin1(text), InvariantFormatSettings());
}

} // namespace

// Ties are judged on the decimal digits, not on the binary value, which can only come close to
// 1.00005. That number is 10000.5 units and goes to the even 10000, while 1.00015 is 10001.5 units
// and goes to 10002.
TEST(Currency, FromDoubleRoundsTheDecimalValueTiesToEven)
{
    const struct
    {
        double value;
        qint64 raw;
    } cases[] = {
        {1.23456, 12346},   {1.00005, 10000},          {1.00015, 10002},
        {-1.00005, -10000}, {-1.00015, -10002},        {-0.000025, 0},
        {0.1, 1000},        {1234567.89, 12345678900}, {922337203685477.0, 9223372036854770000},
        {-0.00006, -1},     {2.00004999, 20000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Currency::fromDouble(c.value).raw(), c.raw) << c.value;
    // 1e15 is above the largest amount of about 9.2e14, and NaN and infinity are no amounts at
    // all. They must raise before a cast to an integer could make a number of them.
    EXPECT_THROW(Currency::fromDouble(1e15), EOverflow);
    EXPECT_THROW(Currency::fromDouble(NAN), EOverflow);
    EXPECT_THROW(Currency::fromDouble(-INFINITY), EOverflow);
    EXPECT_DOUBLE_EQ(Currency::fromRaw(-12345).toDouble(), -1.2345);
}

TEST(Currency, ArithmeticIsExactAndRoundsProductsAndQuotientsToEven)
{
    EXPECT_EQ(curr("0.1") + curr("0.2"), curr("0.3"));
    EXPECT_EQ(curr("1.5") * 3, curr("4.5"));
    EXPECT_EQ(curr("0.0001") * curr("0.5"), curr("0"));      // 0.00005 -> even
    EXPECT_EQ(curr("0.0003") * curr("0.5"), curr("0.0002")); // 0.00015 -> even
    EXPECT_EQ(curr("-0.0003") * curr("0.5"), curr("-0.0002"));
    // The exact square is 1.52399025, which rounds up to 1.5240 at four decimals.
    EXPECT_EQ(curr("1.2345") * curr("1.2345"), curr("1.524"));
    EXPECT_EQ(curr("10") / curr("3"), curr("3.3333"));
    EXPECT_EQ(curr("2") / curr("3"), curr("0.6667"));
    EXPECT_EQ(curr("-2") / curr("3"), curr("-0.6667"));
    // Half a unit goes to 0 and one and a half units go to 2, so dividing by an integer follows
    // the same rule as multiplying.
    EXPECT_EQ(curr("0.0001") / 2, curr("0"));
    EXPECT_EQ(curr("0.0003") / 2, curr("0.0002"));
    EXPECT_EQ(curr("1") / -8, curr("-0.125"));
    // A product wider than 64 bits before scaling is still exact.
    EXPECT_EQ(curr("90000000") * curr("10000"), curr("900000000000"));
    EXPECT_EQ(curr("2.5").roundToInt(), 2);
    EXPECT_EQ(curr("3.5").roundToInt(), 4);
    EXPECT_EQ(curr("-2.5").roundToInt(), -2);
    EXPECT_EQ(curr("-2.9").truncToInt(), -2);
    EXPECT_LT(curr("-0.0001"), curr("0"));
    EXPECT_GT(MaxCurrency, curr("922337203685477"));
}

TEST(Currency, OverflowAndDivisionByZeroRaise)
{
    // The range has one more step below zero than above. Negating MinCurrency therefore overflows,
    // while -MaxCurrency lies one unit above MinCurrency.
    EXPECT_THROW(MaxCurrency + Currency::fromRaw(1), EOverflow);
    EXPECT_THROW(MinCurrency - Currency::fromRaw(1), EOverflow);
    EXPECT_THROW(-MinCurrency, EOverflow);
    EXPECT_THROW(Currency::fromInt(922337203685478), EOverflow);
    // Both factors fit, but their product of 1e15 does not, so the check has to be made on the
    // result.
    EXPECT_THROW(curr("1000000000") * curr("1000000"), EOverflow);
    EXPECT_THROW(curr("500000000000000") * 2, EOverflow);
    EXPECT_THROW(curr("1") / curr("0"), EZeroDivide);
    EXPECT_THROW(curr("1") / 0, EZeroDivide);
    EXPECT_EQ(Currency::fromInt(922337203685477).raw(), 9223372036854770000);
    EXPECT_EQ(-MaxCurrency, MinCurrency + Currency::fromRaw(1));
}

// The sign is decided after rounding: -0.001 at two digits prints 0,00 without a minus. With
// ffGeneral the digits argument of 0 does not cut decimals, while ffFixed pads 1.5 to six places,
// more than the type stores.
TEST(Currency, ToTextWithTheSettingsSeparators)
{
    const struct
    {
        const char* value;
        TFloatFormat format;
        int digits;
        const char* expected;
    } cases[] = {
        {"12.5", ffGeneral, 0, "12,5"},
        {"-0.0001", ffGeneral, 0, "-0,0001"},
        {"0", ffGeneral, 0, "0"},
        {"1234567", ffGeneral, 0, "1234567"},
        {"922337203685477.5807", ffGeneral, 0, "922337203685477,5807"},
        {"-922337203685477.5808", ffGeneral, 0, "-922337203685477,5808"},
        {"0.125", ffFixed, 2, "0,13"}, // formatting rounds half away from zero
        {"-0.125", ffFixed, 2, "-0,13"},
        {"0.1249", ffFixed, 2, "0,12"},
        {"-0.001", ffFixed, 2, "0,00"},
        {"99.995", ffFixed, 2, "100,00"},
        {"12", ffFixed, 0, "12"},
        {"1.5", ffFixed, 6, "1,500000"},
        {"1234567.891", ffNumber, 2, "1 234 567,89"},
        {"-1234.5", ffNumber, 0, "-1 235"},
        {"123", ffNumber, 1, "123,0"},
        {"1234.5", ffCurrency, 0, "1 235 Ft"},
        {"-1234.5", ffCurrency, 2, "-1 234,50 Ft"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurrToStrF(curr(c.value), c.format, c.digits, hu()), QString::fromUtf8(c.expected))
            << c.value;
    EXPECT_EQ(CurrToStr(curr("-12.34"), InvariantFormatSettings()), "-12.34");
    EXPECT_EQ(CurrToStr(curr("12.5"), hu()), "12,5");
}

// Digits past the fourth decimal still count for rounding. 0,00025 is a tie of 2.5 units and gives
// 2, but 0,000250001 lies just above the tie and gives 3.
TEST(Currency, FromTextAcceptsTheSettingsDecimalSeparatorOnly)
{
    const struct
    {
        const char* text;
        qint64 raw;
    } good[] = {
        {" 12,5 ", 125000},
        {"+1e3", 10000000},
        {"-0,00005", 0},
        {"0,00015", 2},
        {"0,00025", 2},
        {"0,000250001", 3},
        {",5", 5000},
        {"5,", 50000},
        {"1,5E-2", 150},
        {"922337203685477,5807", INT64_MAX},
        {"-922337203685477,5808", INT64_MIN},
        {"00000000000000000000001", 10000},
    };
    for (const auto& c : good) {
        Currency value;
        EXPECT_TRUE(TryStrToCurr(QString::fromLatin1(c.text), value, hu())) << c.text;
        EXPECT_EQ(value.raw(), c.raw) << c.text;
    }
    // A point or a grouping space is refused under the comma settings. 922337203685477,5808 is one
    // unit too large, although the same digits are valid with a minus. StrToCurrDef must answer
    // the same texts with its default.
    for (const char* bad : {"", " ", "12.5", "1 234", "1e", "--1", "1,2,3", "abc", "922337203685477,5808",
                            "1e20", "12,5x", "0x10"}) {
        Currency value;
        EXPECT_FALSE(TryStrToCurr(QString::fromLatin1(bad), value, hu())) << bad;
        EXPECT_EQ(StrToCurrDef(QString::fromLatin1(bad), curr("7"), hu()), curr("7"));
    }
    try {
        StrToCurr(QStringLiteral("12.5"), hu());
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12.5' is not a valid floating point value");
    }
}
