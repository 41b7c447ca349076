#pragma once

// The engines' use of Firebird's gbak: the private work folder, one gbak run
// with its log, and how a run's outcome is judged. gbak gets its arguments as
// a list and the credentials through its environment (ISC_USER,
// ISC_PASSWORD), so no password ever stands on a command line or in a log.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace maintenance
{

// A private work folder (0700) for one engine run, made under TMPDIR when
// set, else under the user's cache folder (never the small runtime folder:
// backups run to hundreds of megabytes). Returned with a trailing "/"; ''
// with the last-error record filled when none can be made. Work folders
// that runs killed before their end left behind are removed first.
QString CreateEngineWorkFolder();
// Removes the folder with everything in it; '' does nothing.
void RemoveEngineWorkFolder(const QString& Folder);

// The connection's database folder with its delimiter.
QString DatabaseFolder(const TConnectionBlock& Connection);

// The name gbak and the client library get for a database file of the
// connection: "host/port:path" over TCP/IP to another machine, else the
// plain path.
QString GbakDatabaseName(const TConnectionBlock& Connection, const QString& DBFileName);

struct TGbakRun
{
    // Exit status; 128 + signal when killed; -1 when it did not start.
    int ExitCode = -1;
    bool LogExists = false;
    QString LogText;
};

// Runs gbak with the arguments (the log file is given by the caller among
// them, after "-y"), waiting in 50 ms slices while events are processed.
// The log file is deleted first; every file gbak makes is private to the user.
TGbakRun RunGbak(const QString& GBakPath, const QStringList& Args, const TConnectionBlock& Connection,
                 const QString& LogFile);
// The same with gbak's standard output handed to Output as it comes.
TGbakRun RunGbakReading(const QString& GBakPath, const QStringList& Args, const TConnectionBlock& Connection,
                        const QString& LogFile, const std::function<void(const char* data, qint64 size)>& Output);

// True when the trimmed, upper-cased log is empty or each of its lines
// begins with "GBAK: WARNING:".
bool IsGbakWarningLog(const QString& LogText);

// A reason for a run that failed without a log text of its own; '' when the
// run ended normally with status 0.
QString GbakRunFailureText(const TGbakRun& Run);

// Backs up the connection's DatabasePath + DBFileNev into Folder + BakName
// (log Folder + "Mentes.log"). Succeeds with status 0, an empty log and a
// non-empty backup file; otherwise false, the reason in the last-error
// record (at most 400 characters of the log and "..."), and the command line
// (no password is on it) appended to the log.
bool RunGbakBackup(const TKarbantartasAdatok& Job, const QString& Folder, const QString& DBFileNev,
                   const QString& BakName);

// The same backup written by gbak to its standard output and packed as it
// comes into Folder + PackedName: one zlib stream (level 9), exactly what
// the archive stores for a file, so the archive takes it as it is.
// OriginalSize gets the size of the backup itself. Succeeds as
// RunGbakBackup does (the backup's size counting for the file's); the
// packed file is removed on failure.
bool RunGbakBackupPacked(const TKarbantartasAdatok& Job, const QString& Folder, const QString& DBFileNev,
                         const QString& PackedName, qint64& OriginalSize);

// One gbak restore of Folder + BakName into the database name DatabaseName
// (as GbakDatabaseName gives it), creating the database, or with Replace
// replacing it (log Folder + "Visszatoltes.log", copied into the maintenance
// program's "Log/Visszatoltes_yymmdd_hhnnss.log"). Succeeds with status 0
// and a log that is empty or holds only warnings; otherwise false with at
// most 100 characters of the log and "..." as the last error.
bool RunGbakRestoreInto(const TKarbantartasAdatok& Job, const QString& Folder, const QString& BakName,
                        const QString& DatabaseName, bool Replace);

// Shared by the messages of the engines: "yyyy. mm. dd. hh:nn:ss".
QString BackupStampText(platform::TDateTime Value);

} // namespace maintenance
