/*
 * Keeps program settings, company records and stored files in Firebird databases, and handles
 * connecting, index rebuilding, sweeping and the server's program user. A successful Connect
 * stores the connection data in the object, and later steps such as Open and Sweep work from that
 * copy. Settings live in a row cache: loading fills it, the setters change it in memory and mark
 * the row, and saving sends marked rows to a stored procedure. Database work runs either in a
 * transaction of its own or in the database's default one, which is usually restarted first. Most
 * failures are caught, recorded as the library's last error and returned as false or -1, so
 * callers must check the result.
 */
#include "maintenance/ProgramDatabases.h"

#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "library/SQLServerPasswordUnit.h"
#include "maintenance/FireBirdUnit.h"

#include <QApplication>
#include <QWidget>

namespace maintenance
{

using platform::FbDatabase;
using platform::FbStatement;
using platform::FbTransaction;
using platform::Variant;

namespace
{

// The database's default transaction, made (and owned by Holder) when the
// database has none.
FbTransaction* defaultTransaction(FbDatabase* database, std::unique_ptr<FbTransaction>& holder)
{
    // Throwing here lets the callers' catch blocks report a missing database in the same way as a
    // failed statement.
    if (!database) throw platform::EDatabaseError(QStringLiteral("Database not assigned"));
    if (FbTransaction* t = database->DefaultTransaction()) return t;
    // Ownership stays with the caller's holder, so the holder must outlive every use of the
    // returned pointer. It stays empty when the database already had a default transaction.
    holder = std::make_unique<FbTransaction>(database);
    holder->SetParams(FBTransactionParams());
    database->SetDefaultTransaction(holder.get());
    return holder.get();
}

// Rolls back a running transaction and starts it anew.
void restart(FbTransaction* t)
{
    // Uncommitted work is lost here. Anything the caller still needs from a running default
    // transaction must be committed before a method that restarts it is called.
    if (t->InTransaction()) t->Rollback();
    t->StartTransaction();
}

// Meant for catch blocks and destructors: a null or idle transaction is accepted, and a failing
// rollback is swallowed so that it can't replace the error being handled or escape a destructor.
void rollbackQuietly(FbTransaction* t)
{
    if (!t || !t->InTransaction()) return;
    try {
        t->Rollback();
    } catch (const std::exception&) {
        // The connection is gone with the transaction.
    }
}

// Runs Work (statement) in a read transaction of its own and commits; on an
// error the transaction is rolled back, the error recorded and Failure
// returned.
template <typename Result, typename Work> Result inOwnTransaction(FbDatabase* database, Result failure, Work work)
{
    // Declared outside the try block so that the handler can still roll it back, and before the
    // statement so that the statement is destroyed first.
    FbTransaction t(database);
    t.SetParams(FBTransactionParams());
    try {
        t.StartTransaction();
        FbStatement q(database, &t);
        // The result is copied out while the cursor is open. It must not refer to the statement's
        // data, because the statement is closed before the commit and is gone when the caller gets
        // the value.
        const Result result = work(q);
        q.Close();
        t.Commit();
        return result;
    } catch (...) {
        // By now the statement has been destroyed by stack unwinding, so no cursor is left on the
        // transaction being rolled back.
        rollbackQuietly(&t);
        library::SaveLastErrorEx();
        return failure;
    }
}

// The same in the database's default transaction, restarted first.
template <typename Result, typename Work> Result inDefaultTransaction(FbDatabase* database, Result failure, Work work)
{
    std::unique_ptr<FbTransaction> holder;
    // Starts as null because defaultTransaction itself may throw, and rollbackQuietly in the
    // handler accepts null.
    FbTransaction* t = nullptr;
    try {
        t = defaultTransaction(database, holder);
        // The restart discards whatever the caller left uncommitted in the default transaction,
        // and the commit below ends it. Callers therefore can't combine this work with their own
        // pending changes.
        restart(t);
        FbStatement q(database, t);
        const Result result = work(q);
        q.Close();
        t->Commit();
        return result;
    } catch (...) {
        rollbackQuietly(t);
        library::SaveLastErrorEx();
        return failure;
    }
}

QString upper(const QString& s)
{
    return s.toUpper();
}

// Closes an open connection before the name and parameters change, so the same database object can
// be pointed at another server. A failing Open throws, and the callers turn that into their own
// result.
void connectDatabase(FbDatabase& db, const TFBConnectionSettings& s, bool forceRemote, bool tcp)
{
    if (db.Connected()) db.Close();
    db.SetDatabaseName(BuildConnectionString(s.ServerName(), s.DatabasePath(), s.PortName(), forceRemote, tcp));
    SetProgramDatabaseParams(db, s.UserName(), s.Password());
    db.Open();
}

} // namespace

// Replaces the whole parameter list and appends the character set to it. The connecting methods
// here go through this one, which keeps text in the same encoding whichever path opened the
// database.
void SetProgramDatabaseParams(FbDatabase& Database, const QString& User, const QString& Password)
{
    Database.SetParams(FBConnectionParams(User, Password, true) +
                       QStringList{QStringLiteral("text_charset=") + ProgramDatabaseTextCharSet});
}

// Copies the configuration's connection block into the settings object used for connecting. It
// opens nothing and checks nothing.
void ConnectionBlockToSettings(const TProgramKonfiguracio& Config, TFBConnectionSettings& Settings)
{
    const TConnectionBlock& b = Config.Connection;
    Settings.SetServerName(b.ServerName);
    // The two parts are joined with nothing between them, so the folder part must already end in
    // its separator: "D:\data\" and "A.FDB" give "D:\data\A.FDB".
    Settings.SetDatabasePath(b.DatabasePath + b.DatabaseFile);
    Settings.SetUserName(b.UserInfo1);
    // Firebird 3 checks the whole password, so it is not cut to 8.
    Settings.SetPassword(b.UserInfo2);
    Settings.SetPortName(b.PortName);
    Settings.SetProtocol(b.ConnectionProtocol);
}

// --- Settings ---------------------------------------------------------------

TTalvexFBProgramBeallitasok::TTalvexFBProgramBeallitasok(FbDatabase* Database, bool OwnTransaction,
                                                         std::uint8_t ProgramID, bool AutoDetect)
    : m_database(Database), m_programID(ProgramID), m_autoDetect(AutoDetect)
{
    // A private transaction keeps settings work apart from the default transaction. Without it,
    // beginTransaction makes a temporary one when a caller asks for its own.
    if (OwnTransaction) {
        m_ownTransaction = std::make_unique<FbTransaction>(Database);
        m_ownTransaction->SetParams(FBTransactionParams());
    }
    // Detection gives false while the database is still closed. Load repeats it later, so the
    // object may be created before connecting.
    if (AutoDetect)
        UpdateLayout();
    else
        m_hasUserIDColumn = false;
}

// Ends a private transaction that is still running, without letting an error leave the destructor.
TTalvexFBProgramBeallitasok::~TTalvexFBProgramBeallitasok()
{
    rollbackQuietly(m_ownTransaction.get());
}

// Call this again after the database object has been connected to another database. Load repeats
// the detection only while the flag is false, so a true value from the earlier database would
// otherwise stay.
void TTalvexFBProgramBeallitasok::UpdateLayout()
{
    m_hasUserIDColumn = DetectUserIDColumn();
}

// Tells the two table layouts apart: one keeps the user in USERID and has PROGRAMID, the other
// uses FELHASZNALO. The answer decides the conditions, the procedure text and the parameters used
// elsewhere in the class. An error counts as "no such column" and is not recorded.
bool TTalvexFBProgramBeallitasok::DetectUserIDColumn()
{
    if (!m_database || !m_database->Connected()) return false;
    std::unique_ptr<FbTransaction> temporary;
    FbTransaction* t = nullptr;
    try {
        t = beginTransaction(true, temporary);
        FbStatement q(m_database, t);
        // The columns of the result are what matters, not its rows. An empty table still gives the
        // right answer, and First 1 avoids fetching a full one.
        q.SetSQL(QStringLiteral("Select First 1 * From BEALLITASOK"));
        q.ExecQuery();
        const bool found = q.FieldIndex(QStringLiteral("USERID")) >= 0;
        q.Close();
        t->Commit();
        return found;
    } catch (const std::exception&) {
        rollbackQuietly(t);
        return false;
    }
}

// Drops the rows with any unsaved changes but keeps the column list, which LoadOne can use again.
void TTalvexFBProgramBeallitasok::ClearCache()
{
    m_loaded = false;
    m_rows.clear();
}

// Counts cached rows that were set but not yet written. SaveChanged brings it back to 0 when it
// succeeds.
int TTalvexFBProgramBeallitasok::ChangedRows() const
{
    int n = 0;
    for (const Row& r : m_rows)
        n += r.Changed ? 1 : 0;
    return n;
}

// Chooses the transaction and hands it back freshly started. With own set, that is the object's
// private one or else a new one placed in temporary, which the caller must keep alive until it has
// committed. Without own, it is the database's default transaction, and unlike defaultTransaction
// none is created: a missing one throws.
FbTransaction* TTalvexFBProgramBeallitasok::beginTransaction(bool own, std::unique_ptr<FbTransaction>& temporary)
{
    FbTransaction* t = nullptr;
    if (own) {
        if (m_ownTransaction) {
            t = m_ownTransaction.get();
        } else {
            temporary = std::make_unique<FbTransaction>(m_database);
            temporary->SetParams(FBTransactionParams());
            t = temporary.get();
        }
    } else {
        t = m_database ? m_database->DefaultTransaction() : nullptr;
        if (!t) throw platform::EDatabaseError(QStringLiteral("Transaction not assigned"));
    }
    // Both the private and the default transaction are used again and again, so one left running
    // by an earlier call is rolled back before new work starts.
    restart(t);
    return t;
}

// The position serves as index into every row's Values. The stored names are in upper case, so
// callers must ask in upper case; -1 means the column is absent or nothing has been loaded yet.
int TTalvexFBProgramBeallitasok::column(const QString& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == name) return static_cast<int>(i);
    return -1;
}

int TTalvexFBProgramBeallitasok::userColumn() const
{
    return column(m_hasUserIDColumn ? QStringLiteral("USERID") : QStringLiteral("FELHASZNALO"));
}

// Appends the remaining rows of an executed query to the cache. With defineColumns set, the
// query's columns become the cache's column list; otherwise the existing list stays and the values
// are sorted into it by name.
void TTalvexFBProgramBeallitasok::readRows(FbStatement& query, bool defineColumns)
{
    if (defineColumns) {
        m_columns.clear();
        for (const platform::FbColumn& c : query.Columns())
            m_columns.push_back(upper(c.Name));
    }
    // Maps each query column to its place in the cache. If the cache holds (AZONOSITO, ERTEK) and
    // the query returns (ERTEK, AZONOSITO), the map is (1, 0). A column the cache doesn't know
    // gets -1 and its value is dropped.
    std::vector<int> map;
    for (const platform::FbColumn& c : query.Columns())
        map.push_back(column(upper(c.Name)));
    while (!query.Eof()) {
        Row row;
        // Every row is as wide as the column list, with Null where the query gave nothing. The
        // lookups index Values by column position and depend on this width.
        row.Values.assign(m_columns.size(), Variant::Null());
        for (int i = 0; i < query.FieldCount(); ++i)
            if (map[static_cast<size_t>(i)] >= 0) row.Values[static_cast<size_t>(map[static_cast<size_t>(i)])] =
                                                      query.AsVariant(i);
        m_rows.push_back(std::move(row));
        query.Next();
    }
}

// Refills the cache for one user. A positive UserID selects that user's rows, 0 the rows with no
// user (0 or Null), and a negative one places no condition on the user. Unsaved changes are
// dropped even if the load then fails, and in that case the getters return their defaults.
bool TTalvexFBProgramBeallitasok::Load(qint32 UserID, bool OwnTransaction)
{
    ClearCache();
    if (!m_hasUserIDColumn && m_autoDetect) UpdateLayout();
    library::ClearLastError();
    std::unique_ptr<FbTransaction> temporary;
    FbTransaction* t = nullptr;
    try {
        const QString user = m_hasUserIDColumn ? QStringLiteral("USERID") : QStringLiteral("FELHASZNALO");
        QStringList conditions;
        if (UserID > 0)
            conditions << user + u'=' + QString::number(UserID);
        else if (UserID == 0)
            conditions << QStringLiteral("((%1=0) OR (%1 Is NULL))").arg(user);
        // Only the layout with USERID can be filtered by program, and a program ID of 0 means all
        // programs. Load(-1) with program 3 gives "Where PROGRAMID=3"; with program 0 there is no
        // Where at all.
        if (m_hasUserIDColumn && m_programID > 0) conditions << QStringLiteral("PROGRAMID=%1").arg(m_programID);
        QString sql = QStringLiteral("Select * From BEALLITASOK");
        if (!conditions.isEmpty()) sql += QStringLiteral(" Where ") + conditions.join(QStringLiteral(" AND "));
        t = beginTransaction(OwnTransaction, temporary);
        FbStatement q(m_database, t);
        q.SetSQL(sql);
        q.ExecQuery();
        // The column list is defined anew here because the table layout may differ from that of
        // the previous load.
        readRows(q, true);
        m_loaded = true;
        q.Close();
        t->Commit();
        // Setters called without a user fall back on this value. After a load for all users it is
        // 0, so new values then go to the rows with no user.
        m_currentUserID = UserID < 0 ? 0 : UserID;
        DoAfterLoad();
        return true;
    } catch (...) {
        rollbackQuietly(t);
        library::SaveLastErrorEx();
        return false;
    }
}

// Replaces the whole cache with the rows of one setting, so unsaved changes to other settings are
// lost. A negative UserID accepts any user. True means that the query ran, not that the setting
// exists.
bool TTalvexFBProgramBeallitasok::LoadOne(const QString& Name, qint32 UserID, bool OwnTransaction)
{
    m_rows.clear();
    m_loaded = false;
    std::unique_ptr<FbTransaction> temporary;
    FbTransaction* t = nullptr;
    try {
        // The name is bound, never spliced into the statement.
        QString sql = QStringLiteral("Select * From BEALLITASOK Where Upper(AZONOSITO)=:ParamName");
        if (UserID >= 0)
            sql += (m_hasUserIDColumn ? QStringLiteral(" AND USERID=") : QStringLiteral(" AND FELHASZNALO=")) +
                   QString::number(UserID);
        if (m_hasUserIDColumn && m_programID > 0) sql += QStringLiteral(" AND PROGRAMID=%1").arg(m_programID);
        t = beginTransaction(OwnTransaction, temporary);
        FbStatement q(m_database, t);
        q.SetSQL(sql);
        // The statement compares Upper(AZONOSITO), so the bound name has to be in upper case as
        // well to match.
        q.ParamByName(QStringLiteral("ParamName")).SetAsString(Name.toUpper());
        q.ExecQuery();
        // A known column list is kept. On the first read it is taken from this query, even when no
        // row is returned, which is what makes a later setValue possible.
        readRows(q, m_columns.empty());
        m_loaded = true;
        q.Close();
        t->Commit();
        return true;
    } catch (...) {
        rollbackQuietly(t);
        library::SaveLastErrorEx();
        return false;
    }
}

// Finds the first cached row with the name, ignoring case and surrounding blanks. A negative
// userID accepts any user. The pointer leads into m_rows, so it is void once a row is added or the
// cache is cleared.
TTalvexFBProgramBeallitasok::Row* TTalvexFBProgramBeallitasok::findRow(const QString& name, qint32 userID)
{
    const int nameColumn = column(QStringLiteral("AZONOSITO"));
    if (nameColumn < 0) return nullptr;
    const int user = userColumn();
    const QString wanted = name.toUpper();
    for (Row& r : m_rows) {
        if (r.Values[static_cast<size_t>(nameColumn)].ToString().trimmed().toUpper() != wanted) continue;
        if (userID >= 0 && (user < 0 || r.Values[static_cast<size_t>(user)].ToInteger() != userID)) continue;
        return &r;
    }
    return nullptr;
}

void TTalvexFBProgramBeallitasok::GetString(const QString& Name, const QString& Default, QString& Value,
                                            qint32 UserID)
{
    // Without a successful load the answer is the default, never a value left from an earlier
    // load.
    if (!m_loaded) {
        Value = Default;
        return;
    }
    try {
        const Row* r = findRow(Name, UserID);
        const int c = column(QStringLiteral("ERTEKSTRING"));
        if (!r || c < 0) {
            Value = Default;
            return;
        }
        // A row that exists with a Null value gives an empty text, not the default. The default
        // stands for a missing row or column only.
        const Variant& v = r->Values[static_cast<size_t>(c)];
        Value = v.IsNull() ? QString() : v.ToString();
    } catch (...) {
        library::SaveLastErrorEx();
    }
}

// The local value starts as the default, so that is also the result when the other overload
// catches an error before assigning anything.
QString TTalvexFBProgramBeallitasok::GetString(const QString& Name, const QString& Default, qint32 UserID)
{
    QString value = Default;
    GetString(Name, Default, value, UserID);
    return value;
}

// Reads the numeric column ERTEK, where GetString reads ERTEKSTRING. A Null in an existing row
// gives 0, while a missing row, a missing column or a failed conversion gives Default.
qint32 TTalvexFBProgramBeallitasok::GetInteger(const QString& Name, qint32 Default, qint32 UserID)
{
    if (!m_loaded) return Default;
    try {
        const Row* r = findRow(Name, UserID);
        const int c = column(QStringLiteral("ERTEK"));
        if (!r || c < 0) return Default;
        const Variant& v = r->Values[static_cast<size_t>(c)];
        return v.IsNull() ? 0 : v.ToInteger();
    } catch (...) {
        library::SaveLastErrorEx();
        return Default;
    }
}

// Changes the cache only; SaveChanged or SaveOne must follow for the value to reach the table. The
// column list must be known from an earlier load, otherwise the exception below is recorded and
// nothing changes.
void TTalvexFBProgramBeallitasok::setValue(const QString& name, const Variant& value, bool text, qint32 userID)
{
    try {
        const int nameColumn = column(QStringLiteral("AZONOSITO"));
        const int valueColumn = column(text ? QStringLiteral("ERTEKSTRING") : QStringLiteral("ERTEK"));
        if (nameColumn < 0 || valueColumn < 0)
            throw platform::EDatabaseError(QStringLiteral("The settings are not loaded"));
        Row* r = findRow(name, -1);
        if (!r) {
            // A new setting starts with only its name, and BELSOKOD stays Null until a load brings
            // the stored row back.
            Row fresh;
            fresh.Values.assign(m_columns.size(), Variant::Null());
            fresh.Values[static_cast<size_t>(nameColumn)] = Variant(name);
            m_rows.push_back(std::move(fresh));
            // The pointer is taken after push_back, because growing the vector may move the rows.
            r = &m_rows.back();
        }
        r->Values[static_cast<size_t>(valueColumn)] = value;
        r->Changed = true;
        // An explicit user wins, then the user of the last Load. After Load(-1), a SetInteger with
        // UserID -1 stores user 0; after Load(5) it stores user 5.
        const qint32 user = userID >= 0 ? userID : (m_currentUserID < 0 ? 0 : m_currentUserID);
        const int u = userColumn();
        if (u >= 0) r->Values[static_cast<size_t>(u)] = Variant(user);
        if (m_hasUserIDColumn) {
            const int p = column(QStringLiteral("PROGRAMID"));
            if (p >= 0) r->Values[static_cast<size_t>(p)] = Variant(static_cast<int>(m_programID));
        }
    } catch (...) {
        library::SaveLastErrorEx();
    }
}

// The text goes to ERTEKSTRING, and the row's ERTEK keeps what it had.
void TTalvexFBProgramBeallitasok::SetString(const QString& Name, const QString& Value, qint32 UserID)
{
    setValue(Name, Variant(Value), true, UserID);
}

// The number goes to ERTEK, and the row's ERTEKSTRING keeps what it had.
void TTalvexFBProgramBeallitasok::SetInteger(const QString& Name, qint32 Value, qint32 UserID)
{
    setValue(Name, Variant(Value), false, UserID);
}

// The two layouts take different parameter lists, six with USERID and PROGRAMID or five with
// FELHASZNALO. writeRow binds by these names, so both must be changed together.
QString TTalvexFBProgramBeallitasok::procedureText() const
{
    return m_hasUserIDColumn ? QStringLiteral("Execute Procedure P_SETBEALLITAS(:BELSOKOD, :AZONOSITO, :USERID, "
                                              ":PROGRAMID, :ERTEK, :ERTEKSTRING)")
                             : QStringLiteral("Execute Procedure P_SETBEALLITAS(:BELSOKOD, :AZONOSITO, "
                                              ":FELHASZNALO, :ERTEK, :ERTEKSTRING)");
}

// Binds one cached row to the procedure and runs it, neither committing nor clearing the Changed
// flag. That is left to the callers, which know when the transaction has succeeded.
void TTalvexFBProgramBeallitasok::writeRow(FbStatement& procedure, const Row& row, qint32 userID)
{
    // A column missing from the cache is sent as Null instead of stopping the save.
    const auto value = [&](const QString& name) {
        const int c = column(name);
        return c < 0 ? Variant::Null() : row.Values[static_cast<size_t>(c)];
    };
    procedure.ParamByName(QStringLiteral("BELSOKOD")).SetAsVariant(value(QStringLiteral("BELSOKOD")));
    procedure.ParamByName(QStringLiteral("AZONOSITO")).SetAsVariant(value(QStringLiteral("AZONOSITO")));
    const QString user = m_hasUserIDColumn ? QStringLiteral("USERID") : QStringLiteral("FELHASZNALO");
    // A user of 0 or more replaces the one stored in the row, while a negative one keeps it.
    // SaveChanged(5) thus writes all changed rows for user 5, whoever they were set for.
    if (userID >= 0)
        procedure.ParamByName(user).SetAsInteger(userID);
    else
        procedure.ParamByName(user).SetAsVariant(value(user));
    // The five-parameter form of the procedure call has no PROGRAMID, so it may be bound only in
    // this layout.
    if (m_hasUserIDColumn)
        procedure.ParamByName(QStringLiteral("PROGRAMID")).SetAsVariant(value(QStringLiteral("PROGRAMID")));
    procedure.ParamByName(QStringLiteral("ERTEK")).SetAsVariant(value(QStringLiteral("ERTEK")));
    procedure.ParamByName(QStringLiteral("ERTEKSTRING")).SetAsVariant(value(QStringLiteral("ERTEKSTRING")));
    procedure.ExecQuery();
}

// Writes all changed rows in one transaction, so either all of them are stored or none. After a
// failure the Changed flags are still set and the call can be repeated.
bool TTalvexFBProgramBeallitasok::SaveChanged(qint32 UserID, bool OwnTransaction)
{
    DoBeforeSave();
    std::unique_ptr<FbTransaction> temporary;
    FbTransaction* t = nullptr;
    try {
        t = beginTransaction(OwnTransaction, temporary);
        FbStatement procedure(m_database, t);
        procedure.SetSQL(procedureText());
        // Prepared once and then executed for each changed row with new parameter values.
        procedure.Prepare();
        for (const Row& r : m_rows)
            if (r.Changed) writeRow(procedure, r, UserID);
        t->Commit();
        // Written rows are no longer changed: a later save must not write
        // these values again over what other workstations saved meanwhile.
        for (Row& r : m_rows)
            r.Changed = false;
        return true;
    } catch (...) {
        rollbackQuietly(t);
        library::SaveLastErrorEx();
        return false;
    }
}

// Writes a single setting whether or not it is marked as changed, and leaves other changed rows
// waiting for SaveChanged. UserID names the user to write for, not the row to look for.
bool TTalvexFBProgramBeallitasok::SaveOne(const QString& Name, qint32 UserID, bool OwnTransaction)
{
    std::unique_ptr<FbTransaction> temporary;
    FbTransaction* t = nullptr;
    try {
        Row* r = findRow(Name, -1);
        // A name that isn't in the cache leaves nothing to write and counts as success, so true
        // doesn't prove that the table was touched.
        if (!r) return true;
        t = beginTransaction(OwnTransaction, temporary);
        FbStatement procedure(m_database, t);
        procedure.SetSQL(procedureText());
        writeRow(procedure, *r, UserID);
        t->Commit();
        // Cleared only after the commit; a failed write leaves the row marked for the next save.
        r->Changed = false;
        return true;
    } catch (...) {
        rollbackQuietly(t);
        library::SaveLastErrorEx();
        return false;
    }
}

// --- System database ----------------------------------------------------------

TTalvexFBProgramOldRendszer::TTalvexFBProgramOldRendszer(FbDatabase* Database, const TFBConnectionSettings* Settings,
                                                         const TProgramKonfiguracio& Config, std::uint8_t ProgramID)
    : m_database(Database), m_programID(ProgramID), m_config(Config)
{
    // The data may be left out here. Connect fills it later, and Open needs one of the two to have
    // happened.
    if (Settings) m_connection = *Settings;
    m_settings = std::make_unique<TTalvexFBProgramBeallitasok>(Database, true, ProgramID, true);
}

TTalvexFBProgramOldRendszer::~TTalvexFBProgramOldRendszer() = default;

// Connects with the given settings and keeps them for Open once the connection stands. Errors are
// recorded and give false. The protocol comes from the configuration, not from Settings.
bool TTalvexFBProgramOldRendszer::Connect(TFBConnectionSettings& Settings, bool ShowProgress, bool AllowRetry)
{
    if (ShowProgress)
        library::ShowProgress(QStringLiteral("Csatlakozás a kiszolgálóhoz..."), QStringLiteral("Csatlakozás"), false,
                              false);
    bool connected = false;
    try {
        const bool tcp = m_config.Connection.ConnectionProtocol == 1;
        while (true) {
            connectDatabase(*m_database, Settings, true, tcp);
            connected = m_database->Connected();
            if (connected || !AllowRetry) break;
            QString user = Settings.UserName(), password = Settings.Password(), path = Settings.DatabasePath();
            if (!library::ShowSQLServerLogin(user, password, path, false)) break;
            Settings.SetUserName(user);
            Settings.SetPassword(password);
            Settings.SetDatabasePath(path);
        }
        // Stored only on success, so a failed attempt doesn't replace data that worked before.
        if (connected) m_connection = Settings;
    } catch (...) {
        library::SaveLastErrorEx();
        connected = false;
    }
    // On success the progress window stays open and the caller has to close it; only a failure
    // closes it here.
    if (ShowProgress && !connected) library::CloseProgress();
    return connected;
}

// Reopens the database from the stored connection data and, when asked, loads the settings of all
// users. Returns 0 on success and -1 on failure, with the reason in the library's last error.
int TTalvexFBProgramOldRendszer::Open(bool LoadSettings)
{
    try {
        if (m_database->Connected()) m_database->Close();
        m_database->SetParams({});
        const QString name = BuildConnectionString(m_connection.ServerName(), m_connection.DatabasePath(),
                                                   m_connection.PortName(), m_config.Connection.WithLocalHost,
                                                   m_config.Connection.ConnectionProtocol == 1);
        m_connection.SetDatabasePath(name);
        m_database->SetDatabaseName(name);
        SetProgramDatabaseParams(*m_database, m_connection.UserName(), m_connection.Password());
        m_database->Open();
        if (!m_database->Connected()) throw platform::EDatabaseError(QStringLiteral("Database not connected!"));
        if (LoadSettings) {
            // The layout flag may come from the time before connecting or from another database,
            // so it is determined again before the load builds its conditions on it.
            m_settings->UpdateLayout();
            // Load reports failure by its result only. Throwing turns that into the same -1 path
            // as a failed connection and carries Load's message along.
            if (!m_settings->Load(-1, true)) throw platform::EDatabaseError(library::LastErrorMessage());
        }
        return 0;
    } catch (...) {
        library::SaveLastErrorEx();
        return -1;
    }
}

// Can be called at any time, also without a database or when it is already closed. An error while
// closing is recorded and not passed on.
void TTalvexFBProgramOldRendszer::Disconnect()
{
    try {
        if (m_database && m_database->Connected()) m_database->Close();
    } catch (...) {
        library::SaveLastErrorEx();
    }
}

// Answers from the cache, so the settings must have been loaded, for example by Open(true).
// Without them, or when no code was ever stored, the result is 0.
qint32 TTalvexFBProgramOldRendszer::GetLastCompanyCode()
{
    return m_settings->GetInteger(QStringLiteral("UTOLSOCEGKOD"), 0, -1);
}

// Changes the cached value only; it reaches the database with the next save of the settings
// object.
void TTalvexFBProgramOldRendszer::SetLastCompanyCode(qint32 Value)
{
    m_settings->SetInteger(QStringLiteral("UTOLSOCEGKOD"), Value, -1);
}

// Reads the cached value for any user and gives an empty text when it isn't there.
void TTalvexFBProgramOldRendszer::GetDBVersion(QString& Text)
{
    m_settings->GetString(QStringLiteral("DBVERSION"), QString(), Text, -1);
}

// Stays in the cache until the settings are saved, unlike TTalvexFBProgramRendszer::SetDBVersion,
// which writes at once.
void TTalvexFBProgramOldRendszer::SetDBVersion(const QString& Text)
{
    m_settings->SetString(QStringLiteral("DBVERSION"), Text, -1);
}

namespace
{

// Gives the highest file code plus one. The number is computed and not reserved, so it is free
// only until another company is stored with it.
qint32 nextFileCode(FbDatabase* database, bool raiseOnError)
{
    std::unique_ptr<FbTransaction> holder;
    FbTransaction t(database);
    t.SetParams(FBTransactionParams());
    try {
        t.StartTransaction();
        FbStatement q(database, &t);
        q.SetSQL(QStringLiteral("Select Max(FILEKOD) As MaxFILEKOD From CEGEK"));
        q.ExecQuery();
        // Max returns Null for an empty table, which counts as 0, so the first company gets 1.
        // With 41 as the highest code the result is 42.
        const qint32 v = q.Eof() || q.IsNull(0) ? 0 : static_cast<qint32>(q.AsInt64(0));
        q.Close();
        t.Commit();
        return v + 1;
    } catch (...) {
        rollbackQuietly(&t);
        library::SaveLastErrorEx();
        // The rollback and the recording come first, so a caller that wants the exception finds
        // the same state as one that takes -1.
        if (raiseOnError) throw;
        return -1;
    }
}

} // namespace

// With RaiseOnError the database's exception reaches the caller; without it the result is -1 and
// must not be stored as a file code.
qint32 TTalvexFBProgramOldRendszer::NextFileCode(bool RaiseOnError)
{
    return nextFileCode(m_database, RaiseOnError);
}

// Fills the lists the caller passed and skips null ones. Each row adds one entry to every list
// given, so the same index means the same company in all of them. Returns the number of companies,
// or -1 on an error.
int TTalvexFBProgramOldRendszer::ListCompanies(QStringList* Names, QStringList* TaxNumbers,
                                               QStringList* EUTaxNumbers, QStringList* FileNames,
                                               QList<qint32>* Codes, QList<qint32>* Years,
                                               QList<qint32>* ArchiveCodes, std::uint8_t DeletedFilter,
                                               std::uint8_t ArchiveFilter, const QString& EmptyNameText)
{
    // Cleared before the query, so old entries don't survive an error or an empty result.
    for (QStringList* l : {Names, TaxNumbers, EUTaxNumbers, FileNames})
        if (l) l->clear();
    for (QList<qint32>* l : {Codes, Years, ArchiveCodes})
        if (l) l->clear();
    QString sql = QStringLiteral("Select * From CEGEK Where (FILEKOD>0)");
    // Filter 0 leaves out deleted companies, 1 lists only those, and other values list both. Null
    // counts as not deleted. The archive filter below works alike, so filters 0 and 1 give the
    // companies that are archived and not deleted.
    if (DeletedFilter == 0)
        sql += QStringLiteral(" AND ((TOROLT=0) OR (TOROLT Is NULL))");
    else if (DeletedFilter == 1)
        sql += QStringLiteral(" AND (TOROLT=1)");
    if (ArchiveFilter == 0)
        sql += QStringLiteral(" AND (ARCHIVKOD=0 OR ARCHIVKOD Is NULL)");
    else if (ArchiveFilter == 1)
        sql += QStringLiteral(" AND (ARCHIVKOD>0)");
    // KOD settles the order among companies with the same name, so repeated calls list them alike.
    sql += QStringLiteral(" Order By CEGNEV, KOD");
    return inOwnTransaction(m_database, -1, [&](FbStatement& q) {
        q.SetSQL(sql);
        q.ExecQuery();
        // The positions are looked up once, before the loop. A column the table doesn't have gives
        // a negative index, which textOf and intOf turn into an empty text or 0.
        const int name = q.FieldIndex(QStringLiteral("CEGNEV")), tax = q.FieldIndex(QStringLiteral("ADOSZAM")),
                  eu = q.FieldIndex(QStringLiteral("EUADOSZAM")), file = q.FieldIndex(QStringLiteral("FILENEV")),
                  kod = q.FieldIndex(QStringLiteral("KOD")), ev = q.FieldIndex(QStringLiteral("EV")),
                  archive = q.FieldIndex(QStringLiteral("ARCHIVKOD"));
        const auto textOf = [&](int i) { return i < 0 || q.IsNull(i) ? QString() : q.AsString(i); };
        const auto intOf = [&](int i) { return i < 0 || q.IsNull(i) ? 0 : static_cast<qint32>(q.AsInt64(i)); };
        int rows = 0;
        while (!q.Eof()) {
            if (Names) {
                // A blank name is replaced by EmptyNameText, so the entry stays visible and the
                // lists stay in step.
                const QString n = textOf(name);
                *Names << (n.trimmed().isEmpty() ? EmptyNameText : n);
            }
            if (TaxNumbers) *TaxNumbers << textOf(tax).trimmed();
            if (EUTaxNumbers) *EUTaxNumbers << textOf(eu);
            if (FileNames) *FileNames << textOf(file);
            if (Codes) *Codes << intOf(kod);
            if (Years) *Years << intOf(ev);
            if (ArchiveCodes) *ArchiveCodes << intOf(archive);
            ++rows;
            q.Next();
        }
        return rows;
    });
}

// A negative Ev or ArchivKod leaves that column alone. Kod 7, Ev 2020 and ArchivKod -1 give
// "Update CEGEK Set EV=2020 Where KOD=7". True means that the statement ran, even if no company
// has the code.
bool TTalvexFBProgramOldRendszer::UpdateCompanyYearArchive(qint32 Kod, qint32 Ev, qint32 ArchivKod)
{
    QStringList sets;
    if (Ev >= 0) sets << QStringLiteral("EV=%1").arg(Ev);
    if (ArchivKod >= 0) sets << QStringLiteral("ARCHIVKOD=%1").arg(ArchivKod);
    // Without this check the statement would have an empty Set list. The error is set by hand
    // because no exception occurs that could supply one.
    if (sets.isEmpty()) {
        library::SetLastError(QStringLiteral("EDatabaseError"), QStringLiteral("Nothing to change"));
        return false;
    }
    // Runs in the default transaction, which is rolled back first, so pending work there must be
    // committed before this call.
    return inDefaultTransaction(m_database, false, [&](FbStatement& q) {
        q.SetSQL(QStringLiteral("Update CEGEK Set ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" Where KOD=") +
                 QString::number(Kod));
        q.ExecQuery();
        return true;
    });
}

// Three answers must be told apart: -1 is an error, 0 means no such company or no file code, and a
// positive number is the code.
qint32 TTalvexFBProgramOldRendszer::GetCompanyFileCode(qint32 Kod)
{
    return inOwnTransaction(m_database, qint32(-1), [&](FbStatement& q) {
        q.SetSQL(QStringLiteral("Select FILEKOD From CEGEK Where KOD=") + QString::number(Kod));
        q.ExecQuery();
        return q.Eof() || q.IsNull(0) ? qint32(0) : static_cast<qint32>(q.AsInt64(0));
    });
}

// Reads one company through a statement that is built on first use and kept, which suits repeated
// calls. Returns the number of rows read: 0 leaves Company unchanged, and -1 means an error.
int TTalvexFBProgramOldRendszer::ReadCompany(qint32 Kod, TCegAdatok& Company)
{
    if (!m_readCompany) {
        // The statement is bound to this transaction, so the transaction is made first and both
        // are kept together. The "read" parameter is added because nothing is written through it.
        m_readTransaction = std::make_unique<FbTransaction>(m_database);
        QStringList params = FBTransactionParams();
        params << QStringLiteral("read");
        m_readTransaction->SetParams(params);
        m_readCompany = std::make_unique<FbStatement>(m_database, m_readTransaction.get());
        m_readCompany->SetSQL(QStringLiteral("Select * From CEGEK Where KOD=:KOD"));
    }
    FbTransaction& t = *m_readTransaction;
    FbStatement& q = *m_readCompany;
    try {
        // A successful call leaves the transaction running and the next one continues in it. After
        // an error it was rolled back and is started again here.
        if (!t.InTransaction()) t.StartTransaction();
        q.Prepare();
        q.ParamByName(QStringLiteral("KOD")).SetAsInteger(Kod);
        q.ExecQuery();
        // Texts are cut to the given width, so a name of 120 characters comes back with its first
        // 100. A missing column or Null gives an empty text.
        const auto textOf = [&](const char* n, int width) {
            const int i = q.FieldIndex(QLatin1String(n));
            return i < 0 || q.IsNull(i) ? QString() : q.AsString(i).left(width);
        };
        const auto intOf = [&](const char* n) {
            const int i = q.FieldIndex(QLatin1String(n));
            return i < 0 || q.IsNull(i) ? 0 : static_cast<qint32>(q.AsInt64(i));
        };
        int rows = 0;
        while (!q.Eof()) {
            Company.Kod = intOf("KOD");
            Company.Ev = intOf("EV");
            Company.FileKod = intOf("FILEKOD");
            Company.ArchivKod = intOf("ARCHIVKOD");
            Company.Cegnev = textOf("CEGNEV", 100);
            Company.Adoszam = textOf("ADOSZAM", 20);
            Company.EUAdoszam = textOf("EUADOSZAM", 20);
            Company.FileNev = textOf("FILENEV", 255);
            Company.AliasNev = textOf("ALIASNEV", 50);
            // Only the value 1 marks a deleted company; Null becomes 0 and so means not deleted.
            Company.Torolt = intOf("TOROLT") == 1;
            ++rows;
            q.Next();
        }
        q.Close();
        return rows;
    } catch (...) {
        // This statement outlives the call, so unlike in the shared helpers nothing closes its
        // cursor during unwinding. It is closed by hand before the rollback, and an error in that
        // must not hide the first one.
        try {
            q.Close();
        } catch (const std::exception&) {
            // The connection is gone with the cursor.
        }
        rollbackQuietly(&t);
        library::SaveLastErrorEx();
        return -1;
    }
}

// --- Company database --------------------------------------------------------

TTalvexFBProgramOldCeg::TTalvexFBProgramOldCeg(FbDatabase* Database, const TFBConnectionSettings* Settings,
                                               const TProgramKonfiguracio& Config, std::uint8_t ProgramID)
    : m_database(Database), m_programID(ProgramID), m_config(Config)
{
    // Sweep works from this copy, so the data must come from here or from a successful Connect.
    if (Settings) m_connection = *Settings;
    // The settings get program ID 0 rather than ProgramID, so a load is not filtered by program
    // and new values are stored with PROGRAMID 0.
    m_settings = std::make_unique<TTalvexFBProgramBeallitasok>(Database, true, 0, true);
}

TTalvexFBProgramOldCeg::~TTalvexFBProgramOldCeg() = default;

// Settings is not changed and nobody is asked for a login, unlike in the system database's
// Connect. Only a successful attempt replaces the stored connection data.
bool TTalvexFBProgramOldCeg::Connect(const TFBConnectionSettings& Settings, bool ShowProgress)
{
    if (ShowProgress)
        library::ShowProgress(QStringLiteral("Csatlakozás a kiszolgálóhoz..."), QStringLiteral("Csatlakozás"), false,
                              false);
    bool connected = false;
    try {
        connectDatabase(*m_database, Settings, true, m_config.Connection.ConnectionProtocol == 1);
        connected = m_database->Connected();
        if (connected) m_connection = Settings;
    } catch (...) {
        connected = false;
    }
    // Closed on success and failure alike, so the caller has no progress window to clean up.
    if (ShowProgress) library::CloseProgress();
    return connected;
}

// Closing twice or without a database does no harm, and an error is recorded instead of thrown.
void TTalvexFBProgramOldCeg::Disconnect()
{
    try {
        if (m_database && m_database->Connected()) m_database->Close();
    } catch (...) {
        library::SaveLastErrorEx();
    }
}

// Uses the same computation as the system database, but on the CEGEK table of this object's
// database.
qint32 TTalvexFBProgramOldCeg::NextFileCode(bool RaiseOnError)
{
    return nextFileCode(m_database, RaiseOnError);
}

// Inserts a company and returns the KOD the database gave it, or -1 on an error. The file code is
// the caller's choice, normally from NextFileCode. Pending work in the default transaction is
// rolled back first.
qint32 TTalvexFBProgramOldCeg::AddCompany(const QString& Cegnev, const QString& Adoszam, const QString& EUAdoszam,
                                          const QString& FileNev, const QString& AliasNev, qint32 Ev, qint32 FileKod)
{
    return inDefaultTransaction(m_database, qint32(-1), [&](FbStatement& q) {
        // The code comes from the insert itself: Max(KOD) afterwards could be
        // another workstation's new company.
        q.SetSQL(QStringLiteral("Insert Into CEGEK (CEGNEV, FILEKOD, ADOSZAM, EUADOSZAM, EV, FILENEV, ALIASNEV) "
                                "Values (:ParamCegnev, :ParamFileKod, :ParamAdoszam, :ParamEUAdoszam, :ParamEV, "
                                ":ParamFilenev, :ParamAlias) Returning KOD"));
        q.ParamByName(QStringLiteral("ParamCegnev")).SetAsString(Cegnev);
        q.ParamByName(QStringLiteral("ParamFileKod")).SetAsInteger(FileKod);
        q.ParamByName(QStringLiteral("ParamAdoszam")).SetAsString(Adoszam);
        q.ParamByName(QStringLiteral("ParamEUAdoszam")).SetAsString(EUAdoszam);
        q.ParamByName(QStringLiteral("ParamEV")).SetAsInteger(Ev);
        q.ParamByName(QStringLiteral("ParamFilenev")).SetAsString(FileNev);
        q.ParamByName(QStringLiteral("ParamAlias")).SetAsString(AliasNev);
        q.ExecQuery();
        // The returned code is read before the helper closes the statement and commits. If the
        // commit fails, the caller gets -1 and not this code.
        return static_cast<qint32>(q.FieldAsInt64(QStringLiteral("KOD")));
    });
}

// Returns the number of companies changed: 0 when no company has the code, -1 on an error. An Ev
// of -1 keeps the stored year, while any other value is written.
int TTalvexFBProgramOldCeg::UpdateCompany(qint32 Kod, const QString& Cegnev, const QString& Adoszam,
                                          const QString& EUAdoszam, qint32 Ev)
{
    return inDefaultTransaction(m_database, -1, [&](FbStatement& q) {
        QString sql = QStringLiteral(
            "Update CEGEK Set CEGNEV=:ParamCegnev, ADOSZAM=:ParamAdoszam, EUADOSZAM=:ParamEUAdoszam");
        if (Ev != -1) sql += QStringLiteral(", EV=:ParamEv");
        sql += QStringLiteral(" Where KOD=") + QString::number(Kod);
        q.SetSQL(sql);
        q.ParamByName(QStringLiteral("ParamCegnev")).SetAsString(Cegnev);
        q.ParamByName(QStringLiteral("ParamAdoszam")).SetAsString(Adoszam);
        q.ParamByName(QStringLiteral("ParamEUAdoszam")).SetAsString(EUAdoszam);
        // The condition must be the same as the one that added the year to the text, since the
        // parameter exists only then.
        if (Ev != -1) q.ParamByName(QStringLiteral("ParamEv")).SetAsInteger(Ev);
        q.ExecQuery();
        return q.RowsAffected();
    });
}

// The owner of Firebird's system tables is the user who created the database, so one of them is
// enough to find the name. The name is trimmed because system names may be padded with blanks. On
// an error Name becomes empty.
void TTalvexFBProgramOldCeg::GetOwnerName(QString& Name)
{
    Name = inOwnTransaction(m_database, QString(), [](FbStatement& q) {
        q.SetSQL(QStringLiteral(
            "Select RDB$OWNER_NAME From RDB$RELATIONS Where RDB$RELATION_NAME='RDB$DATABASE'"));
        q.ExecQuery();
        return q.Eof() || q.IsNull(0) ? QString() : q.AsString(0).trimmed();
    });
}

template <typename Action>
bool TTalvexFBProgramOldCeg::maintenanceFrame(bool Silent, bool ShowProgress, const QString& Question,
                                              const QString& ProgressText, const QString& Success,
                                              const QString& FailurePrefix, Action action)
{
    // Any answer but 6 ends the call before anything has been shown or changed. The caller gets
    // false, the same as for a failed action.
    if (!Silent && library::AskQuestion(Question, 0, QStringLiteral("Kérdés")) != 6) return false;
    // Asked before the progress window opens, because that window could become the active one. It
    // may be null when the program has no active window.
    QWidget* form = QApplication::activeWindow();
    if (ShowProgress) {
        library::ShowProgress(ProgressText, QStringLiteral("Karbantartás"), true, false);
        // Keeps the user from working in the window while the action runs. It must be enabled
        // again on every path, which is why exceptions are turned into false below.
        if (form) form->setEnabled(false);
    }
    bool ok = false;
    try {
        ok = action();
    } catch (...) {
        library::SaveLastErrorEx();
        ok = false;
    }
    if (ShowProgress) {
        // Enabled before the progress window closes, so that there is a usable window to return
        // to.
        if (form) form->setEnabled(true);
        library::CloseProgress();
    }
    if (!Silent) {
        if (ok)
            library::ShowInfoMessage(Success);
        else
            library::ShowWarningMessage(FailurePrefix + library::LastErrorMessage() + QStringLiteral(")."));
    }
    return ok;
}

// Rebuilds the indexes by switching them off and on again, since Firebird builds an index anew
// when it is activated.
bool TTalvexFBProgramOldCeg::Reindex(bool Silent, bool ShowProgress)
{
    return maintenanceFrame(Silent, ShowProgress, QStringLiteral("Kéri az újraszervezés lefuttatását?"),
                            QStringLiteral("Újraszervezés folyamatban..."),
                            QStringLiteral("Az újraszervezés befejeződött."),
                            QStringLiteral("Az újraszervezés során hiba történt ("), [this] {
                                // The step is put before the error text, so the message shows
                                // which half failed. After a failure here the activation is not
                                // attempted.
                                if (!DeactivateIndexes(*m_database)) {
                                    library::SetLastErrorMessage(QStringLiteral("Deactivate indices: ") +
                                                                 library::LastErrorMessage());
                                    return false;
                                }
                                if (!ActivateIndexes(*m_database)) {
                                    library::SetLastErrorMessage(QStringLiteral("Activate indices: ") +
                                                                 library::LastErrorMessage());
                                    return false;
                                }
                                return true;
                            });
}

// Works from the stored connection data rather than the open database object, so an earlier
// Connect or the constructor must have supplied server, path and login.
bool TTalvexFBProgramOldCeg::Sweep(bool Silent, bool ShowProgress)
{
    return maintenanceFrame(Silent, ShowProgress, QStringLiteral("Kéri az adatbázis rendezését?"),
                            QStringLiteral("Adatbázis rendezése folyamatban..."),
                            QStringLiteral("Az adatbázis rendezése befejeződött."),
                            QStringLiteral("Az adatbázis rendezése során hiba történt ("), [this] {
                                return SweepDatabase(m_connection.ServerName(), m_connection.DatabasePath(),
                                                     m_connection.PortName(), m_connection.UserName(),
                                                     m_connection.Password(),
                                                     m_config.Connection.ConnectionProtocol);
                            });
}

// --- Companies, VFS, program user -----------------------------------------------

TTalvexFBCegek::TTalvexFBCegek(FbDatabase* Database, const QString& TableName, qint32 Value)
    : m_database(Database), m_tableName(TableName), m_value(Value)
{
    // The statement is tied to this transaction, so the transaction has to exist first.
    m_transaction = std::make_unique<FbTransaction>(Database);
    m_transaction->SetParams(FBTransactionParams());
    m_query = std::make_unique<FbStatement>(Database, m_transaction.get());
}

TTalvexFBCegek::~TTalvexFBCegek()
{
    // The statement goes first because it uses the transaction; only then is a running one rolled
    // back.
    m_query.reset();
    rollbackQuietly(m_transaction.get());
}

TVFSClass::TVFSClass(FbDatabase* Database, const QString& TableName, qint32 UserID, std::uint8_t ProgramID)
    : m_database(Database), m_tableName(TableName), m_userID(UserID), m_programID(ProgramID)
{
}

TVFSClass::~TVFSClass() = default;

// Builds the part of the condition that limits a statement to this object's files. User -1,
// program 0 and context 0 each mean no limit: user 5, program 2 and context 0 give " AND USERID=5
// AND PROGRAMID=2". The text starts with AND, so it must follow a complete Where clause.
QString TVFSClass::ownerConditions(qint32 Context) const
{
    QString s;
    if (m_userID != -1) s += QStringLiteral(" AND USERID=") + QString::number(m_userID);
    if (m_programID != 0) s += QStringLiteral(" AND PROGRAMID=") + QString::number(m_programID);
    if (Context != 0) s += QStringLiteral(" AND CONTEXT=") + QString::number(Context);
    return s;
}

// Runs one changing statement and returns the number of rows affected, or -1 on an error. prepare
// is called after the text is set and before execution, to bind parameters.
template <typename Prepare> int TVFSClass::run(const QString& SQL, bool OwnTransaction, Prepare prepare)
{
    std::unique_ptr<FbTransaction> own;
    FbTransaction* t = nullptr;
    bool started = false;
    try {
        // A table name can't be bound as a parameter and is part of the text, so it is checked
        // before anything is executed.
        if (!IsValidFirebirdIdentifier(m_tableName))
            throw platform::EDatabaseError(QStringLiteral("Invalid table name: %1").arg(m_tableName));
        if (OwnTransaction) {
            own = std::make_unique<FbTransaction>(m_database);
            own->SetParams(FBTransactionParams());
            t = own.get();
        } else {
            t = m_database ? m_database->DefaultTransaction() : nullptr;
            if (!t) throw platform::EDatabaseError(QStringLiteral("Transaction not assigned"));
        }
        // A default transaction that is already running is joined rather than restarted, unlike
        // elsewhere in these classes. The caller's pending work is kept and this statement becomes
        // part of it.
        if (!t->InTransaction()) {
            t->StartTransaction();
            started = true;
        }
        FbStatement q(m_database, t);
        q.SetSQL(SQL);
        prepare(q);
        q.ExecQuery();
        const int rows = q.RowsAffected();
        // Commits only what was started here. In a joined transaction the change becomes final
        // when the caller commits.
        if (started) t->Commit();
        return rows;
    } catch (...) {
        // After an error the transaction is rolled back even if it was joined, so the caller's
        // earlier work in it is undone too.
        rollbackQuietly(t);
        library::SaveLastErrorEx();
        return -1;
    }
}

// Condition is a full Where clause to which the owner's limits are added. "Where FILENAME='a'"
// with context 3 and no user or program becomes "Delete From VFS Where FILENAME='a' AND
// CONTEXT=3". A condition with OR needs brackets of its own, because AND binds more tightly.
int TVFSClass::DeleteFiles(const QString& Condition, qint32 Context, bool OwnTransaction)
{
    // An empty condition deletes nothing instead of everything, and it would leave the added AND
    // parts without a Where.
    if (Condition.trimmed().isEmpty()) return 0;
    return run(QStringLiteral("Delete From ") + m_tableName + u' ' + Condition + ownerConditions(Context),
               OwnTransaction, [](FbStatement&) {});
}

// Condition follows the same rules as in DeleteFiles. Context 0 is passed on, so files of all
// contexts can match, and every match gets the same new name.
int TVFSClass::RenameFiles(const QString& Condition, const QString& NewFileName, bool OwnTransaction)
{
    if (Condition.trimmed().isEmpty() || NewFileName.trimmed().isEmpty()) return 0;
    return run(QStringLiteral("Update ") + m_tableName + QStringLiteral(" Set FILENAME=:ParamNewFileName ") +
                   Condition + ownerConditions(0),
               OwnTransaction, [&](FbStatement& q) {
                   q.ParamByName(QStringLiteral("ParamNewFileName")).SetAsString(NewFileName);
               });
}

TTalvexFBProgramRendszer::TTalvexFBProgramRendszer(FbDatabase* Database, const TFBConnectionSettings* Settings,
                                                   TProgramKonfiguracio* Config, std::uint8_t ProgramID)
    : m_database(Database), m_programID(ProgramID), m_config(Config)
{
    if (Settings) m_connection = *Settings;
    // Without a database the log, companies and settings stay null, so methods that use them must
    // check first, as the version methods do.
    if (Database) {
        m_log = std::make_unique<TTalvexEventDatabaseLog>(Database, ProgramID, true, 0, QString(), 0,
                                                          QStringLiteral("LOGTABLE"));
        m_cegek = std::make_unique<TTalvexFBCegek>(Database, QStringLiteral("CEGEK"), 0);
        m_settings = std::make_unique<TTalvexFBProgramBeallitasok>(Database, true, ProgramID, true);
    }
    // User -1 and program 0 put no owner limits on the file statements. The object is made even
    // without a database.
    m_vfs = std::make_unique<TVFSClass>(Database, QStringLiteral("VFS"), -1, 0);
}

TTalvexFBProgramRendszer::~TTalvexFBProgramRendszer() = default;

// Reads the version from the table on each call, which replaces the settings cache and drops
// unsaved changes. If reading fails or there is no such row, Text becomes empty; without a
// settings object it isn't touched.
void TTalvexFBProgramRendszer::GetDBVersion(QString& Text)
{
    if (!m_settings) return;
    m_settings->LoadOne(QStringLiteral("DBVERSION"), 0, true);
    m_settings->GetString(QStringLiteral("DBVERSION"), QString(), Text, 0);
}

void TTalvexFBProgramRendszer::SetDBVersion(const QString& Text)
{
    if (!m_settings) return;
    // A cache that never read the table has no columns to put the value in.
    if (!m_settings->Loaded()) m_settings->LoadOne(QStringLiteral("DBVERSION"), 0, true);
    // The value goes into the cache and is written at once by the next line. A failed write shows
    // only in the library's last error, as nothing is returned.
    m_settings->SetString(QStringLiteral("DBVERSION"), Text, 0);
    m_settings->SaveOne(QStringLiteral("DBVERSION"), 0, true);
}

template <typename Work>
bool TTalvexFBProgramRendszer::withSecurityService(const QString& ServerName, const QString& AdminUser,
                                                   const QString& AdminPassword, std::uint8_t Protocol, Work work)
{
    // Cleared first so that the reason read after a failed attach belongs to this call and not to
    // an earlier one.
    library::ClearLastError();
    // Declared outside the try block so that the handler can still detach it when the work fails
    // halfway.
    platform::FbService service;
    try {
        service.SetServerName(ServerName);
        service.SetProtocol(ProtocolToServiceProtocol(Protocol));
        service.SetParams(FBConnectionParams(AdminUser, AdminPassword, false));
        // A failed attach may throw or merely leave the service inactive. Catching it here brings
        // both to the check below, which sets one common message and adds the reason when there is
        // one.
        try {
            service.Attach();
        } catch (...) {
            library::SaveLastErrorEx();
        }
        if (!service.Active()) {
            const QString reason = library::LastErrorMessage();
            library::SetLastError(QStringLiteral("EDatabaseError"),
                                  reason.isEmpty() ? QStringLiteral("Security service not attached!")
                                                   : QStringLiteral("Security service not attached! (%1)").arg(reason));
            return false;
        }
        // The work reports failure by throwing. The handler then records the error, detaches and
        // returns false, so steps already done on the server are not undone.
        work(service);
        service.Detach();
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        try {
            if (service.Active()) service.Detach();
        } catch (...) {
            // Nothing more can be done with the service.
        }
        return false;
    }
}

// Gives the program user a known password by deleting and adding it again. Returns false when the
// service can't be reached or one of the steps fails; a failure after the deletion leaves the
// server without the user.
bool TTalvexFBProgramRendszer::RecreateProgramUser(const QString& ServerName, const QString& AdminUser,
                                                   const QString& AdminPassword, std::uint8_t Protocol)
{
    return withSecurityService(ServerName, AdminUser, AdminPassword, Protocol, [this](platform::FbService& s) {
        const QString user = DefaultDatabaseUser();
        // The existing user is removed first because adding a name that is already there would
        // fail. The comparison ignores case, and the deletion uses the name as the server spells
        // it.
        for (const platform::FbUserInfo& u : s.DisplayUsers())
            if (u.UserName.compare(user, Qt::CaseInsensitive) == 0) s.DeleteUser(u.UserName);
        platform::FbUserInfo fresh;
        fresh.UserName = user;
        fresh.Password = DefaultDatabasePassword();
        s.AddUser(fresh);
        // Reached only after the user was added, since a failure leaves by exception. The
        // configuration therefore keeps its old login unless the new one exists. Both values are
        // cut to 32 characters.
        if (m_config) {
            m_config->Connection.UserInfo1 = user.left(32);
            m_config->Connection.UserInfo2 = fresh.Password.left(32);
        }
    });
}

// Succeeds also when the user doesn't exist, because then there is nothing to delete. The login in
// the configuration is left as it is.
bool TTalvexFBProgramRendszer::DeleteProgramUser(const QString& ServerName, const QString& AdminUser,
                                                 const QString& AdminPassword, std::uint8_t Protocol)
{
    return withSecurityService(ServerName, AdminUser, AdminPassword, Protocol, [](platform::FbService& s) {
        const QString user = DefaultDatabaseUser();
        for (const platform::FbUserInfo& u : s.DisplayUsers())
            if (u.UserName.compare(user, Qt::CaseInsensitive) == 0) s.DeleteUser(u.UserName);
    });
}

} // namespace maintenance
