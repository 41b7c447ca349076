// Removal by the uninstall map: links, folders, and what it refuses.

#include "installer/InstallProcess.h"
#include "installer/LinkUtil.h"
#include "installer/Removal.h"
#include "InstallerTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace installer;
using namespace installertest;

namespace
{

// Asks the same class that creates the links, so the tests look where the links really go.
QString desktop()
{
    TLinkUtil l;
    return l.GetShellFolder(sfDesktop);
}

QString programs()
{
    TLinkUtil l;
    return l.GetShellFolder(sfPrograms);
}

// Writes the map with CRLF line ends in Windows-1250, so accented link names go through the
// decoding in `LoadUninstallMap` before they are compared with file names.
void writeMap(const QString& folder, const QStringList& lines)
{
    testsupport::WriteFile(folder + "/uninstall.map", platform::ToWin1250(lines.join("\r\n") + "\r\n"));
}

TEST(RemovalTest, LinksOfAnyCaseAndADeepTreeAreRemoved)
{
    const QString folder = testsupport::NewTempFolder() + "/Prog";
    testsupport::WriteFile(folder + "/a/b/c/d/file.txt", "x");
    testsupport::WriteFile(folder + "/.hidden", "x");
    // Empty folders and the hidden file above are there because a plain directory listing skips
    // hidden names, and one leftover entry would keep the folder from being removed.
    QDir().mkpath(folder + "/empty/sub");
    TLinkUtil links;
    ASSERT_EQ(links.CreateDesktopLink("/bin/true", "", folder, "Ikon Egy", ""), TLinkResult::Done);
    ASSERT_EQ(links.CreateDesktopLink("/bin/true", "", folder, "Ikon Kettő", ""), TLinkResult::Done);
    // The menu folder is given with backslashes and becomes nested folders, here `Program` inside
    // `Gyártó`. The next link sits one level higher, so the parent empties only when both are
    // gone.
    ASSERT_EQ(links.CreateProgramsLink("/bin/true", folder, "Menü", "Gyártó\\Program"), TLinkResult::Done);
    ASSERT_EQ(links.CreateProgramsLink("/bin/true", folder, "Másik", "Gyártó"), TLinkResult::Done);
    // The lines vary the case of the keyword and the blanks around it, and the last one names an
    // icon that does not exist. The report must still be Ok, so a link that is already gone does
    // not count as kept.
    writeMap(folder, {";Pelrand Kft. Telvora", ";Létrehozva 2026. 12. 17. @ 3:00:00", "ICON  Ikon Egy",
                      "icon  Ikon Kettő", "LINK  Gyártó\\Program\\Menü", "  link  Gyártó\\Másik  ", "ICON  Nincs ilyen"});
    QStringList lines;
    ASSERT_TRUE(LoadUninstallMap(folder, lines));
    const TRemovalReport report = RemoveByMap(folder, lines, links);
    EXPECT_TRUE(report.Ok()) << report.Kept.join(", ").toStdString() << report.Refusal.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(desktop() + "/Ikon Egy.desktop"));
    EXPECT_FALSE(QFileInfo::exists(desktop() + "/Ikon Kettő.desktop"));
    // With both links removed the emptied vendor folder goes as well, but the menu and desktop
    // folders themselves must stay.
    EXPECT_FALSE(QFileInfo::exists(programs() + "/Gyártó"));
    EXPECT_TRUE(QFileInfo::exists(programs()));
    EXPECT_TRUE(QFileInfo::exists(desktop()));
}

// A map that lists no links is valid: the header is enough for the folder to be removed.
TEST(RemovalTest, MapWithOnlyItsHeaderStillRemovesTheFolder)
{
    const QString folder = testsupport::NewTempFolder() + "/Prog";
    testsupport::WriteFile(folder + "/x.txt", "x");
    writeMap(folder, {";Pelrand Kft. Telvora", ";Létrehozva"});
    QStringList lines;
    ASSERT_TRUE(LoadUninstallMap(folder, lines));
    TLinkUtil links;
    EXPECT_TRUE(RemoveByMap(folder, lines, links).Ok());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(RemovalTest, SymbolicLinksGoThemselvesTheirTargetsStay)
{
    const QString root = testsupport::NewTempFolder();
    const QString folder = root + "/Prog";
    testsupport::WriteFile(root + "/outside/precious.txt", "precious");
    testsupport::WriteFile(folder + "/x.txt", "x");
    // If removal walked into this link, it would delete `precious.txt` through it.
    ASSERT_TRUE(QFile::link(root + "/outside", folder + "/dirlink"));
    ASSERT_TRUE(QFile::link(root + "/outside/precious.txt", folder + "/filelink"));
    // `QFileInfo::exists` follows links and says false for this one, so removal can't rely on it
    // to find what is in the folder. A leftover link would keep `Prog` from going.
    ASSERT_TRUE(QFile::link(root + "/nowhere", folder + "/dangling"));
    writeMap(folder, {";Pelrand Kft. Telvora", ";x"});
    QStringList lines;
    ASSERT_TRUE(LoadUninstallMap(folder, lines));
    TLinkUtil links;
    EXPECT_TRUE(RemoveByMap(folder, lines, links).Ok());
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The snapshot starts at the root, so it shows in one comparison that `Prog` is gone and that
    // the link targets are intact.
    EXPECT_EQ(snapshot(root), (std::map<QString, QByteArray>{{"outside/", ""}, {"outside/precious.txt", "precious"}}));
}

TEST(RemovalTest, RefusedFoldersAndMapsTouchNothing)
{
    const QString root = testsupport::NewTempFolder();
    testsupport::WriteFile(root + "/Prog/x.txt", "x");
    testsupport::WriteFile(root + "/outside/precious.txt", "precious");
    QFile::link(root + "/Prog", root + "/ProgLink");
    // A bystander on the desktop that no map line names; it has to survive the whole test.
    testsupport::WriteFile(desktop() + "/Idegen.desktop", "[Desktop Entry]\n");
    // This map is acceptable, so in the folder cases the refusal can come only from the folder.
    // The last two cases turn it round, with a good folder and a bad map.
    const QStringList good{";Pelrand Kft. Telvora", ";x"};
    struct Case
    {
        const char* what;
        QString folder;
        QStringList map;
    } cases[] = {
        {"root", "/", good},
        {"home", QDir::homePath(), good},
        {"above home", QFileInfo(QDir::homePath()).absolutePath(), good},
        {"relative", "Prog", good},
        {"folder link", root + "/ProgLink", good},
        {"foreign map", root + "/Prog", {";Valaki más", ";x"}},
        {"empty map", root + "/Prog", {}},
    };
    TLinkUtil links;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot covers just the test's own root. For cases such as `/` and the home folder,
        // the empty `Removed` list is what shows that nothing was deleted.
        const auto before = snapshot(root);
        const TRemovalReport report = RemoveByMap(c.folder, c.map, links);
        EXPECT_FALSE(report.Refusal.isEmpty());
        EXPECT_FALSE(report.Ok());
        EXPECT_TRUE(report.Removed.isEmpty());
        EXPECT_EQ(snapshot(root), before);
    }
    // Map lines that point out of the desktop or the menu are refused; the
    // folder itself still goes, and the run is reported as incomplete.
    writeMap(root + "/Prog", {";Pelrand Kft. Telvora", ";x", "ICON  ..\\outside\\precious", "ICON  /etc/passwd",
                              "LINK  ..\\..\\..\\outside\\precious", "LINK  /tmp\\x"});
    QStringList lines;
    ASSERT_TRUE(LoadUninstallMap(root + "/Prog", lines));
    const TRemovalReport report = RemoveByMap(root + "/Prog", lines, links);
    EXPECT_FALSE(report.Ok());
    // The four entries are the two ICON and two LINK lines. They try both ways out, by climbing
    // with `..` and by an absolute path.
    EXPECT_EQ(report.Kept.size(), 4);
    EXPECT_FALSE(QFileInfo::exists(root + "/Prog"));
    EXPECT_EQ(testsupport::ReadFile(root + "/outside/precious.txt"), "precious");
    EXPECT_TRUE(QFileInfo::exists(desktop() + "/Idegen.desktop"));
    // The desktop folder is shared with the other tests, so the bystander is taken away by hand.
    QFile::remove(desktop() + "/Idegen.desktop");
}

// Removal must go on past a file it can't delete: it removes what it can, and lists what stays.
TEST(RemovalTest, UndeletableFileStaysWithItsFolderAndIsReported)
{
    const QString folder = testsupport::NewTempFolder() + "/Prog";
    testsupport::WriteFile(folder + "/locked/x.txt", "x");
    testsupport::WriteFile(folder + "/free.txt", "x");
    // Root deletes read-only files, so root makes the file immutable instead.
    const bool root = ::geteuid() == 0;
    if (root) {
        if (runProcess("chattr", {"+i", folder + "/locked/x.txt"}).exitCode != 0)
            GTEST_SKIP() << "no immutable files on this file system";
    } else {
        // Deleting a file needs write permission on its folder, not on the file, so it is the
        // folder that loses it.
        QFile::setPermissions(folder + "/locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    writeMap(folder, {";Pelrand Kft. Telvora", ";x"});
    QStringList lines;
    ASSERT_TRUE(LoadUninstallMap(folder, lines));
    TLinkUtil links;
    // The lock is undone right after this call and before the checks, so a failed check does not
    // leave a file behind that can't be cleaned up.
    const TRemovalReport report = RemoveByMap(folder, lines, links);
    if (root)
        runProcess("chattr", {"-i", folder + "/locked/x.txt"});
    else
        QFile::setPermissions(folder + "/locked",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(report.Ok());
    EXPECT_TRUE(report.Kept.contains(folder + "/locked/x.txt"));
    // The program folder is reported too, since it can't be removed while `locked` is still in it.
    // `free.txt` must be gone all the same.
    EXPECT_TRUE(report.Kept.contains(folder));
    EXPECT_EQ(testsupport::ReadFile(folder + "/locked/x.txt"), "x");
    EXPECT_FALSE(QFileInfo::exists(folder + "/free.txt"));
}

TEST(RemovalTest, MissingMapGivesTheNote)
{
    // Starts with a stale line to show that a failed load empties the list instead of leaving old
    // lines that might be taken for a map.
    QStringList lines{"stale"};
    EXPECT_FALSE(LoadUninstallMap(testsupport::NewTempFolder(), lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(MissingMapNote().size(), 4);
    // The same case through the command line: the exit code is 1 and the note goes to standard
    // output.
    const ProcessResult r = runProcess(testsupport::ProgramPath("installtool"), {"remove", testsupport::NewTempFolder()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.outText().startsWith("Nem található a telepítő program által generált\n"));
}

TEST(RemovalTest, LinkFoldersArePrunedUpToButNotIncludingTheStopFolder)
{
    TLinkUtil links;
    ASSERT_EQ(links.CreateProgramsLink("/bin/true", "", "L", "A\\B"), TLinkResult::Done);
    ASSERT_EQ(links.CreateProgramsLink("/bin/true", "", "M", "A"), TLinkResult::Done);
    // Removing `L` empties `B`, which goes, but `A` still holds `M` and stays. A second removal of
    // `L` then gives Missing and changes nothing.
    EXPECT_EQ(links.RemoveProgramsLink("A\\B\\L"), TLinkResult::Done);
    EXPECT_FALSE(QFileInfo::exists(programs() + "/A/B"));
    EXPECT_TRUE(QFileInfo::exists(programs() + "/A/M.desktop"));
    EXPECT_EQ(links.RemoveProgramsLink("A\\B\\L"), TLinkResult::Missing);
    EXPECT_TRUE(QFileInfo::exists(programs() + "/A"));
    // The doubled backslash counts as one separator, so this finds `M`. It was the last link in
    // `A`, so `A` goes too, and pruning stops at the menu folder.
    EXPECT_EQ(links.RemoveProgramsLink("A\\\\M"), TLinkResult::Done);
    EXPECT_FALSE(QFileInfo::exists(programs() + "/A"));
    EXPECT_TRUE(QFileInfo::exists(programs()));
}

} // namespace
