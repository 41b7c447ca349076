/*
 * Writes event rows into a log table of a Firebird database. LogEvent turns the event kind into a
 * group name, WriteEvent fills a record with the log's fixed data and the event's own, and
 * WriteRecord chooses the transaction, prepares the Insert and executes it. The statement is kept
 * between calls and prepared again only when its text changes. A standard exception during writing
 * does not reach the caller: it is stored as the last error, written to the logging category and
 * returned as -1, so a failed log entry does not stop the logged work.
 */
#include "maintenance/EventLog.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "maintenance/FireBirdUnit.h"

#include <QLoggingCategory>

namespace maintenance
{

namespace
{
Q_LOGGING_CATEGORY(eventLogCategory, "talvex.eventlog")
} // namespace

QString EventKindName(int Kind)
{
    switch (Kind) {
    case ekStart:
        return QStringLiteral("INDITÁS");
    case ekCompany:
        return QStringLiteral("CÉGKEZELÉS");
    case ekBackup:
        return QStringLiteral("MENTÉS");
    case ekRestore:
        return QStringLiteral("VISSZATÖLTÉS");
    case ekUpdate:
        return QStringLiteral("FRISSÍTÉS");
    // An unknown kind gives an empty group name; the event is still written, with its number in
    // ESEMENYTIPUS.
    default:
        return QString();
    }
}

TTalvexEventDatabaseLog::TTalvexEventDatabaseLog(platform::FbDatabase* Database, std::uint8_t ProgramID,
                                                 bool UseOwnTransaction, qint32 UserID, const QString& UserName,
                                                 std::int64_t VersionNumber, const QString& TableName)
    : m_database(Database),
      m_tableName(TableName),
      m_programID(ProgramID),
      m_versionNumber(VersionNumber),
      m_userName(UserName),
      m_userID(UserID),
      m_useOwnTransaction(UseOwnTransaction)
{
    // Created even when UseOwnTransaction is false, but the query is then given no transaction and
    // GetTransaction falls back to the database's default one.
    m_ownTransaction = std::make_unique<platform::FbTransaction>(Database);
    m_ownTransaction->SetParams(FBTransactionParams());
    m_query = std::make_unique<platform::FbStatement>(Database, UseOwnTransaction ? m_ownTransaction.get()
                                                                                  : nullptr);
}

TTalvexEventDatabaseLog::~TTalvexEventDatabaseLog()
{
    // The query goes first because it refers to the transaction that is rolled back next. Whatever
    // is still open at this point was not committed by WriteRecord and is dropped.
    m_query.reset();
    if (m_ownTransaction && m_ownTransaction->InTransaction()) {
        try {
            m_ownTransaction->Rollback();
        } catch (const std::exception&) {
            // The connection is gone; nothing is left to undo.
        }
    }
}

platform::FbTransaction* TTalvexEventDatabaseLog::GetTransaction() const
{
    // The query's transaction comes first, then the default one of the database. Null is possible
    // when there is neither, and WriteRecord turns that into an error.
    platform::FbTransaction* t = m_query->Transaction();
    return t ? t : (m_database ? m_database->DefaultTransaction() : nullptr);
}

void TTalvexEventDatabaseLog::SetTransaction(platform::FbTransaction* Transaction)
{
    m_setTransaction = Transaction;
    // Passing null takes back an earlier choice: the query returns to the own transaction, or to
    // none, in which case the database's default applies.
    m_query->SetTransaction(Transaction ? Transaction : (m_useOwnTransaction ? m_ownTransaction.get() : nullptr));
}

void TTalvexEventDatabaseLog::InitLogRecord(TTalvexDatabaseLogRecord& Record) const
{
    // Starts from a fresh record, so fields that are not set here hold their defaults and nothing
    // carries over from a reused one.
    Record = TTalvexDatabaseLogRecord();
    Record.Idopont = platform::Now();
    Record.ProgramID = m_programID;
    Record.VersionNumber = m_versionNumber;
    Record.UserName = m_userName.left(20);
    Record.UserID = m_userID;
}

int TTalvexEventDatabaseLog::LogEvent(std::uint8_t Kind, const QString& EventName, const QString& Text,
                                      const QString& TableName, qint32 TableRID, qint32 TableID,
                                      std::uint8_t TransactionMode)
{
    return WriteEvent(EventKindName(Kind), EventName, Text, Kind, TableName, TableRID, TableID, TransactionMode);
}

int TTalvexEventDatabaseLog::WriteEvent(const QString& LogGroup, const QString& EventName, const QString& Text,
                                        int Kind, const QString& TableName, qint32 TableRID, qint32 TableID,
                                        std::uint8_t TransactionMode)
{
    TTalvexDatabaseLogRecord record;
    InitLogRecord(record);
    record.Idopont = platform::Now();
    record.EventKind = Kind;
    // Texts are cut to fixed lengths, so a long event name is shortened instead of making the
    // insert fail. WriteRecord repeats the cuts for records that were not filled here.
    record.LogGroup = LogGroup.left(30);
    record.EventName = EventName.left(40);
    record.TableName = TableName.left(32);
    record.TableID = TableID;
    record.TableRID = TableRID;
    record.Text = Text;
    return WriteRecord(record, true, TransactionMode);
}

// Gives one of four Insert texts, chosen by layout and by whether the time is supplied. Without
// the time the IDOPONT column is left out altogether, so its value is up to the database. The
// parameter names must match those set in WriteRecord, including the WithTime condition there.
QString TTalvexEventDatabaseLog::statementText(bool withTime) const
{
    const QString& t = m_tableName;
    if (m_simpleLayout) {
        return withTime ? "Insert Into " + t +
                              "(IDOPONT, USERKOD, USERNAME, COMPUTERNAME, SZOVEG) Values ("
                              ":ParamIDOPONT, :ParamUserKOD, :ParamUserName, :ParamComputerName, :ParamSzoveg)"
                        : "Insert Into " + t +
                              "(USERKOD, USERNAME, COMPUTERNAME, SZOVEG) Values ("
                              ":ParamUserKOD, :ParamUserName, :ParamComputerName, :ParamSzoveg)";
    }
    return withTime ? "Insert Into " + t +
                          "(IDOPONT, PROGRAMID, VERSIONNUMBER, ESEMENYTIPUS, USERID, USERNAME, "
                          "TABLENAME, TABLEID, TABLERID, LOGGROUP, ESEMENYNEV, SZOVEG) Values (:ParamIDOPONT, "
                          ":ParamPROGRAMID, :ParamVERSIONNUMBER, :ParamESEMENYTIPUS, :ParamUSERID, "
                          ":ParamUSERNAME, :ParamTABLENAME, :ParamTableID, :ParamTABLERID, :ParamLOGGROUP, "
                          ":ParamESEMENYNEV, :ParamSZOVEG)"
                    : "Insert Into " + t +
                          "(PROGRAMID, VERSIONNUMBER, ESEMENYTIPUS, USERID, USERNAME, "
                          "TABLENAME, TABLEID, TABLERID, LOGGROUP, ESEMENYNEV, SZOVEG) Values ("
                          ":ParamPROGRAMID, :ParamVERSIONNUMBER, :ParamESEMENYTIPUS, :ParamUSERID, "
                          ":ParamUSERNAME, :ParamTABLENAME, :ParamTableID, :ParamTABLERID, :ParamLOGGROUP, "
                          ":ParamESEMENYNEV, :ParamSZOVEG)";
}

// Returns the number of rows written, or -1 after a failure. TransactionMode decides whether the
// row is committed here or shares the fate of a transaction that is already running.
int TTalvexEventDatabaseLog::WriteRecord(const TTalvexDatabaseLogRecord& Record, bool WithTime,
                                         std::uint8_t TransactionMode)
{
    // Points to the transaction only if this call started it. Commit and rollback below depend on
    // it, so a transaction the caller already had running is left for the caller to finish.
    platform::FbTransaction* started = nullptr;
    try {
        if (!m_database || !m_database->Connected())
            throw platform::EDatabaseError(QStringLiteral("Database not connected"));
        // The table name is spliced into the statement, so it must be a name.
        if (!IsValidFirebirdIdentifier(m_tableName))
            throw platform::EDatabaseError(QStringLiteral("Invalid log table name: %1").arg(m_tableName));
        // A cursor still open from earlier use is closed before the transaction or the SQL text is
        // changed.
        if (m_query->Open()) m_query->Close();
        platform::FbTransaction* transaction = GetTransaction();
        if (!transaction) throw platform::EDatabaseError(QStringLiteral("The log has no transaction"));
        // Mode 1, and mode 0 with an own transaction, give the row a fresh transaction that ends
        // with this call; one still running is rolled back first. In the other cases, such as mode
        // 2, the row joins the running transaction and becomes permanent only when that one
        // commits.
        if (TransactionMode == 1 || (TransactionMode == 0 && m_useOwnTransaction)) {
            if (transaction->InTransaction()) transaction->Rollback();
            transaction->StartTransaction();
            started = transaction;
        } else if (!transaction->InTransaction()) {
            // The caller's transaction is not running: the row would have
            // nowhere to go, so it gets a transaction of its own call.
            transaction->StartTransaction();
            started = transaction;
        }
        const QString sql = statementText(WithTime);
        // The text is remembered only after SetSQL has succeeded, so a statement that failed to
        // prepare is tried again at the next call. A change of table name or layout changes the
        // text and so leads to a new preparation.
        if (m_preparedFor != sql) {
            m_query->SetSQL(sql);
            m_preparedFor = sql;
        }
        // The limit applies to both layouts, and the record itself keeps its full text.
        const QString text = Record.Text.left(LogTextLimit);
        if (m_simpleLayout) {
            if (WithTime) m_query->ParamByName("ParamIDOPONT").SetAsDateTime(Record.Idopont);
            m_query->ParamByName("ParamUserKOD").SetAsInteger(Record.UserID);
            m_query->ParamByName("ParamUserName").SetAsString(Record.UserName.left(20));
            // The simple layout has a computer name column and no program, version or table
            // columns, so those record fields are not stored in it.
            m_query->ParamByName("ParamComputerName").SetAsString(library::GetComputerNameText(false));
            m_query->ParamByName("ParamSzoveg").SetAsString(text);
        } else {
            if (WithTime) m_query->ParamByName("ParamIDOPONT").SetAsDateTime(Record.Idopont);
            m_query->ParamByName("ParamPROGRAMID").SetAsInteger(Record.ProgramID);
            m_query->ParamByName("ParamVERSIONNUMBER").SetAsInt64(Record.VersionNumber);
            m_query->ParamByName("ParamESEMENYTIPUS").SetAsInteger(Record.EventKind);
            m_query->ParamByName("ParamUSERID").SetAsInteger(Record.UserID);
            m_query->ParamByName("ParamUSERNAME").SetAsString(Record.UserName.left(20));
            m_query->ParamByName("ParamTABLENAME").SetAsString(Record.TableName.left(32));
            m_query->ParamByName("ParamTableID").SetAsInteger(Record.TableID);
            m_query->ParamByName("ParamTABLERID").SetAsInteger(Record.TableRID);
            m_query->ParamByName("ParamLOGGROUP").SetAsString(Record.LogGroup.left(30));
            m_query->ParamByName("ParamESEMENYNEV").SetAsString(Record.EventName.left(40));
            m_query->ParamByName("ParamSZOVEG").SetAsString(text);
        }
        m_query->ExecQuery();
        // The row count is read before the commit, while the statement's result is still current.
        const int rows = m_query->RowsAffected();
        if (started) started->Commit();
        return rows;
    } catch (const std::exception&) {
        // The error is saved before the rollback, so the message logged below is the one that made
        // the write fail.
        library::SaveLastErrorEx();
        qCWarning(eventLogCategory).noquote()
            << "The event log row could not be written into" << m_tableName << ":" << library::LastErrorMessage();
        if (started && started->InTransaction()) {
            try {
                started->Rollback();
            } catch (const std::exception&) {
                // The connection failed; the server drops the transaction.
            }
        }
        return -1;
    }
}

} // namespace maintenance
