/*
 * Carries out one install run and records the links it made so that they can be removed later.
 * RunWithMessages wraps RunInstallMethod, which starts a program, extracts the groups from the
 * package, creates the links with their map, and starts a second program. The steps share the
 * method, the installation folder and the link helper held by TInstallProcess. Extraction and link
 * problems are reported through OnLine and folded into a bool, so OnLine has to be set before the
 * run or the notes are lost.
 */
#include "installer/InstallProcess.h"

#include "installer/MediaStream.h"
#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/ShellFoldersAPI.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "platform/XdgFolders.h"

#include <QDir>
#include <QFileInfo>

namespace installer
{

namespace
{

// One replace pass does not rescan its own output, hence the loop: "a////b" becomes "a//b" and
// then "a/b". A leading "//" is reduced to "/" as well.
QString singleSeparators(QString path)
{
    path = platform::ToNativeSeparators(path);
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

// Returns a normal form to compare, not a yes or no: "/opt/t/" and "/opt//t" both give "/opt/t".
// The comparison is purely textual, so links are not resolved and letter case counts.
QString sameFolder(const QString& path)
{
    return QDir::cleanPath(singleSeparators(path));
}

} // namespace

// DefaultDir may start with a separator of its own, because the doubled one is reduced afterwards:
// a base of "/opt" and "\Telvora" give "/opt/Telvora".
QString DefaultInstallFolder(const QString& DefaultDir)
{
    return singleSeparators(platform::ProgramFilesFolder() + QLatin1Char('/') + DefaultDir);
}

QString GetDesktopFolder()
{
    return library::GetSpecialFolderPath(platform::CSIDL_DESKTOPDIRECTORY);
}

QString UninstallMapPath(const QString& InstallDir)
{
    return singleSeparators(InstallDir + QLatin1Char('/') + UninstallMapName);
}

// With InstallDir "/opt/t", the field "*bin\app" becomes "/opt/t/bin/app". A field without a star
// only has its separators changed, and a star inside InstallDir itself is not expanded again.
QString ExpandInstallDir(const QString& Field, const QString& InstallDir)
{
    QString f = Field;
    const qsizetype star = f.indexOf(QLatin1Char('*'));
    if (star >= 0) f.replace(star, 1, InstallDir + QLatin1Char('/'));
    return singleSeparators(f);
}

// The result has exactly Fields elements, which lets callers index it without checking: "a;b"
// split into 4 gives "a", "b" and two empty strings.
QStringList SplitShortcutLine(const QString& Line, int Fields)
{
    QStringList fields;
    QString rest = Line;
    for (int i = 0; i < Fields; ++i) {
        const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
        if (semicolon >= 0) {
            fields << rest.left(semicolon);
            // The text after each semicolon is cut to 255 characters, so the fields after the
            // first share that length between them.
            rest = rest.mid(semicolon + 1).left(255);
        } else {
            fields << rest;
            rest.clear();
        }
    }
    return fields;
}

TInstallProcess::TInstallProcess(TInstallMethod Method, const QString& InstallDir, const QString& MethodDefaultDir)
    : m_method(Method), m_installDir(InstallDir), m_methodDefaultDir(MethodDefaultDir)
{
}

TInstallProcess::~TInstallProcess() = default;

// Notes are dropped silently when no handler is set, so the class can run without any listener.
void TInstallProcess::line(const QString& Text)
{
    if (OnLine) OnLine(Text);
}

void TInstallProcess::processMessages()
{
    if (OnProcessMessages) OnProcessMessages();
}

// The order matters: links are made after extraction because the launcher text depends on whether
// the target is already an executable file. Only imFull and imUpdate extract; any other method
// returns false. The result covers extraction, links and map, but not the two external commands.
bool TInstallProcess::RunInstallMethod()
{
    processMessages();
    RunExternalFile(GetExecuteCommand(m_method, true));
    bool result = false;
    if (m_method == TInstallMethod::imFull || m_method == TInstallMethod::imUpdate) result = ExtractMethodGroups();
    // The map and the links are written even after a failed extraction, so
    // that what was made can still be removed.
    if (!WriteShortcutsAndUninstallMap()) result = false;
    processMessages();
    // Started whatever the result so far, so this program cannot rely on the files having been
    // extracted.
    RunExternalFile(GetExecuteCommand(m_method, false));
    return result;
}

// Opens the package once and serves every group from it. A group that fails makes the result false
// but does not stop the groups after it.
bool TInstallProcess::ExtractMethodGroups()
{
    platform::TStringList groups;
    GetExtractGroups(m_method, groups);
    if (groups.IsEmpty()) {
        line(QStringLiteral("A telepítő leírás nem nevez meg kibontandó csoportot."));
        return false;
    }
    TMediaStream store;
    store.SetReadOnly(true);
    store.SetFileName(platform::ToNativeSeparators(GetPrgPackage()));
    // Testing for the file first gives a missing package its own message, apart from one that
    // exists but cannot be opened.
    if (!QFileInfo(store.FileName()).isFile()) {
        line(QStringLiteral("Nem található a telepítő csomag: %1").arg(store.FileName()));
        return false;
    }
    // The handler captures this, which is fine because the store is local and goes away before the
    // method returns.
    store.OnSkipped = [this](TMediaStream&, const QString& Name) {
        line(QStringLiteral("Kihagyva (Windows könyvtárba való állomány): %1").arg(Name));
    };
    store.Open();
    if (!store.Active()) {
        line(QStringLiteral("A telepítő csomag nem nyitható meg: %1").arg(store.FileName()));
        return false;
    }
    bool result = true;
    for (int i = 0; i < groups.Count(); ++i) {
        const int group = groups[i].toInt();
        // The try block sits inside the loop so that an exception ends only the current group, and
        // Close below is still reached.
        try {
            if (!ExtractOneGroup(store, group)) result = false;
        } catch (const std::exception&) {
            // Whatever stopped the group, the run did not succeed.
            result = false;
        }
    }
    store.Close();
    return result;
}

// Works in two passes: the first walks the index to find the folder named by the group's entry,
// the second extracts the files into it. A group with no such entry counts as success, and no
// folder is created for it.
bool TInstallProcess::ExtractOneGroup(TMediaStream& Store, int Group)
{
    auto failed = [&](const QString& why) {
        line(QStringLiteral("Hiba a(z) %1. csoport kibontásakor: %2").arg(Group).arg(why));
        return false;
    };
    // The store is shared between groups, so the position left by the previous one must be reset
    // before searching.
    Store.SeekEntry(0, 0);
    QString folder;
    bool found = false;
    while (!Store.EndOfIndex()) {
        TStreamIndexEntry e;
        Store.ReadEntry(true, e);
        // The error is checked before the entry is looked at, as a failed read leaves nothing
        // usable in it.
        if (Store.ErrorCode() != 0) return failed(Store.ErrorText());
        if (e.EntryKind == EntryKindGroup && e.Group == Group) {
            if (!e.NameLengthValid()) return failed(QStringLiteral("hibás csoportnév"));
            const QString name = e.EntryName();
            // An empty group folder is the installation folder itself.
            folder = platform::ToNativeSeparators(name).trimmed().isEmpty()
                         ? m_installDir
                         : JoinConfined(m_installDir, name);
            if (folder.isEmpty()) return failed(QStringLiteral("a csoport könyvtára (%1) nem fogadható el").arg(name));
            found = true;
            break;
        }
    }
    if (!found) return true;
    if (!QDir().mkpath(folder)) return failed(QStringLiteral("a(z) %1 könyvtár nem hozható létre").arg(folder));
    // A link inside the installation folder must not carry the group out of it.
    const QString root = QFileInfo(m_installDir).canonicalFilePath();
    // canonicalFilePath returns an empty string for a path that does not exist, which is why the
    // folder is created before this comparison.
    const QString real = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps a sibling from passing as a subfolder: with root "/opt/t", the path
    // "/opt/t/bin" matches but "/opt/t2" does not.
    if (real != root && !real.startsWith(root + QLatin1Char('/')))
        return failed(QStringLiteral("a(z) %1 könyvtár a telepítés helyén kívülre mutat").arg(folder));
    // The search stopped at the group's entry, so the store goes back to the start before
    // extraction.
    Store.SeekEntry(0, 0);
    Store.ExtractGroupFiles(folder, Group);
    if (Store.ErrorCode() != 0) return failed(Store.ErrorText());
    return true;
}

// An existing map is loaded and extended, so links recorded by earlier runs stay listed. If it
// cannot be read, the method returns before making any link, which avoids both unrecorded links
// and overwriting the old map.
bool TInstallProcess::WriteShortcutsAndUninstallMap()
{
    bool ok = true;
    const QString mapPath = UninstallMapPath(m_installDir);
    platform::TStringList map;
    try {
        if (QFileInfo(mapPath).isFile()) map.LoadFromFile(mapPath, platform::CodePage::Windows1250);
    } catch (const platform::Exception& e) {
        line(QStringLiteral("Az eltávolítási térkép nem olvasható: %1").arg(e.Message()));
        return false;
    }
    platform::TStringList icons;
    GetShortcutLines(m_method, true, icons);
    // The folder decides the kind of links. Outside the default folder every icon and menu line is
    // turned into a link and recorded; in the default folder only the first icon line is used, and
    // nothing is added to the map.
    if (sameFolder(m_installDir) != sameFolder(DefaultInstallFolder(m_methodDefaultDir))) {
        for (int i = 0; i < icons.Count(); ++i) {
            const QStringList f = SplitShortcutLine(icons[i], 5);
            const TLinkResult r = m_links.CreateDesktopLink(ExpandInstallDir(f[0], m_installDir),
                                                            ExpandInstallDir(f[1], m_installDir),
                                                            ExpandInstallDir(f[2], m_installDir), f[3],
                                                            ExpandInstallDir(f[4], m_installDir));
            // Only a refused link is left out of the map and turns the result false; one that
            // returned Failed is still recorded.
            if (r == TLinkResult::Refused) {
                line(QStringLiteral("Az ikon neve nem fogadható el: %1").arg(f[3]));
                ok = false;
                continue;
            }
            map.Add(QStringLiteral("ICON  ") + f[3]);
        }
        platform::TStringList links;
        GetShortcutLines(m_method, false, links);
        for (int i = 0; i < links.Count(); ++i) {
            const QStringList f = SplitShortcutLine(links[i], 4);
            const TLinkResult r = m_links.CreateProgramsLink(ExpandInstallDir(f[0], m_installDir),
                                                             ExpandInstallDir(f[1], m_installDir), f[2], f[3]);
            if (r == TLinkResult::Refused) {
                line(QStringLiteral("A menü hivatkozás neve nem fogadható el: %1\\%2").arg(f[3], f[2]));
                ok = false;
                continue;
            }
            // The map holds folder before name, the reverse of the line's field order: name "Edit"
            // in folder "Tools" is stored as "LINK  Tools\Edit", a form ProgramsLinkPath accepts.
            map.Add(QStringLiteral("LINK  ") + f[3] + QLatin1Char('\\') + f[2]);
        }
    } else if (!icons.IsEmpty()) {
        if (!CopyPreparedShortcut(icons[0])) ok = false;
    }
    // With no old entries and no new ones, no map file is created.
    if (map.IsEmpty()) return ok;
    const platform::TFormatSettings& fs = platform::HungarianFormatSettings();
    const platform::TDateTime now = platform::Now();
    // Both header lines are inserted at index 0, so the time stamp goes in first and ends up
    // second, below MapFirstLine.
    map.Insert(0, QStringLiteral(";Létrehozva ") + platform::FormatDateTime(fs.ShortDateFormat, now, fs) +
                      QStringLiteral(" @ ") + platform::FormatDateTime(fs.LongTimeFormat, now, fs));
    map.Insert(0, MapFirstLine);
    try {
        // Links made for a run that extracted nothing must still be removable.
        QDir().mkpath(m_installDir);
        // The code page must stay the same as in the load above, or accented link names would
        // change from run to run.
        map.SaveToFile(mapPath, platform::CodePage::Windows1250);
    } catch (const platform::Exception& e) {
        line(QStringLiteral("Az eltávolítási térkép nem írható: %1").arg(e.Message()));
        return false;
    }
    return ok;
}

bool TInstallProcess::CopyPreparedShortcut(const QString& IconLine)
{
    // The prepared shortcut files of the old setup were Windows links; here
    // the first icon line becomes the same desktop entry as any other icon,
    // recorded nowhere, as the prepared copy was.
    const QStringList f = SplitShortcutLine(IconLine, 5);
    if (m_links.CreateDesktopLink(ExpandInstallDir(f[0], m_installDir), ExpandInstallDir(f[1], m_installDir),
                                  ExpandInstallDir(f[2], m_installDir), f[3],
                                  ExpandInstallDir(f[4], m_installDir)) != TLinkResult::Refused)
        return true;
    line(QStringLiteral("Az ikon neve nem fogadható el: %1").arg(f[3]));
    return false;
}

void TInstallProcess::RunExternalFile(const QString& Command)
{
    // A blank command means the method has nothing to start here, so it is skipped without a
    // message. A failed start is shown to the user but not returned to the caller.
    if (Command.trimmed().isEmpty()) return;
    // One path: a program is started with no arguments, any other file is
    // opened by the desktop; nothing is split or handed to a shell.
    if (library::ShellExecuteOpen(nullptr, platform::ToNativeSeparators(Command), QString(), library::SW_SHOWNORMAL) <=
        32)
        library::ShowErrorMessage(QStringLiteral("Nem indítható a megadott állomány!"),
                                  QStringLiteral("Pelrand Telvora"));
}

QStringList IniMessages(TInstallMethod Method, bool Before)
{
    platform::TStringList lines;
    GetMethodMessages(Method, Before, lines);
    QStringList out = lines.ToQStringList();
    out << QString();
    return out;
}

// AddLine must hold a callable, since it is called without a check, while Shown may be empty.
// AddLine is also copied into Process.OnLine and stays there after the return, so whatever it
// captures has to outlive later use of Process.
bool RunWithMessages(TInstallProcess& Process, const TInstallProcess::TLineEvent& AddLine,
                     const std::function<void()>& Shown)
{
    auto add = [&](const QStringList& lines) {
        for (const QString& l : lines)
            AddLine(l);
    };
    add(IniMessages(Process.Method(), true));
    add({QStringLiteral("A telepítés folyamatban!"), QStringLiteral("Kis türelmet..."), QString()});
    if (Shown) Shown();
    Process.OnLine = AddLine;
    const bool ok = Process.RunInstallMethod();
    if (ok) {
        add({QStringLiteral("A telepítés sikeresen végetért!"), QStringLiteral("A program ikonját megtalálja az Asztalon!"),
             QString()});
        add(IniMessages(Process.Method(), false));
    } else {
        add({QStringLiteral("A telepítés nem sikerült!"), QStringLiteral("Ellenőrizze, hogy a telepítés helyeként megadott"),
             QStringLiteral("könyvtárba van-e jogosultsága írni (hálózatos "), QStringLiteral("felhasználás esetén)!"),
             QStringLiteral("Ellenőrizze továbbá a Telepítő adathordozójának"),
             QStringLiteral("sértetlenségét, vagy ha internetről töltötte le,"), QStringLiteral("próbálja újra letölteni!"),
             QString()});
    }
    return ok;
}

} // namespace installer
