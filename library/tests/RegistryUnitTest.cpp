/*
 * Checks TRegistryData, which keeps registry-like keys and values in a file store per hive, and
 * the functions that give Windows shell folders a Linux path. Failures are not thrown: they show
 * in ErrorCode() and LastErrorMessage(), and reads fall back to the caller's default. The stored
 * keys outlive the objects, so the tests use separate key paths, and the first one needs a store
 * without SOFTWARE\APEH. Environment variables choose the store's root and the program folder, so
 * a test that changes one must put it back.
 */
#include "library/RegistryUnit.h"
#include "library/GeneralCommon.h"
#include "library/ShellFoldersAPI.h"
#include "platform/RegistryStore.h"
#include "platform/XdgFolders.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace library;

TEST(TRegistryData, MissingKeyWithoutCreationReadsDefaultsAndCreatesOnWrite)
{
    // Outer blanks and the closing backslash are cut off the path, so differently written paths
    // lead to the same key.
    TRegistryData reg(RegRootLocalMachine, "  SOFTWARE\\APEH\\ABEVView\\  ", false);
    EXPECT_EQ(reg.CurrentKey(), "SOFTWARE\\APEH\\ABEVView");
    EXPECT_FALSE(reg.Opened());
    // A missing key that was not to be created is a normal case, not an error.
    EXPECT_EQ(reg.ErrorCode(), 0);
    EXPECT_EQ(reg.ReadString("ABEVDIR", "default"), "default");
    EXPECT_FALSE(platform::RegistryStore(platform::RegistryHive::LocalMachine).KeyExists("SOFTWARE\\APEH"));

    // The first write creates and opens the key. The second object then finds it, which proves
    // that the value was stored and not just remembered.
    reg.WriteString("ABEVDIR", "/opt/abev/");
    EXPECT_TRUE(reg.Opened());
    EXPECT_EQ(reg.ErrorCode(), 0);
    TRegistryData again(RegRootLocalMachine, "SOFTWARE\\APEH\\ABEVView", false);
    EXPECT_TRUE(again.Opened());
    EXPECT_EQ(again.ReadString("ABEVDIR", ""), "/opt/abev/");
    // Other hives are other files.
    TRegistryData user(RegRootCurrentUser, "SOFTWARE\\APEH\\ABEVView", false);
    EXPECT_EQ(user.ReadString("ABEVDIR", "none"), "none");
}

TEST(TRegistryData, SubkeysValuesAndDeletion)
{
    TRegistryData reg(RegRootCurrentUser, "SOFTWARE\\Talvex", true);
    ASSERT_TRUE(reg.Opened());
    reg.WriteString("A", "1");
    reg.WriteInteger("Count", 3);
    EXPECT_EQ(reg.ReadInteger("Count", 0), 3);
    EXPECT_EQ(reg.ReadInteger("Missing", 9), 9);
    ASSERT_TRUE(reg.OpenKeySaved("SOFTWARE\\Talvex\\Ber", true));
    reg.WriteString("ProgramPath", "/opt/ber");
    // A plain OpenKey leaves the saved key alone, so RestoreKey returns to SOFTWARE\Talvex and not
    // to Ber.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Talvex\\Konyv", true));
    EXPECT_EQ(reg.PreviousKey(), "SOFTWARE\\Talvex");
    EXPECT_TRUE(reg.RestoreKey());
    EXPECT_EQ(reg.CurrentKey(), "SOFTWARE\\Talvex");
    EXPECT_EQ(reg.SubkeyNames(), QStringList({"Ber", "Konyv"}));
    EXPECT_EQ(reg.ValueNames(), QStringList({"A", "Count"}));
    reg.DeleteValue("A");
    // Deleting a value that doesn't exist is no error; the code is still 0 below.
    reg.DeleteValue("NotThere");
    EXPECT_EQ(reg.ValueNames(), QStringList({"Count"}));
    EXPECT_EQ(reg.ErrorCode(), 0);

    // A wrongly typed read is a recorded failure, not an exception.
    EXPECT_EQ(reg.ReadString("Count", "dflt"), "dflt");
    EXPECT_EQ(reg.ErrorCode(), -1);
    EXPECT_FALSE(LastErrorMessage().isEmpty());
}

TEST(TRegistryData, RestoreWithoutSavedKeyKeepsTheOpenKey)
{
    TRegistryData reg(RegRootCurrentUser, "SOFTWARE\\Keep", true);
    ASSERT_TRUE(reg.Opened());
    EXPECT_FALSE(reg.RestoreKey());
    EXPECT_TRUE(reg.Opened());
    EXPECT_EQ(reg.CurrentKey(), "SOFTWARE\\Keep");
    // Unlike a RestoreKey with nothing saved, a failed OpenKey gives up the current key, and its
    // path becomes empty.
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Nope", false));
    EXPECT_EQ(reg.CurrentKey(), "");
}

TEST(TRegistryData, UnknownRootOpensNothing)
{
    // Even with creation requested, an unknown root leaves the object closed and records no error.
    TRegistryData reg(7, "SOFTWARE\\X", true);
    EXPECT_FALSE(reg.Opened());
    EXPECT_EQ(reg.ErrorCode(), 0);
}

TEST(TRegistryData, AHiveThatCannotBeWrittenIsRecordedNeverRaised)
{
    // The root of the hives is a file: nothing can be created below it.
    const QString blocker = testsupport::NewTempFolder() + "/root-is-a-file";
    QFile(blocker).open(QIODevice::WriteOnly);
    const QByteArray saved = qgetenv("TALVEX_REGISTRY_ROOT");
    qputenv("TALVEX_REGISTRY_ROOT", QFile::encodeName(blocker));
    // Cleared first, so the message checked below must come from this constructor.
    SetLastErrorMessage("");
    {
        TRegistryData reg(RegRootLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", true);
        EXPECT_EQ(reg.ErrorCode(), -1);
        EXPECT_EQ(LastErrorMessage(), QString::fromUtf8("Nem lehet létrehozni a kulcsot"));
        // After the failed opening a write is dropped quietly, and the read gives its default.
        reg.WriteString("Firebird", "x");
        EXPECT_EQ(reg.ReadString("Firebird", "d"), "d");
    }
    // Later tests need the real root again.
    qputenv("TALVEX_REGISTRY_ROOT", saved);
}

TEST(ShellFolders, EveryResultEndsWithOneSeparator)
{
    EXPECT_EQ(GetSpecialFolderPath(platform::CSIDL_PROGRAMS),
              QDir::homePath() + "/.local/share/applications/");
    // An unknown folder number still gets its separator, so callers can't detect it by testing for
    // an empty string.
    EXPECT_EQ(GetSpecialFolderPath(99999), "/");
    EXPECT_EQ(GetProgramFilesFolder(), QDir::homePath() + "/.local/opt/");
    EXPECT_EQ(GetCommonFilesFolder(), QDir::homePath() + "/.local/opt/common/");
    EXPECT_EQ(GetSystemFolder(), "/usr/bin/");
    EXPECT_EQ(GetSystemDirectoryPath(), "/usr/bin/");
    EXPECT_EQ(GetWindowsFolder(), "/etc/");

    // Two closing slashes must shrink to one.
    qputenv("TALVEX_PROGRAM_FILES", QFile::encodeName(testsupport::NewTempFolder() + "/pf//"));
    EXPECT_TRUE(GetProgramFilesFolder().endsWith("/pf/"));
    qunsetenv("TALVEX_PROGRAM_FILES");
}
