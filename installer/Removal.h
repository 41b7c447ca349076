#pragma once

#include <QString>
#include <QStringList>

// Removal of an installation by its uninstall map, without any window: the
// links the map names, then the installation folder. Only what lies inside
// the folder and the links inside the desktop and applications folders are
// deleted; a symbolic link is deleted itself, its target never.
namespace installer
{

class TLinkUtil;

struct TRemovalReport
{
    // Set when nothing was touched because the folder or its map is refused.
    QString Refusal;
    QStringList Removed;
    // What could not be deleted or was refused, with the reason.
    QStringList Kept;
    bool Ok() const { return Refusal.isEmpty() && Kept.isEmpty(); }
};

// The lines of the folder's map; false when there is none.
bool LoadUninstallMap(const QString& Folder, QStringList& Lines);
// The note shown in place of a missing map.
QStringList MissingMapNote();
// Why the folder may not be removed with these map lines; empty when it may.
QString RefuseRemoval(const QString& Folder, const QStringList& MapLines);
// Removes the links of the map, then the folder.
TRemovalReport RemoveByMap(const QString& Folder, const QStringList& MapLines, TLinkUtil& Links);
// Deletes the folder with everything in it; what stayed goes to Kept.
void DeleteFolderTree(const QString& Folder, QStringList* Kept = nullptr, QStringList* Removed = nullptr);

} // namespace installer
