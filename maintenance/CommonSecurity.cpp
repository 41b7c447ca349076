/*
 * Finds the security plug-in, loads it with dlopen and asks it whether a user may log in to a
 * database. Each LoginToSystemDatabase call on a database builds its own TTalvexSecurity: the
 * constructor searches and loads, the load status then selects between asking the plug-in and
 * composing an error text, and the destructor unloads the library. ExportNames and m_entryPoints
 * share one index, so the order of the names matters. Reasons for a failed load travel through the
 * library's last error, which the login replaces with the full message.
 */
#include "maintenance/CommonSecurity.h"

#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/ShellFoldersAPI.h"
#include "maintenance/MordixPlugin.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/TalvexFBKarbantartas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <dlfcn.h>

namespace maintenance
{

namespace
{

// Removes at most one trailing slash or backslash before adding the slash, so "/opt/x", "/opt/x/"
// and "/opt/x\" all become "/opt/x/".
QString withSlash(QString folder)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) folder.chop(1);
    return folder + u'/';
}

// The limit counts UTF-16 units before the conversion, so the result can be longer in bytes: 255
// letters "á" become 510.
QByteArray cut255(const QString& text)
{
    return text.left(255).toUtf8();
}

} // namespace

// The first folder holding the plug-in as a file wins: the caller's folder, then the program's
// Plugin subfolder, the program folder and the two shared ones. The result ends in a slash so the
// file name can be appended directly; it is empty when nothing was found.
QString FindPluginFolder(const QString& Folder)
{
    QStringList candidates;
    // Only absolute folders: a relative one would depend on the current folder.
    if (!Folder.isEmpty() && QDir::isAbsolutePath(Folder)) candidates << withSlash(Folder);
    const QString own = withSlash(MaintenanceProgramFolder());
    candidates << own + QStringLiteral("Plugin/") << own;
    // A bare "/" adds no shared folders to the search.
    const QString common = library::GetCommonFilesFolder();
    if (common != QStringLiteral("/"))
        candidates << withSlash(common) + QStringLiteral("Talvex/") << withSlash(common) + QStringLiteral("Pelrand/");
    for (const QString& folder : candidates)
        if (QFileInfo(folder + PluginFileName).isFile()) return folder;
    return QString();
}

// Previous appears only in the lsBindError text, in brackets on its own line; the other statuses
// ignore it. A status without its own case gets the unknown-error text.
QString PluginStatusMessage(int Status, const QString& Previous)
{
    const QString module = QStringLiteral("\r\nAdatbiztonsági modul: ") + PluginFileName;
    switch (Status) {
    case lsNotFound:
        return QStringLiteral("A bejelentkezéshez hiányzik egy állomány: ") + PluginFileName;
    case lsNotLoadable:
        return QStringLiteral("A bejelentkezéskor szükséges adatbiztonsági modult nem lehetett betölteni") + module;
    case lsIncomplete:
        return QStringLiteral("A bejelentkezéskor szükséges adatbiztonsági modul nem tartalmazza a szükséges "
                              "eljárásokat. Ez adódhat abból, hogy régebbi verziójú, mint amire a programnak "
                              "szüksége van") +
               module;
    case lsBindError:
        return QStringLiteral("A bejelentkezéskor hiba történt") + module + QStringLiteral("\r\n(") + Previous +
               QStringLiteral(")");
    default:
        return QStringLiteral("A bejelentkezéskor ismeretlen hiba történt.") + module;
    }
}

// --- TTalvexSecurity ----------------------------------------------------------

const QStringList& TTalvexSecurity::ExportNames()
{
    // A name's position is its slot in m_entryPoints, and PluginLogin takes slot 0 directly, so
    // "Login" must stay first. The names are also the symbols looked up in the library, so their
    // spelling must match its exports.
    static const QStringList names{
        QStringLiteral("Login"),           QStringLiteral("HasPermission"),
        QStringLiteral("HasPermissionByUserID"), QStringLiteral("ShowSecurityForm"),
        QStringLiteral("ChangePassword"),  QStringLiteral("GetUIDFromUserName"),
        QStringLiteral("AddNewPermission"), QStringLiteral("AddNewPermissionToSpecifiedDataDB"),
        QStringLiteral("UserCount"),       QStringLiteral("ListBannedPermByUserID"),
    };
    return names;
}

const QString& TTalvexSecurity::OptionalExport()
{
    // IsComplete compares against this text, so it must be spelled exactly as in ExportNames for
    // the export to be optional.
    static const QString name = QStringLiteral("AddNewPermissionToSpecifiedDataDB");
    return name;
}

// A failed load does not raise; the outcome is kept as the load status, which callers check before
// using the plug-in.
TTalvexSecurity::TTalvexSecurity(QObject* Owner, const QString& Folder) : QObject(Owner)
{
    clearEntryPoints();
    m_loadStatus = LoadPlugin(Folder);
}

TTalvexSecurity::~TTalvexSecurity()
{
    UnloadPlugin();
}

// Gives the table one null slot per export name, so any index taken from ExportNames is valid even
// with no library loaded.
void TTalvexSecurity::clearEntryPoints()
{
    m_entryPoints.assign(static_cast<size_t>(ExportNames().size()), nullptr);
}

// An unknown name has index -1 and gives false, the same as an export the library lacks.
bool TTalvexSecurity::HasExport(const QString& Name) const
{
    const qsizetype i = ExportNames().indexOf(Name);
    return i >= 0 && m_entryPoints[static_cast<size_t>(i)] != nullptr;
}

// Needs a loaded library and a non-null slot for each name except the optional one.
bool TTalvexSecurity::IsComplete() const
{
    if (!m_handle) return false;
    for (qsizetype i = 0; i < ExportNames().size(); ++i)
        if (!m_entryPoints[static_cast<size_t>(i)] && ExportNames()[i] != OptionalExport()) return false;
    return true;
}

// Whatever was loaded before is released first, so a failed attempt leaves no older plug-in in
// use. An exception on the way becomes lsBindError.
std::int8_t TTalvexSecurity::LoadPlugin(const QString& Folder)
{
    library::ClearLastError();
    try {
        UnloadPlugin();
        const QString folder = FindPluginFolder(Folder);
        // The bare name is never tried: it would load from the current folder.
        m_libraryPath = folder + PluginFileName;
        if (folder.isEmpty()) return lsNotFound;
        // RTLD_NOW resolves the library's function references at once, so an unresolved one fails
        // here as lsNotLoadable and not in the middle of a later call. RTLD_LOCAL keeps its
        // symbols out of the lookups of libraries loaded afterwards.
        m_handle = dlopen(QFile::encodeName(m_libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            // dlerror clears its text once read, so it is called once and before any other dl
            // function.
            library::SetLastError(QStringLiteral("EOSError"), QString::fromLocal8Bit(dlerror()));
            return lsNotLoadable;
        }
        // A missing symbol just leaves null in its slot; IsComplete judges the whole table
        // afterwards.
        for (qsizetype i = 0; i < ExportNames().size(); ++i)
            m_entryPoints[static_cast<size_t>(i)] = dlsym(m_handle, ExportNames()[i].toLatin1().constData());
        if (!IsComplete()) {
            // Unloading here leaves no entry point callable from a library that was rejected.
            UnloadPlugin();
            return lsIncomplete;
        }
        return lsLoaded;
    } catch (...) {
        // Keeps the exception's text, which the lsBindError message later quotes.
        library::SaveLastError();
        return lsBindError;
    }
}

// The slots are cleared before dlclose so that none points into unmapped code. Resetting the
// handle lets this run again, as it does when the destructor follows a failed load.
void TTalvexSecurity::UnloadPlugin()
{
    clearEntryPoints();
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
}

namespace
{

// The database as the plug-in sees it; the texts live as long as the object.
struct TPluginDatabase
{
    // The pointers in value lead into these arrays, so the object has to stay alive for the whole
    // plug-in call.
    QByteArray name, user, password, charSet;
    MordixDatabase value{};

    explicit TPluginDatabase(const platform::FbDatabase& Database)
        : name(Database.DatabaseName().toUtf8()), user(Database.ParamValue(QStringLiteral("user_name")).toUtf8()),
          password(Database.ParamValue(QStringLiteral("password")).toUtf8()),
          charSet(Database.ParamValue(QStringLiteral("lc_ctype")).toUtf8())
    {
        value.StructSize = sizeof(MordixDatabase);
        value.DatabaseName = name.constData();
        value.UserName = user.constData();
        value.Password = password.constData();
        value.CharSet = charSet.constData();
    }
};

} // namespace

// Accepted starts at 0, so leaving early means refusal. A non-zero return from the plug-in also
// counts as refusal: return 1 with accepted set to 1 still ends as 0.
void TTalvexSecurity::PluginLogin(platform::FbDatabase& Database, const QString& UserName, const QString& Password,
                                  std::uint8_t& Accepted)
{
    Accepted = 0;
    auto* login = reinterpret_cast<MordixLoginFunc>(m_entryPoints[0]);
    if (!login) return;
    TPluginDatabase db(Database);
    const QByteArray user = cut255(UserName);
    const QByteArray password = cut255(Password);
    void* window = nullptr;
    // Active windows exist only under a QApplication; in a program with just a QCoreApplication
    // the plug-in gets a null window.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) window = QApplication::activeWindow();
    unsigned char accepted = 0;
    if (login(window, this, &db.value, user.constData(), password.constData(), &accepted) != 0) accepted = 0;
    Accepted = accepted;
}

int TTalvexSecurity::PluginUserCount(platform::FbDatabase& Database)
{
    // Looked up by name, so moving "UserCount" within ExportNames needs no change here.
    auto* count = reinterpret_cast<MordixUserCountFunc>(m_entryPoints[static_cast<size_t>(ExportNames().indexOf(QStringLiteral("UserCount")))]);
    if (!count) return -1;
    TPluginDatabase db(Database);
    return count(&db.value);
}

// --- Login ------------------------------------------------------------------

bool LoginToSystemDatabase(platform::FbDatabase& Database, const QString& UserName, const QString& Password,
                           bool ShowErrors)
{
    library::ClearLastError();
    // A local object, so the library is loaded for this attempt and released on each return.
    TTalvexSecurity security;
    const int status = security.LoadStatus();
    if (status == lsLoaded) {
        if (!security.IsComplete()) {
            library::SetLastErrorMessage(PluginStatusMessage(lsNotFound));
            return false;
        }
        if (security.PluginUserCount(Database) < 2) return true;
        std::uint8_t accepted = 0;
        security.PluginLogin(Database, UserName, Password, accepted);
        // A refusal by the plug-in returns false without composing a message here, unlike a failed
        // load.
        return accepted != 0;
    }
    // The message is built before the last error is overwritten, because it may quote the earlier
    // text.
    const QString message = PluginStatusMessage(status, library::LastErrorMessage());
    library::SetLastErrorMessage(message);
    // The warning gets markup, so the plain text is converted first; the last error keeps the
    // unconverted one.
    if (ShowErrors) library::ShowWarningMessage(library::PlainTextToMarkup(message));
    return false;
}

bool LoginToSystemDatabase(TTalvexFBProgramOldRendszer& System, const QString& UserName, const QString& Password,
                           bool ShowErrors)
{
    // Without a database there is nothing to hand to the plug-in, so it is not loaded at all and
    // the unknown-error text becomes the last error.
    if (!System.Database()) {
        library::SetLastErrorMessage(PluginStatusMessage(lsUnknown));
        return false;
    }
    return LoginToSystemDatabase(*System.Database(), UserName, Password, ShowErrors);
}

} // namespace maintenance
