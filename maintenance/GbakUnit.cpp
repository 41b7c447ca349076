#include "maintenance/GbakUnit.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "platform/Exceptions.h"
#include "platform/Processes.h"
#include "platform/ZlibStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>

namespace maintenance
{

namespace
{

QString readLog(const QString& LogFile, bool& Exists)
{
    QFile f(LogFile);
    Exists = f.open(QIODevice::ReadOnly);
    if (!Exists) return QString();
    // gbak writes its messages in the process's character set; ours is UTF-8.
    return QString::fromUtf8(f.readAll());
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(32) : QByteArray();
}

void appendToLog(const QString& LogFile, const QString& Line)
{
    QFile f(LogFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write((QStringLiteral("\r\n") + Line).toUtf8());
}

QString commandText(const QString& GBakPath, const QStringList& Args)
{
    QStringList quoted;
    for (const QString& a : Args)
        quoted << (a.contains(QLatin1Char(' ')) ? u'"' + a + u'"' : a);
    return GBakPath + u' ' + quoted.join(u' ');
}

} // namespace

QString CreateEngineWorkFolder()
{
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
    base += QStringLiteral("/Ostrel/");
    // Work folders of runs that were killed: their process is gone.
    const QStringList folders = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : folders) {
        bool ok = false;
        const qint64 pid =
            QString::fromLatin1(readAll(base + name + QStringLiteral("/.owner"))).trimmed().toLongLong(&ok);
        if (ok && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            QDir(base + name).removeRecursively();
    }
    const QString folder = library::CreateUniqueSubfolder(base);
    if (folder.isEmpty()) return folder;
    QFile owner(folder + QStringLiteral(".owner"));
    if (owner.open(QIODevice::WriteOnly)) owner.write(QByteArray::number(QCoreApplication::applicationPid()));
    return folder;
}

void RemoveEngineWorkFolder(const QString& Folder)
{
    if (Folder.isEmpty()) return;
    QDir(Folder).removeRecursively();
}

QString DatabaseFolder(const TConnectionBlock& Connection)
{
    return IncludeDatabasePathDelimiter(Connection.DatabasePath);
}

QString GbakDatabaseName(const TConnectionBlock& Connection, const QString& DBFileName)
{
    return BuildConnectionString(Connection.ServerName, DatabaseFolder(Connection) + DBFileName,
                                 Connection.PortName, false, Connection.ConnectionProtocol == 1);
}

TGbakRun RunGbakReading(const QString& GBakPath, const QStringList& Args, const TConnectionBlock& Connection,
                        const QString& LogFile, const std::function<void(const char* data, qint64 size)>& Output)
{
    QFile::remove(LogFile);
    QStringList environment;
    if (!Connection.UserInfo1.isEmpty()) environment << QStringLiteral("ISC_USER=") + Connection.UserInfo1;
    if (!Connection.UserInfo2.isEmpty())
        environment << QStringLiteral("ISC_PASSWORD=") + Connection.UserInfo2;
    const auto pump = [] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    };
    TGbakRun run;
    run.ExitCode = Output ? platform::RunAndWaitReading(GBakPath, Args, QString(), 50, pump, environment, true, Output)
                          : platform::RunAndWait(GBakPath, Args, QString(), 50, pump, environment, true);
    run.LogText = readLog(LogFile, run.LogExists);
    return run;
}

TGbakRun RunGbak(const QString& GBakPath, const QStringList& Args, const TConnectionBlock& Connection,
                 const QString& LogFile)
{
    return RunGbakReading(GBakPath, Args, Connection, LogFile, {});
}

bool IsGbakWarningLog(const QString& LogText)
{
    const QString text = LogText.trimmed().toUpper();
    if (text.isEmpty()) return true;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        if (!l.startsWith(QStringLiteral("GBAK: WARNING:"))) return false;
    }
    return true;
}

QString GbakRunFailureText(const TGbakRun& Run)
{
    if (Run.ExitCode == -1) return QStringLiteral("A gbak nem indítható el.");
    if (Run.ExitCode > 128)
        return QStringLiteral("A gbak futása megszakadt (%1. jelzés).").arg(Run.ExitCode - 128);
    if (Run.ExitCode != 0)
        return QStringLiteral("A gbak hibával fejeződött be (kilépési kód: %1).").arg(Run.ExitCode);
    return QString();
}

namespace
{

QStringList backupArgs(const TKarbantartasAdatok& Job, const QString& Log, const QString& DBFileNev,
                       const QString& Target)
{
    return {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-y"), Log,
            GbakDatabaseName(Job.Connection, DBFileNev), Target};
}

// A backup run succeeded with status 0, an empty log and a backup of some
// bytes; otherwise the reason becomes the last error and the command line
// goes into the log.
bool judgeBackup(const TKarbantartasAdatok& Job, const TGbakRun& Run, const QStringList& Args, const QString& Log,
                 qint64 BackupSize, const QString& Target)
{
    const QString trimmed = Run.LogText.trimmed();
    QString reason;
    if (!trimmed.isEmpty()) {
        reason = trimmed.left(400);
        if (Run.LogText.size() > 400) reason += QStringLiteral("...");
    } else {
        reason = GbakRunFailureText(Run);
        if (reason.isEmpty() && BackupSize <= 0)
            reason = QStringLiteral("A gbak nem hozta létre a mentést: %1").arg(Target);
    }
    if (reason.isEmpty()) return true;
    library::SetLastError(QStringLiteral("EGbakError"), reason);
    appendToLog(Log, commandText(Job.KarbantartasInfo.GBakPath, Args));
    return false;
}

} // namespace

bool RunGbakBackup(const TKarbantartasAdatok& Job, const QString& Folder, const QString& DBFileNev,
                   const QString& BakName)
{
    const QString log = Folder + QStringLiteral("Mentes.log");
    const QString bak = Folder + BakName;
    QFile::remove(bak);
    const QStringList args = backupArgs(Job, log, DBFileNev, bak);
    const TGbakRun run = RunGbak(Job.KarbantartasInfo.GBakPath, args, Job.Connection, log);
    return judgeBackup(Job, run, args, log, library::GetFileSize64(bak), bak);
}

bool RunGbakBackupPacked(const TKarbantartasAdatok& Job, const QString& Folder, const QString& DBFileNev,
                         const QString& PackedName, qint64& OriginalSize)
{
    OriginalSize = 0;
    const QString log = Folder + QStringLiteral("Mentes.log");
    const QString packed = Folder + PackedName;
    QFile::remove(packed);
    const QStringList args = backupArgs(Job, log, DBFileNev, QStringLiteral("stdout"));
    QFile out(packed);
    bool ok = false;
    try {
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw platform::Exception(QStringLiteral("A mentés fájlja nem hozható létre: %1 (%2)")
                                         .arg(packed, out.errorString()));
        platform::ZDeflater deflater;
        const TGbakRun run = RunGbakReading(Job.KarbantartasInfo.GBakPath, args, Job.Connection, log,
                                            [&](const char* data, qint64 size) {
                                                deflater.feed(data, size, false, &out);
                                                OriginalSize += size;
                                            });
        ok = judgeBackup(Job, run, args, log, OriginalSize, QStringLiteral("stdout"));
        if (ok) {
            deflater.feed(nullptr, 0, true, &out);
            if (!out.flush()) throw platform::Exception(QStringLiteral("%1: %2").arg(packed, out.errorString()));
        }
    } catch (...) {
        library::SaveLastErrorEx();
        appendToLog(log, commandText(Job.KarbantartasInfo.GBakPath, args));
        ok = false;
    }
    out.close();
    if (!ok) QFile::remove(packed);
    return ok;
}

bool RunGbakRestoreInto(const TKarbantartasAdatok& Job, const QString& Folder, const QString& BakName,
                        const QString& DatabaseName, bool Replace)
{
    const QString log = Folder + QStringLiteral("Visszatoltes.log");
    const QStringList args{Replace ? QStringLiteral("-replace") : QStringLiteral("-create"),
                           QStringLiteral("-y"), log, Folder + BakName, DatabaseName};
    const TGbakRun run = RunGbak(Job.KarbantartasInfo.GBakPath, args, Job.Connection, log);
    if (run.LogExists) {
        const QString logFolder = Job.Karbantarto.ProgramPath + QStringLiteral("Log/");
        QDir().mkpath(logFolder);
        const QString copy = logFolder + QStringLiteral("Visszatoltes") +
                             library::FormatDateTimeDateSep(
                                 QLatin1Char('.'), QStringLiteral("_yymmdd_hhnnss"), platform::Now()) +
                             QStringLiteral(".log");
        QFile::remove(copy);
        QFile::copy(log, copy);
    }
    const QString trimmed = run.LogText.trimmed();
    QString reason;
    if (!IsGbakWarningLog(run.LogText)) reason = trimmed.left(100) + QStringLiteral("...");
    if (reason.isEmpty()) reason = GbakRunFailureText(run);
    // A database on this machine must be there after the run; one behind a
    // server is checked by attaching it.
    if (reason.isEmpty() && !platform::FbIsRemoteName(DatabaseName) &&
        library::GetFileSize64(DatabaseName) <= 0)
        reason = QStringLiteral("A gbak nem hozta létre az adatbázist: %1").arg(DatabaseName);
    if (reason.isEmpty()) return true;
    library::SetLastError(QStringLiteral("EGbakError"), reason);
    return false;
}

QString BackupStampText(platform::TDateTime Value)
{
    return library::FormatDateTimeSeps(QLatin1Char('.'), QLatin1Char(':'), QStringLiteral("yyyy/ mm/ dd"),
                                       Value, QStringLiteral("hh:nn:ss"));
}

} // namespace maintenance
