/*
 * Creates and removes ".desktop" launcher files on the user's desktop and in the programs menu.
 * The create methods check the link name, work out a path and pass the launcher text to writeLink,
 * which checks the real location before saving. The remove methods take a name, turn it back into
 * a path and hand it to DeleteLinkFile. The path methods signal a name or folder they do not
 * accept with an empty string, which callers must test before use.
 */
#include "installer/LinkUtil.h"

#include "installer/MediaStream.h"
#include "library/ShellFoldersAPI.h"
#include "platform/Codecs.h"
#include "platform/Processes.h"
#include "platform/SafeSave.h"
#include "platform/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace installer
{

namespace
{
const QString Extension = QStringLiteral(".desktop");

// The size check keeps the root folder as "/" instead of reducing it to an empty string; "/a//"
// becomes "/a".
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
} // namespace

// Both separators are rejected because callers convert "\" to "/", and either one would add a
// folder level to the path. Control characters are rejected since a line break would split the
// launcher's Name line.
bool IsPlainLinkName(const QString& LinkName)
{
    if (LinkName.trimmed().isEmpty() || LinkName == QLatin1String(".") || LinkName == QLatin1String(".."))
        return false;
    for (QChar c : LinkName)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// Any Kind other than sfDesktop and sfPrograms selects the start menu folder. The result has no
// trailing slash, so callers add exactly one.
QString TLinkUtil::GetShellFolder(quint8 Kind)
{
    int csidl = platform::CSIDL_STARTMENU;
    if (Kind == sfDesktop)
        csidl = platform::CSIDL_DESKTOPDIRECTORY;
    else if (Kind == sfPrograms)
        csidl = platform::CSIDL_PROGRAMS;
    const QString folder = library::GetSpecialFolderPath(csidl);
    // A bare "/" is treated as no folder at all, which keeps links from being placed in the file
    // system root.
    return folder == QLatin1String("/") ? QString() : withoutTrailingSlash(folder);
}

QString TLinkUtil::DesktopLinkPath(const QString& LinkName)
{
    const QString desktop = GetShellFolder(sfDesktop);
    if (desktop.isEmpty() || !IsPlainLinkName(LinkName)) return QString();
    return desktop + QLatin1Char('/') + LinkName + Extension;
}

// RelativeName may include folders, as in "Tools\Edit". Only its last part goes through the plain
// name check; the folders before it are left to JoinConfined.
QString TLinkUtil::ProgramsLinkPath(const QString& RelativeName)
{
    const QString programs = GetShellFolder(sfPrograms);
    if (programs.isEmpty()) return QString();
    const QString name = platform::ToNativeSeparators(RelativeName);
    if (!IsPlainLinkName(name.section(QLatin1Char('/'), -1))) return QString();
    return JoinConfined(programs, name + Extension);
}

QString TLinkUtil::DesktopEntryText(const QString& Target, const QString& WorkDir, const QString& LinkName,
                                    const QString& IconFile)
{
    QStringList command{Target};
    // A target that is not an executable file, such as a text document, is opened through
    // xdg-open. The test is made now and its outcome is fixed in the launcher, so the target
    // should be in place beforehand.
    if (!platform::IsExecutableFile(Target)) command.prepend(QStringLiteral("xdg-open"));
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + platform::EscapeDesktopValue(LinkName) +
                   QStringLiteral("\nExec=") + platform::QuoteDesktopExec(command) + QLatin1Char('\n');
    if (!WorkDir.isEmpty()) text += QStringLiteral("Path=") + platform::EscapeDesktopValue(WorkDir) + QLatin1Char('\n');
    if (!IconFile.isEmpty()) text += QStringLiteral("Icon=") + platform::EscapeDesktopValue(IconFile) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    return text;
}

// StopFolder is the folder that the link must stay in once symbolic links are resolved. The link's
// own folder is created first because a missing one has no canonical path to compare.
TLinkResult TLinkUtil::writeLink(const QString& Path, const QString& Text, const QString& StopFolder)
{
    const QString folder = QFileInfo(Path).absolutePath();
    if (!QDir().mkpath(folder)) return TLinkResult::Failed;
    // A folder link below the desktop or menu folder must not carry the file out.
    const QString root = QFileInfo(StopFolder).canonicalFilePath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || (real != root && !real.startsWith(root + QLatin1Char('/')))) return TLinkResult::Refused;
    // An old symbolic link is removed first, so that saving creates a new file here and does not
    // touch what the link pointed to.
    if (QFileInfo(Path).isSymLink()) QFile::remove(Path);
    if (!platform::TrySaveFileSafely(Path, Text.toUtf8(), nullptr)) return TLinkResult::Failed;
    // Desktops start only launchers that are marked executable.
    QFile::setPermissions(Path, QFile::permissions(Path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    if (OnLinkCreate) OnLinkCreate(*this, Path);
    return TLinkResult::Done;
}

TLinkResult TLinkUtil::CreateDesktopLink(const QString& Target, const QString&, const QString& WorkDir,
                                         const QString& LinkName, const QString& IconFile)
{
    const QString path = DesktopLinkPath(LinkName);
    if (path.isEmpty()) return TLinkResult::Refused;
    return writeLink(path, DesktopEntryText(Target, WorkDir, LinkName, IconFile), GetShellFolder(sfDesktop));
}

// A missing menu folder gives Failed, while an unacceptable name or folder gives Refused;
// WriteShortcutsAndUninstallMap treats the two differently.
TLinkResult TLinkUtil::CreateProgramsLink(const QString& Target, const QString& WorkDir, const QString& LinkName,
                                          const QString& Folder)
{
    if (!IsPlainLinkName(LinkName)) return TLinkResult::Refused;
    const QString programs = GetShellFolder(sfPrograms);
    if (programs.isEmpty()) return TLinkResult::Failed;
    // An empty folder puts the link straight into the menu folder.
    const QString folder = platform::ToNativeSeparators(Folder).trimmed().isEmpty()
                               ? programs
                               : JoinConfined(programs, Folder);
    if (folder.isEmpty()) return TLinkResult::Refused;
    return writeLink(folder + QLatin1Char('/') + LinkName + Extension,
                     DesktopEntryText(Target, WorkDir, LinkName, QString()), programs);
}

TLinkResult TLinkUtil::RemoveDesktopLink(const QString& LinkName)
{
    const QString path = DesktopLinkPath(LinkName);
    if (path.isEmpty()) return TLinkResult::Refused;
    return DeleteLinkFile(path, GetShellFolder(sfDesktop));
}

TLinkResult TLinkUtil::RemoveProgramsLink(const QString& RelativeName)
{
    const QString path = ProgramsLinkPath(RelativeName);
    if (path.isEmpty()) return TLinkResult::Refused;
    return DeleteLinkFile(path, GetShellFolder(sfPrograms));
}

TLinkResult TLinkUtil::DeleteLinkFile(const QString& LinkPath, const QString& StopFolder)
{
    const QFileInfo info(LinkPath);
    // exists() follows symbolic links and is false for a dangling one, so isSymLink is needed for
    // such a link to be removed too.
    if (!info.exists() && !info.isSymLink()) return TLinkResult::Missing;
    if (!QFile::remove(LinkPath)) return TLinkResult::Failed;
    const QString stop = withoutTrailingSlash(QDir::cleanPath(StopFolder));
    QString current = QDir::cleanPath(info.absolutePath());
    // Climbs towards StopFolder, removing emptied folders: after deleting "menu/A/B/Edit.desktop"
    // it tries B, then A, and ends at "menu". rmdir fails on a folder that still has content,
    // which ends the loop and keeps other links. Both paths are cleaned beforehand because the
    // comparison is textual.
    while (current != stop && current.startsWith(stop + QLatin1Char('/')) && QDir().rmdir(current))
        current = QFileInfo(current).absolutePath();
    return TLinkResult::Done;
}

} // namespace installer
