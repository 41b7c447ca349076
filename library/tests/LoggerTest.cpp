/*
 * Exercises TLogger on real files: the default name, the activity switch, line shaping,
 * overwriting and the error event. Each test builds its own logger, and those that log apply the
 * settings first, call Log and then compare the file's bytes or the event counts. Settings stay in
 * the logger between Log calls, so each line reflects the settings made before it.
 */
#include "library/Logger.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace library;

namespace
{
} // namespace

TEST(TLogger, DefaultFileIsNamedAfterTheProgram)
{
    TLogger logger;
    EXPECT_EQ(logger.FileName(), QCoreApplication::applicationFilePath() + ".LOG");
    EXPECT_EQ(ChangeFileExt("/app/Prog.exe", ".LOG"), "/app/Prog.LOG");
    // The dot in the folder name is not taken for an extension, so the suffix is appended to Prog.
    EXPECT_EQ(ChangeFileExt("/app.d/Prog", ".LOG"), "/app.d/Prog.LOG");
    const QString dir = testsupport::NewTempFolder() + "/logs/deep";
    logger.SetFolder(dir);
    EXPECT_TRUE(QDir(dir).exists());
    EXPECT_EQ(logger.FileName(),
              dir + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + ".LOG");
}

TEST(TLogger, InactiveWritesNothing)
{
    TLogger logger;
    const QString file = testsupport::NewTempFolder() + "/x.log";
    logger.SetFileName(file);
    logger.Log("text");
    EXPECT_FALSE(QFile::exists(file));
}

TEST(TLogger, LinesAreCutPaddedStampedAndPrefixed)
{
    TLogger logger;
    const QString file = testsupport::NewTempFolder() + "/x.log";
    logger.SetFileName(" " + file + " ");
    logger.SetActive(true);
    logger.SetMaxLength(5);
    logger.Log("abcdefg");
    // With a maximum of 5 the seven letters above become abcde, while ab is filled up with three
    // blanks. After SetMaxLength(0) lines are neither cut nor padded, so x stays one character.
    logger.Log("ab");
    logger.SetPrefix("first");
    logger.SetPrefix(QString::fromUtf8("második"));
    logger.SetMaxLength(0);
    logger.Log("x");
    EXPECT_EQ(testsupport::ReadFile(file), QByteArray("abcde\r\nab   \r\nm\xe1sodik x\r\n"));

    logger.SetPrefix("");
    logger.SetStampDate(ltAfter);
    logger.SetStampTime(ltAfter);
    logger.Log("after");
    logger.SetStampDate(ltBefore);
    logger.SetStampTime(ltBefore);
    logger.Log("before");
    // Splitting at the line feed leaves the carriage return on each line, which the patterns
    // include. Three lines are already in the file, so the new ones have indexes 3 and 4.
    const QList<QByteArray> lines = testsupport::ReadFile(file).split('\n');
    EXPECT_TRUE(
        QRegularExpression("^ after \\[\\d{8}\\] \\[\\d{4}\\]\r$").match(QString(lines.at(3))).hasMatch())
        << lines.at(3).constData();
    EXPECT_TRUE(
        QRegularExpression("^ \\[\\d{4}\\] \\[\\d{8}\\] before\r$").match(QString(lines.at(4))).hasMatch())
        << lines.at(4).constData();
}

TEST(TLogger, OverWriteKeepsOnlyTheLastLine)
{
    TLogger logger;
    const QString file = testsupport::NewTempFolder() + "/x.log";
    logger.SetFileName(file);
    logger.SetActive(true);
    logger.SetOverWrite(true);
    int created = 0, logged = 0;
    logger.OnLogCreate = [&](TLogger*) { ++created; };
    logger.OnLogging = [&](TLogger*) { ++logged; };
    logger.Log("1");
    logger.Log("2");
    logger.Log("3");
    EXPECT_EQ(testsupport::ReadFile(file), "3\r\n");
    EXPECT_EQ(created, 3);
    EXPECT_EQ(logged, 3);

    // From here on lines are appended to the existing file, so the creation count stays at 3.
    logger.SetOverWrite(false);
    logger.Log("4");
    EXPECT_EQ(testsupport::ReadFile(file), "3\r\n4\r\n");
    EXPECT_EQ(created, 3);
}

TEST(TLogger, AFileThatCannotBeOpenedCallsTheErrorEventForEachStep)
{
    TLogger logger;
    const QString blocker = testsupport::NewTempFolder() + "/file";
    // A plain file where a folder is needed makes the path below it impossible to open.
    QFile(blocker).open(QIODevice::WriteOnly);
    logger.SetFileName(blocker + "/x.log");
    logger.SetActive(true);
    int errors = 0;
    logger.OnLogError = [&](TLogger*) { ++errors; };
    logger.Log("lost");
    EXPECT_EQ(errors, 3);
}
