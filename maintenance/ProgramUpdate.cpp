/*
 * Installs an update package over a program folder so that a run killed halfway can be finished or
 * undone by the next one. A run first settles any leftover journal, plans a path for each packaged
 * file, unpacks to temporary files beside the targets, copies the old files to a backup folder,
 * and then renames the temporaries into place. One list of work files, held inside the journal,
 * carries the state through these steps. The journal's State on disk decides what recovery does:
 * "writing" is undone, "renaming" is completed. The end registers the run as the engine for update
 * jobs.
 */
#include "maintenance/ProgramUpdate.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/ProgramCatalogue.h"
#include "library/ProgressUnit.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupEngine.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/EventLog.h"
#include "maintenance/GbakUnit.h"
#include "maintenance/Ostrel.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/DMFBKarbantarto.h"
#include "maintenance/TalvexNetwork.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/SafeSave.h"
#include "platform/StringList.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <cerrno>

namespace maintenance
{

namespace
{

// Stands for the common folder in a descriptor's destination. It is matched without regard to case
// and is accepted only at the very start of the text.
const QString CfToken = QStringLiteral("{cf}");
const QString JournalName = QStringLiteral("FrissitesFolyamatban.ini");
const QString JournalSection = QStringLiteral("Run");
const QString JournalFiles = QStringLiteral("Files");
// A temporary file is named "." plus the target's name plus this suffix plus the run's id, so it
// stays recognisable beside its target.
const QString TempSuffix = QStringLiteral(".frissites-");

// The hook lives in a function-local static, so it is constructed on first use and one hook serves
// the whole process.
TUpdateStepHook& stepHook()
{
    static TUpdateStepHook hook;
    return hook;
}

// Reports a point of the run to the hook: "temp" after a file is unpacked, "backup" after the
// backup ends, "rename" just before a rename. Without a hook nothing happens.
void step(const QString& name, int index)
{
    if (stepHook()) stepHook()(name, index);
}

// A nonzero code travels with the exception as an EOSError, so the handlers that save the last
// error can keep it; code 0 gives a plain exception.
[[noreturn]] void failWith(const QString& message, int code = 0)
{
    if (code != 0) throw platform::EOSError(message, code);
    throw platform::Exception(message);
}

QString withSlash(const QString& path)
{
    return IncludeTrailingSlash(path);
}

// UpdateHistoryFolder has to end with its own slash, because file names and run names are appended
// directly to this result.
QString historyFolder(const QString& programPath)
{
    return withSlash(programPath) + UpdateHistoryFolder;
}

QString historyFile(const QString& programPath)
{
    return historyFolder(programPath) + UpdateHistoryFileName;
}

QString journalFile(const QString& programPath)
{
    return historyFolder(programPath) + JournalName;
}

// Pumps pending events a few times so that a calling program can close
// before its files are replaced.
void pauseForCaller()
{
    // Five rounds of 100 ms hold the run for about half a second.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
}

// The version of a text as numbers: "2.05b" is 2, 5, 2; "2.1.0.5" is 2, 1, 0, 5.
bool versionNumbers(const QString& text, QList<qint64>& parts)
{
    // The short form takes exactly one dot and at most one letter. It is tried first, so "2.5"
    // yields three parts (2, 5, 0) and not two.
    static const QRegularExpression shortForm(QStringLiteral("^(\\d+)\\.(\\d+)([A-Za-z]?)$"));
    static const QRegularExpression longForm(QStringLiteral("^\\d+(\\.\\d+){0,3}$"));
    const QString t = text.trimmed();
    parts.clear();
    if (const auto m = shortForm.match(t); m.hasMatch()) {
        parts << m.captured(1).toLongLong() << m.captured(2).toLongLong();
        const QString letter = m.captured(3).toLower();
        // No letter counts as 0 and "a" as 1, so 2.05 sorts before 2.05a and that before 2.05b.
        // Leading zeros vanish in the number conversion: "05" is 5.
        parts << (letter.isEmpty() ? 0 : letter.at(0).unicode() - u'a' + 1);
        return true;
    }
    if (longForm.match(t).hasMatch()) {
        // One to four plain numbers, each becoming a part; CompareVersions evens out the differing
        // lengths.
        for (const QString& p : t.split(QLatin1Char('.')))
            parts << p.toLongLong();
        return true;
    }
    return false;
}

// Looks only at the first four bytes, never at the name or the permissions. A file that can't be
// opened counts as neither kind.
bool isElfOrScript(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    return head == QByteArray("\x7f" "ELF", 4) || head.startsWith("#!");
}

// SHA-256 over the streamed content. An empty result means the file could not be read, so a caller
// must test for it before comparing: two unreadable files would otherwise look equal. A file of
// zero length still gives a non-empty hash.
QByteArray fileHash(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f) || f.error() != QFileDevice::NoError) return QByteArray();
    return hash.result();
}

// The folder with "{cf}" resolved: the common folder (a setting) or the program's.
struct TResolvedPath
{
    QString Base;     // canonical folder the file must stay in, with "/"
    QString Relative; // relative folder below Base, with "/" or ''
};

// Confines a descriptor destination: no absolute part, no "..", no drive.
TResolvedPath resolveDestination(const QString& programPath, const QString& destination, const QString& fileName)
{
    // Works on "/" separators throughout. For example "{cf}\Fonts\" with "a.ttf" gives the common
    // folder as Base and "Fonts/" as Relative, while "Help\" gives the program folder and "Help/".
    QString dest = destination;
    dest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString base = programPath;
    if (dest.contains(CfToken, Qt::CaseInsensitive)) {
        // A token further inside the path would switch the base halfway, so it is refused and not
        // replaced.
        if (!dest.startsWith(CfToken, Qt::CaseInsensitive))
            failWith(QStringLiteral("Érvénytelen célmappa a frissítésben: \"%1\"").arg(destination), EINVAL);
        dest = dest.mid(CfToken.size());
        base = UpdateCommonFilesFolder();
    }
    // After the token is cut off, the rest usually starts with a slash ("/Fonts/"), which is
    // legitimate there. A leading slash in the original text is caught separately below.
    while (dest.startsWith(QLatin1Char('/')))
        dest.remove(0, 1);
    // Empty parts are dropped, so doubled or trailing slashes make no difference: "a//b/" becomes
    // the parts a and b.
    const QStringList parts = dest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part == QLatin1String("..") || part == QLatin1String(".") || part.contains(QLatin1Char(':')) ||
            part.contains(CfToken, Qt::CaseInsensitive))
            failWith(QStringLiteral("Érvénytelen célmappa a frissítésben: \"%1\"").arg(destination), EINVAL);
    // An absolute destination ("/x/", "\\x\\") is refused, not read as relative.
    if (destination.trimmed().startsWith(QLatin1Char('/')) || destination.trimmed().startsWith(QLatin1Char('\\')))
        failWith(QStringLiteral("Érvénytelen célmappa a frissítésben: \"%1\"").arg(destination), EINVAL);
    // The name must be one plain path component; a separator in it would get round the checks just
    // made on the folder.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..") ||
        fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName.contains(QChar(0)) ||
        fileName.contains(QLatin1Char(':')))
        failWith(QStringLiteral("Érvénytelen fájlnév a frissítésben: \"%1\"").arg(fileName), EINVAL);
    TResolvedPath r;
    r.Base = withSlash(QDir::cleanPath(base));
    r.Relative = parts.isEmpty() ? QString() : parts.join(QLatin1Char('/')) + QLatin1Char('/');
    return r;
}

// A link on the way may not lead out of the base folder.
void checkConfined(const QString& base, const QString& target)
{
    // A base folder that does not exist yet holds no links.
    if (!QFileInfo::exists(base)) return;
    // Both sides are compared in canonical form, because a textual comparison says nothing about
    // where links lead.
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    if (canonicalBase.isEmpty()) failWith(QStringLiteral("A célmappa nem olvasható: %1").arg(base), ENOENT);
    QString probe = target;
    // The target often doesn't exist yet, so the search climbs to the nearest existing ancestor.
    // exists() follows links and is false for a dangling one; the isSymLink test stops the climb
    // there, and its empty canonical path is then refused.
    while (!QFileInfo::exists(probe) && !QFileInfo(probe).isSymLink()) {
        const QString parent = QFileInfo(probe).absolutePath();
        // At the root the parent is the path itself, which would otherwise loop without end.
        if (parent == probe) break;
        probe = parent;
    }
    // The prefix is compared with a trailing slash, so that a sibling such as "/opt/prog2" does
    // not pass as lying inside "/opt/prog".
    const QString canonical = QFileInfo(probe).canonicalFilePath();
    if (canonical.isEmpty() ||
        (canonical != canonicalBase && !canonical.startsWith(withSlash(canonicalBase))))
        failWith(QStringLiteral("A frissítés a programmappán kívülre írna: %1").arg(target), EACCES);
}

// Names both the history section and the backup folder. With the year first and fixed widths,
// sorting the names as text sorts them by time, which the pruning in MakeUpdateSafetyBackup
// depends on. In this format "nn" is the minutes and "mm" the month.
QString runName(platform::TDateTime time)
{
    return platform::FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), time, platform::HungarianFormatSettings());
}

QString idopontText(platform::TDateTime time)
{
    return library::FormatDateTimeSeps(QLatin1Char('.'), QLatin1Char(':'), QStringLiteral("yyyy/ mm/ dd"), time,
                                       QStringLiteral("hh:nn:ss"));
}

} // namespace

void SetUpdateStepHook(TUpdateStepHook Hook)
{
    stepHook() = std::move(Hook);
}

int CompareVersions(const QString& A, const QString& B)
{
    QList<qint64> a, b;
    if (versionNumbers(A, a) && versionNumbers(B, b)) {
        while (a.size() < b.size())
            a << 0;
        while (b.size() < a.size())
            b << 0;
        for (int i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        return 0;
    }
    const int c = QString::compare(A, B, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Reads the version from the INI in the program folder. The result is empty when the program kind
// has no INI name or the file is not there, so callers have to expect an unknown version.
QString InstalledProgramVersion(const TKarbantartasAdatok& Job)
{
    const QString ini = withSlash(Job.Program.ProgramPath) + library::ProgramKindInfo(Job.Program.ProgramKod).IniFile;
    if (library::ProgramKindInfo(Job.Program.ProgramKod).IniFile.isEmpty() || !QFileInfo(ini).isFile())
        return QString();
    QString version = platform::TIniFile(ini).ReadString(QStringLiteral("Program"), QStringLiteral("Verzioszam"), QString());
    if (version.count(QLatin1Char('.')) > 1) version = library::FormatVersionShort(version);
    return version;
}

// A missing source counts as success. True therefore doesn't prove that a copy exists, and callers
// that need one check it themselves.
bool CopyFileIfExists(const QString& Source, const QString& Dest)
{
    if (!QFileInfo(Source).isFile()) return true;
    return library::CopyFileWithProgress(Source, Dest, true);
}

// Deletes recursively a path that was read back from an INI or a journal, so it accepts nothing
// but a direct child of this program's history folder.
bool DeleteSafetyBackupFolder(const QString& ProgramPath, const QString& Path)
{
    if (Path.trimmed().isEmpty()) return false;
    // The stored backup paths end with "/". Without cleanPath, absolutePath would return the
    // backup folder itself and the parent test would fail.
    const QString parent = QFileInfo(QDir::cleanPath(Path)).absolutePath();
    const QString history = QDir::cleanPath(historyFolder(ProgramPath));
    // Two folders that don't exist both have an empty canonical path and would compare equal,
    // hence the extra test for emptiness.
    if (QFileInfo(parent).canonicalFilePath() != QFileInfo(history).canonicalFilePath() ||
        QFileInfo(parent).canonicalFilePath().isEmpty())
        return false;
    // Nothing at the path counts as already deleted and gives true. A file, or a link to something
    // that exists, is left alone and gives false.
    if (!QFileInfo(Path).isDir() || QFileInfo(Path).isSymLink()) return !QFileInfo::exists(Path);
    return QDir(Path).removeRecursively();
}

// --- The journal of a run --------------------------------------------------------
//
// [Run] State=writing|renaming, BackupPath, Section, Count, Folders
// [Files] Target<n>, Temp<n>, New<n>
// "writing": temporary files are being made, nothing in place has changed;
// "renaming": every temporary file is whole and they are being put in place.

namespace
{

// One packaged file on its way through the run. planFiles fills in the paths, prepareFiles settles
// Write, MakeUpdateSafetyBackup adds BackupCopy and ApplyUpdateFiles sets Renamed.
struct TWorkFile
{
    TUpdateFileSpec Spec;
    QString Relative;  // the history's path: FileDestination + FileNev, "/"-separated
    QString EntryName; // the name inside the package
    // The folder that Target may not leave: the program's folder or the common one.
    QString Base;
    QString Target;
    // Lies in the same folder as Target, so that putting it in place is a rename within one file
    // system and not a copy.
    QString Temp;
    QString BackupCopy;
    // Whether a file stood at Target when the run was planned. An undo restores such a file from
    // the backup and deletes the others.
    bool Existed = false;
    // False when the user chose to keep a newer installed file; backup and rename then pass it
    // over.
    bool Write = true;
    // Set only after the rename succeeded, so RollbackUpdate knows which targets it has to put
    // back.
    bool Renamed = false;
    // Index of the entry in the package, -1 until planFiles has found it.
    int Entry = -1;
};

// State of a run as recovery needs it. Of the work files only Target, Temp and Existed reach the
// disk; after loadJournal the other fields hold their defaults.
struct TJournal
{
    QString State;
    QString BackupPath;
    QString Section;
    QStringList Folders; // made by the run, deepest last
    QList<TWorkFile> Files;
    // The program's INI with the new version, put in place after the files.
    QString IniTarget;
    // Empty when no stamped INI is waiting; the code that applies, undoes or recovers a run tests
    // this before touching the file.
    QString IniTemp;
};

// Writes the whole journal anew on each call. Counts are stored and entries numbered from 1, which
// is how loadJournal knows how far to read.
void saveJournal(const QString& programPath, const TJournal& j)
{
    QStringList lines;
    lines << QStringLiteral("[Run]") << QStringLiteral("State=") + j.State << QStringLiteral("BackupPath=") + j.BackupPath
          << QStringLiteral("Section=") + j.Section << QStringLiteral("Count=") + QString::number(j.Files.size())
          << QStringLiteral("FolderCount=") + QString::number(j.Folders.size())
          << QStringLiteral("Ini=") + j.IniTarget << QStringLiteral("IniTemp=") + j.IniTemp;
    for (int i = 0; i < j.Folders.size(); ++i)
        lines << QStringLiteral("Folder%1=").arg(i + 1) + j.Folders[i];
    lines << QString() << QStringLiteral("[Files]");
    // Existed is stored the other way round: New<n>=1 marks a target that was not there before.
    for (int i = 0; i < j.Files.size(); ++i) {
        const TWorkFile& f = j.Files[i];
        lines << QStringLiteral("Target%1=").arg(i + 1) + f.Target << QStringLiteral("Temp%1=").arg(i + 1) + f.Temp
              << QStringLiteral("New%1=").arg(i + 1) + (f.Existed ? QStringLiteral("0") : QStringLiteral("1"));
    }
    // UTF-8: the paths are file names, whatever the code page of the INI files.
    platform::SaveFileSafely(journalFile(programPath), (lines.join(QStringLiteral("\n")) + QLatin1Char('\n')).toUtf8());
}

// False means there is no readable journal. Section headings are ignored and all keys land in one
// map, so a key name must stay unique across both sections.
bool loadJournal(const QString& programPath, TJournal& j)
{
    QFile file(journalFile(programPath));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QMap<QString, QString> values;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Cut at the first "=" only, so a path that contains the character comes back whole.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) values.insert(line.left(eq), line.mid(eq + 1));
    }
    j.State = values.value(QStringLiteral("State"));
    j.BackupPath = values.value(QStringLiteral("BackupPath"));
    j.Section = values.value(QStringLiteral("Section"));
    j.IniTarget = values.value(QStringLiteral("Ini"));
    j.IniTemp = values.value(QStringLiteral("IniTemp"));
    // A missing or unreadable count converts to 0, which leaves the list empty.
    const int folders = values.value(QStringLiteral("FolderCount")).toInt();
    for (int i = 1; i <= folders; ++i)
        j.Folders << values.value(QStringLiteral("Folder%1").arg(i));
    const int count = values.value(QStringLiteral("Count")).toInt();
    for (int i = 1; i <= count; ++i) {
        TWorkFile f;
        f.Target = values.value(QStringLiteral("Target%1").arg(i));
        f.Temp = values.value(QStringLiteral("Temp%1").arg(i));
        // A missing New<n> counts as an existing target.
        f.Existed = values.value(QStringLiteral("New%1").arg(i)) != QLatin1String("1");
        j.Files << f;
    }
    return true;
}

// This closes a run: with no journal on disk, RecoverInterruptedUpdate has nothing to settle. It
// has to come after the work the journal describes.
void removeJournal(const QString& programPath)
{
    QFile::remove(journalFile(programPath));
    platform::SyncFolderOf(journalFile(programPath));
}

// Goes from the deepest folder up, since a parent can't be removed before its child. rmdir takes
// only empty folders, so one that has received other files stays.
void removeMadeFolders(const QStringList& folders)
{
    for (qsizetype i = folders.size() - 1; i >= 0; --i)
        QDir().rmdir(folders[i]);
}

// A journal saved before the backup began has no section name, and the first run has no history
// file; neither case is an error.
void eraseHistorySection(const QString& programPath, const QString& section)
{
    if (section.isEmpty() || !QFileInfo(historyFile(programPath)).isFile()) return;
    platform::TIniFile history(historyFile(programPath));
    if (history.SectionExists(section)) history.EraseSection(section);
}

} // namespace

// Returns true when there was nothing to settle or all of it was settled. On false the journal
// stays, and the next run tries again. Repeating is harmless because each step first checks
// whether its temporary file is still there.
bool RecoverInterruptedUpdate(const QString& ProgramPath)
{
    // The history folder is ours: a dot-file in it is a temporary file of a
    // save that was cut off.
    const QDir history(historyFolder(ProgramPath));
    for (const QString& name : history.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(QLatin1Char('.'))) QFile::remove(history.filePath(name));
    TJournal j;
    if (!loadJournal(ProgramPath, j)) return true;
    bool ok = true;
    // A missing temporary file means its rename was already done, or the user declined the file.
    // If a run of three files was killed after the first rename, entry 1 is skipped and entries 2
    // and 3 are put in place.
    if (j.State == QLatin1String("renaming")) {
        // Every temporary file was whole: finish the run.
        for (const TWorkFile& f : j.Files)
            if (!f.Temp.isEmpty() && QFileInfo::exists(f.Temp) && !platform::RenameIntoPlace(f.Temp, f.Target))
                ok = false;
        if (!j.IniTemp.isEmpty() && QFileInfo::exists(j.IniTemp) && !platform::RenameIntoPlace(j.IniTemp, j.IniTarget))
            ok = false;
    } else {
        // Any other state, an empty one included, is treated as "writing": the targets still hold
        // their old contents, so dropping what the run added is a full undo.
        for (const TWorkFile& f : j.Files)
            if (!f.Temp.isEmpty() && QFileInfo::exists(f.Temp) && !QFile::remove(f.Temp)) ok = false;
        if (!j.IniTemp.isEmpty() && QFileInfo::exists(j.IniTemp) && !QFile::remove(j.IniTemp)) ok = false;
        // Only after the temporary files are gone, since rmdir fails on a folder that still holds
        // one.
        removeMadeFolders(j.Folders);
        eraseHistorySection(ProgramPath, j.Section);
        // Removes a backup that may be half made; the targets were not changed, so it is not
        // needed.
        if (!j.BackupPath.isEmpty()) DeleteSafetyBackupFolder(ProgramPath, j.BackupPath);
    }
    if (ok) removeJournal(ProgramPath);
    return ok;
}

// --- The run ---------------------------------------------------------------------

struct TProgramUpdate::TPrivate
{
    TUpdateSpec spec;
    QString script;
    QString programPath;
    // Set when the backup is made, and used again for the time stamp in the program's INI.
    platform::TDateTime runTime = 0;
    // The package's own copy inside the backup folder; further volumes are copied next to it.
    QString packageCopy;
    // Decides what a failed rename leads to: RollbackUpdate when true, only the removal of
    // temporary files when false.
    bool haveBackup = false;
    bool journalOpen = false;
    TJournal journal;
    // An alias of the journal's list, so every change to a work file is in the journal the next
    // time it is saved.
    QList<TWorkFile>& files = journal.Files;
};

TProgramUpdate::TProgramUpdate(TKarbantartasAdatok& Job, const TUpdateSpec& Spec, const QString& ScriptFileName)
    : d(std::make_unique<TPrivate>()), m_job(Job)
{
    d->spec = Spec;
    d->script = ScriptFileName;
    d->programPath = withSlash(Job.Program.ProgramPath);
}

TProgramUpdate::~TProgramUpdate() = default;

namespace
{

bool silent(const TKarbantartasAdatok& job)
{
    return job.KarbantartasInfo.Silent;
}

void progress(const TKarbantartasAdatok& job, const QString& text)
{
    if (!silent(job)) library::ShowProgress(text, QStringLiteral("Frissítés"), false, false);
}

// Message texts are markup (they use <CR><LF>), so file names and error texts have to pass through
// here or parts of them could be read as tags.
QString markup(const QString& text)
{
    return library::PlainTextToMarkup(text);
}

} // namespace

// Returns 0 for a complete backup, -1 on failure with the last error set, and -2 when the user
// declined to supply the next volume. With -1 and -2 the half-made folder and its history section
// are removed again. Expects the file list to be planned and unpacked already.
int TProgramUpdate::MakeUpdateSafetyBackup()
{
    pauseForCaller();
    int result = 0;
    const QString programPath = d->programPath;
    try {
        // History: the two latest runs stay before a new one is added.
        if (QFileInfo(historyFile(programPath)).isFile()) {
            platform::TIniFile history(historyFile(programPath));
            platform::TStringList sections;
            history.ReadSections(sections);
            QStringList names = sections.ToQStringList();
            names.sort();
            // takeFirst is the oldest run because the names sort by time. With five sections,
            // three go and two stay, so the new run makes three.
            while (names.size() > 2) {
                const QString oldest = names.takeFirst();
                DeleteSafetyBackupFolder(programPath,
                                         history.ReadString(oldest, QStringLiteral("BackupPath"), QString()));
                history.EraseSection(oldest);
            }
        }
        // The run's name must be new: a run within the same second waits for the next one.
        d->runTime = platform::Now();
        QString name = runName(d->runTime);
        for (int i = 0; i < 100; ++i) {
            const bool taken = QFileInfo::exists(historyFolder(programPath) + name) ||
                               (QFileInfo(historyFile(programPath)).isFile() &&
                                platform::TIniFile(historyFile(programPath)).SectionExists(name));
            if (!taken) break;
            // A TDateTime counts in days, so this adds one second. The name simply moves on; the
            // run does not sleep.
            d->runTime += 1.0 / 86400.0;
            name = runName(d->runTime);
        }
        m_sectionName = name;
        m_backupFolder = historyFolder(programPath) + name + QLatin1Char('/');
        d->journal.BackupPath = m_backupFolder;
        d->journal.Section = m_sectionName;
        // Saved before the folder is created, so that recovery after a kill knows which backup
        // folder and history section to remove.
        saveJournal(programPath, d->journal);
        d->packageCopy = m_backupFolder + QFileInfo(m_job.KarbantartasInfo.FileName).fileName();
        // Relative starts with "{cf}/" for common files, so they get a subfolder of their own in
        // the backup and can't collide with a program file of the same name.
        for (TWorkFile& f : d->files)
            f.BackupCopy = m_backupFolder + f.Relative;
        if (!silent(m_job))
            library::ShowProgress(QStringLiteral("Biztonsági mentés készítése..."), QStringLiteral("Frissítés"), false,
                                  false);
        if (QFileInfo::exists(m_backupFolder)) QDir(m_backupFolder).removeRecursively();
        if (!QDir().mkpath(m_backupFolder))
            failWith(QStringLiteral("A mappa nem hozható létre: %1").arg(m_backupFolder), EACCES);

        for (TWorkFile& f : d->files) {
            // A new file has no old content to keep, since an undo just deletes it; a file the
            // user declined won't be overwritten.
            if (!f.Existed || !f.Write) continue;
            QDir().mkpath(QFileInfo(f.BackupCopy).absolutePath());
            // A copy that is not checked is no backup: compare it with the original.
            if (!CopyFileIfExists(f.Target, f.BackupCopy)) failWith(library::LastErrorMessage(), library::LastErrorOSCode());
            // An empty hash means the original could not be read, which must fail here and not
            // count as a match.
            const QByteArray original = fileHash(f.Target);
            if (original.isEmpty() || original != fileHash(f.BackupCopy))
                failWith(QStringLiteral("A biztonsági másolat nem egyezik az eredetivel: %1").arg(f.BackupCopy), EIO);
            QCoreApplication::processEvents();
        }

        platform::TIniFile history(historyFile(programPath));
        // Read now, while the INI still holds the version from before this update.
        const QString installed = InstalledProgramVersion(m_job);
        history.WriteString(m_sectionName, QStringLiteral("Idopont"), idopontText(d->runTime));
        history.WriteString(m_sectionName, QStringLiteral("User"), library::GetUserNameText());
        history.WriteString(m_sectionName, QStringLiteral("BackupPath"), m_backupFolder);
        history.WriteString(m_sectionName, QStringLiteral("UpdateFileName"), d->packageCopy);
        history.WriteString(m_sectionName, QStringLiteral("OldVersion"), installed);
        history.WriteString(m_sectionName, QStringLiteral("NewVersion"), d->spec.KiadasiVerzio);
        history.WriteString(m_sectionName, QStringLiteral("OldFileVersion"), m_job.Program.FileVersionString);
        history.WriteString(m_sectionName, QStringLiteral("NewFileVersion"), d->spec.ProgramFileVerzio);

        // The package and its volumes.
        const QString package = m_job.KarbantartasInfo.FileName;
        if (!CopyFileIfExists(package, d->packageCopy)) failWith(library::LastErrorMessage(), library::LastErrorOSCode());
        // The header is opened only to learn how many volumes there are. If it can't be read, one
        // volume is assumed and the loop below does nothing.
        TAdvancedMediaStream header;
        header.SetOpenMode(QIODevice::ReadOnly);
        header.SetFileName(d->packageCopy);
        header.OpenFirstVolume(false);
        const int volumes = header.AMSErrorCode() == amsOK ? header.Header().VolumeCount : 1;
        header.Close();
        // Volume 0 is the package file copied above. With a VolumeCount of 3 the loop copies k = 1
        // and 2, which the question shows as disks 2 and 3.
        for (int k = 1; k < volumes && result == 0; ++k) {
            QString volume = TAdvancedMediaStream::volumeFileName(package, k);
            while (!QFileInfo(volume).isFile()) {
                const int answer = library::AskQuestion(
                    QStringLiteral("Kérem tegye be a frissítés következő (%1.) lemezét.<CR><LF>Folytatja a frissítést?")
                        .arg(k + 1));
                // 6 is the answer for yes. The question returns until the volume's file is found
                // or the user gives another answer.
                if (answer != 6) {
                    result = -2;
                    break;
                }
            }
            if (result == 0 && !CopyFileIfExists(volume, TAdvancedMediaStream::volumeFileName(d->packageCopy, k)))
                failWith(library::LastErrorMessage(), library::LastErrorOSCode());
        }
        // The history section has already been written by this point, so it has to be taken out
        // along with the folder.
        if (result == -2) {
            eraseHistorySection(programPath, m_sectionName);
            DeleteSafetyBackupFolder(programPath, m_backupFolder);
            m_backupFolder.clear();
        }
    } catch (...) {
        // Comes first, so that the exception is recorded before the clean-up runs; the caller
        // builds its message from it.
        library::SaveLastErrorEx();
        // A backup that is not whole is no backup: nothing of it stays.
        eraseHistorySection(programPath, m_sectionName);
        if (!m_backupFolder.isEmpty()) DeleteSafetyBackupFolder(programPath, m_backupFolder);
        m_backupFolder.clear();
        result = -1;
    }
    // False for a declined backup as well as for a failed one.
    d->haveBackup = result == 0;
    step(QStringLiteral("backup"), 0);
    return result;
}

namespace
{

// A failure that comes from the package itself (not from the disk): the run
// changes nothing and answers 0.
class EPackageFault : public platform::Exception
{
public:
    using platform::Exception::Exception;
};

const QString DamagedPackageText = QStringLiteral("A frissítőfájl valószínűleg megsérült!");

} // namespace

// Checks the package against the descriptor and works out every file's paths.
static void planFiles(TKarbantartasAdatok& job, const TUpdateSpec& spec, const QString& programPath,
                      TAdvancedMediaStream& archive, QList<TWorkFile>& files, const QString& runId)
{
    // Each fault below is thrown before a temporary file or the journal of this run exists, so a
    // refused package leaves the program folder as it was.
    if (spec.ProgramKod != job.Program.ProgramKod)
        throw EPackageFault(QStringLiteral("A frissítés nem ehhez a programhoz készült (programkód %1, várt %2).")
                                .arg(spec.ProgramKod)
                                .arg(job.Program.ProgramKod));
    if (spec.UpdateFileCount > 256 || spec.Files.size() > 256)
        throw EPackageFault(QStringLiteral("A frissítés túl sok fájlt tartalmaz (%1).").arg(spec.UpdateFileCount));
    // UpdateSpecOf may cut the list but keeps the announced count, so a descriptor that announces
    // more files than it can hold fails this comparison.
    if (spec.Files.size() != spec.UpdateFileCount)
        throw EPackageFault(DamagedPackageText);
    // Two entries for one target would share a temporary file and a backup copy, so a repeated
    // target is refused.
    QSet<QString> targets;
    for (int i = 0; i < spec.Files.size(); ++i) {
        const TUpdateFileSpec& s = spec.Files[i];
        TWorkFile f;
        f.Spec = s;
        TResolvedPath where;
        try {
            where = resolveDestination(programPath, s.FileDestination, s.FileNev);
        } catch (const platform::Exception& e) {
            // Rethrown as a package fault, so that ApplyProgramUpdate answers "nothing done" and
            // not "apply failed".
            throw EPackageFault(e.Message());
        }
        const bool common = s.FileDestination.contains(CfToken, Qt::CaseInsensitive);
        f.Base = where.Base;
        f.Target = where.Base + where.Relative + s.FileNev;
        f.Relative = (common ? CfToken + QLatin1Char('/') : QString()) + where.Relative + s.FileNev;
        // The lookup name keeps the descriptor's own separators. For "Help\" and "a.chm", Target
        // ends in "Help/a.chm" and Relative is "Help/a.chm", while EntryName is "Help\a.chm".
        // Common files are looked up by their bare name.
        f.EntryName = common ? s.FileNev : s.FileDestination + s.FileNev;
        // The run's id keeps this name apart from the leftovers of another run, and the journal
        // stores it so that recovery can find the file.
        f.Temp = QFileInfo(f.Target).absolutePath() + QStringLiteral("/.") + s.FileNev + TempSuffix + runId;
        try {
            checkConfined(f.Base, f.Target);
        } catch (const platform::Exception& e) {
            throw EPackageFault(e.Message());
        }
        // A rename can't replace a folder with a file; finding this out now avoids a failure
        // halfway through the renames.
        if (QFileInfo(f.Target).isDir())
            throw EPackageFault(QStringLiteral("A frissítendő fájl helyén mappa áll: %1").arg(f.Target));
        if (targets.contains(f.Target)) throw EPackageFault(DamagedPackageText);
        targets.insert(f.Target);
        f.Existed = QFileInfo(f.Target).isFile();
        // The entry: its full name, else a short name of 30 characters without a long name.
        int index = archive.FindEntry(3, f.EntryName, QString(), 0);
        if (index < 0) {
            // Long names may share their first characters, so a match on the shortened name is
            // accepted only for an entry that states no long name of its own.
            const int shortIndex = archive.FindEntry(3, f.EntryName.left(AMSShortNameChars), QString(), 0);
            TAMSEntry e;
            if (shortIndex >= 0 && archive.GetEntry(shortIndex, e) && !e.HasLongName) index = shortIndex;
        }
        if (index < 0) {
            library::ShowInfoMessage(markup(
                QStringLiteral("Index=%1; N=%2; DestinationPath=\"%3\"; Filenev=\"%4\"; S=\"%5\"; UpdateFileCount=%6; "
                               "TempPath=\"%7\"")
                    .arg(index)
                    .arg(i + 1)
                    .arg(s.FileDestination, s.FileNev, f.EntryName)
                    .arg(spec.UpdateFileCount)
                    .arg(archive.TempFolder())));
            throw EPackageFault(DamagedPackageText);
        }
        f.Entry = index;
        files << f;
    }
}

// Puts the prepared files in place one by one. On false some targets may be new and others old;
// the caller must follow with RollbackUpdate or clean up the temporary files.
bool TProgramUpdate::ApplyUpdateFiles()
{
    try {
        if (!silent(m_job)) progress(m_job, QStringLiteral("Frissítés folyamatban..."));
        if (d->haveBackup) {
            platform::TIniFile history(historyFile(d->programPath));
            int n = 0;
            // The number rises only for files that are written, so File1, File2 and so on have no
            // gaps in the history.
            for (const TWorkFile& f : d->files)
                if (f.Write) history.WriteString(m_sectionName, QStringLiteral("File%1").arg(++n), f.Relative);
        } else {
            d->journal.BackupPath.clear();
        }
        // Every file is whole beside its target: from here on the journal
        // says that a killed run is to be finished, not undone.
        d->journal.State = QStringLiteral("renaming");
        saveJournal(d->programPath, d->journal);
        for (int i = 0; i < d->files.size(); ++i) {
            TWorkFile& f = d->files[i];
            if (!f.Write) continue;
            step(QStringLiteral("rename"), i);
            QString error;
            if (!platform::RenameIntoPlace(f.Temp, f.Target, &error)) failWith(error, EACCES);
            // Stays unset when the rename throws, so the undo doesn't touch a target that still
            // has its old content.
            f.Renamed = true;
            QCoreApplication::processEvents();
        }
    } catch (...) {
        library::SaveLastErrorEx();
        return false;
    }
    // The files are in place: the new version goes into the INI.
    if (!d->journal.IniTemp.isEmpty()) {
        // A failure here is kept as the last error but does not fail the update: the files are
        // already in place and the old INI stays.
        QString error;
        if (!platform::RenameIntoPlace(d->journal.IniTemp, d->journal.IniTarget, &error)) {
            QFile::remove(d->journal.IniTemp);
            library::SetLastError(QStringLiteral("EOSError"), error, EACCES);
        }
    }
    // Comes after the INI rename, so a kill between the two still lets recovery finish the stamp.
    removeJournal(d->programPath);
    return true;
}

// Undoes a failed ApplyUpdateFiles and needs a complete backup. On disk the journal still says
// "renaming" at this point, so it must be removed or rewritten before the method ends, or the next
// run would carry the update forward.
void TProgramUpdate::RollbackUpdate()
{
    const QString programPath = d->programPath;
    if (!silent(m_job)) progress(m_job, QStringLiteral("Frissítés visszavonása folyamatban..."));
    // Taken first, because the copies and deletions below can replace the last error with one of
    // their own.
    const QString reason = library::LastErrorMessage();
    bool clean = true;
    try {
        for (TWorkFile& f : d->files) {
            // A renamed file is restored from its backup, or deleted if it was new. One that was
            // not renamed still has its old target, so only its temporary file goes.
            if (f.Renamed) {
                if (f.Existed) {
                    if (!library::CopyFileWithProgress(f.BackupCopy, f.Target, true)) clean = false;
                } else if (!QFile::remove(f.Target)) {
                    clean = false;
                }
            } else if (QFileInfo::exists(f.Temp) && !QFile::remove(f.Temp)) {
                clean = false;
            }
        }
        if (!d->journal.IniTemp.isEmpty()) QFile::remove(d->journal.IniTemp);
        // After the file loop, since only emptied folders can be removed.
        removeMadeFolders(d->journal.Folders);
        // The backup goes only when everything came back from it; otherwise it
        // stays, with its history section, for the user.
        if (clean) {
            eraseHistorySection(programPath, m_sectionName);
            DeleteSafetyBackupFolder(programPath, m_backupFolder);
            removeJournal(programPath);
        } else {
            // Temporary files that could not go now go with the next run.
            d->journal.State = QStringLiteral("writing");
            d->journal.BackupPath.clear();
            d->journal.Section.clear();
            // The temporary file of a renamed entry no longer exists; recovery passes over entries
            // with an empty Temp.
            for (TWorkFile& f : d->files)
                if (f.Renamed) f.Temp.clear();
            saveJournal(programPath, d->journal);
        }
        library::CloseProgress();
        if (!silent(m_job))
            library::ShowWarningMessage(
                QStringLiteral("A frissítés során hiba történt, ezért az vissza lett vonva (") + markup(reason) +
                QStringLiteral(")."));
    } catch (...) {
        library::SaveLastErrorEx();
        if (!silent(m_job))
            library::ShowWarningMessage(QStringLiteral("A frissítés visszavonása során hiba történt (") +
                                        markup(library::LastErrorMessage()) + QStringLiteral(")."));
    }
}

// Writes every file of the package as a temporary file beside its target.
static void prepareFiles(TKarbantartasAdatok& job, TAdvancedMediaStream& archive, QList<TWorkFile>& files,
                         QStringList& madeFolders, const std::function<void()>& saveJournalNow)
{
    // No target is changed in this loop. A failure at any file leaves just temporary files and new
    // folders, which the caller removes.
    for (int i = 0; i < files.size(); ++i) {
        TWorkFile& f = files[i];
        const QString folder = QFileInfo(f.Target).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            // Folders made by the run are listed so that an undo removes them.
            QStringList missing;
            // Climbs from the wanted folder to the first existing one and puts each step in front.
            // With only "/p" present, "/p/a/b" gives "/p/a" and then "/p/a/b", so parents come
            // before children and removeMadeFolders can work backwards.
            for (QString p = folder; !QFileInfo(p).exists(); p = QFileInfo(p).absolutePath())
                missing.prepend(p);
            madeFolders << missing;
            // Saved before mkpath, so folders made just before a kill are already listed for
            // removal.
            saveJournalNow();
            if (!QDir().mkpath(folder))
                throw platform::EOSError(QStringLiteral("A mappa nem hozható létre: %1").arg(folder), EACCES);
        }
        platform::TSafeSaveFile out(f.Target);
        // The planned name has to be used here, as it is the one the journal has on record.
        out.SetTemporaryName(f.Temp);
        if (!out.open(QIODevice::WriteOnly)) out.Raise();
        archive.ExtractToStream(&out, f.Entry);
        // The disk error is tested before the package error, because the two end differently: a
        // write failure is reported as a failed update, an unreadable entry as a damaged package
        // with nothing done.
        if (out.ErrorCode() != 0) out.Raise();
        if (archive.AMSErrorCode() != amsOK) throw EPackageFault(DamagedPackageText + QLatin1Char(' ') + archive.errorMessage());
        // A new program or script gets read and execute rights for everyone, and write for its
        // owner. For a file that replaces an existing one no permissions are set here.
        if (!f.Existed && isElfOrScript(f.Temp) &&
            !out.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::ExeOther))
            out.Raise();
        // Completes the temporary file only; the rename to Target waits for ApplyUpdateFiles.
        if (!out.Prepare()) out.Raise();

        // A program whose installed copy is newer is replaced only when the user agrees.
        const QString upper = f.Spec.FileNev.toUpper();
        // Names ending in .EXE or .DLL count as programs, and so does an installed file whose
        // first bytes show an ELF binary or a script.
        const bool versioned = upper.endsWith(QLatin1String(".EXE")) || upper.endsWith(QLatin1String(".DLL")) ||
                               (f.Existed && isElfOrScript(f.Target));
        // An unattended run skips the comparison and replaces newer files too.
        if (!silent(job) && versioned && f.Existed) {
            const QString installed = platform::ReadVersionInfoValue(f.Target, QStringLiteral("FILEVERSION"));
            const QString fresh = platform::ReadVersionInfoValue(f.Temp, QStringLiteral("FILEVERSION"));
            const QDateTime installedTime = QFileInfo(f.Target).lastModified();
            const QDateTime freshTime = QFileInfo(f.Temp).lastModified();
            // 6 means yes and is the starting value, so a file that raises no question is written.
            int answer = 6;
            // A lower file version asks the first question. The second comes only when both
            // version texts are the same and the unpacked file is older by time; differing texts
            // with no lower version raise none.
            if (library::VersionStrToInt64(fresh) < library::VersionStrToInt64(installed))
                answer = library::AskQuestion(
                    QStringLiteral("A frissítendő állomány (") + markup(f.Spec.FileNev) +
                        QStringLiteral(") frissebb verziószámú, mint amit telepítenénk. Kívánja hogy mégis felülírjuk?"),
                    256);
            else if (!(freshTime >= installedTime || installed != fresh))
                answer = library::AskQuestion(
                    QStringLiteral("A frissítendő állomány (") + markup(f.Spec.FileNev) +
                        QStringLiteral(") frissebb időpontú, mint amit telepítenénk. Kívánja hogy mégis felülírjuk?"),
                    256);
            // The entry stays in the list with Write false. Later steps skip it, and recovery
            // finds no temporary file for it.
            if (answer != 6) {
                f.Write = false;
                QFile::remove(f.Temp);
            }
        }
        step(QStringLiteral("temp"), i);
        QCoreApplication::processEvents();
    }
}

// Runs the update from recovery to result and returns true only when the files are in place. The
// result value, text and error string are set along the way: UpdateNothingDone at the start, then
// a failure or success value as the steps decide.
bool TProgramUpdate::ApplyProgramUpdate()
{
    TKarbantartasInfo& k = m_job.KarbantartasInfo;
    const QString programPath = d->programPath;
    m_resultValue = UpdateNothingDone;
    m_resultText.clear();
    m_errorString.clear();
    bool result = false;
    // Every return below goes through here, so an automatic run with a script file gets its result
    // written whichever way the run ends.
    auto finish = [&](bool ok) {
        if (k.Automatikus && !d->script.isEmpty() && QFileInfo(d->script).isFile())
            WriteJobResult(d->script, m_resultValue, m_resultText, m_errorString);
        return ok;
    };
    // For ends without a rollback. The folders go after the temporary files so that they are
    // empty, and the journal goes last so that a kill in between can still be recovered.
    auto cleanTemps = [&] {
        for (const TWorkFile& f : d->files)
            if (!f.Temp.isEmpty() && QFileInfo::exists(f.Temp)) QFile::remove(f.Temp);
        if (!d->journal.IniTemp.isEmpty()) QFile::remove(d->journal.IniTemp);
        removeMadeFolders(d->journal.Folders);
        removeJournal(programPath);
    };

    // A run that was killed is finished or undone first.
    if (!RecoverInterruptedUpdate(programPath)) {
        library::SaveLastError();
        m_errorString = QStringLiteral("Egy korábbi, megszakadt frissítés nem zárható le: %1").arg(journalFile(programPath));
        return finish(false);
    }

    // 1-2: the version question.
    const QString installed = InstalledProgramVersion(m_job);
    // An unknown installed version is an empty text and ranks below the package's, so it raises no
    // question. A silent run loads an older version without asking.
    if (!silent(m_job) && CompareVersions(installed, d->spec.KiadasiVerzio) > 0 &&
        library::AskQuestion(QStringLiteral("A frissítés korábbi programot tartalmaz, mint a telepített. Kívánja mégis "
                                            "betölteni a frissítést?")) != 6)
        return finish(false);

    TAdvancedMediaStream archive;
    archive.SetOpenMode(QIODevice::ReadOnly);
    archive.SetCopyFilesToTemp(false);
    archive.SetCreateIfMissing(false);
    if (KarbantartoDM()) archive.SetOnAMSNextVolume([](TAdvancedMediaStream* s, int v, const QString& u, QString& p) {
            KarbantartoDM()->UpdateAMSAMSNextVolume(s, v, u, p);
        });
    // Time plus process id, so two runs started within the same second still use different
    // temporary names.
    const QString runId = runName(platform::Now()) + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
    try {
        // The package is checked before anything is touched.
        archive.SetFileName(k.FileName);
        archive.Open();
        if (archive.AMSErrorCode() != amsOK || !archive.Active() || archive.DirectoryDamaged())
            throw EPackageFault(DamagedPackageText + QLatin1Char(' ') + archive.errorMessage());
        planFiles(m_job, d->spec, programPath, archive, d->files, runId);
        // The journal is saved into this folder, so it must exist first.
        if (!QDir().mkpath(historyFolder(programPath)))
            throw platform::EOSError(QStringLiteral("A mappa nem hozható létre: %1").arg(historyFolder(programPath)), EACCES);
        d->journal.State = QStringLiteral("writing");
        // On disk before the first temporary file is made; from here a killed run can be undone.
        saveJournal(programPath, d->journal);
        prepareFiles(m_job, archive, d->files, d->journal.Folders, [&] { saveJournal(programPath, d->journal); });
        archive.Close();
    } catch (const EPackageFault& e) {
        library::SaveLastErrorEx();
        archive.Close();
        cleanTemps();
        // The package was at fault and no target was touched, so the result is that nothing was
        // done.
        m_resultValue = UpdateNothingDone;
        m_errorString = e.Message();
        m_resultText = QStringLiteral("A frissítés során hiba történt (") + e.Message() + QStringLiteral(")");
        if (!silent(m_job)) library::ShowWarningMessage(markup(m_resultText) + QLatin1Char('.'));
        return finish(false);
    } catch (...) {
        library::SaveLastErrorEx();
        archive.Close();
        cleanTemps();
        // A disk or system error ends as a failed update, although here too the targets still have
        // their old contents.
        m_resultValue = UpdateApplyFailed;
        m_errorString = library::LastErrorMessage();
        m_resultText = QStringLiteral("A frissítés során hiba történt (") + m_errorString + QStringLiteral(")");
        if (!silent(m_job)) library::ShowWarningMessage(markup(m_resultText) + QLatin1Char('.'));
        return finish(false);
    }

    // 3: the safety backup.
    const int backup = MakeUpdateSafetyBackup();
    if (backup == -1) {
        m_resultValue = UpdateBackupFailed;
        m_errorString = library::LastErrorMessage();
        m_resultText = QStringLiteral("A biztonsági mentés készítése során hiba történt (") + m_errorString +
                       QStringLiteral(").");
        bool goOn = false;
        // An unattended run stops with UpdateBackupFailed. With a user present the value goes back
        // to UpdateNothingDone, which is what remains if the offer to continue without a backup is
        // declined.
        if (!silent(m_job)) {
            m_resultValue = UpdateNothingDone;
            goOn = library::AskQuestion(
                       QStringLiteral("A biztonsági mentés készítése során hiba történt (") + markup(m_errorString) +
                           QStringLiteral("). Ez azt jelenti, hogy a frissítést nem fogja tudni visszavonni hiba "
                                          "esetén!<CR><LF>Kívánja mégis folytatni a frissítést?"),
                       256) == 6;
        }
        if (!goOn) {
            cleanTemps();
            return finish(false);
        }
    } else if (backup == -2) {
        cleanTemps();
        m_resultValue = UpdateNothingDone;
        return finish(false);
    }

    // The program's INI gets the new version right after the files.
    try {
        const QString iniName = library::ProgramKindInfo(m_job.Program.ProgramKod).IniFile;
        const QString own = withSlash(m_job.Karbantarto.ProgramPath) + iniName;
        // An INI beside the maintenance program takes precedence over the one in the updated
        // program's folder. If neither is a file, no stamp is made.
        const QString ini = !iniName.isEmpty() && QFileInfo(own).isFile() ? own : programPath + iniName;
        if (!iniName.isEmpty() && QFileInfo(ini).isFile()) {
            const QString temp = QFileInfo(ini).absolutePath() + QStringLiteral("/.") + QFileInfo(ini).fileName() +
                                 TempSuffix + runId;
            d->journal.IniTarget = ini;
            d->journal.IniTemp = temp;
            // Saved before the temporary INI is created, so recovery can find it after a kill.
            saveJournal(programPath, d->journal);
            // The stamps are made on a work copy in the history folder, so
            // that beside the INI there is only the one temporary file the
            // journal names.
            const QString work = historyFolder(programPath) + QStringLiteral(".Program.ini") + TempSuffix + runId;
            if (!library::CopyFileWithProgress(ini, work, true))
                failWith(library::LastErrorMessage(), library::LastErrorOSCode());
            QByteArray stamped;
            {
                platform::TIniFile stamp(work);
                stamp.WriteString(QStringLiteral("Program"), QStringLiteral("Verzioszam"), d->spec.KiadasiVerzio);
                stamp.WriteString(QStringLiteral("Program"), QStringLiteral("UtolsoFrissites"), idopontText(d->runTime));
                stamp.WriteString(QStringLiteral("Program"), QStringLiteral("SajatFrissitesiUtvonal"), k.SajatUtvonal);
                QFile in(work);
                if (!in.open(QIODevice::ReadOnly)) failWith(in.errorString(), EIO);
                stamped = in.readAll();
            }
            QFile::remove(work);
            // Writes the stamped bytes under the journal's name and stops at Prepare;
            // ApplyUpdateFiles renames it after the program files.
            platform::TSafeSaveFile out(ini);
            out.SetTemporaryName(temp);
            if (!out.open(QIODevice::WriteOnly) || out.write(stamped) != stamped.size() || !out.Prepare()) out.Raise();
        }
    } catch (...) {
        // The update does not depend on the stamp; the old INI stays.
        library::SaveLastErrorEx();
        // With the names cleared ApplyUpdateFiles skips the INI, and its save of the "renaming"
        // state writes the empty names to the journal as well.
        if (!d->journal.IniTemp.isEmpty()) QFile::remove(d->journal.IniTemp);
        d->journal.IniTemp.clear();
        d->journal.IniTarget.clear();
    }

    // 4: the files.
    if (ApplyUpdateFiles()) {
        m_resultValue = UpdateApplied;
        m_errorString.clear();
        m_resultText = QStringLiteral("A(z) ") + m_job.Program.ProgramAzonosito +
                       QStringLiteral(" frissítése sikeresen befejeződött.");
        library::CloseProgress();
        if (!silent(m_job)) library::ShowInfoMessageEx(markup(m_resultText), 65536);
        result = true;
    } else {
        m_resultValue = UpdateApplyFailed;
        // Kept before the rollback, which may set a different last error; the result text then
        // still names the original cause.
        m_errorString = library::LastErrorMessage();
        m_resultText = QStringLiteral("A frissítés során hiba történt (") + m_errorString + QStringLiteral(")");
        if (d->haveBackup) {
            RollbackUpdate();
        } else {
            // Without a backup the files already renamed keep their new content, and only what was
            // not yet put in place is removed.
            cleanTemps();
            library::CloseProgress();
            if (!silent(m_job))
                library::ShowWarningMessage(QStringLiteral("A frissítés során hiba történt (") + markup(m_errorString) +
                                            QStringLiteral("). Biztonsági mentés hiányában a frissítés visszavonása "
                                                           "nem lehetséges."));
        }
    }
    return finish(result);
}

bool ApplyProgramUpdate(TKarbantartasAdatok& Job, const TUpdateSpec& Spec, const QString& ScriptFileName)
{
    TProgramUpdate run(Job, Spec, ScriptFileName);
    return run.ApplyProgramUpdate();
}

} // namespace maintenance

// --- The engine of the job record ----------------------------------------------

namespace maintenance
{

// Copies at most MaxUpdateFiles entries but leaves the announced count uncut, so that planFiles
// can notice when the two differ.
TUpdateSpec UpdateSpecOf(const TUpdatePackageInfo& Info)
{
    TUpdateSpec spec;
    const TUpdateDescriptor& d = Info.Descriptor;
    spec.ProgramKod = d.ProgramKod;
    spec.KiadasiVerzio = d.KiadasiVerzio;
    spec.ProgramFileVerzio = d.ProgramFileVerzio;
    spec.UpdateFileCount = d.UpdateFileCount;
    for (int i = 0; i < qMin<int>(d.UpdateFileCount, MaxUpdateFiles); ++i)
        spec.Files << TUpdateFileSpec{d.Files[static_cast<size_t>(i)].FileNev, d.Files[static_cast<size_t>(i)].FileDestination};
    return spec;
}

namespace
{

// One row in the treated program's LOGTABLE; a failure is only noted: the
// update itself stands. The data module's connection is used when the wizard
// has one; an unattended run has no login step, so the system database is
// reached with the connection the job script and the program's INI give.
void logUpdate(TKarbantartasAdatok& job, const QString& oldVersion, const QString& newVersion)
{
    // The values are quoted because they stand in one text separated by semicolons.
    QString text = QStringLiteral("NEWVERSION=") + QuotedText(newVersion) + QStringLiteral("; OLDVERSION=") +
                   QuotedText(oldVersion) + QStringLiteral("; KARBANTARTOFILEVERSION=") +
                   QuotedText(job.Karbantarto.FileVersionString);
    const bool simple = UsesSimpleLogLayout(job.Program.ProgramKod);
    if (simple) text.prepend(QStringLiteral("Frissítés: "));
    TKarbantartoDM* dm = KarbantartoDM();
    platform::FbDatabase own;
    // An open connection of the data module is preferred; otherwise the local object is opened
    // here and closed again below.
    platform::FbDatabase* db = dm && dm->KarbantartoDB.Connected() ? &dm->KarbantartoDB : &own;
    if (db == &own) {
        const QString system = library::ProgramKindInfo(job.Program.ProgramKod).SystemDatabase;
        // A program kind without a system database has nowhere to log to.
        if (system.isEmpty()) return;
        try {
            own.SetDatabaseName(GbakDatabaseName(job.Connection, system));
            SetProgramDatabaseParams(own, job.Connection.UserInfo1, job.Connection.UserInfo2);
            own.Open();
        } catch (...) {
            library::SaveLastErrorEx();
            return;
        }
    }
    {
        // The inner block ends the log object's life before the connection it uses is closed.
        TTalvexEventDatabaseLog log(db, job.Program.ProgramKod, true, 0, library::GetUserNameText(), 0);
        log.SetSimpleLayout(simple);
        log.LogEvent(ekUpdate, QStringLiteral("Frissítés"), text, QString(), 0, 0, 1);
    }
    // The data module's connection is left open, as it belongs to the wizard. An error on closing
    // the local one is dropped because the row has been dealt with by then.
    if (db == &own) {
        try {
            own.Close();
        } catch (...) {
        }
    }
}

} // namespace

bool ApplyProgramUpdate(TKarbantartasAdatok& Job)
{
    TProgramUpdate run(Job, UpdateSpecOf(Job.FrissitesInfo), JobScriptFileName());
    // Has to be read before the run, since a successful update puts the new version into the INI.
    // The log row, written only on success, needs both.
    const QString oldVersion = InstalledProgramVersion(Job);
    const bool ok = run.ApplyProgramUpdate();
    if (ok) logUpdate(Job, oldVersion, Job.FrissitesInfo.Descriptor.KiadasiVerzio);
    return ok;
}

void RegisterProgramUpdateEngine()
{
    // The header type is tested only after the package was read successfully, because the reading
    // fills it in. A readable package of another type is refused.
    SetUpdatePackageReader([](const QString& FileName, TKarbantartasAdatok& Job) {
        return ReadUpdatePackageInfo(FileName, nullptr, Job) && Job.FrissitesInfo.Header.Tipus == itUpdatePackage;
    });
    // Ties update jobs to the overload that takes only the job, which also writes the log row.
    SetMaintenanceEngine(kmUpdate, [](TKarbantartasAdatok& Job) { return ApplyProgramUpdate(Job); });
}

} // namespace maintenance
