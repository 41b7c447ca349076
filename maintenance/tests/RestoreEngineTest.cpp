/*
 * Restores a company database from a gbak backup in several situations: over a live file, as a new
 * file, while in use, with a failing gbak, after an interruption and through a server. The suite
 * builds one source database, its fingerprint and its backup, and tests that need a live database
 * take a copy that was changed after the backup. A successful restore therefore shows the source
 * fingerprint, and a refused one leaves the changed content or the same file hash. RunGbakRestore
 * hands back the name of the replaced database, if one was kept, and FinishRestoredDatabase then
 * removes it.
 */
#include "maintenance/RestoreEngine.h"

#include "library/GeneralCommon.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/GbakUnit.h"
#include "maintenance/tests/CompanyDatabases.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

// Compares files byte by byte, which is stricter than companyFingerprint: merely attaching to a
// database can change its header. Take the hash after the last expected attachment and compare it
// before the next one.
QByteArray fileHash(const QString& path)
{
    return QCryptographicHash::hash(testsupport::ReadFile(path), QCryptographicHash::Sha256);
}

// An empty server name with protocol 0 makes this a job without a server. The folders end in a
// slash, as s_work does. A test can pass its own script as gbak; by default the installed one is
// looked up.
TKarbantartasAdatok localJob(const QString& dataFolder, const QString& gbak = FindGBakPath(QString()))
{
    TKarbantartasAdatok job;
    job.KarbantartasInfo.GBakPath = gbak;
    job.Connection.ServerName.clear();
    job.Connection.ConnectionProtocol = 0;
    job.Connection.DatabasePath = dataFolder + "/";
    job.Connection.UserInfo1 = "SYSDBA";
    job.Connection.UserInfo2 = "masterkey";
    job.Karbantarto.ProgramPath = dataFolder + "/prog/";
    return job;
}

ino_t inodeOf(const QString& path)
{
    struct stat st
    {
    };
    // Gives 0 when the file cannot be examined. A new file renamed over the old name has another
    // inode even if its content is identical, so this reveals a swap that a hash would miss.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Files in the folder besides the ones named.
QStringList strayFiles(const QString& folder, const QStringList& expected)
{
    QStringList stray;
    // Hidden files count as strays too, but folders do not, so the prog folder with its logs is
    // not reported.
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!expected.contains(f)) stray << f;
    return stray;
}

// A company database and its backup in a work folder, made once for the suite.
class RestoreEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_source = testsupport::NewTempFolder();
        s_sourceDb =
            newDatabase(QString::fromUtf8(kCompanyDdl) + companyData(20, 60), s_source + "/ceg1.fdb", "UTF8");
        // This is the content a successful restore has to reproduce. The source is only read or
        // copied afterwards, because the tests share it.
        s_fingerprint = companyFingerprint(s_sourceDb);
        s_work = testsupport::NewTempFolder() + "/";
        ASSERT_TRUE(RunGbakBackup(localJob(s_source), s_work, "ceg1.fdb", "ceg1.bak"))
            << library::LastErrorMessage().toStdString();
    }

    // A live company database in a fresh folder, changed after the backup.
    QString changedLiveDatabase()
    {
        // A call makes a new folder and points m_folder at it, so build the job after this call;
        // an earlier job would still refer to the previous folder.
        m_folder = testsupport::NewTempFolder();
        const QString live = m_folder + "/ceg1.fdb";
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a QString.
        EXPECT_TRUE(QFile::copy(s_sourceDb, live));
        changeCompany(live);
        // If the two were equal, a restore that did nothing would look like a successful one.
        EXPECT_NE(companyFingerprint(live), s_fingerprint);
        return live;
    }

    static QString s_source, s_sourceDb, s_fingerprint, s_work;
    // Belongs to one test, since googletest builds a new fixture object for each; the static
    // members above are shared by the suite.
    QString m_folder;
};

QString RestoreEngine::s_source, RestoreEngine::s_sourceDb, RestoreEngine::s_fingerprint,
    RestoreEngine::s_work;

} // namespace

TEST_F(RestoreEngine, RestoresOverTheLiveDatabaseByRename)
{
    ASSERT_FALSE(s_fingerprint.isEmpty());
    // An accented name in the fingerprint shows that real text is compared and that it survives
    // the character set conversion.
    EXPECT_TRUE(s_fingerprint.contains("Szőlőskerti Borház Kft.")) << s_fingerprint.toStdString();
    const QString live = changedLiveDatabase();
    const QString changed = companyFingerprint(live);
    const TKarbantartasAdatok job = localJob(m_folder);
    QString old;
    ASSERT_TRUE(RunGbakRestore(job, s_work, "ceg1.bak", "ceg1.fdb", false, old))
        << library::LastErrorMessage().toStdString();
    EXPECT_EQ(companyFingerprint(live), s_fingerprint);
    EXPECT_EQ(inactiveIndexes(live), 0);
    // The old database keeps its second name until the company's step is done.
    ASSERT_FALSE(old.isEmpty());
    // The returned name can be opened as a database and still holds the changes made after the
    // backup, so the previous state is recoverable until the next call.
    EXPECT_EQ(companyFingerprint(old), changed);
    FinishRestoredDatabase(job, old);
    EXPECT_EQ(strayFiles(m_folder, {"ceg1.fdb"}), QStringList());
    // gbak's restore log is copied into the program's Log folder.
    EXPECT_EQ(QDir(m_folder + "/prog/Log").entryList({"Visszatoltes_*.log"}, QDir::Files).size(), 1);
}

TEST_F(RestoreEngine, NewCompanyFileIsCreatedButNeverOverwritten)
{
    m_folder = testsupport::NewTempFolder();
    const TKarbantartasAdatok job = localJob(m_folder);
    QString old;
    // With true as the fifth argument the target must not exist yet. Nothing is replaced, so no
    // old name comes back, and the same call repeated below has to fail.
    ASSERT_TRUE(RunGbakRestore(job, s_work, "ceg1.bak", "ceg7.fdb", true, old));
    EXPECT_TRUE(old.isEmpty());
    EXPECT_EQ(companyFingerprint(m_folder + "/ceg7.fdb"), s_fingerprint);
    const QByteArray before = fileHash(m_folder + "/ceg7.fdb");
    EXPECT_FALSE(RunGbakRestore(job, s_work, "ceg1.bak", "ceg7.fdb", true, old));
    EXPECT_TRUE(library::LastErrorMessage().contains("már létezik"));
    EXPECT_EQ(fileHash(m_folder + "/ceg7.fdb"), before);
}

TEST_F(RestoreEngine, ADatabaseInUseIsNotReplaced)
{
    const QString live = changedLiveDatabase();
    const QString changed = companyFingerprint(live);
    // The hash shows writes into the file and the inode shows a replacement by another file; both
    // have to stay the same.
    const ino_t liveInode = inodeOf(live);
    // isql-fb sits in an open transaction on the live database.
    QProcess holder;
    holder.start("isql-fb", {"-q", "-user", "SYSDBA", live});
    ASSERT_TRUE(holder.waitForStarted(10000));
    holder.write("set list on;\nselect count(*) as N from PARTNERTORZS;\n");
    // Waits up to 100 rounds of 100 ms, about ten seconds, for the column name in the output. Once
    // it appears the select has run, and isql keeps its transaction open until the rollback.
    for (int i = 0; i < 100 && !holder.readAllStandardOutput().contains("N "); ++i)
        holder.waitForReadyRead(100);
    // The holder's own attachment writes the header; from here on the file must stay as it is.
    const QByteArray before = fileHash(live);
    const TKarbantartasAdatok job = localJob(m_folder);
    QString old;
    EXPECT_FALSE(RunGbakRestore(job, s_work, "ceg1.bak", "ceg1.fdb", false, old));
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
    EXPECT_EQ(fileHash(live), before);
    EXPECT_EQ(inodeOf(live), liveInode);
    // The hash was compared while isql was still attached. Ending the transaction and detaching
    // may write to the file, so from here only the content is compared.
    holder.write("rollback;\nquit;\n");
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
    EXPECT_EQ(companyFingerprint(live), changed);
    EXPECT_EQ(strayFiles(m_folder, {"ceg1.fdb"}), QStringList());
}

TEST_F(RestoreEngine, FailureTableWithAFakeGbakLeavesTheLiveDatabase)
{
    // A body is the end of a shell script that knows the source database as DB, the log file as
    // log and the target as out. Neither sign decides alone: status 0 without a file is refused,
    // and so is a good database with status 1 and an empty log.
    const struct
    {
        const char* name;
        const char* body;
        bool ok;
    } cases[] = {
        {"empty log and a database", ": > \"$log\"; cp \"$DB\" \"$out\"; exit 0", true},
        {"no log, status 0, no file", "exit 0", false},
        {"error log", "echo 'gbak: ERROR: bad backup' > \"$log\"; cp \"$DB\" \"$out\"; exit 1", false},
        {"warnings only", "echo 'gbak: WARNING: index' > \"$log\"; cp \"$DB\" \"$out\"; exit 0", true},
        {"status 1, empty log", ": > \"$log\"; cp \"$DB\" \"$out\"; exit 1", false},
        {"crash", "cp \"$DB\" \"$out\"; kill -SEGV $$", false},
        {"a file that is no database", ": > \"$log\"; echo junk > \"$out\"; exit 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new folder and live database, so one case cannot influence the next.
        const QString live = changedLiveDatabase();
        const QByteArray before = fileHash(live);
        const QString gbak = m_folder + "/fakegbak";
        // The script finds its files from the arguments: the one after -y is the log and the last
        // one is the target. For "-y a.log b.bak c.fdb" it gets log=a.log and out=c.fdb. The
        // owner's execute permission is needed to start it.
        testsupport::WriteFile(
            gbak,
            ("#!/bin/sh\nDB='" + s_sourceDb +
             "'\nlog=\"\"; prev=\"\"; out=\"\"\n"
             "for a in \"$@\"; do [ \"$prev\" = \"-y\" ] && log=\"$a\"; prev=\"$a\"; out=\"$a\"; done\n" +
             QString::fromUtf8(c.body) + "\n")
                .toUtf8(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const TKarbantartasAdatok job = localJob(m_folder, gbak);
        QString old;
        EXPECT_EQ(RunGbakRestore(job, s_work, "ceg1.bak", "ceg1.fdb", false, old), c.ok);
        if (c.ok) {
            EXPECT_EQ(companyFingerprint(live), s_fingerprint);
            // The old database still has its second name after a success, so this must run before
            // the check for stray files.
            FinishRestoredDatabase(job, old);
        } else {
            EXPECT_EQ(fileHash(live), before);
            EXPECT_FALSE(library::LastErrorMessage().isEmpty());
        }
        EXPECT_EQ(strayFiles(m_folder, {"ceg1.fdb", "fakegbak"}), QStringList());
    }
}

TEST_F(RestoreEngine, LeftoversOfAnInterruptedRestoreAreCleaned)
{
    const QString live = changedLiveDatabase();
    const QByteArray before = fileHash(live);
    // Killed after the old copy got its second name, and while gbak wrote the new one.
    ASSERT_EQ(
        ::link(QFile::encodeName(live).constData(), QFile::encodeName(live + ".ostrel-old").constData()), 0);
    testsupport::WriteFile(live + ".ostrel-new", "half a database");
    // The second name is a hard link to the same file, so removing it leaves the live name and its
    // bytes intact.
    CleanRestoreLeftovers(live);
    EXPECT_EQ(strayFiles(m_folder, {"ceg1.fdb"}), QStringList());
    EXPECT_EQ(fileHash(live), before);
    // Only the second name left (the live name removed from outside): it becomes the database again.
    ASSERT_TRUE(QFile::rename(live, live + ".ostrel-old"));
    // Here the second name is the only one left for the data, so cleaning must rename it back
    // instead of deleting it.
    CleanRestoreLeftovers(live);
    EXPECT_EQ(fileHash(live), before);
}

TEST_F(RestoreEngine, ThroughTheServerAndWithAWrongPassword)
{
    ASSERT_FALSE(qEnvironmentVariable("TALVEX_FB_TEST_PORT").isEmpty())
        << "the private Firebird server is not running";
    const QString live = changedLiveDatabase();
    TKarbantartasAdatok job = localJob(m_folder);
    job.Connection.ServerName = "127.0.0.1";
    job.Connection.PortName = qEnvironmentVariable("TALVEX_FB_TEST_PORT");
    job.Connection.ConnectionProtocol = 1;
    // The refused login comes first and must leave the folder untouched, because the successful
    // restore below works on the same live database.
    job.Connection.UserInfo2 = "wrong-password";
    const QByteArray before = fileHash(live);
    QString old;
    EXPECT_FALSE(RunGbakRestore(job, s_work, "ceg1.bak", "ceg1.fdb", false, old));
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
    EXPECT_EQ(fileHash(live), before);
    EXPECT_EQ(strayFiles(m_folder, {"ceg1.fdb"}), QStringList());

    job.Connection.UserInfo2 = serverPassword();
    ASSERT_TRUE(RunGbakRestore(job, s_work, "ceg1.bak", "ceg1.fdb", false, old))
        << library::LastErrorMessage().toStdString();
    FinishRestoredDatabase(job, old);
    EXPECT_EQ(companyFingerprint(live), s_fingerprint);
    // A backup through the server with the same credentials.
    const QString w = testsupport::NewTempFolder() + "/";
    EXPECT_TRUE(RunGbakBackup(job, w, "ceg1.fdb", "again.bak")) << library::LastErrorMessage().toStdString();
}

namespace
{

// The job of a restore through the private server.
TKarbantartasAdatok serverJob(const QString& dataFolder, const QString& gbak = FindGBakPath(QString()))
{
    // Only the connection differs from the local job; the data folder and gbak are the same, as
    // the server runs on this machine.
    TKarbantartasAdatok job = localJob(dataFolder, gbak);
    job.Connection.ServerName = "127.0.0.1";
    job.Connection.PortName = qEnvironmentVariable("TALVEX_FB_TEST_PORT");
    job.Connection.ConnectionProtocol = 1;
    job.Connection.UserInfo2 = serverPassword();
    return job;
}

// For the duration of a test the database folder counts as out of reach.
struct FolderOutOfReach
{
    FolderOutOfReach()
    {
        // Only the answer of the probe is replaced, for whatever connection is asked about. The
        // folder itself stays writable, so the test can still put files there and inspect them.
        SetSwapFolderProbe([](const TConnectionBlock&) { return false; });
    }
    // An empty function takes the replacement away. Being in the destructor, it also runs when an
    // ASSERT leaves the test early, so later tests are not affected.
    ~FolderOutOfReach() { SetSwapFolderProbe({}); }
};

} // namespace

// A server whose database folder this process cannot write: the backup is
// proven on a side file, the live database checked to be unused and backed
// up, and only then replaced by the server.
TEST_F(RestoreEngine, ServerRestoresTheLiveNameItselfWhenTheFolderIsOutOfReach)
{
    ASSERT_FALSE(qEnvironmentVariable("TALVEX_FB_TEST_PORT").isEmpty())
        << "the private Firebird server is not running";
    FolderOutOfReach outOfReach;
    const QString work = testsupport::NewTempFolder() + "/";
    // The safety backup is written into the work folder, so the test uses a copy of its own and
    // leaves the shared s_work as the suite made it.
    ASSERT_TRUE(QFile::copy(s_work + "ceg1.bak", work + "ceg1.bak"));

    // Replaced: no second name is kept, nothing is left beside the database,
    // the safety backup lies in the work folder.
    QString live = changedLiveDatabase();
    // Starts with a text so that the empty value below proves the call cleared it.
    QString old = "unset";
    ASSERT_TRUE(RunGbakRestore(serverJob(m_folder), work, "ceg1.bak", "ceg1.fdb", false, old))
        << library::LastErrorMessage().toStdString();
    EXPECT_TRUE(old.isEmpty());
    EXPECT_EQ(companyFingerprint(live), s_fingerprint);
    EXPECT_EQ(inactiveIndexes(live), 0);
    EXPECT_EQ(strayFiles(m_folder, {"ceg1.fdb"}), QStringList());
    // QFileInfo reports size 0 for a missing file, so this also checks that the backup exists.
    EXPECT_GT(QFileInfo(work + "biztonsagi_ceg1.bak").size(), 0);

    // Held by another attachment through the server: refused, unchanged.
    live = changedLiveDatabase();
    QString changed = companyFingerprint(live);
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", "SYSDBA");
    env.insert("ISC_PASSWORD", serverPassword());
    holder.setProcessEnvironment(env);
    holder.start("isql-fb", {"-q", serverName() + ":" + live});
    ASSERT_TRUE(holder.waitForStarted(10000));
    holder.write("set list on;\nselect count(*) as N from PARTNERTORZS;\n");
    QByteArray seen;
    // The pieces are collected because the column name may be split between two reads. The loop
    // ends when no output comes for 30 seconds or isql exits, and the assertion then shows what
    // was received.
    while (!seen.contains("N ") && holder.waitForReadyRead(30000))
        seen += holder.readAllStandardOutput();
    ASSERT_TRUE(seen.contains("N ")) << seen.toStdString();
    EXPECT_FALSE(RunGbakRestore(serverJob(m_folder), work, "ceg1.bak", "ceg1.fdb", false, old));
    EXPECT_TRUE(library::LastErrorMessage().contains(QStringLiteral("másik kapcsolat")))
        << library::LastErrorMessage().toStdString();
    holder.write("rollback;\nquit;\n");
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
    EXPECT_EQ(companyFingerprint(live), changed);
    EXPECT_EQ(strayFiles(m_folder, {"ceg1.fdb"}), QStringList());

    // The server's replace fails after it dropped the live database: the
    // safety backup brings the live database back.
    live = changedLiveDatabase();
    changed = companyFingerprint(live);
    const QString gbak = m_folder + "/failingreplace";
    // The script runs the real gbak first, then takes the last two arguments as source and target.
    // A -replace of ceg1.fdb from ceg1.bak is reported as failed although it was carried out, so
    // the live name already holds the backup's content. A -replace from a biztonsagi_ file returns
    // the real status; its pattern must stand first, because that call also ends in ceg1.fdb.
    // Other calls, such as the one for the side file, return the real status too.
    testsupport::WriteFile(
        gbak,
        ("#!/bin/sh\n'" + FindGBakPath(QString()) +
         "' \"$@\"; status=$?\n"
         "log=''; prev=''; source=''; last=''\n"
         "for a in \"$@\"; do [ \"$prev\" = '-y' ] && log=\"$a\"; prev=\"$a\"; source=\"$last\"; last=\"$a\"; done\n"
         "case \"$1|$source|$last\" in\n"
         "  -replace\\|*biztonsagi_*) ;;\n"
         "  -replace\\|*\\|*ceg1.fdb) echo 'gbak: ERROR: simulated failure' >> \"$log\"; exit 1 ;;\n"
         "esac\nexit $status\n")
            .toUtf8(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(RunGbakRestore(serverJob(m_folder, gbak), work, "ceg1.bak", "ceg1.fdb", false, old));
    EXPECT_TRUE(library::LastErrorMessage().contains("simulated failure"))
        << library::LastErrorMessage().toStdString();
    // The content is compared, not the hash: the database was rebuilt from the safety backup, so
    // its bytes may differ from the earlier file.
    EXPECT_EQ(companyFingerprint(live), changed);
    EXPECT_EQ(strayFiles(m_folder, {"ceg1.fdb", "failingreplace"}), QStringList());
}
