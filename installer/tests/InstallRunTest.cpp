// Whole install runs through installtool in the private home: files byte for
// byte, desktop entries checked by desktop-file-validate, the uninstall map
// read back through iconv, an update that keeps the map, and the removal.

#include "installer/InstallProcess.h"
#include "installer/IniOrbiter.h"
#include "InstallerTestSupport.h"
#include "library/CommonMessages.h"
#include "platform/XdgFolders.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using namespace installer;
using namespace installertest;

namespace
{

// Drives complete installations by starting installtool as a child process and inspecting what it
// leaves on disk, on its output and in its exit code. Fixture writes an install medium; the tests
// run full, update or remove against it and compare the extracted tree, the desktop entries and
// the uninstall map. The desktop and applications folders are shared by these tests, so each one
// that makes shortcuts also has to clear them away. The last two tests call the installer's
// functions directly.
QString desktopFolder()
{
    QString d = GetDesktopFolder();
    d.chop(1);
    return d;
}

QString applicationsFolder()
{
    // There is no fallback here: XDG_DATA_HOME must be set in the environment, or the path becomes
    // /applications at the root.
    return qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
}

// Polls because a program started by the installer may still be running when the caller gets here.
// It sleeps at most 100 times 50 ms, about five seconds, and the last check decides the answer.
bool waitForFile(const QString& path)
{
    for (int i = 0; i < 100 && !QFile::exists(path); ++i)
        QThread::msleep(50);
    return QFile::exists(path);
}

// Writes a whole medium on construction: the packed pair, Install.ini and the two external
// scripts. The packed contents stay as members so that tests can compare extracted files with the
// very bytes that went in.
struct Fixture
{
    QString scriptDir;
    QByteArray big = mixedData(700000, 11);
    QByteArray icon = mixedData(300, 12);
    QByteArray runScript = "#!/bin/sh\necho Próba\n";
    QByteArray doc = "Leírás: árvíztűrő tükörfúrógép\r\n";

    Fixture()
    {
        scriptDir = testsupport::NewTempFolder() + "/medium";
        PairBuilder b;
        b.folder(1, "prog");
        // Without the last argument the bytes are stored as they are; adat.bin and leírás.txt go
        // in compressed, so one run covers both ways of extraction.
        b.file(1, "run.sh", runScript);
        b.file(1, "icon.png", icon);
        b.file(1, "adat.bin", big, true);
        // A folder entry belongs to a group, and the files of that group land below it: group 2
        // gives doc/leírás/leírás.txt, the backslash becoming a folder level.
        b.folder(2, "doc\\leírás");
        b.file(2, "leírás.txt", doc, true);
        // The {WIN} prefix marks a file for the Windows folder; the installer must skip it and
        // name it in its output.
        b.file(2, "{WIN}\\talvex.ini", "[x]");
        // The default name Data has to match PrgPackage in the script below.
        b.write(scriptDir);
        // An icon line holds the target, a field left empty here, the working folder, the shown
        // name and the icon file. A link line holds target, working folder, name and the menu
        // folder, without an icon. The update section takes only group 2 and one icon, so its
        // effect can be told apart from the full install.
        const QStringList ini{
            "[InstallProg]",
            "PrgName=Próba Program",
            "PrgVersion=1.0",
            "PrgPackage=Data.mss",
            "PrgFullInstall=1",
            "PrgUpdate=1",
            "PrgRemove=1",
            "[PrgFull]",
            "ExtractGroup01=1",
            "ExtractGroup02=2",
            "PreMsg01=Előtte",
            "PostMsg01=Utána",
            "DefaultDir=Proba",
            "ExecuteBefore=before run.sh",
            "ExecuteAfter=after.sh",
            "CreateIcon01=*\\prog\\run.sh;;*\\prog;Próba Program;*\\prog\\icon.png",
            "CreateIcon02=*\\doc\\leírás\\leírás.txt;;*;Leírás",
            "CreateLink01=*\\prog\\run.sh;*\\prog;Próba;Pelrand\\Próba Csoport",
            "[PrgUpdate]",
            "ExtractGroup01=2",
            "DefaultDir=Proba",
            "CreateIcon01=*\\prog\\run.sh;;*\\prog;Frissített;*\\prog\\icon.png",
        };
        testsupport::WriteFile(scriptDir + "/Install.ini", platform::ToWin1250(ini.join("\r\n") + "\r\n"));
        // The blank in the first name checks that the command from the script is taken as one
        // path.
        for (const char* name : {"before run.sh", "after.sh"}) {
            // Each script leaves a marker named after itself beside it, for example after.sh.ran,
            // which waitForFile looks for.
            testsupport::WriteFile(scriptDir + "/" + name,
                     QByteArray("#!/bin/sh\ntouch \"$(dirname \"$0\")/") + name + ".ran\"\n");
            // Adds the owner's execute bit to the permissions already there; without it the script
            // could not be started as a program.
            QFile::setPermissions(scriptDir + "/" + name, QFile::permissions(scriptDir + "/" + name) |
                                                              QFileDevice::ExeOwner);
        }
    }
};

// Returns the map's lines without their endings. The text ends in CR LF, so the split yields one
// empty string at the end, which is dropped.
QStringList map(const QString& installDir)
{
    // The map is read by an outside converter, not by our code page tables.
    const ProcessResult r = runProcess("iconv", {"-f", "CP1250", "-t", "UTF-8", installDir + "/uninstall.map"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.endsWith("\r\n"));
    QStringList lines = r.outText().split("\r\n");
    lines.removeLast();
    return lines;
}

void validate(const QString& desktopFile)
{
    const ProcessResult r = runProcess("desktop-file-validate", {desktopFile});
    EXPECT_EQ(r.exitCode, 0) << desktopFile.toStdString() << r.out.constData() << r.err.constData();
    // Output must be empty as well, because the validator can print warnings and still exit with
    // zero.
    EXPECT_EQ(r.out + r.err, QByteArray()) << desktopFile.toStdString();
}

// The three runs build on each other: the update needs the map of the full install, and the
// removal needs the map that both have written.
TEST(InstallRunTest, FullInstallUpdateAndRemoveThroughInstalltool)
{
    Fixture fx;
    // The parent Programok does not exist yet either; the installer creates it, and the removal
    // must leave it standing.
    const QString installDir = testsupport::NewTempFolder() + "/Programok/Próba";
    ProcessResult r = runProcess(testsupport::ProgramPath("installtool"), {"full", fx.scriptDir, installDir});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    // The order is part of the check: PreMsg, progress, skipped file, result, then PostMsg. The
    // text ends with two line feeds after Utána, which the split turns into two empty strings.
    EXPECT_EQ(r.outText().split('\n'),
              (QStringList{"Előtte", "", "A telepítés folyamatban!", "Kis türelmet...", "",
                           "Kihagyva (Windows könyvtárba való állomány): {WIN}\\talvex.ini",
                           "A telepítés sikeresen végetért!", "A program ikonját megtalálja az Asztalon!", "",
                           "Utána", "", ""}));
    EXPECT_TRUE(waitForFile(fx.scriptDir + "/before run.sh.ran"));
    EXPECT_TRUE(waitForFile(fx.scriptDir + "/after.sh.ran"));

    auto files = snapshot(installDir);
    // The map holds its time of creation, so it is taken out of the exact comparison and checked
    // line by line further down.
    const QByteArray mapBytes = files["uninstall.map"];
    files.erase("uninstall.map");
    // The whole tree is compared, so an extra file, such as the skipped talvex.ini or a leftover
    // temporary, fails the test too.
    EXPECT_EQ(files, (std::map<QString, QByteArray>{{"doc/", ""},
                                                    {"doc/leírás/", ""},
                                                    {"doc/leírás/leírás.txt", fx.doc},
                                                    {"prog/", ""},
                                                    {"prog/adat.bin", fx.big},
                                                    {"prog/icon.png", fx.icon},
                                                    {"prog/run.sh", fx.runScript}}));

    const QStringList first = map(installDir);
    // Two header lines, two icons and one link.
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0], ";Pelrand Kft. Telvora");
    // The hour may have one or two digits, while minutes and seconds always have two.
    EXPECT_TRUE(QRegularExpression("^;Létrehozva \\d{4}\\. \\d\\d\\. \\d\\d\\. @ \\d{1,2}:\\d\\d:\\d\\d$")
                    .match(first[1])
                    .hasMatch())
        << first[1].toStdString();
    // The map records shortcut names, not paths of .desktop files; the link's name is preceded by
    // its menu folder, with backslashes.
    EXPECT_EQ(first.mid(2), (QStringList{"ICON  Próba Program", "ICON  Leírás", "LINK  Pelrand\\Próba Csoport\\Próba"}));

    const QString icon1 = desktopFolder() + "/Próba Program.desktop";
    const QString icon2 = desktopFolder() + "/Leírás.desktop";
    // The backslash in the menu folder becomes a real folder level below applications.
    const QString link = applicationsFolder() + "/Pelrand/Próba Csoport/Próba.desktop";
    for (const QString& f : {icon1, icon2, link})
        validate(f);
    const QString entry = QString::fromUtf8(testsupport::ReadFile(icon1));
    EXPECT_TRUE(entry.contains("\nName=Próba Program\n"));
    EXPECT_TRUE(entry.contains("\nPath=" + installDir + "/prog\n"));
    EXPECT_TRUE(entry.contains("\nIcon=" + installDir + "/prog/icon.png\n"));
    // The extracted script carries no execute permission: it is a document.
    const QString exec = entry.section("\nExec=", 1).section('\n', 0, 0);
    EXPECT_EQ(platform::UnquoteDesktopExec(exec), (QStringList{"xdg-open", installDir + "/prog/run.sh"}));
    // CreateLink01 has no icon field, so the entry must not carry the key at all.
    EXPECT_FALSE(QString::fromUtf8(testsupport::ReadFile(link)).contains("Icon="));

    // An update keeps the earlier map below its own header.
    r = runProcess(testsupport::ProgramPath("installtool"), {"update", fx.scriptDir, installDir});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    const QStringList second = map(installDir);
    // Two new header lines, the five lines of the first map and one new icon. The old block sits
    // at 2 to 6, its own header included, and the new entry follows at 7.
    ASSERT_EQ(second.size(), 8);
    EXPECT_EQ(second[0], ";Pelrand Kft. Telvora");
    EXPECT_EQ(second.mid(2, 5), first);
    EXPECT_EQ(second[7], "ICON  Frissített");
    validate(desktopFolder() + "/Frissített.desktop");

    // The removal gets no medium, only the installed folder, so it has to find the shortcuts by
    // the map kept there.
    r = runProcess(testsupport::ProgramPath("installtool"), {"remove", installDir});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_FALSE(r.outText().contains("kept"));
    EXPECT_FALSE(QFileInfo::exists(installDir));
    // Shared folders stay: the parent, applications and the desktop. The menu folder Pelrand, made
    // for the link, has to go.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(installDir).absolutePath()));
    EXPECT_TRUE(QDir(desktopFolder()).entryList({"*.desktop"}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(applicationsFolder() + "/Pelrand"));
    EXPECT_TRUE(QFileInfo::exists(applicationsFolder()));
    EXPECT_TRUE(QFileInfo::exists(desktopFolder()));
}

TEST(InstallRunTest, DefaultFolderMakesOnlyThePreparedIconAndNoMap)
{
    Fixture fx;
    // Proba is also the script's DefaultDir, so this run installs to the default place, where only
    // the first icon line is carried out.
    const QString installDir = DefaultInstallFolder("Proba");
    const ProcessResult r = runProcess(testsupport::ProgramPath("installtool"), {"full", fx.scriptDir, installDir});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_FALSE(QFileInfo::exists(installDir + "/uninstall.map"));
    const QString icon = desktopFolder() + "/Próba Program.desktop";
    EXPECT_TRUE(QFileInfo::exists(icon));
    validate(icon);
    EXPECT_FALSE(QFileInfo::exists(desktopFolder() + "/Leírás.desktop"));
    EXPECT_FALSE(QFileInfo::exists(applicationsFolder() + "/Pelrand"));
    // With no map written, the test cleans up by itself; an icon left here would break the check
    // for an empty desktop in the full run.
    QFile::remove(icon);
    QDir(installDir).removeRecursively();
}

TEST(InstallRunTest, FailedExtractionStillWritesTheMapAndShowsTheFailureLines)
{
    Fixture fx;
    // Cut the data file: the compressed entry cannot be read whole.
    QFile::resize(fx.scriptDir + "/Data.mss", 1000);
    const QString installDir = testsupport::NewTempFolder() + "/P";
    const ProcessResult r = runProcess(testsupport::ProgramPath("installtool"), {"full", fx.scriptDir, installDir});
    EXPECT_EQ(r.exitCode, 1);
    const QString out = r.outText();
    EXPECT_TRUE(out.contains("\nA telepítés nem sikerült!\n"));
    EXPECT_TRUE(out.endsWith("próbálja újra letölteni!\n\n"));
    // PostMsg lines belong to success only.
    EXPECT_FALSE(out.contains("Utána"));
    // The broken entry must not leave a partial file under its final name.
    EXPECT_FALSE(QFileInfo::exists(installDir + "/prog/adat.bin"));
    // As many lines as after a good run: the shortcuts are recorded in spite of the failure, so
    // the removal below can find them.
    EXPECT_EQ(map(installDir).size(), 5);
    // ExecuteAfter is run after a failed extraction too.
    EXPECT_TRUE(waitForFile(fx.scriptDir + "/after.sh.ran"));
    EXPECT_EQ(runProcess(testsupport::ProgramPath("installtool"), {"remove", installDir}).exitCode, 0);
}

TEST(InstallRunTest, MissingScriptOrPackageFails)
{
    // An empty medium: there is no Install.ini to open.
    const QString empty = testsupport::NewTempFolder();
    const QString installDir = testsupport::NewTempFolder() + "/P";
    ProcessResult r = runProcess(testsupport::ProgramPath("installtool"), {"full", empty, installDir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.outText().contains("A telepítés nem sikerült!"));
    Fixture fx;
    // Only the data file is deleted; its index Data.mxi stays.
    QFile::remove(fx.scriptDir + "/Data.mss");
    r = runProcess(testsupport::ProgramPath("installtool"), {"full", fx.scriptDir, installDir});
    EXPECT_EQ(r.exitCode, 1);
    // The failed run must not create an empty data file on the medium.
    EXPECT_FALSE(QFileInfo::exists(fx.scriptDir + "/Data.mss"));
    EXPECT_EQ(runProcess(testsupport::ProgramPath("installtool"), {"remove", installDir}).exitCode, 0);
}

TEST(InstallRunTest, ExternalFileIsOnePathAndAFailureShowsTheBox)
{
    // Collects the message boxes so that the test can read them. It is declared before the scope
    // that points to it and is therefore destroyed after it.
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    const QString dir = testsupport::NewTempFolder();
    // A name with blanks and shell characters stays one path.
    const QString program = dir + "/a b;touch " + dir + "/pwned.sh";
    testsupport::WriteFile(program, "#!/bin/sh\ntouch \"$0.ran\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    TInstallProcess p(TInstallMethod::imFull, dir + "/x", "x");
    p.RunExternalFile(program);
    EXPECT_TRUE(waitForFile(program + ".ran"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/pwned.sh"));
    EXPECT_TRUE(sink.Shown().isEmpty());
    // A command of blanks counts as none: nothing is started and no box is shown.
    p.RunExternalFile("   ");
    EXPECT_TRUE(sink.Shown().isEmpty());
    p.RunExternalFile(dir + "/nincs ilyen.exe");
    // Fatal, since the lines below read the first message.
    ASSERT_EQ(sink.Shown().size(), 1);
    EXPECT_EQ(sink.Shown()[0].Request.PlainText(), "Nem indítható a megadott állomány!");
    EXPECT_EQ(sink.Shown()[0].Request.Caption, "Pelrand Telvora");
}

TEST(InstallRunTest, ShortcutLinesSplitAndExpand)
{
    // The result has exactly the asked number of fields: missing ones are filled with empty
    // strings, surplus ones are dropped, as the seven fields cut to four show.
    EXPECT_EQ(SplitShortcutLine("a;b;c", 5), (QStringList{"a", "b", "c", "", ""}));
    EXPECT_EQ(SplitShortcutLine("a;b;c;d;e;f;g", 4), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitShortcutLine(";x", 2), (QStringList{"", "x"}));
    EXPECT_EQ(SplitShortcutLine("", 2), (QStringList{"", ""}));
    // Only a leading star stands for the install folder. One separator is put after it whether the
    // line has one or not, doubled backslashes become a single slash, and a later star, as in
    // *.txt, stays.
    EXPECT_EQ(ExpandInstallDir("*prog.exe", "/opt/P"), "/opt/P/prog.exe");
    EXPECT_EQ(ExpandInstallDir("*\\prog.exe", "/opt/P"), "/opt/P/prog.exe");
    EXPECT_EQ(ExpandInstallDir("*\\a\\\\*.txt", "/opt/P"), "/opt/P/a/*.txt");
    EXPECT_EQ(ExpandInstallDir("docs\\\\x", "/opt/P"), "docs/x");
}

} // namespace
