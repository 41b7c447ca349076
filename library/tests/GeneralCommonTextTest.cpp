/*
 * Pins down the edge cases of the small text helpers: paths, searching around a character or text,
 * trimming, padding, flags, ranges and hex. Most tests run a table of inputs through one function
 * and print the input on failure. Positions passed to the search functions count from 1, unlike Qt
 * indexes, and a miss returns the caller's default text. Only the hex decoder reports bad input by
 * throwing; the other helpers answer with a value.
 */
#include "library/GeneralCommon.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace library;

namespace
{

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(GeneralCommonText, PathHelpers)
{
    struct Case
    {
        const char* in;
        const char* expected;
    };
    // Blanks at both ends go first, then a single separator, which may be a slash as well as a
    // backslash. A text made only of these ends up empty.
    const Case backslash[] = {
        {"C:\\adat\\\\ ", "C:\\adat\\"}, // the blank and one backslash only
        {"  /home/x/  ", "/home/x"},     {"/home/x", "/home/x"}, {"\\", ""}, {"", ""}, {"   ", ""},
    };
    for (const auto& c : backslash)
        EXPECT_EQ(RemoveTrailingBackslash(u(c.in)), u(c.expected)) << c.in;

    // Only the last dot of the last path part counts. The dot in v1.2 therefore does not shorten
    // README, file.tar.gz loses just .gz, and a path ending in a separator has no name at all.
    const Case names[] = {
        {"/data/v1.2/file.tar.gz", "file.tar"},
        {"C:\\Pro.gram\\Bérlap.dat", "Bérlap"},
        {"/data/v1.2/README", "README"},
        {"noext", "noext"},
        {"dir.d/", ""},
        {"", ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(ExtractFileNameNoExt(u(c.in)), u(c.expected)) << c.in;
}

TEST(GeneralCommonText, TextAroundCharAndText)
{
    // The last argument is the lowest position where a hit counts. The equals signs stand at 4 and
    // 10, so 5 finds the second one and 11 finds none and gives the default; 0 acts like 1.
    EXPECT_EQ(TextAfterChar("key=value=x", '=', "-", 1), "value=x");
    EXPECT_EQ(TextAfterChar("key=value=x", '=', "-", 5), "x");
    EXPECT_EQ(TextAfterChar("key=value=x", '=', "-", 4), "value=x"); // at the position counts
    EXPECT_EQ(TextAfterChar("key=value=x", '=', "-", 11), "-");
    EXPECT_EQ(TextAfterChar("key=value=x", '=', "-", 0), "value=x");
    // A hit at the very end is still a hit: the result is the empty rest, not the default.
    EXPECT_EQ(TextAfterChar("key=", '=', "-", 1), "");
    EXPECT_EQ(TextBeforeChar("key=value=x", '=', "-", 1), "key");
    EXPECT_EQ(TextBeforeChar("key=value=x", '=', "-", 5), "key=value");
    EXPECT_EQ(TextBeforeChar("nothing", '=', "default", 1), "default");

    struct Case
    {
        const char* s;
        const char* sub;
        int offset;
        bool fromEnd;
        const char* expected;
    };
    // With fromEnd false the offset is the position where the search starts. With fromEnd true it
    // is the number of leading characters the hit must fit into, and 0 sets no limit. In abcABCd
    // the hits end at characters 3 and 6, so a limit of 5 leaves the first and a limit of 2 leaves
    // none.
    const Case cases[] = {
        {"abcABCd", "bc", 0, true, "d"}, // last occurrence, either case
        {"abcABCd", "bc", 0, false, "ABCd"},
        {"abcABCd", "BC", 1, false, "ABCd"},
        {"abcABCd", "bc", 3, false, "d"},   // first at or after position 3
        {"abcABCd", "bc", 5, true, "ABCd"}, // only a hit ending within 5 characters
        {"abcABCd", "bc", 2, true, "-"},
        {"abcABCd", "x", 0, false, "-"},
        {"abcABCd", "", 0, false, "-"},
        {"árvíztűrő TÜKÖR", "tűrő ", 0, false, "TÜKÖR"},
        {"árvíztűrő TÜKÖR", "ÁRVÍZ", 0, true, "tűrő TÜKÖR"},
        {"Straße Weg", "STRASSE", 0, false, "-"}, // ß is one character and has no capital here
        {"aßb", "ß", 0, false, "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextAfterText(u(c.s), u(c.sub), "-", c.offset, c.fromEnd), u(c.expected))
            << c.s << " / " << c.sub << " / " << c.offset << " / " << c.fromEnd;
}

TEST(GeneralCommonText, SmallConversions)
{
    // Trimming stops at the first character that is no control character, and a blank is not one.
    // That is why the tab behind the leading blank stays while the trailing line break goes.
    EXPECT_EQ(TrimControlChars(u(" \tabc\r\n")), u(" \tabc"));
    EXPECT_EQ(TrimControlChars(u("\x01\x1f x \x1f")), u(" x "));
    EXPECT_EQ(TrimControlChars(u("\r\n\t\x01")), QString());
    EXPECT_EQ(TrimControlChars(u("")), QString());

    // The second argument is what an empty text returns.
    EXPECT_EQ(FirstChar("", 'x'), QChar('x'));
    EXPECT_EQ(FirstChar(u("őa"), 'x'), QChar(0x0151));
    EXPECT_EQ(LastChar("", 'x'), QChar('x'));
    EXPECT_EQ(LastChar("ab", 'x'), QChar('b'));

    struct Pad
    {
        int value, width;
        char fill;
        const char* expected;
    };
    // The fill goes in front of the finished number, sign included, so -5 in width 3 becomes 0-5,
    // and a number wider than asked is not cut. The smallest int is written as a difference
    // because 2147483648 does not fit in an int.
    const Pad pads[] = {
        {1, 3, '0', "001"}, {12345, 3, '0', "12345"}, {-5, 3, '0', "0-5"},
        {7, 0, '0', "7"},   {42, 5, ' ', "   42"},    {-2147483647 - 1, 12, '0', "0-2147483648"},
    };
    for (const auto& p : pads)
        EXPECT_EQ(IntToStrPad(p.value, p.width, QLatin1Char(p.fill)), p.expected) << p.value;

    EXPECT_EQ(BoolToStr01(true), "1");
    EXPECT_EQ(BoolToStr01(false), "0");
    // Exactly the text 1 means true; near misses such as 01 or a 1 with a blank are false and
    // raise nothing.
    for (const char* s : {"0", " 1", "1 ", "01", "", "true", "2"})
        EXPECT_FALSE(StrToBool01(s)) << s;
    EXPECT_TRUE(StrToBool01("1"));

    // Both bounds belong to the range, and swapped bounds make an empty range, so 5 is not within
    // 6 to 4.
    EXPECT_TRUE(IsInRange(5, 5, 5));
    EXPECT_FALSE(IsInRange(4, 5, 6));
    EXPECT_FALSE(IsInRange(7, 5, 6));
    EXPECT_FALSE(IsInRange(5, 6, 4));
}

TEST(GeneralCommonText, HexRoundTripAndRejects)
{
    // The length is given because QByteArray would otherwise end the literal at its zero byte.
    EXPECT_EQ(BinToHex(QByteArray("\x00\xab", 2)), "00AB");
    EXPECT_EQ(HexToBin("00AB"), QByteArray("\x00\xab", 2));
    EXPECT_EQ(HexToBin(""), QByteArray());
    EXPECT_EQ(BinToHex(QByteArray()), "");

    // Every byte value once, so the result can be compared with Qt's own hex text and then decoded
    // back.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString hex = BinToHex(all);
    EXPECT_EQ(hex.size(), 512);
    EXPECT_EQ(hex, QString::fromLatin1(all.toHex().toUpper()));
    EXPECT_EQ(HexToBin(hex), all);

    // The decoder takes pairs of upper-case digits only: lower case, an odd length, a blank or a
    // 0x prefix raises an error.
    for (const char* bad : {"ab", "0a", "ABC", "0G", "A", "1 ", "0x"})
        EXPECT_THROW(HexToBin(bad), platform::EConvertError) << bad;
    EXPECT_THROW(HexToBin(u("1Á")), platform::EConvertError);
}
