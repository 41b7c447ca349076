/*
 * Pins down how a Variant stores, prints, converts and compares its values. The tests build values
 * through constructors and the From... factories, then check the type code, the text, the numeric
 * and date conversions and the order VarCompare gives. A conversion that has no valid result is
 * expected to throw EConvertError, so refusals are tested beside results. Longer sets of cases are
 * tables walked by one loop. The tests share no state and need no order among themselves.
 */
#include "platform/Variant.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

// The codes are spelled as plain numbers rather than var... constants, so that renumbering a
// constant fails here. The C++ type of the constructor argument picks the kind: an int gives 3, a
// std::int64_t gives 20.
TEST(Variant, TypeCodesAreTheStoredNumbers)
{
    EXPECT_EQ(Variant().VarType(), 0);
    EXPECT_EQ(Variant::Null().VarType(), 1);
    EXPECT_EQ(Variant::FromSmallint(1).VarType(), 2);
    EXPECT_EQ(Variant(1).VarType(), 3);
    EXPECT_EQ(Variant::FromSingle(1).VarType(), 4);
    EXPECT_EQ(Variant(1.5).VarType(), 5);
    EXPECT_EQ(Variant::FromCurrencyScaled(1).VarType(), 6);
    EXPECT_EQ(Variant::FromDate(1).VarType(), 7);
    EXPECT_EQ(Variant::FromOleStr("x").VarType(), 8);
    EXPECT_EQ(Variant(true).VarType(), 11);
    EXPECT_EQ(Variant::FromShortInt(1).VarType(), 16);
    EXPECT_EQ(Variant::FromByte(1).VarType(), 17);
    EXPECT_EQ(Variant::FromWord(1).VarType(), 18);
    EXPECT_EQ(Variant::FromLongWord(1).VarType(), 19);
    EXPECT_EQ(Variant(std::int64_t(1)).VarType(), 20);
    // Two text kinds stay apart: FromOleStr above gives 8, an ordinary string 256.
    EXPECT_EQ(Variant("x").VarType(), 256);
    EXPECT_EQ(Variant::FromBytes("ab").VarType(), 0x2011);
}

TEST(Variant, ToStringUsesHungarianConventions)
{
    struct Case
    {
        Variant value;
        const char* text;
    };
    // Doubles show at most 15 significant digits, and 0.0001 stays plain while 0.00001 turns to
    // exponent form. Currency counts ten-thousandths, so 125000 is 12,5; INT64_MIN has no positive
    // counterpart in 64 bits, so its sign cannot be split off by plain negation. In a negative
    // date the fraction still counts forward from midnight: -1.25 is day -1 at 6:00, not 18:00 two
    // days before.
    const Case cases[] = {
        {Variant(), ""},
        {Variant(-42), "-42"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(12.5), "12,5"},
        {Variant(0.1), "0,1"},
        {Variant(1e20), "1E20"},
        {Variant(-1.5e-7), "-1,5E-7"},
        {Variant(0.0001), "0,0001"},
        {Variant(0.00001), "1E-5"},
        {Variant(123456789012345.0), "123456789012345"},
        {Variant(1.0 / 3), "0,333333333333333"},
        {Variant::FromSingle(0.1f), "0,1"},
        {Variant::FromCurrencyScaled(125000), "12,5"},
        {Variant::FromCurrencyScaled(-1), "-0,0001"},
        {Variant::FromCurrencyScaled(INT64_MIN), "-922337203685477,5808"},
        {Variant::FromDate(38777), "2006. 03. 01."},
        {Variant::FromDate(38777.5 + 1.0 / 86400), "2006. 03. 01. 12:00:01"},
        {Variant::FromDate(0.25), "1899. 12. 30. 6:00:00"},
        {Variant::FromDate(-1.25), "1899. 12. 29. 6:00:00"},
        {Variant::FromBytes("\xf5"), "ő"},
    };
    // The expected texts are UTF-8 bytes, which matters for the accented letter in the last case.
    for (const Case& c : cases)
        EXPECT_EQ(c.value.ToString(), QString::fromUtf8(c.text)) << c.text;
}

// Null refuses direct conversion, while VarToStr turns it into empty text. A default-constructed
// Variant is a different value and converts to 0.
TEST(Variant, NullConvertsOnlyLeniently)
{
    const Variant n = Variant::Null();
    EXPECT_THROW(n.ToString(), EConvertError);
    EXPECT_THROW(n.ToInteger(), EConvertError);
    EXPECT_THROW(n.ToDouble(), EConvertError);
    EXPECT_THROW(n.ToBoolean(), EConvertError);
    EXPECT_EQ(VarToStr(n), "");
    EXPECT_EQ(Variant().ToInteger(), 0);
}

TEST(Variant, TextToNumbers)
{
    EXPECT_EQ(Variant("  17 ").ToInteger(), 17);
    EXPECT_EQ(Variant("$FF").ToInteger(), 255);
    EXPECT_EQ(Variant("2,5").ToInteger(), 2); // half to even
    EXPECT_EQ(Variant("3,5").ToInteger(), 4);
    EXPECT_DOUBLE_EQ(Variant("-1,25E2").ToDouble(), -125.0);
    EXPECT_DOUBLE_EQ(Variant(",5").ToDouble(), 0.5);
    // Scaled by 10000, all four decimals survive: 12,3456 becomes 123456.
    EXPECT_EQ(Variant("12,3456").ToCurrencyScaled(), 123456);
    EXPECT_TRUE(Variant("true").ToBoolean());
    EXPECT_FALSE(Variant("0").ToBoolean());
    EXPECT_TRUE(Variant("2").ToBoolean());
    // Only the comma is a decimal sign, so "1.5" fails; a blank between digits, empty text, an
    // exponent without digits and a doubled sign fail too.
    for (const char* bad : {"abc", "1.5", "1 000", "", "1e", "--1"})
        EXPECT_THROW(Variant(bad).ToDouble(), EConvertError) << bad;
    EXPECT_THROW(Variant("abc").ToInteger(), EConvertError);
    EXPECT_THROW(Variant("maybe").ToBoolean(), EConvertError);
    // The value is above 2147483647, so the 32-bit conversion must refuse it instead of wrapping;
    // the 64-bit one below takes it.
    EXPECT_THROW(Variant("3000000000").ToInteger(), EConvertError);
    EXPECT_EQ(Variant("3000000000").ToInt64(), 3000000000LL);
}

TEST(Variant, NumbersBetweenKinds)
{
    // True becomes -1, not the 1 that C++ gives.
    EXPECT_EQ(Variant(true).ToInteger(), -1);
    EXPECT_EQ(Variant(2.5).ToInteger(), 2);
    EXPECT_EQ(Variant(-2.5).ToInteger(), -2);
    // Currency rounds half to even as doubles do: 2.5 gives 2 and 3.5 gives 4. -1.5001 is just
    // past the half, so it goes to -2.
    EXPECT_EQ(Variant::FromCurrencyScaled(25000).ToInteger(), 2);
    EXPECT_EQ(Variant::FromCurrencyScaled(35000).ToInteger(), 4);
    EXPECT_EQ(Variant::FromCurrencyScaled(-15001).ToInteger(), -2);
    // 1.23456 times 10000 is 12345.6, which rounds to 12346.
    EXPECT_EQ(Variant(1.23456).ToCurrencyScaled(), 12346);
    EXPECT_EQ(Variant(7).ToCurrencyScaled(), 70000);
    EXPECT_THROW(Variant(1e300).ToInteger(), EConvertError);
    // 2^62 fits in 64 bits, but 2^62 times 10000 does not, so the scaling itself has to be checked
    // for overflow.
    EXPECT_THROW(Variant(std::int64_t(1) << 62).ToCurrencyScaled(), EConvertError);
    EXPECT_THROW(Variant(std::nan("")).ToInt64(), EConvertError);
    EXPECT_THROW(Variant::FromLongWord(4000000000u).ToInteger(), EConvertError);
}

TEST(Variant, AsTypeChecksRanges)
{
    EXPECT_THROW(Variant(300).AsType(varByte), EConvertError);
    EXPECT_EQ(Variant(255).AsType(varByte).ToInteger(), 255);
    EXPECT_EQ(Variant("12").AsType(varSmallint).VarType(), varSmallint);
    EXPECT_EQ(Variant(5).AsType(varString).ToString(), "5");
    // Converting to varNull drops the value, whereas Null has no way back to a number.
    EXPECT_EQ(Variant(5).AsType(varNull).VarType(), varNull);
    EXPECT_THROW(Variant::Null().AsType(varInteger), EConvertError);
}

TEST(Variant, TextToDates)
{
    EXPECT_DOUBLE_EQ(Variant("2006. 03. 01.").ToDate(), 38777);
    EXPECT_DOUBLE_EQ(Variant("2006.3.1").ToDate(), 38777);
    EXPECT_DOUBLE_EQ(Variant("2006. 03. 01. 12:00:00").ToDate(), 38777.5);
    // A time alone is a fraction of a day: 6 hours of 24 give 0.25. Text holding a plain number,
    // as in the next check, is taken as the day count itself.
    EXPECT_DOUBLE_EQ(Variant("6:00").ToDate(), 0.25);
    EXPECT_DOUBLE_EQ(Variant("38777,5").ToDate(), 38777.5);
    // A day the month lacks is refused, not carried over into March.
    EXPECT_THROW(Variant("2006. 02. 30.").ToDate(), EConvertError);
    EXPECT_THROW(Variant("25:00").ToDate(), EConvertError);
    // A date written and read back is the same value.
    const double moment = 38777 + (13 * 3600 + 14 * 60 + 15) / 86400.0;
    // The text holds whole seconds, which this moment has, so only floating-point error remains;
    // 1e-9 of a day is under a tenth of a millisecond.
    EXPECT_NEAR(Variant(Variant::FromDate(moment).ToString()).ToDate(), moment, 1e-9);
}

TEST(Variant, NullOrdersBelowEveryValueAndEqualsOnlyNull)
{
    const Variant n = Variant::Null();
    // Includes the empty or lowest value of several kinds, which a comparison by converted value
    // could confuse with Null.
    const Variant values[] = {Variant(),
                              Variant(0),
                              Variant(-1e300),
                              Variant(""),
                              Variant(false),
                              Variant::FromCurrencyScaled(INT64_MIN),
                              Variant::FromBytes("")};
    for (const Variant& v : values) {
        EXPECT_EQ(VarCompare(n, v), -1) << v.VarType();
        EXPECT_EQ(VarCompare(v, n), 1) << v.VarType();
        EXPECT_FALSE(n == v);
    }
    EXPECT_EQ(VarCompare(n, Variant::Null()), 0);
    EXPECT_TRUE(n == Variant::Null());
}

TEST(Variant, CompareAcrossKinds)
{
    struct Case
    {
        Variant a, b;
        int expected;
    };
    // 2^53 and 2^53 + 1 would be equal as doubles, so integers must be compared as integers. "10"
    // against 9 compares as numbers, since as text "10" would come first. The largest currency is
    // about 9.2e14, far below INT64_MAX as an integer. Text order is case-sensitive here: "a"
    // comes after "B".
    const Case cases[] = {
        {Variant(1), Variant(1.0), 0},
        {Variant(2), Variant(1.5), 1},
        {Variant(std::int64_t(1) << 53), Variant((std::int64_t(1) << 53) + 1), -1},
        {Variant::FromCurrencyScaled(15000), Variant(1), 1},
        {Variant::FromCurrencyScaled(10000), Variant(1), 0},
        {Variant::FromCurrencyScaled(INT64_MAX), Variant(INT64_MAX), -1},
        {Variant("10"), Variant(9), 1},
        {Variant("1,5"), Variant(1.5), 0},
        {Variant::FromDate(38777), Variant("2006. 03. 01."), 0},
        {Variant(QString::fromUtf8("Ő")), Variant(QString::fromUtf8("Ö")), -1},
        {Variant("a"), Variant("B"), 1},
        {Variant(), Variant(""), 0},
        {Variant(), Variant(0), 0},
        {Variant(false), Variant(true), -1},
        {Variant::FromBytes("ab"), Variant::FromBytes("abc"), -1},
        {Variant::FromLongWord(4000000000u), Variant(-1), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarCompare(c.a, c.b), c.expected) << VarToStr(c.a).toStdString();
        // Swapping the operands must flip the sign, which also tests each mixed pair with its
        // kinds the other way round.
        EXPECT_EQ(VarCompare(c.b, c.a), -c.expected) << VarToStr(c.a).toStdString();
    }
    EXPECT_THROW(VarCompare(Variant("abc"), Variant(1)), EConvertError);
    // Equality answers false for the same pair whose ordering throws.
    EXPECT_FALSE(Variant("abc") == Variant(1));
}

TEST(Variant, CopiesAndMovesKeepText)
{
    Variant a("hello");
    Variant b = a;
    // The moved-from value is not read again; b was copied before the move and must keep its own
    // text.
    Variant c = std::move(a);
    EXPECT_EQ(b.ToString(), "hello");
    EXPECT_EQ(c.ToString(), "hello");
    // Assignment replaces the kind along with the value: b goes from text to number and then to
    // bytes.
    b = Variant(3);
    EXPECT_EQ(b.ToInteger(), 3);
    c = Variant::FromBytes("xyz");
    b = c;
    EXPECT_EQ(b.ToBytes(), QByteArray("xyz"));
    EXPECT_LE(sizeof(Variant), 32u);
}
