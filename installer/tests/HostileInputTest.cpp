// Hostile and damaged pairs and scripts: the run reports failure and nothing
// outside the installation folder changes.

#include "installer/IniOrbiter.h"
#include "installer/InstallProcess.h"
#include "InstallerTestSupport.h"
#include "library/CommonMessages.h"

#include <gtest/gtest.h>

#include <functional>

using namespace installer;
using namespace installertest;

namespace
{

// A fresh folder for one run: the medium with the packed pair and the script, the installation
// target, and a victim folder whose keep.txt must survive.
struct Sandbox
{
    QString root = testsupport::NewTempFolder();
    QString medium = root + "/medium";
    QString install = root + "/install";
    QString victim = root + "/victim";

    Sandbox()
    {
        testsupport::WriteFile(victim + "/keep.txt", "keep");
        QDir().mkpath(install);
    }

    // Everything that must not change: the sandbox without the installation
    // folder, and the desktop and applications folders.
    std::map<QString, QByteArray> outside() const
    {
        // The medium and the victim are part of the result; only keys of the root that start with
        // "install" are left out. Prefixing the folder keeps equal names from the three places
        // apart.
        std::map<QString, QByteArray> all;
        for (const QString& folder :
             {root, qEnvironmentVariable("HOME") + "/Desktop", qEnvironmentVariable("XDG_DATA_HOME") + "/applications"})
            for (auto& [k, v] : snapshot(folder))
                if (!(folder == root && k.startsWith("install"))) all[folder + "/" + k] = v;
        return all;
    }
};

void writeScript(const QString& folder, const QStringList& fullSection)
{
    // [PrgFull] is the last section header, so the lines of fullSection, such as CreateIcon01,
    // fall into that section.
    const QStringList ini = QStringList{"[InstallProg]", "PrgName=Ártó", "PrgPackage=Data.mss", "[PrgFull]",
                                        "ExtractGroup01=1"} +
                            fullSection;
    testsupport::WriteFile(folder + "/Install.ini", platform::ToWin1250(ini.join("\r\n") + "\r\n"));
}

// One row of the table: pair fills the builder, script adds lines to the install section, and
// damage, when set, alters the finished index bytes.
struct Case
{
    const char* what;
    std::function<void(PairBuilder&, Sandbox&)> pair;
    QStringList script = {};
    std::function<void(QByteArray& index)> damage = {};
};

TEST(HostileInputTest, RunFailsAndNothingOutsideChanges)
{
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    // The cases cover names that lead out of the folder, index numbers that don't fit the data,
    // damaged bytes, script links, and folder links planted in the target. Several sit just past a
    // valid value, such as original sizes 4999 and 5001 for 5000 bytes.
    const Case cases[] = {
        {"parent folder in a name", [](PairBuilder& b, Sandbox&) { b.file(1, "..\\evil.txt", "x"); }},
        {"parent folder deeper", [](PairBuilder& b, Sandbox&) { b.file(1, "a\\..\\..\\..\\evil.txt", "x"); }},
        {"absolute name", [](PairBuilder& b, Sandbox& s) { b.file(1, s.victim + "/keep.txt", "x"); }},
        {"drive letter", [](PairBuilder& b, Sandbox&) { b.file(1, "C:\\evil.txt", "x"); }},
        {"parent group folder",
         [](PairBuilder& b, Sandbox&) {
             // Seen from the installation folder this is the victim folder, so extracting keep.txt
             // there would overwrite the file that outside() watches.
             b.folder(1, "..\\victim");
             b.file(1, "keep.txt", "x");
         }},
        {"absolute group folder",
         [](PairBuilder& b, Sandbox& s) {
             b.folder(1, s.victim);
             b.file(1, "keep.txt", "x");
         }},
        {"name length beyond its slot",
         [](PairBuilder& b, Sandbox&) { b.file(1, "ok.txt", "x").nameLength = 200; }},
        {"group name length beyond its slot",
         [](PairBuilder& b, Sandbox&) {
             // The stored length claims 255 characters for a name of four.
             b.folder(1, "prog").nameLength = 255;
             b.file(1, "ok.txt", "x");
         }},
        {"negative stored size", [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", "abc").stored = -1; }},
        {"stored size beyond the data", [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", "abc").stored = 0x7FFFFFFF; }},
        {"negative offset", [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", "abc").offset = -5; }},
        {"offset beyond the data", [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", "abc").offset = 4; }},
        {"original size too small",
         [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", mixedData(5000, 1), true).original = 4999; }},
        {"original size too large",
         [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", mixedData(5000, 1), true).original = 5001; }},
        {"negative original size",
         [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", mixedData(50, 1), true).original = -1; }},
        {"corrupt checksum",
         [](PairBuilder& b, Sandbox&) {
             b.file(1, "a.txt", mixedData(5000, 1), true);
             // XOR with a nonzero value changes the byte whatever it was, and a zlib stream ends
             // with its checksum.
             b.data()[b.data().size() - 1] = char(b.data().back() ^ 0x55);
         }},
        {"cut index", [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", "abc"); }, {},
         [](QByteArray& index) { index.chop(50); }},
        {"bad magic", [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", "abc"); }, {},
         [](QByteArray& index) { index[0] = 'X'; }},
        {"link name with a parent folder", [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", "abc"); },
         {"CreateIcon01=*\\a.txt;;*;..\\..\\..\\victim\\evil"}},
        {"link folder with a parent folder", [](PairBuilder& b, Sandbox&) { b.file(1, "a.txt", "abc"); },
         {"CreateLink01=*\\a.txt;*;evil;..\\..\\..\\victim"}},
        {"absolute link folder", [](PairBuilder& b, Sandbox& s) { b.file(1, "a.txt", "abc"); (void)s; },
         {"CreateLink01=*\\a.txt;*;evil;/tmp"}},
        {"folder link inside the installation folder",
         [](PairBuilder& b, Sandbox& s) {
             // The entry names look harmless here; it is the existing link that would carry
             // prog/keep.txt into the victim folder.
             QFile::link(s.victim, s.install + "/prog");
             b.folder(1, "prog");
             b.file(1, "keep.txt", "x");
         }},
        {"folder link below the group folder",
         [](PairBuilder& b, Sandbox& s) {
             QDir().mkpath(s.install + "/prog");
             // The group folder is real this time and the link sits one level lower, so checking
             // the group folder alone wouldn't catch it.
             QFile::link(s.victim, s.install + "/prog/sub");
             b.folder(1, "prog");
             b.file(1, "sub\\keep.txt", "x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox s;
        PairBuilder b;
        c.pair(b, s);
        // Files of a group without its folder entry are never extracted.
        auto& entries = b.entries();
        // Cases without a folder entry of their own get one here, so that they fail through their
        // own fault and not because the group was skipped.
        if (std::none_of(entries.begin(), entries.end(), [](const RawEntry& e) { return e.kind == 1; })) {
            RawEntry folder;
            folder.kind = 1;
            folder.name = "prog";
            folder.group = 1;
            entries.insert(entries.begin(), folder);
        }
        b.write(s.medium);
        if (c.damage) {
            // The damage is done to a copy and written over the index file, while the data file
            // stays as the builder wrote it.
            QByteArray index = b.index();
            c.damage(index);
            testsupport::WriteFile(s.medium + "/Data.mxi", index);
        }
        writeScript(s.medium, c.script);
        // Taken only after the medium is complete, because outside() includes the medium and would
        // otherwise report the set-up as a change.
        const auto before = s.outside();
        const QString cwd = QDir::currentPath();
        // The script names its package as plain "Data.mss", which resolves against the current
        // folder. The old folder is restored after the run so that the next case doesn't start in
        // this sandbox.
        QDir::setCurrent(s.medium);
        OpenInstallScript(s.medium);
        TInstallProcess p(TInstallMethod::imFull, s.install, "nincs");
        QStringList lines;
        const bool ok = RunWithMessages(p, [&](const QString& l) { lines << l; });
        CloseInstallScript();
        QDir::setCurrent(cwd);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(lines.contains("A telepítés nem sikerült!"));
        // Compares names and contents, so an added, missing or altered file fails the case.
        EXPECT_EQ(s.outside(), before);
        // No half-written file under the final name or a temporary one: only
        // whole files of sound entries.
        for (const auto& [name, bytes] : snapshot(s.install))
            EXPECT_TRUE(name.endsWith("/") || name == "uninstall.map" || bytes.startsWith("link->") ||
                        (name == "prog/a.txt" && bytes == "abc"))
                << name.toStdString();
    }
    // The failures have to show up in the result and the lines; no case may raise a message box.
    EXPECT_TRUE(sink.Shown().isEmpty());
}

TEST(HostileInputTest, AFileLinkInTheWayIsReplacedNotWrittenThrough)
{
    Sandbox s;
    PairBuilder b;
    b.folder(1, "prog");
    b.file(1, "keep.txt", "new");
    b.write(s.medium);
    writeScript(s.medium, {});
    QDir().mkpath(s.install + "/prog");
    // Without this link the checks below would pass without proving anything, so the test stops if
    // it can't be made.
    ASSERT_TRUE(QFile::link(s.victim + "/keep.txt", s.install + "/prog/keep.txt"));
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(s.medium);
    OpenInstallScript(s.medium);
    TInstallProcess p(TInstallMethod::imFull, s.install, "nincs");
    EXPECT_TRUE(p.RunInstallMethod());
    CloseInstallScript();
    QDir::setCurrent(cwd);
    // The run has to succeed here, unlike with a folder link: the link is replaced by a regular
    // file holding "new", and its old target keeps "keep".
    EXPECT_EQ(testsupport::ReadFile(s.victim + "/keep.txt"), "keep");
    EXPECT_FALSE(QFileInfo(s.install + "/prog/keep.txt").isSymLink());
    EXPECT_EQ(testsupport::ReadFile(s.install + "/prog/keep.txt"), "new");
}

TEST(HostileInputTest, GroupFolderThatCannotBeMadeFailsWithoutFallingBackToTemp)
{
    Sandbox s;
    PairBuilder b;
    b.folder(1, "prog");
    b.file(1, "a.txt", "abc");
    b.write(s.medium);
    writeScript(s.medium, {});
    // A regular file already holds the name the group folder needs, so the folder can't be
    // created.
    testsupport::WriteFile(s.install + "/prog", "a file where the folder should be");
    // Taken after the set-up has written its files, so that they don't count as a difference at
    // the end.
    const auto tempBefore = snapshot(QDir::tempPath());
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(s.medium);
    OpenInstallScript(s.medium);
    TInstallProcess p(TInstallMethod::imFull, s.install, "nincs");
    EXPECT_FALSE(p.RunInstallMethod());
    CloseInstallScript();
    QDir::setCurrent(cwd);
    EXPECT_EQ(snapshot(QDir::tempPath()), tempBefore);
}

} // namespace
