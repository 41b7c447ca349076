/*
 * Exercises the swap that puts a pending Ostrel.upd in place of Ostrel and keeps the former
 * program as Ostrel.old, using real files. Each swap test fills a folder, calls
 * InstallPendingMaintenanceUpdateIn and compares the whole folder through snapshot, so a leftover
 * or missing file shows up as well as wrong contents. A false result does not prove that anything
 * was installed: it is also expected with nothing pending, with the program running and in a
 * read-only folder. The last test covers the version text.
 */
#include "library/PendingUpdate.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace library;

namespace
{

// The files of a folder with their contents.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    // Hidden files are included so that a temporary file left behind is noticed. The map is sorted
    // by name, so the order of the directory listing does not matter.
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, testsupport::ReadFile(dir + "/" + name));
    return files;
}

const QFile::Permissions kExec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

} // namespace

TEST(PendingUpdate, SwapsTheNewProgramInAndKeepsTheOldOne)
{
    const QString dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/Ostrel", "old program", kExec);
    // The pending file is not executable, yet the installed program must be, as the permission
    // check below demands.
    testsupport::WriteFile(dir + "/Ostrel.upd", "new program", QFile::ReadOwner | QFile::WriteOwner);
    testsupport::WriteFile(dir + "/Ostrel.old", "stale program");
    EXPECT_FALSE(InstallPendingMaintenanceUpdateIn(dir));
    EXPECT_EQ(snapshot(dir),
              (QMap<QString, QByteArray>{{"Ostrel", "new program"}, {"Ostrel.old", "old program"}}));
    // Qt also reports the rights of the current user as separate flags; the mask removes them
    // before the comparison.
    EXPECT_EQ(QFileInfo(dir + "/Ostrel").permissions() & kExec, kExec);
}

TEST(PendingUpdate, NothingIsTouchedWithoutAPendingFileOrProgram)
{
    const QString dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/Ostrel", "old program", kExec);
    testsupport::WriteFile(dir + "/Ostrel.old", "stale");
    EXPECT_FALSE(InstallPendingMaintenanceUpdateIn(dir));
    EXPECT_EQ(snapshot(dir), (QMap<QString, QByteArray>{{"Ostrel", "old program"}, {"Ostrel.old", "stale"}}));

    // Without an installed program the update is not put in its place but stays pending.
    const QString noExe = testsupport::NewTempFolder();
    testsupport::WriteFile(noExe + "/Ostrel.upd", "new program");
    EXPECT_FALSE(InstallPendingMaintenanceUpdateIn(noExe));
    EXPECT_EQ(snapshot(noExe), (QMap<QString, QByteArray>{{"Ostrel.upd", "new program"}}));
}

TEST(PendingUpdate, ARunningMaintenanceProgramKeepsTheUpdatePending)
{
    const QString dir = testsupport::NewTempFolder();
    // A real executable is needed here, so that a live process runs from the very file to be
    // replaced.
    ASSERT_TRUE(QFile::copy("/bin/sleep", dir + "/Ostrel"));
    testsupport::WriteFile(dir + "/Ostrel.upd", "new program");
    QProcess running;
    running.start(dir + "/Ostrel", {"5"});
    ASSERT_TRUE(running.waitForStarted());
    const auto before = snapshot(dir);
    EXPECT_FALSE(InstallPendingMaintenanceUpdateIn(dir));
    EXPECT_EQ(snapshot(dir), before);
    running.kill();
    // The process must have ended before the second attempt, which then installs the same pending
    // file.
    running.waitForFinished();
    EXPECT_FALSE(InstallPendingMaintenanceUpdateIn(dir));
    EXPECT_EQ(testsupport::ReadFile(dir + "/Ostrel"), "new program");
}

TEST(PendingUpdate, AFailedPutInPlaceKeepsTheOldProgramAndThePendingFile)
{
    const QString dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/Ostrel", "old program", kExec);
    testsupport::WriteFile(dir + "/Ostrel.upd", "new program");

    // Without hard links the old program is renamed away first, then restored.
    TPendingUpdateFileOps ops;
    QStringList calls;
    ops.link = [&](const QString&, const QString&) { return false; };
    ops.remove = [&](const QString& p) { return QFile::remove(p); };
    ops.rename = [&](const QString& from, const QString& to) {
        calls << QFileInfo(from).fileName() + ">" + QFileInfo(to).fileName();
        // Fails only the step that puts the new program in place. The recorded calls must then
        // show a third rename that brings the old program back.
        if (from.endsWith(".upd")) return false;
        // std::rename replaces an existing target, whereas QFile::rename refuses to.
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    EXPECT_TRUE(InstallPendingMaintenanceUpdateIn(dir, &ops));
    EXPECT_EQ(calls, QStringList({"Ostrel>Ostrel.old", "Ostrel.upd>Ostrel", "Ostrel.old>Ostrel"}));
    EXPECT_EQ(snapshot(dir),
              (QMap<QString, QByteArray>{{"Ostrel", "old program"}, {"Ostrel.upd", "new program"}}));

    // With hard links "Ostrel" is never missing, and a failure leaves the folder as it was.
    TPendingUpdateFileOps linking = ops;
    linking.link = [&](const QString& a, const QString& b) {
        return ::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()) == 0;
    };
    calls.clear();
    EXPECT_TRUE(InstallPendingMaintenanceUpdateIn(dir, &linking));
    // The old program got its second name by a link, so only one rename is tried. After its
    // failure the snapshot must show no Ostrel.old either.
    EXPECT_EQ(calls, QStringList({"Ostrel.upd>Ostrel"}));
    EXPECT_EQ(snapshot(dir),
              (QMap<QString, QByteArray>{{"Ostrel", "old program"}, {"Ostrel.upd", "new program"}}));
}

TEST(PendingUpdate, AReadOnlyFolderFailsCleanly)
{
    // Permission bits do not stop the superuser, so as root the swap runs in a
    // child process that has given up its privileges.
    const bool root = ::geteuid() == 0;
    QString dir;
    if (root) {
        // The private test folder is closed to other users; this one must not be.
        QByteArray templ = "/tmp/talvex-readonly-XXXXXX";
        // mkdtemp writes the final name into the buffer it is given, so dir is taken from templ
        // afterwards.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = QString::fromLocal8Bit(templ);
    } else
        dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/Ostrel", "old program", kExec);
    testsupport::WriteFile(dir + "/Ostrel.upd", "new program", kExec);
    const uid_t nobody = 65534;
    if (root) {
        // The files are handed to the unprivileged user so that the child can read and change
        // them. The folder stays with root, and only its mode blocks the swap.
        ASSERT_EQ(::chown(QFile::encodeName(dir + "/Ostrel").constData(), nobody, nobody), 0);
        ASSERT_EQ(::chown(QFile::encodeName(dir + "/Ostrel.upd").constData(), nobody, nobody), 0);
    }
    // Comes after the files are written: without write permission on a folder, entries can no
    // longer be created, renamed or removed in it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0555), 0);

    bool result = true;
    if (root) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process may no longer change it. Exit
            // code 3 reports a failure here, while 1 and 0 carry the result true or false. _exit
            // skips the exit handlers and stream buffers inherited from the test process.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
            ::_exit(InstallPendingMaintenanceUpdateIn(dir) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
        result = WEXITSTATUS(status) == 1;
    } else
        result = InstallPendingMaintenanceUpdateIn(dir);

    EXPECT_FALSE(result);
    EXPECT_EQ(snapshot(dir),
              (QMap<QString, QByteArray>{{"Ostrel", "old program"}, {"Ostrel.upd", "new program"}}));
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    // This folder lies outside the test folder, so it is removed here, after its write permission
    // has been restored.
    if (root) QDir(dir).removeRecursively();
}

TEST(PendingUpdate, ProgramVersionText)
{
    // The version is kept for the whole process, so this holds only while nothing has set one
    // before.
    EXPECT_EQ(ProgramVersionText(), "0.0.0.0");
    SetProgramVersion("3.2");
    // Parts that are not given are filled with zeros up to four.
    EXPECT_EQ(ProgramVersionText(), "3.2.0.0");
    SetProgramVersion("1.2.3.45");
    EXPECT_EQ(ProgramVersionText(), "1.2.3.45");
    SetProgramVersion("");
    EXPECT_EQ(ProgramVersionText(), "0.0.0.0");
}
