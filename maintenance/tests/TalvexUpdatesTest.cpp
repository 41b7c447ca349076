/*
 * Builds update files from list definitions, virtual files, scripts and stored procedures, reads
 * them back, and applies them to Firebird databases. Items are added to a common update object,
 * saved as XML and loaded by the class of one kind, which decodes the data parts of that kind.
 * Script cutting is checked on plain text without a database. The apply tests share one database
 * and look at the result through isql, for which their own connection is closed for a moment. The
 * last test runs the same steps through the maintool program on two databases and checks its
 * output, its exit codes and the stored rows.
 */
#include "maintenance/TalvexUpdates.h"

#include "library/GeneralCommon.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/tests/CompanyDatabases.h"
#include "maintenance/tests/DBUpdateFiles.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace maintenance;
using maintenance_tests::isql;
using namespace maintenance_tests;
using platform::FbDatabase;
using platform::FbTransaction;

namespace
{

// The triggers fill RID when an insert leaves it out, and the inserts in these tests rely on that.
// The terminator is changed to ^ because the trigger and procedure bodies contain semicolons, at
// which isql would otherwise cut them. P_OLD returns 1, so a redefined version that returns
// another number can be told from it.
const char* const kUpdateTables = R"(
create table LISTAK (RID integer not null primary key, TIPUS integer, ALTIPUS integer, EV integer,
  AZONOSITO varchar(100), LISTAINTINFO integer, SCRIPT blob sub_type 0);
create generator LISTAK_GEN;
create table VFS (RID integer not null primary key, FILENAME varchar(255), FILEDATA blob sub_type 0);
create generator VFS_GEN;
set term ^;
create trigger LISTAK_BI for LISTAK before insert as begin if (new.RID is null) then new.RID = gen_id(LISTAK_GEN, 1); end^
create trigger VFS_BI for VFS before insert as begin if (new.RID is null) then new.RID = gen_id(VFS_GEN, 1); end^
create procedure P_OLD returns (N integer) as begin N = 1; suspend; end^
set term ;^
)";

// An SQL expression with exactly these bytes (a blob built from hexadecimal
// pieces), so that isql compares a stored blob with Firebird's own HASH().
QString bytesExpression(const QByteArray& bytes)
{
    // The cast of the first piece makes the whole concatenation a blob; as a varchar it could not
    // hold more than about 32 KB. Each piece of 16000 bytes becomes 32000 hexadecimal digits. For
    // 70000 bytes the loop appends at 16000, 32000, 48000 and 64000, the last piece being 6000
    // bytes.
    QString e = QStringLiteral("cast(x'%1' as blob sub_type 0)").arg(library::BinToHex(bytes.left(16000)));
    for (qsizetype at = 16000; at < bytes.size(); at += 16000)
        e += QStringLiteral(" || x'%1'").arg(library::BinToHex(bytes.mid(at, 16000)));
    return e;
}

QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    // The factor 31 is odd, so each full run of 256 bytes holds every byte value once, zero
    // included. The term i >> 8 shifts each run by one, so swapped or repeated blocks show up:
    // with seed 1, byte 0 is 7 and byte 256 is 8.
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return b;
}

// The items as an update object of a kind reads them from a file (scripts
// and procedure texts decoded).
template <class T> std::unique_ptr<T> reloaded(const TCustomTalvexUpdate& written)
{
    // Each call writes into a new folder, so two reloaded updates never share a file.
    const QString file = testsupport::NewTempFolder() + "/update.xml";
    written.SaveToFile(file);
    auto update = std::make_unique<T>(1);
    update->LoadFromFile(file);
    return update;
}

// A database file with an open connection. The order of the members matters: the transaction takes
// the address of db, so db must be built before it and destroyed after it. The transaction is made
// the default one of the connection, which lets tests ask tr whether an apply left it open.
struct UpdateDb
{
    QString path;
    FbDatabase db;
    FbTransaction tr{&db};

    UpdateDb() : path(maintenance_tests::newDatabase(QString::fromUtf8(kUpdateTables))) { open(); }
    void open()
    {
        // The name and the parameters must be set before Open.
        db.SetDatabaseName(path);
        SetProgramDatabaseParams(db, QStringLiteral("SYSDBA"), QString());
        db.Open();
        tr.SetParams(FBTransactionParams());
        db.SetDefaultTransaction(&tr);
    }
    // The embedded engine holds the file alone: ours is closed meanwhile.
    QString isqlValue(const QString& sql)
    {
        // Only the connection is closed and opened again; its name, parameters and default
        // transaction stay as open() set them.
        db.Close();
        const QString out = maintenance_tests::isqlValue(path, sql);
        db.Open();
        return out;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The file format

TEST(TalvexUpdatesFormat, WrittenFileReadsBackPerKind)
{
    TCommonTalvexUpdate written(1);
    written.Header().SetAsString(QStringLiteral("Verzioszam"), QStringLiteral("2.31"));
    // The numbers are the destination, the type, the subtype, the year and the version info. The
    // script has a zero byte in the middle, so its length of 14 (5 + 1 + 8) is given; without it
    // the array would end after "lista".
    addLista(written, QStringLiteral("Számlatükör"), 2, 5, 0, 2007, 7, QByteArray("lista\0tartalom", 14));
    addVfs(written, QStringLiteral("Logo"), 1, QStringLiteral("logo.bmp"), 2, pattern(300, 1));
    // The accented letters here and in the procedure text check that statements survive the way
    // through the file, not only raw bytes.
    addQuery(written, QStringLiteral("Tabla"), 2, QStringLiteral("create table ÁRAK (N integer)"));
    addProcedure(written, QStringLiteral("Eljaras"), 1, QStringLiteral("P_X"),
                 QStringLiteral("alter procedure P_X as begin /* őű */ end"));
    const QString file = testsupport::NewTempFolder() + "/update.xml";
    written.SaveToFile(file);

    const QByteArray bytes = testsupport::ReadFile(file);
    EXPECT_TRUE(bytes.contains("<Updates>"));
    EXPECT_TRUE(bytes.contains("<FileType>TalvexDBUpdate</FileType>"));
    // Data parts stand in the file as hexadecimal digits inside a CDATA section, so zero bytes and
    // any other value can be kept in XML.
    EXPECT_TRUE(bytes.contains("<Script><![CDATA[" + library::BinToHex(QByteArray("lista\0tartalom", 14)).toLatin1()));
    EXPECT_TRUE(bytes.contains("<FileData><![CDATA["));
    // The outside checker agrees that the file is well-formed XML.
    const auto lint = maintenance_tests::run("xmllint", {"--noout", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();

    // Built with 0, but the header reads 1 after loading: the program number comes from the file
    // and replaces the one given to the constructor.
    TCommonTalvexUpdate common(0);
    common.LoadFromFile(file);
    ASSERT_EQ(common.Count(), 4);
    EXPECT_EQ(common.Header().GetByName(QStringLiteral("Verzioszam"))->GetAsString(), QStringLiteral("2.31"));
    EXPECT_EQ(common.Header().GetByName(QStringLiteral("Program"))->GetAsString(), QStringLiteral("1"));
    EXPECT_EQ(common.Items(0)->Name(), QStringLiteral("Számlatükör"));
    EXPECT_EQ(common.Items(0)->ItemType(), utLista);
    // The key of a list is its type, subtype and year joined by tabs; the key of a file is its
    // name.
    EXPECT_EQ(common.Items(0)->KeyValue(), QStringLiteral("5\t0\t2007"));
    EXPECT_EQ(common.Items(1)->KeyText(), QStringLiteral("logo.bmp"));
    // An index past the end gives a null pointer, not an exception.
    EXPECT_EQ(common.Items(4), nullptr);
    // The common reader keeps data parts as values.
    EXPECT_EQ(common.Items(0)->DataCount(), 0);

    TListaUpdate lista(1);
    // A reader of one kind still keeps the items of all kinds, so the positions are those of the
    // file: 0 for the list, 1 for the virtual file, 2 for the script and 3 for the procedure. It
    // moves the data of its own kind out of the values and decodes it.
    lista.LoadFromFile(file);
    EXPECT_EQ(lista.Items(0)->IndexOfData(QStringLiteral("Script")), 0);
    EXPECT_FALSE(lista.Items(0)->Values().Exists(QStringLiteral("Script")));
    EXPECT_EQ(lista.Items(0)->DataBytes(QStringLiteral("Script")), QByteArray("lista\0tartalom", 14));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // The old text is longer than the 14 bytes that follow and leaves the position at its end.
    // GetData must empty the stream and start from the front, or a rest of the old text would stay
    // behind.
    stream.write("old content that must go");
    EXPECT_TRUE(lista.Items(0)->GetData(stream, QStringLiteral("Script")));
    EXPECT_EQ(stream.data(), QByteArray("lista\0tartalom", 14));
    // A data part the item does not have is reported by false.
    EXPECT_FALSE(lista.Items(0)->GetData(stream, QStringLiteral("FileData")));

    TVFSUpdate vfs(1);
    vfs.LoadFromFile(file);
    EXPECT_EQ(vfs.Items(1)->DataBytes(QStringLiteral("FileData")), pattern(300, 1));

    TQueryUpdate query(1);
    query.LoadFromFile(file);
    EXPECT_EQ(query.Items(2)->StringValue(QStringLiteral("QueryData")), QStringLiteral("create table ÁRAK (N integer)"));
    TStoredProcUpdate procedure(1);
    procedure.LoadFromFile(file);
    EXPECT_EQ(procedure.Items(3)->StringValue(QStringLiteral("SQL")),
              QStringLiteral("alter procedure P_X as begin /* őű */ end"));

    // A file read by the common reader is written back unchanged in content.
    const QString again = testsupport::NewTempFolder() + "/again.xml";
    // The common reader holds the data as the hexadecimal text of the file and must write it back
    // as it is. If it were encoded a second time, the reader below would get digits in place of
    // the 300 bytes.
    common.SaveToFile(again);
    TVFSUpdate reread(1);
    reread.LoadFromFile(again);
    EXPECT_EQ(reread.Items(1)->DataBytes(QStringLiteral("FileData")), pattern(300, 1));
}

TEST(TalvexUpdatesFormat, BadInputIsRefused)
{
    const QString folder = testsupport::NewTempFolder();
    // An item name that is no XML name stops the writer before it writes.
    TCommonTalvexUpdate bad(1);
    // An accented letter is allowed in an XML name, a space is not. The good item comes first on
    // purpose: the second one must stop the save before any part of the file exists.
    addQuery(bad, QStringLiteral("Jó"), 1, QStringLiteral("select 1 from rdb$database"));
    addQuery(bad, QStringLiteral("két szó"), 1, QStringLiteral("select 1 from rdb$database"));
    EXPECT_THROW(bad.SaveToFile(folder + "/bad.xml"), platform::Exception);
    EXPECT_FALSE(QFile::exists(folder + "/bad.xml"));

    struct Case
    {
        const char* what;
        QByteArray text;
    };
    // The hexadecimal text is read strictly: lower-case digits are refused although they could be
    // decoded, and three digits leave half a byte. Only the fact of an exception is checked, since
    // its type may differ from case to case.
    const Case cases[] = {
        {"not XML", "this is no update file"},
        {"lower-case hex", "<Updates><A><ItemType>4</ItemType><QueryName>A</QueryName><QueryData>0a</QueryData></A></Updates>"},
        {"odd hex", "<Updates><A><ItemType>4</ItemType><QueryName>A</QueryName><QueryData>414</QueryData></A></Updates>"},
        {"cut off", "<Updates><A><ItemType>4</ItemType>"},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(folder + "/in.xml", c.text);
        TQueryUpdate query(1);
        EXPECT_ANY_THROW(query.LoadFromFile(folder + "/in.xml")) << c.what;
    }
}

TEST(TalvexUpdatesFormat, ListShowsOnlyTheChosenDatabasesItems)
{
    TCommonTalvexUpdate u(1);
    addLista(u, QStringLiteral("L1"), 2, 5, 3, 0, 1, {});
    addVfs(u, QStringLiteral("V1"), 1, QStringLiteral("a.txt"), 0, "x");
    addQuery(u, QStringLiteral("Q1"), 2, QStringLiteral("select 1 from rdb$database"));
    TTalvexUpdateItem& other = u.AddItem(QStringLiteral("Egyeb"));
    // This item is meant for the company database but has a type that is none of the four kinds,
    // so it has to be left out for its type alone. V1 is left out for its destination.
    other.Values().SetAsInteger(QStringLiteral("ItemType"), 9);
    other.Values().SetAsInteger(QStringLiteral("ItemDestination"), 2);
    addProcedure(u, QStringLiteral("P1"), 2, QStringLiteral("P_A"), QStringLiteral("x"));

    const QList<TDBUpdateLine> company = ListDatabaseUpdates(u, udCompanyDatabase);
    ASSERT_EQ(company.size(), 3);
    EXPECT_EQ(company[0].Name, QStringLiteral("L1"));
    EXPECT_EQ(company[0].KeyText, QStringLiteral("L1 lista"));
    EXPECT_EQ(company[0].Key, QStringLiteral("5\t3\t0"));
    // Index is the position in the update, not in the shown list. The lines have 0, 2 and 4, so a
    // caller can go from a line straight back to its item.
    EXPECT_EQ(company[1].Index, 2);
    EXPECT_EQ(company[2].Key, QStringLiteral("P_A"));
    EXPECT_EQ(company[2].Index, 4);

    TCommonTalvexUpdate onlyCompany(1);
    addQuery(onlyCompany, QStringLiteral("Q1"), 2, QStringLiteral("select 1 from rdb$database"));
    EXPECT_TRUE(ListDatabaseUpdates(onlyCompany, udSystemDatabase).isEmpty());
}

// ---------------------------------------------------------------------------
// Script cutting

TEST(TalvexUpdatesScript, FirstBeginEndBlock)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    // The cut comes after the end that closes the first begin, plus one more character: a
    // semicolon, a ^ or a line break. In the nested case the depth goes 1, 2, 1, 0, then ^ is
    // taken and "rest" is dropped. With "begin begin end" the depth stops at 1, so nothing is cut.
    // BEGINNER in the quoted text does not count, because begin must be a whole word.
    const Case cases[] = {
        {"create trigger T for X before insert as begin new.A = 'BEGINNER'; end; select 1",
         "create trigger T for X before insert as begin new.A = 'BEGINNER'; end;"},
        // Nested blocks; the text keeps its own letter case.
        {"CREATE TRIGGER T AS BEGIN IF (1=1) THEN BEGIN X = 'Ár'; END END^rest",
         "CREATE TRIGGER T AS BEGIN IF (1=1) THEN BEGIN X = 'Ár'; END END^"},
        // "ending" and "beginner" are no keywords.
        {"as begin ending = 1; beginner = 2; end\nmore", "as begin ending = 1; beginner = 2; end\n"},
        // No begin, or blocks that do not close: the whole text.
        {"select 1 from rdb$database", "select 1 from rdb$database"},
        {"as begin begin end", "as begin begin end"},
        // The closing end at the very end of the text.
        {"as begin end", "as begin end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstBeginEndBlock(c.text), c.expected) << c.text.toStdString();
}

TEST(TalvexUpdatesScript, StatementsAreCutAtSemicolonsAndTriggerBlocks)
{
    // Puts the trigger flag in front of the text as "T:", so one comparison checks the number, the
    // order, the texts and the flags of the statements.
    auto texts = [](const QList<TScriptStatement>& s) {
        QStringList t;
        for (const TScriptStatement& x : s)
            t << (x.Trigger ? QStringLiteral("T:") : QString()) + x.Text;
        return t;
    };
    // The semicolon stays with its statement, while blanks and line breaks around a statement are
    // dropped. No empty statement follows the last semicolon.
    EXPECT_EQ(texts(SplitUpdateScript("create table A (N integer);\r\n create generator G_A;")),
              (QStringList{"create table A (N integer);", "create generator G_A;"}));
    EXPECT_EQ(texts(SplitUpdateScript("  create table A (N integer);  ")), (QStringList{"create table A (N integer);"}));
    for (const QString& eol : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
        // The trigger body has a semicolon of its own after "new.N = 1", so the trigger must be
        // cut by its begin and end and not at the first semicolon. Line breaks within it stay as
        // they were, with either line ending.
        const QString script = "create table B (N integer);" + eol + "create trigger B_BI for B before insert as" + eol +
                               "begin" + eol + "  new.N = 1;" + eol + "end;" + eol + "create generator G_B;";
        EXPECT_EQ(texts(SplitUpdateScript(script)),
                  (QStringList{"create table B (N integer);",
                               "T:create trigger B_BI for B before insert as" + eol + "begin" + eol + "  new.N = 1;" +
                                   eol + "end;",
                               "create generator G_B;"}));
    }
}

// ---------------------------------------------------------------------------
// Applying items to a real database

class TalvexUpdatesApply : public ::testing::Test
{
protected:
    // The database is built once and keeps its changes from test to test. Each test therefore
    // works with rows and object names of its own, and a new one has to do the same.
    static void SetUpTestSuite() { s_db = new UpdateDb; }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    static UpdateDb* s_db;
};

UpdateDb* TalvexUpdatesApply::s_db = nullptr;

TEST_F(TalvexUpdatesApply, ListDefinitionsFollowTheirVersion)
{
    FbDatabase& db = s_db->db;
    // A stored row of version 5 in the low byte.
    ASSERT_TRUE(ExecuteImmediateText(db, "insert into LISTAK (TIPUS, ALTIPUS, EV, AZONOSITO, LISTAINTINFO) values (51, 0, null, 'régi', 5)", false, true));

    struct Case
    {
        int info;
        bool force;
        bool written;
    };
    // A list is written when its version is equal to or higher than the stored 5, or when it is
    // forced. So 5 and 7 are written, 4 is not, and 4 with force is.
    const Case cases[] = {{5, false, true}, {7, false, true}, {4, false, false}, {4, true, true}};
    for (const Case& c : cases) {
        // Each case starts again from version 5, since a case that wrote has left its own version
        // in the row.
        ASSERT_TRUE(ExecuteImmediateText(db, "update LISTAK set LISTAINTINFO = 5 where TIPUS = 51", false, true));
        TListaUpdate u(1);
        addLista(u, QStringLiteral("L"), 2, 51, 0, 0, c.info, "script " + QByteArray::number(c.info));
        EXPECT_EQ(u.ApplyLista(51, 0, 0, db, c.force, false), c.written) << c.info;
        EXPECT_EQ(s_db->isqlValue("select LISTAINTINFO as V from LISTAK where TIPUS = 51;"),
                  QString::number(c.written ? c.info : 5));
    }
    // The row was inserted with a null year and looked up with year 0. One row after all the cases
    // means that null counts as 0 here; otherwise a second row would have been added.
    EXPECT_EQ(s_db->isqlValue("select count(*) as V from LISTAK where TIPUS = 51;"), "1");

    // A protected row (negative info) stays when asked to protect.
    ASSERT_TRUE(ExecuteImmediateText(db, "update LISTAK set LISTAINTINFO = -250 where TIPUS = 51", false, true));
    TListaUpdate p(1);
    addLista(p, QStringLiteral("L"), 2, 51, 0, 0, 9, {});
    // Both flags are set: protection wins over force. Without protection the next call replaces
    // the row.
    EXPECT_FALSE(p.ApplyLista(51, 0, 0, db, true, true));
    EXPECT_TRUE(p.ApplyLista(51, 0, 0, db, true, false));
    // An empty script is stored as null and not as an empty blob, which would give 0 instead of
    // -1.
    EXPECT_EQ(s_db->isqlValue("select coalesce(octet_length(SCRIPT), -1) || '/' || LISTAINTINFO as V from LISTAK where TIPUS = 51;"),
              "-1/9");
    // A missing row is inserted; subtype and year are keys.
    TListaUpdate n(1);
    addLista(n, QStringLiteral("Uj"), 2, 52, 3, 2008, 1, "x");
    EXPECT_TRUE(n.ApplyLista(52, 3, 2008, db, false, false));
    // The update has no item for subtype 4, so there is nothing to write and no row is added.
    EXPECT_FALSE(n.ApplyLista(52, 4, 2008, db, false, false));
    EXPECT_EQ(s_db->isqlValue("select AZONOSITO || '/' || ALTIPUS || '/' || EV as V from LISTAK where TIPUS = 52;"),
              "Uj lista/3/2008");
    EXPECT_FALSE(s_db->tr.InTransaction());
}

TEST_F(TalvexUpdatesApply, VirtualFilesByPurpose)
{
    FbDatabase& db = s_db->db;
    ASSERT_TRUE(ExecuteImmediateText(db, "insert into VFS (FILENAME, FILEDATA) values ('Meglevo.TXT', 'old')", false, true));
    struct Case
    {
        const char* file;
        int purpose;
        bool withData;
        bool written;
        const char* after; // count/octet_length of the rows of that name afterwards
    };
    // The cases build on each other and must stay in this order. uj.txt is missing in the third
    // case, so overwriting does nothing; the fourth adds it with 5 bytes; the fifth has no data
    // and leaves these 5 bytes alone; the sixth deletes it, for which no data is needed. The
    // stored name is Meglevo.TXT, so the first two cases also show that letter case is ignored.
    const Case cases[] = {
        {"meglevo.txt", upAddOnly, true, false, "1/3"},
        {"MEGLEVO.txt", upOverwriteOnly, true, true, "1/5"},
        {"uj.txt", upOverwriteOnly, true, false, "0/"},
        {"uj.txt", upAddOnly, true, true, "1/5"},
        {"uj.txt", upWriteAlways, false, false, "1/5"},
        {"UJ.TXT", upDelete, false, true, "0/"},
        {"masik.txt", upWriteAlways, true, true, "1/5"},
    };
    for (const Case& c : cases) {
        TVFSUpdate u(1);
        addVfs(u, QStringLiteral("V"), 1, QString::fromLatin1(c.file), c.purpose, c.withData ? QByteArray("12345") : QByteArray());
        // The name is passed in lower case even where the item has capitals, so the item is found
        // without regard to case as well.
        EXPECT_EQ(u.ApplyVFS(QString::fromLatin1(c.file).toLower(), db, QString()), c.written) << c.file << c.purpose;
        // With no row left, max() gives null, which coalesce turns into an empty text: hence "0/"
        // after a delete.
        EXPECT_EQ(s_db->isqlValue(QStringLiteral("select count(*) || '/' || coalesce(max(octet_length(FILEDATA)), '') as V "
                                                 "from VFS where upper(FILENAME) = upper('%1');")
                                      .arg(QString::fromLatin1(c.file))),
                  QString::fromLatin1(c.after))
            << c.file << c.purpose;
    }
}

TEST_F(TalvexUpdatesApply, ScriptsRunByTheirCondition)
{
    FbDatabase& db = s_db->db;
    TCommonTalvexUpdate w(1);
    addQuery(w, QStringLiteral("Ket"), 2, "create table SCRIPT_A (N integer);\r\ncreate generator G_SCRIPT_A;");
    addQuery(w, QStringLiteral("Egy"), 2, "create table SCRIPT_B (N integer);");
    // Runs only while the column is missing: the first run adds it.
    addQuery(w, QStringLiteral("Oszlop"), 2, "alter table SCRIPT_B add M integer", 0, "select M from SCRIPT_B");
    // Condition 1 asks only that the check query can be executed, not that it finds rows: SCRIPT_B
    // is still empty when this item runs.
    addQuery(w, QStringLiteral("HaVan"), 2, "insert into SCRIPT_B (N) values (7)", 1, "select N from SCRIPT_B");
    // This item must be skipped although its check query works, so no 8 may turn up in the table
    // at the end.
    addQuery(w, QStringLiteral("Soha"), 2, "insert into SCRIPT_B (N) values (8)", 2, "select N from SCRIPT_B");
    // The text holds a trigger with inner semicolons and a further statement behind it. Both must
    // run, which the count of G_AFTER_TRIGGER proves later.
    addQuery(w, QStringLiteral("Trigger"), 2,
             "create trigger SCRIPT_B_BI for SCRIPT_B before insert as\nbegin\n  if (new.M is null) then new.M = 3;\nend;\n"
             "create generator G_AFTER_TRIGGER;");
    addQuery(w, QStringLiteral("Utana"), 2, "insert into SCRIPT_B (N) values (9);");
    addQuery(w, QStringLiteral("Hibas"), 2, "create table SCRIPT_C (N integer);\ncreate table SCRIPT_C (N integer);");

    const auto loaded = reloaded<TQueryUpdate>(w);
    TQueryUpdate& u = *loaded;
    // The return value and ran tell different things: a script skipped by its condition still
    // returns true, and only ran says that nothing was executed.
    bool ran = false;
    for (const char* name : {"Ket", "Egy"}) {
        EXPECT_TRUE(u.ApplyQuery(QString::fromLatin1(name), db, false, &ran)) << library::LastErrorMessage().toStdString();
        EXPECT_TRUE(ran);
    }
    // Item names are found without regard to case. This run adds column M, so the check query
    // works from now on and the next call skips the script.
    EXPECT_TRUE(u.ApplyQuery(QStringLiteral("oszlop"), db, false, &ran));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(u.ApplyQuery(QStringLiteral("Oszlop"), db, false, &ran));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(s_db->tr.InTransaction()); // a script that does not run is rolled back
    EXPECT_TRUE(u.ApplyQuery(QStringLiteral("HaVan"), db, false, &ran));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(u.ApplyQuery(QStringLiteral("Soha"), db, false, &ran));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(u.ApplyQuery(QStringLiteral("Trigger"), db, false, &ran)) << library::LastErrorMessage().toStdString();
    EXPECT_TRUE(u.ApplyQuery(QStringLiteral("Utana"), db, false, &ran)) << library::LastErrorMessage().toStdString();
    // A failing second statement takes the first one back with it.
    EXPECT_FALSE(u.ApplyQuery(QStringLiteral("Hibas"), db, false, &ran));
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
    // With the third argument set, the same failure is thrown to the caller instead of being
    // returned as false.
    EXPECT_THROW(u.ApplyQuery(QStringLiteral("Hibas"), db, true, &ran), platform::Exception);
    // An item name that is not in the update is a failure, unlike a script that was skipped.
    EXPECT_FALSE(u.ApplyQuery(QStringLiteral("Nincs"), db, false, &ran));

    // Three names are asked for and two are found, because SCRIPT_C was rolled back.
    EXPECT_EQ(s_db->isqlValue("select count(*) as V from rdb$relations where rdb$relation_name in ('SCRIPT_A', 'SCRIPT_B', 'SCRIPT_C');"), "2");
    EXPECT_EQ(s_db->isqlValue("select count(*) as V from rdb$generators where rdb$generator_name in ('G_SCRIPT_A', 'G_AFTER_TRIGGER');"), "2");
    // The row with 7 was inserted before the trigger existed and keeps its null, shown as "-". The
    // row with 9 came after it and got M = 3. The cast is there because list() returns a blob.
    EXPECT_EQ(s_db->isqlValue("select cast(list(N || ':' || coalesce(M, '-')) as varchar(200)) as V from (select N, M from SCRIPT_B order by N);"),
              "7:-,9:3");
}

TEST_F(TalvexUpdatesApply, ProceduresAreCreatedOrRedefined)
{
    FbDatabase& db = s_db->db;
    TCommonTalvexUpdate w(1);
    // The text says "alter procedure" although P_NEW does not exist yet, so applying it has to
    // create the procedure. P_OLD exists and is redefined by the same call.
    addProcedure(w, QStringLiteral("Uj"), 1, QStringLiteral("p_new"),
                 "alter procedure P_NEW returns (S varchar(10)) as begin S = 'őz'; suspend; end");
    addProcedure(w, QStringLiteral("Regi"), 1, QStringLiteral("P_OLD"),
                 "alter procedure P_OLD returns (N integer) as begin N = 2; suspend; end");
    // The procedure name has to be a plain identifier. This one is refused, and the check at the
    // end confirms that the VFS table is still there.
    addProcedure(w, QStringLiteral("Rossz"), 1, QStringLiteral("P_X; drop table VFS"), "alter procedure P_X as begin end");
    addProcedure(w, QStringLiteral("Hibas"), 1, QStringLiteral("P_BROKEN"), "alter procedure P_BROKEN as begin x end");

    const auto loaded = reloaded<TStoredProcUpdate>(w);
    TStoredProcUpdate& u = *loaded;
    // The item was written as p_new and is asked for as P_NEW; the next line does the reverse.
    // Letter case does not matter on either side.
    EXPECT_TRUE(u.ApplyProcedure(QStringLiteral("P_NEW"), db, false)) << library::LastErrorMessage().toStdString();
    EXPECT_TRUE(u.ApplyProcedure(QStringLiteral("p_old"), db, false)) << library::LastErrorMessage().toStdString();
    EXPECT_FALSE(u.ApplyProcedure(QStringLiteral("P_X; drop table VFS"), db, false));
    EXPECT_FALSE(u.ApplyProcedure(QStringLiteral("P_BROKEN"), db, false));
    EXPECT_THROW(u.ApplyProcedure(QStringLiteral("P_BROKEN"), db, true), platform::Exception);
    EXPECT_FALSE(u.ApplyProcedure(QStringLiteral("P_NONE"), db, false));

    EXPECT_EQ(s_db->isqlValue("select count(*) || '/' || trim(max(rdb$owner_name)) as V from rdb$procedures where rdb$procedure_name = 'P_NEW';"),
              "1/SYSDBA");
    EXPECT_EQ(s_db->isqlValue("select N as V from P_OLD;"), "2");
    // The body of P_BROKEN does not compile, and the failed attempts must leave no half-made
    // procedure behind.
    EXPECT_EQ(s_db->isqlValue("select count(*) as V from rdb$procedures where rdb$procedure_name = 'P_BROKEN';"), "0");
    EXPECT_EQ(s_db->isqlValue("select count(*) as V from rdb$relations where rdb$relation_name = 'VFS';"), "1");
}

// ---------------------------------------------------------------------------
// maintool dbupdate against embedded databases

TEST(TalvexUpdatesTool, ListAndApplyAllKindsToBothDatabases)
{
    const QString folder = testsupport::NewTempFolder();
    const QString system = maintenance_tests::newDatabase(QString::fromUtf8(kUpdateTables), folder + "/system.fdb");
    const QString company = maintenance_tests::newDatabase(QString::fromUtf8(kUpdateTables), folder + "/company.fdb");
    // All three lists are stored with version 5, so the update offers one equal, one newer and one
    // older version. The three files are there to be overwritten, deleted and kept.
    isql(company, "insert into LISTAK (TIPUS, ALTIPUS, EV, AZONOSITO, LISTAINTINFO) values (5, 0, 0, 'x', 5);\n"
                  "insert into LISTAK (TIPUS, ALTIPUS, EV, AZONOSITO, LISTAINTINFO) values (6, 0, 0, 'y', 5);\n"
                  "insert into LISTAK (TIPUS, ALTIPUS, EV, AZONOSITO, LISTAINTINFO) values (7, 0, 0, 'z', 5);\n"
                  "insert into VFS (FILENAME, FILEDATA) values ('Regi.dat', 'abc');\n"
                  "insert into VFS (FILENAME, FILEDATA) values ('Torlendo.DAT', 'abc');\n"
                  "insert into VFS (FILENAME, FILEDATA) values ('Marad.dat', 'abc');\ncommit;\n");

    // 70000 bytes are more than the 65535 that one blob segment can hold in Firebird, so this file
    // cannot be stored in a single piece.
    const QByteArray big = pattern(70000, 3);
    TCommonTalvexUpdate u(1);
    addLista(u, QStringLiteral("Lista5"), 2, 5, 0, 0, 5, pattern(100, 5));
    addLista(u, QStringLiteral("Lista7"), 2, 6, 0, 0, 7, pattern(100, 7));
    addLista(u, QStringLiteral("Lista4"), 2, 7, 0, 0, 4, {});
    // A list of type 0 is never stored; the tool has to report it as skipped.
    addLista(u, QStringLiteral("Tipus0"), 2, 0, 0, 0, 1, "zero");
    addVfs(u, QStringLiteral("Mindig"), 2, QStringLiteral("uj.DAT"), 0, big);
    addVfs(u, QStringLiteral("Felulir"), 2, QStringLiteral("REGI.DAT"), 1, "felulirt");
    addVfs(u, QStringLiteral("Hozzaad"), 2, QStringLiteral("MARAD.DAT"), 2, "nem kell");
    addVfs(u, QStringLiteral("Torol"), 2, QStringLiteral("torlendo.dat"), 3, {});
    addQuery(u, QStringLiteral("Ketto"), 2, "create table FRISS (N integer);\ncreate generator G_FRISS;");
    addQuery(u, QStringLiteral("Egy"), 2, "create table FRISS2 (N integer);");
    // FRISS has no column NINCS, so the check query fails and condition 0 lets the script run. It
    // needs the table made by Ketto, so the scripts must keep their order.
    addQuery(u, QStringLiteral("Feltetel"), 2, "alter table FRISS add M integer", 0, "select NINCS from FRISS");
    addProcedure(u, QStringLiteral("Uj"), 2, QStringLiteral("P_NEW"),
                 "alter procedure P_NEW returns (N integer) as begin N = 5; suspend; end");
    addProcedure(u, QStringLiteral("Regi"), 2, QStringLiteral("P_OLD"),
                 "alter procedure P_OLD returns (N integer) as begin N = 6; suspend; end");
    addVfs(u, QStringLiteral("Rendszer"), 1, QStringLiteral("rendszer.txt"), 0, "rendszer");
    // The statement is broken on purpose. It belongs to the system database, so the run for the
    // company database must not touch it.
    addQuery(u, QStringLiteral("Rendszerhiba"), 1, "create table HIBAS (");
    const QString file = folder + "/update.xml";
    u.SaveToFile(file);

    const QString maintool = testsupport::ProgramPath("maintool");
    const auto listed = maintenance_tests::run(maintool, {"dbupdate", "list", file, "--dest", "1"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Each line has the name, the number of the kind and the key text, separated by tabs. Listing
    // runs nothing, so the broken script appears like any other item.
    EXPECT_EQ(QString::fromUtf8(listed.out), "Rendszer\t3\trendszer.txt\nRendszerhiba\t4\tRendszerhiba\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The user is given through the environment and any inherited password is removed, so the
    // result does not depend on the shell that started the tests.
    env.insert("ISC_USER", "SYSDBA");
    env.remove("ISC_PASSWORD");
    const auto applied = maintenance_tests::run(maintool, {"dbupdate", "apply", file, company, "--dest", "2"}, QString(),
                                                QByteArray(), env);
    // Skipped items do not make the run fail.
    EXPECT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    // The tool goes by kind and not by position in the file: first files, then lists, scripts and
    // procedures, each group in file order. The last field gives the reason for a skip and is
    // empty otherwise. Lista4 is applied although version 5 is stored, so the tool writes older
    // lists too.
    EXPECT_EQ(QString::fromUtf8(applied.out),
              "applied\tMindig\t\n"
              "applied\tFelulir\t\n"
              "skipped\tHozzaad\ta fájl célja szerint nincs teendő\n"
              "applied\tTorol\t\n"
              "applied\tLista5\t\n"
              "applied\tLista7\t\n"
              "applied\tLista4\t\n"
              "skipped\tTipus0\tTipus 0\n"
              "applied\tKetto\t\n"
              "applied\tEgy\t\n"
              "applied\tFeltetel\t\n"
              "applied\tUj\t\n"
              "applied\tRegi\t\n");

    auto value = [&](const QString& sql) { return maintenance_tests::isqlValue(company, sql); };
    // The values are type, version and script length. Lista4 had no script, so its length is null
    // and shown as -1, and no row of type 0 exists.
    EXPECT_EQ(value("select cast(list(TIPUS || ':' || LISTAINTINFO || ':' || coalesce(octet_length(SCRIPT), -1), ',') "
                    "as varchar(2000)) as V from (select * from LISTAK order by TIPUS);"),
              "5:5:100,6:7:100,7:4:-1");
    // The length alone would not reveal changed bytes, so the stored blob is compared with the
    // expected one by hash inside Firebird.
    EXPECT_EQ(value(QStringLiteral("select iif(hash(SCRIPT) = hash(%1), 'same', 'different') as V from LISTAK where "
                                   "TIPUS = 6;")
                        .arg(bytesExpression(pattern(100, 7)))),
              "same");
    // An overwritten file keeps the spelling of its stored name: the item says REGI.DAT, the row
    // still says Regi.dat. Its length of 8 is that of "felulirt".
    EXPECT_EQ(value("select cast(list(FILENAME || ':' || octet_length(FILEDATA), ',') as varchar(2000)) as V from "
                    "(select * from VFS order by FILENAME);"),
              "Marad.dat:3,Regi.dat:8,uj.DAT:70000");
    EXPECT_EQ(value(QStringLiteral("select iif(hash(FILEDATA) = hash(%1), 'same', 'different') as V from VFS where "
                                   "FILENAME = 'uj.DAT';")
                        .arg(bytesExpression(big))),
              "same");
    EXPECT_EQ(value("select cast(FILEDATA as varchar(20)) as V from VFS where FILENAME = 'Regi.dat';"), "felulirt");
    // Two columns: N from the create statement and M from the conditional script.
    EXPECT_EQ(value("select count(*) as V from rdb$relation_fields where rdb$relation_name = 'FRISS';"), "2");
    EXPECT_EQ(value("select count(*) as V from rdb$relations where rdb$relation_name = 'FRISS2';"), "1");
    EXPECT_EQ(value("select count(*) as V from rdb$generators where rdb$generator_name = 'G_FRISS';"), "1");
    EXPECT_EQ(value("select count(*) || '/' || trim(max(rdb$owner_name)) as V from rdb$procedures where rdb$procedure_name='P_NEW';"),
              "1/SYSDBA");
    EXPECT_EQ(value("select N as V from P_OLD;"), "6");

    // The system database: the script's error is reported and fails the run;
    // the password comes from a file only its owner can read.
    const QString passwordFile = folder + "/password";
    testsupport::WriteFile(passwordFile, "ignored-by-the-embedded-engine\n");
    // Read permission for others is enough to have the file refused. The run ends with 1, and the
    // message names the mode 0600 that is expected.
    QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const auto open = maintenance_tests::run(
        maintool, {"dbupdate", "apply", file, system, "--dest", "1", "--password-file", passwordFile}, QString(),
        QByteArray(), env);
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_TRUE(open.err.contains("0600")) << open.err.toStdString();
    QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The items are named in the opposite order on purpose: the file is still applied before the
    // script, as the output lines show.
    const auto sys = maintenance_tests::run(
        maintool, {"dbupdate", "apply", file, system, "--dest", "1", "--password-file", passwordFile, "--item", "Rendszerhiba", "--item", "Rendszer"},
        QString(), QByteArray(), env);
    EXPECT_EQ(sys.exitCode, 1) << sys.err.toStdString();
    const QStringList lines = QString::fromUtf8(sys.out).split(u'\n', Qt::SkipEmptyParts);
    // Stops here if the count is wrong, because both lines are read by index below.
    ASSERT_EQ(lines.size(), 2) << sys.out.toStdString();
    EXPECT_EQ(lines[0], "applied\tRendszer\t");
    EXPECT_TRUE(lines[1].startsWith("failed\tRendszerhiba\t")) << lines[1].toStdString();
    EXPECT_FALSE(sys.out.contains("ignored-by-the-embedded-engine"));
    // The file applied before the failing script stays stored: an error in one item does not take
    // back the others, even though the run ends with 1.
    EXPECT_EQ(maintenance_tests::isqlValue(system, "select count(*) as V from VFS;"), "1");

    const auto unknown = maintenance_tests::run(maintool, {"dbupdate", "apply", file, system, "--dest", "1", "--item", "Nincs"},
                                                QString(), QByteArray(), env);
    // An item name the update does not have gives 2, which sets it apart from the 1 of a failed
    // item.
    EXPECT_EQ(unknown.exitCode, 2);
}
