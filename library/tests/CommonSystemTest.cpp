/*
 * Exercises the helpers that deal with the running system: starting programs, autostart entries,
 * the services file, user and drive queries, and counting checked items in widgets. The program
 * tests run real commands and judge them by exit code or by the files they leave. Autostart
 * entries are written, read back by name and compared with the desktop file on disk. Results that
 * depend on the machine are compared with another source, such as grep or geteuid, or only tested
 * for their form.
 */
#include "library/Common.h"
#include "platform/XdgFolders.h"
#include "platform/StringList.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace library;

// The arguments come as one text, in which double quotes hold words together: the shell receives
// -c and exit 7 as two arguments.
TEST(CommonPrograms, ExecuteAndWaitReturnsTheExitCode)
{
    EXPECT_EQ(ExecuteAndWait(nullptr, "/bin/sh", "-c \"exit 7\"", SW_HIDE, 50, true, true), 7);
    EXPECT_EQ(ExecuteAndWait(nullptr, "sh", "-c \"exit 3\"", SW_HIDE, 50, false, true), 3);
    // Without ReturnExitCode the caller only learns that the program ran.
    EXPECT_EQ(ExecuteAndWait(nullptr, "/bin/sh", "-c \"exit 7\"", SW_HIDE, 50, true, false), ShellStartOk);
    EXPECT_EQ(ExecuteAndWait(nullptr, "/nonexistent/gbak", "", SW_HIDE, 50, true, true), -1);
    // This file exists but is not a program. The result is -1, the same as for a missing file, so
    // the caller cannot tell the two apart.
    EXPECT_EQ(ExecuteAndWait(nullptr, "/etc/services", "", SW_HIDE, 50, true, true), -1);
}

TEST(CommonPrograms, ExecuteAndWaitRunsInTheProgramsFolderAndKeepsEventsFlowing)
{
    const QString dir = testsupport::NewTempFolder();
    QFile script(dir + "/tool");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script waits 0.3 seconds, then writes its working folder into the file named by its
    // first argument.
    script.write("#!/bin/sh\nsleep 0.3\npwd > \"$1\"\n");
    // A script still open for writing cannot be executed, so it is closed before the start.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    // The blank in the folder name makes the run depend on the quotes around the argument.
    const QString out = dir + "/out dir/where.txt";
    QDir().mkpath(dir + "/out dir");
    EXPECT_EQ(ExecuteAndWait(nullptr, dir + "/tool", "\"" + out + "\"", SW_HIDE, 20, true, true), 0);
    // A 20 ms timer could fire about 15 times in 0.3 seconds. Three are enough to show that events
    // are handled during the wait and leave room for a slow machine.
    EXPECT_GE(ticks, 3);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), QFile::encodeName(dir));
}

TEST(CommonPrograms, ShellStartsDoNotWaitAndReportMissingFiles)
{
    const QString dir = testsupport::NewTempFolder();
    EXPECT_EQ(ShellOpenFile(dir + "/missing", "", true), -1);
    // The two starters report a missing file differently: ShellOpenFile gives -1, this one 2.
    EXPECT_EQ(ShellExecuteOpen(nullptr, dir + "/missing", "", SW_SHOWNORMAL), 2);
    const QString made = dir + "/made by touch";
    EXPECT_EQ(ShellExecuteOpen(nullptr, "/usr/bin/touch", "\"" + made + "\"", SW_SHOWNORMAL), ShellStartOk);
    EXPECT_GT(ShellOpenFile("/usr/bin/touch", "\"" + made + "2\"", true), 0);
    // The starts return before touch has done its work, so the files are polled for up to 100
    // times 20 ms, about two seconds.
    for (int i = 0; i < 100 && !(QFile::exists(made) && QFile::exists(made + "2")); ++i)
        QTest::qWait(20);
    EXPECT_TRUE(QFile::exists(made));
    EXPECT_TRUE(QFile::exists(made + "2"));
}

TEST(CommonAutostart, EntriesAreWrittenOnlyForExistingPrograms)
{
    const QString dir = testsupport::NewTempFolder();
    // A missing program is passed over silently, so the caller learns of it only by asking
    // IsAutoStart.
    AddAutoStart("TalvexFirebirdManager", dir + "/missing", "-hide");
    EXPECT_FALSE(IsAutoStart("TalvexFirebirdManager"));

    const QString exe = dir + "/Common Files/TalvexFirebirdManager";
    QDir().mkpath(QFileInfo(exe).path());
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    // Existence is enough; the file need not be executable.
    QFile(exe).open(QIODevice::WriteOnly);
    AddAutoStart("TalvexFirebirdManager", exe, "  -hide  ");
    EXPECT_TRUE(IsAutoStart("TalvexFirebirdManager"));
    EXPECT_EQ(GetAutoStartCommand("TalvexFirebirdManager"), QStringList({exe, "-hide"}));
    QFile desktop(platform::AutostartFilePath("TalvexFirebirdManager"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    // The path contains a blank and must stand in quotes in the Exec line, while the trimmed
    // parameter follows outside them.
    EXPECT_TRUE(desktop.readAll().contains(("Exec=\"" + exe + "\" -hide\n").toUtf8()));
    desktop.close();

    // A second entry for the same program shows that removal goes by entry name and not by program
    // path.
    AddAutoStart("Firebird", exe, "");
    EXPECT_EQ(GetAutoStartCommand("Firebird"), QStringList({exe}));
    RemoveAutoStart("TalvexFirebirdManager");
    EXPECT_FALSE(IsAutoStart("TalvexFirebirdManager"));
    EXPECT_TRUE(IsAutoStart("Firebird"));
}

TEST(CommonServices, FindsTheFirebirdPortOfThisMachine)
{
    ASSERT_EQ(GetServicesFilePath(), "/etc/services");
    QProcess grep;
    grep.start("grep", {"-w", "gds_db", "/etc/services"});
    ASSERT_TRUE(grep.waitForFinished());
    const QByteArray line = grep.readAllStandardOutput();
    // The test needs a machine whose services file lists gds_db at 3050/tcp; this stops it early
    // with the line found.
    ASSERT_TRUE(line.contains("3050/tcp")) << line.constData();
    EXPECT_EQ(GetServicePort("gds_db"), 3050);
    // grep ends its output with a line break, hence the one added here. The comparison also
    // requires that grep found a single line.
    EXPECT_EQ(FindServiceLine(GetServicesFilePath(), "gds_db").toUtf8() + "\n", line);
    EXPECT_EQ(GetServicePort("no_such_service_here"), -1);
}

TEST(CommonServices, FindLineStartingWithKeepsThePrefixRule)
{
    const QString file = testsupport::NewTempFolder() + "/services";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# Firebird\r\nfbx 1/tcp\r\n   Firebird_DB  3051/tcp\r\ngds-db 3050/tcp gds_db\r\n");
    f.close();
    // Blanks around the prefix and before the line are ignored, as is case, but the line comes
    // back with its leading blanks and without its line ending. The comment line does not match,
    // as it begins with #.
    EXPECT_EQ(FindLineStartingWith(file, " firebird_db "), "   Firebird_DB  3051/tcp");
    // Any longer word will do: fb finds fbx.
    EXPECT_EQ(FindLineStartingWith(file, "fb"), "fbx 1/tcp");
    // A prefix finds names only at the start of a line: the alias needs the service lookup.
    EXPECT_EQ(FindLineStartingWith(file, "gds_db"), "");
    EXPECT_EQ(FindServiceLine(file, "gds_db"), "gds-db 3050/tcp gds_db");
    // A file that cannot be found gives the same empty text as a line that is not there.
    EXPECT_EQ(FindLineStartingWith(file + "x", "fb"), "");
}

TEST(CommonUsers, NamesAndAdministrator)
{
    // A successful call must wipe the earlier error, so a stale message is planted first.
    SetLastError("X", "stale");
    EXPECT_FALSE(GetUserNameText().isEmpty());
    EXPECT_EQ(LastErrorMessage(), "");
    const QString host = GetComputerNameText(true);
    EXPECT_FALSE(host.isEmpty());
    EXPECT_EQ(IsUserAdmin(), ::geteuid() == 0);
}

TEST(CommonDrives, ListsAndPathTypes)
{
    platform::TStringList list;
    // The listing replaces what the list held, so this entry must vanish. A machine without
    // removable drives leaves the list empty and passes as well.
    list.Add("stale");
    ListRemovableDrives(&list, ":\\");
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_TRUE(list[i].endsWith('/'));
    EXPECT_EQ(list.IndexOf("stale"), -1);
    ListCDRomDrives(&list, ":\\");
    EXPECT_FALSE(IsNetworkDrivePath(QDir::tempPath()));
    EXPECT_FALSE(IsRemovableDrivePath(""));
    EXPECT_GT(GetDiskFreeSpace(QDir::tempPath()), 0);
    EXPECT_EQ(GetDiskFreeSpace("/no/such/drive"), -1);
}

TEST(CommonWidgets, CheckedItemsAndRadioTags)
{
    QListWidget box;
    for (int i = 0; i < 4; ++i) {
        auto* item = new QListWidgetItem(QString::number(i), &box);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(i == 3 ? Qt::Unchecked : Qt::Checked);
    }
    // Item 1 stays checked but disabled. Items 0, 1 and 2 therefore count as three, or as two when
    // the second argument restricts the count to enabled ones.
    box.item(1)->setFlags(box.item(1)->flags() & ~Qt::ItemIsEnabled);
    EXPECT_EQ(CountCheckedItems(&box, false), 3);
    EXPECT_EQ(CountCheckedItems(&box, true), 2);

    QStandardItemModel model;
    for (int i = 0; i < 3; ++i) {
        auto* item = new QStandardItem(QString::number(i));
        item->setCheckable(true);
        item->setCheckState(i == 0 ? Qt::Unchecked : Qt::Checked);
        model.appendRow(item);
    }
    QTreeView view;
    view.setModel(&model);
    EXPECT_EQ(CountCheckedListItems(&view), 2);

    QWidget panel;
    auto* a = new QRadioButton(&panel);
    a->setProperty("Tag", 10);
    auto* b = new QRadioButton(&panel);
    b->setProperty("Tag", 20);
    // The second argument is returned when no button is checked.
    EXPECT_EQ(GetCheckedRadioTag(&panel, -1), -1);
    b->setChecked(true);
    EXPECT_EQ(GetCheckedRadioTag(&panel, -1), 20);
}
