#pragma once

// The restore engine (operation 2 of the job record): brings a backup
// archive into a private work folder, restores each chosen company with
// gbak over an existing company, as a new company or as a new business
// year, records and relinks the companies in CEGEK, rebuilds the indexes,
// and loads the chosen common tables back.
//
// A restore never writes over the live database: gbak creates the new
// database beside it, the new one is attached and checked, the live one
// must not be in use, and then the new file takes the live name by a
// rename (the old one keeps a second name until the company's step is
// done), so the live name always names a whole database.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QList>
#include <QString>

#include <functional>

namespace library
{
class TVirtualTable;
}

namespace maintenance
{

class TAdvancedMediaStream;

// The whole restore of the job: the archive FileName (its KotetekSzama
// volumes), the archive's companies Cegek with their targets CelCegek (those
// with Kijelolt are restored), the common tables KozosAdatok (those with
// Visszatoltendo are loaded). With Silent nothing is asked: a company whose
// name or tax number differs from its only target is skipped, a failed
// company stops the run.
bool RestoreCompanies(TKarbantartasAdatok& Job);

// True after a successful RestoreCompanies that restored no company and
// loaded no table.
bool LastRestoreDidNothing();

// Repairs ARCHIVKOD in CEGEK of the system database for the restored
// targets (with their final codes). Raises on a database error.
void RelinkArchiveCodes(const TKarbantartasAdatok& Job, const QList<TKarbantartasCegInfo>& Targets);

// Names beside a company database during its restore.
QString RestoreSideFileName(const QString& DBFileName); // the new database being checked
QString RestoreOldCopyName(const QString& DBFileName);  // the live database's second name

// Removes what an interrupted restore left beside the database file
// LiveFile (a full path): the unfinished new database and the old copy's
// second name, once the live name holds a database. Run before every
// restore of that file.
void CleanRestoreLeftovers(const QString& LiveFile);

// Attaches the database (a name as gbak gets it) with the job's
// credentials and checks that it is whole: its metadata reads, RDB$DATABASE
// has its row, and every user table can be counted. False with the reason
// as the last error.
bool CheckRestoredDatabase(const TKarbantartasAdatok& Job, const QString& DatabaseName);

// True when another attachment than ours holds the database, or when it
// cannot be attached at all (an embedded attachment of another process
// holds the file); the reason is the last error.
bool DatabaseInUse(const TKarbantartasAdatok& Job, const QString& DatabaseName);

// One company's restore from Folder + BakName into the connection's
// DatabasePath + DBFileName, creating it when CreateNew (an existing file of
// that name is never overwritten then). On success OldCopy is the old
// database's second name (or ''), to be removed with
// FinishRestoredDatabase after the company's step.
bool RunGbakRestore(const TKarbantartasAdatok& Job, const QString& Folder, const QString& BakName,
                    const QString& DBFileName, bool CreateNew, QString& OldCopy);
void FinishRestoredDatabase(const TKarbantartasAdatok& Job, const QString& OldCopy);

// Whether restores into the connection's database folder swap files here
// (the folder is reachable and writable by this process); otherwise the
// server restores the live name itself after a safety backup.
bool CanSwapRestoredFiles(const TConnectionBlock& Connection);
// Answers CanSwapRestoredFiles instead of the folder check; an empty
// function gives the check back. Tests stand for a server whose folder this
// process cannot reach with it.
void SetSwapFolderProbe(std::function<bool(const TConnectionBlock&)> Probe);

} // namespace maintenance
