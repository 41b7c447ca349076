/*
 * Runs real programs of the system, mostly /bin/sh, to check exit codes, waiting in slices, the
 * working folder, argument splitting, detached starts and output handed over while a program runs.
 * Command text goes through SplitArguments into a list, and that list reaches the program without
 * a shell in between. A program that cannot be started is expected to give -1, apart from its own
 * exit codes.
 */
#include "platform/Processes.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

TEST(Processes, RunAndWaitReturnsTheExitCode)
{
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 7"}, QString(), 10), 7);
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 0"}, QString(), 10), 0);
    // Killed by a signal: never reported as success.
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "kill -9 $$"}, QString(), 10), 128 + 9);
    EXPECT_EQ(RunAndWait("/nonexistent/program", {}, QString(), 10), -1);
    EXPECT_EQ(RunAndWait("", {}, QString(), 10), -1);
}

TEST(Processes, WaitsInSlicesAndRunsInTheWorkingFolder)
{
    const QString dir = testsupport::NewTempFolder();
    int slices = 0;
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "sleep 0.3; pwd > out.txt"}, dir, 20, [&] { ++slices; }), 0);
    // The child sleeps 0.3 seconds so that the callback runs repeatedly; only a low bound is
    // checked, because the exact count depends on how busy the machine is.
    EXPECT_GE(slices, 3);
    QFile out(dir + "/out.txt");
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll().trimmed(), QFile::encodeName(dir));
}

TEST(Processes, ArgumentsAreNeverInterpretedByAShell)
{
    const QString dir = testsupport::NewTempFolder();
    const QString marker = dir + "/pwned";
    // printf gets the text as one argument; nothing runs the command in it.
    const QStringList args =
        SplitArguments(QStringLiteral("\"a; touch %1\" $(touch %1) `touch %1`").arg(marker));
    // Quotes keep the first argument together and are dropped, while the unquoted parts split at
    // each blank, shell signs included. This needs a temporary path without blanks.
    EXPECT_EQ(args, QStringList({"a; touch " + marker, "$(touch", marker + ")", "`touch", marker + "`"}));
    EXPECT_EQ(RunAndWait("/usr/bin/printf", args, dir, 10), 0);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(Processes, SplitArgumentsQuotingRule)
{
    struct Case
    {
        QString params;
        QStringList expected;
    };
    // In the fourth case the first quote opens, each run of three gives one literal quote, and the
    // last quote closes, leaving say "hi". Backslashes stay ordinary characters.
    const Case cases[] = {
        {"", {}},
        {"  -a   -b ", {"-a", "-b"}},
        {"P10 3 \"/opt/My Apps/Duvedoredi\"", {"P10", "3", "/opt/My Apps/Duvedoredi"}},
        {"\"say \"\"\"hi\"\"\"\"", {"say \"hi\""}},
        {"C:\\dir\\file", {"C:\\dir\\file"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitArguments(c.params), c.expected) << c.params.toStdString();
}

TEST(Processes, StartDetachedGivesAProcessId)
{
    EXPECT_GT(StartDetached("/bin/true", {}, QString()), 0);
    EXPECT_EQ(StartDetached("/nonexistent/program", {}, QString()), -1);
    EXPECT_TRUE(IsExecutableFile("/bin/sh"));
    // A plain file without execute permission, then a folder, which does carry execute bits and
    // still must not count.
    EXPECT_FALSE(IsExecutableFile("/etc/services"));
    EXPECT_FALSE(IsExecutableFile("/bin"));
}

// The program's output arrives while it runs (before it ends) and whole; a
// reader that raises stops the program and passes the exception on.
TEST(Processes, RunAndWaitReadingHandsOverTheOutputAsItComes)
{
    const QString dir = testsupport::NewTempFolder();
    QByteArray got;
    bool beforeTheEnd = false;
    // seq prints about 1.3 MB, more than a Linux pipe holds by default, so the program could not
    // finish unless its output were read meanwhile.
    const int code = RunAndWaitReading(
        "/bin/sh", {"-c", "seq 1 200000; sleep 0.3; echo end > done.txt; echo last"}, dir, 20, {}, {"X=1"}, true,
        [&](const char* data, qint64 size) {
            // Only the first piece decides: done.txt appears after the sleep, so its absence
            // proves the program was still running.
            if (got.isEmpty()) beforeTheEnd = !QFile::exists(dir + "/done.txt");
            got.append(data, size);
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(beforeTheEnd);
    QByteArray expected;
    for (int i = 1; i <= 200000; ++i)
        expected += QByteArray::number(i) + '\n';
    EXPECT_TRUE(got == expected + "last\n");

    EXPECT_EQ(RunAndWaitReading("/bin/sh", {"-c", "echo x; exit 3"}, dir, 20, {}, {}, false,
                                [](const char*, qint64) {}),
              3);
    EXPECT_EQ(RunAndWaitReading("/nonexistent/program", {}, dir, 20, {}, {}, false, [](const char*, qint64) {}), -1);

    const QString marker = dir + "/still-running";
    EXPECT_THROW(RunAndWaitReading("/bin/sh", {"-c", "echo x; sleep 1; touch '" + marker + "'"}, dir, 20, {}, {},
                                   false, [](const char*, qint64) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    // A surviving shell would create the marker after one second; waiting 1.5 makes its absence
    // meaningful.
    QThread::msleep(1500);
    EXPECT_FALSE(QFile::exists(marker));
}
