/*
 * Runs the backup and restore functions against a shell script that takes gbak's place, so that
 * exit status, log text and output can be chosen for each case. fakeGbak writes the script into a
 * temporary folder, jobFor builds a job record pointing at it, and the tests pass that record with
 * a work folder to the run functions. Results are read from the returned bool, from
 * library::LastErrorMessage, which one call after another shares, and from the files left on disk.
 * Separate tests cover the building of database names and the lifetime of work folders.
 */
#include "maintenance/GbakUnit.h"

#include "library/GeneralCommon.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

#include <gtest/gtest.h>

using namespace maintenance;

namespace
{

// A stand-in gbak: finds its log (after -y) and its output (the last
// argument; "stdout" is its standard output) and then does what the case's
// shell lines say.
QString fakeGbak(const QString& folder, const QString& body)
{
    // A second call with the same folder replaces the script, so job records made earlier for that
    // folder run the new body too.
    const QString path = folder + "/gbak";
    // The loop remembers the previous argument: with "-y L db out" it sets log to L when prev is
    // "-y", and out ends as the last argument. The execute permission is needed for the script to
    // be started as a program.
    testsupport::WriteFile(
        path,
        ("#!/bin/sh\nlog=\"\"; prev=\"\"; out=\"\"\n"
         "for a in \"$@\"; do [ \"$prev\" = \"-y\" ] && log=\"$a\"; prev=\"$a\"; out=\"$a\"; done\n"
         "[ \"$out\" = stdout ] && out=/dev/stdout\n" +
         body + "\n")
            .toUtf8(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The server is empty and the protocol 0, which makes the database name a plain local path.
// DatabasePath needs its closing slash, because the file name is appended to it directly.
TKarbantartasAdatok jobFor(const QString& gbak, const QString& dataFolder)
{
    TKarbantartasAdatok job;
    job.KarbantartasInfo.GBakPath = gbak;
    job.Connection.ServerName.clear();
    job.Connection.ConnectionProtocol = 0;
    job.Connection.DatabasePath = dataFolder + "/";
    job.Connection.UserInfo1 = "SYSDBA";
    job.Connection.UserInfo2 = "Titok-9876";
    job.Karbantarto.ProgramPath = dataFolder + "/prog/";
    return job;
}

} // namespace

TEST(GbakRun, FailureTableWithAFakeGbak)
{
    // The backupOk column holds for the plain and the packed backup alike, and reasonPart is
    // looked for only in their messages. Warnings separate the two directions: a backup that
    // logged one counts as failed, while a restore with the same log succeeds. The crash row kills
    // the shell itself, so the caller sees an end by signal 11 (SIGSEGV) and not an exit code.
    const struct
    {
        const char* name;
        const char* body;
        bool backupOk, restoreOk;
        const char* reasonPart;
    } cases[] = {
        {"empty log and a file", ": > \"$log\"; echo data > \"$out\"; exit 0", true, true, ""},
        {"no log, status 0, no file", "exit 0", false, false, "nem hozta létre"},
        {"error log", "echo 'gbak: ERROR: I/O error' > \"$log\"; echo data > \"$out\"; exit 1", false, false,
         "gbak: ERROR: I/O error"},
        {"warnings only", "echo 'gbak: WARNING: index X' > \"$log\"; echo data > \"$out\"; exit 0", false,
         true, "WARNING"},
        {"status 1, empty log", ": > \"$log\"; echo data > \"$out\"; exit 1", false, false,
         "kilépési kód: 1"},
        {"crash", "echo data > \"$out\"; kill -SEGV $$", false, false, "11. jelzés"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = testsupport::NewTempFolder();
        const QString gbak = fakeGbak(dir, QString::fromUtf8(c.body));
        const TKarbantartasAdatok job = jobFor(gbak, dir);
        const QString w = dir + "/w/";
        QDir().mkpath(w);
        // The last error outlives a call, so it is emptied first; otherwise a text from the step
        // before could satisfy the check below.
        library::ClearLastError();
        EXPECT_EQ(RunGbakBackup(job, w, "db.fdb", "ceg1.bak"), c.backupOk);
        if (!c.backupOk) {
            EXPECT_TRUE(library::LastErrorMessage().contains(QString::fromUtf8(c.reasonPart)))
                << library::LastErrorMessage().toStdString();
        }
        // The same judgement when gbak's output is packed as it comes; a
        // failed run leaves no packed file.
        library::ClearLastError();
        qint64 size = -1;
        EXPECT_EQ(RunGbakBackupPacked(job, w, "db.fdb", "ceg1.bak.z", size), c.backupOk);
        // In the crash and error rows "data" has already been written to the pipe when the run
        // fails, so this also covers output that was partly received.
        EXPECT_EQ(QFileInfo::exists(w + "ceg1.bak.z"), c.backupOk);
        if (c.backupOk) {
            // The size counts gbak's bytes before packing: "data" and its newline make 5.
            EXPECT_EQ(size, 5);
        } else {
            EXPECT_TRUE(library::LastErrorMessage().contains(QString::fromUtf8(c.reasonPart)))
                << library::LastErrorMessage().toStdString();
        }
        QFile::remove(dir + "/new.fdb");
        library::ClearLastError();
        EXPECT_EQ(RunGbakRestoreInto(job, w, "ceg1.bak", dir + "/new.fdb", false), c.restoreOk);
        // Only the presence of a message is checked here, as the expected reasons in the table are
        // those of the backup.
        if (!c.restoreOk) {
            EXPECT_FALSE(library::LastErrorMessage().isEmpty());
        }
    }
}

TEST(GbakRun, LongLogsAreCutAndTheCommandLineIsLoggedWithoutThePassword)
{
    const QString dir = testsupport::NewTempFolder();
    // Sixty lines of 20 or 21 characters give a log of 1250 characters, well beyond both limits
    // checked below.
    const QString gbak =
        fakeGbak(dir, "i=0; while [ $i -lt 60 ]; do echo \"gbak: ERROR: line $i\" >> \"$log\"; "
                      "i=$((i+1)); done; exit 1");
    const TKarbantartasAdatok job = jobFor(gbak, dir);
    const QString w = dir + "/w/";
    QDir().mkpath(w);
    EXPECT_FALSE(RunGbakBackup(job, w, "db.fdb", "ceg1.bak"));
    // The backup message has 400 characters before its three dots.
    EXPECT_EQ(library::LastErrorMessage().size(), 403);
    EXPECT_TRUE(library::LastErrorMessage().endsWith("..."));
    const QString log = QString::fromUtf8(testsupport::ReadFile(w + "Mentes.log"));
    // The command line is written to the same Mentes.log that is read back here, starting with the
    // full path of the program.
    EXPECT_TRUE(log.contains(gbak + " -b -g -y")) << log.toStdString();
    EXPECT_FALSE(log.contains("Titok-9876"));

    EXPECT_FALSE(RunGbakRestoreInto(job, w, "ceg1.bak", dir + "/new.fdb", true));
    // This restore call, whose last argument is true, gives a much shorter message than the
    // backup: 103 characters in place of 403, for the same log.
    EXPECT_EQ(library::LastErrorMessage().size(), 103);
    // The restore log is kept in the maintenance program's Log folder.
    const QStringList copies = QDir(dir + "/prog/Log").entryList({"Visszatoltes_*.log"}, QDir::Files);
    // The test never creates the prog folder, so the restore has to make it along with Log, and it
    // keeps the copy although the run failed. The assertion also guards the index below.
    ASSERT_EQ(copies.size(), 1);
    // The time stamp differs from run to run, so only the length is compared: 13 characters of
    // prefix, 6 for the date, an underscore, 6 for the time and 4 for the extension make 30.
    EXPECT_EQ(copies[0].size(), QString("Visszatoltes_yymmdd_hhnnss.log").size());
}

TEST(GbakRun, CredentialsGoThroughTheEnvironmentAndFilesArePrivate)
{
    const QString dir = testsupport::NewTempFolder();
    // The stand-in records its own command line as the process table shows it,
    // and what it got in its environment.
    const QString gbak = fakeGbak(dir, "ps -o args= -p $$ > \"" + dir +
                                           "/args.txt\"\n"
                                           "printf '%s|%s' \"$ISC_USER\" \"$ISC_PASSWORD\" > \"" +
                                           dir +
                                           "/env.txt\"\n"
                                           ": > \"$log\"; echo data > \"$out\"; exit 0");
    const TKarbantartasAdatok job = jobFor(gbak, dir);
    const QString w = CreateEngineWorkFolder();
    ASSERT_FALSE(w.isEmpty());
    // Masking leaves just the listed group and other bits, and all of them must be off.
    EXPECT_EQ(QFileInfo(w).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    ASSERT_TRUE(RunGbakBackup(job, w, "db.fdb", "ceg1.bak"));
    const QString args = QString::fromUtf8(testsupport::ReadFile(dir + "/args.txt"));
    EXPECT_TRUE(args.contains("-b -g")) << args.toStdString();
    EXPECT_FALSE(args.contains("Titok-9876"));
    EXPECT_EQ(testsupport::ReadFile(dir + "/env.txt"), "SYSDBA|Titok-9876");
    // The struct keyword is required because a function named stat hides the type; the empty
    // braces set it to zero.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(w + "ceg1.bak").constData(), &st), 0);
    // 077 covers all group and other permissions. The script creates its output by plain
    // redirection, which under the common umask 022 would give a new file mode 0644 and fail here,
    // so the privacy has to come from the run.
    EXPECT_EQ(st.st_mode & 077, 0u);
    ASSERT_EQ(::stat(QFile::encodeName(w + "Mentes.log").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    // The folder still holds the backup and the log, so removal has to take the contents with it.
    RemoveEngineWorkFolder(w);
    EXPECT_FALSE(QFileInfo::exists(w));
}

// gbak's output read through the pipe while it runs, in many pieces: the
// packed file is one zlib stream of exactly that output (inflated by Python),
// private to the user.
TEST(GbakRun, PackedBackupIsTheZlibStreamOfGbaksOutput)
{
    const QString dir = testsupport::NewTempFolder();
    // The numbers come to 4088895 bytes, far more than a pipe usually holds. The script therefore
    // blocks unless its output is read while it is still running.
    const QString gbak = fakeGbak(dir, ": > \"$log\"; seq 1 600000 > \"$out\"; exit 0");
    const TKarbantartasAdatok job = jobFor(gbak, dir);
    const QString w = dir + "/w/";
    QDir().mkpath(w);
    QByteArray expected;
    for (int i = 1; i <= 600000; ++i)
        expected += QByteArray::number(i) + '\n';
    qint64 size = 0;
    ASSERT_TRUE(RunGbakBackupPacked(job, w, "db.fdb", "ceg1.bak.z", size)) << library::LastErrorMessage().toStdString();
    EXPECT_EQ(size, expected.size());
    QProcess python;
    python.start("python3", {"-c", "import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], "
                                   "'rb').read()))",
                             w + "ceg1.bak.z"});
    // QProcess collects the child's output in memory while it waits, so the large result cannot
    // stall Python. The limit is 60 seconds.
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(python.readAllStandardOutput() == expected);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(w + "ceg1.bak.z").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    // The packed file cannot be made (a folder holds its name): gbak is not run.
    QDir().mkpath(w + "ceg2.bak.z/x");
    const QString ran = dir + "/ran";
    // The script leaves a marker file as soon as it starts, so the marker's absence shows that
    // gbak was not run.
    const TKarbantartasAdatok marking = jobFor(fakeGbak(dir, "touch '" + ran + "'; exit 0"), dir);
    EXPECT_FALSE(RunGbakBackupPacked(marking, w, "db.fdb", "ceg2.bak.z", size));
    EXPECT_TRUE(library::LastErrorMessage().contains(QStringLiteral("nem hozható létre")))
        << library::LastErrorMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(ran));
    EXPECT_TRUE(QFileInfo(w + "ceg2.bak.z").isDir());
}

// Server and port appear only when the protocol is 1 and a server is named. Protocol 0 ignores a
// filled server, and an empty server drops the port as well, even though 3051 is still set.
TEST(GbakRun, DatabaseNames)
{
    TConnectionBlock c;
    c.DatabasePath = "/data/";
    c.ServerName = "db.example";
    c.PortName = "3051";
    c.ConnectionProtocol = 1;
    EXPECT_EQ(GbakDatabaseName(c, "ceg1.fdb"), "db.example/3051:/data/ceg1.fdb");
    c.ConnectionProtocol = 0;
    EXPECT_EQ(GbakDatabaseName(c, "ceg1.fdb"), "/data/ceg1.fdb");
    c.ConnectionProtocol = 1;
    c.ServerName.clear();
    EXPECT_EQ(GbakDatabaseName(c, "ceg1.fdb"), "/data/ceg1.fdb");
}

// Work folders left by killed runs go at the next run's start; a live run's
// folder stays, even when a reused process number or a folder still without
// its owner file makes the two look alike.
TEST(GbakRun, WorkFoldersOfKilledRunsGoAndLiveOnesStay)
{
    const QString base = qEnvironmentVariable("TMPDIR") + "/Ostrel/";
    const QString live = CreateEngineWorkFolder();
    ASSERT_FALSE(live.isEmpty());
    // Stops the test before it creates folders in the wrong place if the work folders are not
    // under this base.
    ASSERT_TRUE(live.startsWith(base));
    // A null owner means no .owner file at all, while a pointer to an empty array creates one with
    // nothing in it. Both the access and the modification time are moved back by ageSeconds.
    const auto makeFolder = [&](const QString& name, const QByteArray* owner, int ageSeconds) {
        const QString path = base + name;
        EXPECT_TRUE(QDir().mkpath(path));
        if (owner) testsupport::WriteFile(path + "/.owner", *owner);
        // The folder last, as writing the owner file stamps it.
        const timespec when[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
        for (const QString& p : {path + "/.owner", path}) {
            if (QFileInfo::exists(p)) {
                EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), when, 0), 0);
            }
        }
    };
    // Our own process number, so it is alive, but nobody holds the file.
    const QByteArray reused = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray empty;
    // A folder whose owner file is missing or empty is judged by age: at 120 seconds it goes, at 0
    // it stays, since its run may only just be starting. A folder with a number in the file gets
    // no such grace and goes at age 0 when nobody holds the file.
    struct Case
    {
        const char* name;
        const QByteArray* owner;
        int age;
        bool stays;
    } cases[] = {
        {"reusednumber", &reused, 0, false},
        {"noowner-old", nullptr, 120, false},
        {"noowner-new", nullptr, 0, true},
        {"emptyowner-old", &empty, 120, false},
        {"emptyowner-new", &empty, 0, true},
    };
    for (const Case& c : cases) makeFolder(c.name, c.owner, c.age);

    // Creating a work folder is what triggers the clean-up, so the prepared folders must all exist
    // by now. The live folder belongs to this same process and has to survive the call.
    const QString next = CreateEngineWorkFolder();
    ASSERT_FALSE(next.isEmpty());
    for (const Case& c : cases) EXPECT_EQ(QFileInfo::exists(base + c.name), c.stays) << c.name;
    EXPECT_TRUE(QFileInfo::exists(live + ".owner"));
    EXPECT_TRUE(QFileInfo::exists(next + ".owner"));

    RemoveEngineWorkFolder(live);
    RemoveEngineWorkFolder(next);
    EXPECT_FALSE(QFileInfo::exists(live));
    EXPECT_FALSE(QFileInfo::exists(next));
}
