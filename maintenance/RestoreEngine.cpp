/*
 * Restores companies of an installed program from a backup archive, replacing a live database only
 * after the backup has proved that it restores. RestoreCompanies copies the archive's volumes to a
 * work folder, takes the companies one by one through restoreCompany and logRestore, then relinks
 * archive codes, loads the common tables and stamps the program's INI. restoreCompany picks the
 * target file, lets RunGbakRestore build and check a side database and put it in place, and then
 * records the company in the system database. TRestoreRun carries the state from one company to
 * the next; failures travel as a false result plus the library's last error.
 */
#include "maintenance/RestoreEngine.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/CommonTypes.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupEngine.h"
#include "maintenance/CommonTables.h"
#include "maintenance/EventLog.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/GbakUnit.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/RestoreTargets.h"
#include "platform/Exceptions.h"
#include "platform/Firebird.h"
#include "platform/IniFile.h"
#include "platform/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace maintenance
{

using platform::FbDatabase;
using platform::FbStatement;
using platform::FbTransaction;

namespace
{

QByteArray fsName(const QString& path)
{
    return QFile::encodeName(path);
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone. A name that is
// taken in this sense also makes link() fail, which is what the callers need to know.
bool exists(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(fsName(path).constData(), &st) == 0;
}

// Takes the error number as an argument because errno may be changed by later library calls, such
// as those that build the message.
void recordErrno(const QString& what, int error)
{
    library::SetLastError(QStringLiteral("EOSError"),
                          what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)), error);
}

// Wraps a name for use in SQL and doubles the quotes inside it, so that A"B becomes "A""B".
// Without this, table names with lower case letters or spaces would not be found by Firebird.
QString quotedIdentifier(const QString& name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// Throws when the connection fails, so callers keep it inside a try block. The database name must
// already be in the form the server expects, as GbakDatabaseName gives it.
void openDatabase(FbDatabase& Db, const TKarbantartasAdatok& Job, const QString& DatabaseName)
{
    Db.SetDatabaseName(DatabaseName);
    Db.SetParams(FBConnectionParams(Job.Connection.UserInfo1, Job.Connection.UserInfo2, false));
    Db.Open();
}

// Drops a database that only this run made (a side file behind a server).
void dropQuietly(const TKarbantartasAdatok& Job, const QString& DatabaseName)
{
    // Firebird drops a database through an open attachment, hence the connection first. Exceptions
    // end here, because the side database may not exist at all after a failed restore and the
    // caller has its own result to return.
    try {
        FbDatabase db;
        openDatabase(db, Job, DatabaseName);
        db.DropDatabase();
    } catch (...) {
    }
}

} // namespace

// The side file must lie in the live file's folder: link() and rename() work only within one file
// system. For "a.fdb" the name is "a.fdb.ostrel-new".
QString RestoreSideFileName(const QString& DBFileName)
{
    return DBFileName + QStringLiteral(".ostrel-new");
}

QString RestoreOldCopyName(const QString& DBFileName)
{
    return DBFileName + QStringLiteral(".ostrel-old");
}

// Clears what a killed run left beside LiveFile. Killed between link and rename, the old copy is a
// second name of the live database; killed after the rename, it is the previous database and the
// new one is already live. In both cases the live name is whole and the old copy can go.
void CleanRestoreLeftovers(const QString& LiveFile)
{
    const QString side = RestoreSideFileName(LiveFile);
    const QString old = RestoreOldCopyName(LiveFile);
    // The swap keeps the live name whole at every moment; an old copy left
    // without a live name would only come from outside, and then it is the
    // database: give it its name back rather than lose it.
    if (!exists(LiveFile) && exists(old)) ::rename(fsName(old).constData(), fsName(LiveFile).constData());
    // A side file that still has this name was never renamed into place, so it is either
    // unfinished or a second name of a file already linked as live.
    QFile::remove(side);
    // Tested again because the rename above may have failed; the old copy is then the sole
    // database and must stay.
    if (exists(LiveFile)) QFile::remove(old);
}

namespace
{

// Kept as a function-local static, so it is constructed on first use and does not depend on the
// order in which globals are initialised.
std::function<bool(const TConnectionBlock&)>& swapFolderProbe()
{
    static std::function<bool(const TConnectionBlock&)> probe;
    return probe;
}

} // namespace

// An empty function brings back the real folder test in CanSwapRestoredFiles.
void SetSwapFolderProbe(std::function<bool(const TConnectionBlock&)> Probe)
{
    swapFolderProbe() = std::move(Probe);
}

// Decides which of the two ways RunGbakRestore takes. True means that this process can itself
// link, rename and delete in the database folder; a folder that exists only on the server's
// machine fails isDir() and gives false.
bool CanSwapRestoredFiles(const TConnectionBlock& Connection)
{
    if (swapFolderProbe()) return swapFolderProbe()(Connection);
    const QFileInfo folder(DatabaseFolder(Connection));
    return folder.isDir() && folder.isWritable();
}

// Proves a restored database by use: it must open, hold exactly one RDB$DATABASE row, and let the
// rows of every user table be counted. The counts are not compared with anything; the point is
// that the server has to walk through the records, so a damaged table raises an error. False
// leaves the reason in the last error.
bool CheckRestoredDatabase(const TKarbantartasAdatok& Job, const QString& DatabaseName)
{
    try {
        FbDatabase db;
        openDatabase(db, Job, DatabaseName);
        FbTransaction tr(&db);
        tr.SetParams(FBTransactionParams());
        tr.StartTransaction();
        FbStatement q(&db, &tr);
        q.SetSQL(QStringLiteral("Select Count(*) From RDB$DATABASE"));
        q.ExecQuery();
        if (q.Eof() || q.AsInt64(0) != 1)
            throw platform::Exception(QStringLiteral("Az RDB$DATABASE sora hiányzik."));
        q.Close();
        // Views also have a row in RDB$RELATIONS, and a null RDB$VIEW_BLR tells tables from them.
        // The system flag may be null for user tables, hence the Coalesce.
        q.SetSQL(QStringLiteral("Select Trim(RDB$RELATION_NAME) From RDB$RELATIONS "
                                "Where Coalesce(RDB$SYSTEM_FLAG, 0) = 0 And RDB$VIEW_BLR Is Null"));
        q.ExecQuery();
        // The names are gathered first so that the catalogue query is closed before the counting
        // statements run in the same transaction.
        QStringList tables;
        for (; !q.Eof(); q.Next())
            tables << q.AsString(0);
        q.Close();
        for (const QString& t : tables) {
            FbStatement c(&db, &tr);
            c.SetSQL(QStringLiteral("Select Count(*) From ") + quotedIdentifier(t));
            c.ExecQuery();
            c.Close();
        }
        tr.Commit();
        db.Close();
        return true;
    } catch (...) {
        // The exception has to be saved before the next call, which puts its prefix in front of
        // the message saved here.
        library::SaveLastErrorEx();
        library::SetLastErrorMessage(QStringLiteral("A visszatöltött adatbázis hibás: ") +
                                     library::LastErrorMessage());
        return false;
    }
}

// True also when the question could not be answered: a database that does not open or cannot be
// queried is treated as in use, so the caller leaves it alone. The last error then says which case
// it was.
bool DatabaseInUse(const TKarbantartasAdatok& Job, const QString& DatabaseName)
{
    try {
        FbDatabase db;
        openDatabase(db, Job, DatabaseName);
        FbTransaction tr(&db);
        tr.SetParams(FBTransactionParams());
        tr.StartTransaction();
        FbStatement q(&db, &tr);
        // This check is itself an attachment, so Current_Connection is left out; otherwise the
        // count would be at least 1. Firebird's own background attachments are left out by the
        // system flag.
        q.SetSQL(QStringLiteral(
            "Select Count(*) From MON$ATTACHMENTS Where MON$ATTACHMENT_ID <> Current_Connection "
            "And Coalesce(MON$SYSTEM_FLAG, 0) = 0"));
        q.ExecQuery();
        const qint64 others = q.Eof() ? 0 : q.AsInt64(0);
        q.Close();
        tr.Commit();
        db.Close();
        if (others > 0) {
            library::SetLastError(
                QStringLiteral("EDatabaseError"),
                QStringLiteral("az adatbázishoz %1 másik kapcsolat csatlakozik").arg(others));
            return true;
        }
        return false;
    } catch (...) {
        library::SaveLastErrorEx();
        return true;
    }
}

// Puts the content of BakName in the place of DBFileName. With a reachable folder it restores to a
// side file, checks it and swaps it in by file operations; otherwise the server does the work in
// steps. OldCopy is filled only when a live file was swapped out, and the caller then owes a call
// of FinishRestoredDatabase. With CreateNew no existing file is replaced on the swap path.
bool RunGbakRestore(const TKarbantartasAdatok& Job, const QString& Folder, const QString& BakName,
                    const QString& DBFileName, bool CreateNew, QString& OldCopy)
{
    OldCopy.clear();
    const TConnectionBlock& c = Job.Connection;
    const QString liveName = GbakDatabaseName(c, DBFileName);
    const QString sideName = GbakDatabaseName(c, RestoreSideFileName(DBFileName));

    if (!CanSwapRestoredFiles(c)) {
        // Behind a server whose folder this process cannot reach: prove that
        // the backup restores, make sure nobody uses the live database, keep
        // a safety backup of it, and only then let the server replace it.
        if (!RunGbakRestoreInto(Job, Folder, BakName, sideName, true)) {
            dropQuietly(Job, sideName);
            return false;
        }
        // The result is kept in a variable because the trial database is dropped whether or not it
        // passed.
        const bool sideOk = CheckRestoredDatabase(Job, sideName);
        dropQuietly(Job, sideName);
        if (!sideOk) return false;
        if (CreateNew)
            return RunGbakRestoreInto(Job, Folder, BakName, liveName, false) &&
                   CheckRestoredDatabase(Job, liveName);
        if (DatabaseInUse(Job, liveName)) return false;
        // "ceg1.bak" gives "biztonsagi_ceg1.bak" in the same folder, so the safety backup does not
        // overwrite the backup being restored.
        const QString safety = QStringLiteral("biztonsagi_") + BakName;
        if (!RunGbakBackup(Job, Folder, DBFileName, safety)) return false;
        if (RunGbakRestoreInto(Job, Folder, BakName, liveName, true) && CheckRestoredDatabase(Job, liveName))
            return true;
        // Saved first, since the gbak run that puts the safety backup back may record an error of
        // its own, and the user should read why the restore failed.
        const QString reason = library::LastErrorMessage();
        RunGbakRestoreInto(Job, Folder, safety, liveName, true);
        library::SetLastError(QStringLiteral("EGbakError"), reason);
        return false;
    }

    const QString live = DatabaseFolder(c) + DBFileName;
    const QString side = DatabaseFolder(c) + RestoreSideFileName(DBFileName);
    const QString old = DatabaseFolder(c) + RestoreOldCopyName(DBFileName);
    // Must come before the exists() test below: the cleaning may give an old copy its live name
    // back, and the run then replaces a database instead of creating one.
    CleanRestoreLeftovers(live);
    const bool replacing = exists(live);
    if (CreateNew && replacing) {
        library::SetLastError(QStringLiteral("EOSError"),
                              QStringLiteral("Az új adatbázis fájlja már létezik: %1").arg(live), EEXIST);
        return false;
    }
    // sideName is the server's name for the file and side is this process's path to it. The live
    // database is untouched up to this point, so removing the side file undoes everything.
    if (!RunGbakRestoreInto(Job, Folder, BakName, sideName, false) || !CheckRestoredDatabase(Job, sideName)) {
        QFile::remove(side);
        return false;
    }
    // Reached for a new database and also for a known company whose file has gone missing. OldCopy
    // stays empty in both cases.
    if (!replacing) {
        // link() never replaces: a file that appeared meanwhile is kept.
        if (::link(fsName(side).constData(), fsName(live).constData()) != 0) {
            recordErrno(QStringLiteral("Az adatbázis nem helyezhető a helyére (%1)").arg(live), errno);
            QFile::remove(side);
            return false;
        }
        // After link() the file has two names; removing this one leaves the database under its
        // live name.
        QFile::remove(side);
        platform::SyncFolderOf(live);
        return true;
    }
    // Asked after the long restore and right before the swap, so that the answer is as fresh as
    // possible. A connection that stayed open would go on writing to the replaced file, and its
    // changes would vanish with the old copy.
    if (DatabaseInUse(Job, liveName)) {
        QFile::remove(side);
        return false;
    }
    struct stat liveStat
    {
    };
    // The rename brings the side file's own mode along, so the live file's is copied first. The
    // mask 07777 keeps the permission bits and drops the file type: 0100660 becomes 0660.
    if (::stat(fsName(live).constData(), &liveStat) == 0)
        ::chmod(fsName(side).constData(), liveStat.st_mode & 07777);
    // A second name for the live database, not a copy of its content, so it needs no space for
    // another database. The live name stays in place meanwhile; moving it away instead would leave
    // a moment without a database.
    if (::link(fsName(live).constData(), fsName(old).constData()) != 0) {
        recordErrno(QStringLiteral("A régi adatbázis nem őrizhető meg (%1)").arg(old), errno);
        QFile::remove(side);
        return false;
    }
    // rename() replaces the target in one step: whoever opens the live name finds either the old
    // database or the new one. When it fails the live name still holds the old one, so both extra
    // names can be removed.
    if (::rename(fsName(side).constData(), fsName(live).constData()) != 0) {
        recordErrno(QStringLiteral("Az adatbázis nem cserélhető (%1)").arg(live), errno);
        QFile::remove(old);
        QFile::remove(side);
        return false;
    }
    platform::SyncFolderOf(live);
    // Set only once the swap has succeeded; on the failing paths above, the caller gets an empty
    // name and has nothing to clean up.
    OldCopy = old;
    return true;
}

// Ends the time in which the previous database still exists. An empty OldCopy, as after a new
// company or a restore done by the server, needs nothing.
void FinishRestoredDatabase(const TKarbantartasAdatok& Job, const QString& OldCopy)
{
    Q_UNUSED(Job);
    if (!OldCopy.isEmpty()) QFile::remove(OldCopy);
}

namespace
{

// Reset at the start of RestoreCompanies and set only at the end of a successful run, so it always
// speaks of the latest run. It is shared by the whole process.
bool g_lastRestoreDidNothing = false;

// The job's own connection takes the place of the one stored in the program's configuration; the
// rest of the configuration stays.
TProgramKonfiguracio configOf(const TKarbantartasAdatok& Job)
{
    TProgramKonfiguracio config = Job.ProgramKonfiguracio;
    config.Connection = Job.Connection;
    return config;
}

// Connection settings for one database file in the job's database folder. Path and file name are
// replaced in a copy, so the job keeps its own.
TFBConnectionSettings settingsFor(const TKarbantartasAdatok& Job, const QString& DBFileName)
{
    TProgramKonfiguracio config = configOf(Job);
    config.Connection.DatabasePath = DatabaseFolder(Job.Connection);
    config.Connection.DatabaseFile = DBFileName;
    TFBConnectionSettings s;
    ConnectionBlockToSettings(config, s);
    return s;
}

QString systemDatabaseFile(const TKarbantartasAdatok& Job)
{
    return library::ProgramKindInfo(Job.Program.ProgramKod).SystemDatabase;
}

// Asks Text unless the run is silent; silent runs take the safe answer.
bool askToGoOn(const TKarbantartasAdatok& Job, const QString& Text, bool SilentAnswer, quint32 Flags = 0)
{
    if (Job.KarbantartasInfo.Silent) return SilentAnswer;
    // A reply other than 6 counts as a refusal.
    return library::AskQuestion(Text, Flags, library::CaptionQuestion) == 6;
}

// What one run carries from company to company. Job and Archive are references, so both must
// outlive it.
struct TRestoreRun
{
    TKarbantartasAdatok& Job;
    QString Folder;
    TAdvancedMediaStream& Archive;
    // 0 when nothing is to be recorded, -1 once a new year had to be given a new file code, and
    // then the new company's code if the job has a single target. Only a positive value reaches
    // the INI.
    qint32 LastCompany = 0;
    // Targets as they ended up, with their final code and file name, in the order of restoring.
    // The log takes the last one, the relinking takes them all.
    QList<TKarbantartasCegInfo> Restored;
};

// Repairs the archive links of an existing company that another company
// overwrote; a failure is rolled back and left alone.
void relinkOverwrittenCompany(const TKarbantartasAdatok& Job, const TKarbantartasCegInfo& T)
{
    FbDatabase db;
    FbTransaction tr(&db);
    try {
        db.SetDatabaseName(GbakDatabaseName(Job.Connection, systemDatabaseFile(Job)));
        SetProgramDatabaseParams(db, Job.Connection.UserInfo1, Job.Connection.UserInfo2);
        db.Open();
        tr.SetParams(FBTransactionParams());
        tr.StartTransaction();
        FbStatement q(&db, &tr);
        // T still holds the company as it was before the overwrite. Without an archive code of its
        // own it was the one others pointed to, so these need a new head: the latest year, and on
        // a tie the lowest code. If 5 (2021) and 7 (2022) pointed to 3, both get 7, and 7 thus
        // points to itself.
        if (T.ArchivKod < 1) {
            q.SetSQL(
                QStringLiteral("Select First 1 KOD From CEGEK Where ARCHIVKOD = :K Order By EV Desc, KOD"));
            q.ParamByName(QStringLiteral("K")).SetAsInteger(T.Kod);
            q.ExecQuery();
            const bool found = !q.Eof();
            const qint64 newKod = found ? q.AsInt64(0) : 0;
            q.Close();
            if (found) {
                FbStatement u(&db, &tr);
                u.SetSQL(QStringLiteral("Update CEGEK Set ARCHIVKOD = :N Where ARCHIVKOD = :K"));
                u.ParamByName(QStringLiteral("N")).SetAsInt64(newKod);
                u.ParamByName(QStringLiteral("K")).SetAsInteger(T.Kod);
                u.ExecQuery();
            }
        } else {
            // The company pointed to another one, to which its new content does not belong. It is
            // made to point to itself: company 3 gets ARCHIVKOD 3.
            q.SetSQL(QStringLiteral("Update CEGEK Set ARCHIVKOD = :K Where KOD = :K2"));
            q.ParamByName(QStringLiteral("K")).SetAsInteger(T.Kod);
            q.ParamByName(QStringLiteral("K2")).SetAsInteger(T.Kod);
            q.ExecQuery();
        }
        tr.Commit();
        db.Close();
    } catch (...) {
        try {
            // The rollback can throw as well, for instance on a lost connection; that is swallowed
            // too, as the restored company itself is already in place.
            if (tr.InTransaction()) tr.Rollback();
        } catch (...) {
        }
    }
}

void rebuildIndexes(const TKarbantartasAdatok& Job, const QString& DBFileName, const TKarbantartasCegInfo& S)
{
    if (!Job.KarbantartasInfo.Silent)
        library::ShowProgress(QStringLiteral("Adatok újraszervezése: <CR><LF>") + CompanyDisplayText(S),
                              QStringLiteral("Visszatöltés"), false, true);
    FbDatabase db;
    try {
        db.SetDatabaseName(GbakDatabaseName(Job.Connection, DBFileName));
        SetProgramDatabaseParams(db, Job.Connection.UserInfo1, Job.Connection.UserInfo2);
        db.Open();
    } catch (...) {
        return; // the step is left out when the database does not connect
    }
    // Firebird builds an index anew when it is made active again, so switching the indexes off and
    // on reorganises them. Keep the order: activating must come last.
    DeactivateIndexes(db);
    ActivateIndexes(db);
    try {
        db.Close();
    } catch (...) {
    }
}

// One company; false stops the run. Skipped is set for a company the run
// goes on without.
bool restoreCompany(TRestoreRun& Run, int N, TKarbantartasCegInfo T, const TKarbantartasCegInfo& S,
                    bool& Skipped)
{
    // T is a private copy: the code, file code and file name found below reach the rest of the run
    // only through Run.Restored.
    TKarbantartasAdatok& Job = Run.Job;
    Skipped = false;
    // N is the company's position in the job counted from 1, not its code: the first one is in
    // "ceg1.bak".
    const QString bak = QStringLiteral("ceg%1.bak").arg(N);
    const int index = Run.Archive.FindEntry(3, bak, QStringLiteral(".bak"), 5);
    bool extracted = false;
    if (index >= 0) {
        try {
            Run.Archive.ExtractToFile(Run.Folder + bak, index);
            extracted = Run.Archive.AMSErrorCode() == 0;
        } catch (...) {
            extracted = false;
        }
    }
    if (!extracted) {
        // With no entry found, the archive has no error code for this file, so amsErrIndex is
        // shown in its place.
        const QString text = QStringLiteral("A következő cég betöltése során hiba (%1) történt: ")
                                 .arg(index < 0 ? amsErrIndex : Run.Archive.AMSErrorCode()) +
                             S.Cegnev;
        library::SetLastError(QStringLiteral("EAMSError"), text);
        // Going on gives Skipped and the result true together; refusing gives both false, which
        // stops the run. A silent run therefore stops here.
        Skipped = askToGoOn(Job, text + QStringLiteral("<CR><LF>Folytatja a visszatöltést?"), false);
        return Skipped;
    }

    QString file;
    qint32 fileCode = 0;
    const QString pattern = library::ProgramKindInfo(Job.Program.ProgramKod).CompanyDatabase;
    const TFBConnectionSettings systemSettings = settingsFor(Job, systemDatabaseFile(Job));
    // Three kinds of target: a positive Kod overwrites that company in its own file, otherwise a
    // year below 1 means a new company, and a year from 1 up a new year of a company.
    if (T.Kod > 0) {
        file = T.DBFileNev;
        fileCode = T.FileKod;
    } else if (T.Ev < 1) {
        FbDatabase db;
        TTalvexFBProgramOldCeg sys(&db, nullptr, configOf(Job), Job.Program.ProgramKod);
        // Both a failed connection (-1) and a code below 1 from NextFileCode end in the error
        // branch below.
        fileCode = sys.Connect(systemSettings, false) ? sys.NextFileCode(false) : -1;
        sys.Disconnect();
        if (fileCode < 1) {
            const QString text =
                QStringLiteral("Az új cég létrehozása során hiba történt: ") + library::LastErrorMessage();
            library::SetLastErrorMessage(text);
            if (!Job.KarbantartasInfo.Silent) library::ShowWarningMessage(text);
            return false;
        }
        file = QString(pattern).replace(QStringLiteral("%s"), QString::number(fileCode));
    } else {
        FbDatabase db;
        TFBConnectionSettings settings = systemSettings;
        TTalvexFBProgramOldRendszer sys(&db, nullptr, configOf(Job), Job.Program.ProgramKod);
        bool ok = sys.Connect(settings, false, false);
        if (ok && T.Kod < 0) {
            // A negative Kod carries a position in AdatbazisCegek, shifted by 10: -10 is position
            // 0 and -12 is position 2. A value such as -5 gives -5, falls outside the list and
            // yields file code 0, so a new code is taken below.
            const int pos = -(T.Kod + 10);
            fileCode = pos >= 0 && pos < Job.AdatbazisCegekSzama()
                           ? sys.GetCompanyFileCode(Job.AdatbazisCegek[pos].Kod)
                           : 0;
        }
        if (ok && fileCode < 1) {
            fileCode = sys.NextFileCode(false);
            // Marks that a new file is being made; the real company code is known only after
            // AddCompany.
            Run.LastCompany = -1;
        }
        sys.Disconnect();
        if (!ok || fileCode < 1) {
            const QString text =
                QStringLiteral("Az új év létrehozása során hiba történt: ") + library::LastErrorMessage();
            library::SetLastErrorMessage(text);
            if (!Job.KarbantartasInfo.Silent) library::ShowWarningMessage(text);
            return false;
        }
        T.FileKod = fileCode;
        file = QString(pattern).replace(QStringLiteral("%s"), QString::number(fileCode));
    }

    if (!Job.KarbantartasInfo.Silent)
        library::ShowProgress(QStringLiteral("Cég visszatöltése: <CR><LF>") + CompanyDisplayText(S),
                              QStringLiteral("Visszatöltés"), false, true);
    QString oldCopy;
    // T.Kod below 1 means there is no company row to overwrite, so the restore is told to create
    // the database.
    if (!RunGbakRestore(Job, Run.Folder, bak, file, T.Kod < 1, oldCopy)) {
        const QString text =
            QStringLiteral("A következő cég visszatöltése során hiba (") + library::LastErrorMessage() +
            QStringLiteral(" - lehetséges hogy az adatbázis használatban van) történt: ") + S.Cegnev;
        library::SetLastErrorMessage(text);
        Skipped = askToGoOn(Job, text + QStringLiteral("<CR><LF>Folytatja a visszatöltést?"), false);
        return Skipped;
    }

    {
        FbDatabase db;
        TTalvexFBProgramOldCeg sys(&db, nullptr, configOf(Job), Job.Program.ProgramKod);
        if (sys.Connect(systemSettings, false)) {
            if (T.Kod > 0) {
                // The saved company's data go over the row of the overwritten one, which keeps its
                // code. A saved year of 0 is passed as -1, while 2023 stays 2023.
                sys.UpdateCompany(T.Kod, S.Cegnev, S.Adoszam, S.EUAdoszam, S.Ev == 0 ? -1 : S.Ev);
                sys.Disconnect();
                // Links are repaired only when another company took the place. Names are compared
                // without regard to case, so "Alfa" and "ALFA" with the same tax number are the
                // same company.
                if (!(T.Adoszam == S.Adoszam && T.Cegnev.toUpper() == S.Cegnev.toUpper()))
                    relinkOverwrittenCompany(Job, T);
            } else {
                // From here T.Kod is the code of the new row. The steps below and the log rely on
                // it, and a value below 1 means that the row was not made and the run stops.
                T.Kod = sys.AddCompany(S.Cegnev, S.Adoszam, S.EUAdoszam, file, QString(), S.Ev, fileCode);
                sys.Disconnect();
                if (T.Kod < 1) {
                    library::SetLastErrorMessage(QStringLiteral("A cég nem vehető fel a cégek közé: ") +
                                                 library::LastErrorMessage());
                    FinishRestoredDatabase(Job, oldCopy);
                    return false;
                }
                if (T.Ev >= 1) {
                    if (T.ArchivKod > 0) {
                        FbDatabase rdb;
                        TFBConnectionSettings settings = systemSettings;
                        TTalvexFBProgramOldRendszer r(&rdb, nullptr, configOf(Job), Job.Program.ProgramKod);
                        if (r.Connect(settings, false, false))
                            r.UpdateCompanyYearArchive(T.Kod, T.Ev, T.ArchivKod);
                        r.Disconnect();
                    }
                    // With several targets there is no single company to record as the last one,
                    // so the mark stays at -1 and nothing is written to the INI.
                    if (Run.LastCompany == -1 && Job.CelCegekSzama() == 1) Run.LastCompany = T.Kod;
                }
            }
        }
    }
    T.DBFileNev = file;
    rebuildIndexes(Job, file, S);
    FinishRestoredDatabase(Job, oldCopy);
    // Must be done before every successful return without Skipped: RestoreCompanies reads
    // Restored.last() for the log right after it.
    Run.Restored << T;
    return true;
}

// Writes one event in which S is the company as saved and the CEL_ fields describe the target. A
// system database that does not open is recorded as the last error, but the restore does not fail
// for it.
void logRestore(const TKarbantartasAdatok& Job, const TKarbantartasCegInfo& S, const TKarbantartasCegInfo& T)
{
    FbDatabase sys;
    try {
        sys.SetDatabaseName(GbakDatabaseName(Job.Connection, systemDatabaseFile(Job)));
        SetProgramDatabaseParams(sys, Job.Connection.UserInfo1, Job.Connection.UserInfo2);
        sys.Open();
    } catch (...) {
        library::SaveLastErrorEx();
        return;
    }
    const platform::TDateTime made = Job.MentettKarbantartasInfo.Idopont;
    QString text = QStringLiteral("KOD=") + QString::number(S.Kod) + QStringLiteral("; CEGNEV=") +
                   QuotedText(S.Cegnev) + QStringLiteral("; ADOSZAM=") + QuotedText(S.Adoszam) +
                   QStringLiteral("; CEL_KOD=") + QString::number(T.Kod) + QStringLiteral("; CEL_CEGNEV=") +
                   QuotedText(T.Cegnev) + QStringLiteral("; CEL_ADOSZAM=") + QuotedText(T.Adoszam) +
                   QStringLiteral("; MENTESKESZITESIDOPONT=") +
                   QuotedText(made == 0 ? QString() : BackupStampText(made)) +
                   QStringLiteral("; KARBANTARTOFILEVERSION=") +
                   QuotedText(Job.Karbantarto.FileVersionString);
    {
        // The block ends the log object's life before the database under it is closed.
        TTalvexEventDatabaseLog log(&sys, Job.Program.ProgramKod, true, 0, library::GetUserNameText(), 0);
        if (UsesSimpleLogLayout(Job.Program.ProgramKod)) {
            log.SetSimpleLayout(true);
            text.prepend(QStringLiteral("Visszatöltés: "));
        }
        log.LogEvent(5, QStringLiteral("Visszatöltés"), text, QString(), 0, 0, 1);
    }
    try {
        sys.Close();
    } catch (...) {
    }
}

// Copies the archive's volumes into the work folder; false ends the run.
bool copyVolumes(const TKarbantartasAdatok& Job, const QString& Folder)
{
    const TKarbantartasInfo& k = Job.KarbantartasInfo;
    // A count below 1 is taken as an archive of a single volume.
    const int volumes = k.KotetekSzama < 1 ? 1 : k.KotetekSzama;
    for (int v = 1; v <= volumes; ++v) {
        // The first volume has the archive's own name and the later ones are numbered from 1, so
        // volume 2 is asked for with index 1.
        const QString source = v == 1 ? k.FileName : TAdvancedMediaStream::volumeFileName(k.FileName, v - 1);
        // Looks again after each "go on", which gives the user time to supply the missing volume.
        // A silent run gets false at once and ends.
        while (!QFileInfo(source).isFile()) {
            const QString text = QStringLiteral("A mentés %1. része hiányzik a következő útvonalról: %2/")
                                     .arg(v)
                                     .arg(QFileInfo(k.FileName).absolutePath());
            library::SetLastError(QStringLiteral("EFileNotFound"), text);
            if (!askToGoOn(Job, text + QStringLiteral("<CR><LF>Folytatja a mentést?"), false)) return false;
        }
        // Repeats the copy of the same volume until it succeeds or the user gives up; the break
        // leaves this inner loop and moves to the next volume.
        for (;;) {
            if (!k.Silent)
                library::ShowProgress(QStringLiteral("Mentés másolása folyamatban..."),
                                      QStringLiteral("Mentés"), false, false);
            if (library::CopyFileWithProgress(source, Folder + QFileInfo(source).fileName(), true,
                                              [](QIODevice*) { library::ProgressProcessMessages(); }))
                break;
            if (!askToGoOn(Job,
                           QStringLiteral("A mentés másolása során hiba történt (") +
                               library::LastErrorMessage() + QStringLiteral(").<CR><LF>Kívánja folytatni?"),
                           false))
                return false;
        }
    }
    return true;
}

} // namespace

// Lets a caller tell a successful run that loaded nothing, for example after the user declined the
// only company, from one that restored something.
bool LastRestoreDidNothing()
{
    return g_lastRestoreDidNothing;
}

// Recomputes the archive links over the whole CEGEK table once the restored companies are in it.
// ComputeArchiveRelinks returns a map from company code to new archive code, written in one
// transaction, so either all links change or none. Unlike relinkOverwrittenCompany it passes
// errors on, and RestoreCompanies then reports a failed run.
void RelinkArchiveCodes(const TKarbantartasAdatok& Job, const QList<TKarbantartasCegInfo>& Targets)
{
    FbDatabase db;
    db.SetDatabaseName(GbakDatabaseName(Job.Connection, systemDatabaseFile(Job)));
    SetProgramDatabaseParams(db, Job.Connection.UserInfo1, Job.Connection.UserInfo2);
    db.Open();
    FbTransaction tr(&db);
    tr.SetParams(FBTransactionParams());
    tr.StartTransaction();
    try {
        FbStatement q(&db, &tr);
        q.SetSQL(QStringLiteral("Select KOD, CEGNEV, ADOSZAM, EV, ARCHIVKOD From CEGEK Order By KOD"));
        q.ExecQuery();
        QList<TCegekLinkRow> rows;
        for (; !q.Eof(); q.Next())
            rows << TCegekLinkRow{static_cast<qint32>(q.AsInt64(0)), q.IsNull(1) ? QString() : q.AsString(1),
                                  q.IsNull(2) ? QString() : q.AsString(2), static_cast<qint32>(q.AsInt64(3)),
                                  static_cast<qint32>(q.AsInt64(4))};
        q.Close();
        const QMap<qint32, qint32> links = ComputeArchiveRelinks(rows, Targets);
        FbStatement u(&db, &tr);
        u.SetSQL(QStringLiteral("Update CEGEK Set ARCHIVKOD=:ParamArchivKod Where KOD=:ParamKod"));
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            u.ParamByName(QStringLiteral("ParamArchivKod")).SetAsInteger(it.value());
            u.ParamByName(QStringLiteral("ParamKod")).SetAsInteger(it.key());
            u.ExecQuery();
        }
        tr.Commit();
        db.Close();
    } catch (...) {
        if (tr.InTransaction()) tr.Rollback();
        throw;
    }
}

// Runs the whole restore and returns true only when no company stopped it and no common table
// failed. Companies restored before a stop stay restored; there is no undo across companies. The
// result starts as false, so a cancelled copy or a stopped loop needs no handling of its own.
bool RestoreCompanies(TKarbantartasAdatok& Job)
{
    g_lastRestoreDidNothing = false;
    TKarbantartasInfo& k = Job.KarbantartasInfo;
    const bool silent = k.Silent;
    if (!QFileInfo(k.GBakPath).isFile()) {
        library::SetLastError(
            QStringLiteral("EFileNotFound"),
            QStringLiteral("Egy, a művelethez szükséges fájl hiányzik (%1)!").arg(k.GBakPath));
        if (!silent) library::ShowWarningMessage(library::LastErrorMessage());
        return false;
    }
    const QString w = CreateEngineWorkFolder();
    if (w.isEmpty()) return false;
    bool result = false;
    int tablesLoaded = 0;
    bool tableFailed = false;
    try {
        if (copyVolumes(Job, w)) {
            TAdvancedMediaStream ams;
            // Opens the copy in the work folder, not the original; the further volumes were copied
            // beside it under their own names.
            ams.SetFileName(w + QFileInfo(k.FileName).fileName());
            ams.SetOpenMode(QIODevice::ReadOnly);
            ams.Open();
            if (!ams.Active() || ams.AMSErrorCode() != 0)
                throw platform::Exception(QStringLiteral("A mentés nem nyitható meg (%1): %2")
                                              .arg(ams.AMSErrorCode())
                                              .arg(ams.errorMessage()));
            if (!silent)
                library::ShowProgress(QStringLiteral("Cégek visszatöltése folyamatban..."),
                                      QStringLiteral("Visszatöltés"), false, true);
            TRestoreRun run{Job, w, ams, 0, {}};
            bool stopped = false;
            for (int i = 0; i < Job.CelCegekSzama() && !stopped; ++i) {
                const TKarbantartasCegInfo& t = Job.CelCegek[i];
                // Targets and saved companies belong together by position, so a target without a
                // saved partner is passed over. Unselected ones still count for the position: if
                // only the third is chosen, it is read from "ceg3.bak".
                if (!t.Kijelolt || i >= Job.CegekSzama()) continue;
                const TKarbantartasCegInfo& sc = Job.Cegek[i];
                // Asked only when a single existing company is about to be overwritten by one with
                // another name or tax number. A silent run takes "no" and leaves the company out,
                // which is not an error.
                if (Job.CelCegekSzama() == 1 && t.Kod > 0 &&
                    !(t.Adoszam == sc.Adoszam && t.Cegnev.toUpper() == sc.Cegnev.toUpper()) &&
                    !askToGoOn(Job,
                               QStringLiteral(
                                   "A visszatöltendő cég neve vagy adószáma nem egyezik meg az aktuális cég "
                                   "nevével vagy adószámával!\r\nKívánja mégis visszatölteni?"),
                               false, 256))
                    continue;
                bool skipped = false;
                if (!restoreCompany(run, i + 1, t, sc, skipped)) {
                    stopped = true;
                    break;
                }
                if (!skipped) logRestore(Job, sc, run.Restored.last());
            }
            // After a stop neither the links nor the common tables are touched, and the INI is not
            // stamped.
            if (!stopped) {
                RelinkArchiveCodes(Job, run.Restored);
                if (!Job.KozosAdatok.isEmpty()) {
                    if (!silent)
                        library::ShowProgress(QStringLiteral("Közös adatok visszatöltése folyamatban..."),
                                              QStringLiteral("Visszatöltés"), false, true);
                    FbDatabase sys;
                    sys.SetDatabaseName(GbakDatabaseName(Job.Connection, systemDatabaseFile(Job)));
                    SetProgramDatabaseParams(sys, Job.Connection.UserInfo1, Job.Connection.UserInfo2);
                    for (const TKozosDBAdatok& t : Job.KozosAdatok) {
                        if (!t.Visszatoltendo) continue;
                        if (RestoreCommonTable(ams, sys, t.FileName, t.TableName, Job.Program.ProgramKod)) {
                            ++tablesLoaded;
                            continue;
                        }
                        // The loop goes on with the remaining tables; the flag makes the run count
                        // as failed at the end.
                        tableFailed = true;
                        const QString text = QStringLiteral("A(z) ") + QuotedText(t.Megnevezes) +
                                             QStringLiteral(" visszatöltése során hiba történt (") +
                                             library::LastErrorMessage() + u')';
                        library::SetLastErrorMessage(text);
                        if (!silent) library::ShowWarningMessage(text);
                    }
                    if (sys.Connected()) sys.Close();
                }
                // A table that did not load is a failed run, even though the others were loaded.
                result = !tableFailed;
                // result is part of the condition so that a run with a failed table is not
                // reported as one that had nothing to do.
                g_lastRestoreDidNothing = result && run.Restored.isEmpty() && tablesLoaded == 0;
                if (result) {
                    const QString ini = StampedProgramIni(Job);
                    if (!ini.isEmpty() && QFileInfo(ini).isFile()) {
                        platform::TIniFile f(ini);
                        f.WriteString(QStringLiteral("Program"), QStringLiteral("UtolsoVisszatoltes"),
                                      BackupStampText(platform::Now()));
                        f.WriteString(QStringLiteral("Program"), QStringLiteral("SajatVisszatoltesiUtvonal"),
                                      QFileInfo(k.FileName).absolutePath() + u'/');
                        if (run.LastCompany > 0)
                            f.WriteString(QStringLiteral("Program"), QStringLiteral("UtolsoCeg"),
                                          QString::number(run.LastCompany));
                        f.UpdateFile();
                    }
                }
            }
            ams.Close();
        }
    } catch (...) {
        library::SaveLastErrorEx();
        if (!silent)
            library::ShowErrorMessage(QStringLiteral("A visszatöltés során hiba történt (") +
                                      library::LastErrorMessage() + QStringLiteral("). ") +
                                      kRestartAdvice);
        result = false;
    }
    // Reached after success, a stop and an exception alike, so the copied volumes and extracted
    // backups do not stay behind.
    RemoveEngineWorkFolder(w);
    if (!silent) {
        library::CloseProgress();
        if (result) library::ShowInfoMessage(QStringLiteral("A visszatöltés sikeresen befejeződött."));
    }
    return result;
}

// Has to run before a backup or restore job is dispatched, as it ties the two job kinds to their
// engines.
void RegisterBackupRestoreEngines()
{
    SetMaintenanceEngine(kmBackup, BackupCompanies);
    SetMaintenanceEngine(kmRestore, RestoreCompanies);
}

} // namespace maintenance
