/*
 * Checks the conversions between Unicode and the Windows-1250 and DOS 852 code pages, the
 * byte-order comparison built on them, and the file name helpers.
 */
#include "platform/Codecs.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace platform;

TEST(Codecs, Windows1250RoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromWin1250(all);
    // One character per byte is what lets the loop below compare by index; ASSERT stops the test
    // when that does not hold.
    ASSERT_EQ(text.size(), 256);
    // 0x81, 0x83, 0x88, 0x90 and 0x98 are unassigned in Windows-1250.
    QByteArray back = ToWin1250(text);
    for (int b = 0; b < 256; ++b) {
        if (b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98)
            continue;
        EXPECT_EQ(static_cast<unsigned char>(back[b]), b) << b;
    }
}

TEST(Codecs, HungarianLettersInBothCodePages)
{
    const QString s = QString::fromUtf8("őűŐŰáé");
    // ű is 0xFB in both code pages, but ő is 0xF5 here and 0x8B in DOS 852, so mixing up the pages
    // shows.
    EXPECT_EQ(ToWin1250(s), QByteArray("\xf5\xfb\xd5\xdb\xe1\xe9"));
    EXPECT_EQ(ToDos852(s), QByteArray("\x8b\xfb\x8a\xeb\xa0\x82"));
    EXPECT_EQ(FromDos852(QByteArray("\x8b\xfb\xb5")), QString::fromUtf8("őűÁ"));
}

TEST(Codecs, UnmappableBecomesQuestionMark)
{
    // € has a place in Windows-1250 (0x80) but ж has none. The emoji takes two UTF-16 units in the
    // QString and must still give a single question mark.
    EXPECT_EQ(ToWin1250(QString::fromUtf8("a€ж😀b")), QByteArray("a\x80??b"));
    EXPECT_EQ(ToDos852(QString::fromUtf8("€")), QByteArray("?"));
}

TEST(Codecs, CompareWin1250UsesByteOrder)
{
    // Ő (0xD5) before Ö (0xD6), unlike Unicode where Ö (U+00D6) < Ő (U+0150).
    EXPECT_LT(CompareWin1250(QString::fromUtf8("Ő"), QString::fromUtf8("Ö")), 0);
    EXPECT_GT(QString::fromUtf8("Ő").compare(QString::fromUtf8("Ö")), 0);
    EXPECT_EQ(CompareWin1250("abc", "abc"), 0);
    // A text that is a prefix of the other orders first; otherwise the first differing byte
    // decides, whatever the lengths, as the next check shows.
    EXPECT_LT(CompareWin1250("ab", "abc"), 0);
    EXPECT_GT(CompareWin1250("b", "abc"), 0);
}

TEST(Codecs, FindFileIgnoresCase)
{
    const QString dir = testsupport::NewTempFolder();
    QFile f(dir + "/06berceg.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The result carries the name as it is on disk, not as it was asked for.
    EXPECT_EQ(FindFileCaseInsensitive(dir, "06BerCeg.dat"), dir + "/06berceg.dat");
    EXPECT_EQ(FindFileCaseInsensitive(dir, "06berceg.dat"), dir + "/06berceg.dat");
    EXPECT_TRUE(FindFileCaseInsensitive(dir, "missing.dat").isEmpty());
    // Only the separators change; the drive prefix stays.
    EXPECT_EQ(ToNativeSeparators("C:\\a\\b.dat"), "C:/a/b.dat");
}
