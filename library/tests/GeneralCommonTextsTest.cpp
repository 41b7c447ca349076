/*
 * Tests octal output, the text before a found text, code page conversion and compact dates. The
 * conversion checks use fixed bytes first and then let the external iconv program judge the
 * letters of table 1. Wherever a DOS byte has two readings, the expected values follow the tables
 * and not generic CP852.
 */
#include "library/GeneralCommon.h"
#include "platform/Exceptions.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace library;

// The result is padded to three digits, the width that 255 needs; 0x28 is 40, that is 5 times 8
// plus 0, hence 050.
TEST(GeneralCommonTexts, ByteToOctal)
{
    EXPECT_EQ(ByteToOctal(255), "377");
    EXPECT_EQ(ByteToOctal(10), "012");
    EXPECT_EQ(ByteToOctal(0), "000");
    EXPECT_EQ(ByteToOctal(0x28), "050");
}

// The offset keeps the meaning it has in TextAfterText. With a limit of 4 the second hit, at
// characters 5 and 6, does not fit, so the text before the first one is returned.
TEST(GeneralCommonTexts, TextBeforeTextMirrorsTextAfterText)
{
    EXPECT_EQ(TextBeforeText("abcABCd", "bc", "none", 0, false), "a");
    EXPECT_EQ(TextBeforeText("abcABCd", "bc", "none", 0, true), "abcA");
    EXPECT_EQ(TextBeforeText("abcABCd", "bc", "none", 3, false), "abcA");
    EXPECT_EQ(TextBeforeText("abcABCd", "BC", "none", 4, true), "a");
    EXPECT_EQ(TextBeforeText("abc", "x", "none"), "none");
    EXPECT_EQ(TextBeforeText(QString::fromUtf8("ŐRBÉR kft"), QString::fromUtf8("é"), "none"),
              QString::fromUtf8("ŐRB"));
}

TEST(GeneralCommonTexts, ConvertCodePageMapsOnlyTheTablePositions)
{
    EXPECT_EQ(ConvertCodePage(QByteArray("\x8b\x93 abc 123"), 1, 2), QByteArray("\xf5\xf5 abc 123"));
    EXPECT_EQ(ConvertCodePage(QByteArray("\xf5"), 2, 1), QByteArray("\x8b"));
    EXPECT_EQ(ConvertCodePage(QByteArray("\xf5"), 2, 0), QByteArray("\x93"));
    // A byte missing from the source table passes through unchanged, so foreign letters keep their
    // old code.
    EXPECT_EQ(ConvertCodePage(QByteArray("\xe1"), 1, 2), QByteArray("\xe1")); // 852 ß is not in the tables
    EXPECT_EQ(ConvertCodePage(QByteArray("\xa0\x82\x81\x90\x98"), 1, 2), QByteArray("\xe1\xe9\xfc\xc9\xdb"));
    EXPECT_EQ(ConvertDosExportText(QByteArray("\x8f\x90\x8a\xeb\x81 Kft")), QString::fromUtf8("ÁÉŐŰü Kft"));
    // An unknown table number, here 9, leaves the whole text as it was.
    EXPECT_EQ(ConvertCodePage(QByteArray("x"), 9, 2), QByteArray("x"));
}

TEST(GeneralCommonTexts, DosExportTextAgreesWithIconvOnTheCodePage852Letters)
{
    // Table 1 lists the true code-page-852 byte of each doubled letter first,
    // so every Hungarian letter converts as iconv reads it.
    const QByteArray dos = CodePageTableBytes(1);
    QProcess iconv;
    iconv.start("iconv", {"-f", "CP852", "-t", "UTF-8"});
    ASSERT_TRUE(iconv.waitForStarted());
    iconv.write(dos);
    iconv.closeWriteChannel();
    ASSERT_TRUE(iconv.waitForFinished());
    const QString reference = QString::fromUtf8(iconv.readAllStandardOutput());
    const QString ours = ConvertDosExportText(dos);
    ASSERT_EQ(reference.size(), 26);
    for (int i = 0; i < 26; ++i) {
        // Positions 7, 10, 13, ... hold the further byte; only the 852 ones compare.
        const bool further = QList<int>{6, 9, 12, 17, 19, 21, 23, 25}.contains(i);
        // The list counts from 0, the comment above it from 1. Index 6, for example, is byte 93,
        // which iconv reads as ô and the tables as ő, so comparing it would fail by design.
        if (!further) {
            EXPECT_EQ(ours.at(i), reference.at(i)) << i;
        }
    }
}

TEST(GeneralCommonTexts, YYYYMMDDDates)
{
    EXPECT_EQ(DateToYYYYMMDD(platform::EncodeDate(2007, 3, 5)), "20070305");
    EXPECT_EQ(DateToYYYYMMDD(0), "");
    // Missing month and day become 1, and an unreadable year becomes 1980 while month and day are
    // still used. An empty text or a single 0 is the empty date 0, but a day the month does not
    // have raises an error.
    EXPECT_EQ(YYYYMMDDToDate("2007"), platform::EncodeDate(2007, 1, 1));
    EXPECT_EQ(YYYYMMDDToDate("20070305"), platform::EncodeDate(2007, 3, 5));
    EXPECT_EQ(YYYYMMDDToDate("xxxx0305"), platform::EncodeDate(1980, 3, 5));
    EXPECT_EQ(YYYYMMDDToDate(""), 0);
    EXPECT_EQ(YYYYMMDDToDate("0"), 0);
    EXPECT_THROW(YYYYMMDDToDate("20070230"), platform::EConvertError);
}
