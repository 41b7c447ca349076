// The 06082, 06084 and 0708 person-sheet editors and the 06084 main-sheet
// editor reached from the workspace and driven by uiscript on the demo
// companies of those forms.
#include "returns_ui/tests/RunText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace
{

// The folders of one demo run. The other three lie in work: root has the companies, program the
// ini, and out what the script writes and the test reads back.
struct TDemo
{
    QString work, root, program, out;
};

// The tests pair kind 5 with Button06082, 6 with Button06084 and 7 with Button0708. A failed tool
// run is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value.
TDemo makeDemo(int kind)
{
    TDemo d;
    d.work = testsupport::NewTempFolder();
    d.root = d.work + QStringLiteral("/companies");
    d.program = d.work + QStringLiteral("/program");
    d.out = d.work + QStringLiteral("/out");
    QDir().mkpath(d.program);
    QDir().mkpath(d.out);
    const TRun r = runProgram(QStringLiteral("python3"),
                              {QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool"),
                               QStringLiteral("demo"), d.root, QStringLiteral("--kind"), QString::number(kind)});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // %1 stands twice in the ini text and the one arg() call fills both, so both paths point into
    // the companies folder handed to the tool.
    WriteFile(d.program + QStringLiteral("/Duvedoredi.ini"),
              QStringLiteral("[PROGRAM]\r\nBERPATH=%1/Ruv2006/\r\nVAD2007PATH=%1/Vad2007/\r\n").arg(d.root).toUtf8());
    return d;
}

// Each call overwrites the last script.txt. The exit code and the error text go back unchecked, so
// the caller must test r.exit before it reads an output file.
TRun runScript(const TDemo& d, const QString& script)
{
    WriteFile(d.work + QStringLiteral("/script.txt"), script.toUtf8());
    return runProgram(testsupport::ProgramPath(QStringLiteral("uiscript")),
                      {QStringLiteral("--program-folder"), d.program, d.work + QStringLiteral("/script.txt")});
}

// The workspace of the demo company of a form's button, then keys.
QString workspaceScript(const QString& button, const QString& rest)
{
    // arg() fills in the button before rest is joined on, so percent signs in rest stay as they
    // are.
    return QStringLiteral("start\nwait TMainForm\nclick %1\nwait TCegvalasztasForm\nkey F3\nwait TEmbervalasztasForm\n")
               .arg(button) +
           rest;
}

// Stores the return through the workspace's export into out/stored.xml.
QString exportScript(const QString& out)
{
    // The wait comes first because the editor has to be closed and the chooser back before F9 is
    // sent: the same key stores inside the editors.
    return QStringLiteral("wait TEmbervalasztasForm\nfile %1/stored.xml\nkey F9\nmessages %1/messages.txt\nquit\n")
        .arg(out);
}

// The text has one code=value pair on a line, which is why the tests search for a value together
// with the newlines around it.
QString abevRead(const QString& file)
{
    const TRun r =
        runProgram(testsupport::ProgramPath(QStringLiteral("returnstool")), {QStringLiteral("abev-read"), file});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return r.out;
}

// GTEST_SKIP returns from this helper alone, so the helper has to be void. Without xmllint the
// test is marked as skipped, but the caller goes on with its own checks and can still fail.
void expectWellFormed(const QString& file)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) GTEST_SKIP() << "xmllint is missing";
    const TRun r = runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
}

} // namespace

// F4 opens the person editor from the chooser. The first F9 stores in the editor; the second, from
// exportScript, exports the return.
TEST(MSheetScript, Person0708EditedStoredAndExported)
{
    const TDemo d = makeDemo(7);
    const TRun r = runScript(d, workspaceScript(QStringLiteral("Button0708"),
                                                QStringLiteral("key F4\n"
                                                               "wait TM0708Dlg\n"
                                                               "key F5\n"
                                                               "type 4321\n"
                                                               "key Return\n"
                                                               "key F9\n")) +
                                    exportScript(d.out));
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString file = d.out + QStringLiteral("/stored.xml");
    expectWellFormed(file);
    const QString stored = abevRead(file);
    // The first cell of page 04 took the number, for exactly one person.
    EXPECT_EQ(stored.count(QStringLiteral("\n0B0001C0381DA=4321\n")), 1) << stored.toStdString();
}

// Types a value into the editor and leaves with Esc, then checks that the export has the return
// without that value. Each kind gets a demo folder of its own.
TEST(MSheetScript, Person06082And06084LeftWithEscAndExported)
{
    for (int kind : {5, 6}) {
        SCOPED_TRACE(kind);
        const TDemo d = makeDemo(kind);
        const QString dialog = kind == 5 ? QStringLiteral("TM06082Dlg") : QStringLiteral("TM06084Dlg");
        // The three values go into one arg() call, which replaces the markers in a single pass, so
        // a percent sign in the folder name cannot be taken for a marker. The answer Yes stands
        // before Esc because it must be waiting when the question comes up.
        const TRun r = runScript(d, QStringLiteral("start\n"
                                                   "wait TMainForm\n"
                                                   "click %2\n"
                                                   "wait TCegvalasztasForm\n"
                                                   "key F3\n"
                                                   "wait TEmbervalasztasForm\n"
                                                   "key F4\n"
                                                   "wait %3\n"
                                                   "key F5\n"
                                                   "type 777\n"
                                                   "key Return\n"
                                                   "answer Yes\n"
                                                   "key Esc\n"
                                                   "wait TEmbervalasztasForm\n"
                                                   "file %1/left.xml\n"
                                                   "key F9\n"
                                                   "messages %1/messages.txt\n"
                                                   "quit\n")
                                        .arg(d.out, kind == 5 ? QStringLiteral("Button06082")
                                                              : QStringLiteral("Button06084"),
                                             dialog));
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        const QString file = d.out + QStringLiteral("/left.xml");
        expectWellFormed(file);
        const QString left = abevRead(file);
        // Shows that the export has fields in it, so the missing 777 below cannot come from an
        // empty file.
        EXPECT_TRUE(left.contains(QStringLiteral("0A0001C011A="))) << left.toStdString();
        EXPECT_FALSE(left.contains(QStringLiteral("=777\n"))) << left.toStdString();
        // Finding the question in the log proves that Esc asked before it dropped the value.
        const QString messages = QString::fromUtf8(ReadFile(d.out + QStringLiteral("/messages.txt")));
        EXPECT_TRUE(messages.contains(
            QStringLiteral("Kérdés\tA kilépéssel esetleges módosításokat nem mentjük! Folytatja?")))
            << messages.toStdString();
    }
}

TEST(MSheetScript, Main06084TypedRecomputedStoredAndExported)
{
    const TDemo d = makeDemo(6);
    // F6 opens the main sheet where F4 opened a person. The two Down keys go from the cell current
    // after F5 to row 03, so 4321 is typed there and not into the computed rows 01 and 02.
    const TRun r = runScript(d, workspaceScript(QStringLiteral("Button06084"),
                                                QStringLiteral("key F6\n"
                                                               "wait TM06084_A_Dlg\n"
                                                               "key F5\n"
                                                               "key Down\n"
                                                               "key Down\n"
                                                               "type 4321\n"
                                                               "key Return\n"
                                                               "key F9\n")) +
                                    exportScript(d.out));
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString file = d.out + QStringLiteral("/stored.xml");
    expectWellFormed(file);
    const QString stored = abevRead(file);
    // Month C of row 03 took the number; rows 02 and 01 and the row's year
    // were computed from it and stored.
    for (const char* line : {"0B0001C0003CA=4321", "0B0001C0002CA=4321", "0B0001C0001CA=4321", "0B0001C0003MA=4321",
                             "0B0001C0001MA=4321"})
        EXPECT_EQ(stored.count(QStringLiteral("\n") + QLatin1String(line) + QStringLiteral("\n")), 1)
            << line << "\n" << stored.toStdString();
}
