/*
 * Runs gbak to back up and restore databases and decides from its log, exit status and output
 * whether the run succeeded. A job works in a folder from CreateEngineWorkFolder, whose locked
 * owner file keeps other runs from clearing it away, and RemoveEngineWorkFolder ends that claim.
 * The backup and restore routines build an argument list, pass it through RunGbakReading, which
 * collects the exit code and log text, and then judge the result. A failure leaves its reason in
 * the last error. Folder arguments are joined to file names directly, so they must end in a slash.
 */
#include "maintenance/GbakUnit.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "platform/Exceptions.h"
#include "platform/Processes.h"
#include "platform/ZlibStream.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maintenance
{

namespace
{

// Exists tells a missing or unreadable log from an empty one, since both give an empty text.
QString readLog(const QString& LogFile, bool& Exists)
{
    QFile f(LogFile);
    Exists = f.open(QIODevice::ReadOnly);
    if (!Exists) return QString();
    // gbak writes its messages in the process's character set; ours is UTF-8.
    return QString::fromUtf8(f.readAll());
}

// The line break comes first, so the line starts cleanly even when gbak's last message has no line
// end. A missing log is created, and a failed open is ignored.
void appendToLog(const QString& LogFile, const QString& Line)
{
    QFile f(LogFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write((QStringLiteral("\r\n") + Line).toUtf8());
}

// For reading in the log only: the process is started from the argument list, not from this text.
// The quotes just mark arguments containing spaces.
QString commandText(const QString& GBakPath, const QStringList& Args)
{
    QStringList quoted;
    for (const QString& a : Args)
        quoted << (a.contains(QLatin1Char(' ')) ? u'"' + a + u'"' : a);
    return GBakPath + u' ' + quoted.join(u' ');
}

} // namespace

namespace
{

// The locked owner files of this process's work folders. The lock lives as
// long as the process: a folder whose owner file can be locked by another
// run belongs to a run that is gone (a process number could have been
// reused by then; a lock cannot outlive its process).
std::mutex g_ownersMutex;
// Maps the folder name to the open descriptor of its owner file. Closing the descriptor gives up
// the lock, so it must stay open while the folder is in use. Guarded by g_ownersMutex.
std::map<QString, int> g_owners;

// A folder made this long ago without an owner file was left by a run
// killed between making it and writing the file; a younger one may be a
// run's that is writing it right now.
constexpr qint64 UnownedFolderAgeSeconds = 60;

// Tests ownership by trying the lock without waiting. A flock belongs to the opening, not to the
// process, so folders this same process holds are also seen as taken.
bool leftByKilledRun(const QString& folder)
{
    const QByteArray owner = QFile::encodeName(folder + QStringLiteral("/.owner"));
    const int fd = ::open(owner.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing owner file suggests an abandoned folder. Any other failure, such as
        // denied access, proves nothing, so the folder stays.
        if (errno != ENOENT) return false;
        const QFileInfo info(folder);
        // A folder changed 59 seconds ago is kept, one changed 60 seconds ago counts as abandoned.
        // A time in the future gives a negative age and is kept.
        return info.lastModified().secsTo(QDateTime::currentDateTime()) >= UnownedFolderAgeSeconds;
    }
    bool gone = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // An owner writes its number only once it holds the lock: an empty
        // file is a run that has not got so far (or was killed before).
        struct stat st
        {
        };
        gone = ::fstat(fd, &st) == 0 &&
               (st.st_size > 0 || QDateTime::fromSecsSinceEpoch(st.st_mtime).secsTo(QDateTime::currentDateTime()) >=
                                      UnownedFolderAgeSeconds);
    }
    ::close(fd);
    return gone;
}

} // namespace

// Clears leftovers first, then makes and claims a new folder. The result is empty when no folder
// could be made.
QString CreateEngineWorkFolder()
{
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
    base += QStringLiteral("/Ostrel/");
    // Work folders of runs that were killed: nothing holds their owner file.
    const QStringList folders = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Every visible subfolder here is a candidate, so anything else stored under this base without
    // a locked owner file would be deleted too.
    for (const QString& name : folders)
        if (leftByKilledRun(base + name)) QDir(base + name).removeRecursively();
    const QString folder = library::CreateUniqueSubfolder(base);
    if (folder.isEmpty()) return folder;
    const QByteArray owner = QFile::encodeName(folder + QStringLiteral(".owner"));
    // Close-on-exec keeps the descriptor out of the gbak child, which would otherwise share the
    // lock and could hold it after this process has ended.
    const int fd = ::open(owner.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // This waits if another run is just probing the file. The number is written only under the
        // lock, because leftByKilledRun takes an unlocked file with content as abandoned whatever
        // its age.
        if (::flock(fd, LOCK_EX) == 0) {
            const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
            [[maybe_unused]] const ssize_t written = ::write(fd, pid.constData(), size_t(pid.size()));
        }
        const std::lock_guard<std::mutex> lock(g_ownersMutex);
        g_owners[folder] = fd;
    }
    return folder;
}

void RemoveEngineWorkFolder(const QString& Folder)
{
    // An empty path would mean the current directory to QDir, and its whole content would be
    // removed.
    if (Folder.isEmpty()) return;
    QDir(Folder).removeRecursively();
    const std::lock_guard<std::mutex> lock(g_ownersMutex);
    // The key is the exact text CreateEngineWorkFolder returned; another spelling of the path
    // would delete the folder but leave the descriptor open.
    const auto it = g_owners.find(Folder);
    if (it != g_owners.end()) {
        ::close(it->second);
        g_owners.erase(it);
    }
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

// Waits for gbak to end before reading the log. With Output set, the process output is handed over
// piece by piece as it arrives.
TGbakRun RunGbakReading(const QString& GBakPath, const QStringList& Args, const TConnectionBlock& Connection,
                        const QString& LogFile, const std::function<void(const char* data, qint64 size)>& Output)
{
    // An old log must go first, or its text could be taken for this run's result.
    QFile::remove(LogFile);
    // The user name and password travel in the environment, so they appear neither in the
    // arguments nor in the command line that a failed backup logs.
    QStringList environment;
    if (!Connection.UserInfo1.isEmpty()) environment << QStringLiteral("ISC_USER=") + Connection.UserInfo1;
    if (!Connection.UserInfo2.isEmpty())
        environment << QStringLiteral("ISC_PASSWORD=") + Connection.UserInfo2;
    // Keeps the application's events served during a long run, so event handlers can execute while
    // the caller is still waiting here. Without an application object it does nothing.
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

// True for an empty log or one where every line is a warning, in upper or lower case. One error
// line, or a blank line between two warnings, makes it false.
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

// Empty means the exit code shows no failure. Codes above 128 follow the shell convention for
// signals: 137 is reported as signal 9, while 1 or 128 is reported as a plain exit code.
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

// Here -b asks for a backup, -g leaves out garbage collection and -y names the log. With "stdout"
// as Target gbak writes the backup to its standard output.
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
    // The log is looked at before the exit code because it names the cause. Even a lone warning
    // fails a backup, unlike a restore.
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
    // Removing the earlier backup ensures that the size judged below comes from this run.
    QFile::remove(bak);
    const QStringList args = backupArgs(Job, log, DBFileNev, bak);
    const TGbakRun run = RunGbak(Job.KarbantartasInfo.GBakPath, args, Job.Connection, log);
    return judgeBackup(Job, run, args, log, library::GetFileSize64(bak), bak);
}

// Compresses the backup while gbak produces it, so the unpacked file never reaches the disk.
// OriginalSize counts the uncompressed bytes, and on failure holds what had arrived by then.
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
        // Judged by the uncompressed count, since no backup file of gbak's own exists to measure.
        ok = judgeBackup(Job, run, args, log, OriginalSize, QStringLiteral("stdout"));
        if (ok) {
            // The final call ends the compressed stream; without it the packed file would be
            // incomplete. The flush then brings out a write error, such as a full disk, while it
            // can still fail the run.
            deflater.feed(nullptr, 0, true, &out);
            if (!out.flush()) throw platform::Exception(QStringLiteral("%1: %2").arg(packed, out.errorString()));
        }
    } catch (...) {
        library::SaveLastErrorEx();
        // An exception has bypassed judgeBackup's failure branch, so the command line is logged
        // here.
        appendToLog(log, commandText(Job.KarbantartasInfo.GBakPath, args));
        ok = false;
    }
    out.close();
    // A partial file is removed after closing, so a packed file remains only when the backup
    // succeeded.
    if (!ok) QFile::remove(packed);
    return ok;
}

// With Replace an existing database is overwritten; otherwise gbak refuses to restore over one.
bool RunGbakRestoreInto(const TKarbantartasAdatok& Job, const QString& Folder, const QString& BakName,
                        const QString& DatabaseName, bool Replace)
{
    const QString log = Folder + QStringLiteral("Visszatoltes.log");
    const QStringList args{Replace ? QStringLiteral("-replace") : QStringLiteral("-create"),
                           QStringLiteral("-y"), log, Folder + BakName, DatabaseName};
    const TGbakRun run = RunGbak(Job.KarbantartasInfo.GBakPath, args, Job.Connection, log);
    // The log is kept under a time-stamped name outside the work folder, for good and failed runs
    // alike. Failing to copy it does not change the result.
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
    // A log of warnings alone still fails when the exit code is not 0.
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
