/*
 * Checks looking up named values in a version block embedded in a file: in the running test
 * program, in files that have none, and in a file assembled here. A lookup that finds nothing is
 * expected to give empty text, not an exception.
 */
#include "platform/VersionInfo.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace platform;

TEST(VersionInfo, OurBinariesCarryTheirVersion)
{
    const QString self = QCoreApplication::applicationFilePath();
    EXPECT_EQ(ReadVersionInfoValue(self, "FILEVERSION"), BuildVersion());
    // Value names match whatever their case.
    EXPECT_EQ(ReadVersionInfoValue(self, "fileversion"), BuildVersion());
    EXPECT_EQ(ReadVersionInfoValue(self, "PRODUCTNAME"), "Talvex");
    EXPECT_EQ(ReadVersionInfoValue(self, "COMMENTS"), "");
    EXPECT_FALSE(BuildVersion().isEmpty());
}

TEST(VersionInfo, OtherFilesHaveNone)
{
    EXPECT_EQ(ReadVersionInfoValue("/bin/sh", "FILEVERSION"), "");
    EXPECT_EQ(ReadVersionInfoValue("/no/such/file", "FILEVERSION"), "");
    const QString empty = testsupport::NewTempFolder() + "/empty";
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(ReadVersionInfoValue(empty, "FILEVERSION"), "");
}

TEST(VersionInfo, ReadsABlockAnywhereInAFileAndSkipsDamagedOnes)
{
    const QString path = testsupport::NewTempFolder() + "/prog";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Assembled at run time: as one literal it would be a block inside this
    // test program too.
    QByteArray marker("\x7fTALVEXVERSIONINFO");
    marker.append('\x01');
    f.write(QByteArray(1000, 'x'));
    // A marker with no proper block after it; the search has to go on to the next marker.
    f.write(marker + "garbage without end");
    // The explicit length keeps the embedded zero bytes, at which a plain C string would end: 19 +
    // 1 + 18 + 2 = 40.
    f.write(marker + QByteArray("FILEVERSION=2.5.2.7\0PRODUCTVERSION=2.5\0\0", 40));
    f.write(QByteArray(100, '\0'));
    f.close();
    EXPECT_EQ(ReadVersionInfoValue(path, "FILEVERSION"), "2.5.2.7");
    EXPECT_EQ(ReadVersionInfoValue(path, "PRODUCTVERSION"), "2.5");
    EXPECT_EQ(ReadVersionInfoValue(path, "PRODUCTNAME"), "");
}
