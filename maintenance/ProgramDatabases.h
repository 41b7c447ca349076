#pragma once

// The maker's program databases as the maintenance program uses them: the
// settings table BEALLITASOK behind a cached settings object, the company
// table CEGEK of the system database, the virtual-file table VFS, the
// program's database user on the server, and the index rebuild and sweep of
// one database.
//
// Connections pass "lc_ctype=ISO8859_2" and convert text as Windows-1250
// (the bytes the older programs stored). Database errors are recorded as the
// last error and reported through false or -1, unless a routine says
// otherwise. No statement is built from outside text: values are bound as
// parameters and names spliced into statements are checked.

#include "maintenance/EventLog.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/Firebird.h"
#include "platform/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace maintenance
{

// The text conversion of program-database connections.
inline const QString ProgramDatabaseTextCharSet = QStringLiteral("WIN1250");
// Prepares Database for a program database: the user and password lines,
// "lc_ctype=ISO8859_2", Windows-1250 text.
void SetProgramDatabaseParams(platform::FbDatabase& Database, const QString& User, const QString& Password);

// Server, database file, user, password, port and protocol of a program's
// stored connection.
void ConnectionBlockToSettings(const TProgramKonfiguracio& Config, TFBConnectionSettings& Settings);

// One row of CEGEK.
struct TCegAdatok
{
    qint32 Kod = 0;
    qint32 Ev = 0;
    qint32 FileKod = 0;
    qint32 ArchivKod = 0;
    QString Cegnev;    // 100
    QString Adoszam;   // 20
    QString EUAdoszam; // 20
    QString FileNev;   // 255
    QString AliasNev;  // 50
    bool Torolt = false;
};

// The settings of one database, read into a cache and written back through
// the procedure P_SETBEALLITAS. The layout (USERID and PROGRAMID columns, or
// the older FELHASZNALO) is found from the table's first row.
class TTalvexFBProgramBeallitasok
{
public:
    TTalvexFBProgramBeallitasok(platform::FbDatabase* Database, bool OwnTransaction, std::uint8_t ProgramID,
                                bool AutoDetect);
    virtual ~TTalvexFBProgramBeallitasok();
    TTalvexFBProgramBeallitasok(const TTalvexFBProgramBeallitasok&) = delete;
    TTalvexFBProgramBeallitasok& operator=(const TTalvexFBProgramBeallitasok&) = delete;

    void UpdateLayout();
    bool DetectUserIDColumn();
    void ClearCache();

    virtual bool Load(qint32 UserID, bool OwnTransaction);
    bool LoadOne(const QString& Name, qint32 UserID, bool OwnTransaction);
    void GetString(const QString& Name, const QString& Default, QString& Value, qint32 UserID);
    QString GetString(const QString& Name, const QString& Default, qint32 UserID);
    qint32 GetInteger(const QString& Name, qint32 Default, qint32 UserID);
    void SetString(const QString& Name, const QString& Value, qint32 UserID);
    void SetInteger(const QString& Name, qint32 Value, qint32 UserID);
    // Writes every changed row; success clears the marks.
    virtual bool SaveChanged(qint32 UserID, bool OwnTransaction);
    bool SaveOne(const QString& Name, qint32 UserID, bool OwnTransaction);

    bool Loaded() const { return m_loaded; }
    bool HasUserIDColumn() const { return m_hasUserIDColumn; }
    std::uint8_t ProgramID() const { return m_programID; }
    qint32 CurrentUserID() const { return m_currentUserID; }
    bool AutoDetect() const { return m_autoDetect; }
    // Cached rows, and how many are marked changed.
    int CachedRows() const { return static_cast<int>(m_rows.size()); }
    int ChangedRows() const;

protected:
    virtual void DoAfterLoad() {}
    virtual void DoBeforeSave() {}

private:
    struct Row
    {
        std::vector<platform::Variant> Values;
        bool Changed = false;
    };

    platform::FbTransaction* beginTransaction(bool own, std::unique_ptr<platform::FbTransaction>& temporary);
    void readRows(platform::FbStatement& query, bool defineColumns);
    int column(const QString& name) const;
    int userColumn() const;
    Row* findRow(const QString& name, qint32 userID);
    void writeRow(platform::FbStatement& procedure, const Row& row, qint32 userID);
    QString procedureText() const;
    void setValue(const QString& name, const platform::Variant& value, bool text, qint32 userID);

    platform::FbDatabase* m_database;
    std::unique_ptr<platform::FbTransaction> m_ownTransaction;
    std::vector<QString> m_columns; // upper-cased names as read
    std::vector<Row> m_rows;
    bool m_loaded = false;
    bool m_hasUserIDColumn = false;
    std::uint8_t m_programID;
    qint32 m_currentUserID = 0;
    bool m_autoDetect;
};

// Connecting to a program's system database and working with CEGEK.
class TTalvexFBProgramOldRendszer
{
public:
    TTalvexFBProgramOldRendszer(platform::FbDatabase* Database, const TFBConnectionSettings* Settings,
                                const TProgramKonfiguracio& Config, std::uint8_t ProgramID);
    virtual ~TTalvexFBProgramOldRendszer();
    TTalvexFBProgramOldRendszer(const TTalvexFBProgramOldRendszer&) = delete;
    TTalvexFBProgramOldRendszer& operator=(const TTalvexFBProgramOldRendszer&) = delete;

    bool Connect(TFBConnectionSettings& Settings, bool ShowProgress, bool AllowRetry);
    int Open(bool LoadSettings);
    void Disconnect();
    virtual qint32 GetLastCompanyCode();
    virtual void SetLastCompanyCode(qint32 Value);
    virtual void GetDBVersion(QString& Text);
    virtual void SetDBVersion(const QString& Text);
    virtual qint32 NextFileCode(bool RaiseOnError);
    // The companies with FILEKOD > 0 ordered by name and code. DeletedFilter
    // and ArchiveFilter: 0 live only, 1 deleted/archived only, other all.
    // Every list given is emptied first. The number of rows, -1 on error.
    int ListCompanies(QStringList* Names, QStringList* TaxNumbers, QStringList* EUTaxNumbers,
                      QStringList* FileNames, QList<qint32>* Codes, QList<qint32>* Years,
                      QList<qint32>* ArchiveCodes, std::uint8_t DeletedFilter, std::uint8_t ArchiveFilter,
                      const QString& EmptyNameText);
    // Ev or ArchivKod below 0 is left alone; at least one must be given.
    bool UpdateCompanyYearArchive(qint32 Kod, qint32 Ev, qint32 ArchivKod);
    qint32 GetCompanyFileCode(qint32 Kod);
    int ReadCompany(qint32 Kod, TCegAdatok& Company);

    platform::FbDatabase* Database() const { return m_database; }
    TTalvexFBProgramBeallitasok& Settings() { return *m_settings; }
    const TFBConnectionSettings& ConnectionSettings() const { return m_connection; }
    TFBConnectionSettings& ConnectionSettings() { return m_connection; }

private:
    platform::FbDatabase* m_database;
    std::uint8_t m_programID;
    TProgramKonfiguracio m_config;
    TFBConnectionSettings m_connection;
    std::unique_ptr<TTalvexFBProgramBeallitasok> m_settings;
    // ReadCompany's select, prepared once, and its read-only read-committed
    // transaction, kept open between calls: every call sees what was
    // committed before it, as a transaction of its own would, without a
    // transaction start per company (a company list reads every row one by
    // one). Such a transaction holds no lock and keeps no old record version.
    std::unique_ptr<platform::FbTransaction> m_readTransaction;
    std::unique_ptr<platform::FbStatement> m_readCompany;
};

// Connecting to a company database; adding and changing CEGEK rows; index
// rebuild and sweep.
class TTalvexFBProgramOldCeg
{
public:
    TTalvexFBProgramOldCeg(platform::FbDatabase* Database, const TFBConnectionSettings* Settings,
                           const TProgramKonfiguracio& Config, std::uint8_t ProgramID);
    virtual ~TTalvexFBProgramOldCeg();
    TTalvexFBProgramOldCeg(const TTalvexFBProgramOldCeg&) = delete;
    TTalvexFBProgramOldCeg& operator=(const TTalvexFBProgramOldCeg&) = delete;

    // A failed attempt is no error here: false, nothing recorded.
    bool Connect(const TFBConnectionSettings& Settings, bool ShowProgress);
    void Disconnect();
    qint32 NextFileCode(bool RaiseOnError);
    // The new company's code (from the insert itself); -1 on error.
    qint32 AddCompany(const QString& Cegnev, const QString& Adoszam, const QString& EUAdoszam,
                      const QString& FileNev, const QString& AliasNev, qint32 Ev, qint32 FileKod);
    // Ev -1 leaves the year alone. Rows changed, -1 on error.
    int UpdateCompany(qint32 Kod, const QString& Cegnev, const QString& Adoszam, const QString& EUAdoszam, qint32 Ev);
    void GetOwnerName(QString& Name);
    // Silent: no question and no message; the outcome is the result and,
    // on failure, the last error.
    bool Reindex(bool Silent, bool ShowProgress);
    bool Sweep(bool Silent, bool ShowProgress);

    platform::FbDatabase* Database() const { return m_database; }
    TTalvexFBProgramBeallitasok& Settings() { return *m_settings; }
    const TFBConnectionSettings& ConnectionSettings() const { return m_connection; }

private:
    template <typename Action>
    bool maintenanceFrame(bool Silent, bool ShowProgress, const QString& Question, const QString& ProgressText,
                          const QString& Success, const QString& FailurePrefix, Action action);

    platform::FbDatabase* m_database;
    std::uint8_t m_programID;
    TProgramKonfiguracio m_config;
    TFBConnectionSettings m_connection;
    std::unique_ptr<TTalvexFBProgramBeallitasok> m_settings;
};

// Held by TTalvexFBProgramRendszer; it has no operations of its own.
class TTalvexFBCegek
{
public:
    TTalvexFBCegek(platform::FbDatabase* Database, const QString& TableName, qint32 Value);
    virtual ~TTalvexFBCegek();
    TTalvexFBCegek(const TTalvexFBCegek&) = delete;
    TTalvexFBCegek& operator=(const TTalvexFBCegek&) = delete;

    platform::FbDatabase* Database() const { return m_database; }
    const QString& TableName() const { return m_tableName; }

private:
    platform::FbDatabase* m_database;
    std::unique_ptr<platform::FbTransaction> m_transaction;
    std::unique_ptr<platform::FbStatement> m_query;
    QString m_tableName;
    qint32 m_value;
};

// Rows of the virtual-file table. The condition texts come from this
// program's own code only (never from outside input); values go in as
// parameters.
class TVFSClass
{
public:
    TVFSClass(platform::FbDatabase* Database, const QString& TableName, qint32 UserID, std::uint8_t ProgramID);
    virtual ~TVFSClass();
    TVFSClass(const TVFSClass&) = delete;
    TVFSClass& operator=(const TVFSClass&) = delete;

    // Condition begins with its "Where". Rows deleted; 0 for a blank
    // condition; -1 on error.
    virtual int DeleteFiles(const QString& Condition, qint32 Context, bool OwnTransaction);
    virtual int RenameFiles(const QString& Condition, const QString& NewFileName, bool OwnTransaction);

private:
    QString ownerConditions(qint32 Context) const;
    template <typename Prepare> int run(const QString& SQL, bool OwnTransaction, Prepare prepare);

    platform::FbDatabase* m_database;
    QString m_tableName;
    qint32 m_userID;
    std::uint8_t m_programID;
};

// The program's database user on the server, its DB version, its log.
class TTalvexFBProgramRendszer
{
public:
    TTalvexFBProgramRendszer(platform::FbDatabase* Database, const TFBConnectionSettings* Settings,
                             TProgramKonfiguracio* Config, std::uint8_t ProgramID);
    virtual ~TTalvexFBProgramRendszer();
    TTalvexFBProgramRendszer(const TTalvexFBProgramRendszer&) = delete;
    TTalvexFBProgramRendszer& operator=(const TTalvexFBProgramRendszer&) = delete;

    virtual void GetDBVersion(QString& Text);
    virtual void SetDBVersion(const QString& Text);
    // Replaces the server's user DefaultDatabaseUser() with a fresh one of
    // the password DefaultDatabasePassword(); the configuration given takes
    // the two values.
    bool RecreateProgramUser(const QString& ServerName, const QString& AdminUser, const QString& AdminPassword,
                             std::uint8_t Protocol);
    bool DeleteProgramUser(const QString& ServerName, const QString& AdminUser, const QString& AdminPassword,
                           std::uint8_t Protocol);

    TTalvexEventDatabaseLog* Log() const { return m_log.get(); }
    TTalvexFBCegek* Cegek() const { return m_cegek.get(); }
    TTalvexFBProgramBeallitasok* Settings() const { return m_settings.get(); }
    TVFSClass& VFS() const { return *m_vfs; }

private:
    template <typename Work>
    bool withSecurityService(const QString& ServerName, const QString& AdminUser, const QString& AdminPassword,
                             std::uint8_t Protocol, Work work);

    platform::FbDatabase* m_database;
    std::uint8_t m_programID;
    TProgramKonfiguracio* m_config;
    TFBConnectionSettings m_connection;
    std::unique_ptr<TTalvexEventDatabaseLog> m_log;
    std::unique_ptr<TTalvexFBCegek> m_cegek;
    std::unique_ptr<TTalvexFBProgramBeallitasok> m_settings;
    std::unique_ptr<TVFSClass> m_vfs;
};

} // namespace maintenance
