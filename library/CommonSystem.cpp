// The unit Common's routines that reach the operating system: files and
// folders, drives, users, programs, autostart and the services file.
#include "library/Common.h"

#include "library/StringUtils.h"
#include "platform/Drives.h"
#include "platform/Exceptions.h"
#include "platform/FileSharing.h"
#include "platform/Processes.h"
#include "platform/XdgFolders.h"
#include "platform/StringList.h"
#include "platform/Users.h"
#include "platform/SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace library
{

namespace
{

QString withSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The size test keeps a lone "/" intact, while "/tmp//" becomes "/tmp". Trailing backslashes go as
// well.
QString withoutSlash(const QString& path)
{
    QString p = trimBlanks(path);
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

// Failures are stored under one class name, so callers get a plain false, empty or -1 result and
// find the details in the last error.
void recordOSError(const QString& message, int code)
{
    SetLastError(QStringLiteral("EOSError"), message, code);
}

} // namespace

// --- Files and folders -----------------------------------------------------

bool CopyFileWithProgress(const QString& Source, const QString& Dest, bool Overwrite,
                          const TCopyProgressEvent& OnProgress)
{
    // An existing target that may not be overwritten counts as success, and Source is not even
    // opened.
    if (QFileInfo::exists(Dest) && !Overwrite) return true;
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly)) {
        recordOSError(QStringLiteral("A fájl nem nyitható meg: \"%1\". %2").arg(Source, in.errorString()), ENOENT);
        return false;
    }
    platform::TSafeSaveFile out(Dest);
    // The target gets the source's permissions before the first byte is written to it.
    if (!out.open(QIODevice::WriteOnly) || !out.SetPermissions(in.permissions())) {
        recordOSError(out.ErrorText(), out.ErrorCode());
        return false;
    }
    const qint64 total = in.size();
    // The handler gets the source file, whose read position shows the progress. It is called once
    // before the first block and once after each: 150000 bytes make blocks of 65536, 65536 and
    // 18928, so four calls.
    if (OnProgress) OnProgress(&in);
    qint64 written = 0;
    // Both conditions are needed: a source that grows during the copy is read to its new end, and
    // one that shrinks still enters the loop and is caught by the empty block below.
    while (written < total || !in.atEnd()) {
        const QByteArray block = in.read(65536);
        if (block.isEmpty()) {
            // An empty block is a normal end only without a read error and with at least the
            // initial size copied; otherwise the copy would be cut short unnoticed.
            if (in.error() != QFileDevice::NoError || written < total) {
                recordOSError(QStringLiteral("A fájl nem olvasható: \"%1\". %2").arg(Source, in.errorString()),
                              EIO);
                return false;
            }
            break;
        }
        // A short write counts as a failure; the rest of the block is not tried again.
        if (out.write(block) != block.size()) {
            recordOSError(out.ErrorText(), out.ErrorCode());
            return false;
        }
        written += block.size();
        if (OnProgress) OnProgress(&in);
    }
    // Commit is reached only after the whole source has been written; each failure above returns
    // without it.
    if (!out.Commit()) {
        recordOSError(out.ErrorText(), out.ErrorCode());
        return false;
    }
    return true;
}

qint64 GetFileSize64(const QString& FileName)
{
    // -1 stands for a missing file or a folder, which keeps them apart from an empty file with
    // size 0.
    const QFileInfo info(FileName);
    if (!info.exists() || info.isDir()) return -1;
    return info.size();
}

qint64 GetDiskFreeSpace(const QString& Drive)
{
    return platform::DiskFreeSpace(Drive);
}

// Makes a new folder with a random five-digit name under BaseDir, creating BaseDir when needed.
// The result ends with "/", and an empty text means failure, with the reason in the last error.
QString CreateUniqueSubfolder(const QString& BaseDir)
{
    const QString base = withSlash(withoutSlash(BaseDir));
    if (!QDir().mkpath(base)) {
        recordOSError(QStringLiteral("A mappa nem hozható létre: \"%1\"").arg(base), EACCES);
        return QString();
    }
    for (int attempt = 0; attempt < 32000; ++attempt) {
        // The upper bound is exclusive, so names run from 00000 to 99998; 42 is padded to "00042".
        const int n = static_cast<int>(QRandomGenerator::global()->bounded(99999));
        const QString path = base + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
        // mkdir fails on any existing name, so an existing folder is never reused.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) return path + QLatin1Char('/');
        // Only a name already taken is worth another draw. Any other error, such as a missing
        // right, would come back at each attempt.
        if (errno != EEXIST) {
            recordOSError(QStringLiteral("A mappa nem hozható létre: \"%1\": %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                          errno);
            return QString();
        }
    }
    // After 32000 taken names mkdtemp chooses instead. It writes its letters over the six X
    // characters in place, so the buffer must be a writable copy, and the folder name is read back
    // from it.
    QByteArray templ = QFile::encodeName(base) + "XXXXXX";
    if (::mkdtemp(templ.data())) return QFile::decodeName(templ) + QLatin1Char('/');
    recordOSError(QStringLiteral("Nem hozható létre mappa itt: \"%1\"").arg(base), errno);
    return QString();
}

namespace
{

// A folder of ours under a shared parent: made 0700, and refused when the
// name exists as anything but our own folder (a link or another's folder).
bool ownPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // An existing name is not a failure yet; the checks below decide whether it can be used.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    // lstat looks at the name itself, where stat would follow a link and report the folder behind
    // it.
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // The mask 077 picks the rights of group and others. An own folder with 0755 leaves 055, so it
    // is narrowed to 0700; one with 0700 leaves 0 and needs no chmod.
    return (st.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

} // namespace

// Gives a temp folder without a closing slash, or an empty text when no private one can be had.
// Callers must test for the empty text, since a path built on it would start at the root.
QString GetUserTempFolder()
{
    const QString tmp = QDir::cleanPath(QDir::tempPath());
    struct stat st
    {
    };
    // A private TMPDIR is used as it is; a shared, world-writable one gets a
    // folder of our own so that no other user can prepare our names.
    if (::stat(QFile::encodeName(tmp).constData(), &st) != 0 || !(st.st_mode & S_IWOTH)) return tmp;
    // The effective user id keeps the users' folders apart, for example "/tmp/talvex-1000".
    const QString own = tmp + QStringLiteral("/talvex-%1").arg(::geteuid());
    if (ownPrivateFolder(own)) return own;
    // Someone holds that name: the user's cache folder serves instead.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // mkdir in ownPrivateFolder makes one level only, so mkpath has to create the cache folder
    // first.
    if (!cache.isEmpty() && QDir().mkpath(cache) && ownPrivateFolder(cache + QStringLiteral("/talvex-tmp")))
        return cache + QStringLiteral("/talvex-tmp");
    return QString();
}

QString CreateUniqueTempFolder()
{
    const QString tmp = GetUserTempFolder();
    if (tmp.isEmpty()) {
        recordOSError(QStringLiteral("Nincs saját ideiglenes mappa"), EACCES);
        return QString();
    }
    return CreateUniqueSubfolder(tmp);
}

// Gives a fixed, named folder under the user's temp folder, unlike CreateUniqueTempFolder, which
// makes a new one at each call. The path ends with "/"; an empty SubDir means the temp folder
// itself.
QString GetTempSubfolder(const QString& SubDir, bool Clear)
{
    const QString tmp = GetUserTempFolder();
    if (tmp.isEmpty()) {
        recordOSError(QStringLiteral("Nincs saját ideiglenes mappa"), EACCES);
        return QString();
    }
    QString path = withSlash(tmp);
    QString sub = SubDir;
    // Leading slashes go so that SubDir is joined below the temp folder: "/print/" becomes
    // "/tmp/talvex-1000/print/".
    while (sub.startsWith(QLatin1Char('/')) || sub.startsWith(QLatin1Char('\\')))
        sub.remove(0, 1);
    if (!sub.isEmpty()) path = withSlash(path + withoutSlash(sub));
    // Clearing is not recursive: plain files go, while subfolders and dot files stay. When nothing
    // is left the folder itself goes too, and mkpath below makes it again.
    if (Clear && QFileInfo(path).isDir()) DeleteFolder(path, false, false);
    QDir().mkpath(path);
    return path;
}

// Empties a folder and, unless KeepFolder is set, removes it. Files and links whose names start
// with a dot are left alone; subfolders are entered only with Recursive, whatever their names. A
// failed removal does not stop the loop, so as much as possible is deleted.
bool DeleteFolder(const QString& Path, bool Recursive, bool KeepFolder)
{
    try {
        const QString trimmed = trimBlanks(Path);
        // An empty path or the bare root is refused before anything is listed.
        if (trimmed.isEmpty() || trimmed == QLatin1String("/") || trimmed == QLatin1String("\\"))
            return false;
        const QString folder = withoutSlash(trimmed);
        const QFileInfo self(folder);
        if (!self.isDir()) return false;
        bool stuck = false;
        // Hidden brings in dot names, and System also brings in links whose target is gone.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
            const QString full = folder + QLatin1Char('/') + e.fileName();
            // Links must be sorted out before the isDir test, which follows them and would send
            // the recursion into the target folder.
            if (e.isSymLink()) {
                // The link goes, never what it points to.
                if (!e.fileName().startsWith(QLatin1Char('.')) &&
                    ::unlink(QFile::encodeName(full).constData()) != 0)
                    stuck = true;
                continue;
            }
            if (e.isDir()) {
                // The inner call removes the subfolder as well, so a dot file inside it makes that
                // call fail and marks this level as stuck.
                if (Recursive && !DeleteFolder(full, true, false)) stuck = true;
                continue;
            }
            if (e.fileName().startsWith(QLatin1Char('.'))) continue;
            if (!QFile::remove(full)) stuck = true;
        }
        // With KeepFolder only failed removals count; entries skipped on purpose do not spoil the
        // result.
        if (KeepFolder) return !stuck;
        // rmdir removes only an empty folder, so whatever was skipped or stuck above turns the
        // result into false.
        return QDir().rmdir(folder);
    } catch (...) {
        return false;
    }
}

// --- Drives ------------------------------------------------------------------

namespace
{
void listDrives(platform::TStringList* Strings, platform::DriveType type)
{
    if (!Strings) return;
    // Old entries go first, so the list ends up empty when no drive of this type is mounted. Each
    // path added ends with "/".
    Strings->Clear();
    for (const platform::DriveInfo& d : platform::MountedDrives())
        if (d.type == type) Strings->Add(withSlash(d.rootPath));
}
} // namespace

void ListCDRomDrives(platform::TStringList* Strings, const QString&)
{
    listDrives(Strings, platform::DriveType::CDRom);
}

void ListRemovableDrives(platform::TStringList* Strings, const QString&)
{
    listDrives(Strings, platform::DriveType::Removable);
}

bool IsNetworkDrivePath(const QString& Path)
{
    // A blank path is answered with false before the drive type is asked for.
    return !trimBlanks(Path).isEmpty() &&
           platform::DriveTypeOfPath(trimBlanks(Path)) == platform::DriveType::Remote;
}

bool IsRemovableDrivePath(const QString& Path)
{
    return !trimBlanks(Path).isEmpty() &&
           platform::DriveTypeOfPath(trimBlanks(Path)) == platform::DriveType::Removable;
}

// --- Users ---------------------------------------------------------------------

QString GetComputerNameText(bool RecordError)
{
    // Clearing first keeps an older error from being taken for this call's. Without RecordError
    // the last error is left untouched either way.
    if (RecordError) ClearLastError();
    const QString name = platform::ComputerName();
    if (name.isEmpty() && RecordError)
        recordOSError(QStringLiteral("A számítógép neve nem olvasható"), errno);
    return name;
}

QString GetUserNameText()
{
    ClearLastError();
    const QString name = platform::CurrentUserName();
    if (name.isEmpty()) recordOSError(QStringLiteral("A felhasználó neve nem olvasható"), errno);
    return name;
}

bool IsUserAdmin()
{
    return platform::IsSuperUser();
}

// --- Programs --------------------------------------------------------------------

namespace
{

// The program as it will be started: a bare name is looked up in PATH.
QString resolveProgram(const QString& fileName)
{
    const QString f = trimBlanks(fileName);
    if (f.isEmpty()) return QString();
    // A bare name is tried in the current folder before PATH, so a file there hides a program of
    // the same name. The result is empty when neither has it.
    if (!f.contains(QLatin1Char('/'))) {
        if (QFileInfo::exists(f)) return QFileInfo(f).absoluteFilePath();
        return QStandardPaths::findExecutable(f);
    }
    // A name with a slash is only made absolute, not checked, so callers test for the file
    // themselves.
    return QFileInfo(f).absoluteFilePath();
}

} // namespace

// Starts a program or opens a document without waiting. A program gives its process id, a document
// ShellStartOk, and any failure -1. Params are used for programs only, which start in their own
// folder.
int ShellOpenFile(const QString& FileName, const QString& Params, bool)
{
    const QString file = resolveProgram(FileName);
    if (file.isEmpty() || !QFileInfo::exists(file)) return -1;
    if (platform::IsExecutableFile(file)) {
        const qint64 pid =
            platform::StartDetached(file, platform::SplitArguments(Params), QFileInfo(file).path());
        return pid > 0 ? static_cast<int>(pid) : -1;
    }
    return platform::OpenDocument(file) ? ShellStartOk : -1;
}

// Decides between program and document as ShellOpenFile does, but a started program gives
// ShellStartOk instead of its process id. Failures give 2, or 31 when a document could not be
// opened.
int ShellExecuteOpen(QWidget*, const QString& FileName, const QString& Params, int)
{
    const QString file = resolveProgram(FileName);
    if (file.isEmpty() || !QFileInfo::exists(file)) return 2;
    if (platform::IsExecutableFile(file))
        return platform::StartDetached(file, platform::SplitArguments(Params), QFileInfo(file).path()) > 0
                   ? ShellStartOk
                   : 2;
    return platform::OpenDocument(file) ? ShellStartOk : 31;
}

int ExecuteAndWait(QWidget*, const QString& FileName, const QString& Params, int, int Interval,
                   bool ProcessMessages, bool ReturnExitCode)
{
    const QString file = resolveProgram(FileName);
    if (file.isEmpty() || !platform::IsExecutableFile(file)) return -1;
    std::function<void()> pump;
    // Handling events during the wait keeps the windows alive, but it also lets their handlers run
    // before this call returns, so callers must be ready for re-entry. Without ProcessMessages the
    // pump stays empty.
    if (ProcessMessages) pump = [] { QCoreApplication::processEvents(); };
    const int code =
        platform::RunAndWait(file, platform::SplitArguments(Params), QFileInfo(file).path(), Interval, pump);
    // A failed run is reported as -1 even when the caller did not ask for the exit code; an exit
    // code is otherwise replaced by ShellStartOk.
    if (code == -1) return -1;
    return ReturnExitCode ? code : ShellStartOk;
}

// --- Autostart and services ------------------------------------------------------

void AddAutoStart(const QString& Name, const QString& ExeFile, const QString& Params)
{
    // A missing program file ends the call without an entry and without an error.
    if (!QFileInfo(ExeFile).isFile()) return;
    QString error;
    if (!platform::WriteAutostartEntry(Name, ExeFile, platform::SplitArguments(trimBlanks(Params)), &error))
        SetLastError(QStringLiteral("EOSError"), error);
}

void RemoveAutoStart(const QString& Name)
{
    // Removing an entry that does not exist is no error; only a failed removal is recorded.
    if (IsAutoStart(Name) && !platform::RemoveAutostartEntry(Name))
        SetLastError(QStringLiteral("EOSError"),
                     QStringLiteral("Az automatikus indítás bejegyzése nem törölhető: %1").arg(Name));
}

bool IsAutoStart(const QString& Name)
{
    return !GetAutoStartCommand(Name).isEmpty();
}

QStringList GetAutoStartCommand(const QString& Name)
{
    QStringList command = platform::ReadAutostartEntry(Name);
    // The first element is the program. An entry without one counts as no entry, and IsAutoStart
    // relies on that.
    if (!command.isEmpty() && command.first().isEmpty()) return {};
    return command;
}

QString GetServicesFilePath()
{
    const QString path = platform::ServicesFilePath();
    // An empty result means there is no such file; GetServicePort turns it into -1.
    return QFileInfo::exists(path) ? path : QString();
}

// Gives the first line that starts with Prefix, ignoring case and surrounding blanks in the
// comparison. The line comes back with its own leading blanks but without its line break; an empty
// text means no match or an unreadable file. A blank Prefix matches the first line.
QString FindLineStartingWith(const QString& FileName, const QString& Prefix)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QString prefix = trimBlanks(Prefix).toUpper();
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (trimBlanks(line).left(prefix.size()).toUpper() == prefix) return line;
    }
    return QString();
}

QString FindServiceLine(const QString& FileName, const QString& Name)
{
    return platform::FindServiceLine(FileName, Name, QStringLiteral("tcp"));
}

int GetServicePort(const QString& Name)
{
    const QString file = GetServicesFilePath();
    return file.isEmpty() ? -1 : platform::LookupServicePort(file, Name, QStringLiteral("tcp"));
}

// --- The tax-return program's additions --------------------------------------------

bool IsFileLocked(const QString& FileName)
{
    QFile f(FileName);
    // A missing file is not locked; without this test the failed open below would report it as
    // such.
    if (!f.exists()) return false;
    // Read-write never truncates; a running program's file refuses it (ETXTBSY).
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return true;
    // True when the deny-all lock is not granted, that is, when another holder's lock stands
    // against it.
    return !platform::LockFileShare(f, platform::TShareMode::DenyAll);
}

} // namespace library
