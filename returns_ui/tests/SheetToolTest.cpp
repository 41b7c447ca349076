/*
 * Runs the sheettool program as a child process and compares its printed text and exit code with
 * fixed expectations. Each call goes through one helper that starts the program, waits for it and
 * hands back both output streams, with -1 standing for a run that gave no usable exit code. The
 * environment can be set per call, which is how the tests vary the locale and point the tool at a
 * registry folder of their own. A refused command line is expected to exit with 2, a picture that
 * cannot be written with 1.
 */
#include "library/RegistryUnit.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The developer tool over the grid, the date edit and the version window.
namespace
{

// exitCode keeps its -1 when the program did not start, ran out of time or crashed, so no such run
// can pass for an exit with 0, 1 or 2.
struct ToolRun
{
    int exitCode = -1;
    QString out, err;
};

ToolRun sheettool(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(testsupport::ProgramPath(QStringLiteral("sheettool")), args);
    ToolRun r;
    // Ten seconds to start and sixty to finish. On a timeout the result goes back untouched, with
    // empty texts.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return r;
    // QProcess's exit code means something only after a normal exit, so a crash is mapped to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(SheetTool, ConvertsAndStoresTheSameUnderAnyLocale)
{
    // Spaces and the dot drop out of an integer, so "12.5" becomes 125; a trailing minus counts as
    // the sign, and text without digits gives 0.
    ToolRun r = sheettool({"convert", "int", "1 234", "5-", "12.5", "abc"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "1234\n-5\n125\n0\n");
    // The comma is the decimal sign here. A dot beside it makes the whole text 0, and a doubled
    // minus still counts as one.
    r = sheettool({"convert", "float", "1 234,5", "1.234,5", "--2,25"});
    EXPECT_EQ(r.out, "1234.5\n0\n-2.25\n");
    // A two-digit year and an empty text both fall back to 1900-01-01.
    r = sheettool({"convert", "date", "2005. 01. 31.", "20050131", "05.01.31", ""});
    EXPECT_EQ(r.out, "2005-01-31\n2005-01-31\n1900-01-01\n1900-01-01\n");

    for (const auto& [name, value] : {std::pair{"LC_ALL", "C"}, std::pair{"LANG", "de_DE.UTF-8"}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides LANG, so an inherited value would hide the German setting of the second
        // round. The first round puts its own LC_ALL back in.
        env.remove("LC_ALL");
        env.insert(name, value);
        r = sheettool({"cell", "4", "2005-1-31"}, env);
        EXPECT_EQ(r.out, "display=2005.01.31\nedit=2005. 01. 31.\nshown=0\n") << name;
        r = sheettool({"cell", "8", "1234,5"}, env);
        EXPECT_EQ(r.out, "display=1 234,5\nedit=1234,5\nshown=0\n") << name;
    }
    // The value 300 is not taken by this cell: it stays 0 and shown turns 1, where the accepted
    // values above leave it 0.
    r = sheettool({"cell", "2", "300"});
    EXPECT_EQ(r.out, "display=0\nedit=0\nshown=1\n");

    // Wrong command lines exit 2 with the reason, as every tool does.
    r = sheettool({"convert", "hex", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith("sheettool: unknown conversion: hex")) << r.err.toStdString();
    EXPECT_EQ(sheettool({"cell", "12", "1"}).exitCode, 2);
    EXPECT_EQ(sheettool({"cell", "1", "a", "b"}).exitCode, 2);
}

TEST(SheetTool, DateEditKeys)
{
    // Right moves to the month, and the typed 02 makes it February. As 2006-02-31 does not exist,
    // the day drops from 31 to 28.
    ToolRun r = sheettool({"dateedit", "--date", "2006-01-31", "Right", "0", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "text=2006. 02. 28.\ndate=2006-02-28\nchecked=1\n");
    // Typing 2007 would give 2007-03-15, past the maximum of 2006-12-31, so the old date stays.
    r = sheettool({"dateedit", "--min", "2006-01-01", "--max", "2006-12-31", "--date", "2006-03-15", "2", "0",
                   "0", "7"});
    EXPECT_EQ(r.out, "text=2006. 03. 15.\ndate=2006-03-15\nchecked=1\n");
    r = sheettool({"dateedit", "--date", "2006-03-15", "Del"});
    EXPECT_EQ(r.out, "text=\ndate=0\nchecked=0\n");
    // Plus on the last day of the year carries into the month and the year; the letter x changes
    // nothing.
    r = sheettool({"dateedit", "--format", "yyyy.mm.dd.", "--date", "2006-12-31", "Plus", "x"});
    EXPECT_EQ(r.out, "text=2007.01.01.\ndate=2007-01-01\nchecked=1\n");
    EXPECT_EQ(sheettool({"dateedit", "--date", "31.01.2006"}).exitCode, 2);
    // A picture goes only where a regular file may be written.
    const ToolRun folder = sheettool({"dateedit", "--grab", testsupport::NewTempFolder()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(folder.err.contains("is a folder")) << folder.err.toStdString();
}

TEST(SheetTool, VersionWindowAndHotKey)
{
    const QString root = testsupport::NewTempFolder();
    const QString abev = root + "/ABev";
    QDir().mkpath(abev);
    testsupport::WriteFile(abev + "/Verzio.txt", "Verzio: 2.45.0\r\n");
    testsupport::WriteFile(abev + "/ABev.ini", "[Bev]\r\n0708A=3.5\r\n0708M=4.0\r\n");
    QDir().mkpath(root + "/registry");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVEX_REGISTRY_ROOT", root + "/registry");
    {
        // The key is written by this process, so the variable must point at the test's folder
        // before the registry object is made. The child gets the same folder through env.
        const QByteArray old = qgetenv("TALVEX_REGISTRY_ROOT");
        qputenv("TALVEX_REGISTRY_ROOT", QFile::encodeName(root + "/registry"));
        library::TRegistryData reg(library::RegRootLocalMachine, "SOFTWARE\\APEH\\ABEVView", true);
        // abevjava.exe itself is not created; the version files written above lie in the folder
        // this path names.
        reg.WriteString("ABEVDIR", abev + "/abevjava.exe");
        qputenv("TALVEX_REGISTRY_ROOT", old);
    }
    const QString shot = root + "/version.png";
    ToolRun r = sheettool({"version", "--kind", "10", "--grab", shot}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("ProgramLabel=Bevallások - Talvex - APEH bevallások\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("ABevLabel=ABev:\t2.45.0\n"));
    EXPECT_TRUE(r.out.contains("Apeh0708ALabel=0708A:\t3.5\n"));
    EXPECT_TRUE(r.out.contains("Apeh0708MLabel=0708M:\t4.0\n"));
    EXPECT_TRUE(r.out.endsWith("height=304\n"));
    // The saved picture must be as high as the height the tool printed.
    EXPECT_EQ(QImage(shot).height(), 304);

    // Kind 6 has no ABev line, and its window is lower: 177 against 304.
    r = sheettool({"version", "--kind", "6"}, env);
    EXPECT_FALSE(r.out.contains("ABevLabel"));
    EXPECT_TRUE(r.out.endsWith("height=177\n"));

    r = sheettool({"hotkey", "Ctrl+V", "Ctrl+Shift+V", "F10", "Shift+Insert", "Ctrl+V"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "opened=2\ntext=X\n");
    r = sheettool({"hotkey", "--kind", "10", "F10", "Alt+F10", "Ctrl+F10"});
    EXPECT_EQ(r.out, "opened=2\ntext=\n");
}

TEST(SheetTool, FillsAndPagesAGrid)
{
    const ToolRun r = sheettool({"fill", "500", "10"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // The three timings differ from run to run, so only their names and order are checked, not the
    // numbers.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("fill_ms="));
    EXPECT_TRUE(lines[1].startsWith("display_ms="));
    EXPECT_TRUE(lines[2].startsWith("scroll_ms="));
    EXPECT_EQ(sheettool({"fill", "0", "1"}).exitCode, 2);
    EXPECT_EQ(sheettool({"bogus"}).exitCode, 2);
    EXPECT_EQ(sheettool({"--help"}).exitCode, 0);
}
