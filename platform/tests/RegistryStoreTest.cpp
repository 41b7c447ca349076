/*
 * Checks a registry kept in text files: RegistryStore works on one hive file given by path, and
 * TRegistry adds a root hive and a current key on top of the same ideas. Most store tests take a
 * path in a new folder, so they share no data, and reopening that path shows what really reached
 * the disk. RegistryStore reports failure through return values and ErrorString, whereas TRegistry
 * raises ERegistryException for a wrong value kind or a forbidden write. The last test lets
 * several processes write to one hive at once.
 */
#include "platform/RegistryStore.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace
{
// Gives only a path; the file itself does not exist yet, so the first write has to create it.
QString freshHive()
{
    return testsupport::NewTempFolder() + QStringLiteral("/hive.ini");
}
} // namespace

TEST(RegistryStore, HiveFilesLiveUnderTheRootFromTheEnvironment)
{
    const QString root = QString::fromLocal8Bit(qgetenv("TALVEX_REGISTRY_ROOT"));
    // An unset variable would turn the expected paths into files directly under the system root,
    // so the test stops here.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(RegistryHiveFile(RegistryHive::LocalMachine), root + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"));
    EXPECT_EQ(RegistryHiveFile(RegistryHive::CurrentUser), root + QStringLiteral("/HKEY_CURRENT_USER.ini"));
}

TEST(RegistryStore, ValuesSurviveAReloadWithAwkwardTextAndIgnoreCase)
{
    const QString path = freshHive();
    RegistryStore store(path);
    // Holds the characters the hive format itself uses, namely quotes, backslash, line break,
    // equals sign and brackets, so missing escaping would damage the value or the lines after it.
    const QString awkward = QString::fromUtf8("ő \"quoted\" back\\slash\nnew line\t=[x]");
    // The outer backslashes do not count: the next writes leave them out and still reach the same
    // key.
    ASSERT_TRUE(store.WriteValue("\\SOFTWARE\\Talvex\\Prog\\", "Path", RegistryValue::FromString(awkward)));
    ASSERT_TRUE(store.WriteValue("SOFTWARE\\Talvex\\Prog", "Port", RegistryValue::FromInteger(-2)));
    ASSERT_TRUE(store.WriteValue("SOFTWARE\\Talvex\\Prog", "", RegistryValue::FromString("default")));
    ASSERT_TRUE(store.WriteValue("software\\TALVEX\\prog", "PATH", RegistryValue::FromString(awkward + "2")));

    // A second store on the same path can know the values only from the file.
    RegistryStore again(path);
    const auto text = again.ReadValue("software\\talvex\\prog", "path");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, awkward + "2");
    const auto number = again.ReadValue("SOFTWARE\\Talvex\\Prog", "Port");
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->kind, RegistryValue::Kind::Integer);
    EXPECT_EQ(number->number, -2);
    EXPECT_EQ(again.ReadValue("SOFTWARE\\Talvex\\Prog", "")->text, "default");
    // The spelling of the first write is kept; the second write replaced the value.
    EXPECT_EQ(again.ValueNames("SOFTWARE\\Talvex\\Prog"), QStringList({"Path", "Port", ""}));
    EXPECT_FALSE(again.ReadValue("SOFTWARE\\Talvex\\Other", "Path").has_value());
    // Secrets may sit in the hive: only the owner reads it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(RegistryStore, ListsDirectSubkeysAndDeletesWholeSubtrees)
{
    RegistryStore store(freshHive());
    // Creating the deep key brings its parents into being: Bér is listed below although nobody
    // created it by itself.
    ASSERT_TRUE(store.CreateKey("SOFTWARE\\Talvex\\Bér\\2007"));
    ASSERT_TRUE(store.WriteValue("SOFTWARE\\Talvex\\Könyvelés", "X", RegistryValue::FromString("1")));
    // Shares the leading text of SOFTWARE\Talvex without lying under it, so a plain prefix
    // comparison would wrongly list or delete it.
    ASSERT_TRUE(store.CreateKey("SOFTWARE\\TalvexOther"));
    EXPECT_TRUE(store.KeyExists("software\\talvex"));
    EXPECT_EQ(store.SubkeyNames("SOFTWARE\\Talvex"),
              QStringList({QString::fromUtf8("Bér"), QString::fromUtf8("Könyvelés")}));
    EXPECT_EQ(store.SubkeyNames(""), QStringList({"SOFTWARE"}));
    EXPECT_TRUE(store.SubkeyNames("SOFTWARE\\Missing").isEmpty());

    ASSERT_TRUE(store.DeleteKey("SOFTWARE\\Talvex"));
    EXPECT_FALSE(store.KeyExists("SOFTWARE\\Talvex\\Bér\\2007"));
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\TalvexOther"));
    // The key is already gone, and deleting a missing key reports false.
    EXPECT_FALSE(store.DeleteKey("SOFTWARE\\Talvex"));
}

TEST(RegistryStore, FailuresAreReportedNotRaised)
{
    // A hive whose folder cannot exist (its parent is a file).
    const QString blocker = testsupport::NewTempFolder() + "/file";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    RegistryStore store(blocker + "/hive.ini");
    EXPECT_FALSE(store.WriteValue("A", "B", RegistryValue::FromString("C")));
    EXPECT_FALSE(store.ErrorString().isEmpty());
    // The failed write must not linger in memory: the store does not show a key that never reached
    // the disk.
    EXPECT_FALSE(store.KeyExists("A"));
    EXPECT_FALSE(store.DeleteValue("A", "B"));
}

TEST(RegistryStore, ToleratesHandWrittenAndDamagedLines)
{
    const QString path = freshHive();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; comment\r\n\"orphan\"=\"x\"\r\n[ SOFTWARE\\A ]\r\n\"Good\"=\"yes\"\r\n\"Broken=\"no\r\n"
            "\"Num\"=dword:zz\r\n\"Hex\"=DWORD:0000000A\r\n");
    f.close();
    RegistryStore store(path);
    // The value before the first section does not slip into this key, blanks inside the brackets
    // are ignored, and the lines with a missing closing quote or the non-hexadecimal zz are
    // skipped without losing those after them. DWORD is accepted in capitals, and 0000000A gives
    // 10.
    EXPECT_EQ(store.ValueNames("SOFTWARE\\A"), QStringList({"Good", "Hex"}));
    EXPECT_EQ(store.ReadValue("SOFTWARE\\A", "Hex")->number, 10);
}

TEST(TRegistry, OpensRelativeAndAbsoluteKeysAndRaisesLikeTheOldClass)
{
    TRegistry reg;
    reg.SetRootKey(RegistryHive::LocalMachine);
    EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\RegTest\\Missing", false));
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\RegTest", true));
    // Without a leading backslash the name is resolved against the current key, here
    // SOFTWARE\RegTest.
    ASSERT_TRUE(reg.OpenKey("Child", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\RegTest\\Child");
    reg.WriteString("Name", "value");
    reg.WriteInteger("Count", 5);
    EXPECT_EQ(reg.ReadString("Name"), "value");
    // A missing value reads as empty text, while an existing value of the wrong kind raises, as
    // checked below.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(reg.ReadInteger("Count"), 5);
    EXPECT_THROW(reg.ReadInteger("Name"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Count"), ERegistryException);
    // GetKeyNames, DeleteKey and HasSubKeys work from the current key, so the parent has to be
    // opened again first.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\RegTest", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"Child"}));
    EXPECT_TRUE(reg.DeleteKey("Child"));
    EXPECT_FALSE(reg.HasSubKeys());

    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\RegTest"));
    // Two different reasons to raise: here the key is open for reading only, and after CloseKey no
    // key is open at all.
    EXPECT_THROW(reg.WriteString("X", "Y"), ERegistryException);
    reg.CloseKey();
    EXPECT_THROW(reg.WriteString("X", "Y"), ERegistryException);
}

TEST(RegistryStore, WritersOfSeveralProcessesLoseNoUpdate)
{
    const QString path = freshHive();
    constexpr int kChildren = 4;
    constexpr int kWrites = 15;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Each child builds its own store after the fork and leaves through _exit, so it neither
        // runs the remaining tests nor flushes output buffers copied from the parent.
        if (pid == 0) {
            RegistryStore store(path);
            bool ok = true;
            // The write stands before the && so that every write is tried even after one has
            // failed.
            for (int i = 0; i < kWrites; ++i)
                ok = store.WriteValue(QStringLiteral("K\\%1").arg(c), QString::number(i),
                                      RegistryValue::FromInteger(i)) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Four children with 15 values each must leave 60; a writer that saved an outdated copy of the
    // file would have wiped out values of the others.
    RegistryStore store(path);
    EXPECT_EQ(store.SubkeyNames("K").size(), kChildren);
    for (int c = 0; c < kChildren; ++c)
        EXPECT_EQ(store.ValueNames(QStringLiteral("K\\%1").arg(c)).size(), kWrites) << c;
}
