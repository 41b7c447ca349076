/*
 * Tests the Firebird helpers on three levels: plain text functions, lookups in a made-up folder
 * tree and registry, and work on real databases through the embedded engine and a private server.
 * Database tests attach through Db and close it before isql or a helper that makes its own
 * connection opens the same file. The system root, the registry keys and the last error outlive a
 * single call, so tests restore the first two and read the error straight after the call that set
 * it.
 */
#include "maintenance/FireBirdUnit.h"

#include "library/GeneralCommon.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "platform/RegistryStore.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;
using platform::FbDatabase;
using platform::FbStatement;
using platform::FbTransaction;

namespace
{

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function, and
// the calling test goes on.
void seedLocalMachine(const QString& key, const QString& name, const QString& value)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::RegistryHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
}

// Callers name a parent of the key they seeded, so the subkeys have to go with it; otherwise the
// seeded value would still be found by the lookups that follow.
void clearLocalMachine(const QString& key)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::RegistryHive::LocalMachine);
    reg.DeleteKey(key);
}

// Port 0 lets the system pick a free port. The listening socket closes when the function returns,
// so a connection to that number then finds nobody.
int unusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The transaction refers to db, so db must be declared first; it is then built first and destroyed
// last. The transaction is only configured here, and tests start it themselves.
struct Db
{
    FbDatabase db;
    FbTransaction tr{&db};

    explicit Db(const QString& path)
    {
        db.SetDatabaseName(path);
        db.SetParams(FBConnectionParams("SYSDBA", "", true));
        db.Open();
        // These parameters include nowait, so a lock conflict fails at once instead of hanging the
        // test.
        tr.SetParams(FBTransactionParams());
    }
};

} // namespace

// Each row gives the server, path, port, forceRemote and tcp arguments and the expected string.
TEST(FireBirdUnit, BuildConnectionString)
{
    struct Case
    {
        QString server, path, port;
        bool forceRemote, tcp;
        QString expected;
    };
    // A port goes between server and path, as in "srv/3051:/data/a.fdb", but gds_db in either case
    // is left out. The local host gives the plain path unless remote access is forced; it is
    // recognised despite blanks and case, yet written as it was given. With tcp false the plain
    // path wins even over forceRemote.
    const Case cases[] = {
        {"", "/data/a.fdb", "", false, true, "/data/a.fdb"},
        {"", "/data/a.fdb", "", true, true, "localhost:/data/a.fdb"},
        {"srv", "/data/a.fdb", "", false, true, "srv:/data/a.fdb"},
        {"srv", "/data/a.fdb", "3051", false, true, "srv/3051:/data/a.fdb"},
        {"srv", "/data/a.fdb", "gds_db", false, true, "srv:/data/a.fdb"},
        {"srv", "/data/a.fdb", "GDS_DB", true, true, "srv:/data/a.fdb"},
        {"srv", "/data/a.fdb", "3051", true, false, "/data/a.fdb"}, // local protocol: the plain path
        {" LocalHost ", "/data/a.fdb", "", false, true, "/data/a.fdb"},
        {" LocalHost ", "/data/a.fdb", "", true, true, " LocalHost :/data/a.fdb"},
        {"srv", "SRV/3051:/data/a.fdb", "3051", false, true, "SRV/3051:/data/a.fdb"}, // not prefixed twice
        {"srv", "srv:/data/a.fdb", "", false, true, "srv:/data/a.fdb"},
        {"srv", "other:/data/a.fdb", "", false, true, "srv:other:/data/a.fdb"},
        {"   ", "/data/a.fdb", "", false, true, "/data/a.fdb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildConnectionString(c.server, c.path, c.port, c.forceRemote, c.tcp), c.expected)
            << c.server.toStdString() << " | " << c.path.toStdString() << " | " << c.port.toStdString();
}

// The setters shorten silently: 300 characters become 250 for the server name and 40 become 32 for
// the user name and password.
TEST(FireBirdUnit, ConnectionSettingsCutLongTextsAndClear)
{
    TFBConnectionSettings s;
    s.SetServerName(QString(300, QLatin1Char('s')));
    s.SetDatabasePath(QString::fromUtf8("/adat/Őrlő.fdb"));
    s.SetUserName(QString(40, QLatin1Char('u')));
    s.SetPassword(QString(40, QLatin1Char('p')));
    s.SetPortName("gds_db");
    // A value other than 0, so that the reset checked at the end can be seen.
    s.SetProtocol(1);
    EXPECT_EQ(s.ServerName().size(), 250);
    EXPECT_EQ(s.UserName().size(), 32);
    // Firebird 3 counts every character of a password: 32 are kept.
    EXPECT_EQ(s.Password(), QString(32, QLatin1Char('p')));
    EXPECT_EQ(s.DatabasePath(), QString::fromUtf8("/adat/Őrlő.fdb"));

    ClearConnectionSettings(s);
    EXPECT_TRUE(s.ServerName().isEmpty());
    EXPECT_TRUE(s.DatabasePath().isEmpty());
    EXPECT_TRUE(s.UserName().isEmpty());
    EXPECT_TRUE(s.Password().isEmpty());
    EXPECT_TRUE(s.PortName().isEmpty());
    EXPECT_EQ(s.Protocol(), 0);
}

TEST(FireBirdUnit, ProtocolMappingsAndIdentifiers)
{
    EXPECT_EQ(ProtocolToServiceProtocol(1), platform::FbProtocol::Tcp);
    EXPECT_EQ(ProtocolToServiceProtocol(0), platform::FbProtocol::Local);
    // Only 1 means TCP; 0, 2 and, for the name, 7 all fall back to local.
    EXPECT_EQ(ProtocolToServiceProtocol(2), platform::FbProtocol::Local);
    EXPECT_EQ(ProtocolName(1), "TCP");
    EXPECT_EQ(ProtocolName(7), "Local");
    // Blanks and case are ignored, but the whole word has to match, so "TCP/IP" is not accepted.
    EXPECT_TRUE(IsTCPProtocolName(" tcp "));
    EXPECT_FALSE(IsTCPProtocolName("TCP/IP"));
    EXPECT_EQ(FBTransactionParams(), QStringList({"read_committed", "rec_version", "nowait"}));

    // Unquoted names start with an ASCII letter and may go on with digits, _ and $. Within quotes
    // an inner quote must be doubled, so "say ""hi""" passes and "a"b" does not. The limit lies
    // between 31 and 32 characters.
    const std::pair<QString, bool> names[] = {
        {"CEGEK", true},
        {"rdb$database", true},
        {"GEN_RID_1", true},
        {"\"my table\"", true},
        {"\"say \"\"hi\"\"\"", true},
        {"", false},
        {"1ABC", false},
        {"A B", false},
        {"X;DROP TABLE Y", false},
        {"A--", false},
        {"\"unterminated", false},
        {"\"a\"b\"", false},
        {QString(31, 'A'), true},
        {QString(32, 'A'), false},
        {"Ő", false},
    };
    for (const auto& [name, valid] : names)
        EXPECT_EQ(IsValidFirebirdIdentifier(name), valid) << name.toStdString();
}

// Goes through the lookup order step by step: the hint, then the registry, then the packaged
// folders. Each source is set up or cleared just before the checks that depend on it, so the steps
// cannot be reordered freely.
TEST(FireBirdUnit, LocationLookupsFollowTheirOrders)
{
    const QString root = testsupport::NewTempFolder();
    // Moves the packaged folders below the temporary folder, so that an installation on the
    // machine cannot answer for the test.
    SetFirebirdSystemRoot(root);
    const QString inst = root + "/inst";
    // gbak in the folder and in bin: the folder's own wins; the server in both: bin wins.
    testsupport::WriteFile(inst + "/gbak", "x");
    testsupport::WriteFile(inst + "/bin/gbak", "x");
    testsupport::WriteFile(inst + "/firebird", "x");
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one.
    testsupport::WriteFile(inst + "/bin/firebird", "\x7f"
                                      "ELF....LI-V3.0.11.33637 Firebird 3.0\0more");
    testsupport::WriteFile(inst + "/bin/firebird.conf", "x");

    EXPECT_EQ(FindGBakPath(inst + "/"), inst + "/gbak");
    EXPECT_EQ(FindFirebirdServerDir(inst + "/"), inst + "/bin/");
    EXPECT_EQ(FindFirebirdConfDir(inst + "/"), inst + "/bin/");
    // Without its trailing separator the hint names a file of the parent folder.
    EXPECT_EQ(FindGBakPath(inst), QString());
    // Without the separator, bin is taken for a file name in inst. The search therefore runs in
    // inst and finds the gbak there, not the one in bin.
    EXPECT_EQ(FindGBakPath(inst + "/bin"), inst + "/gbak");
    EXPECT_EQ(CheckGBakFolder(""), QString());

    // Nothing installed under the root, nothing in the registry.
    EXPECT_EQ(FindFirebirdServerDir(""), QString());
    EXPECT_FALSE(IsFirebirdServerInstalled());
    EXPECT_EQ(GetFirebirdServerVersion(), QString());

    // The registry points at the installation (a Windows-style value too).
    seedLocalMachine("SOFTWARE\\Firebird Project\\Firebird Server\\Instances", "DefaultInstance",
                     inst + "\\");
    // The stored value ends in a backslash, yet the answer has forward slashes and again prefers
    // bin.
    EXPECT_EQ(FindFirebirdServerDir(""), inst + "/bin/");
    EXPECT_TRUE(IsFirebirdServerInstalled());
    // Read out of the server file, where "LI-V3.0.11.33637" gives the part after the V.
    EXPECT_EQ(GetFirebirdServerVersion(), "3.0.11.33637");
    EXPECT_EQ(FindGBakPath(""), inst + "/gbak");
    // The registry comes before the packaged folders, so its entry has to go before those can be
    // tested.
    clearLocalMachine("SOFTWARE\\Firebird Project");

    // The packaged folders below the root come last.
    testsupport::WriteFile(root + "/usr/sbin/firebird", "x");
    testsupport::WriteFile(root + "/etc/firebird/3.0/firebird.conf", "x");
    testsupport::WriteFile(root + "/usr/bin/gbak", "x");
    EXPECT_EQ(FindFirebirdServerDir(""), root + "/usr/sbin/");
    // Here the configuration lies apart from the server, and each lookup must find its own folder.
    EXPECT_EQ(FindFirebirdConfDir(""), root + "/etc/firebird/3.0/");
    EXPECT_EQ(FindGBakPath(""), root + "/usr/bin/gbak");
    EXPECT_EQ(GetFirebirdServerVersion(), QString()); // no build text in that file

    // An old server whose description names neither product: both flags false,
    // its version still read.
    testsupport::WriteFile(root + "/ib/bin/ibserver", QByteArray("WI-V1.5.6.5026 Server\0", 22));
    seedLocalMachine("SOFTWARE\\Borland\\InterBase\\CurrentVersion", "RootDirectory", root + "/ib/");
    EXPECT_FALSE(IsFirebird1ServerInstalled());
    EXPECT_FALSE(IsInterBaseServerInstalled());
    EXPECT_EQ(GetInterBaseServerVersion(), "1.5.6.5026");
    // The length 28 is 27 characters plus the closing zero byte, which a conversion from a plain C
    // string would drop.
    testsupport::WriteFile(root + "/ib/bin/ibserver", QByteArray("WI-V1.5.6.5026 Firebird 1.5\0", 28));
    EXPECT_TRUE(IsFirebird1ServerInstalled());
    EXPECT_FALSE(IsInterBaseServerInstalled());
    clearLocalMachine("SOFTWARE\\Borland");
    // Back to the real root; later lookups would otherwise still search the temporary folder.
    SetFirebirdSystemRoot("/");

    // The real packages of this machine.
    EXPECT_EQ(FindGBakPath(""), "/usr/bin/gbak");
    EXPECT_EQ(FindFirebirdServerDir(""), "/usr/sbin/");
    // Only the start is compared, since the exact build depends on the installed package.
    EXPECT_TRUE(GetFirebirdServerVersion().startsWith("3.0.")) << GetFirebirdServerVersion().toStdString();
}

TEST(FireBirdUnit, ClientLibraryCheckAndCopy)
{
    EXPECT_TRUE(CheckFirebirdClient(""));
    // A folder without a client copy is no failure.
    EXPECT_TRUE(CheckFirebirdClient("/nonexistent/"));

    // A loadable library without the client's entry point.
    const QString broken = testsupport::NewTempFolder();
    // zlib under the client's file name loads without trouble, so only the search for the entry
    // point can expose it.
    ASSERT_TRUE(QFile::copy("/lib/x86_64-linux-gnu/libz.so.1", broken + "/libfbclient.so.2"));
    EXPECT_FALSE(CheckFirebirdClient(broken + "/"));
    EXPECT_EQ(library::LastErrorMessage(), "Firebird nincs telepítve, vagy megsérült!");

    const QString src = testsupport::NewTempFolder();
    const QString dest = testsupport::NewTempFolder();
    // The client is expected in Firebird/bin below the source folder, but is copied directly into
    // the destination.
    testsupport::WriteFile(src + "/Firebird/bin/libfbclient.so.2", "client");
    EXPECT_TRUE(CopyFirebirdClient(src, dest));
    QFile copied(dest + "/libfbclient.so.2");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "client");
    copied.close();
    // An existing copy is kept and counts as success.
    testsupport::WriteFile(src + "/Firebird/bin/libfbclient.so.2", "newer");
    EXPECT_TRUE(CopyFirebirdClient(src, dest));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "client");
    copied.close();
    // The system's folders are never written.
    EXPECT_FALSE(CopyFirebirdClient(src, ""));
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
    // True means that a file was removed, so the second call, with nothing left to remove, returns
    // false.
    EXPECT_TRUE(RemoveFirebirdClientCopy(dest + "/"));
    EXPECT_FALSE(QFile::exists(dest + "/libfbclient.so.2"));
    EXPECT_FALSE(RemoveFirebirdClientCopy(dest + "/"));
}

// Covers both directions of index switching. Indexes that back a constraint must stay active, one
// that cannot be switched must not stop the rest, and activation ends transactions left open on
// the same connection.
TEST(FireBirdUnit, DeactivateSkipsConstraintIndexesAndActivateAbandonsOtherWork)
{
    // PK_M and FK_D_M belong to constraints, while IX_D_V, PKX_D and IX_M_N are plain. PKX_D looks
    // like a key by its name, so a choice made by prefix instead of by constraint would wrongly
    // skip it.
    const QString path =
        newDatabase("create table M (ID integer not null constraint PK_M primary key, N integer);\n"
                    "create table D (ID integer not null primary key, M_ID integer, V integer,\n"
                    "  constraint FK_D_M foreign key (M_ID) references M (ID));\n"
                    "create index IX_D_V on D (V);\n"
                    "create index PKX_D on D (ID, V);\n"
                    "create index IX_M_N on M (N);\n"
                    "insert into M values (1, 1);\n");
    // Gives one NAME=0 or NAME=1 per user index, 1 meaning inactive. The coalesce is there because
    // the flag may be null for an active index. It runs isql, so d.db must be closed at each call.
    const auto indexStates = [&] {
        return isql(path, "select trim(rdb$index_name) || '=' || coalesce(rdb$index_inactive, 0) "
                          "from rdb$indices where rdb$system_flag = 0 order by 1;\n");
    };
    Db d(path);
    // An index that cannot be switched (other unfinished work holds its
    // definition) fails the run; the others are still switched.
    d.tr.StartTransaction();
    // The uncommitted comment locks the index's row in the system table, so switching IX_D_V fails
    // while IX_M_N stays free.
    d.db.ExecuteImmediate(d.tr, "comment on index IX_D_V is 'held'");
    EXPECT_FALSE(DeactivateIndexes(d.db));
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
    // Gives up the lock, so that the next run can switch IX_D_V as well.
    d.tr.Rollback();
    d.db.Close(); // the embedded engine keeps the file to itself while attached
    QString listing = indexStates();
    EXPECT_TRUE(listing.contains("IX_M_N=1")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("IX_D_V=0")) << listing.toStdString();

    d.db.Open();
    // IX_M_N is already inactive from the first run, and that must not count as an error.
    EXPECT_TRUE(DeactivateIndexes(d.db));
    EXPECT_EQ(library::LastErrorMessage(), QString());
    d.db.Close();
    listing = indexStates();
    EXPECT_TRUE(listing.contains("IX_D_V=1")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("PKX_D=1")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("FK_D_M=0")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("PK_M=0")) << listing.toStdString();

    // Work left open in another transaction is abandoned by the activation.
    d.db.Open();
    d.tr.StartTransaction();
    // Parent row 1 exists in M, so the insert itself succeeds. It is never committed, and the
    // count of 0 below proves that it was rolled back.
    d.db.ExecuteImmediate(d.tr, "insert into D values (1, 1, 5)");
    EXPECT_TRUE(ActivateIndexes(d.db, "D"));
    EXPECT_FALSE(d.tr.InTransaction());
    d.db.Close();
    EXPECT_TRUE(isql(path, "select 'rows=' || count(*) from D;\n").contains("rows=0"));
    listing = indexStates();
    EXPECT_TRUE(listing.contains("IX_D_V=0")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("PKX_D=0")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("IX_M_N=1")) << listing.toStdString(); // another table's stays

    // No user indexes at all is not a failure.
    const QString empty = newDatabase("create table T (A integer);");
    Db e(empty);
    EXPECT_TRUE(DeactivateIndexes(e.db));
    e.tr.StartTransaction();
    e.db.ExecuteImmediate(e.tr, "insert into T values (1)");
    EXPECT_TRUE(ActivateIndexes(e.db)); // ends other work even with nothing to activate
    EXPECT_FALSE(e.tr.InTransaction());
    // An unknown table has no indexes to switch and so counts as success, like a database without
    // any.
    EXPECT_TRUE(DeactivateIndexes(e.db, "NOSUCHTABLE"));
}

// Runs the query, generator, script and procedure helpers against one small table. Later counts
// rest on the rows inserted earlier: RID 7 and 3 first, and -1 once P_MARK has run.
TEST(FireBirdUnit, QueriesGeneratorsAndStatements)
{
    const QString path =
        newDatabase("create table T (RID integer, NAME varchar(20), AMOUNT numeric(15,2));\n"
                    "create generator GEN_T;\n"
                    "set term ^ ;\n"
                    "create procedure P_MARK as begin insert into T values (-1, 'mark', 0); end^\n"
                    "set term ; ^\n");
    Db d(path);
    // The statement works in d.tr, so every use of q has to lie between StartTransaction and
    // Commit.
    FbStatement q(&d.db, &d.tr);
    d.tr.StartTransaction();
    EXPECT_EQ(CountRecords("T", "", "*", q), 0);
    // An empty table gives 0, not an error, although its maximum is null.
    EXPECT_EQ(GetMaxFieldValue("T", d.db, d.tr), 0);
    d.tr.Commit();

    EXPECT_TRUE(ExecuteImmediateText(d.db, "insert into T values (7, 'Őrlő', 1234.56)", false, false));
    EXPECT_TRUE(ExecuteImmediateLines(d.db, {"insert into T", "values (3, 'b', null)"}, false, false));
    EXPECT_FALSE(ExecuteImmediateText(d.db, "insert into NOWHERE values (1)", false, false));
    EXPECT_EQ(library::LastErrorSQLCode(), -204);
    // With the third argument true the same failure is thrown instead of being reported as false.
    EXPECT_THROW(ExecuteImmediateText(d.db, "insert into NOWHERE values (1)", true, false),
                 platform::EDatabaseError);
    EXPECT_FALSE(d.tr.InTransaction());

    // No transaction is active here, so the function has to start one itself; the InTransaction
    // check below makes sure that it also ends it.
    EXPECT_EQ(GetMaxFieldValue("T", d.db, d.tr), 7);
    EXPECT_EQ(GetMaxFieldValue("T", d.db, d.tr, "NAME;"), 0); // refused before reaching the server
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
    EXPECT_FALSE(d.tr.InTransaction());

    d.tr.StartTransaction();
    EXPECT_EQ(CountRecords("t", "Where RID > 5", "RID", q), 1);
    // The name is checked before it goes into the SQL, so the delete never runs. A refusal gives
    // -1, which cannot be mistaken for a count.
    EXPECT_EQ(CountRecords("T; delete from T", "", "*", q), -1);
    EXPECT_EQ(QueryIntegerValue("select RID from T where NAME = 'b'", "RID", q), 3);
    // A query without rows and a query that fails both give -1.
    EXPECT_EQ(QueryIntegerValue("select RID from T where 1 = 0", "RID", q), -1);
    EXPECT_EQ(QueryIntegerValue("select nonsense", "RID", q), -1);
    const platform::Variant amount = QueryVariantValue("select AMOUNT from T where RID = 7", "AMOUNT", 0, q);
    // The scaled form counts ten-thousandths: 1234.56 * 10000 = 12345600.
    EXPECT_EQ(amount.ToCurrencyScaled(), 12345600);
    EXPECT_EQ(QueryVariantValue("select NAME from T where RID = 7", "NAME", "", q).ToString(), "Őrlő");
    // The default stands in when no row is found.
    EXPECT_EQ(QueryVariantValue("select NAME from T where RID = 99", "NAME", "none", q).ToString(), "none");
    // The same through a dataset query.
    library::TIBQuery dq(&d.db, &d.tr);
    EXPECT_EQ(CountRecords("t", "Where RID > 5", "RID", dq), 1);
    EXPECT_EQ(QueryIntegerValue("select RID from T where NAME = 'b'", "RID", dq), 3);
    EXPECT_EQ(QueryIntegerValue("select RID from T where NAME = 'b'", "NOFIELD", dq), -1);
    EXPECT_EQ(QueryVariantValue("select AMOUNT from T where RID = 7", "AMOUNT", 0, dq).ToCurrencyScaled(),
              12345600);
    EXPECT_EQ(QueryVariantValue("select AMOUNT from T where RID = 99", "AMOUNT", -5, dq).ToInteger(), -5);
    // The helpers have to close the dataset again, or the next one could not set its own query
    // text.
    EXPECT_FALSE(dq.Active());
    d.tr.Commit();

    EXPECT_TRUE(SetGenerator("GEN_T", 41, d.db));
    d.tr.StartTransaction();
    // The generator was set to 41, so a step of 1 gives 42.
    EXPECT_EQ(QueryIntegerValue("select gen_id(GEN_T, 1) as G from rdb$database", "G", q), 42);
    d.tr.Commit();
    EXPECT_FALSE(SetGenerator("GEN_T To 0; --", 1, d.db));
    EXPECT_FALSE(SetGenerator("NO_SUCH_GEN", 1, d.db));

    // Script lines: comments untouched, selects counted, changes counted.
    EXPECT_EQ(ExecuteScriptLine("/ select * from NOWHERE", d.db, true, false), 0);
    EXPECT_EQ(ExecuteScriptLine("; anything", d.db, true, false), 0);
    // The slash marks a comment only as the very first character. After a blank the line goes to
    // the server and fails with -1.
    EXPECT_EQ(ExecuteScriptLine(" / select 1 from rdb$database", d.db, true, false), -1);
    // A select returns its number of rows, here those with RID 7 and 3.
    EXPECT_EQ(ExecuteScriptLine("select * from T", d.db, true, false), 2);
    EXPECT_EQ(ExecuteScriptLine("update T set NAME = 'x'", d.db, true, false), 2);
    EXPECT_EQ(ExecuteScriptLine("select * from NOWHERE", d.db, true, false), -1);
    EXPECT_EQ(library::LastErrorSQLCode(), -204); // table unknown
    EXPECT_THROW(ExecuteScriptLine("select * from NOWHERE", d.db, true, true), platform::EDatabaseError);
    // Statements that change no rows by their kind count -2, apart from errors.
    EXPECT_EQ(ExecuteScriptLine("create table U (A integer)", d.db, true, false), -2);
    EXPECT_EQ(ExecuteScriptLine("set generator GEN_T to 5", d.db, true, false), -2);
    // A delete that hits nothing gives 0, which keeps it apart from the -2 of statements that
    // cannot change rows.
    EXPECT_EQ(ExecuteScriptLine("delete from T where RID = 12345", d.db, true, false), 0);

    // Stored procedures: a misspelt name is not an error.
    d.db.Close();
    // False with an empty message means that the procedure does not exist; a real failure leaves a
    // message.
    EXPECT_FALSE(ExecuteStoredProcedureIfExists("", path, "SYSDBA", "", 0, "P_MARKK"));
    EXPECT_EQ(library::LastErrorMessage(), QString());
    // The name is found although it is written in lower case.
    EXPECT_TRUE(ExecuteStoredProcedureIfExists("", path, "SYSDBA", "", 0, "p_mark"));
    d.db.Open();
    d.tr.StartTransaction();
    // The procedure ran on a connection of its own, so finding its row here also proves that it
    // was committed.
    EXPECT_EQ(CountRecords("T", "Where RID = -1", "*", q), 1);
    d.tr.Commit();

    // A sweep through the embedded service manager.
    d.db.Close();
    // An empty server name and protocol 0 select the local engine.
    EXPECT_TRUE(SweepDatabase("", path, "", "SYSDBA", "", 0)) << library::LastErrorMessage().toStdString();
}

// Needs the private test server. It covers the version query, a refused login, a password change,
// a sweep over TCP and the error of a server that does not answer.
TEST(FireBirdUnitServer, VersionPasswordsSweepAndUnreachableServers)
{
    const QString password = serverPassword();
    ASSERT_FALSE(password.isEmpty()) << "the private test server is not running";

    TFirebirdServerVersionInfo info;
    ASSERT_TRUE(GetServerVersionInfo(nullptr, info, serverName(), 1, "SYSDBA", password))
        << library::LastErrorMessage().toStdString();
    QProcess isqlZ;
    isqlZ.start("isql-fb", {"-z", "-q"});
    // Ends isql's input, so that it prints its version and quits instead of waiting for commands.
    isqlZ.closeWriteChannel();
    ASSERT_TRUE(isqlZ.waitForFinished(10000));
    const QString z = QString::fromUtf8(isqlZ.readAllStandardOutput());
    // Only the first word of the version text is looked for in isql's output.
    EXPECT_TRUE(z.contains(info.ServerVersion.section(u' ', 0, 0))) << z.toStdString();
    EXPECT_TRUE(info.ServerVersion.contains("Firebird 3.0")) << info.ServerVersion.toStdString();

    EXPECT_FALSE(GetServerVersionInfo(nullptr, info, serverName(), 1, "SYSDBA", password + "x"));
    EXPECT_EQ(library::LastErrorIBCode(), 335544472);
    // The rejected password contains the real one, so this check covers both.
    EXPECT_FALSE(library::LastErrorMessage().contains(password));

    // A user's password changed through the security service.
    platform::FbService svc;
    svc.SetServerName(serverName());
    svc.SetProtocol(platform::FbProtocol::Tcp);
    svc.SetParams(FBConnectionParams("SYSDBA", password, false));
    svc.Attach();
    // A user left behind by an interrupted run would make AddUser fail.
    for (const auto& u : svc.DisplayUsers("TALVEX_PW"))
        svc.DeleteUser(u.UserName);
    platform::FbUserInfo user;
    user.UserName = "TALVEX_PW";
    user.Password = "old1";
    svc.AddUser(user);
    svc.Detach();
    EXPECT_TRUE(ChangeServerUserPassword(serverName(), "SYSDBA", password, 1, "TALVEX_PW", "new2"));
    EXPECT_TRUE(GetServerVersionInfo(nullptr, info, serverName(), 1, "TALVEX_PW", "new2"));
    // Logging in with the new password does not show by itself that the old one has stopped
    // working; this does.
    EXPECT_FALSE(GetServerVersionInfo(nullptr, info, serverName(), 1, "TALVEX_PW", "old1"));
    // Changing the password of an unknown user must fail and not create that user.
    EXPECT_FALSE(ChangeServerUserPassword(serverName(), "SYSDBA", password, 1, "TALVEX_NOBODY", "x"));
    svc.Attach();
    svc.DeleteUser("TALVEX_PW");
    svc.Detach();

    // A sweep through the server of a database it opens by its plain path.
    const QString path = newDatabase("create table T (A integer);");
    EXPECT_TRUE(
        SweepDatabase("127.0.0.1", path, qEnvironmentVariable("TALVEX_FB_TEST_PORT"), "SYSDBA", password, 1))
        << library::LastErrorMessage().toStdString();

    // Nothing listens: the network error the connection test looks for.
    const QString nowhere = QStringLiteral("127.0.0.1/%1").arg(unusedPort());
    EXPECT_FALSE(GetServerVersionInfo(nullptr, info, nowhere, 1, "SYSDBA", password));
    EXPECT_TRUE(LastErrorMatches(-902, 335544721));
    // An unreachable server must leave the network error, so that it is not taken for a missing
    // procedure, which leaves no message.
    EXPECT_FALSE(ExecuteStoredProcedureIfExists(nowhere, "/tmp/none.fdb", "SYSDBA", password, 1, "P_X"));
    EXPECT_TRUE(LastErrorMatches(-902, 335544721));
    // Both codes have to match; 0 does not stand for any code.
    EXPECT_FALSE(LastErrorMatches(-902, 0));
}
