// maintool's archive information, company list, event log and server state,
// checked from outside: output read back by xmllint and isql-fb.

#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupInfo.h"

#include "maintenance/tests/MaintenanceTestFiles.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QFile>
#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

QString maintool()
{
    return testsupport::ProgramPath(QStringLiteral("maintool"));
}

// Builds an archive holding one value. The callback runs after SetFileName and before Open, so its
// header text is in place when the archive is opened. Passing {} leaves the header untouched and
// gives an archive without job information.
QString archiveWithHeader(const QString& dir, const QString& name, const std::function<void(QBuffer&)>& header)
{
    const QString path = dir + u'/' + name;
    TAdvancedMediaStream ams;
    ams.SetFileName(path);
    // An empty std::function tests as false; calling it would throw.
    if (header) header(*ams.HeaderStream());
    ams.Open();
    ams.AddValue(QStringLiteral("adat"), QStringLiteral("adat.txt"), QString(), 0);
    ams.Close();
    return path;
}

TKarbantartasAdatok backupJob()
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 10;
    // Date and time of day are added into one value, which the record output shows as
    // 2026-12-17T17:04:03.
    job.KarbantartasInfo.Idopont = platform::EncodeDate(2026, 12, 17) + platform::EncodeTime(17, 4, 3, 0);
    TKarbantartasCegInfo a;
    a.Kod = 1;
    a.Cegnev = QStringLiteral("Szőlőskerti Borház Kft.");
    TKarbantartasCegInfo b;
    b.Kod = 2;
    b.Cegnev = QStringLiteral("Második Bt.");
    job.Cegek = {a, b};
    job.KozosAdatok.append({QStringLiteral("Listák"), QStringLiteral("LISTAK"), QStringLiteral("listak.gbk"), false});
    return job;
}

// Selects the database user through ISC_USER. The embedded engine checks no password, and one set
// on the machine is removed so that it cannot influence the run.
QProcessEnvironment sysdba()
{
    // Starts from the system's variables because an environment handed to run replaces the
    // inherited one as a whole, PATH included.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

} // namespace

TEST(MaintoolOutside, InfoPrintsTheInformationAsUtf8Xml)
{
    const QString dir = testsupport::NewTempFolder();
    const QString archive =
        archiveWithHeader(dir, "ment.ams", [](QBuffer& header) { WriteBackupInfo(header, backupJob()); });
    const ProcessResult r = run(maintool(), {QStringLiteral("info"), archive});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = QString::fromUtf8(r.out);
    // Decoding puts replacement characters in place of bad bytes, so the round trip gives the same
    // bytes only for valid UTF-8. Windows-1250 output would fail on the accented letters.
    EXPECT_EQ(text.toUtf8(), r.out); // valid UTF-8 as it stands
    EXPECT_TRUE(text.contains(QStringLiteral("Szőlőskerti Borház Kft."))) << r.out.toStdString();
    // The document comes in through standard input, named by the dash. CegekSzama also begins with
    // "Ceg" and is left out by name, so two companies give 2 and not 3.
    const ProcessResult count =
        run(QStringLiteral("xmllint"),
            {QStringLiteral("--xpath"),
             QStringLiteral("count(/Root/Cegek/*[starts-with(name(),\"Ceg\") and name()!=\"CegekSzama\"])"),
             QStringLiteral("-")},
            QString(), r.out);
    EXPECT_EQ(count.exitCode, 0) << count.err.toStdString();
    EXPECT_EQ(count.out.trimmed(), QByteArray("2"));

    // Without job information the command exits with 1 and prints nothing, so a caller cannot take
    // an empty document for a result.
    const QString bare = archiveWithHeader(dir, "ures.ams", {});
    const ProcessResult none = run(maintool(), {QStringLiteral("info"), bare});
    EXPECT_EQ(none.exitCode, 1) << none.out.toStdString();
    EXPECT_TRUE(none.out.isEmpty());
}

TEST(MaintoolOutside, InfoRecordUsesTheJobRecordNames)
{
    const QString dir = testsupport::NewTempFolder();
    const QString archive =
        archiveWithHeader(dir, "ment.ams", [](QBuffer& header) { WriteBackupInfo(header, backupJob()); });
    const ProcessResult r = run(maintool(), {QStringLiteral("info"), QStringLiteral("--record"), archive});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = QString::fromUtf8(r.out);
    // The line feed at the end of each text pins the whole value: "CegekSzama=2" would otherwise
    // also match 20.
    for (const char* line : {"Ceg1.Cegnev=Szőlőskerti Borház Kft.\n", "Ceg2.Kod=2\n", "CegekSzama=2\n",
                             "KozosAdatok1.TableName=LISTAK\n", "KozosAdatok1.Visszatoltendo=1\n",
                             "Idopont=2026-12-17T17:04:03\n", "Info.Tipus=1\n", "KotetekSzama=1\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();

    // An older program's 12-hour time.
    const QString older = archiveWithHeader(dir, "regi.ams", [](QBuffer& header) {
        // Written by hand in Windows-1250, with the month first. 5:04:03 PM has to become
        // 17:04:03, and 1/2/2026 is 2 January, not 1 February.
        header.write(platform::ToWin1250(QStringLiteral(
            "<?talvexxml version=\"1.0\"?>\r\n<Root><TalvexInfo><Tipus>1</Tipus><TipusSzoveg>Mentés</TipusSzoveg>"
            "<Idopont>12/17/2026 5:04:03 PM</Idopont></TalvexInfo><KarbantartasInfo><Idopont>1/2/2026 9:15:00 AM"
            "</Idopont></KarbantartasInfo></Root>")));
    });
    const ProcessResult o = run(maintool(), {QStringLiteral("info"), QStringLiteral("--record"), older});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains("Info.Idopont=2026-12-17T17:04:03\n")) << o.out.toStdString();
    // The leading line feed keeps this key apart from Info.Idopont, which ends in the same word.
    EXPECT_TRUE(o.out.contains("\nIdopont=2026-01-02T09:15:00\n")) << o.out.toStdString();
    EXPECT_TRUE(o.out.contains("Info.TipusSzoveg=Mentés\n"));

    EXPECT_EQ(run(maintool(), {QStringLiteral("info"), QStringLiteral("--record"), dir + "/none.ams"}).exitCode, 1);
}

// Works on a database file opened by the embedded engine, so no server is needed. maintool reads
// rows that isql wrote, and isql then looks up the row that maintool wrote.
TEST(MaintoolOutside, CompaniesAndLogOnAnEmbeddedDatabase)
{
    const QString path = testsupport::NewTempFolder() + "/rendszer.fdb";
    // The rows tell the filters apart: company 1 is plain, 2 has an ARCHIVKOD of 3 and 3 has
    // TOROLT set. The blanks around 111 show whether ADOSZAM is trimmed.
    isql(QString(), QStringLiteral(
                        "create database '%1' default character set ISO8859_2;\n"
                        "create table CEGEK (KOD integer not null primary key, EV integer, FILEKOD integer, "
                        "ARCHIVKOD integer, CEGNEV varchar(100), ADOSZAM varchar(20), EUADOSZAM varchar(20), "
                        "FILENEV varchar(255), ALIASNEV varchar(50), TOROLT smallint);\n"
                        "create table LOGTABLE (IDOPONT timestamp, USERKOD integer, USERNAME varchar(20), "
                        "COMPUTERNAME varchar(50), SZOVEG varchar(1024));\n"
                        "insert into CEGEK values (1, 2025, 1, 0, 'Beta Kft.', ' 111 ', null, 'C1.FDB', null, 0);\n"
                        "insert into CEGEK values (2, 2025, 2, 3, 'Alfa Bt.', '222', null, 'C2.FDB', null, 0);\n"
                        "insert into CEGEK values (3, 2024, 3, 0, 'Gamma Zrt.', '333', null, 'C3.FDB', null, 1);\n"
                        "commit;\n")
                        .arg(path));
    // isql returns text and no status, so the file itself is the sign that the script ran.
    ASSERT_TRUE(QFile::exists(path));
    const QProcessEnvironment env = sysdba();
    ProcessResult r = run(maintool(), {QStringLiteral("companies"), path}, QString(), QByteArray(), env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // By default the archived company 2 and the deleted company 3 are left out. The columns are
    // KOD, CEGNEV, ADOSZAM, EV, ARCHIVKOD and FILENEV, parted by tabs.
    EXPECT_EQ(r.out, QByteArray("1\tBeta Kft.\t111\t2025\t0\tC1.FDB\n"));
    r = run(maintool(),
            {QStringLiteral("companies"), path, QStringLiteral("--deleted"), QStringLiteral("2"),
             QStringLiteral("--archive"), QStringLiteral("2")},
            QString(), QByteArray(), env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The value 2 lets in all three rows, in the order of their names and not of KOD.
    EXPECT_EQ(r.out, QByteArray("2\tAlfa Bt.\t222\t2025\t3\tC2.FDB\n1\tBeta Kft.\t111\t2025\t0\tC1.FDB\n"
                                "3\tGamma Zrt.\t333\t2024\t0\tC3.FDB\n"));
    // An option value out of range exits with 2, apart from the 1 of a failed write below.
    EXPECT_EQ(run(maintool(), {QStringLiteral("companies"), path, QStringLiteral("--deleted"), QStringLiteral("3")},
                  QString(), QByteArray(), env)
                  .exitCode,
              2);

    r = run(maintool(),
            {QStringLiteral("log"), path, QStringLiteral("--kind"), QStringLiteral("4"), QStringLiteral("--simple"),
             QStringLiteral("Mentés kész")},
            QString(), QByteArray(), env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("1\n"));
    // Searching for the plain letters "Ment" avoids comparing the accented one across character
    // sets.
    const QString rows = isql(path, "select 'n=' || count(*) from LOGTABLE where SZOVEG starting with 'Ment';\n");
    EXPECT_TRUE(rows.contains("n=1")) << rows.toStdString();
    // The full layout does not fit this table: reported, nothing written.
    r = run(maintool(), {QStringLiteral("log"), path, QStringLiteral("--kind"), QStringLiteral("4"), QStringLiteral("x")},
            QString(), QByteArray(), env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
}

// The machine may or may not have a server, so each of the four states is accepted and only the
// shape of the line is fixed.
TEST(MaintoolOutside, ServerStateLine)
{
    const ProcessResult r = run(maintool(), {QStringLiteral("server-state")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    static const QRegularExpression form(QStringLiteral(
        R"(^server=(running|stopped|pending|unknown) guardian=(running|stopped|pending|unknown) unit=\S+ port=\d+\n$)"));
    EXPECT_TRUE(form.match(QString::fromUtf8(r.out)).hasMatch()) << r.out.toStdString();
}

// The last path uses the finished XML file as if it were a folder. That fails for every user, even
// one whom permission bits would not stop.
TEST(MaintoolOutside, VersionXml)
{
    const QString file = testsupport::NewTempFolder() + "/verzio.xml";
    const ProcessResult r = run(maintool(), {QStringLiteral("version-xml"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).exitCode, 0);
    const ProcessResult names =
        run(QStringLiteral("xmllint"),
            {QStringLiteral("--xpath"), QStringLiteral("string(//VersionItem[@ItemName=\"Qt\"]/@Version)"), file});
    // string() gives empty text for a missing item, so this covers both an absent Qt row and one
    // without a version.
    EXPECT_FALSE(names.out.trimmed().isEmpty());
    // Unwritable place: a failure, not a silent success.
    EXPECT_NE(run(maintool(), {QStringLiteral("version-xml"), file + "/nincs/x.xml"}).exitCode, 0);
}
