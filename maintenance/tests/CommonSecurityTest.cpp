// The login plug-in: where it is looked for, how complete it must be, and the
// login through stand-in plug-ins and through the one the program ships.

#include "maintenance/CommonSecurity.h"

#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace maintenance;

namespace
{

// The variants all carry the file name Mordix.so, which is what the search looks for, and are told
// apart by folder. TALVEX_STUB_PLUGINS must be defined as a quoted literal, since it is joined to
// "/" at compile time.
QString stubPlugin(const char* variant)
{
    return QStringLiteral(TALVEX_STUB_PLUGINS "/") + QString::fromLatin1(variant) + QStringLiteral("/Mordix.so");
}

// Puts one variant where the search may find it. The old file is removed first because
// QFile::copy() does not overwrite. A failed copy leaves this helper only, and the calling test
// goes on.
void place(const char* variant, const QString& folder)
{
    QDir().mkpath(folder);
    QFile::remove(folder + "/Mordix.so");
    ASSERT_TRUE(QFile::copy(stubPlugin(variant), folder + "/Mordix.so")) << variant;
}

// A fresh "program folder" for the lifetime of the object.
struct ProgramFolderScope
{
    // Initialised before the constructor body runs, so the folder already exists when it is made
    // the program folder.
    QString folder = testsupport::NewTempFolder();
    QString previous = MaintenanceProgramFolder();
    ProgramFolderScope() { SetMaintenanceProgramFolder(folder); }
    ~ProgramFolderScope() { SetMaintenanceProgramFolder(QString()); }
};

// Keeps a plug-in loaded (and its state alive) while the login loads and
// releases it.
struct HeldPlugin
{
    void* handle;
    // The dynamic loader keeps one instance per library file and counts its users, so this handle
    // and the login share the same static data. That holds only if the path is the very file the
    // login finds. RTLD_NOW makes unresolved functions fail here and not at a later call.
    explicit HeldPlugin(const QString& path) : handle(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_NE(handle, nullptr) << dlerror();
    }
    ~HeldPlugin()
    {
        if (handle) dlclose(handle);
    }
    // The caller must name the exact signature, as nothing checks the cast. A missing export gives
    // null, which is why the tests assert the pointers before calling them.
    template <typename F> F get(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
};

} // namespace

// Covers where the plug-in is looked for and which exports it must have. The object does its
// search on construction, so each case prepares the folders first and creates it afterwards.
TEST(CommonSecurity, PluginStatusByWhatIsFound)
{
    struct Case
    {
        const char* what;
        const char* inPlugin;  // variant in Plugin/ beside the program, or null
        const char* besideExe; // variant beside the program, or null
        int status;
        int variant; // which stub answered; 0 when none is loaded
        bool fromPluginFolder;
    };
    // The last row fixes the rule that the first library found decides: an incomplete one in
    // Plugin/ is reported as such, and the complete one beside the program is not tried as a
    // substitute.
    const Case cases[] = {
        {"none", nullptr, nullptr, lsNotFound, 0, false},
        {"complete beside the program", nullptr, "complete", lsLoaded, 1, false},
        {"without the optional export", nullptr, "nooptional", lsLoaded, 2, false},
        {"without ListBannedPermByUserID", nullptr, "nolistbanned", lsIncomplete, 0, false},
        {"Plugin/ preferred", "complete", "nolistbanned", lsLoaded, 1, true},
        {"Plugin/ preferred even when worse", "nolistbanned", "complete", lsIncomplete, 0, true},
    };
    for (const Case& c : cases) {
        // A new folder for each round, so that a library placed for one case cannot be found by
        // the next.
        ProgramFolderScope program;
        if (c.inPlugin) place(c.inPlugin, program.folder + "/Plugin");
        if (c.besideExe) place(c.besideExe, program.folder);
        TTalvexSecurity security;
        EXPECT_EQ(security.LoadStatus(), c.status) << c.what;
        EXPECT_EQ(security.IsComplete(), c.status == lsLoaded) << c.what;
        // The path is expected for an incomplete library too, so a message or report can name the
        // one that was rejected.
        if (c.status != lsNotFound) {
            EXPECT_EQ(security.LibraryPath(),
                      program.folder + (c.fromPluginFolder ? "/Plugin/Mordix.so" : "/Mordix.so"))
                << c.what;
        }
        if (c.variant != 0) {
            EXPECT_TRUE(security.HasExport(QStringLiteral("Login")));
            // Variant 2 lacks this export and still counts as loaded; callers therefore have to
            // ask HasExport() before relying on it.
            EXPECT_EQ(security.HasExport(TTalvexSecurity::OptionalExport()), c.variant != 2) << c.what;
        }
    }
}

TEST(CommonSecurity, NeverLoadedFromTheCurrentFolderOrARelativeOne)
{
    // The program folder stays empty, so the complete plug-in in the current folder is the only
    // one there is to find, and finding it would be the error.
    ProgramFolderScope program;
    const QString elsewhere = testsupport::NewTempFolder();
    place("complete", elsewhere);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    EXPECT_EQ(FindPluginFolder(QString()), QString());
    EXPECT_EQ(FindPluginFolder(QStringLiteral(".")), QString());
    EXPECT_EQ(TTalvexSecurity().LoadStatus(), lsNotFound);
    // The current folder belongs to the whole process, so it is put back before the other checks
    // and tests run.
    QDir::setCurrent(previous);
    // A folder the caller names absolutely comes first.
    EXPECT_EQ(FindPluginFolder(elsewhere + "/"), elsewhere + "/");

    // A file of that name that is no library.
    testsupport::WriteFile(program.folder + "/Mordix.so", "not a shared object");
    // A file that is present but rejected by the loader has its own status, distinct from the
    // lsNotFound expected above for no file at all.
    EXPECT_EQ(TTalvexSecurity().LoadStatus(), lsNotLoadable);
}

TEST(CommonSecurity, LoginRefusalsCarryTheirMessages)
{
    // The sink takes the messages in place of a dialog and serves both blocks below, so the count
    // of 1 in the second block still refers to the message of the first.
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    platform::FbDatabase db;
    {
        ProgramFolderScope program;
        EXPECT_FALSE(LoginToSystemDatabase(db, QStringLiteral("ADMIN"), QString(), true));
        EXPECT_EQ(library::LastErrorMessage(), QStringLiteral("A bejelentkezéshez hiányzik egy állomány: Mordix.so"));
        ASSERT_EQ(sink.Shown().size(), 1);
        EXPECT_EQ(sink.Shown()[0].Request.Caption, library::CaptionWarning);
        EXPECT_EQ(sink.ShownTexts()[0], QStringLiteral("A bejelentkezéshez hiányzik egy állomány: Mordix.so"));
    }
    {
        ProgramFolderScope program;
        place("nolistbanned", program.folder + "/Plugin");
        EXPECT_FALSE(LoginToSystemDatabase(db, QStringLiteral("ADMIN"), QString(), false));
        EXPECT_TRUE(library::LastErrorMessage().startsWith(
            "A bejelentkezéskor szükséges adatbiztonsági modul nem tartalmazza a szükséges eljárásokat."));
        EXPECT_TRUE(library::LastErrorMessage().endsWith("\r\nAdatbiztonsági modul: Mordix.so"));
        EXPECT_EQ(sink.Shown().size(), 1); // nothing shown without ShowErrors
    }
    // The texts are also checked directly by status, without a library. A detail such as "ok" is
    // added as a further line in brackets, after the name of the module.
    EXPECT_EQ(PluginStatusMessage(lsNotLoadable),
              "A bejelentkezéskor szükséges adatbiztonsági modult nem lehetett betölteni\r\nAdatbiztonsági modul: Mordix.so");
    EXPECT_EQ(PluginStatusMessage(lsBindError, "ok"),
              "A bejelentkezéskor hiba történt\r\nAdatbiztonsági modul: Mordix.so\r\n(ok)");
    EXPECT_EQ(PluginStatusMessage(lsUnknown),
              "A bejelentkezéskor ismeretlen hiba történt.\r\nAdatbiztonsági modul: Mordix.so");
}

TEST(CommonSecurity, PluginAsksOnlyWhenTheDatabaseHasSeveralUsers)
{
    ProgramFolderScope program;
    place("complete", program.folder + "/Plugin");
    // Opened from the same path that the login will use, so the values set through StubSet are
    // those the login meets, and the count outlives its release of the library.
    HeldPlugin held(program.folder + "/Plugin/Mordix.so");
    auto set = held.get<void (*)(int, int)>("StubSet");
    auto logins = held.get<int (*)()>("StubLogins");
    ASSERT_TRUE(set && logins);
    platform::FbDatabase db;
    // No database is at this path. The number of users and the answer come from the stub, so the
    // login result does not depend on a server.
    db.SetDatabaseName(QStringLiteral("/nowhere/system.fdb"));

    struct Case
    {
        int users;
        int accept;
        bool result;
        int asked;
    };
    // With 0 or 1 users the login succeeds unasked, even though the stub would refuse. With 3
    // users it is asked once and its answer decides. Both last rows expect a count of 1, so
    // StubSet has to start the count again.
    for (const Case c : {Case{1, 0, true, 0}, Case{0, 0, true, 0}, Case{3, 1, true, 1}, Case{3, 0, false, 1}}) {
        set(c.users, c.accept);
        EXPECT_EQ(LoginToSystemDatabase(db, QStringLiteral("ADMIN"), QString(), true), c.result) << c.users;
        EXPECT_EQ(logins(), c.asked) << c.users;
    }
}

// The plug-in the program ships, built into the Plugin folder beside Ostrel.
TEST(CommonSecurity, ShippedPluginCountsUsersAndChecksTheLogin)
{
    const QString shipped = testsupport::ProgramPath(QStringLiteral("Plugin/Mordix.so"));
    ASSERT_TRUE(QFile::exists(shipped)) << shipped.toStdString();
    ProgramFolderScope program;
    // Copied beside the program this time, not into Plugin/, and held open from there so that the
    // dialog count survives the separate logins.
    ASSERT_TRUE(QFile::copy(shipped, program.folder + "/Mordix.so"));
    HeldPlugin held(program.folder + "/Mordix.so");
    auto answer = held.get<void (*)(int, const char*, const char*)>("MordixSetLoginAnswer");
    auto dialogs = held.get<int (*)()>("MordixLoginDialogCount");
    ASSERT_TRUE(answer && dialogs);

    const QString password = maintenance_tests::serverPassword();
    ASSERT_FALSE(password.isEmpty()) << "the test run's private server is needed";
    const QString path = testsupport::NewTempFolder() + "/system.fdb";
    // The database starts with an unrelated table only, to see what the plug-in makes of a system
    // database without USERS.
    maintenance_tests::newDatabase(QStringLiteral("create table ELSO (N integer);"), path);

    platform::FbDatabase db;
    // Server name and path joined by a colon, the usual Firebird form for a database reached
    // through a server.
    db.SetDatabaseName(maintenance_tests::serverName() + ":" + path);
    SetProgramDatabaseParams(db, QStringLiteral("SYSDBA"), password);
    {
        TTalvexSecurity security;
        ASSERT_EQ(security.LoadStatus(), lsLoaded);
        // The missing table has to count as no users and not as an error.
        EXPECT_EQ(security.PluginUserCount(db), 0); // no USERS table
    }
    // The table is committed before the rows are inserted, since Firebird accepts data for a new
    // table only after its creation is committed.
    maintenance_tests::isql(path, "create table USERS (ID integer, NEV varchar(20));\ncommit;\n"
                                  "insert into USERS values (1, 'a');\ninsert into USERS values (2, 'b');\n"
                                  "insert into USERS values (3, 'c');\ncommit;\n");
    {
        TTalvexSecurity security;
        EXPECT_EQ(security.PluginUserCount(db), 3);
    }
    // Three users: the plug-in asks, and accepts only what connects.
    answer(1, "SYSDBA", "wrong-password");
    EXPECT_FALSE(LoginToSystemDatabase(db, QStringLiteral("SYSDBA"), QString(), false));
    answer(1, "SYSDBA", password.toUtf8().constData());
    EXPECT_TRUE(LoginToSystemDatabase(db, QStringLiteral("SYSDBA"), QString(), false));
    // The password is right again, so this refusal depends on the first argument alone: 0 makes
    // the dialog's answer a refusal.
    answer(0, "SYSDBA", password.toUtf8().constData());
    EXPECT_FALSE(LoginToSystemDatabase(db, QStringLiteral("SYSDBA"), QString(), false));
    // One dialog for each of the three logins, including the two that failed; the earlier user
    // counts opened none.
    EXPECT_EQ(dialogs(), 3);
}

TEST(CommonSecurity, MaintoolReportsThePluginItWouldLoad)
{
    const QString maintool = testsupport::ProgramPath(QStringLiteral("maintool"));
    // Without a folder argument the tool is expected to report the plug-in in the Plugin folder
    // beside itself, with status 1 for a loaded one.
    const auto shipped = maintenance_tests::run(maintool, {"plugin-check"});
    EXPECT_EQ(shipped.exitCode, 0) << shipped.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(shipped.out).trimmed(),
              "status=1 path=" + testsupport::ProgramPath(QStringLiteral("Plugin/Mordix.so")));
    const QString folder = testsupport::NewTempFolder();
    place("nolistbanned", folder);
    const auto named = maintenance_tests::run(maintool, {"plugin-check", folder});
    // The same variant gives lsIncomplete in the status test; here it appears as -3, together with
    // the path of the library that fell short.
    EXPECT_EQ(QString::fromUtf8(named.out).trimmed(), "status=-3 path=" + folder + "/Mordix.so");
    const QString empty = testsupport::NewTempFolder();
    const auto none = maintenance_tests::run(maintool, {"--folder", empty, "plugin-check"});
    // An empty program folder must not lead back to the plug-in beside the tool. With nothing
    // found, the path is reduced to the bare file name.
    EXPECT_EQ(QString::fromUtf8(none.out).trimmed(), "status=-1 path=Mordix.so");
}
