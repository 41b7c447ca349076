/*
 * Checks the database layer against a real Firebird engine: connections, transactions, statements
 * with parameters, typed column reads, error codes and user management. The Firebird tests that
 * need a database make a fresh embedded one with EmbeddedDb, start a transaction, and then run
 * statements in it. The FirebirdServer tests go over TCP: one uses a private server whose port and
 * password file come from environment variables, the other a port where nothing listens. Engine
 * failures are expected as EDatabaseError, and the tests compare its codes.
 */
#include "platform/Firebird.h"
#include "platform/DateTime.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace
{

// A fresh embedded database in a temporary folder.
struct EmbeddedDb
{
    FbDatabase db;
    // The transaction takes the address of db, so db has to be declared first. Members are
    // destroyed in reverse order, which ends the transaction object before its database.
    FbTransaction tr{&db};
    QString path;

    // The name and parameters must be set before CreateDatabase uses them. lc_ctype is the
    // character set in which text travels between client and engine, and a test can choose another
    // one here.
    explicit EmbeddedDb(const QString& charSet = QStringLiteral("UTF8"))
    {
        path = testsupport::NewTempFolder() + "/test.fdb";
        db.SetDatabaseName(path);
        db.SetParams({"user_name=SYSDBA", "lc_ctype=" + charSet});
        db.CreateDatabase();
        tr.SetParams(FbStandardTransactionParams());
    }

    // Runs one statement in a transaction of its own. The commit makes a new table visible to the
    // transactions started afterwards, so this is called while tr is idle.
    void exec(const QString& sql)
    {
        tr.StartTransaction();
        db.ExecuteImmediate(tr, sql);
        tr.Commit();
    }
};

// An unset variable or unreadable file gives an empty string, which the server test reports as a
// server that is not running. Trimming drops the line end that a text file usually has.
QString serverPassword()
{
    QFile f(qEnvironmentVariable("TALVEX_FB_TEST_PASSWORD_FILE"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString serverName()
{
    return QStringLiteral("127.0.0.1/") + qEnvironmentVariable("TALVEX_FB_TEST_PORT");
}

// Port 0 lets the system pick a free port. The listener is closed on return, so connecting to that
// number finds nobody there.
int unusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort(); // closed again when s goes
}

} // namespace

TEST(Firebird, RemoteNamesAreToldFromBarePaths)
{
    // A colon after a host part marks a remote name. In a path that begins with a slash a colon is
    // just a character of the file name, as the last row shows.
    const std::pair<QString, bool> cases[] = {
        {"/data/a.fdb", false},
        {"a.fdb", false},
        {"alias", false},
        {"srv:/data/a.fdb", true},
        {"srv/3051:/d/a.fdb", true},
        {"inet://srv/d.fdb", true},
        {"/data/odd:name.fdb", false},
    };
    for (const auto& [name, remote] : cases)
        EXPECT_EQ(FbIsRemoteName(name), remote) << name.toStdString();
}

TEST(Firebird, ValuesComeBackExactlyByType)
{
    EmbeddedDb e;
    e.exec(
        "create table T (SI smallint, I integer, BI bigint, VC varchar(20), CH char(6), D double precision, "
        "N numeric(15,2), N4 numeric(18,4), N6 numeric(18,6), DT date, TS timestamp, TM time, "
        "TB blob sub_type text, BB blob sub_type binary, BO boolean)");
    e.tr.StartTransaction();
    FbStatement ins(&e.db, &e.tr);
    ins.SetSQL(
        "insert into T values (:SI, :I, :BI, :VC, :CH, :D, :N, :N4, :N6, :DT, :TS, :TM, :TB, :BB, :BO)");
    QByteArray binary;
    // 70000 bytes are more than the 65535 that fit in one blob segment, so the blob has to travel
    // in pieces. As 7 and 256 share no factor, i * 7 runs through all byte values, zero included.
    for (int i = 0; i < 70000; ++i)
        binary.append(static_cast<char>(i * 7));
    const TDateTime ts = EncodeDateTime(2024, 2, 29, 23, 59, 58, 123);
    ins.ParamByName("SI").SetAsInteger(-32768);
    ins.ParamByName("I").SetAsInteger(2147483647);
    ins.ParamByName("BI").SetAsInt64(-9223372036854775807LL);
    ins.ParamByName("VC").SetAsString(QStringLiteral("Őrlő"));
    ins.ParamByName("CH").SetAsString(QStringLiteral("ab"));
    ins.ParamByName("D").SetAsDouble(0.1);
    // The number goes in as an integer with its count of decimals: 123456 with 2 is 1234.56.
    ins.ParamByName("N").SetAsScaled(123456, 2);
    ins.ParamByName("N4").SetAsVariant(Variant::FromCurrencyScaled(-12345678)); // -1234.5678
    // Eighteen nines are more digits than a double can hold, and six decimals are more than a
    // currency value keeps. The value survives only if it is moved as an integer.
    ins.ParamByName("N6").SetAsScaled(999999999999999999LL, 6);
    ins.ParamByName("DT").SetAsDate(EncodeDate(1850, 1, 2)); // before the engine's date origin
    ins.ParamByName("TS").SetAsDateTime(ts);
    ins.ParamByName("TM").SetAsTime(EncodeTime(7, 8, 9, 10));
    ins.ParamByName("TB").SetAsString(QStringLiteral("árvíztűrő tükörfúrógép\nŐŰ"));
    ins.ParamByName("BB").SetAsBytes(binary);
    ins.ParamByName("BO").SetAsBoolean(true);
    ins.ExecQuery();
    EXPECT_EQ(ins.RowsAffected(), 1);
    // Running the same statement again with its parameters cleared adds a row of NULLs. The query
    // below sorts it last, so the filled row comes first.
    for (int i = 0; i < ins.ParamCount(); ++i)
        ins.Param(i).Clear();
    ins.ExecQuery();

    FbStatement q(&e.db, &e.tr);
    q.SetSQL("select * from T order by I nulls last");
    q.ExecQuery();
    // ExecQuery already stands on the first row, so Next is called only to reach the second.
    ASSERT_FALSE(q.Eof());
    ASSERT_EQ(q.FieldCount(), 15);
    EXPECT_EQ(q.FieldAsInt64("SI"), -32768);
    EXPECT_EQ(q.FieldAsInt64("I"), 2147483647);
    EXPECT_EQ(q.FieldAsInt64("BI"), -9223372036854775807LL);
    EXPECT_EQ(q.FieldAsString("VC"), QStringLiteral("Őrlő"));
    EXPECT_EQ(q.FieldAsString("CH"), QStringLiteral("ab")); // CHAR padding dropped
    EXPECT_EQ(q.AsDouble(q.FieldIndex("D")), 0.1);
    const int n = q.FieldIndex("N");
    EXPECT_EQ(q.Column(n).Scale, 2);
    EXPECT_EQ(q.AsScaled(n), 123456);
    EXPECT_EQ(q.AsString(n), QStringLiteral("1234,56"));
    EXPECT_EQ(q.AsVariant(n).VarType(), varCurrency);
    // A currency variant counts ten-thousandths, so 1234.56, stored as 123456 at scale 2, turns
    // into 12345600.
    EXPECT_EQ(q.AsVariant(n).ToCurrencyScaled(), 12345600);
    EXPECT_EQ(q.AsScaled(q.FieldIndex("N4")), -12345678);
    EXPECT_EQ(q.AsScaled(q.FieldIndex("N6")), 999999999999999999LL);
    EXPECT_EQ(q.AsString(q.FieldIndex("N6")), QStringLiteral("999999999999,999999"));
    EXPECT_EQ(q.AsDateTime(q.FieldIndex("DT")), EncodeDate(1850, 1, 2));
    // The engine counts time in units of 0.1 ms, so the double may differ in its last bits. The
    // tolerance of 1e-9 days is about 0.09 ms, less than the millisecond being tested.
    EXPECT_NEAR(q.AsDateTime(q.FieldIndex("TS")), ts, 1e-9);
    EXPECT_NEAR(q.AsDateTime(q.FieldIndex("TM")), EncodeTime(7, 8, 9, 10), 1e-9);
    EXPECT_EQ(q.FieldAsString("TB"), QStringLiteral("árvíztűrő tükörfúrógép\nŐŰ"));
    EXPECT_TRUE(q.Column(q.FieldIndex("TB")).IsTextBlob());
    EXPECT_EQ(q.AsBytes(q.FieldIndex("BB")), binary);
    EXPECT_TRUE(q.AsBoolean(q.FieldIndex("BO")));

    // A copy of the row bytes reads the same after the cursor moved on.
    const std::vector<unsigned char> first(q.RowData(), q.RowData() + q.RowLength());
    ASSERT_TRUE(q.Next());
    for (int i = 0; i < q.FieldCount(); ++i) {
        EXPECT_TRUE(q.IsNull(i)) << i;
        EXPECT_TRUE(q.AsVariant(i).IsNull());
        // Through AsString a NULL looks like empty text. IsNull or the variant has to be asked to
        // tell them apart.
        EXPECT_EQ(q.AsString(i), QString());
    }
    // With a pointer the read uses the saved first row. The current row holds only NULLs by now,
    // so a read that ignored the pointer would fail here.
    EXPECT_EQ(q.AsString(q.FieldIndex("VC"), first.data()), QStringLiteral("Őrlő"));
    EXPECT_EQ(q.AsScaled(n, first.data()), 123456);
    EXPECT_FALSE(q.Next());
    EXPECT_TRUE(q.Eof());
    // The cursor lives within its transaction, so it is closed before the commit.
    q.Close();
    e.tr.Commit();
}

TEST(Firebird, TextIsConvertedFromTheConnectionCharacterSet)
{
    // Column B is UTF8, but its text passes through the connection's character set as well. The
    // euro sign is lost there and reads back as a question mark, while Ű gets through.
    EmbeddedDb e(QStringLiteral("ISO8859_2"));
    e.exec("create table T (A varchar(10) character set ISO8859_2, B varchar(10) character set UTF8)");
    e.tr.StartTransaction();
    FbStatement ins(&e.db, &e.tr);
    ins.SetSQL("insert into T values (?, ?)");
    ins.Param(0).SetAsString(QStringLiteral("Őrlő"));
    ins.Param(1).SetAsString(QStringLiteral("Ű€")); // the euro sign has no ISO 8859-2 byte
    ins.ExecQuery();
    FbStatement q(&e.db, &e.tr);
    q.SetSQL("select A, B, octet_length(A) from T");
    q.ExecQuery();
    EXPECT_EQ(q.AsString(0), QStringLiteral("Őrlő"));
    // AsBytes gives the bytes before they are decoded: 0xD5 is Ő and 0xF5 is ő in ISO 8859-2.
    EXPECT_EQ(q.AsBytes(0), QByteArray("\xD5rl\xF5"));
    // Four letters in four bytes show that the column stores ISO 8859-2; UTF-8 would take six.
    EXPECT_EQ(q.AsInt64(2), 4);
    EXPECT_EQ(q.AsString(1), QStringLiteral("Ű?"));
    q.Close();
    e.tr.Commit();
}

TEST(Firebird, ParameterNamesAreFoundOutsideLiteralsAndComments)
{
    EmbeddedDb e;
    e.tr.StartTransaction();
    FbStatement q(&e.db, &e.tr);
    // The colons in the quoted text and in both comments must not become parameters. :X and :x are
    // one name, so there are two parameters, X at 0 and the question mark at 1. The line break
    // ends the -- comment, which keeps the where clause alive.
    q.SetSQL("select ':NOTME' as A, cast(:X as integer) as B, cast(:x as integer) + 1 as C /* :Y */ from "
             "rdb$database -- :Z\n"
             "where 1 = ?");
    q.Prepare();
    ASSERT_EQ(q.ParamCount(), 2);
    // FindParam answers an unknown name with a null pointer, while ParamByName raises, as the
    // check on Z below shows.
    EXPECT_EQ(q.FindParam("y"), nullptr);
    // One assignment fills both places where X stands, so C is 41 + 1.
    q.ParamByName("x").SetAsInteger(41);
    q.Param(1).SetAsInteger(1);
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsString("A"), QStringLiteral(":NOTME"));
    EXPECT_EQ(q.FieldAsInt64("C"), 42);
    EXPECT_THROW(q.ParamByName("Z"), EDatabaseError);
    EXPECT_THROW(q.FieldAsString("NOPE"), EDatabaseError);
    // A value that looks like SQL stays a value.
    q.ParamByName("x").SetAsString("1); drop table x; --");
    EXPECT_THROW(q.ExecQuery(), EDatabaseError); // not an integer
    q.Close();
    e.tr.Rollback();
}

TEST(Firebird, EngineErrorsCarryTheirCodes)
{
    EmbeddedDb e;
    e.exec("create table T (ID integer primary key)");
    e.tr.StartTransaction();
    FbStatement s(&e.db, &e.tr);
    s.SetSQL("insert into T values (1)");
    s.ExecQuery();
    try {
        // The statement keeps its text and can run again at once. Key 1 is already there from the
        // first run in the same transaction.
        s.ExecQuery();
        FAIL() << "duplicate key accepted";
    } catch (const EDatabaseError& ex) {
        // SQLCode gives the broad class of an error and IBErrorCode the engine's exact one.
        EXPECT_EQ(ex.SQLCode(), -803);
        EXPECT_EQ(ex.IBErrorCode(), 335544665); // unique key violation
        EXPECT_TRUE(ex.Message().contains("PRIMARY")) << ex.Message().toStdString();
    }
    s.SetSQL("selec nothing");
    try {
        // Preparing is enough to find the mistake, because the engine parses the text at that
        // point.
        s.Prepare();
        FAIL() << "syntax error accepted";
    } catch (const EDatabaseError& ex) {
        EXPECT_EQ(ex.SQLCode(), -104);
        EXPECT_EQ(ex.IBErrorCode(), 335544569);
    }
    e.tr.Commit();
    // The commit left tr idle, and ExecQuery must raise rather than start a transaction unasked.
    s.SetSQL("select 1 from rdb$database");
    EXPECT_THROW(s.ExecQuery(), EDatabaseError); // no active transaction
}

TEST(Firebird, NowaitTransactionsReportConflictsAndRollbackDiscards)
{
    EmbeddedDb e;
    e.exec("create table T (ID integer, V integer)");
    e.exec("insert into T values (1, 0)");
    // A second transaction on the same connection plays the part of a second user.
    FbTransaction t2(&e.db);
    t2.SetParams(FbStandardTransactionParams());
    e.tr.StartTransaction();
    t2.StartTransaction();
    FbStatement u1(&e.db, &e.tr), u2(&e.db, &t2);
    u1.SetSQL("update T set V = 1");
    u2.SetSQL("update T set V = 2");
    // This update holds the row until its transaction ends. If the second one waited for it, the
    // test would hang, since both run in the same thread.
    u1.ExecQuery();
    try {
        u2.ExecQuery();
        FAIL() << "no lock conflict";
    } catch (const EDatabaseError& ex) {
        EXPECT_EQ(ex.IBErrorCode(), 335544336); // lock conflict, reported at once
    }
    EXPECT_EQ(e.db.Transactions().size(), 2u);
    // The database knows both of its transactions and ends them in one call, although neither
    // object is named here.
    e.db.RollbackActiveTransactions();
    EXPECT_FALSE(e.tr.InTransaction());
    EXPECT_FALSE(t2.InTransaction());
    e.tr.StartTransaction();
    FbStatement q(&e.db, &e.tr);
    q.SetSQL("select V from T");
    q.ExecQuery();
    // The committed 0 is back, so the update to 1 was really undone.
    EXPECT_EQ(q.AsInt64(0), 0);
    q.Close();
    e.tr.Commit();
    // A new database lists no procedures. One that is created and committed later must show up on
    // the same connection.
    EXPECT_TRUE(e.db.StoredProcedureNames().isEmpty());
    e.exec("create procedure P_X as begin end");
    EXPECT_EQ(e.db.StoredProcedureNames(), QStringList{"P_X"});
}

TEST(FirebirdServer, VersionUsersAndRefusedLogins)
{
    const QString password = serverPassword();
    ASSERT_FALSE(password.isEmpty()) << "the private test server is not running";

    FbService svc;
    svc.SetServerName(serverName());
    svc.SetProtocol(FbProtocol::Tcp);
    svc.SetParams({"user_name=SYSDBA", "password=" + password});
    // Server, protocol and login have to be set before this call, which uses them to connect.
    svc.Attach();
    const FbServerVersion v = svc.FetchVersionInfo();
    QProcess isql;
    isql.start("isql-fb", {"-z", "-q"});
    // The end of input makes isql-fb quit after printing its version. Otherwise it would wait for
    // commands until the time limit below.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(10000));
    const QString isqlOut = QString::fromUtf8(isql.readAllStandardOutput());
    // "ISQL Version: LI-V3.0.11.33703 Firebird 3.0"
    const QString build = v.ServerVersion.section(u' ', 0, 0);
    // An empty text is contained in every other, so the next check would prove nothing without
    // this one.
    EXPECT_FALSE(build.isEmpty());
    EXPECT_TRUE(isqlOut.contains(build)) << isqlOut.toStdString() << " / " << v.ServerVersion.toStdString();
    EXPECT_FALSE(v.ServerImplementation.isEmpty());
    EXPECT_GE(v.ServiceVersion, 2);

    FbUserInfo u;
    u.UserName = "TALVEX_T1";
    u.Password = "first1";
    u.FirstName = "Ödön";
    // A user left behind by a run that stopped midway would make AddUser fail, so it is removed
    // first.
    for (const FbUserInfo& old : svc.DisplayUsers("TALVEX_T1"))
        svc.DeleteUser(old.UserName);
    svc.AddUser(u);
    // The user was added in capitals and must be found under the lower-case name too.
    auto users = svc.DisplayUsers("talvex_t1");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].FirstName, QStringLiteral("Ödön"));
    bool found = false;
    for (const FbUserInfo& x : svc.DisplayUsers())
        found = found || x.UserName == "TALVEX_T1";
    EXPECT_TRUE(found);
    u.Password = "second2";
    // u still holds the other fields, so the whole record is sent with a new password. The second
    // service object then shows that the old one is refused and the new one works.
    svc.ModifyUser(u);
    svc.Detach();

    FbService login;
    login.SetServerName(serverName());
    login.SetProtocol(FbProtocol::Tcp);
    login.SetParams({"user_name=TALVEX_T1", "password=first1"});
    try {
        login.Attach();
        FAIL() << "old password accepted";
    } catch (const EDatabaseError& ex) {
        EXPECT_EQ(ex.IBErrorCode(), 335544472); // login refused
        // The message may reach a screen or a log, so it must not repeat the password that was
        // tried.
        EXPECT_FALSE(ex.Message().contains("first1"));
    }
    // After a refused login the same object takes new parameters and can attach again.
    login.SetParams({"user_name=TALVEX_T1", "password=second2"});
    EXPECT_NO_THROW(login.Attach());
    login.Detach();

    // The administrator's service was detached above and has to attach again before it can remove
    // the test user.
    svc.Attach();
    svc.DeleteUser("TALVEX_T1");
    EXPECT_TRUE(svc.DisplayUsers("TALVEX_T1").empty());
}

TEST(FirebirdServer, UnreachableServerIsANetworkError)
{
    FbDatabase db;
    // The name consists of host, port and path. The connection already fails at the port, so it
    // does not matter that the file does not exist.
    db.SetDatabaseName(QStringLiteral("127.0.0.1/%1:/tmp/none.fdb").arg(unusedPort()));
    db.SetParams({"user_name=SYSDBA", "password=x"});
    try {
        db.Open();
        FAIL() << "connected to nothing";
    } catch (const EDatabaseError& ex) {
        EXPECT_EQ(ex.SQLCode(), -902);
        EXPECT_EQ(ex.IBErrorCode(), 335544721);
    }
    EXPECT_FALSE(db.Connected());
}

TEST(Firebird, StatementsArePreparedAgainAfterReconnecting)
{
    EmbeddedDb e;
    e.tr.StartTransaction();
    FbStatement q(&e.db, &e.tr);
    q.SetSQL("select cast(:V as integer) * 2 from rdb$database");
    q.ParamByName("V").SetAsInteger(21);
    q.ExecQuery();
    EXPECT_EQ(q.AsInt64(0), 42);
    e.db.Close();
    // A prepared statement belongs to its connection, so closing that connection must unprepare
    // it. Its text and parameter value stay in the object, which lets the later ExecQuery prepare
    // it anew.
    EXPECT_FALSE(q.Prepared());
    e.db.Open();
    // The old transaction ended with the connection, so a new one is needed before the statement
    // can run.
    e.tr.StartTransaction();
    q.ExecQuery(); // same text and value, new connection
    EXPECT_EQ(q.AsInt64(0), 42);
    q.Close();
    e.tr.Commit();
}

TEST(Firebird, ParametersMayChangeTheirKindBetweenRuns)
{
    EmbeddedDb e;
    e.exec("create table T (N integer, S varchar(5))");
    e.tr.StartTransaction();
    FbStatement ins(&e.db, &e.tr);
    ins.SetSQL("insert into T values (:N, :S)");
    // N gets an integer, a text, a NULL, a double and a 64-bit number in turn, all on one
    // statement. A run must not keep the kind of value of the run before: "2" has to arrive in the
    // integer column as 2, and the number 3 in S as text.
    const std::pair<Variant, Variant> rows[] = {
        {Variant(1), Variant("a")},      {Variant("2"), Variant("bbbbb")}, {Variant::Null(), Variant(3)},
        {Variant(4.0), Variant::Null()}, {Variant(5LL), Variant("ccc")},
    };
    for (const auto& [n, str] : rows) {
        ins.ParamByName("N").SetAsVariant(n);
        ins.ParamByName("S").SetAsVariant(str);
        ins.ExecQuery();
    }
    // Seven characters do not fit into varchar(5), and the value must not be cut silently. The
    // failed insert adds no row, so the list below has five entries.
    ins.ParamByName("S").SetAsString("toolong");
    EXPECT_THROW(ins.ExecQuery(), EDatabaseError); // the column's length still holds
    FbStatement q(&e.db, &e.tr);
    // coalesce makes the NULLs visible: the third row reads -1:3 and the fourth 4:-.
    q.SetSQL("select coalesce(N, -1) || ':' || coalesce(S, '-') from T");
    q.ExecQuery();
    QStringList got;
    for (; !q.Eof(); q.Next())
        got << q.AsString(0);
    EXPECT_EQ(got, QStringList({"1:a", "2:bbbbb", "-1:3", "4:-", "5:ccc"}));
    q.Close();
    e.tr.Commit();
}
