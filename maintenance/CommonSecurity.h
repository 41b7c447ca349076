#pragma once

// The login and user-rights plug-in of the maker's programs. The maintenance
// program logs in to a program's system database the way the program itself
// does: it binds the plug-in "Mordix.so" (its C interface is
// maintenance/MordixPlugin.h) and, when the database has more than one user,
// lets the plug-in ask the user.
//
// The plug-in is looked for only in fixed absolute folders (never in the
// current folder): a folder the caller names, the Plugin/ folder beside the
// program, the program's own folder and the shared "Talvex" and "Pelrand"
// folders under the common-files folder.

#include "platform/Firebird.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace maintenance
{

class TTalvexFBProgramOldRendszer;

inline const QString PluginFileName = QStringLiteral("Mordix.so");

// Load states.
enum : std::int8_t
{
    lsUnknown = 0,
    lsLoaded = 1,
    lsNotFound = -1,
    lsNotLoadable = -2,
    lsIncomplete = -3,
    lsBindError = -4,
};

// The folder (with a trailing "/") that holds the plug-in, '' when none does.
QString FindPluginFolder(const QString& Folder);

// The message of a load state that refuses the login; Previous is the last
// error's message for a binding error.
QString PluginStatusMessage(int Status, const QString& Previous = QString());

class TTalvexSecurity : public QObject
{
public:
    // Folder, when given, is looked in first (an absolute folder only).
    explicit TTalvexSecurity(QObject* Owner = nullptr, const QString& Folder = QString());
    ~TTalvexSecurity() override;

    // The exports bound by name, in the order the plug-in declares them.
    static const QStringList& ExportNames();
    static const QString& OptionalExport(); // AddNewPermissionToSpecifiedDataDB

    std::int8_t LoadPlugin(const QString& Folder = QString());
    void UnloadPlugin();
    // Loaded, and every export but the optional one found.
    bool IsComplete() const;

    // The plug-in's Login; Accepted 0 without that export.
    void PluginLogin(platform::FbDatabase& Database, const QString& UserName, const QString& Password,
                     std::uint8_t& Accepted);
    // The plug-in's UserCount; -1 without that export.
    int PluginUserCount(platform::FbDatabase& Database);

    const QString& LibraryPath() const { return m_libraryPath; }
    std::int8_t LoadStatus() const { return m_loadStatus; }
    bool HasExport(const QString& Name) const;

private:
    void clearEntryPoints();

    QString m_libraryPath;
    void* m_handle = nullptr;
    std::vector<void*> m_entryPoints;
    std::int8_t m_loadStatus = lsUnknown;
};

// Whether the user may work on the program's data: the plug-in must be
// present and complete; a database with fewer than two users is accepted
// without asking, otherwise the plug-in decides. A refusal for a plug-in
// problem leaves its message as the last error and, with ShowErrors, shows it.
bool LoginToSystemDatabase(TTalvexFBProgramOldRendszer& System, const QString& UserName, const QString& Password,
                           bool ShowErrors);
bool LoginToSystemDatabase(platform::FbDatabase& Database, const QString& UserName, const QString& Password,
                           bool ShowErrors);

} // namespace maintenance
