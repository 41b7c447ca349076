// The install script's accessors: defaults, numbered keys and their stop rules.

#include "installer/IniOrbiter.h"
#include "InstallerTestSupport.h"

#include <gtest/gtest.h>

using namespace installer;

namespace
{

// Exercises the free functions that read one install script, which they share as open state
// instead of taking a handle. Most tests write a fresh Install.ini through script(), which opens
// it, then query one install method's section and compare the answers. The fixture closes the
// script after each test, so a test that opens nothing valid sees only defaults. List accessors
// fill a platform::TStringList, which toList converts so that gtest can compare it with a literal.
QStringList toList(const platform::TStringList& l)
{
    return l.ToQStringList();
}

class IniOrbiterTest : public ::testing::Test
{
protected:
    // The open script outlives the fixture object, so without this close the next test could read
    // the keys of this one.
    void TearDown() override { CloseInstallScript(); }

    // Opens a script with these lines (Windows-1250, CR LF).
    void script(const QStringList& lines)
    {
        // A new folder for each call lets one test open several scripts in turn without meeting an
        // earlier Install.ini.
        m_folder = testsupport::NewTempFolder();
        // join puts CR LF only between lines; the added one ends the last key's line as well.
        testsupport::WriteFile(m_folder + "/Install.ini", platform::ToWin1250(lines.join("\r\n") + "\r\n"));
        OpenInstallScript(m_folder);
        ASSERT_TRUE(InstallScriptOpen());
    }
    QString m_folder;
};

TEST_F(IniOrbiterTest, WithoutScriptEveryAccessorAnswersItsDefault)
{
    // The new folder holds no Install.ini, so opening leaves no script open.
    OpenInstallScript(testsupport::NewTempFolder());
    EXPECT_FALSE(InstallScriptOpen());
    EXPECT_EQ(GetPrgName(), "*****");
    EXPECT_EQ(GetPrgVersion(), "0:0");
    EXPECT_EQ(GetPrgPackage(), "*:*");
    EXPECT_EQ(GetInstallMethods(), TInstallMethods{});
    platform::TStringList l;
    // Proves that the accessor empties the caller's list even when it has nothing to add.
    l.Add("stale");
    GetExtractGroups(TInstallMethod::imFull, l);
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_EQ(GetFreeSpace(TInstallMethod::imFull), 1024000);
    EXPECT_EQ(GetDefaultDir(TInstallMethod::imUpdate), "");
    EXPECT_EQ(GetExecuteCommand(TInstallMethod::imFull, true), "");
}

TEST_F(IniOrbiterTest, ProgramSectionIsReadAsWindows1250)
{
    // The switches are read as integers and any nonzero value means on: 0 gives false, 1 true, and
    // 0x10, which is 16, true.
    script({"[InstallProg]", "PrgName=Bérszámfejtő Ő", "PrgVersion=2.1", "PrgPackage=Data.mss", "PrgFullInstall=0",
            "PrgUpdate=1", "PrgRemove=0x10"});
    EXPECT_EQ(GetPrgName(), "Bérszámfejtő Ő");
    EXPECT_EQ(GetPrgVersion(), "2.1");
    EXPECT_EQ(GetPrgPackage(), "Data.mss");
    EXPECT_EQ(GetInstallMethods(), (TInstallMethods{false, true, true}));
}

TEST_F(IniOrbiterTest, GroupKeysSkipNegativesAndStopAtMinusOne)
{
    // Traces: 3, -5, 1 gives 3 and 1, because other negatives are only skipped; a leading -1 ends
    // the list before 4. The text abc ends it just like a missing key. 0x10 is stored as decimal
    // 16, and the gap at 02 hides key 03. ExtractGroup1 is not found, as numbers have two digits.
    struct Case
    {
        QStringList keys;
        QStringList groups;
    } cases[] = {
        {{"ExtractGroup01=3", "ExtractGroup02=-5", "ExtractGroup03=1"}, {"3", "1"}},
        {{"ExtractGroup01=-1", "ExtractGroup02=4"}, {}},
        {{"ExtractGroup01=2", "ExtractGroup02=abc", "ExtractGroup03=4"}, {"2"}},
        {{"ExtractGroup01=0x10", "ExtractGroup03=4"}, {"16"}},
        {{"ExtractGroup1=5"}, {}},
    };
    for (const Case& c : cases) {
        script(QStringList{"[PrgFull]"} + c.keys);
        platform::TStringList l;
        GetExtractGroups(TInstallMethod::imFull, l);
        // The joined keys in the failure message tell which case of the loop broke.
        EXPECT_EQ(toList(l), c.groups) << c.keys.join(" ").toStdString();
    }
}

TEST_F(IniOrbiterTest, TextKeysStopAtTheFirstMissingOrStarColonStar)
{
    // PreMsg02 is missing, so PreMsg03 is never reached. PostMsg01 is present but empty, which
    // counts as an entry and does not stop the reading; the *:* at PostMsg03 does, hiding
    // PostMsg04.
    script({"[PrgUpdate]", "PreMsg01=első", "PreMsg03=harmadik", "PostMsg01=", "PostMsg02=második",
            "PostMsg03=*:*", "PostMsg04=negyedik", "CreateIcon01=*\\a.exe;;*;A;*\\a.ico", "CreateLink01=x;y;z;w"});
    platform::TStringList l;
    // The flag picks the key family: true reads PreMsg, false PostMsg. The same list is reused for
    // all calls, so each one must replace the former content.
    GetMethodMessages(TInstallMethod::imUpdate, true, l);
    EXPECT_EQ(toList(l), QStringList{"első"});
    GetMethodMessages(TInstallMethod::imUpdate, false, l);
    EXPECT_EQ(toList(l), (QStringList{"", "második"}));
    // Here true reads CreateIcon and false CreateLink; the line comes back unsplit, semicolons
    // included.
    GetShortcutLines(TInstallMethod::imUpdate, true, l);
    EXPECT_EQ(toList(l), QStringList{"*\\a.exe;;*;A;*\\a.ico"});
    GetShortcutLines(TInstallMethod::imUpdate, false, l);
    EXPECT_EQ(toList(l), QStringList{"x;y;z;w"});
    // Another method's section is not read.
    GetMethodMessages(TInstallMethod::imFull, true, l);
    EXPECT_TRUE(l.IsEmpty());
}

TEST_F(IniOrbiterTest, NinetyNineKeysAreReadAndTheHundredthNever)
{
    QStringList lines{"[PrgFull]"};
    // The hundredth key is written too, as PreMsg00, so the counts below show that reading stops
    // by number and not for lack of keys.
    for (int n = 1; n <= 100; ++n) {
        lines << NumberedKey("PreMsg", n) + "=m" + QString::number(n);
        lines << NumberedKey("ExtractGroup", n) + "=" + QString::number(n);
    }
    script(lines);
    platform::TStringList l;
    GetMethodMessages(TInstallMethod::imFull, true, l);
    // Fatal on purpose: index 98, the 99th entry, must exist before the next line reads it.
    ASSERT_EQ(l.Count(), 99);
    EXPECT_EQ(l[98], "m99");
    GetExtractGroups(TInstallMethod::imFull, l);
    EXPECT_EQ(l.Count(), 99);
    // Key 100 is named with the last two digits, as the old script reader did.
    EXPECT_EQ(NumberedKey("PreMsg", 100), "PreMsg00");
}

TEST_F(IniOrbiterTest, MethodValuesAndAMissingSection)
{
    // FreeSpace=sok is no number, so the remove method falls back to 1024000, the same answer as
    // the update method, whose section is absent.
    script({"[PrgFull]", "DefaultDir=Prog", "FreeSpace=1500", "ExecuteBefore=readme.txt", "ExecuteAfter=run.sh",
            "[PrgRemove]", "FreeSpace=sok"});
    EXPECT_EQ(GetDefaultDir(TInstallMethod::imFull), "Prog");
    EXPECT_EQ(GetFreeSpace(TInstallMethod::imFull), 1500);
    // True asks for the command run before the installation, false for the one run after it.
    EXPECT_EQ(GetExecuteCommand(TInstallMethod::imFull, true), "readme.txt");
    EXPECT_EQ(GetExecuteCommand(TInstallMethod::imFull, false), "run.sh");
    EXPECT_EQ(GetFreeSpace(TInstallMethod::imRemove), 1024000);
    EXPECT_EQ(GetFreeSpace(TInstallMethod::imUpdate), 1024000);
    EXPECT_EQ(GetDefaultDir(TInstallMethod::imUpdate), "");
}

} // namespace
