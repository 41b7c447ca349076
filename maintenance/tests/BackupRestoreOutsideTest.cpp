// Backup and restore of a kind-1 program through maintool, checked with
// isql-fb, gbak, amstool and xmllint.

#include "library/TalvexCrypt.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/TalvexProgramUnit.h"
#include "maintenance/tests/CompanyDatabases.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

#include <gtest/gtest.h>

using namespace maintenance_tests;

namespace
{

struct ToolRun
{
    int exitCode = -1;
    QString out;
};

ToolRun runTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(testsupport::ProgramPath(tool), args);
    p.closeWriteChannel();
    p.waitForFinished(600000);
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

QString scramble(const QString& text)
{
    return library::ScrambleToHex(text, maintenance::ScramblerKey(), 1, 2);
}

// A kind-1 installation: the maintenance program's folder, the program's
// folder with its INI, the database folder with the system database and one
// company.
class BackupRestoreOutside : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = testsupport::NewTempFolder();
        m_maint = m_root + "/maint";
        m_program = m_root + "/program";
        m_data = m_root + "/data";
        QDir().mkpath(m_maint);
        QDir().mkpath(m_program);
        QDir().mkpath(m_data);
        newDatabase(kKind1SystemDdl, m_data + "/BrumalyRendszer.fdb", "UTF8");
        newDatabase(QString::fromUtf8(kCompanyDdl) + companyData(30, 80), m_data + "/Brumaly1.fdb", "UTF8");
        m_fingerprint = companyFingerprint(company());
        writeProgramIni(1);
    }

    QString company() const { return m_data + "/Brumaly1.fdb"; }
    QString system() const { return m_data + "/BrumalyRendszer.fdb"; }
    QString archive() const { return m_root + "/out/mentes.ams"; }

    void writeProgramIni(int lastCompany)
    {
        writeIni(m_program + "/TalvexKettos.ini",
                 QStringLiteral("[Program]\nUtolsoCeg=%1\n[SQLServer]\nServerName=\nDatabasePath=%2/\n"
                                "ConnectionProtocol=Local\nUserInfo1=%3\nUserInfo2=%4\n")
                     .arg(lastCompany)
                     .arg(m_data, scramble("SYSDBA"), scramble("masterkey")));
    }

    QString script(int operation, const QString& extra) const
    {
        const QString path = m_root + QStringLiteral("/job%1.ini").arg(operation);
        writeIni(path,
                 QStringLiteral(
                     "[Program]\nProgramKod=1\nProgramPath=%1/\nDatabasePath=%2/\n"
                     "[Connection]\nServerName=\nDatabasePath=%2/\nProtocol=0\nUserInfo1=%3\nUserInfo2=%4\n"
                     "[KarbantartasInfo]\nKarbantartas=%5\nSilent=1\nFileName=%6\nMentesDestination=3\n"
                     "GBakPath=%7\n")
                         .arg(m_program, m_data, scramble("SYSDBA"), scramble("masterkey"))
                         .arg(operation)
                         .arg(archive(), maintenance::FindGBakPath(QString())) +
                     extra);
        return path;
    }

    ToolRun maintool(const QString& command, const QString& job)
    {
        return runTool("maintool", {"--folder", m_maint, command, job});
    }

    ToolRun backup()
    {
        QDir().mkpath(m_root + "/out");
        return maintool("backup",
                        script(1, "[CEG1]\nKod=1\nDBFileNev=Brumaly1.fdb\nCegnev=Szőlőskerti Borház Kft.\n"
                                  "Adoszam=12345678-2-08\n"));
    }

    QString m_root, m_maint, m_program, m_data, m_fingerprint;
};

} // namespace

TEST_F(BackupRestoreOutside, RoundTripThroughTheArchive)
{
    const ToolRun b = backup();
    ASSERT_EQ(b.exitCode, 0) << b.out.toStdString();
    EXPECT_TRUE(b.out.startsWith("result 1")) << b.out.toStdString();

    // The archive's layout as an independent lister shows it.
    const ToolRun list = runTool("amstool", {"list", archive()});
    ASSERT_EQ(list.exitCode, 0) << list.out.toStdString();
    for (int folder = 1; folder <= 6; ++folder)
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("(^|\\n)0\\t%1\\t").arg(folder)).match(list.out).hasMatch())
            << folder << list.out.toStdString();
    EXPECT_TRUE(QRegularExpression("\\n3\\t5\\t[^\\n]*\\tceg1\\.bak\\n").match(list.out).hasMatch())
        << list.out.toStdString();
    EXPECT_TRUE(QRegularExpression("\\n3\\t6\\t[^\\n]*\\tHelysegek\\.xml\\n").match(list.out).hasMatch());
    EXPECT_TRUE(QRegularExpression("\\n3\\t6\\t[^\\n]*\\tCegek\\.xml\\n").match(list.out).hasMatch());
    EXPECT_TRUE(QRegularExpression("\\n3\\t6\\t[^\\n]*\\tTalvexKettos\\.ini\\n").match(list.out).hasMatch());
    EXPECT_FALSE(list.out.contains("Users.xml")); // a table the database does not have

    // The information XML in the header block is well-formed.
    const ToolRun info = maintool("info", archive());
    ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
    testsupport::WriteFile(m_root + "/info.xml", info.out.toUtf8());
    QProcess lint;
    lint.start("xmllint", {"--noout", m_root + "/info.xml"});
    lint.waitForFinished(30000);
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    // The backup stamps: the company's setting, the program's INI, a log row.
    const QString stamp =
        isqlValue(company(), "select ERTEKSTRING V from BEALLITASOK where AZONOSITO = 'UtolsoMentes';");
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}\\. \\d\\d\\. \\d\\d\\. \\d\\d:\\d\\d:\\d\\d$").match(stamp).hasMatch())
        << stamp.toStdString();
    EXPECT_TRUE(QString::fromUtf8(testsupport::ReadFile(m_program + "/TalvexKettos.ini"))
                    .contains("UtolsoMentes=20"));
    EXPECT_TRUE(
        isqlValue(system(), "select SZOVEG V from LOGTABLE;").startsWith("Mentés: KOD=1; CEGNEV=\"Szőlőskerti"));

    // The backup inside the archive restores with gbak alone to the same data.
    const QString bak = m_root + "/ceg1.bak";
    ASSERT_EQ(runTool("amstool", {"extract", archive(), "ceg1.bak", bak}).exitCode, 0);
    QProcess gbak;
    gbak.start(maintenance::FindGBakPath(QString()), {"-c", bak, m_root + "/copy.fdb"});
    gbak.waitForFinished(120000);
    EXPECT_EQ(companyFingerprint(m_root + "/copy.fdb"), m_fingerprint);

    // Changed after the backup, then restored over the live company with two common tables.
    changeCompany(company());
    isql(system(), "delete from HELYSEGEK where RID = 2;\ncommit;\n");
    ASSERT_NE(companyFingerprint(company()), m_fingerprint);
    const ToolRun r = maintool("restore", script(2, "[KozosAdatok]\nVisszatoltendo=HELYSEGEK,LISTAK\n"));
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith("result 1"));
    EXPECT_EQ(companyFingerprint(company()), m_fingerprint);
    EXPECT_EQ(inactiveIndexes(company()), 0);
    EXPECT_EQ(isqlValue(system(), "select count(*) V from HELYSEGEK;"), "2");
    EXPECT_EQ(isqlValue(system(), "select count(*) V from CEGEK;"), "1");
    EXPECT_TRUE(isqlValue(system(), "select SZOVEG V from LOGTABLE where SZOVEG starting 'Visszatöltés';")
                    .contains("CEL_KOD=1; CEL_CEGNEV=\"Szőlőskerti Borház Kft.\""));
    EXPECT_EQ(QDir(m_maint + "/Log").entryList({"Visszatoltes_*.log"}, QDir::Files).size(), 1);
    EXPECT_TRUE(QString::fromUtf8(testsupport::ReadFile(m_program + "/TalvexKettos.ini"))
                    .contains("UtolsoVisszatoltes="));
    // Nothing is left beside the database.
    EXPECT_EQ(QDir(m_data).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Brumaly1.fdb", "BrumalyRendszer.fdb"}));
}

TEST_F(BackupRestoreOutside, SilentAnswersAndNewCompany)
{
    ASSERT_EQ(backup().exitCode, 0);
    changeCompany(company());
    const QString changed = companyFingerprint(company());

    // A live database held open elsewhere: refused, unchanged, result -2.
    {
        QProcess holder;
        holder.start("isql-fb", {"-q", "-user", "SYSDBA", company()});
        ASSERT_TRUE(holder.waitForStarted(10000));
        holder.write("set list on;\nselect count(*) as N from PARTNERTORZS;\n");
        for (int i = 0; i < 100 && !holder.readAllStandardOutput().contains("N "); ++i)
            holder.waitForReadyRead(100);
        const QByteArray before =
            QCryptographicHash::hash(testsupport::ReadFile(company()), QCryptographicHash::Sha256);
        const ToolRun r = maintool("restore", script(2, QString()));
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.startsWith("result -2"));
        EXPECT_TRUE(r.out.contains("lehetséges hogy az adatbázis használatban van")) << r.out.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(testsupport::ReadFile(company()), QCryptographicHash::Sha256),
                  before);
        holder.write("rollback;\nquit;\n");
        holder.closeWriteChannel();
        holder.waitForFinished(10000);
        EXPECT_EQ(companyFingerprint(company()), changed);
    }

    // The only target is another company now: skipped, nothing done.
    isql(system(),
         "update CEGEK set CEGNEV = 'Más Kft.', ADOSZAM = '99999999-1-01' where KOD = 1;\ncommit;\n", "UTF8");
    {
        const ToolRun r = maintool("restore", script(2, QString()));
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString();
        EXPECT_TRUE(r.out.startsWith("result 0"));
        EXPECT_EQ(companyFingerprint(company()), changed);
    }

    // The last-used company is unknown: the archive's company comes back as a new one.
    writeProgramIni(42);
    {
        const ToolRun r = maintool("restore", script(2, QString()));
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
        EXPECT_EQ(companyFingerprint(m_data + "/Brumaly2.fdb"), m_fingerprint);
        EXPECT_EQ(
            isqlValue(system(), "select FILEKOD || '|' || FILENEV || '|' || CEGNEV V from CEGEK where KOD <> 1;"),
            "2|Brumaly2.fdb|Szőlőskerti Borház Kft.");
        EXPECT_EQ(companyFingerprint(company()), changed);
    }
}

TEST_F(BackupRestoreOutside, FailedBackupPutsTheStampBackAndWritesNoArchive)
{
    // A gbak that fails: the stamp written before it is put back, no archive appears.
    const QString gbak = m_root + "/gbak";
    testsupport::WriteFile(gbak, "#!/bin/sh\necho 'gbak: ERROR: cannot attach' >&2\nexit 1\n",
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    isql(company(), "update BEALLITASOK set ERTEKSTRING = '2001. 01. 01. 10:00:00' where AZONOSITO = "
                    "'UtolsoMentes';\ncommit;\n");
    QDir().mkpath(m_root + "/out");
    const QString job = script(1, "[CEG1]\nKod=1\nDBFileNev=Brumaly1.fdb\nCegnev=X\n");
    QString text = QString::fromUtf8(testsupport::ReadFile(job));
    text.replace(QRegularExpression("GBakPath=[^\\r\\n]*\\r\\n"), "GBakPath=" + gbak + "\r\n");
    testsupport::WriteFile(job, text.toUtf8());
    const ToolRun r = maintool("backup", job);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith("result -2"));
    EXPECT_FALSE(QFile::exists(archive()));
    EXPECT_EQ(isqlValue(company(), "select ERTEKSTRING V from BEALLITASOK where AZONOSITO = 'UtolsoMentes';"),
              "2001. 01. 01. 10:00:00");
}

TEST_F(BackupRestoreOutside, KilledRestoresLeaveAWholeDatabase)
{
    // A large company (TALVEX_KILL_TEST_MB megabytes, 24 by default: the test run bounds each test to 300 s,
    // and the test makes about eight whole restores, which a loaded machine running the sanitizer build needs
    // most of that time for) backed up once.
    const int megabytes = qEnvironmentVariableIsSet("TALVEX_KILL_TEST_MB")
                              ? qEnvironmentVariableIntValue("TALVEX_KILL_TEST_MB")
                              : 24;
    QFile::remove(company());
    newDatabase(QString::fromUtf8(kCompanyDdl) + companyData(30, megabytes * 1024 * 1024 / 16500, 16000),
                company(), "UTF8");
    const QString restored = companyFingerprint(company());
    ASSERT_EQ(backup().exitCode, 0);
    const QString job = script(2, QString());

    // One whole run gives the time the kills are spread over.
    changeCompany(company());
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(maintool("restore", job).exitCode, 0);
    const qint64 whole = timer.elapsed();
    ASSERT_EQ(companyFingerprint(company()), restored);

    int oldSeen = 0, newSeen = 0;
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        changeCompany(company());
        // By content, not by bytes: the restore's check for other users opens
        // the live database just before the swap, and every transaction start
        // rewrites its header page.
        const QString before = companyFingerprint(company());
        ASSERT_NE(before, restored);
        QProcess p;
        p.start(testsupport::ProgramPath("maintool"), {"--folder", m_maint, "restore", job});
        ASSERT_TRUE(p.waitForStarted(10000));
        // From early in gbak's run to just after the swap.
        QThread::msleep(static_cast<unsigned long>(whole * (k + 1) / 12));
        p.kill();
        p.waitForFinished(10000);
        const QString after = companyFingerprint(company());
        if (after == before) {
            ++oldSeen;
        } else {
            EXPECT_EQ(after, restored);
            ++newSeen;
        }
    }
    // The next whole run cleans what the killed ones left.
    ASSERT_EQ(maintool("restore", job).exitCode, 0);
    EXPECT_EQ(companyFingerprint(company()), restored);
    EXPECT_EQ(QDir(m_data).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Brumaly1.fdb", "BrumalyRendszer.fdb"}));
    // No work folder of a killed run is left (the test runs with a private TMPDIR).
    EXPECT_EQ(QDir(qEnvironmentVariable("TMPDIR") + "/Ostrel").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());
    std::fprintf(stderr, "kills: %d left the old database, %d the restored one (whole run %lld ms)\n",
                 oldSeen, newSeen, static_cast<long long>(whole));
}
