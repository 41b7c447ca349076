// The maintenance program's start and job record from the outside: the
// maintool command line over argument lists and job scripts, and Ostrel's
// unattended answers to jobs it cannot run.

#include "platform/Codecs.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "testsupport/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace maintenance_tests;

namespace
{

QString maintool()
{
    return testsupport::ProgramPath(QStringLiteral("maintool"));
}

QString ostrel()
{
    return testsupport::ProgramPath(QStringLiteral("Ostrel"));
}

QString amstool()
{
    return testsupport::ProgramPath(QStringLiteral("amstool"));
}




// "Field=value" lines of the tool's output.
QMap<QString, QString> fields(const QByteArray& out)
{
    // The split is at the first equals sign, so a value may contain further ones. Lines with no
    // sign or no name are skipped, and of a repeated name the last value stays. A name that was
    // not printed reads as an empty string later.
    QMap<QString, QString> map;
    for (const QString& line : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) map.insert(line.left(eq), line.mid(eq + 1));
    }
    return map;
}

// Has maintool turn clear text into the form that the INI files hold. The text goes in through
// standard input, not the argument list. Callers pass the same folder that they later give to
// jobscript.
QString scrambled(const QString& folder, const QString& clear)
{
    const ProcessResult r = run(maintool(), {"--folder", folder, "scramble"}, QString(), clear.toUtf8() + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// The file has to exist before its mode can be set, and without the owner's execute bit it could
// not be started.
void makeExecutable(const QString& path, const QByteArray& text)
{
    testsupport::WriteFile(path, text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Looks every 20 ms until the time is up. The check after the loop catches a file that appeared
// during the last sleep, and gives one look even when ms is 0.
bool waitForFile(const QString& path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (QFileInfo::exists(path)) return true;
        QThread::msleep(20);
    }
    return QFileInfo::exists(path);
}

} // namespace

// Feeds a table of command lines to maintool and compares four fields of its answer. The tool runs
// in one folder while --folder names another, so the script path it prints shows where a relative
// name was found.
TEST(OstrelCommandLine, ArgumentTablesThroughMaintool)
{
    const QString folder = testsupport::NewTempFolder();
    const QString work = testsupport::NewTempFolder();
    const QString callback = folder + "/Duvedoredi";
    makeExecutable(callback, "#!/bin/sh\nexit 0\n");
    // The two scripts differ in place and in operation: 2 in the current folder, 1 in the
    // program's folder. The operation printed therefore proves which one was read.
    writeIni(work + "/job.ini", "[KarbantartasInfo]\nKarbantartas=2\n");
    writeIni(folder + "/infolder.ini", "[KarbantartasInfo]\nKarbantartas=1\n");

    struct Case
    {
        QStringList args;
        // Kept as text because they are compared with the tool's output as it stands.
        QString kind, operation, callBack, script;
    };
    // Kind and operation are judged separately. P25 falls back to kind 0 but keeps operation 2,
    // while PX and a bare P give kind 1. Operation 9 becomes 0, and "abc" becomes 1. P3 without a
    // second argument leaves both at 0. A callback that does not exist is dropped without changing
    // the operation.
    const Case cases[] = {
        {{}, "0", "0", "", ""},
        {{"P10", "3", callback}, "10", "3", callback, ""},
        {{"P10", "3", "'" + callback + "'"}, "10", "3", callback, ""},
        // Named by its bare name: found in the maintenance program's folder.
        {{"P10", "3", "Duvedoredi"}, "10", "3", callback, ""},
        {{"P10", "3", folder + "/missing"}, "10", "3", "", ""},
        {{"P10", "1"}, "10", "0", "", ""},
        {{"P25", "2"}, "0", "2", "", ""},
        {{"PX", "2"}, "1", "2", "", ""},
        {{"P", "2"}, "1", "2", "", ""},
        {{"P7", "9"}, "7", "0", "", ""},
        {{"P7", "abc"}, "7", "1", "", ""},
        {{"P3"}, "0", "0", "", ""},
        {{"", "2"}, "0", "2", "", ""},
        {{"X5", "4"}, "0", "4", "", ""},
        {{"p4", "6"}, "4", "6", "", ""},
        // Relative script names: the current folder first, then the program's.
        {{"-Sjob.ini"}, "0", "2", "", work + "/job.ini"},
        {{"-S", "job.ini"}, "0", "2", "", work + "/job.ini"},
        {{"-s", "infolder.ini"}, "0", "1", "", folder + "/infolder.ini"},
        // The name keeps its case: JOB.INI is another file here.
        {{"-SJOB.INI"}, "0", "0", "", ""},
        {{"-S", "missing.ini"}, "0", "0", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The arguments go over as a list with no shell between, so an empty one, as in the case
        // of "" and "2", arrives as an argument of its own.
        const ProcessResult r = run(maintool(), QStringList{"--folder", folder, "cmdline"} + c.args, work);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto f = fields(r.out);
        EXPECT_EQ(f.value("ProgramKod"), c.kind);
        EXPECT_EQ(f.value("Karbantartas"), c.operation);
        EXPECT_EQ(f.value("CallBackExe"), c.callBack);
        EXPECT_EQ(f.value("JobScriptFileName"), c.script);
    }
}

// Each case writes a script, has maintool print the job it makes of it and compares the fields
// listed. The connection is layered: the program's INI supplies the values, and the script's
// [Connection] section replaces them key by key.
TEST(OstrelCommandLine, JobScriptTablesThroughMaintool)
{
    const QString folder = testsupport::NewTempFolder();
    const QString program = testsupport::NewTempFolder();
    const QString user = scrambled(folder, "KONYVELO");
    // The lengths of the two passwords are expected values further down: "ini-jelszo" has 10
    // characters and "Hosszú-Jelszó" 13. The second would be 15 as UTF-8 bytes, so the length has
    // to count characters.
    const QString iniPassword = scrambled(folder, "ini-jelszo");
    const QString longPassword = scrambled(folder, QString::fromUtf8("Hosszú-Jelszó"));
    ASSERT_FALSE(user.isEmpty());
    // The program's own INI (kind 1), with credentials of its own.
    writeIni(program + "/TalvexKettos.ini",
                "[SQLServer]\nServerName=dbhost\nDatabasePath=/srv/db/\nUserInfo1=" + user + "\nUserInfo2=" +
                    iniPassword + "\nConnectionProtocol=Local\nPortName=3051\n[Egyeb]\nX=1\n");
    // ProgramPath leads to the folder of the INI above, so a script that begins with this head
    // inherits its connection.
    const QString head = "[Program]\nProgramKod=1\nProgramPath=" + program + "\n";

    struct Case
    {
        const char* name;
        QString script;
        // Fields left out of this map are not checked, so a case names just what it is about.
        QMap<QString, QString> expected;
    };
    // A number out of range falls back to 0 by itself: MentesDestination=9 becomes 0 while
    // Karbantartas=1 stays, and FileNameGenerate keeps 10 but not 11. Companies are numbered anew
    // in file order: CEG0, CEGX and the one with Kod=0 drop out, so [Ceg5] becomes Ceg1 and [CEG1]
    // becomes Ceg2. The first of them also supplies the file name in Settings.DatabasePath.
    const Case cases[] = {
        {"operation out of range", head + "[KarbantartasInfo]\nKarbantartas=7\n", {{"Karbantartas", "0"}}},
        {"destination out of range", head + "[KarbantartasInfo]\nKarbantartas=1\nMentesDestination=9\n",
         {{"MentesDestination", "0"}, {"Karbantartas", "1"}}},
        {"name generation out of range", head + "[KarbantartasInfo]\nFileNameGenerate=11\nFileNameUsing=3\n",
         {{"FileNameGenerate", "0"}, {"FileNameUsing", "0"}}},
        {"in range values kept",
         head + "[KarbantartasInfo]\nKarbantartas=3\nFileNameGenerate=10\nMentesDestination=4\nFrissitesSource=7\n"
                "SemiAutomaticLevel=9\nFileName=/tmp/csomag.ams\nAutomatikus=1\n",
         {{"Karbantartas", "3"},
          {"FileNameGenerate", "10"},
          {"MentesDestination", "4"},
          {"FrissitesSource", "0"},
          {"SemiAutomaticLevel", "9"},
          {"FileName", "/tmp/csomag.ams"},
          {"Automatikus", "1"}}},
        {"companies need a number above 0 and a code",
         head + "[CEG0]\nKod=3\n[CEGX]\nKod=4\n[CEG2]\nKod=0\n[Ceg5]\nKod=12\nCegnev=Árvíztűrő Kft.\nDBFileNev=C12.fdb\n"
                "UtolsoSzerkesztes=2006.03.15.\n[CEG1]\nKod=7\nUtolsoSzerkesztes=tegnap\n",
         {{"CegekSzama", "2"},
          {"Ceg1.Kod", "12"},
          {"Ceg1.Cegnev", "Árvíztűrő Kft."},
          {"Ceg1.UtolsoSzerkesztes", "2006.03.15."},
          {"Ceg2.Kod", "7"},
          // A date not written like the default falls back to it.
          {"Ceg2.UtolsoSzerkesztes", "1980.01.01."},
          {"Settings.DatabasePath", program + "/C12.fdb"}}},
        {"connection from the program's INI",
         head,
         {{"ProgramAzonosito", "TalvexKettős"},
          {"ProgramNev", "Kettős könyvviteli program"},
          {"DatabasePath", program},
          {"Connection.ServerName", "dbhost"},
          {"Connection.DatabasePath", "/srv/db/"},
          {"Connection.UserInfo1", "KONYVELO"},
          {"Connection.UserInfo2.Length", "10"},
          {"Connection.ConnectionProtocol", "0"},
          {"Connection.PortName", "3051"}}},
        {"UserInfo2 absent in [Connection] keeps the INI's",
         head + "[Connection]\nServerName=other\nUserInfo1=" + scrambled(folder, "MASIK") + "\n",
         {{"Connection.ServerName", "other"},
          {"Connection.UserInfo1", "MASIK"},
          {"Connection.UserInfo2", "***"},
          {"Connection.UserInfo2.Length", "10"},
          {"Settings.Password.Length", "10"}}},
        {"a long password is kept whole",
         head + "[Connection]\nUserInfo2=" + longPassword + "\nProtocol=1\n",
         {{"Connection.UserInfo2.Length", "13"},
          {"Settings.Password", "***"},
          {"Settings.Password.Length", "13"},
          {"Connection.ConnectionProtocol", "1"}}},
        {"an undecodable password keeps the earlier one", head + "[Connection]\nUserInfo2=NOTHEX\n",
         {{"Connection.UserInfo2.Length", "10"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::NewTempFolder() + "/feladat.ini";
        writeIni(path, c.script);
        const ProcessResult r = run(maintool(), {"--folder", folder, "jobscript", path});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto f = fields(r.out);
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(f.value(it.key()), it.value()) << it.key().toStdString();
        // Decoded passwords never leave the program.
        EXPECT_FALSE(r.out.contains("ini-jelszo"));
        // Searched as UTF-8 bytes, the encoding of the tool's output; in another encoding the
        // accented letter would not be found even if it were there.
        EXPECT_FALSE(r.out.contains(QString::fromUtf8("Hosszú").toUtf8()));
    }

    // A script that cannot be found is a failure with exit code 1, and the message has to name the
    // file.
    const ProcessResult missing = run(maintool(), {"--folder", folder, "jobscript", folder + "/nincs.ini"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("nincs.ini")) << missing.err.toStdString();
}

namespace
{

// A job script for the unattended runs, with the file's other lines.
QString unattendedScript(const QString& fileName, const QString& callBack, int operation, bool deleteScript)
{
    // Each arg call fills the lowest markers left: the operation takes %1, the two names take %2
    // and %3 together and the flag takes %4, although %4 stands earlier in the text. The comment
    // line, the accented note and the [Egyeb] section give the byte comparison something foreign
    // to watch.
    return QStringLiteral("; írta a hívó program\n[Program]\nProgramKod=10\n\n[KarbantartasInfo]\nKarbantartas=%1\n"
                          "Automatikus=1\nDeleteScript=%4\nFileName=%2\nCallBackExe=%3\n"
                          "Megjegyzes=Árvíztűrő tükörfúrógép\n[Egyeb]\nKulcs=érték\n")
        .arg(operation)
        .arg(fileName, callBack)
        .arg(deleteScript ? 1 : 0);
}

// Drops the three lines that an answer adds or changes, so that the rest can be compared byte for
// byte. Splitting at the line feed leaves the carriage return on each line, so changed line ends
// show up too.
QByteArray withoutResultKeys(const QByteArray& bytes)
{
    QList<QByteArray> kept;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.startsWith("ResultValue=") || line.startsWith("ResultText=") || line.startsWith("ErrorString="))
            continue;
        kept << line;
    }
    return kept.join('\n');
}

// The state around one run. The bytes are read from disk, in Windows-1250 with CR LF, and an empty
// "after" stands for a script that was deleted.
struct UnattendedOutcome
{
    ProcessResult run;
    QByteArray before;
    QByteArray after;
    // Holds Qt's flags for the current user as well, so it is masked with modeBits before a
    // comparison.
    QFileDevice::Permissions permissionsAfter;
    bool callbackRan = false;
};

// Gives the program a script, a callback and a marker in a new folder, so runs cannot see each
// other's files, and collects what they left. It checks nothing itself; the tests judge the
// outcome.
UnattendedOutcome runUnattended(const QString& fileName, int operation, bool deleteScript = false)
{
    const QString folder = testsupport::NewTempFolder();
    const QString marker = folder + "/callback-ran";
    const QString callback = folder + "/visszahivas.sh";
    // Creating the marker is the callback's one effect, and the way the test learns that it ran.
    // The single quotes keep a path with blanks in one piece.
    makeExecutable(callback, QByteArray("#!/bin/sh\ntouch '") + QFile::encodeName(marker) + "'\n");
    const QString script = folder + "/job.ini";
    writeIni(script, unattendedScript(fileName, callback, operation, deleteScript));
    // Mode 0640 differs from the common defaults 0644 and 0600, so a replaced script that lost its
    // mode is noticed.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    UnattendedOutcome o;
    o.before = testsupport::ReadFile(script);
    // A run that waits for an answer never ends by itself: the minute's
    // limit turns it into a failure (exit -1) however loaded the machine is.
    o.run = run(ostrel(), {"-S", "job.ini"}, folder, QByteArray(), QProcessEnvironment(), 60000);
    o.after = testsupport::ReadFile(script);
    o.permissionsAfter = QFileInfo(script).permissions();
    // The callback is a process of its own and may still be at work when the program has ended, so
    // the marker gets up to 3 seconds.
    o.callbackRan = waitForFile(marker, 3000);
    return o;
}

QFileDevice::Permissions modeBits()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
           QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
           QFileDevice::ExeOther;
}

// Returns the first value under the key, without its carriage return: "ResultValue=0" gives "0".
// The text <absent> for a missing key tells it apart from a key with an empty value.
QString resultValue(const QByteArray& script, const char* key)
{
    for (const QByteArray& line : script.split('\n'))
        if (line.startsWith(QByteArray(key) + '=')) return platform::FromWin1250(line.mid(qstrlen(key) + 1)).trimmed();
    return QStringLiteral("<absent>");
}

} // namespace

// Whatever the reason a job cannot run, the caller must get the same treatment: exit code 2, a
// complete answer in the script and the callback started.
TEST(OstrelUnattended, JobsThatCannotRunStillGetAnAnswer)
{
    const QString folder = testsupport::NewTempFolder();
    const QString backup = folder + "/mentes.ams";
    const QString payload = folder + "/adat.txt";
    testsupport::WriteFile(payload, "Nem frissítőcsomag.\n");
    // A real archive, readable but not an update package. Its bytes are kept so that the end of
    // the test can show that the runs left it alone.
    const ProcessResult created = run(amstool(), {"create", backup, payload});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    const QByteArray archiveBefore = testsupport::ReadFile(backup);
    const QString notArchive = folder + "/szoveg.ams";
    testsupport::WriteFile(notArchive, "plain text, not an archive");

    struct Case
    {
        const char* name;
        QString fileName;
        int operation;
    };
    // Operation 3 is tried with several kinds of unusable file. Operation 1 on the real archive
    // shows that a different operation is answered in the same way.
    const Case cases[] = {
        {"missing package", folder + "/nincs-ilyen.ams", 3},
        {"backup archive, not an update package", backup, 3},
        {"not an archive at all", notArchive, 3},
        {"another operation", backup, 1},
        {"no file named", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnattendedOutcome o = runUnattended(c.fileName, c.operation);
        EXPECT_EQ(o.run.exitCode, 2) << o.run.err.toStdString();
        // A run that waits for an answer hits the time limit above and fails
        // the exit status check. The bound here only catches a run that
        // waits for something that later gives up; it is generous because
        // this build is sanitized and shares the machine (runs of 8-9 s were
        // seen under heavy load). The 2 s goal of the release program is
        // measured by the benchmark.
        EXPECT_LT(o.run.elapsedMs, 30000);
        EXPECT_EQ(resultValue(o.after, "ResultValue"), "0");
        // The key must be there with nothing after it; a missing one would read as <absent>.
        EXPECT_EQ(resultValue(o.after, "ResultText"), "");
        // Two checks are needed: this one refuses an empty reason, the next one a missing key.
        EXPECT_NE(resultValue(o.after, "ErrorString"), "");
        EXPECT_NE(resultValue(o.after, "ErrorString"), "<absent>");
        // Every other line as it was, byte for byte, and the file's mode.
        EXPECT_EQ(withoutResultKeys(o.after), withoutResultKeys(o.before));
        EXPECT_EQ(o.permissionsAfter & modeBits(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        EXPECT_TRUE(o.callbackRan);
    }
    EXPECT_EQ(testsupport::ReadFile(backup), archiveBefore);
}

// The callback has to run even though the script that named it is gone afterwards.
TEST(OstrelUnattended, DeleteScriptRemovesTheAnsweredScript)
{
    const UnattendedOutcome o = runUnattended("/nincs/ilyen.ams", 3, true);
    EXPECT_EQ(o.run.exitCode, 2);
    EXPECT_TRUE(o.after.isEmpty());
    EXPECT_TRUE(o.callbackRan);
}

// The write-back replaces the script in one step: a run killed at any moment
// or a write that fails (file size limit standing in for a full disk) leaves
// either the old script or the answered one, never a mix.
TEST(OstrelUnattended, WriteBackSurvivesKillAndFailedWrites)
{
    const QString folder = testsupport::NewTempFolder();
    const QString script = folder + "/job.ini";
    // Big enough that the rewritten file passes the size limit below.
    QString text = unattendedScript(folder + "/nincs.ams", QString(), 3, false);
    // In Windows-1250 with CR LF a line takes 31 to 35 bytes, so the 200 lines add 6780. The limit
    // of 4 blocks below is 2048 or 4096 bytes, depending on the shell's block size.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Sor%1=Árvíztűrő tükörfúrógép %1\n").arg(i);
    writeIni(script, text);
    const QByteArray original = testsupport::ReadFile(script);

    // The shell limits itself and then becomes the program through exec, which passes on both the
    // limit and the ignored signal. With XFSZ ignored, a write past the limit fails with an error
    // that the program can handle; otherwise the signal would end it. The program's path arrives
    // as $0.
    const ProcessResult limited = run(
        "/bin/sh", {"-c", "ulimit -f 4; trap '' XFSZ; exec \"$0\" -S job.ini", ostrel()}, folder);
    EXPECT_EQ(limited.exitCode, 2) << limited.err.toStdString();
    // The script cannot carry the answer here, so the reason has to appear on the error output.
    EXPECT_FALSE(limited.err.isEmpty());
    EXPECT_TRUE(testsupport::ReadFile(script) == original) << "the script changed under a failed write";

    // Kill times spread over one whole run, so early kills find the old
    // script and late ones the answered one.
    testsupport::WriteFile(script, original);
    // An undisturbed run supplies the time scale for the kills.
    const ProcessResult whole = run(ostrel(), {"-S", "job.ini"}, folder);
    ASSERT_EQ(whole.exitCode, 2);
    // A quarter and 20 ms are added so that the last kill comes after the end even if that run is
    // somewhat slower. A run of 800 ms gives 800 + 200 + 20 = 1020.
    const qint64 span = whole.elapsedMs + whole.elapsedMs / 4 + 20;
    constexpr int rounds = 12;
    int answered = 0;
    for (int round = 0; round < rounds; ++round) {
        // Without this reset an answer from an earlier round would be taken for one of this round.
        testsupport::WriteFile(script, original);
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(ostrel(), {"-S", "job.ini"});
        ASSERT_TRUE(p.waitForStarted());
        // The waits are spread evenly from 0 to span. With a span of 1020, round 1 waits 92 ms and
        // round 11 the full 1020. Multiplying before dividing keeps the rounding loss below one
        // millisecond.
        QThread::msleep(static_cast<unsigned long>(span * round / (rounds - 1)));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        // Waits until the process is gone, so nothing can still be writing when the script is
        // read.
        p.waitForFinished();
        const QByteArray after = testsupport::ReadFile(script);
        // An untouched script is one of the two allowed results. Anything else has to be a
        // complete answer, so a script cut short fails the comparison of the other lines.
        if (after == original) continue;
        ++answered;
        EXPECT_EQ(withoutResultKeys(after), withoutResultKeys(original)) << "round " << round;
        EXPECT_EQ(resultValue(after, "ResultValue"), "0") << "round " << round;
        EXPECT_NE(resultValue(after, "ErrorString"), "<absent>") << "round " << round;
    }
    // Late kills find the run finished.
    EXPECT_GT(answered, 0);
}
