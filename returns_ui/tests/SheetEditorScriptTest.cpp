// The sheet editors reached from the workspace and driven by uiscript on the
// demo company: a stored edit reaches the export, a cancelled one does not.
#include "returns_ui/tests/RunText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace
{

struct TDemo
{
    QString work, root, program, out;
};

TDemo makeDemo()
{
    TDemo d;
    d.work = testsupport::NewTempFolder();
    d.root = d.work + QStringLiteral("/companies");
    d.program = d.work + QStringLiteral("/program");
    d.out = d.work + QStringLiteral("/out");
    QDir().mkpath(d.program);
    QDir().mkpath(d.out);
    const TRun r = runProgram(
        QStringLiteral("python3"),
        {QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool"), QStringLiteral("demo"), d.root});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    WriteFile(d.program + QStringLiteral("/Duvedoredi.ini"),
              QStringLiteral("[PROGRAM]\r\nBERPATH=%1/Ruv2006/\r\nVORDANPATH=%1/Vord2006/\r\nKELVARPATH=%1/Kelv2006/\r\n")
                  .arg(d.root)
                  .toUtf8());
    return d;
}

TRun runScript(const TDemo& d, const QString& script)
{
    WriteFile(d.work + QStringLiteral("/script.txt"), script.toUtf8());
    return runProgram(testsupport::ProgramPath(QStringLiteral("uiscript")),
                      {QStringLiteral("--program-folder"), d.program, d.work + QStringLiteral("/script.txt")});
}

QString abevRead(const QString& file)
{
    const TRun r =
        runProgram(testsupport::ProgramPath(QStringLiteral("returnstool")), {QStringLiteral("abev-read"), file});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return r.out;
}

} // namespace

TEST(SheetEditorScript, PersonSheetStoredAndCancelled)
{
    const TDemo d = makeDemo();
    const TRun r = runScript(d, QStringLiteral("start\n"
                                               "wait TMainForm\n"
                                               "click Button0608\n"
                                               "wait TCegvalasztasForm\n"
                                               "key F3\n"
                                               "wait TEmbervalasztasForm\n"
                                               "key F4\n"
                                               "wait TM0608Dlg\n"
                                               "key F5\n"
                                               "type 12345\n"
                                               "key Return\n"
                                               "key F9\n"
                                               "wait TEmbervalasztasForm\n"
                                               "file %1/stored.xml\n"
                                               "key F9\n"
                                               "key F4\n"
                                               "wait TM0608Dlg\n"
                                               "type 777\n"
                                               "key Return\n"
                                               "answer Yes\n"
                                               "key Esc\n"
                                               "wait TEmbervalasztasForm\n"
                                               "file %1/cancelled.xml\n"
                                               "key F9\n"
                                               "messages %1/messages.txt\n"
                                               "quit\n")
                                    .arg(d.out));
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString stored = abevRead(d.out + QStringLiteral("/stored.xml"));
    EXPECT_EQ(stored.count(QStringLiteral("\n0B0001C0061DA=12345\n")), 1) << stored.toStdString();
    const QString cancelled = abevRead(d.out + QStringLiteral("/cancelled.xml"));
    EXPECT_EQ(cancelled.count(QStringLiteral("\n0B0001C0061DA=12345\n")), 1);
    EXPECT_FALSE(cancelled.contains(QStringLiteral("777"))) << cancelled.toStdString();
    const QString messages = QString::fromUtf8(ReadFile(d.out + QStringLiteral("/messages.txt")));
    EXPECT_TRUE(messages.contains(
        QStringLiteral("Kérdés\tA kilépéssel esetleges módosításokat nem mentjük! Folytatja?")))
        << messages.toStdString();
}

TEST(SheetEditorScript, MainSheetLeftAndStored)
{
    const TDemo d = makeDemo();
    const TRun r = runScript(d, QStringLiteral("start\n"
                                               "wait TMainForm\n"
                                               "click Button0608\n"
                                               "wait TCegvalasztasForm\n"
                                               "key F3\n"
                                               "wait TEmbervalasztasForm\n"
                                               "key F6\n"
                                               "wait TM0608_A_Dlg\n"
                                               "click Edit_Cegnev\n"
                                               "key Ctrl+A\n"
                                               "type Próba Kft\n"
                                               "answer Yes\n"
                                               "key Esc\n"
                                               "wait TEmbervalasztasForm\n"
                                               "file %1/left.xml\n"
                                               "key F9\n"
                                               "key F6\n"
                                               "wait TM0608_A_Dlg\n"
                                               "click Edit_Cegnev\n"
                                               "key Ctrl+A\n"
                                               "type Próba Kft\n"
                                               "key F9\n"
                                               "wait TEmbervalasztasForm\n"
                                               "file %1/stored.xml\n"
                                               "key F9\n"
                                               "quit\n")
                                    .arg(d.out));
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString left = abevRead(d.out + QStringLiteral("/left.xml"));
    EXPECT_TRUE(left.contains(QStringLiteral("\n0A0001C007A=Kovács és Társa Kft.\n"))) << left.toStdString();
    EXPECT_FALSE(left.contains(QStringLiteral("Próba Kft")));
    const QString stored = abevRead(d.out + QStringLiteral("/stored.xml"));
    EXPECT_TRUE(stored.contains(QStringLiteral("\n0A0001C007A=Próba Kft\n"))) << stored.toStdString();
    // Every person sheet carries the new name.
    EXPECT_EQ(stored.count(QStringLiteral("\nperson ")), 3);
    EXPECT_EQ(stored.count(QStringLiteral("\n0A0001C004A=Próba Kft\n")), 3) << stored.toStdString();
}
