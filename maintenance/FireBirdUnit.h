#pragma once

// Where the Firebird tools, server and client library are on this machine, and
// the small database routines the maintenance engines share: connection
// strings, one-value queries, index switching, generators, statement
// execution and the server services (sweep, server version, user passwords).
//
// Database helpers catch their failures, record them in the last-error record
// and return false, -1 or an empty text, unless a routine says otherwise.

#include "library/IBQuery.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/Firebird.h"
#include "platform/Variant.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace maintenance
{

// --- Location of the installed Firebird ------------------------------------

// File names of the Debian packages' programs and client library.
inline constexpr const char* GBakFileName = "gbak";
inline constexpr const char* FirebirdServerFileName = "firebird";
inline constexpr const char* FirebirdConfFileName = "firebird.conf";
inline constexpr const char* InterBaseServerFileName = "ibserver";
inline constexpr const char* FirebirdClientFileName = "libfbclient.so.2";

// The folder where the system's own Firebird packages live; "/" on a real
// system. Lookups of the packaged folders (/usr/bin, /usr/sbin,
// /etc/firebird/3.0) are made below it, so a test can point it elsewhere.
QString FirebirdSystemRoot();
void SetFirebirdSystemRoot(const QString& root);

// A HKEY_LOCAL_MACHINE string value from the registry store; '' when the key
// or value is missing or anything fails.
QString ReadLocalMachineString(const QString& Key, const QString& Name);

// One candidate path (only its folder part, up to the last "/" or "\", is
// used) checked for the file; the result as described per check, '' when not
// found or the candidate is empty.
QString CheckGBakFolder(const QString& Candidate);            // the file name
QString CheckFirebirdServerFolder(const QString& Candidate);  // its folder + "/"
QString CheckFirebirdConfFolder(const QString& Candidate);    // its folder + "/"
QString CheckInterBaseServerFolder(const QString& Candidate); // its folder + "/"

QString FindGBakPath(const QString& Hint);
QString FindFirebirdServerDir(const QString& Hint);
QString FindFirebirdConfDir(const QString& Hint);
QString FindInterBaseServerDir(const QString& Hint);

bool IsFirebirdServerInstalled();
bool IsFirebird1ServerInstalled();
bool IsInterBaseServerInstalled();
// Digits and dots of the server program's version ("3.0.11.33637"); ''.
QString GetFirebirdServerVersion();
QString GetFirebird1ServerVersion();
QString GetInterBaseServerVersion();

// The version block of a program: our own binaries carry FILEVERSION and
// PRODUCTVERSION; Firebird's carry a build text "LI-V3.0.11.33637 Firebird 3.0",
// whose number stands for both versions and whose whole text for
// FILEDESCRIPTION. '' when the file or the value is missing.
QString GetExecutableVersionValue(const QString& FileName, const QString& Key);

// Loads the client library (Folder's copy first, then the system's search
// path) and checks that it exports isc_attach_database. On false the reason is
// the last error.
bool CheckFirebirdClient(const QString& Folder);
// Copies the client library from Source (searched when '') into Dest without
// overwriting; an existing copy counts as success. Dest '' would be the system
// folder, which this program never writes: that fails.
bool CopyFirebirdClient(const QString& Source, const QString& Dest);
bool RemoveFirebirdClientCopy(const QString& Folder);

// Resets every field of the connection to empty or zero.
void ClearConnectionSettings(TFBConnectionSettings& Settings);

// --- Protocol, connection and transaction parameters ------------------------

// 1 is TCP/IP, any other value local.
platform::FbProtocol ProtocolToServiceProtocol(std::uint8_t Protocol);
QString ProtocolName(std::uint8_t Protocol);
bool IsTCPProtocolName(const QString& Name);

// "read_committed", "rec_version", "nowait".
QStringList FBTransactionParams();
// "user_name=" and "password=" lines, and "lc_ctype=ISO8859_2" when asked.
QStringList FBConnectionParams(const QString& User, const QString& Password, bool WithCharSet);

QString BuildConnectionString(const QString& Server, const QString& Path, const QString& Port,
                              bool ForceRemote, bool IsTCP);

// A regular Firebird identifier (a letter, then letters, digits, "_" or "$",
// at most 31 characters) or a double-quoted one. Names spliced into SQL text
// must pass it.
bool IsValidFirebirdIdentifier(const QString& Name);

struct TFirebirdServerVersionInfo
{
    QString ServerImplementation;
    QString ServerVersion;
    int ServiceVersion = 0;
};

// --- One-value queries (errors swallowed, not recorded) ----------------------

// Counts rows of Table (upper-cased) with Condition (a "Where ..." clause or
// ''); CountField is "*" or a column. -1 on error.
int CountRecords(const QString& Table, const QString& Condition, const QString& CountField,
                 platform::FbStatement& Query);
// The named field of the first row as integer; -1 on error or without a row.
int QueryIntegerValue(const QString& SQL, const QString& Field, platform::FbStatement& Query);
// The named field of the first row; Default without a row or on error.
platform::Variant QueryVariantValue(const QString& SQL, const QString& Field,
                                    const platform::Variant& Default, platform::FbStatement& Query);
// The same over a dataset query.
int CountRecords(const QString& Table, const QString& Condition, const QString& CountField,
                 library::TIBQuery& Query);
int QueryIntegerValue(const QString& SQL, const QString& Field, library::TIBQuery& Query);
platform::Variant QueryVariantValue(const QString& SQL, const QString& Field,
                                    const platform::Variant& Default, library::TIBQuery& Query);
// Max(Field) of Table; 0 on error (recorded) and for an empty table.
std::int64_t GetMaxFieldValue(const QString& Table, platform::FbDatabase& Database,
                              platform::FbTransaction& Transaction,
                              const QString& Field = QStringLiteral("RID"));

// --- Indexes and generators -------------------------------------------------

// The user indexes that can be switched: not system indexes and not backing a
// primary, unique or foreign key (the engine refuses those). Table '' = all.
QStringList ListSwitchableIndexes(platform::FbDatabase& Database, platform::FbTransaction& Transaction,
                                  const QString& Table);
bool SetIndexActive(const QString& IndexName, bool Active, platform::FbDatabase& Database,
                    platform::FbTransaction& Transaction);
bool DeactivateIndexes(platform::FbDatabase& Database, const QString& Table = QString());
// Rolls back the database's other active transactions first (their work is
// abandoned), then activates the indexes.
bool ActivateIndexes(platform::FbDatabase& Database, const QString& Table = QString());
// Transaction null: a transaction of its own.
bool SetGenerator(const QString& Name, std::int64_t Value, platform::FbDatabase& Database,
                  platform::FbTransaction* Transaction = nullptr);

// --- Statement execution ----------------------------------------------------

bool ExecuteImmediate(platform::FbDatabase& Database, platform::FbTransaction& Transaction,
                      const QString& SQL, bool Reraise, bool CommitFirst);
// In the database's default transaction.
bool ExecuteImmediateText(platform::FbDatabase& Database, const QString& SQL, bool Reraise, bool CommitFirst);
// The lines joined by CR LF as one statement.
bool ExecuteImmediateLines(platform::FbDatabase& Database, const QStringList& Lines, bool Reraise,
                           bool CommitFirst);
// A line starting with "/" or ";" gives 0 untouched; a select gives its row
// count, anything else the rows affected (-1 becomes -2); -1 on error.
int ExecuteScriptLine(const QString& SQL, platform::FbDatabase& Database, bool OwnTransaction, bool Reraise);

bool ExecuteStoredProcedureIfExists(const QString& Server, const QString& Path, const QString& User,
                                    const QString& Password, std::uint8_t Protocol,
                                    const QString& ProcedureName);

// --- Services ---------------------------------------------------------------

bool SweepDatabase(const QString& Server, const QString& Path, const QString& Port, const QString& User,
                   const QString& Password, std::uint8_t Protocol);
// Properties null: a service object of its own.
bool GetServerVersionInfo(platform::FbService* Properties, TFirebirdServerVersionInfo& Info,
                          const QString& Server, std::uint8_t Protocol, const QString& User,
                          const QString& Password);
bool ChangeServerUserPassword(const QString& Server, const QString& LoginUser, const QString& LoginPassword,
                              std::uint8_t Protocol, const QString& UserName, const QString& NewPassword);

// The last error carries exactly this SQL code and engine error code.
bool LastErrorMatches(int SQLCode, int IBErrorCode);

} // namespace maintenance
