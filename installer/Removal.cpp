/*
 * Reads an installation's uninstall map and, from its lines, deletes the named links and then the
 * whole folder tree. RemoveByMap asks RefuseRemoval first and returns before touching anything if
 * that gives a reason. It works on the lines the caller passes and doesn't read the map again. The
 * link loop and the recursive deletion add to the same two lists, Removed and Kept, and an item
 * that fails doesn't stop the rest.
 */
#include "installer/Removal.h"

#include "installer/InstallProcess.h"
#include "installer/LinkUtil.h"
#include "platform/Exceptions.h"
#include "platform/StringList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace installer
{

bool LoadUninstallMap(const QString& Folder, QStringList& Lines)
{
    // Cleared before the first check, so a false return leaves no lines from an earlier call.
    Lines.clear();
    const QString path = UninstallMapPath(Folder);
    if (!QFileInfo(path).isFile()) return false;
    try {
        platform::TStringList map;
        map.LoadFromFile(path, platform::CodePage::Windows1250);
        Lines = map.ToQStringList();
    } catch (const platform::Exception&) {
        return false;
    }
    return true;
}

QStringList MissingMapNote()
{
    return {QStringLiteral("Nem található a telepítő program által generált"),
            QStringLiteral("eltávolítási térkép állomány!"), QStringLiteral("A programkönyvtár NEM kerül eltávolításra!"),
            QStringLiteral("(Manuális eltávolításra van szükség!)")};
}

QString RefuseRemoval(const QString& Folder, const QStringList& MapLines)
{
    const QString folder = Folder.trimmed();
    if (!QDir::isAbsolutePath(folder)) return QStringLiteral("A könyvtárat teljes elérési úttal kell megadni.");
    const QFileInfo info(folder);
    if (info.isSymLink()) return QStringLiteral("A megadott könyvtár egy hivatkozás, nem távolítható el.");
    if (!info.isDir()) return QStringLiteral("A megadott programkönyvtár nem létezik.");
    const QString real = info.canonicalFilePath();
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    // The added slash makes the prefix test stop at whole folder names: with home /home/user,
    // /home is refused as its parent, while /home/us is not.
    if (real == QLatin1String("/") || real == home || home.startsWith(real + QLatin1Char('/')))
        return QStringLiteral("A gyökérkönyvtár és a saját könyvtár nem távolítható el.");
    if (MapLines.isEmpty() || MapLines.constFirst() != MapFirstLine)
        return QStringLiteral("Az eltávolítási térképet nem a telepítő program készítette.");
    return QString();
}

void DeleteFolderTree(const QString& Folder, QStringList* Kept, QStringList* Removed)
{
    const QDir dir(Folder);
    // Hidden and System bring in dot files and broken links, which would otherwise stay behind and
    // make rmdir fail.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QString path = e.filePath();
        // A link goes as a link: its target is never entered or deleted.
        if (e.isDir() && !e.isSymLink()) {
            DeleteFolderTree(path, Kept, Removed);
        } else if (QFile::remove(path)) {
            if (Removed) *Removed << path;
        } else if (Kept) {
            *Kept << path;
        }
    }
    // rmdir takes only an empty folder, so one kept file also puts every folder above it, up to
    // the starting one, in Kept.
    if (QDir().rmdir(Folder)) {
        if (Removed) *Removed << Folder;
    } else if (Kept) {
        *Kept << Folder;
    }
}

TRemovalReport RemoveByMap(const QString& Folder, const QStringList& MapLines, TLinkUtil& Links)
{
    TRemovalReport report;
    report.Refusal = RefuseRemoval(Folder, MapLines);
    if (!report.Refusal.isEmpty()) return report;
    for (const QString& raw : MapLines) {
        const QString line = raw.trimmed();
        // The first four characters select the action and the rest is the name: "icon Telvora"
        // gives ICON and "Telvora".
        const QString word = line.left(4).toUpper();
        const QString name = line.mid(4).trimmed();
        TLinkResult result;
        QString path;
        if (word == QLatin1String("ICON")) {
            path = Links.DesktopLinkPath(name);
            result = Links.RemoveDesktopLink(name);
        } else if (word == QLatin1String("LINK")) {
            path = Links.ProgramsLinkPath(name);
            result = Links.RemoveProgramsLink(name);
        } else {
            continue;
        }
        switch (result) {
        case TLinkResult::Done:
            report.Removed << path;
            break;
        // A link already gone goes into neither list, so it doesn't turn Ok() false.
        case TLinkResult::Missing:
            break;
        case TLinkResult::Failed:
            report.Kept << path;
            break;
        case TLinkResult::Refused:
            report.Kept << QStringLiteral("%1 (elutasítva)").arg(line);
            break;
        }
    }
    DeleteFolderTree(QFileInfo(Folder.trimmed()).absoluteFilePath(), &report.Kept, &report.Removed);
    return report;
}

} // namespace installer
