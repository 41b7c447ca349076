#include "maintenance/RestoreEngine.h"

#include "library/GeneralCommon.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/GbakUnit.h"
#include "platform/Exceptions.h"
#include "platform/Firebird.h"
#include "platform/SafeSave.h"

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

bool exists(const QString& path)
{
    struct stat st{};
    return ::lstat(fsName(path).constData(), &st) == 0;
}

void recordErrno(const QString& what, int error)
{
    library::SetLastError(QStringLiteral("EOSError"),
                          what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)), error);
}

QString quotedIdentifier(const QString& name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

void openDatabase(FbDatabase& Db, const TKarbantartasAdatok& Job, const QString& DatabaseName)
{
    Db.SetDatabaseName(DatabaseName);
    Db.SetParams(FBConnectionParams(Job.Connection.UserInfo1, Job.Connection.UserInfo2, false));
    Db.Open();
}

// Drops a database that only this run made (a side file behind a server).
void dropQuietly(const TKarbantartasAdatok& Job, const QString& DatabaseName)
{
    try {
        FbDatabase db;
        openDatabase(db, Job, DatabaseName);
        db.DropDatabase();
    } catch (...) {
    }
}

} // namespace

QString RestoreSideFileName(const QString& DBFileName)
{
    return DBFileName + QStringLiteral(".ostrel-new");
}

QString RestoreOldCopyName(const QString& DBFileName)
{
    return DBFileName + QStringLiteral(".ostrel-old");
}

void CleanRestoreLeftovers(const QString& LiveFile)
{
    const QString side = RestoreSideFileName(LiveFile);
    const QString old = RestoreOldCopyName(LiveFile);
    // The swap keeps the live name whole at every moment; an old copy left
    // without a live name would only come from outside, and then it is the
    // database: give it its name back rather than lose it.
    if (!exists(LiveFile) && exists(old)) ::rename(fsName(old).constData(), fsName(LiveFile).constData());
    QFile::remove(side);
    if (exists(LiveFile)) QFile::remove(old);
}

bool CanSwapRestoredFiles(const TConnectionBlock& Connection)
{
    const QFileInfo folder(Connection.DatabasePath);
    return folder.isDir() && folder.isWritable();
}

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
        if (q.Eof() || q.AsInt64(0) != 1) throw platform::Exception(QStringLiteral("Az RDB$DATABASE sora hiányzik."));
        q.Close();
        q.SetSQL(QStringLiteral("Select Trim(RDB$RELATION_NAME) From RDB$RELATIONS "
                                "Where Coalesce(RDB$SYSTEM_FLAG, 0) = 0 And RDB$VIEW_BLR Is Null"));
        q.ExecQuery();
        QStringList tables;
        for (; !q.Eof(); q.Next()) tables << q.AsString(0);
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
        library::SaveLastErrorEx();
        library::SetLastErrorMessage(QStringLiteral("A visszatöltött adatbázis hibás: ") + library::LastErrorMessage());
        return false;
    }
}

bool DatabaseInUse(const TKarbantartasAdatok& Job, const QString& DatabaseName)
{
    try {
        FbDatabase db;
        openDatabase(db, Job, DatabaseName);
        FbTransaction tr(&db);
        tr.SetParams(FBTransactionParams());
        tr.StartTransaction();
        FbStatement q(&db, &tr);
        q.SetSQL(QStringLiteral("Select Count(*) From MON$ATTACHMENTS Where MON$ATTACHMENT_ID <> Current_Connection "
                                "And Coalesce(MON$SYSTEM_FLAG, 0) = 0"));
        q.ExecQuery();
        const qint64 others = q.Eof() ? 0 : q.AsInt64(0);
        q.Close();
        tr.Commit();
        db.Close();
        if (others > 0) {
            library::SetLastError(QStringLiteral("EDatabaseError"),
                                  QStringLiteral("az adatbázishoz %1 másik kapcsolat csatlakozik").arg(others));
            return true;
        }
        return false;
    } catch (...) {
        library::SaveLastErrorEx();
        return true;
    }
}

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
        const bool sideOk = CheckRestoredDatabase(Job, sideName);
        dropQuietly(Job, sideName);
        if (!sideOk) return false;
        if (CreateNew) return RunGbakRestoreInto(Job, Folder, BakName, liveName, false) &&
                              CheckRestoredDatabase(Job, liveName);
        if (DatabaseInUse(Job, liveName)) return false;
        const QString safety = QStringLiteral("biztonsagi_") + BakName;
        if (!RunGbakBackup(Job, Folder, DBFileName, safety)) return false;
        if (RunGbakRestoreInto(Job, Folder, BakName, liveName, true) && CheckRestoredDatabase(Job, liveName)) return true;
        const QString reason = library::LastErrorMessage();
        RunGbakRestoreInto(Job, Folder, safety, liveName, true);
        library::SetLastError(QStringLiteral("EGbakError"), reason);
        return false;
    }

    const QString live = c.DatabasePath + DBFileName;
    const QString side = c.DatabasePath + RestoreSideFileName(DBFileName);
    const QString old = c.DatabasePath + RestoreOldCopyName(DBFileName);
    CleanRestoreLeftovers(live);
    const bool replacing = exists(live);
    if (CreateNew && replacing) {
        library::SetLastError(QStringLiteral("EOSError"),
                              QStringLiteral("Az új adatbázis fájlja már létezik: %1").arg(live), EEXIST);
        return false;
    }
    if (!RunGbakRestoreInto(Job, Folder, BakName, sideName, false) || !CheckRestoredDatabase(Job, sideName)) {
        QFile::remove(side);
        return false;
    }
    if (!replacing) {
        // link() never replaces: a file that appeared meanwhile is kept.
        if (::link(fsName(side).constData(), fsName(live).constData()) != 0) {
            recordErrno(QStringLiteral("Az adatbázis nem helyezhető a helyére (%1)").arg(live), errno);
            QFile::remove(side);
            return false;
        }
        QFile::remove(side);
        platform::SyncFolderOf(live);
        return true;
    }
    if (DatabaseInUse(Job, liveName)) {
        QFile::remove(side);
        return false;
    }
    struct stat liveStat{};
    if (::stat(fsName(live).constData(), &liveStat) == 0) ::chmod(fsName(side).constData(), liveStat.st_mode & 07777);
    if (::link(fsName(live).constData(), fsName(old).constData()) != 0) {
        recordErrno(QStringLiteral("A régi adatbázis nem őrizhető meg (%1)").arg(old), errno);
        QFile::remove(side);
        return false;
    }
    if (::rename(fsName(side).constData(), fsName(live).constData()) != 0) {
        recordErrno(QStringLiteral("Az adatbázis nem cserélhető (%1)").arg(live), errno);
        QFile::remove(old);
        QFile::remove(side);
        return false;
    }
    platform::SyncFolderOf(live);
    OldCopy = old;
    return true;
}

void FinishRestoredDatabase(const TKarbantartasAdatok& Job, const QString& OldCopy)
{
    Q_UNUSED(Job);
    if (!OldCopy.isEmpty()) QFile::remove(OldCopy);
}

} // namespace maintenance
