/*
 * Checks the conversions between colour numbers, their text form and QColor. A colour number holds
 * red in its lowest byte, green above it and blue above that, so 0x0000FF is red and 0xFF0000 is
 * blue. Tables of cases go from text to number, from number to text and back, and from number to
 * QColor. Values with a high byte, such as clNone, clDefault and the system colours, have cases of
 * their own because they do not simply map to three colour bytes.
 */
#include "platform/Colors.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Colors, StringToColorReadsNamesAndNumbersAsPagesAndSettingsWriteThem)
{
    struct Case
    {
        const char* text;
        int expected;
    } cases[] = {
        {"clBlack", 0},
        {"CLRED", 0x0000FF},
        {"clred", 0x0000FF},
        {" clWhite ", 0xFFFFFF},
        {"clBlue", 0xFF0000},
        {"clAqua", 0xFFFF00},
        {"clMoneyGreen", 0xC0DCC0},
        {"clLtGray", 0xC0C0C0},
        {"clNone", 0x1FFFFFFF},
        {"clDefault", 0x20000000},
        {"clBtnFace", -16777201},
        {"clInfoBk", static_cast<int>(0xFF000018)},
        {"$00F0F0F0", 0xF0F0F0},
        {"$FFFF00", 0xFFFF00},
        {"$ff0000", 0xFF0000},
        {"0x0000FF", 0xFF},
        {"$FF00000F", static_cast<int>(0xFF00000F)},
        {"16777215", 0xFFFFFF},
        {"-16777201", -16777201},
        {"1", 1},
        {" 255", 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringToColor(QString::fromLatin1(c.text)), c.expected) << c.text;

    // Near misses must raise instead of giving some colour. A name needs its cl prefix and must
    // match as a whole, a $ needs digits after it, 2147483648 is one past the largest int, and
    // $1FFFFFFFF takes 33 bits.
    for (const char* junk :
         {"", "cl", "clRedd", "Red", "$", "12a", "#FF0000", "$1FFFFFFFF", "2147483648", "'clRed'", "1.5"})
        EXPECT_THROW(StringToColor(QString::fromLatin1(junk)), EConvertError) << junk;

    // A failed lookup leaves the caller's variable alone, so 12345 has to survive. IdentToColor
    // takes names only, which is why $FF fails here although StringToColor reads hex.
    int color = 12345;
    EXPECT_FALSE(IdentToColor("$FF", color));
    EXPECT_EQ(color, 12345);
    EXPECT_TRUE(IdentToColor("clwindowtext", color));
    EXPECT_EQ(color, clWindowText);
}

TEST(Colors, ColorToStringGivesTheNameOrEightHexDigits)
{
    struct Case
    {
        int color;
        const char* expected;
    } cases[] = {
        {clRed, "clRed"},
        {0xC0C0C0, "clSilver"}, // also clLtGray: the first name wins
        {0x808080, "clGray"},
        {clBtnFace, "clBtnFace"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {0xF0F0F0, "$00F0F0F0"},
        {0x0A0B0C, "$000A0B0C"},
        {static_cast<int>(0xFF00001F), "$FF00001F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.color), QString::fromLatin1(c.expected)) << c.expected;
        EXPECT_EQ(StringToColor(ColorToString(c.color)), c.color) << c.expected;
    }
}

TEST(Colors, QtColoursKeepTheBlueGreenRedOrder)
{
    struct Case
    {
        int color;
        QColor expected;
    } cases[] = {
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {clRed, QColor(255, 0, 0)},
        {clBlue, QColor(0, 0, 255)},
        {clAqua, QColor(0, 255, 255)},
        {0x02123456, QColor(0x56, 0x34, 0x12)}, // palette-relative: the colour part only
        {clWindow, QColor(255, 255, 255)},
        {clWindowText, QColor(0, 0, 0)},
        {clBtnFace, QColor(0xF0, 0xF0, 0xF0)},
        {clHighlight, QColor(0x33, 0x99, 0xFF)},
        {clInfoBk, QColor(0xFF, 0xFF, 0xE1)},
        {clSystemColor | 200, QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        const QColor q = ToQColor(c.color);
        EXPECT_EQ(q, c.expected) << std::hex << c.color;
        EXPECT_EQ(q.alpha(), 255);
        // Only numbers without a high byte come back unchanged: 0x02123456 loses its top byte on
        // the way and would return as 0x123456.
        if (c.color >= 0 && c.color <= 0xFFFFFF) {
            EXPECT_EQ(FromQColor(q), c.color) << std::hex << c.color;
        }
    }
    EXPECT_EQ(ToQColor(clNone).alpha(), 0);
    EXPECT_FALSE(ToQColor(clDefault).isValid());
    EXPECT_EQ(FromQColor(QColor(Qt::transparent)), clNone);
    EXPECT_EQ(FromQColor(QColor()), clDefault);
    // Hue 240 at full strength is pure blue, so a QColor made from HSV has to be read by its RGB
    // value.
    EXPECT_EQ(FromQColor(QColor::fromHsv(240, 255, 255)), clBlue);
}
