/*
 * Checks that saving replaces a file as a whole or leaves it as it was. TSafeSaveFile collects the
 * bytes in a hidden file beside the target and puts them in place at Commit; SaveFileSafely and
 * TrySaveFileSafely do the whole save in one call, the first raising EOSError and the second
 * returning false with a text. Failures are provoked with real system means: missing folders, a
 * file size limit and a killed child process. After most steps the folder is listed as well, since
 * a forgotten temporary file would be a fault too.
 */
#include "platform/SafeSave.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace
{

// Hidden files are included because the temporary file's name starts with a dot; subfolders are
// left out.
QStringList folderContent(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the permission bits, or -1 when the path cannot be examined, which no real mode can equal.
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Writes beyond `bytes` fail for this process while it lives, as a full disk
// would fail them (the system says "File too large" instead).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process; once it is ignored, the write fails with EFBIG
        // instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // The limit is lifted before the old handler returns; the other way round, a write in
        // between could kill the test run.
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST(SafeSave, TheOldFileStaysUntilTheNewOneIsWholeAndNothingElseIsLeft)
{
    const QString dir = testsupport::NewTempFolder();
    const QString target = dir + "/doc.xml";
    testsupport::WriteFile(target, "old content");

    TSafeSaveFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("new "), 4);
    ASSERT_EQ(file.write("content, longer"), 15);
    // Written but not committed: the target is untouched, the bytes sit beside it.
    EXPECT_EQ(testsupport::ReadFile(target), "old content");
    EXPECT_EQ(folderContent(dir).size(), 2);
    // The size counts the new bytes, 4 + 15 = 19, not the 11 of the old file still in place.
    EXPECT_EQ(file.size(), 19);
    ASSERT_TRUE(file.Commit()) << file.ErrorText().toStdString();
    EXPECT_EQ(testsupport::ReadFile(target), "new content, longer");
    EXPECT_EQ(folderContent(dir), QStringList{"doc.xml"});

    // A cancelled save (or one whose writer gave up) leaves the old file alone.
    {
        // The inner scope ends without Commit, so the destructor has to remove the temporary file.
        TSafeSaveFile dropped(target);
        ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
        dropped.write("half");
    }
    EXPECT_EQ(testsupport::ReadFile(target), "new content, longer");
    EXPECT_EQ(folderContent(dir), QStringList{"doc.xml"});

    // Seeking back to fill in a field, as header writers do.
    TSafeSaveFile patched(target);
    ASSERT_TRUE(patched.open(QIODevice::WriteOnly));
    patched.write("0000-body");
    // Overwriting the first four bytes must leave the rest, so 0000-body becomes 1234-body.
    ASSERT_TRUE(patched.seek(0));
    patched.write("1234");
    ASSERT_TRUE(patched.Commit());
    EXPECT_EQ(testsupport::ReadFile(target), "1234-body");
}

TEST(SafeSave, EveryFailureNamesTheFileAndTheSystemsReason)
{
    struct Case
    {
        const char* name;
        std::function<QString(const QString& dir)> target; // prepares and gives the target
        // The errno value expected in the exception; its strerror text must also appear in the
        // message.
        int errorCode;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"missing folder", [](const QString& dir) { return dir + "/no/such/folder/out.pdf"; }, ENOENT, 10},
        {"target is a folder",
         [](const QString& dir) {
             QDir().mkpath(dir + "/out.pdf");
             return dir + "/out.pdf";
         },
         EISDIR, 10},
        // The limit lets the first part through: the failure comes mid-write.
        {"disk fills up", [](const QString& dir) { return dir + "/out.pdf"; }, EFBIG, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = testsupport::NewTempFolder();
        testsupport::WriteFile(dir + "/keep.txt", "untouched");
        const QString target = c.target(dir);
        const QByteArray bytes(static_cast<qsizetype>(c.bytes), 'x');
        try {
            // Lives only inside the try block: unwinding lifts the limit before the handler runs,
            // so the checks and their output are not subject to it.
            FileSizeLimit limit(100000);
            SaveFileSafely(target, bytes);
            ADD_FAILURE() << "saving succeeded";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), c.errorCode);
            EXPECT_TRUE(e.Message().contains(target)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLocal8Bit(std::strerror(c.errorCode))))
                << e.Message().toStdString();
        }
        QString text;
        {
            // The variant that does not raise must give the same reason through its text, again
            // with the limit confined to the call.
            FileSizeLimit limit(100000);
            EXPECT_FALSE(TrySaveFileSafely(target, bytes, &text));
        }
        EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(c.errorCode)))) << text.toStdString();
        // No partial file may remain. The out.pdf folder of the second case does not show up, as
        // only files are listed.
        EXPECT_EQ(folderContent(dir), QStringList{"keep.txt"});
        EXPECT_EQ(testsupport::ReadFile(dir + "/keep.txt"), "untouched");
    }
}

TEST(SafeSave, AWritersOwnErrorPassesButAFailedWriteGivesTheSystemsReason)
{
    const QString dir = testsupport::NewTempFolder();
    const QString target = dir + "/list.txt";
    testsupport::WriteFile(target, "old");

    // The writer's own error stands as it was raised.
    EXPECT_THROW(SaveFileSafely(target,
                                [](QIODevice& d) {
                                    d.write("part");
                                    throw EConvertError("bad value");
                                }),
                 EConvertError);
    EXPECT_EQ(folderContent(dir), QStringList{"list.txt"});

    // A writer that raises its own text because a write came up short: the
    // reason of the failed write wins.
    try {
        FileSizeLimit limit(1000);
        SaveFileSafely(target, [](QIODevice& d) {
            // 5000 bytes cannot pass a limit of 1000. The handler below takes only EOSError, so
            // the writer's own Exception coming through would fail the test.
            if (d.write(QByteArray(5000, 'y')) != 5000) throw Exception("Stream write error");
        });
        ADD_FAILURE() << "saving succeeded";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EFBIG);
        EXPECT_TRUE(e.Message().contains(target));
    }
    EXPECT_EQ(testsupport::ReadFile(target), "old");
    EXPECT_EQ(folderContent(dir), QStringList{"list.txt"});
}

TEST(SafeSave, PermissionsOfANewAReplacedAndASecretFile)
{
    const QString dir = testsupport::NewTempFolder();
    // The mask belongs to the whole process, so it is fixed here and put back at the end. With 022
    // a new file gets 0666 less the write bits of group and others, which is 0644.
    const mode_t oldMask = ::umask(022);

    SaveFileSafely(dir + "/new.txt", "x");
    EXPECT_EQ(modeOf(dir + "/new.txt"), 0644);

    testsupport::WriteFile(dir + "/kept.txt", "x");
    // 0640 differs from the 0644 a new file would get, so finding it afterwards proves that the
    // mode was taken over from the replaced file.
    ASSERT_EQ(::chmod(QFile::encodeName(dir + "/kept.txt").constData(), 0640), 0);
    SaveFileSafely(dir + "/kept.txt", "y");
    EXPECT_EQ(modeOf(dir + "/kept.txt"), 0640);

    // A secret is unreadable to others before its first byte is written.
    int modeWhileWriting = -1;
    SaveFileSafely(
        dir + "/secret.ini",
        [&](QIODevice&) {
            // Runs in the writer, while only the temporary file exists. It is found by its leading
            // dot and the target's name; if none matched, the mode would stay -1 and the check
            // would fail.
            for (const QString& name : folderContent(dir))
                if (name.startsWith(".secret.ini")) modeWhileWriting = modeOf(dir + "/" + name);
        },
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(modeWhileWriting, 0600);
    EXPECT_EQ(modeOf(dir + "/secret.ini"), 0600);
    ::umask(oldMask);
}

TEST(SafeSave, ALinkedTargetIsReplacedWhereItPoints)
{
    const QString dir = testsupport::NewTempFolder();
    QDir().mkpath(dir + "/real");
    testsupport::WriteFile(dir + "/real/settings.ini", "old");
    ASSERT_TRUE(QFile::link(dir + "/real/settings.ini", dir + "/settings.ini"));
    SaveFileSafely(dir + "/settings.ini", "new");
    // Renaming onto the link itself would turn it into a plain file and leave the old text in the
    // real folder.
    EXPECT_TRUE(QFileInfo(dir + "/settings.ini").isSymLink());
    EXPECT_EQ(testsupport::ReadFile(dir + "/real/settings.ini"), "new");
}

TEST(SafeSave, AProcessKilledWhileSavingLeavesTheOldFile)
{
    const QString dir = testsupport::NewTempFolder();
    const QString target = dir + "/return.xml";
    testsupport::WriteFile(target, "complete old return");
    // The child reports through this pipe that its bytes are written, so the parent kills it in
    // the middle of a save and not before it began.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Never committed. The child then sleeps in pause, and SIGKILL ends it without running
        // destructors, so nothing can tidy up the temporary file.
        TSafeSaveFile file(target);
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(100000, 'n'));
        const char one = 1;
        (void)!::write(ready[1], &one, 1);
        ::pause();
        ::_exit(0);
    }
    char got = 0;
    // Blocks until the child has sent its byte.
    EXPECT_EQ(::read(ready[0], &got, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(testsupport::ReadFile(target), "complete old return");
    // The next save still goes through beside the leftover.
    SaveFileSafely(target, "complete new return");
    // A leftover under a fixed temporary name could have stood in the way of this save.
    EXPECT_EQ(testsupport::ReadFile(target), "complete new return");
}
