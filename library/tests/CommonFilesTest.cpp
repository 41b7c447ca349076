/*
 * Checks the file helpers against the real file system: copying with progress, 64-bit sizes,
 * private and temporary folders, tree deletion and the probe for locked files. Most state lives in
 * a new temporary folder for each test, but the Ostrel folder lies directly under the system's
 * temporary path. Failed copies report through a shared last error, which is cleared before the
 * cases that look at it. The last test redirects TMPDIR for the whole process and puts it back at
 * its end, so the steps between must not be reordered around that.
 */
#include "library/Common.h"
#include "platform/FileSharing.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace library;

namespace
{
} // namespace

// The callback receives the source device, so progress is read from its position and not from a
// separate counter.
TEST(CommonFiles, CopyReportsProgressBlockByBlockAndKeepsPermissions)
{
    const QString dir = testsupport::NewTempFolder();
    // Two full blocks of 65536 bytes and a rest of 100 make 131172 bytes, so both whole and
    // partial blocks are copied.
    QByteArray data(65536 * 2 + 100, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    testsupport::WriteFile(dir + "/src", data);
    QFile::setPermissions(dir + "/src", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QList<qint64> positions;
    ASSERT_TRUE(CopyFileWithProgress(dir + "/src", dir + "/dst", false,
                                     [&](QIODevice* source) { positions.append(source->pos()); }));
    EXPECT_EQ(testsupport::ReadFile(dir + "/dst"), data);
    // The first call comes before anything is read, at 0; the others follow each block, and the
    // last one stands at the file's full size.
    EXPECT_EQ(positions, QList<qint64>({0, 65536, 131072, 131172}));
    EXPECT_TRUE(QFileInfo(dir + "/dst").isExecutable());

    // The callback may be left out.
    ASSERT_TRUE(CopyFileWithProgress(dir + "/src", dir + "/plain", false));
    EXPECT_EQ(testsupport::ReadFile(dir + "/plain"), data);
}

TEST(CommonFiles, CopyOntoAnExistingFileIsASkipUnlessOverwriting)
{
    const QString dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/src", "new");
    testsupport::WriteFile(dir + "/dst", "old");
    ClearLastError();
    // An existing destination without overwriting counts as success although nothing is copied, so
    // a true result does not prove that the contents match.
    EXPECT_TRUE(CopyFileWithProgress(dir + "/src", dir + "/dst", false));
    EXPECT_EQ(testsupport::ReadFile(dir + "/dst"), "old");
    EXPECT_TRUE(CopyFileWithProgress(dir + "/src", dir + "/dst", true));
    EXPECT_EQ(testsupport::ReadFile(dir + "/dst"), "new");
}

TEST(CommonFiles, FailedCopyLeavesNoDestinationAndRecordsWhy)
{
    const QString dir = testsupport::NewTempFolder();
    ClearLastError();
    EXPECT_FALSE(CopyFileWithProgress(dir + "/missing", dir + "/dst", true));
    EXPECT_FALSE(QFileInfo::exists(dir + "/dst"));
    EXPECT_FALSE(LastErrorMessage().isEmpty());

    // A source that fails while being read: a folder opens but cannot be read.
    QDir().mkpath(dir + "/folder");
    testsupport::WriteFile(dir + "/dst", "keep me");
    // The old destination survives even though overwriting was requested, and the file list holds
    // nothing but dst, so no partial copy is left behind either.
    EXPECT_FALSE(CopyFileWithProgress(dir + "/folder", dir + "/dst", true));
    EXPECT_EQ(testsupport::ReadFile(dir + "/dst"), "keep me");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({"dst"}));

    // A destination whose folder is a file.
    testsupport::WriteFile(dir + "/src", "x");
    EXPECT_FALSE(CopyFileWithProgress(dir + "/src", dir + "/src/dst", true));
    EXPECT_EQ(LastErrorClassName(), "EOSError");
}

// The size is 5368709123 bytes. Cut to 32 bits it would read 1073741827, so a narrow type anywhere
// on the way shows up.
TEST(CommonFiles, FileSizeBeyondFourGigabytes)
{
    const QString path = testsupport::NewTempFolder() + "/big";
    {
        // The inner scope closes the file before its size is asked for.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(5LL * 1024 * 1024 * 1024 + 3)); // sparse
    }
    EXPECT_EQ(GetFileSize64(path), 5LL * 1024 * 1024 * 1024 + 3);
    EXPECT_EQ(GetFileSize64(path + ".missing"), -1);
    // A folder gives -1 just as a missing file does, which keeps 0 free for an empty file.
    EXPECT_EQ(GetFileSize64(QFileInfo(path).path()), -1);
}

TEST(CommonFiles, UniqueFoldersArePrivateAndNeverReused)
{
    // Neither level of this path exists yet, so the first call has to create the parents as well.
    const QString base = testsupport::NewTempFolder() + "/base/deeper";
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString folder = CreateUniqueSubfolder(base + "/");
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.endsWith('/'));
        EXPECT_EQ(QFileInfo(folder).fileName().size(), 0); // trailing slash
        // dirName ignores the trailing slash and yields the generated name, which has five
        // characters.
        EXPECT_EQ(QDir(folder).dirName().size(), 5);
        EXPECT_FALSE(seen.contains(folder));
        seen.insert(folder);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // Only the owner may enter the folder. The mask drops the file type bits that st_mode also
        // carries.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(CreateUniqueTempFolder().startsWith(QDir::tempPath()));
}

TEST(CommonFiles, TempSubfolderIsMadeAndClearedOnRequest)
{
    // The leading slash is dropped and a trailing one added, so "/Ostrel" and "Ostrel" lead to the
    // same folder.
    const QString path = GetTempSubfolder("/Ostrel", false);
    EXPECT_EQ(path, QDir::tempPath() + "/Ostrel/");
    EXPECT_TRUE(QFileInfo(path).isDir());
    testsupport::WriteFile(path + "gbak.log", "x");
    EXPECT_EQ(GetTempSubfolder("Ostrel", false), path);
    EXPECT_TRUE(QFileInfo::exists(path + "gbak.log"));
    EXPECT_EQ(GetTempSubfolder("Ostrel", true), path);
    EXPECT_FALSE(QFileInfo::exists(path + "gbak.log"));
    // An empty name stands for the temporary folder itself.
    EXPECT_EQ(GetTempSubfolder("", false), QDir::tempPath() + "/");
}

TEST(CommonFiles, DeleteFolderRemovesTheTreeButNeverFollowsLinksOut)
{
    const QString root = testsupport::NewTempFolder();
    const QString outside = root + "/outside";
    testsupport::WriteFile(outside + "/precious.txt", "keep");
    testsupport::WriteFile(outside + "/sub/more.txt", "keep");
    const QString tree = root + "/tree";
    testsupport::WriteFile(tree + "/a.txt", "x");
    testsupport::WriteFile(tree + "/sub/b.txt", "x");
    testsupport::WriteFile(tree + "/sub/deeper/c.txt", "x");
    // The link to a folder sits one level down, where the recursion meets it. It must be removed
    // as a link: descending into it would delete the files in outside.
    ASSERT_TRUE(QFile::link(outside, tree + "/sub/link-to-outside"));
    ASSERT_TRUE(QFile::link(outside + "/precious.txt", tree + "/file-link"));
    // exists() follows links and reports false for this one, so deletion cannot rely on it. A link
    // left over would keep the tree from being removed.
    ASSERT_TRUE(QFile::link(root + "/nowhere", tree + "/dangling"));

    EXPECT_TRUE(DeleteFolder(tree + "/", true, false));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(testsupport::ReadFile(outside + "/precious.txt"), "keep");
    EXPECT_EQ(testsupport::ReadFile(outside + "/sub/more.txt"), "keep");
}

// The second argument asks for recursion. The third lets a recursive call take hidden files; the
// first call passes true as well, but without recursion .hidden is still there for the next one.
TEST(CommonFiles, DeleteFolderKeepsHiddenFilesAndSaysSo)
{
    const QString tree = testsupport::NewTempFolder() + "/tree";
    testsupport::WriteFile(tree + "/.hidden", "x");
    testsupport::WriteFile(tree + "/plain", "x");
    testsupport::WriteFile(tree + "/sub/file", "x");
    // Not recursive: files of the folder only.
    EXPECT_TRUE(DeleteFolder(tree, false, true));
    EXPECT_FALSE(QFileInfo::exists(tree + "/plain"));
    EXPECT_TRUE(QFileInfo::exists(tree + "/sub/file"));
    EXPECT_FALSE(DeleteFolder(tree, true, false)); // the hidden file stays, so does the folder
    EXPECT_TRUE(QFileInfo::exists(tree + "/.hidden"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/sub"));
    EXPECT_TRUE(DeleteFolder(tree, true, true));

    // An empty path and a slash between blanks are refused, since neither may end up as a deletion
    // of the root folder.
    EXPECT_FALSE(DeleteFolder("", true, false));
    EXPECT_FALSE(DeleteFolder(" / ", true, false));
    EXPECT_FALSE(DeleteFolder(tree + "/missing", true, false));
}

TEST(CommonFiles, IsFileLockedSeesOtherHoldersAndRunningPrograms)
{
    const QString dir = testsupport::NewTempFolder();
    EXPECT_FALSE(IsFileLocked(dir + "/missing"));
    testsupport::WriteFile(dir + "/data", "x");
    EXPECT_FALSE(IsFileLocked(dir + "/data"));
    {
        // The lock belongs to this open file and ends with the scope, which is why the check after
        // the block expects the file to be free.
        QFile holder(dir + "/data");
        ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
        ASSERT_TRUE(platform::LockFileShare(holder, platform::TShareMode::DenyWrite));
        EXPECT_TRUE(IsFileLocked(dir + "/data"));
    }
    EXPECT_FALSE(IsFileLocked(dir + "/data"));
    EXPECT_EQ(testsupport::ReadFile(dir + "/data"), "x"); // the test never truncates

    // A running program's file cannot be opened for writing.
    ASSERT_TRUE(QFile::copy("/bin/sleep", dir + "/prog"));
    QProcess running;
    running.start(dir + "/prog", {"5"});
    // The file is busy only once the program has really started.
    ASSERT_TRUE(running.waitForStarted());
    EXPECT_TRUE(IsFileLocked(dir + "/prog"));
    running.kill();
    // The kernel keeps the file busy until the process is gone, so the last check has to wait for
    // its end.
    running.waitForFinished();
    EXPECT_FALSE(IsFileLocked(dir + "/prog"));
}

TEST(CommonFiles, ASharedTemporaryFolderGetsAPrivateFolderOfTheUser)
{
    const QByteArray saved = qgetenv("TMPDIR");
    const QString shared = testsupport::NewTempFolder() + "/shared";
    QDir().mkpath(shared);
    // Mode 01777 is that of a usual shared /tmp: writable for all, with the sticky bit. chmod sets
    // it exactly, whereas mkpath is subject to the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    qputenv("TMPDIR", QFile::encodeName(shared));

    const QString own = shared + QStringLiteral("/talvex-%1").arg(::geteuid());
    EXPECT_EQ(GetUserTempFolder(), own);
    struct stat st
    {
    };
    // lstat looks at the name itself, so a link to some private folder would not pass for the
    // folder.
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(GetTempSubfolder("Ostrel", false).startsWith(own + "/"));

    // A name prepared by someone else (here a link elsewhere) is refused.
    QDir(own).removeRecursively();
    const QString elsewhere = testsupport::NewTempFolder();
    ASSERT_TRUE(QFile::link(elsewhere, own));
    // With the name taken by a link, the helper falls back to the home folder. The empty listing
    // of elsewhere shows that nothing was written through the link.
    EXPECT_EQ(GetUserTempFolder(), QDir::homePath() + "/.cache/talvex-tmp");
    EXPECT_TRUE(CreateUniqueTempFolder().startsWith(QDir::homePath() + "/.cache/talvex-tmp/"));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // The environment belongs to the process, so later tests would otherwise go on using the
    // shared folder.
    qputenv("TMPDIR", saved);
}
