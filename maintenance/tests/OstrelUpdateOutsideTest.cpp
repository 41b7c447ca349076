// Program updates from the outside: packages made by maintool mkupdate and
// applied by Ostrel's unattended mode (job script in, result keys out), the
// failures that must leave the program folder as it was, Ostrel killed at
// spread moments of a run, and the update search and download of maintool
// against a local update server.

#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/InformationRecords.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "maintenance/tests/UpdateServer.h"
#include "maintenance/tests/UpdateTestTrees.h"
#include "platform/IniFile.h"
#include "platform/StringList.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

// The update runs take longer than the default limit under the sanitizers.
ProcessResult runLong(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment())
{
    return run(program, args, QString(), QByteArray(), env, 120000);
}

QString tool(const char* name)
{
    return testsupport::ProgramPath(QString::fromUtf8(name));
}

// The program folder as the update leaves it; the history folder only when asked.
QMap<QString, QString> snapshot(const QString& root, bool withHistory = false)
{
    // Keys are paths relative to the root, folders ending in '/', and the first space-separated
    // field of a file's value is its SHA-256 sum. UnattendedApplyOfTwentyFiles builds its checksum
    // list from that field.
    return TreeSnapshot(root, withHistory ? QString() : QStringLiteral("Frissitesek"));
}

// Copies files only, hidden ones included, so an empty source folder does not appear in the copy.
// A failed ASSERT_TRUE marks the test as failed but returns just from this helper; the caller goes
// on.
void copyTree(const QString& from, const QString& to)
{
    // Emptying the target first makes the copy exact: files that an earlier run left there would
    // otherwise survive and show up in the snapshots.
    QDir(to).removeRecursively();
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
        QFile::setPermissions(target, QFileInfo(file).permissions());
    }
}

// The program folder of the tax-return program with 19 files, one of them
// its executable; the common folder with one shared file.
struct Installation
{
    QString root;
    QString program;
    QString common;
    QString sources; // the new files, one folder per destination
    QString package;
    QString script;
    QStringList specs; // FILE:DEST of mkupdate
    QMap<QString, QByteArray> expected; // relative path (program or "{cf}/...") -> new bytes
    QProcessEnvironment env;

    // Builds the old installation and the sources of the new files, but no package and no job
    // script: a test makes the package with mkupdateArgs (or by hand) and calls writeScript before
    // it runs Ostrel. A larger fileSize makes the run longer, which the kill test needs.
    explicit Installation(qsizetype fileSize = 3000)
    {
        root = testsupport::NewTempFolder();
        program = root + "/pf/Talvex/Duvedoredi";
        common = root + "/pf/common";
        sources = root + "/src";
        package = root + "/Duvedoredi_205c.ams";
        script = root + "/job.ini";
        env = QProcessEnvironment::systemEnvironment();
        // Points the runs at the temporary tree: "{cf}" destinations then land in root/pf/common.
        // A run of Ostrel whose package has such a file needs this environment.
        env.insert(QStringLiteral("TALVEX_PROGRAM_FILES"), root + "/pf");

        writeIni(program + "/Duvedoredi.ini", "[Program]\nVerzioszam=2.5.2\nFelhasznalo=Kovács Éva\n");
        const auto exe = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                         QFileDevice::ExeOther;
        // The literal is split because 'E' is a hex digit: written as one string, the escape would
        // take in the E of "ELF" as well.
        testsupport::WriteFile(program + "/Duvedoredi", "\x7f" "ELF" + testsupport::MixedData(fileSize, 1), exe);
        testsupport::WriteFile(common + "/Shared/talvexcom.so", "old shared");
        // Registers one file of the package: its old version on disk, its new source, its mkupdate
        // argument and its expected bytes. The destination is in the package's form with
        // backslashes, while the keys of expected use slashes. So "{cf}\Shared\" and
        // "talvexcom.so" give "{cf}/Shared/talvexcom.so", and an empty destination gives the bare
        // name.
        auto add = [&](const QString& dest, const QString& name, const QByteArray& newBytes, bool existing) {
            QString folder = dest;
            folder.replace('\\', '/');
            const bool cf = folder.startsWith(QStringLiteral("{cf}"));
            const QString rel = (cf ? QStringLiteral("{cf}/") + folder.mid(5) : folder) + name;
            // For a "{cf}" file the flag changes nothing; the old shared file is written
            // separately above, since it does not lie under the program folder.
            if (existing && !cf) testsupport::WriteFile(program + '/' + rel, "old " + rel.toUtf8());
            // The number is the count of specs so far, so each source has a folder of its own:
            // src/0/Duvedoredi, src/1/adat1.dat and so on.
            const QString src = sources + QStringLiteral("/%1/").arg(specs.size()) + name;
            testsupport::WriteFile(src, newBytes);
            // The destination may be empty, and the argument then ends in the colon. Tests that
            // swap the destination cut at the first colon, so the source path must not contain
            // one.
            specs << src + ':' + dest;
            expected.insert(rel, newBytes);
        };
        add(QString(), "Duvedoredi", "\x7f" "ELF" + testsupport::MixedData(fileSize, 2), true);
        // The lengths differ from file to file, 3001 to 3008 bytes with the default size, so
        // contents put under the wrong name would differ in length too.
        for (int i = 1; i <= 8; ++i)
            add(QString(), QStringLiteral("adat%1.dat").arg(i), testsupport::MixedData(fileSize + i, 10 + i), true);
        for (int i = 1; i <= 8; ++i)
            add(QStringLiteral("Sablon\\"), QStringLiteral("A06%1.txt").arg(i), testsupport::MixedData(fileSize, 30 + i),
                true);
        // Neither this file nor its folder exists beforehand, so a successful run has to create
        // both and a failed one must leave neither behind.
        add(QStringLiteral("Sablon\\Uj\\"), "A0708.txt", "a template that is new", false);
        add(QStringLiteral("{cf}\\Shared\\"), "talvexcom.so", "new shared", true);
        add(QStringLiteral("Sugo\\"), "olvass.txt", "new readme", true);
        // Must come through every run untouched; it is part of the snapshots and of the expected
        // tree although no package names it.
        testsupport::WriteFile(program + "/sajat.txt", "not in the package");
    }

    QStringList mkupdateArgs(const QString& target) const
    {
        // The specs come last, so args.last() is the file added last.
        // FailuresLeaveTheFolderAsItWas relies on this to change one destination.
        return QStringList{"mkupdate", target, "--kind", "10", "--version", "2.05c", "--name", "Duvedoredi"} + specs;
    }

    // Ostrel writes its answer into this same file, so the script is written anew before each run;
    // otherwise the ResultValue of an earlier run could be read as the new one. The two-argument
    // arg() fills both places at once, so a percent sign in a path is not taken for a placeholder.
    void writeScript() const
    {
        writeIni(script, QStringLiteral("[Program]\nProgramKod=10\nProgramPath=%1/\n"
                                        "[KarbantartasInfo]\nKarbantartas=3\nAutomatikus=1\nSilent=1\nFileName=%2\n")
                             .arg(program, package));
    }

    int resultValue() const
    {
        // 99 means that no answer was written; it differs from the values the tests expect, which
        // are 1, 0 and -2.
        return platform::TIniFile(script).ReadInteger("KarbantartasInfo", "ResultValue", 99);
    }

    // Lists what an unfinished run could leave: files whose name starts with a dot, and those
    // ending in FrissitesFolyamatban.ini. The history folder is searched too, as it lies under the
    // program folder. The fixture writes no such names itself, so a hit comes from a run.
    QStringList temporaries() const
    {
        QStringList found;
        for (const QString& top : {program, common}) {
            QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                if (QFileInfo(f).fileName().startsWith('.') || f.endsWith(QStringLiteral("FrissitesFolyamatban.ini")))
                    found << f;
            }
        }
        return found;
    }
};

} // namespace

// Takes a copy of the old folders before the run, lays the new bytes over it and lets diff compare
// the result with what Ostrel made. The history file and the safety copies are then checked
// against the state saved before the run.
TEST(OstrelUpdate, UnattendedApplyOfTwentyFiles)
{
    Installation in;
    // 1 executable, 8 adat files, 8 templates, and the new template, the shared file and the
    // readme.
    ASSERT_EQ(in.specs.size(), 20);
    const ProcessResult made = runLong(tool("maintool"), in.mkupdateArgs(in.package));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QMap<QString, QString> before = snapshot(in.program);
    const QByteArray oldProgram = testsupport::ReadFile(in.program + "/Duvedoredi");
    // The expected tree: the old folders with the package's files over them.
    const QString expectedTree = in.root + "/expected";
    // Both copies have to be made before Ostrel runs, because they supply the files that the
    // package does not touch, such as sajat.txt.
    copyTree(in.program, expectedTree + "/program");
    copyTree(in.common, expectedTree + "/common");
    in.writeScript();

    const ProcessResult r = runLong(tool("Ostrel"), {"-S", in.script}, in.env);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(in.resultValue(), 1) << r.err.toStdString();
    platform::TIniFile script(in.script);
    EXPECT_TRUE(script.ReadString("KarbantartasInfo", "ResultText", QString()).endsWith("sikeresen befejeződött."));
    EXPECT_EQ(script.ReadString("KarbantartasInfo", "ErrorString", QString()), QString());

    // diff -r against the expected tree.
    for (auto it = in.expected.cbegin(); it != in.expected.cend(); ++it) {
        // Skips the five characters of "{cf}/"; the rest is the path below the common folder.
        const QString path = it.key().startsWith("{cf}/") ? expectedTree + "/common/" + it.key().mid(5)
                                                          : expectedTree + "/program/" + it.key();
        testsupport::WriteFile(path, it.value());
    }
    // The run rewrites the ini, so the expected tree takes the updated one and diff cannot judge
    // it; its version is checked at the end of the test. The old copy is removed first because
    // QFile::copy does not overwrite.
    QFile::remove(expectedTree + "/program/Duvedoredi.ini");
    QFile::copy(in.program + "/Duvedoredi.ini", expectedTree + "/program/Duvedoredi.ini");
    // The history folder exists only on the updated side, so it is left out here and examined
    // below.
    const ProcessResult diffProgram = runLong("diff", {"-r", "-x", "Frissitesek", expectedTree + "/program", in.program});
    EXPECT_EQ(diffProgram.exitCode, 0) << diffProgram.out.toStdString();
    const ProcessResult diffCommon = runLong("diff", {"-r", expectedTree + "/common", in.common});
    EXPECT_EQ(diffCommon.exitCode, 0) << diffCommon.out.toStdString();
    // The fixture gave the old executable this bit, and the file that replaced it must still have
    // it, or other users could no longer start the program.
    EXPECT_TRUE(QFileInfo(in.program + "/Duvedoredi").permission(QFileDevice::ExeOther));
    EXPECT_EQ(QFileInfo(in.program + "/Duvedoredi").permissions(), QFileInfo(expectedTree + "/program/Duvedoredi").permissions());
    EXPECT_TRUE(in.temporaries().isEmpty()) << in.temporaries().join(' ').toStdString();

    // One history section listing the 20 paths; the safety copies hold the old bytes.
    platform::TIniFile history(in.program + "/Frissitesek/Frissitesek.ini");
    platform::TStringList sections;
    history.ReadSections(sections);
    ASSERT_EQ(sections.Count(), 1);
    QStringList listed;
    // Reads one number past the twenty expected, so that a surplus File21 would make the size
    // check fail.
    for (int n = 1; n <= 21; ++n) {
        const QString v = history.ReadString(sections[0], QStringLiteral("File%1").arg(n), QString());
        if (!v.isEmpty()) listed << v;
    }
    EXPECT_EQ(listed.size(), 20);
    QStringList wanted = in.expected.keys();
    wanted.sort();
    listed.sort();
    // The history names its files in the same form as the keys of expected, with slashes and the
    // "{cf}/" prefix.
    EXPECT_EQ(listed, wanted);
    // The path is stored with its closing slash; the comparisons below append file names to it
    // directly.
    const QString backup = history.ReadString(sections[0], "BackupPath", QString());
    const QString sums = in.root + "/old.sha256";
    QStringList lines;
    // Makes a checksum list of the old bytes from the snapshot. Folders and files outside the
    // package are skipped, the new template had no old version, and the shared file is not under
    // the program folder. That leaves 18 of the 20 files; the shared file's safety copy is
    // compared on its own below.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key().endsWith('/') || !in.expected.contains(it.key())) continue;
        // sha256sum expects the sum, two spaces and the name.
        lines << it.value().section(' ', 0, 0) + "  " + it.key();
    }
    testsupport::WriteFile(sums, lines.join('\n').toUtf8() + '\n');
    QProcess check;
    // The names in the list are relative, so sha256sum has to run inside the backup folder to
    // check the safety copies and not the updated files.
    check.setWorkingDirectory(backup);
    check.start("sha256sum", {"--quiet", "-c", sums});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    EXPECT_EQ(testsupport::ReadFile(backup + "Duvedoredi"), oldProgram);
    EXPECT_EQ(testsupport::ReadFile(backup + "{cf}/Shared/talvexcom.so"), QByteArray("old shared"));
    EXPECT_EQ(platform::TIniFile(in.program + "/Duvedoredi.ini").ReadString("Program", "Verzioszam", QString()),
              QStringLiteral("2.05c"));
}

// Each case prepares a package that must be refused, runs Ostrel on a fresh installation, and
// compares both folders with their state before the run. The answer must be a nonzero exit code,
// the expected ResultValue and a filled ErrorString.
TEST(OstrelUpdate, FailuresLeaveTheFolderAsItWas)
{
    struct Case
    {
        QString what;
        std::function<void(Installation&)> makePackage;
        int resultValue;
    };
    // Returns a package maker that keeps the source of the last spec and replaces its destination:
    // ".../olvass.txt:Sugo\" becomes ".../olvass.txt:..\..\x\". mkupdate has to accept it, as the
    // exit code 0 shows, so the refusal is tested in Ostrel.
    auto withDestination = [](const QString& dest) {
        return [dest](Installation& in) {
            QStringList args = in.mkupdateArgs(in.package);
            args.last() = args.last().section(':', 0, 0) + ':' + dest;
            const ProcessResult r = runLong(tool("maintool"), args);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        };
    };
    const QList<Case> cases = {
        {"missing entry",
         [](Installation& in) {
             // The descriptor names one file more than the archive holds.
             TInformationHeader header;
             InitInformationHeader(header, true);
             header.Tipus = itUpdatePackage;
             header.ProgramKod = 10;
             TUpdateDescriptor d;
             ClearUpdateDescriptor(d);
             d.ProgramKod = 10;
             d.KiadasiVerzio = "2.05c";
             // Two files are announced, but only adat1.dat is added to the archive below. The
             // first file could be applied, so the run must notice the gap without leaving that
             // one changed.
             d.UpdateFileCount = 2;
             d.Files[0].FileNev = "adat1.dat";
             d.Files[1].FileNev = "adat2.dat";
             TAdvancedMediaStream ams;
             ams.SetFileName(in.package);
             WriteUpdatePackageInfo(*ams.HeaderStream(), header, d, QByteArray());
             ams.Open();
             QBuffer src;
             src.setData("new one");
             src.open(QIODevice::ReadOnly);
             ams.AddStream(&src, 3, "adat1.dat", QString(), 0);
             ams.Close();
             ASSERT_EQ(ams.AMSErrorCode(), amsOK);
         },
         0},
        {"corrupt zlib entry",
         [](Installation& in) {
             const ProcessResult r = runLong(tool("maintool"), in.mkupdateArgs(in.package));
             ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
             TAdvancedMediaStream ams;
             ams.SetOpenMode(QIODevice::ReadOnly);
             ams.SetFileName(in.package);
             ams.Open();
             TAMSEntry e;
             // The entry is looked up through the archive class to learn where its data lies; the
             // archive is closed before the raw bytes are changed.
             ASSERT_TRUE(ams.GetEntry(ams.EntryCount() - 5, e));
             ams.Close();
             QByteArray bytes = testsupport::ReadFile(in.package);
             // Aims at the middle of the packed data, past the long name if the entry has one.
             // With 3000 stored bytes and no long name that is DataOffset + 1500.
             const qint64 at = e.DataOffset + (e.HasLongName ? AMSLongNameSize : 0) + e.StoredSize / 2;
             // Inverting 32 bytes is sure to change them and keeps the file's length, so the
             // headers and the offsets of the other entries stay valid and only this entry's
             // content is bad.
             for (int i = 0; i < 32; ++i)
                 bytes[at + i] = char(~bytes[at + i]);
             testsupport::WriteFile(in.package, bytes);
         },
         0},
        {"destination leading up", withDestination("..\\..\\x\\"), 0},
        {"absolute destination", withDestination("/tmp/talvex-update-test/"), 0},
        {"not an update package",
         [](Installation& in) { testsupport::WriteFile(in.package, "AMS? no: just some text"); }, 0},
    };
    for (const Case& c : cases) {
        Installation in;
        c.makePackage(in);
        // An ASSERT inside a package maker returns only from the lambda; without this check the
        // case would run on with no proper package.
        if (::testing::Test::HasFatalFailure()) return;
        in.writeScript();
        // The history is included here: a refused update must not leave a record or safety copies
        // either.
        const QMap<QString, QString> before = snapshot(in.program, true);
        const QMap<QString, QString> commonBefore = snapshot(in.common, true);
        const ProcessResult r = runLong(tool("Ostrel"), {"-S", in.script}, in.env);
        EXPECT_NE(r.exitCode, 0) << c.what.toStdString();
        EXPECT_EQ(in.resultValue(), c.resultValue) << c.what.toStdString() << r.err.toStdString();
        EXPECT_FALSE(platform::TIniFile(in.script).ReadString("KarbantartasInfo", "ErrorString", QString()).isEmpty())
            << c.what.toStdString();
        QMap<QString, QString> after = snapshot(in.program, true);
        // An empty history folder may stay behind. Anything inside it has a key of its own and
        // would still fail the comparison.
        after.remove("Frissitesek/");
        EXPECT_EQ(after, before) << c.what.toStdString();
        EXPECT_EQ(snapshot(in.common, true), commonBefore) << c.what.toStdString();
        EXPECT_TRUE(in.temporaries().isEmpty()) << c.what.toStdString();
        // The target of the absolute destination case, which lies outside both snapshots and so
        // needs its own check.
        EXPECT_FALSE(QFileInfo::exists("/tmp/talvex-update-test")) << c.what.toStdString();
    }
}

// Killed at any moment, the folder is the old one or the new one once the
// next run has looked at it, never a mix, and no temporary file stays.
TEST(OstrelUpdate, KilledRunsAreFinishedOrUndone)
{
    // 17 of the files take this size, about 6.8 MB of new data, so the run lasts long enough for
    // the kills to fall at different stages of it.
    Installation in(400000);
    const ProcessResult made = runLong(tool("maintool"), in.mkupdateArgs(in.package));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString pristine = in.root + "/pristine";
    copyTree(in.program, pristine);
    const QMap<QString, QString> oldTree = snapshot(in.program);

    // The new tree and the length of a whole run.
    in.writeScript();
    QElapsedTimer timer;
    timer.start();
    // This undisturbed run serves twice: its result is the reference for the new state, and its
    // duration sets the moments of the kills.
    const ProcessResult whole = runLong(tool("Ostrel"), {"-S", in.script}, in.env);
    const qint64 duration = timer.elapsed();
    ASSERT_EQ(in.resultValue(), 1) << whole.err.toStdString();
    QMap<QString, QString> newTree = snapshot(in.program);
    newTree.remove("Duvedoredi.ini"); // its stamp carries the run's time
    const QByteArray newCommon = testsupport::ReadFile(in.common + "/Shared/talvexcom.so");

    int sawOld = 0, sawNew = 0;
    for (int i = 1; i <= 10; ++i) {
        copyTree(pristine, in.program);
        QDir(in.program + "/Frissitesek").removeRecursively();
        // The shared file lies outside the program folder, so copying the pristine tree back does
        // not reset it.
        testsupport::WriteFile(in.common + "/Shared/talvexcom.so", "old shared");
        in.writeScript();
        QProcess p;
        p.setProcessEnvironment(in.env);
        p.start(tool("Ostrel"), {"-S", in.script});
        ASSERT_TRUE(p.waitForStarted());
        // Spreads the ten kills evenly inside the measured time: a run of 1100 ms is killed after
        // 100, 200 and so on up to 1000 ms. A run that happens to be faster may already be
        // finished, which simply counts as the new state.
        QThread::msleep(static_cast<unsigned long>(duration * i / 11));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        // Recovery may start only when the killed process is gone, or the two could work on the
        // same files.
        p.waitForFinished();

        // Recovery is told only the program folder, yet the shared file in the common folder must
        // end up on the same side, old or new, as the checks below require.
        const ProcessResult recovered = runLong(tool("maintool"), {"update-recover", in.program});
        EXPECT_EQ(recovered.exitCode, 0) << recovered.err.toStdString();
        QMap<QString, QString> tree = snapshot(in.program);
        // The old tree is compared with its ini included, so a run counts as undone only if the
        // ini is back to its old bytes too.
        if (tree == oldTree) {
            ++sawOld;
            EXPECT_EQ(testsupport::ReadFile(in.common + "/Shared/talvexcom.so"), QByteArray("old shared")) << i;
        } else {
            // Leaves out the ini just as for newTree, since its time stamp differs between runs.
            tree.remove("Duvedoredi.ini");
            EXPECT_EQ(tree, newTree) << "kill " << i << " left a mix";
            EXPECT_EQ(testsupport::ReadFile(in.common + "/Shared/talvexcom.so"), newCommon) << i;
            ++sawNew;
        }
        EXPECT_TRUE(in.temporaries().isEmpty()) << i << ": " << in.temporaries().join(' ').toStdString();
    }
    EXPECT_EQ(sawOld + sawNew, 10);
}

// The update search and download of maintool against the local server.
TEST(OstrelUpdate, SearchAndDownloadFromTheServer)
{
    UpdateServer server;
    ASSERT_GT(server.Port(), 0);
    Installation in;
    const ProcessResult made = runLong(tool("maintool"), in.mkupdateArgs(in.package));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QByteArray packageBytes = testsupport::ReadFile(in.package);
    // The length of the archive header plus the information block, that is, the offset of the
    // first byte after them. The search asks for this range in its second partial read; an n of
    // 1500 would give bytes=0-1499.
    const qint64 n = TAMSHeader::FromBytes(packageBytes.left(AMSHeaderSize)).ExtraHeaderSize + AMSHeaderSize;
    ASSERT_GT(n, 1024); // the information block of 20 files is longer than the first read
    server.Serve("Duvedoredi_205c.ams", packageBytes);
    server.Serve("notapackage.ams", testsupport::MixedData(5000, 4));
    // The order of the records matters. The kind 3 record must be passed over, the first of the
    // two kind 10 records must win over the later one, and kind 7 leads only to a file that is not
    // a package.
    const QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Frissitesek>\n"
                            "<Frissites><PROGRAMKOD>3</PROGRAMKOD><LINK>" +
                            server.Url("/files/other.ams").toUtf8() +
                            "</LINK></Frissites>\n"
                            "<Frissites><PROGRAMKOD>10</PROGRAMKOD><LINK>" +
                            server.Url("/files/Duvedoredi_205c.ams").toUtf8() +
                            "</LINK></Frissites>\n"
                            "<Frissites><PROGRAMKOD>10</PROGRAMKOD><LINK>" +
                            server.Url("/files/notapackage.ams").toUtf8() +
                            "</LINK></Frissites>\n"
                            "<Frissites><PROGRAMKOD>7</PROGRAMKOD><LINK>" +
                            server.Url("/files/notapackage.ams").toUtf8() + "</LINK></Frissites>\n</Frissitesek>\n";
    server.Serve("update_new.php", list);
    const QString programDir = in.root + "/letoltes/";

    ProcessResult r = runLong(tool("maintool"), {"update-search", "--url", server.Base(), "--kind", "10", "--download", programDir});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList out = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // The whole output is compared, so an extra line or another order fails as well. The download
    // goes into a Temp folder below the given one.
    EXPECT_EQ(out, QStringList({"link=" + server.Url("/files/Duvedoredi_205c.ams"),
                                "size=" + QString::number(packageBytes.size()), "version=2.05c",
                                "program=Duvedoredi", "file=" + programDir + "Temp/Duvedoredi_205c.ams"}));
    // cmp prints nothing when the files are equal, hence the check for empty output.
    const ProcessResult cmp = runLong("cmp", {programDir + "Temp/Duvedoredi_205c.ams", server.Root() + "/Duvedoredi_205c.ams"});
    EXPECT_EQ(cmp.exitCode, 0) << cmp.out.toStdString();
    EXPECT_TRUE(cmp.out.isEmpty());
    const QString pkg = "/files/Duvedoredi_205c.ams";
    // A log entry is the method, the path and the requested range, or "-" without one. The exact
    // list shows the steps: the update list, the package's size, its first 1024 bytes, the
    // complete information block, and then the whole file. It also shows that no other record's
    // link was touched.
    EXPECT_EQ(server.Requests(), QStringList({"HEAD /update/update_new.php -", "GET /update/update_new.php -",
                                              "HEAD " + pkg + " -", "GET " + pkg + " bytes=0-1023",
                                              QStringLiteral("GET %1 bytes=0-%2").arg(pkg).arg(n - 1),
                                              "GET " + pkg + " -"}));

    // An error page instead of the list: the fallback list is read.
    server.ClearLog();
    // The page is served like a normal answer, so the search has to recognise from the content
    // that it is no list. It stays in place for the searches for kinds 5 and 7 below, which
    // therefore use the fallback list too.
    server.Serve("update_new.php", "<!DOCTYPE html>\n<html><body><p>Internal error</p></body></html>");
    server.Serve("updates.xml", list);
    r = runLong(tool("maintool"), {"update-search", "--url", server.Base(), "--kind", "10"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(server.Requests().contains("GET /updates.xml -"));

    // No record of the kind: the information names the program, no error box.
    r = runLong(tool("maintool"), {"update-search", "--url", server.Base(), "--kind", "5"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("Jelenleg nincs elérhető programfrissítés az Interneten a(z) "))
        << r.err.toStdString();
    EXPECT_FALSE(QString::fromUtf8(r.err).contains("hiba történt")) << r.err.toStdString();

    // The first record of kind 7 is no package: its header check fails, and that is "none available".
    r = runLong(tool("maintool"), {"update-search", "--url", server.Base(), "--kind", "7"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("Jelenleg nincs elérhető programfrissítés")) << r.err.toStdString();

    // Neither list: the warning carries the server's code.
    server.Remove("update_new.php");
    // With both lists gone, the fallback fails as well, and the search must report a real error
    // instead of "none available".
    server.Remove("updates.xml");
    r = runLong(tool("maintool"), {"update-search", "--url", server.Base(), "--kind", "10"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("Hibakód: 404")) << r.err.toStdString();

    // maintool download: whole or not at all.
    const QString copy = in.root + "/copy.ams";
    r = runLong(tool("maintool"), {"download", server.Url(pkg), copy});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(testsupport::ReadFile(copy), packageBytes);
    const QString cut = in.root + "/cut.ams";
    r = runLong(tool("maintool"), {"download", server.Url("/short/Duvedoredi_205c.ams"), cut});
    EXPECT_NE(r.exitCode, 0);
    // A failed download must not leave a partial file under the target name, where it could be
    // taken for a complete one.
    EXPECT_FALSE(QFileInfo::exists(cut));
}

// The update run writes its row into the treated program's LOGTABLE, in the
// simple layout (kind 1, text prefixed) and in the full one (kind 3, kind 6
// and the update's group), reaching the system database unattended with the
// connection of the job script (the program's own database user, whom the
// program's databases let write their log).
TEST(OstrelUpdate, AppliedUpdateIsLogged)
{
    // One case per log layout: the kind and the ini name of the program, the name and table of its
    // system database, and a query that returns the row as one column V, whose start is compared
    // with expected.
    struct Case
    {
        int kind;
        const char* ini;
        const char* systemDatabase;
        const char* ddl;
        const char* query;
        QString expected;
    };
    // The ini below says 2.5.2 and the log 2.05b: the third number turns into a letter, 2 into b.
    // The text stops at the opening quote of the last value, which depends on the build, so only
    // the start of the row is compared.
    const QString text = QStringLiteral("NEWVERSION=\"2.05c\"; OLDVERSION=\"2.05b\"; KARBANTARTOFILEVERSION=\"");
    const Case cases[] = {
        {1, "TalvexKettos.ini", "BrumalyRendszer.fdb",
         "create table LOGTABLE (IDOPONT timestamp, USERKOD integer, USERNAME varchar(20), COMPUTERNAME varchar(50),"
         " SZOVEG varchar(1024)); grant all on LOGTABLE to public;",
         "select SZOVEG V from LOGTABLE;", QStringLiteral("Frissítés: ") + text},
        {3, "TalvexSzamlazo.ini", "TalvexSzamlazoKozos.fdb",
         "create table LOGTABLE (IDOPONT timestamp, PROGRAMID smallint, VERSIONNUMBER bigint, ESEMENYTIPUS integer,"
         " USERID integer, USERNAME varchar(20), TABLENAME varchar(32), TABLEID integer, TABLERID integer,"
         " LOGGROUP varchar(30), ESEMENYNEV varchar(40), SZOVEG varchar(1024)); grant all on LOGTABLE to public;",
         "select ESEMENYTIPUS || '|' || PROGRAMID || '|' || SZOVEG V from LOGTABLE;", QStringLiteral("6|3|") + text},
    };
    for (const Case& c : cases) {
        // Adds the kind to each failure message, since both layouts pass through the same checks.
        SCOPED_TRACE(c.kind);
        const QString root = testsupport::NewTempFolder();
        const QString program = root + "/program";
        const QString data = root + "/data";
        QDir().mkpath(data);
        const QString system = newDatabase(QString::fromUtf8(c.ddl), data + '/' + c.systemDatabase, "UTF8");
        writeIni(program + '/' + c.ini, "[Program]\nVerzioszam=2.5.2\n");
        testsupport::WriteFile(root + "/src/olvass.txt", "new readme");
        const QString package = root + "/csomag.ams";
        const ProcessResult made = runLong(tool("maintool"), {"mkupdate", package, "--kind", QString::number(c.kind),
                                                              "--version", "2.05c", root + "/src/olvass.txt:Sugo\\"});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QString script = root + "/job.ini";
        // The first arg() fills %1 with the kind; the second then fills %2, %3 and %4 at once,
        // with both places of %3 getting the data folder.
        writeIni(script, QStringLiteral("[Program]\nProgramKod=%1\nProgramPath=%2/\nDatabasePath=%3/\n"
                                        "[Connection]\nServerName=\nDatabasePath=%3/\nProtocol=0\n"
                                        "[KarbantartasInfo]\nKarbantartas=3\nAutomatikus=1\nSilent=1\nFileName=%4\n")
                             .arg(c.kind)
                             .arg(program, data, package));
        const ProcessResult r = runLong(tool("Ostrel"), {"-S", script});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(platform::TIniFile(script).ReadInteger("KarbantartasInfo", "ResultValue", 99), 1);
        EXPECT_EQ(testsupport::ReadFile(program + "/Sugo/olvass.txt"), QByteArray("new readme"));
        // "set list on" makes isql print each column as its name followed by the value, so the
        // row's text is found after "V ".
        const QString out = isql(system, QStringLiteral("set list on;\n%1\n").arg(c.query), "UTF8");
        const qsizetype at = out.indexOf("V ");
        ASSERT_GE(at, 0) << out.toStdString();
        const QString row = out.mid(at + 2).trimmed();
        EXPECT_TRUE(row.startsWith(c.expected)) << row.toStdString();
        // Counted over the whole output: one update must write exactly one row.
        EXPECT_EQ(out.count(QStringLiteral("NEWVERSION=")), 1) << out.toStdString();
    }
}

// A full disk (the file size limit standing in for it: writes beyond it fail
// with EFBIG) while an update writes its new files: the run answers -2 and
// the folders are as they were, with no temporary file behind. maintool's
// download and mkupdate leave no output and no temporary file.
TEST(OstrelUpdate, FullDiskChangesNothing)
{
    Installation in;
    // A big file that packs small: the package and the safety copies fit
    // under the limit, the file itself does not.
    const QString big = in.sources + "/big/nagy.dat";
    // Zeros pack to almost nothing, so the package stays small while the unpacked file is 2 MiB.
    testsupport::WriteFile(big, QByteArray(2 * 1024 * 1024, '\0'));
    in.specs << big + ":Sablon\\";
    const ProcessResult made = runLong(tool("maintool"), in.mkupdateArgs(in.package));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // These two bounds keep the package between the limits used below. 1024 blocks are 512 KiB or
    // 1 MiB, depending on whether the shell counts in 512 or 1024 bytes, and 16 blocks are 8 or 16
    // KiB. With either unit, Ostrel can handle the package but not the big file, and the tools
    // cannot write the package.
    ASSERT_LT(QFileInfo(in.package).size(), 400 * 1024);
    ASSERT_GT(QFileInfo(in.package).size(), 32 * 1024);
    in.writeScript();
    const QMap<QString, QString> before = snapshot(in.program);
    const QMap<QString, QString> commonBefore = snapshot(in.common, true);
    // Crossing the limit raises SIGXFSZ, which would end the process; ignored signals stay ignored
    // across exec, so the write fails with an error instead. sh -c takes the first argument after
    // the script as $0, so the program is "$0" and its arguments are "$@".
    const QString limited = "ulimit -f 1024; trap '' XFSZ; exec \"$0\" \"$@\"";
    ProcessResult r = runLong("/bin/sh", {"-c", limited, tool("Ostrel"), "-S", in.script}, in.env);
    EXPECT_NE(r.exitCode, 0);
    // -2 sets a failure to write apart from a refused package, which answers 0.
    EXPECT_EQ(in.resultValue(), -2) << r.err.toStdString();
    EXPECT_FALSE(platform::TIniFile(in.script).ReadString("KarbantartasInfo", "ErrorString", QString()).isEmpty());
    EXPECT_EQ(snapshot(in.program), before);
    EXPECT_EQ(snapshot(in.common, true), commonBefore);
    EXPECT_TRUE(in.temporaries().isEmpty()) << in.temporaries().join(' ').toStdString();

    // The tools: the package is bigger than the limit.
    const QString out = in.root + "/kimenet";
    QDir().mkpath(out);
    r = runLong("/bin/sh", QStringList{"-c", "ulimit -f 16; trap '' XFSZ; exec \"$0\" \"$@\"", tool("maintool")} +
                               in.mkupdateArgs(out + "/csomag.ams"));
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The server runs outside the limited shell, so only the downloading maintool meets the limit.
    UpdateServer server;
    ASSERT_GT(server.Port(), 0);
    server.Serve("Duvedoredi_205c.ams", testsupport::ReadFile(in.package));
    r = runLong("/bin/sh", {"-c", "ulimit -f 16; trap '' XFSZ; exec \"$0\" \"$@\"", tool("maintool"), "download",
                            server.Url("/files/Duvedoredi_205c.ams"), out + "/letoltott.ams"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // mkupdate and download both wrote into this folder, so one look, hidden names included,
    // covers the two of them.
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
}
