/*
 * Checks the tables that carry accented Hungarian letters between code pages, and the helpers that
 * name the running system. The tables are first held against literal bytes and then against the
 * output of the external iconv program, while the kernel version text is held against uname, so
 * these tests depend on both programs. Conversion works by position: a byte is looked up in the
 * source table and replaced by the byte at the same place of the target table. Since some letters
 * occupy two neighbouring places, the order inside such a pair decides which byte comes out.
 */
#include "library/GeneralCommon.h"
#include "library/GeneralCommonTexts.h"
#include "platform/Codecs.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

using namespace library;

namespace
{

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Feeds the whole input to the program and returns what it wrote to standard output; its exit code
// and error output are not looked at. A program that cannot start yields a marker text instead of
// an empty result, so a failed comparison prints the cause.
QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted()) return "<" + program.toUtf8() + " not started>";
    process.write(input);
    // A filter such as iconv reads until end of input; with the channel left open it would go on
    // waiting and waitForFinished would run into its timeout.
    process.closeWriteChannel();
    process.waitForFinished();
    return process.readAllStandardOutput();
}

// The 0-based position where a byte first occurs in a table; 26 when it does not.
int firstPosition(int table, unsigned char byte)
{
    const TCodePageTable& t = CodePageTables[table];
    return static_cast<int>(std::find(t.begin(), t.end(), byte) - t.begin());
}

// The conversion under test; the checks against iconv go through it.
QByteArray throughTables(const QByteArray& bytes, int from, int to)
{
    return ConvertCodePage(bytes, static_cast<quint8>(from), static_cast<quint8>(to));
}

} // namespace

TEST(CodePageTables, HoldTheLettersByteForByte)
{
    // Row t belongs to table t, two hex digits per place. Places 5 and 6, counted from 0, show how
    // a pair is stored: F5 F5 in table 2, 8B 93 in table 1 and the same two swapped, 93 8B, in
    // table 0.
    const char* const expected[] = {
        "A0829481A2938BA396FBA18FB590999A95E0A78A97E998EB8DD6",
        "A0829481A28B93A3FB96A1B58F90999AE0958AA7E997EB98D68D",
        "E1E9F6FCF3F5F5FAFBFBEDC1C1C9D6DCD3D3D5D5DADADBDBCDCD",
        "61656F756F6F6F757575694141454F554F4F4F4F5555555549"
        "49",
        "E1E9F6FCF3F5F5FAFBFBEDC1C1C9D6DCD3D3D5D5DADADBDBCDCD",
    };
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(CodePageTableBytes(t).size(), 26) << t;
        EXPECT_EQ(BinToHex(CodePageTableBytes(t)), QString::fromLatin1(expected[t])) << t;
    }
    EXPECT_EQ(CodePageTableText(2), u("áéöüóőőúűűíÁÁÉÖÜÓÓŐŐÚÚŰŰÍÍ"));
    EXPECT_EQ(CodePageTableText(3), u("aeouooouuuiAAEOUOOOOUUUUII"));
    // A table number outside 0 to 4 gives an empty result, not an error.
    EXPECT_TRUE(CodePageTableBytes(5).isEmpty());
    EXPECT_TRUE(CodePageTableBytes(-1).isEmpty());

    // Table 3 is table 2 without its accents.
    const QString accented = CodePageTableText(2);
    const QString plain = CodePageTableText(3);
    // Decomposition form D splits an accented letter into its base letter followed by combining
    // marks, so the front character is the bare letter.
    for (int k = 0; k < 26; ++k)
        EXPECT_EQ(QString(accented[k]).normalized(QString::NormalizationForm_D).front(), plain[k]) << k;
}

TEST(CodePageTables, WindowsLettersFindTheStandardDosCodeFirst)
{
    // Every 1250 letter is found at the first position of its pair, where
    // table 1 holds the code-page-852 code (as iconv has it) and table 0 the
    // further byte read as the same letter.
    const QByteArray letters = CodePageTableBytes(2);
    const QByteArray standard = run("iconv", {"-f", "CP1250", "-t", "CP852"}, letters);
    // The marker text for a missing iconv is not 26 bytes long, so the test stops here and prints
    // it instead of comparing letters with it.
    ASSERT_EQ(standard.size(), 26) << standard.constData();
    EXPECT_EQ(throughTables(letters, 2, 1), standard);
    EXPECT_EQ(throughTables(letters, 4, 1), standard);
    for (int k = 0; k < 26; ++k) {
        // For a single letter or the first of a pair p equals k; for the second of a pair it is k
        // - 1. With k = 6 the byte F5 is already found at 5.
        const int p = firstPosition(2, CodePageTables[2][k]);
        EXPECT_TRUE(p == k || (p == k - 1 && CodePageTables[2][p] == CodePageTables[2][k])) << k;
        // Both bytes of a pair come back to the same letter.
        EXPECT_EQ(throughTables(QByteArray(1, static_cast<char>(CodePageTables[0][p])), 0, 2),
                  QByteArray(1, static_cast<char>(CodePageTables[2][k])))
            << k;
        // Table 0 has the pair swapped, yet both its bytes also stand in table 1. For k = 6 the
        // byte is 8B, found at place 5 of table 1, and table 2 has the same F5 at 5 and 6.
        EXPECT_EQ(throughTables(QByteArray(1, static_cast<char>(CodePageTables[0][k])), 1, 2),
                  QByteArray(1, static_cast<char>(CodePageTables[2][k])))
            << k;
    }
    // Towards table 0 the doubled letters give the further byte.
    EXPECT_EQ(BinToHex(throughTables(QByteArray("\xf5\xfb\xc1\xd3\xd5\xda\xdb\xcd"), 2, 0)),
              "93968F95A797988D");
}

// The bytes come in twos: at even indexes both readings agree, at odd ones they differ. Byte 93,
// for example, is ô for iconv but ő through the tables, so exports read with plain CP852 would get
// wrong letters.
TEST(CodePageTables, PayrollDosBytesDifferFromGenericCp852)
{
    const QByteArray dos("\x8b\x93\xfb\x96\xb5\x8f");
    const QString generic = QString::fromUtf8(run("iconv", {"-f", "CP852", "-t", "UTF-8"}, dos));
    // Two steps: the tables turn the DOS bytes into Windows-1250 bytes, and only then are these
    // decoded to Unicode.
    const QString ours = platform::FromWin1250(throughTables(dos, 1, 2));
    EXPECT_EQ(generic, u("őôűľÁĆ"));
    EXPECT_EQ(ours, u("őőűűÁÁ"));
    // The loops below index both strings up to 5, so a short iconv result has to end the test
    // here.
    ASSERT_EQ(generic.size(), 6);
    for (int i = 0; i < 6; i += 2)
        EXPECT_EQ(generic[i], ours[i]) << i; // 8b, fb, b5: the standard letters
    for (int i = 1; i < 6; i += 2)
        EXPECT_NE(generic[i], ours[i]) << i;

    // The other further bytes of the exports.
    const QByteArray more("\x95\xa7\x97\x98\x8d");
    EXPECT_EQ(platform::FromWin1250(throughTables(more, 1, 2)), u("ÓŐÚŰÍ"));
    EXPECT_EQ(QString::fromUtf8(run("iconv", {"-f", "CP852", "-t", "UTF-8"}, more)), u("ĽžŚśŹ"));
}

TEST(WindowsVersion, TableLookupAndThisPlatform)
{
    struct Case
    {
        int platformId, major, minor, expected;
    };
    // The platform id counts as much as the version: 5.1 is entry 7 with platform 2 but unknown
    // with platform 1. Index 0 doubles as the answer for no match, as 6.1 and 10.0 show.
    const Case cases[] = {
        {2, 10, 0, 0}, {2, 5, 1, 7}, {1, 4, 90, 3}, {2, 6, 0, 9}, {2, 3, 0, 4},
        {1, 4, 0, 1},  {0, 0, 0, 0}, {1, 5, 1, 0},  {2, 6, 1, 0}, {3, 5, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindWindowsVersionIndex(c.platformId, c.major, c.minor), c.expected)
            << c.platformId << " " << c.major << "." << c.minor;
    EXPECT_STREQ(WindowsVersionTable[7].Name, "Windows XP");
    EXPECT_STREQ(WindowsVersionTable[0].Name, "Ismeretlen");

    // On the system the tests run on the lookup ends at entry 0, so the name is the one of the
    // unknown entry and the service pack text is empty.
    EXPECT_EQ(GetWindowsVersionIndex(), 0);
    EXPECT_EQ(GetServicePackText(), "");
    EXPECT_EQ(GetWindowsVersionName(), "Ismeretlen");
}

TEST(WindowsVersion, OSVersionTextFromKernelRelease)
{
    struct Case
    {
        const char* release;
        const char* expected;
    };
    // Major, minor and patch are kept and the rest is cut off; the minor number is padded to two
    // digits and a missing patch becomes 0, so 6.8-rc1 gives 6.08.0. Text that does not start with
    // a number, or has no minor number, gives an empty result.
    const Case cases[] = {
        {"6.1.0-13-amd64", "6.01.0"},
        {"5.15.90.1-microsoft-standard-WSL2", "5.15.90"},
        {"6.8", "6.08.0"},
        {"6.8-rc1", "6.08.0"},
        {"5.1.2600", "5.01.2600"},
        {"10.0.19045", "10.00.19045"},
        {"", ""},
        {"linux", ""},
        {"6", ""},
        {"v6.1.0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OSVersionTextFromRelease(c.release), c.expected) << c.release;

    // uname ends its output with a line break, which has to go before the text is compared.
    const QString release = QString::fromUtf8(run("uname", {"-r"})).trimmed();
    ASSERT_FALSE(release.isEmpty());
    EXPECT_EQ(GetOSVersionText(), OSVersionTextFromRelease(release));
    EXPECT_FALSE(GetOSVersionText().isEmpty()) << release.toStdString();
}
