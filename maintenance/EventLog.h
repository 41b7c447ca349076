#pragma once

// The program's event log: one row per backup, restore or update in the
// treated program's LOGTABLE, in its full or its simple column layout.

#include "platform/DateTime.h"
#include "platform/Firebird.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace maintenance
{

// Event kinds.
enum : std::uint8_t
{
    ekStart = 1,
    ekCompany = 2,
    ekBackup = 4,
    ekRestore = 5,
    ekUpdate = 6,
};

// The name written as the row's LOGGROUP; '' for kinds without one.
QString EventKindName(int Kind);

// Texts longer than these are cut.
constexpr int LogTextLimit = 1024;

struct TTalvexDatabaseLogRecord
{
    qint32 Reserved = 0;
    platform::TDateTime Idopont = 0;
    std::uint8_t ProgramID = 0;
    std::int64_t VersionNumber = 0;
    qint32 EventKind = 0;
    qint32 UserID = 0;
    QString UserName;  // 20
    QString TableName; // 32
    qint32 TableID = 0;
    qint32 TableRID = 0;
    QString LogGroup;  // 30
    QString EventName; // 40
    QString Text;      // the first 1024 characters are written
};

// Writes log rows. TransactionMode: 1 the log's own transaction (or the one
// set) is restarted and committed around the write; 0 the same when the log
// uses its own transaction, otherwise the caller's transaction is used as it
// stands; 2 the caller's transaction as it stands. A failed write answers -1,
// never raises, and leaves its reason as the last error and in the debug log.
class TTalvexEventDatabaseLog
{
public:
    TTalvexEventDatabaseLog(platform::FbDatabase* Database, std::uint8_t ProgramID, bool UseOwnTransaction,
                            qint32 UserID, const QString& UserName, std::int64_t VersionNumber,
                            const QString& TableName = QStringLiteral("LOGTABLE"));
    virtual ~TTalvexEventDatabaseLog();
    TTalvexEventDatabaseLog(const TTalvexEventDatabaseLog&) = delete;
    TTalvexEventDatabaseLog& operator=(const TTalvexEventDatabaseLog&) = delete;

    platform::FbDatabase* Database() const { return m_database; }
    const QString& TableName() const { return m_tableName; }
    std::uint8_t ProgramID() const { return m_programID; }
    std::int64_t VersionNumber() const { return m_versionNumber; }
    const QString& UserName() const { return m_userName; }
    qint32 UserID() const { return m_userID; }
    bool SimpleLayout() const { return m_simpleLayout; }
    void SetSimpleLayout(bool value) { m_simpleLayout = value; }
    bool UseOwnTransaction() const { return m_useOwnTransaction; }

    // The transaction the writes run in.
    virtual platform::FbTransaction* GetTransaction() const;
    // Null: back to the one chosen at creation.
    void SetTransaction(platform::FbTransaction* Transaction);

    void InitLogRecord(TTalvexDatabaseLogRecord& Record) const;
    int LogEvent(std::uint8_t Kind, const QString& EventName, const QString& Text, const QString& TableName,
                 qint32 TableRID, qint32 TableID, std::uint8_t TransactionMode);
    int WriteEvent(const QString& LogGroup, const QString& EventName, const QString& Text, int Kind,
                   const QString& TableName, qint32 TableRID, qint32 TableID, std::uint8_t TransactionMode);
    int WriteRecord(const TTalvexDatabaseLogRecord& Record, bool WithTime, std::uint8_t TransactionMode);

private:
    QString statementText(bool withTime) const;

    platform::FbDatabase* m_database;
    QString m_tableName;
    std::uint8_t m_programID;
    std::int64_t m_versionNumber;
    QString m_userName;
    qint32 m_userID;
    bool m_simpleLayout = false;
    bool m_useOwnTransaction;
    std::unique_ptr<platform::FbTransaction> m_ownTransaction;
    platform::FbTransaction* m_setTransaction = nullptr;
    std::unique_ptr<platform::FbStatement> m_query;
    QString m_preparedFor;
};

} // namespace maintenance
