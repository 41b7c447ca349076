/*
 * Starts the msgdemo program with a mode switch and checks what it wrote. runDemo collects the
 * exit code and both output streams in a ToolRun, and the tests stop at a non-zero exit code
 * before they look at the text. Results are expected on standard output, logged messages on
 * standard error.
 */
#include "testsupport/TestFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

// Runs without a window and the application's catch of escaped exceptions,
// each in a process of its own (this one already has its application object).

namespace
{

struct ToolRun
{
    // Stays -1 when the program is absent, hangs or crashes, so the callers' check for 0 stops the
    // test.
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runDemo(const QString& mode)
{
    const QString program = testsupport::ProgramPath(QStringLiteral("msgdemo"));
    ToolRun run;
    if (!QFileInfo::exists(program)) {
        // The ASSERT macros need a function returning void, so the failure is recorded and an
        // unfinished run is returned.
        ADD_FAILURE() << "msgdemo is not built";
        return run;
    }
    QProcess process;
    process.start(program, {mode});
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to end before its QProcess object is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << "msgdemo " << mode.toStdString() << " did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

TEST(MessagesWithoutWindows, AnswerTheDefaultAndLog)
{
    const ToolRun run = runDemo(QStringLiteral("--no-window"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // No focused by 256, Yes otherwise; no progress window exists.
    EXPECT_EQ(run.out, QStringLiteral("7 6\n0\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("[Figyelmeztetés] Figyelem: nincs kijelző (answer 1)")))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count(QStringLiteral("[Kérdés] Folytatja?")), 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Mentés: Mentés elkészítése folyamatban...")));
}

TEST(MessagesWithoutWindows, HandlerExceptionsAreShownAndAbortIsSilent)
{
    const ToolRun run = runDemo(QStringLiteral("--handler-exception"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("survived\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("[Hiba] Hibás adat: <a<b> (answer 1)")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("silent")));
    // One error line for two kinds of exception: the abort leaves no trace in the log.
    EXPECT_EQ(run.err.count(QStringLiteral("[Hiba]")), 1);
}
