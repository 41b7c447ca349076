#pragma once

// What the SQL-server pages of the maintenance wizard do, without windows:
// the program configuration with its connection test, ping and company
// chooser; the maintenance of the system or a company database (reindex,
// sweep, version numbers, database updates); the server passwords and the
// program's user; the local Firebird installation; the event log and its
// XML export. The pages (SQLServerPages.h) are thin layers over these.
//
// Questions and messages go through the library's message routines, so the
// message sink answers them in tests and unattended runs. Passwords are never
// logged or shown.

#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexUpdates.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace library
{
class TIBQuery;
}

namespace maintenance
{

// Tasks of the task page (the job's SzerverFeladat).
enum : std::uint8_t
{
    sfConfig = 1,
    sfSystemDatabase = 2,
    sfCompanyDatabase = 3,
    sfPort = 4,
    sfPermissions = 5,
    sfLastUpdate = 6,
    sfLog = 7,
    sfSetup = 8,
    sfSecurity = 9,
    sfConnectionDebug = 10,
};

// The database an SQL-server task works on: 1 system, 2 company (the update
// items' destinations); 0 for the tasks without a database.
int TaskDestination(std::uint8_t Task);

// --- Program configuration --------------------------------------------------

struct TConfigPageValues
{
    QString ConfigFileName;
    int Protocol = 0; // 0 local, 1 TCP/IP
    QString Server;
    QString DatabasePath;
    QString Port;
    QString User;
    QString Password;
    bool Remote = false; // "Kapcsolódás távoli gépként"
    bool Halozatos = false;
    bool TelepitesBefejezve = false;
    bool FrissitesMindenEsetben = false;
    bool HibakeresesiMod = false;
    qint32 UtolsoCeg = -1;

    bool ServerEnabled() const { return Protocol == 1; }
    bool PortEnabled() const { return Protocol == 1 && Remote; }
};

struct TConnectionTestResult
{
    bool ClientMissing = false; // the client library did not load: nothing was tried
    bool Reachable = false;
    bool Success = false;
    QString Message;
    QString Caption;
};

class TConfigProgramLogic
{
public:
    explicit TConfigProgramLogic(TKarbantartasAdatok& Job) : m_job(Job) {}

    // The configuration file: the chosen program's folder, else the
    // maintenance program's own, + the kind's INI name.
    QString ConfigFileName() const;
    // Reads the program's configuration for the page and copies its
    // connection values into the job's connection block.
    TConfigPageValues Enter();
    // Writes the page's values into the program's configuration.
    bool Save(const TConfigPageValues& Values);
    // Starts the chosen program; raises the system's error when it fails.
    void StartProgram();

    TConnectionTestResult ConnectionTest(const TConfigPageValues& Values);
    // The companies of the system database the values name (codes parallel
    // to the names); -1 when it does not connect.
    int ListCompanies(const TConfigPageValues& Values, QStringList& Names, QList<qint32>& Codes);

    // The folder text with exactly one trailing "/".
    static QString FolderWithSlash(const QString& Folder);

private:
    TKarbantartasAdatok& m_job;
};

// One echo request with `ping -c 1 -W 3 -- HOST`; a host that is empty,
// starts with "-" or holds a blank is refused (false).
bool PingHost(const QString& Host);

// --- Database maintenance ---------------------------------------------------

class TDatabaseMaintenanceLogic
{
public:
    TDatabaseMaintenanceLogic(TKarbantartasAdatok& Job, std::uint8_t Task) : m_job(Job), m_task(Task) {}

    // The settings of the task's database: for the system database the job's
    // DatabaseFile becomes the kind's system database first.
    TFBConnectionSettings Settings();
    // Reindex and sweep with the questions and messages of the company
    // object; false when the database does not connect (with a message).
    bool Reindex();
    bool Sweep();
    // A settings value ("DBVersion", "PenztarDBVersion"); false with the
    // message shown on a failure.
    bool ReadVersion(const QString& Name, QString& Value);
    bool WriteVersion(const QString& Name, const QString& Value);
    QString VersionCaption() const;

    // The update list of a file for this task's database; false when the
    // file is no database update.
    bool LoadUpdateFile(const QString& FileName, QList<TDBUpdateLine>& Lines);
    // Connects and runs the four passes over the chosen lines. Stopped with
    // its error when the database does not connect.
    TDBUpdateRun RunUpdates(const QString& FileName, const QList<TDBUpdateLine>& Lines);

private:
    bool connect(class TTalvexFBProgramOldCeg& Company, const TFBConnectionSettings& Settings);
    TKarbantartasAdatok& m_job;
    std::uint8_t m_task;
};

// The message every failed maintenance action shows.
QString OperationFailedText(const QString& Error);

// --- Passwords and the program user ---------------------------------------

class TPasswordLogic
{
public:
    explicit TPasswordLogic(TKarbantartasAdatok& Job) : m_job(Job) {}

    // The preset of the administrator's password (a setting).
    static QString PresetAdminPassword();
    // The button actions; each asks, acts and reports in its own box. False
    // when the two texts differ (nothing is sent) or the user said No.
    bool ChangeAdminPassword(const QString& Password, const QString& Confirmation);
    bool ChangeProgramPassword(const QString& UserName, const QString& Password, const QString& Confirmation);
    bool RecreateProgramUser(const QString& UserName, const QString& Password, const QString& Confirmation);
    bool DeleteProgramUser();

private:
    TKarbantartasAdatok& m_job;
};

inline const QString PasswordMismatchText = QStringLiteral("A jelszó és a megerősítés nem egyezik meg!");

// --- Installation -----------------------------------------------------------

struct TSetupInfo
{
    QString HostAndAddress;
    QString FirebirdPath;
    QString FirebirdVersion;
    bool ServerRunning = false;
    bool GuardianRunning = false;
    bool ServerAutoStart = false;
    bool ManagerAutoStart = false;
    QString UserName;
    bool IsAdmin = false;

    static QString StatusText(bool Running);
    QString StartStopCaption() const;
};

inline const QString FirebirdManagerAutoStartName = QStringLiteral("TalvexFirebirdManager");

class TSetupLogic
{
public:
    TSetupInfo Collect();
    // Starts a stopped server, or asks and stops a running one.
    void StartStop();
    // Copies the client library on the user's choice; no result is shown.
    void CopyClient();
    // Acts on the check boxes whose state differs from the page entry's.
    void Apply(bool ServerAutoStartBefore, bool ServerAutoStart, bool ManagerAutoStartBefore, bool ManagerAutoStart);
    // The manager program that the autostart entry starts.
    static QString ManagerProgram();
};

// --- Event log --------------------------------------------------------------

class TLogLogic
{
public:
    explicit TLogLogic(TKarbantartasAdatok& Job);
    ~TLogLogic();

    // Connects to the system database and reads LOGTABLE; false with the
    // reason as the last error.
    bool Open();
    void Close();
    bool Active() const;
    library::TIBQuery* Query() const { return m_query.get(); }
    // Every row as a table element "Table" with field definitions and one
    // "Record" per row; raises on a write failure.
    void SaveLogToXml(const QString& FileName);

private:
    TKarbantartasAdatok& m_job;
    std::unique_ptr<platform::FbDatabase> m_ownDb;
    std::unique_ptr<platform::FbTransaction> m_ownTr;
    platform::FbDatabase* m_db = nullptr;
    std::unique_ptr<library::TIBQuery> m_query;
};

} // namespace maintenance
