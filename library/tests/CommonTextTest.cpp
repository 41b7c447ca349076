/*
 * Pins down the text helpers by example: padding, quotes, parameter strings, fixed-width buffers,
 * file name stamps, version numbers, tax numbers and dates. Each call is compared with a literal
 * result, in several tests through a table of cases run by one loop. Dates are passed in as fixed
 * moments, so the stamps do not depend on the clock, apart from one case with a zero moment.
 * Results that are stored or exchanged, such as padded fields and packed versions, must keep their
 * exact form.
 */
#include "library/Common.h"
#include "library/CommonTypes.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

using namespace library;

namespace
{
QString u(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

// Alignment 0 is left, 1 right and 2 centred; other values return the text unchanged, even when it
// is too long. Centring "abc" in 8 leaves 5 blanks, 2 before and 3 after. Cutting "abcdefgh" to 5
// drops 2 letters in front and 1 at the end. Right alignment keeps the end of a long text.
TEST(CommonText, PadTextPadsAndCutsByAlignment)
{
    struct Case
    {
        const char* s;
        int width, align, factor;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 8, 2, 1, "  abc   "}, {"abcdefgh", 5, 2, 1, "cdefg"}, {"abc", 5, 0, 1, "abc  "},
        {"abc", 5, 1, 1, "  abc"},    {"abcdef", 4, 0, 1, "abcd"},    {"abcdef", 4, 1, 1, "cdef"},
        {"abc", 5, 1, 2, "  abc"}, // 4 blanks for 2 missing, then cut to width from the start
        {"abc", 5, 7, 1, "abc"},      {"abcdef", 4, 9, 1, "abcdef"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PadText(c.s, c.width, c.align, c.factor), c.expected) << c.s << " " << c.align;
    EXPECT_EQ(PadText("abc", 5, 1, 2).size(), 5);
}

TEST(CommonText, QuotesFiltersAndFileNames)
{
    EXPECT_EQ(StripSingleQuotes("'a'"), "a");
    EXPECT_EQ(StripSingleQuotes("a'"), "a");
    // A lone quote is both the first and the last character, and must not be removed twice.
    EXPECT_EQ(StripSingleQuotes("'"), "");
    EXPECT_EQ(StripDoubleQuotes("\"C:/x y\""), "C:/x y");
    EXPECT_EQ(StripDoubleQuotes("\"open"), "open");
    // A closing double quote is dropped only if an opening one was there, whereas
    // StripSingleQuotes treats each end on its own.
    EXPECT_EQ(StripDoubleQuotes("a\""), "a\"");
    EXPECT_EQ(StripEnclosingQuotes("\"x\""), "x");

    // The second argument lists characters to drop, the third those to keep. The keep list wins
    // when both are given, so b survives although it is also to be dropped; with both empty
    // nothing remains.
    EXPECT_EQ(FilterChars("a1b2c3", "", "123"), "123");
    EXPECT_EQ(FilterChars("a1b2c3", "abc", ""), "123");
    EXPECT_EQ(FilterChars("a1b2c3", "abc123", "b"), "b");
    EXPECT_EQ(FilterChars("a1b2c3", "", ""), "");

    EXPECT_EQ(RemoveInvalidFileNameChars(u("a\"?*=;:,\\/%+~<>'b ő.txt")), u("ab ő.txt"));
    EXPECT_EQ(TextAfterLastSlash("http://host/dir/file.zip"), "file.zip");
    EXPECT_EQ(TextAfterLastSlash("file.zip"), "file.zip");
    // The result is cut to 255 characters, here from 300.
    EXPECT_EQ(TextAfterLastSlash("/" + QString(300, 'x')).size(), 255);

    EXPECT_EQ(RemoveAccents(u("ÁRVÍZTŰRŐ tükörfúrógép ß")), u("ARVIZTURO tukorfurogep ß"));
}

// Names are matched without regard to case or surrounding blanks, and a semicolon inside quotes
// does not end the value. A missing name, an empty value and an unterminated quote all give an
// empty text, so the caller cannot tell them apart.
TEST(CommonText, GetParamValueReadsNameValuePairs)
{
    struct Case
    {
        const char* text;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"User=sysdba;Password=\"a;b\";Role=x", "password", "a;b"},
        {"User=sysdba;Password=\"a;b\";Role=x", "Role", "x"},
        {"  User = sysdba ; Db=x", "user", "sysdba"},
        {"User=sysdba", "Missing", ""},
        {"A=1;B=\"unterminated", "B", ""},
        {"A=1;B=\"x\"", "B", "x"},
        {"\"Quoted\"=v", "Quoted", "v"},
        {";;A=1", "A", "1"},
        {"A=", "A", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetParamValue(c.text, c.name), c.expected) << c.text << " / " << c.name;
}

TEST(CommonText, CharBuffersAreFixedWidthWindows1250Fields)
{
    char buffer[16];
    // The text has 22 letters, one byte each in this code page, and is cut to the 16 that fit. No
    // terminating zero is added, so readers must know the width.
    StrToCharBuffer(u("Árvíztűrő tükörfúrógép"), buffer, 16, ' ');
    EXPECT_EQ(QByteArray(buffer, 16), QByteArray("\xc1rv\xedzt\xfbr\xf5 t\xfck\xf6rf"));
    StrToCharBuffer("ab", buffer, 5, '\0');
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("ab\0\0\0", 5));
    // The given length decides and not a zero byte, so the zero inside is kept. The expected text
    // takes 5 bytes because ő needs two in UTF-8.
    EXPECT_EQ(CharBufferToStr("a\0b\xf5", 4), QString::fromUtf8("a\0bő", 5));
}

// The fourth argument selects how the name is treated: 0 keeps accented letters, 1 drops them, 2
// replaces them with plain ones, and all three remove blanks and punctuation. With 3 only the
// outer blanks go. The two flags before the moment add date and time.
TEST(CommonText, FileNameStamps)
{
    const platform::TDateTime at = platform::EncodeDateTime(2007, 3, 5, 9, 7, 0, 0);
    const QString name = u("Kovács és Társa Kft., ŐRBÉR");
    EXPECT_EQ(MakeFileNameWithStamp(name, true, false, 2, at), "KovacsesTarsaKftORBER_20070305");
    EXPECT_EQ(MakeFileNameWithStamp(name, false, false, 0, at), u("KovácsésTársaKftŐRBÉR"));
    EXPECT_EQ(MakeFileNameWithStamp(name, false, false, 1, at), "KovcssTrsaKftRBR");
    EXPECT_EQ(MakeFileNameWithStamp(" a b ", false, false, 3, at), "a b");
    // Without a name there is no leading underscore, unlike in MakeFileNameStamp, which gives
    // "_20070305" for an empty name.
    EXPECT_EQ(MakeFileNameWithStamp("", true, true, 2, at), "20070305_0907");
    EXPECT_EQ(MakeFileNameWithStamp("", false, true, 2, at), "0907");
    EXPECT_EQ(MakeFileNameWithStamp("x", false, true, 2, at), "x_0907");
    EXPECT_EQ(MakeFileNameStamp(name, 2, at), "KovacsesTarsaKftORBER_20070305");
    EXPECT_EQ(MakeFileNameStamp("", 0, at), "_20070305");
    EXPECT_EQ(MakeFileNameTimeStamp(u("Bér"), 0, at), u("Bér_20070305_0907"));
    // A zero moment still yields a stamp of eight digits; only the length is compared: one letter,
    // one underscore, eight digits.
    EXPECT_EQ(MakeFileNameStamp("a", 0, 0).size(), 1 + 1 + 8);
}

TEST(CommonText, VersionNumbers)
{
    EXPECT_EQ(VersionStrToInt64("1.2.3.4"), (1LL << 48) + (2LL << 32) + (3LL << 16) + 4);
    EXPECT_EQ(VersionStrToInt64("beta-2.5-final"), (2LL << 48) + (5LL << 32));
    EXPECT_EQ(VersionStrToInt64(""), 0);
    // A part without digits counts as 0 but keeps its place, and a fifth part is ignored.
    EXPECT_EQ(VersionStrToInt64("1.x.3.4.5"), (1LL << 48) + (3LL << 16) + 4);
    EXPECT_LT(VersionStrToInt64("2.9.9.9"), VersionStrToInt64("2.10.0.0"));

    struct Case
    {
        const char* s;
        int major, minor, release, build;
    };
    const Case cases[] = {{"1.2.3.45", 1, 2, 3, 45}, {"1.2.3", 1, 2, 3, 0},   {" 3.2 ", 3, 2, 0, 0},
                          {"", 0, 0, 0, 0},          {"a.b.c.d", 0, 0, 0, 0}, {"7", 7, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetVersionMajor(c.s), c.major) << c.s;
        EXPECT_EQ(GetVersionMinor(c.s), c.minor) << c.s;
        EXPECT_EQ(GetVersionRelease(c.s), c.release) << c.s;
        EXPECT_EQ(GetVersionBuild(c.s), c.build) << c.s;
    }
    // The minor number gets two digits and the release becomes a letter, 1 as a and 2 as b. A
    // release of 0 has no letter, and the build is lost.
    EXPECT_EQ(FormatVersionShort("2.5.2"), "2.05b");
    EXPECT_EQ(FormatVersionShort("2.15.0.3"), "2.15");
    EXPECT_EQ(ShortVersionToFull("2.05b", 7), "2.5.2.7");
    EXPECT_EQ(ShortVersionToFull("2.05", 7), "2.5.0.7");
    // An all-zero version and a text without a dot give an empty result.
    EXPECT_EQ(ShortVersionToFull("0.00", 7), "");
    EXPECT_EQ(ShortVersionToFull("205", 7), "");
    // The round trip goes through "3.12d", d being the fourth letter; the build comes from the
    // second argument.
    EXPECT_EQ(ShortVersionToFull(FormatVersionShort("3.12.4"), 9), "3.12.4.9");
}

TEST(CommonText, TaxNumbersAndIdentifiers)
{
    EXPECT_EQ(InsertTaxNumberDashes("12345678213"), "12345678-2-13");
    // The digits are split 8-1-2 and the dashes appear even when the later groups are empty.
    EXPECT_EQ(InsertTaxNumberDashes("1234"), "1234--");
    EXPECT_EQ(FormatTaxNumber("12345678213"), "12345678-2-13");
    // Existing dashes are discarded before the split, so formatting twice changes nothing.
    EXPECT_EQ(FormatTaxNumber("12345678-2-13"), "12345678-2-13");
    EXPECT_EQ(FormatTaxNumber("12345678"), "12345678-_-__");
    // Of 13 digits the first 11 are used; too few are filled up with underscores, but an empty
    // text stays empty.
    EXPECT_EQ(FormatTaxNumber("1234567821399"), "12345678-2-13");
    EXPECT_EQ(FormatTaxNumber(""), "");

    // 8123456786: 1*8+2*1+3*2+4*3+5*4+6*5+7*6+8*7+9*8 = 248, 248 mod 11 = 6.
    EXPECT_TRUE(IsValidTaxIdentifier("8123456786"));
    EXPECT_FALSE(IsValidTaxIdentifier("8123456785"));
    EXPECT_FALSE(IsValidTaxIdentifier("812345678"));
    EXPECT_FALSE(IsValidTaxIdentifier("81234567860"));
    EXPECT_FALSE(IsValidTaxIdentifier("81234a6786"));
    // The sign must be refused explicitly, since a plain conversion to a number would accept it.
    EXPECT_FALSE(IsValidTaxIdentifier("+123456786"));
    // Weighted sum 10 mod 11 is 10: never valid whatever the last digit.
    for (char last = '0'; last <= '9'; ++last)
        EXPECT_FALSE(IsValidTaxIdentifier(QString("100000001") + last));

    // The codes are those PadText uses. Blanks and case do not matter, and an unknown word falls
    // back to left.
    EXPECT_EQ(AlignmentFromText(" Right "), 1);
    EXPECT_EQ(AlignmentFromText("CENTER"), 2);
    EXPECT_EQ(AlignmentFromText("left"), 0);
    EXPECT_EQ(AlignmentFromText("middle"), 0);
}

TEST(CommonText, DatesWithChosenSeparators)
{
    const platform::TDateTime at = platform::EncodeDateTime(2007, 3, 5, 9, 7, 3, 0);
    // The slash in the pattern marks the place of the separator; the other characters are copied.
    EXPECT_EQ(FormatDateTimeDateSep('.', "yyyy/ mm/ dd.", at), "2007. 03. 05.");
    EXPECT_EQ(FormatDateTimeDateSep('-', "yyyy/mm/dd", at), "2007-03-05");
    EXPECT_EQ(FormatDateDateSepNonZero('-', "yyyy/mm/dd", 0), "");
    EXPECT_EQ(FormatDateTimeTimeSep(':', "hh:nn:ss", at), "09:07:03");
    EXPECT_EQ(FormatDateTimeTimeSep('.', "hh:nn", at), "09.07");
    // With a dot as separator the date also gets a closing dot before the time; with a dash it
    // does not.
    EXPECT_EQ(FormatDateTimeSeps('.', ':', "yyyy/mm/dd", at, "hh:nn"), "2007.03.05. 09:07");
    EXPECT_EQ(FormatDateTimeSeps('-', '.', "yyyy/mm/dd", at, "hh:nn"), "2007-03-05 09.07");
    EXPECT_EQ(FormatDateTimeSepsNonZero('-', '.', "yyyy/mm/dd", 0, "hh:nn"), "");
    // The program's own settings stay as they were.
    EXPECT_EQ(platform::HungarianFormatSettings().DateSeparator, '.');

    EXPECT_EQ(StrToDateFmt("2007-03-05", '-', "yyyy/mm/dd"), platform::EncodeDate(2007, 3, 5));
    EXPECT_EQ(StrToDateFmt("05/03/2007", '/', "dd/mm/yyyy"), platform::EncodeDate(2007, 3, 5));
    // A day that does not exist in the month is an error and does not roll over into March.
    EXPECT_THROW(StrToDateFmt("2007-02-30", '-', "yyyy/mm/dd"), platform::EConvertError);

    // Comma and dot in the pattern are fixed marks; the next two arguments supply the decimal and
    // then the thousands separator.
    EXPECT_EQ(FormatFloatSeps("#,##0.00", '.', ' ', 1234567.891), "1 234 567.89");
    EXPECT_EQ(FormatFloatSeps("#,##0.00", ',', '.', -1234.5), "-1.234,50");
}
