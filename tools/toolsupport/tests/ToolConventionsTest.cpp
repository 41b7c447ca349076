/*
 * Runs the built tools as child processes and checks what a user or a script would see: exit
 * status, standard output and standard error. The first two tests cover wrong command lines and
 * help, the third a start without a display, and the last two bad input and output files. Tests
 * that need no screen pass the environment from offscreen(), while the display test builds its
 * own. The checks use EXPECT macros inside loops, so one failing case does not hide the later
 * ones, and the scoped traces tell which case failed.
 */
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

// Every developer tool answers a wrong command line alike: exit 2 with the
// reason and its usage on standard error; --help prints the usage on standard
// output with exit 0; a failure is exit 1 with "tool: reason" naming the file.

namespace
{

// One command line and its expected outcome. The text is compared as a prefix, so a row can stop
// before details that differ between tools, such as the number range after "needs a whole number".
struct Case
{
    const char* tool;
    QStringList args;
    int exitCode;
    const char* firstLine; // the start of the first line of standard error
};

// Text without a newline is returned whole, and empty output gives an empty string, which then
// fails a comparison with a non-empty prefix.
QString firstLine(const QByteArray& text)
{
    return QString::fromUtf8(text).section(QLatin1Char('\n'), 0, 0);
}

// Changes a copy of the environment that is handed to the child; the test process keeps its own.
// The insert replaces a platform already chosen by whoever runs the tests.
QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

TEST(ToolConventions, WrongCommandLinesExitTwoWithTheReason)
{
    const QString dir = testsupport::NewTempFolder();
    const QString page = dir + "/page.txt";
    testsupport::WriteFile(page, "@1,1,10,10,szöveg\r\n");
    // Rows without arguments expect the usage itself as the first line, since there is no wrong
    // word to name. The other rows expect the tool name and a reason first. In the row with
    // "--volume-size" last there is no word left to be its value, while in the row with "-5" that
    // word is the value and must be refused as a number, not as an unknown option.
    const std::vector<Case> cases = {
        {"amstool", {}, 2, "usage: amstool create"},
        {"amstool", {"bogus"}, 2, "amstool: unknown command: bogus"},
        {"amstool", {"list"}, 2, "amstool: missing arguments"},
        {"amstool", {"list", "a.ams", "b.ams"}, 2, "amstool: unexpected argument: b.ams"},
        {"amstool", {"create", "x.ams", "--bogus", "f"}, 2, "amstool: unknown option: --bogus"},
        {"amstool", {"create", "x.ams", "f", "--volume-size"}, 2, "amstool: --volume-size needs a value"},
        {"amstool", {"create", "x.ams", "--volume-size", "-5", "f"}, 2, "amstool: --volume-size needs a whole number"},
        {"pagetool", {}, 2, "usage: pagetool pdf"},
        {"pagetool", {"bogus", page}, 2, "pagetool: unknown command: bogus"},
        {"pagetool", {"pdf", page}, 2, "pagetool: missing arguments"},
        {"pagetool", {"record", page, "extra"}, 2, "pagetool: unexpected argument: extra"},
        {"pagetool", {"escp", page, "x.prn", "--level", "7"}, 2, "pagetool: --level needs a whole number"},
        {"pagetool", {"printers", "x"}, 2, "pagetool: unexpected argument: x"},
        {"installtool", {}, 2, "usage: installtool"},
        {"installtool", {"remove"}, 2, "installtool: missing arguments"},
        {"installtool", {"list", "a", "b"}, 2, "installtool: unexpected argument: b"},
        {"installtool", {"extract", "p.mss", "x", dir}, 2, "installtool: GROUP must be a number: x"},
        {"installtool", {"frob"}, 2, "installtool: unknown command: frob"},
        {"msgdemo", {"--bogus"}, 2, "msgdemo: unknown option: --bogus"},
        {"returnstool", {}, 2, "usage: returnstool"},
        {"returnstool", {"bogus", page}, 2, "returnstool: unknown command: bogus"},
        {"returnstool", {"pages", page, "--bogus"}, 2, "returnstool: unknown option: --bogus"},
        {"returnstool", {"abev-write", page}, 2, "returnstool: missing arguments"},
        {"returnstool", {"convert", dir}, 2, "returnstool: --kind is missing"},
        {"returnstool", {"convert", "--kind", "x", dir}, 2, "returnstool: --kind needs a whole number"},
        {"maintool", {}, 2, "usage: maintool"},
        {"maintool", {"frob"}, 2, "maintool: unknown command: frob"},
        {"maintool", {"catalogue", "x"}, 2, "maintool: unexpected argument: x"},
        {"msgdemo", {"--login", "x"}, 2, "msgdemo: unexpected argument: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.tool), c.args.join(' ')).toStdString());
        const testsupport::TProgramRun r =
            testsupport::RunProgram(testsupport::ProgramPath(QLatin1String(c.tool)), c.args, offscreen());
        EXPECT_EQ(r.ExitCode, c.exitCode);
        EXPECT_TRUE(firstLine(r.Err).startsWith(QLatin1String(c.firstLine))) << r.Err.toStdString();
        // Standard output must stay empty so that a script reading a tool's results never takes an
        // error text for data.
        EXPECT_TRUE(r.Out.isEmpty()) << r.Out.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(r.Err.contains("usage: ")) << "the usage follows the reason";
        }
    }
}

TEST(ToolConventions, HelpGoesToStandardOutput)
{
    for (const char* tool : {"amstool", "pagetool", "installtool", "msgdemo", "returnstool", "maintool"}) {
        // The second form shows that help is found behind another word and wins over the argument
        // checks: "amstool list" alone is expected to exit with 2 for missing arguments, but with
        // "-h" added it must exit with 0.
        for (const QStringList& args : {QStringList{"--help"}, QStringList{"list", "-h"}}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(tool), args.join(' ')).toStdString());
            const testsupport::TProgramRun r =
                testsupport::RunProgram(testsupport::ProgramPath(QLatin1String(tool)), args, offscreen());
            EXPECT_EQ(r.ExitCode, 0);
            EXPECT_TRUE(r.Out.startsWith("usage: ")) << r.Out.toStdString();
            EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
        }
    }
}

TEST(ToolConventions, WindowsWithoutADisplaySayWhyInOneLine)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These are the three variables DisplayAvailable looks at; if one stayed set in the child, the
    // tool could count a display as present and the test would depend on the machine it runs on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    const testsupport::TProgramRun r =
        testsupport::RunProgram(testsupport::ProgramPath(QStringLiteral("msgdemo")), {}, env);
    EXPECT_EQ(r.ExitCode, 1);
    // Exactly one newline means the reason stands alone, with neither the usage nor messages of
    // Qt's platform loading around it.
    EXPECT_EQ(r.Err.count('\n'), 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.startsWith("msgdemo: no display")) << r.Err.toStdString();
}

// Inputs that are missing, folders, empty or not text are refused naming the
// file and the reason, before any output is made.
void checkBadInputs(const QString& tool)
{
    const QString dir = testsupport::NewTempFolder();
    QDir().mkpath(dir + "/afolder");
    testsupport::WriteFile(dir + "/empty.txt", QByteArray());
    // The length is given because the array would otherwise end at the NUL: four characters come
    // before it, then the NUL and two control bytes make 7.
    testsupport::WriteFile(dir + "/binary.txt", QByteArray("@1,1\0\x01\x02", 7));
    testsupport::WriteFile(dir + "/doc.pdf", "%PDF-1.4\n1 0 obj\n");
    struct Input
    {
        QString file;
        const char* reason;
    };
    // The first two reasons are the system's own error texts, so they depend on the language the
    // child runs in; the others are worded by ReadTextInput.
    for (const Input& in : {Input{dir + "/missing.txt", "No such file or directory"},
                            Input{dir + "/afolder", "Is a directory"}, Input{dir + "/empty.txt", "is empty"},
                            Input{dir + "/binary.txt", "is not a text file"},
                            Input{dir + "/doc.pdf", "is not a text file"}}) {
        SCOPED_TRACE(in.file.toStdString());
        const QString out = dir + "/out.pdf";
        // Each tool needs a command that takes an input and an output file, so that the last check
        // can prove no output was left behind.
        const QString command = tool == QLatin1String("pagetool") ? QStringLiteral("pdf") : QStringLiteral("abev-write");
        const testsupport::TProgramRun r =
            testsupport::RunProgram(testsupport::ProgramPath(tool), {command, in.file, out}, offscreen());
        EXPECT_EQ(r.ExitCode, 1);
        const QString line = firstLine(r.Err);
        EXPECT_TRUE(line.startsWith(tool + QLatin1String(": "))) << line.toStdString();
        EXPECT_TRUE(line.contains(in.file)) << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String(in.reason))) << line.toStdString();
        // The output path is the same for all inputs, so a file made by one case would also fail
        // the cases after it.
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST(ToolConventions, BadInputsNameTheFileAndTheReason)
{
    for (const char* tool : {"pagetool", "returnstool"}) {
        // This trace stays active inside the helper, so a failure there reports both the tool and
        // the input file.
        SCOPED_TRACE(tool);
        checkBadInputs(QLatin1String(tool));
    }
}

// Outputs go only to a regular file in a folder that exists.
TEST(ToolConventions, BadOutputsNameTheFileAndTheReason)
{
    const QString dir = testsupport::NewTempFolder();
    const QString input = dir + "/return.txt";
    testsupport::WriteFile(input, "kind 1\nmain\n");
    QDir().mkpath(dir + "/afolder");
    // One row for each refusal of OutputFileProblem. The folder and the device exist, so they are
    // refused by their type; for missing/out.xml stat fails and the check moves on to the parent
    // folder, which is not there. The pair type is spelled out because the loop cannot deduce it
    // from nested braces.
    for (const auto& [output, reason] :
         {std::pair<QString, const char*>{dir + "/afolder", "is a folder"},
          std::pair<QString, const char*>{dir + "/missing/out.xml", "does not exist"},
          std::pair<QString, const char*>{QStringLiteral("/dev/null"), "not a regular file"}}) {
        SCOPED_TRACE(output.toStdString());
        const testsupport::TProgramRun r = testsupport::RunProgram(
            testsupport::ProgramPath(QStringLiteral("returnstool")), {"abev-write", input, output}, offscreen());
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(firstLine(r.Err).contains(QLatin1String(reason))) << r.Err.toStdString();
    }
    // The refused run must not have created the parent folder on its way to the error.
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing"));
}

} // namespace
