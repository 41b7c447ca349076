/*
 * Exercises the export of common tables to XML, their packing into folder 6 of an archive and
 * their restoration into a Firebird database. The database tests build a fresh file from
 * kSystemDdl, work on it through a SystemDb attachment and then judge the result with scalar,
 * which asks isql instead of the code under test. The attachment has to be gone before isql opens
 * the same file, so the order is attach, act, close, query. Errors are read from
 * library::LastErrorMessage right after the call.
 */
#include "maintenance/CommonTables.h"

#include "library/GeneralCommon.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

// Rows are chosen for their edges: 9007199254740993 is 2^53 + 1, which a double cannot hold, row 3
// is null apart from its RID, and RID 7 stands before 3 so that the highest is not the last. In
// LISTAK the GUID {A} occurs under ALTIPUS 1000 and under 5, which tells a merge by GUID alone
// from one that respects the subtype. The triggers fill in a RID only when it is null.
const char* kSystemDdl = R"(
create table HELYSEGEK (RID integer not null primary key, NEV varchar(40), NAGY bigint, OSSZEG numeric(15,2),
  DATUM date, IDOPONT timestamp, MEGJ blob sub_type text, KEP blob sub_type 0);
create generator HELYSEGEK_GEN;
create table LISTAK (RID integer not null primary key, LISTAGUID varchar(38), ALTIPUS integer, NEV varchar(40));
create generator LISTAK_GEN;
create table VFSMENTETT (RID integer not null primary key, FILENAME varchar(100), ADAT blob sub_type 0);
create generator VFSMENTETT_GEN;
set term ^;
create trigger LISTAK_BI for LISTAK before insert as begin if (new.RID is null) then new.RID = gen_id(LISTAK_GEN, 1); end^
create trigger VFSMENTETT_BI for VFSMENTETT before insert as begin
  if (new.RID is null) then new.RID = gen_id(VFSMENTETT_GEN, 1); end^
set term ;^
create table USERS (RID integer not null primary key, NEV varchar(20));
create table "ROSSZ TABLA" (RID integer);
commit;
insert into HELYSEGEK values (1, 'Győr', 9007199254740993, 1234567.89, '2006-03-15', '2006-03-15 14:22:05',
  'Hosszú ő ű szöveg', x'00FF10');
insert into HELYSEGEK values (7, 'Szőlőskert', -5, 0.01, null, null, null, null);
insert into HELYSEGEK values (3, null, null, null, null, null, null, null);
insert into LISTAK values (1, '{A}', 1000, 'Első lista');
insert into LISTAK values (2, '{B}', 1000, 'Második lista');
insert into LISTAK values (3, '{A}', 5, 'Más altípus');
insert into VFSMENTETT values (1, 'sablon.txt', x'414243');
insert into USERS values (1, 'admin');
set generator LISTAK_GEN to 3;
set generator VFSMENTETT_GEN to 1;
)";

// Holds an open attachment from construction on. Tests end it by leaving the scope or with
// db.Close() before isql touches the file.
struct SystemDb
{
    platform::FbDatabase db;

    explicit SystemDb(const QString& path)
    {
        db.SetDatabaseName(path);
        db.SetParams(FBConnectionParams("SYSDBA", "", true));
        db.Open();
    }
};

// The query must name its one column V, because list mode prints the column name followed by the
// value: "V    7" gives "7". Without a "V " in the output the whole text comes back, so a failed
// comparison shows what isql said.
QString scalar(const QString& path, const QString& sql)
{
    const QString out = isql(path, "set list on;\n" + sql + "\n", "UTF8");
    const qsizetype eq = out.indexOf("V ");
    QString value = eq < 0 ? out : out.mid(eq + 2).trimmed();
    // A blob value (list()) comes after its blob id line.
    static const QRegularExpression blobId("^[0-9a-f]+:[0-9a-f]+\\s*\n");
    // The pattern is anchored to the start and needs hex digits on both sides of the colon up to
    // the line end. A line such as "0:1" goes, while a value beginning "1:Győr" stays.
    return value.remove(blobId).trimmed();
}

// Runs in a separate isql process, so no attachment of the test may be open on the file.
void changeDatabase(const QString& path, const QString& script)
{
    isql(path, script, "UTF8");
}

// Exports the tables into a folder and packs them into folder 6 of a new archive.
QString exportToArchive(platform::FbDatabase& db, const QString& dir, const QStringList& tables)
{
    // Collects bare file names, relative to dir; the folder is put in front again when they are
    // added to the archive.
    QStringList files;
    QList<TKozosDBAdatok> kozos;
    // The order and the file names come from CommonTables(), not from the argument. A requested
    // name that is not in that list is passed over here and shows up only in the count below.
    for (const TCommonTableInfo& t : CommonTables())
        if (tables.contains(t.TableName))
            ExportCommonTable(db, dir + "/", t.TableName, t.Megnevezes, t.FileName, files, kozos);
    EXPECT_EQ(kozos.size(), tables.size());
    const QString archive = dir + "/mentes.ams";
    TAdvancedMediaStream ams;
    ams.SetFileName(archive);
    ams.Open();
    ams.AddFolder(0, "KozosAdatok", "", 6);
    for (const QString& f : files)
        ams.AddFile(dir + "/" + f, f, ".xml", 6);
    // Closed before returning, because callers open the same file through another stream.
    ams.Close();
    return archive;
}

} // namespace

TEST(CommonTables, ExportListsAndKinds)
{
    EXPECT_EQ(CommonTables().size(), 21);
    EXPECT_EQ(CommonTables().first().FileName, "Cegek.xml");
    // The same table is exported for 4 but not for 1, so the answer depends on the number as well
    // as on the name.
    EXPECT_TRUE(ExportsCommonTable("SZURESPARAMETEREK", 4));
    EXPECT_FALSE(ExportsCommonTable("SZURESPARAMETEREK", 1));
    EXPECT_EQ(RestorableCommonTables().size(), 16);
    EXPECT_FALSE(IsRestorableCommonTable("CEGEK"));
    EXPECT_FALSE(IsRestorableCommonTable("USERS"));
    EXPECT_TRUE(IsRestorableCommonTable("listak"));
    // The 31 character name is cut to 27 so that with the four of "_GEN" it is again 31, the
    // longest identifier Firebird 3 takes.
    EXPECT_EQ(CommonTableGeneratorName("ABCDEFGHIJKLMNOPQRSTUVWXYZ12345"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ1_GEN");
}

// Takes a backup, changes the database and restores. Each change has its own expected fate: the
// deleted HELYSEGEK row 7 returns, the new row 99 disappears and the generator falls from 500,
// while in LISTAK the added {C} and the edit of subtype 5 survive.
TEST(CommonTables, ExportReadsBackAndRestoresByKindOfTable)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = newDatabase(kSystemDdl, dir + "/system.fdb", "UTF8");
    QString archive;
    {
        // The inner scope ends this attachment before changeDatabase starts isql on the file.
        SystemDb s(path);
        archive = exportToArchive(s.db, dir, {"HELYSEGEK", "LISTAK", "VFSMENTETT", "USERS"});
    }
    // The export is well-formed XML with a Table element, its fields and one record per row.
    QProcess lint;
    // An outside parser counts the records, so a mistake shared by the export and the restore
    // cannot hide. Three HELYSEGEK rows must give 3; no output at all fails too.
    lint.start("xmllint", {"--xpath", "count(/*/Table/Record)", dir + "/Helysegek.xml"});
    lint.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(lint.readAllStandardOutput()).trimmed(), "3");

    // Changes after the backup.
    changeDatabase(path, "delete from HELYSEGEK where RID = 7;\n"
                         "update HELYSEGEK set NEV = 'Más', NAGY = 1 where RID = 1;\n"
                         "insert into HELYSEGEK values (99, 'Új', null, null, null, null, null, null);\n"
                         "update LISTAK set NEV = 'átírt' where RID = 1;\n"
                         "update LISTAK set NEV = 'másik átírt' where RID = 3;\n"
                         "delete from LISTAK where RID = 2;\n"
                         "insert into LISTAK values (4, '{C}', 1000, 'Saját lista');\n"
                         "set generator HELYSEGEK_GEN to 500;\n"
                         "set generator LISTAK_GEN to 10;\n"
                         "commit;\n");
    TAdvancedMediaStream ams;
    ams.SetFileName(archive);
    // The mode has to be set before Open, which uses it.
    ams.SetOpenMode(QIODevice::ReadOnly);
    ams.Open();
    ASSERT_TRUE(ams.Active());
    SystemDb s(path);
    ASSERT_TRUE(RestoreCommonTable(ams, s.db, "Helysegek.xml", "HELYSEGEK", 1))
        << library::LastErrorMessage().toStdString();
    ASSERT_TRUE(RestoreCommonTable(ams, s.db, "Listak.xml", "LISTAK", 1))
        << library::LastErrorMessage().toStdString();
    ASSERT_TRUE(RestoreCommonTable(ams, s.db, "VFSMentett.xml", "VFSMENTETT", 1));
    // Releases the file for the isql queries below.
    s.db.Close();

    // Replaced: the rows of the backup exactly, 64-bit, exact and blob values whole,
    // the generator at the highest RID.
    EXPECT_EQ(scalar(path, "select list(RID || ':' || coalesce(NEV, '-'), ',') V from "
                           "(select * from HELYSEGEK order by RID);"),
              "1:Győr,3:-,7:Szőlőskert");
    // Passed through a double, NAGY would come back as 9007199254740992, one too low.
    EXPECT_EQ(
        scalar(
            path,
            "select NAGY || '|' || OSSZEG || '|' || DATUM || '|' || IDOPONT V from HELYSEGEK where RID = 1;"),
        "9007199254740993|1234567.89|2006-03-15|2006-03-15 14:22:05.0000");
    // The cast makes isql print the text itself instead of a blob id.
    EXPECT_EQ(scalar(path, "select cast(MEGJ as varchar(100)) V from HELYSEGEK where RID = 1;"),
              "Hosszú ő ű szöveg");
    // Octets are printed as hex digits. The value starts with a zero byte, so a copy that stops at
    // zero would be noticed.
    EXPECT_EQ(scalar(path, "select cast(substring(KEP from 1 for 3) as varchar(3) character set octets) V "
                           "from HELYSEGEK where RID = 1;")
                  .toUpper(),
              "00FF10");
    // A step of 0 reads the generator without moving it.
    EXPECT_EQ(scalar(path, "select gen_id(HELYSEGEK_GEN, 0) V from rdb$database;"), "7");
    // Merged by GUID among ALTIPUS 1000: row 1 updated in place, row 2 inserted again
    // (new RID), the other subtype and the own list untouched; the backup's row of the
    // other subtype takes no part.
    EXPECT_EQ(scalar(path, "select list(LISTAGUID || ALTIPUS || '=' || NEV, ',') V from "
                           "(select * from LISTAK order by LISTAGUID, ALTIPUS);"),
              "{A}5=másik átírt,{A}1000=Első lista,{B}1000=Második lista,{C}1000=Saját lista");
    // The old RID shows that the row was updated, not deleted and inserted again.
    EXPECT_EQ(scalar(path, "select RID V from LISTAK where NEV = 'Első lista';"), "1");
    // Compared with the highest RID and not with a fixed number, since the test does not prescribe
    // which RID the reinserted {B} row receives.
    EXPECT_EQ(scalar(path, "select gen_id(LISTAK_GEN, 0) V from rdb$database;"),
              scalar(path, "select max(RID) V from LISTAK;"));
    // The file was still there at the restore and must not end up twice.
    EXPECT_EQ(scalar(path, "select count(*) V from VFSMENTETT;"), "1");
}

// Packs hand-written exports, each wrong in its own way, and expects every restore to fail with a
// message and to leave the seeded rows alone.
TEST(CommonTables, UntrustedOrDamagedExportsAreRefused)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = newDatabase(kSystemDdl, dir + "/system.fdb", "UTF8");
    const QString archive = dir + "/mentes.ams";
    {
        TAdvancedMediaStream ams;
        ams.SetFileName(archive);
        ams.Open();
        ams.AddFolder(0, "KozosAdatok", "", 6);
        // AddFile takes a path, so the text is first written to disk. The lambda works on the open
        // archive and is of use only before ams.Close().
        const auto add = [&](const QString& name, const QByteArray& text) {
            testsupport::WriteFile(dir + "/" + name, text);
            ams.AddFile(dir + "/" + name, name, ".xml", 6);
        };
        add("Users.xml",
            "<Root><Table><Fields><Field FieldName=\"RID\" FieldType=\"integer\"/></Fields></Table></Root>");
        add("Helysegek.xml", "<Root><Table><Fields/></Table></Root>");
        add("Listak.xml", "<Root><Tabla/></Root>");
        add("Bankok.xml", "not xml at all");
        // The second field name carries a statement of its own, which must be turned down before
        // it can become part of any SQL.
        add("Orszagok.xml", "<Root><Table><Fields><Field FieldName=\"RID\" FieldType=\"integer\"/>"
                            "<Field FieldName=\"NEV; drop table X\" FieldType=\"string\"/></Fields>"
                            "<Record RID=\"1\"/></Table></Root>");
        add("Ures.xml",
            "<Root><Table><Fields><Field FieldName=\"RID\" FieldType=\"integer\"/></Fields></Table></Root>");
        ams.Close();
    }
    TAdvancedMediaStream ams;
    ams.SetFileName(archive);
    ams.SetOpenMode(QIODevice::ReadOnly);
    ams.Open();
    SystemDb s(path);
    // File and table are given separately, so that Ures.xml and the absent Nincs.xml can both be
    // aimed at HELYSEGEK, which has rows to lose.
    const struct
    {
        const char *file, *table;
    } cases[] = {
        {"Users.xml", "USERS"},         // not one of the sixteen
        {"Helysegek.xml", "HELYSEGEK"}, // no fields
        {"Listak.xml", "LISTAK"},       // no Table element
        {"Bankok.xml", "BANKOK"},       // not XML
        {"Orszagok.xml", "ORSZAGOK"},   // a field name that is no identifier
        {"Ures.xml", "HELYSEGEK"},      // no rows for a table that has rows
        {"Nincs.xml", "HELYSEGEK"},     // not in the archive
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(RestoreCommonTable(ams, s.db, c.file, c.table, 1)) << c.file;
        EXPECT_FALSE(library::LastErrorMessage().isEmpty()) << c.file;
    }
    s.db.Close();
    // Both tables were seeded with three rows; a restore that emptied its table before refusing
    // the file would leave fewer.
    EXPECT_EQ(scalar(path, "select count(*) V from HELYSEGEK;"), "3");
    EXPECT_EQ(scalar(path, "select count(*) V from LISTAK;"), "3");
}
