/*
 * Checks the mapping of CSIDL codes to XDG folders, the quoting of desktop commands, the life of
 * an autostart entry and port lookup in services files. Expected folders are built from the home
 * folder at run time. An autostart entry is written, read back and removed in one test, each step
 * relying on the one before.
 */
#include "platform/XdgFolders.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace platform;

TEST(XdgFolders, MapToTheIsolatedXdgFolders)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAMS), home + "/.local/share/applications");
    EXPECT_EQ(SpecialFolderPath(CSIDL_STARTUP), home + "/.config/autostart");
    EXPECT_EQ(SpecialFolderPath(CSIDL_APPDATA), home + "/.local/share");
    EXPECT_TRUE(QDir(SpecialFolderPath(CSIDL_DESKTOPDIRECTORY)).exists());
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES), home + "/.local/opt");
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES_COMMON), home + "/.local/opt/common");
    EXPECT_EQ(SpecialFolderPath(CSIDL_SYSTEM), "/usr/bin");
    // An unknown code gives an empty path.
    EXPECT_EQ(SpecialFolderPath(12345), "");
}

TEST(XdgFolders, ProgramFilesFollowTheConfiguredPrefix)
{
    const QString prefix = testsupport::NewTempFolder() + "/prefix";
    qputenv("TALVEX_PROGRAM_FILES", QFile::encodeName(prefix));
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES), prefix);
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES_COMMON), prefix + "/common");
    // The variable belongs to the whole process; left set, it would change the program folders the
    // mapping test expects. The EXPECT checks above carry on after a failure, so this line is
    // still reached.
    qunsetenv("TALVEX_PROGRAM_FILES");
}

TEST(XdgFolders, DesktopExecQuotingRoundTrips)
{
    // Covers a space, characters special inside quotes, a percent sign, an apostrophe and an empty
    // argument, which must come back as an argument rather than vanish.
    const QList<QStringList> commands = {
        {"/opt/talvex/fbguard", "-a"},
        {"/home/x/My Programs/Prog", "-hide"},
        {"/p/a\"b$c`d\\e", "100%", "it's"},
        {"/p", ""},
    };
    for (const QStringList& command : commands)
        EXPECT_EQ(UnquoteDesktopExec(QuoteDesktopExec(command)), command)
            << QuoteDesktopExec(command).toStdString();
    // The round trip would also pass if both directions shared a mistake, so the written form is
    // checked too: only the part with a space gets quotes.
    EXPECT_EQ(QuoteDesktopExec({"/home/x/My Programs/Prog", "-hide"}), "\"/home/x/My Programs/Prog\" -hide");
}

TEST(XdgFolders, AutostartEntriesAreDesktopFiles)
{
    const QStringList command = {"/opt/a b/fbguard", "-a"};
    // Program and arguments go in separately but are read back as one list, program first.
    ASSERT_TRUE(WriteAutostartEntry("Firebird", command.at(0), {command.at(1)}));
    QFile f(AutostartFilePath("Firebird"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_TRUE(content.startsWith("[Desktop Entry]\n")) << content.constData();
    EXPECT_TRUE(content.contains("\nExec=\"/opt/a b/fbguard\" -a\n")) << content.constData();
    EXPECT_EQ(ReadAutostartEntry("Firebird"), command);

    // A name cannot lead the file out of the autostart folder.
    EXPECT_EQ(QFileInfo(AutostartFilePath("../../evil")).path(), AutostartFolder());
    // The slash becomes an underscore, so the name stays a single file name.
    EXPECT_EQ(QFileInfo(AutostartFilePath("a/b")).fileName(), "talvex-a_b.desktop");

    ASSERT_TRUE(RemoveAutostartEntry("Firebird"));
    EXPECT_TRUE(ReadAutostartEntry("Firebird").isEmpty());
    // Removing an entry that is already gone still counts as success.
    EXPECT_TRUE(RemoveAutostartEntry("Firebird"));
}

TEST(XdgFolders, ServicesLookupByNameAndAlias)
{
    const QString file = QString(TALVEX_TEST_DATA) + "/services";
    EXPECT_EQ(LookupServicePort(file, "gds_db"), 3050);
    EXPECT_EQ(LookupServicePort(file, "gds-db"), 3050);
    EXPECT_EQ(LookupServicePort(file, "GDS_DB"), 3050);
    EXPECT_EQ(LookupServicePort(file, "fb"), 3051);
    EXPECT_EQ(LookupServicePort(file, "gds"), -1);    // a prefix is not a name
    EXPECT_EQ(LookupServicePort(file, "db"), -1);     // nor is a word of the comment
    EXPECT_EQ(LookupServicePort(file, "syslog"), -1); // udp only
    // Without a protocol the lookup considers tcp, which is why the same name gave -1 above.
    EXPECT_EQ(LookupServicePort(file, "syslog", "udp"), 514);
    // The line comes back as it stands in the file, with its leading blanks, tab and comment.
    EXPECT_EQ(FindServiceLine(file, "fb"), "  firebird_alt\t3051/tcp fb  # db alt");
    EXPECT_EQ(LookupServicePort(file + "-missing", "gds_db"), -1);
}

// Relies on the machine running the tests: its services file must exist and list gds_db.
TEST(XdgFolders, ServicesFileOfThisMachineKnowsTheFirebirdPort)
{
    ASSERT_TRUE(QFile::exists(ServicesFilePath()));
    EXPECT_EQ(LookupServicePort(ServicesFilePath(), "gds_db"), 3050);
}
