// The program-update engine in process: a package applied to a program
// folder with its safety backup and history, the failures that must leave the
// folder as it was (a missing or damaged entry, destinations leading out, a
// rename that fails half way), the history limit and version comparison.

#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/ProgramUpdate.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexNetwork.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "maintenance/tests/UpdateTestTrees.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/StringList.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace maintenance;

namespace
{

// Maps relative paths below the root to a description of what is there; folders are keyed with a
// closing slash, such as "Frissitesek/". Comparing two of these maps detects added, removed and
// changed items in one step.
QMap<QString, QString> snapshot(const QString& root)
{
    return maintenance_tests::TreeSnapshot(root);
}

// Collects leftovers of an interrupted or careless update: files with the update's ".frissites-"
// mark in their path and files whose name starts with a dot. Hidden files must be requested
// explicitly, since the iterator leaves them out by default.
QStringList temporaries(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.contains(QStringLiteral(".frissites-")) || QFileInfo(f).fileName().startsWith('.')) found << f;
    }
    return found;
}

// One file of a test package. It feeds both the archive and the update specification, so a test
// can change one side and leave the other to make the two disagree.
struct PackageFile
{
    // Written with backslashes and a closing one, as in a package. Empty means the program folder
    // itself, and a leading {cf} means the common files folder.
    QString Destination;
    QString Name;
    QByteArray Bytes;
};

// A package archive with one compressed entry per file.
void writePackage(const QString& path, const QList<PackageFile>& files)
{
    TAdvancedMediaStream ams;
    ams.SetFileName(path);
    ams.Open();
    ASSERT_EQ(ams.AMSErrorCode(), amsOK);
    for (const PackageFile& f : files) {
        // The data must be set before the buffer is opened, since QBuffer does not accept setData
        // while open. A new buffer for each file also starts reading at position 0.
        QBuffer src;
        src.setData(f.Bytes);
        src.open(QIODevice::ReadOnly);
        const bool common = f.Destination.contains(QStringLiteral("{cf}"), Qt::CaseInsensitive);
        ams.AddStream(&src, 3, common ? f.Name : f.Destination + f.Name, QString(), 0);
        ASSERT_EQ(ams.AMSErrorCode(), amsOK);
    }
    ams.Close();
}

// Builds the specification that matches a file list: kind 10 as in the job, and a file count equal
// to the list's length. The failure cases then break one of these agreements at a time.
TUpdateSpec specOf(const QList<PackageFile>& files, const QString& version = QStringLiteral("2.05c"))
{
    TUpdateSpec spec;
    spec.ProgramKod = 10;
    spec.KiadasiVerzio = version;
    spec.ProgramFileVerzio = QStringLiteral("2.5.3.0");
    spec.UpdateFileCount = files.size();
    for (const PackageFile& f : files)
        spec.Files << TUpdateFileSpec{f.Name, f.Destination};
    return spec;
}

// Builds an installed program, a common files folder and a job that points to a package, but
// leaves writing the package to the test, which may want to change the file list first. Everything
// lies below a new temporary root. The common folder override and the step hook are process-wide,
// so TearDown clears both.
class ProgramUpdateRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = testsupport::NewTempFolder();
        program = root + QStringLiteral("/Talvex/");
        common = root + QStringLiteral("/Common Files/");
        package = root + QStringLiteral("/Frissites_205c.ams");
        QDir().mkpath(common);
        // Redirects {cf} to the temporary folder, so that an update under test writes its shared
        // files there.
        SetUpdateCommonFilesFolder(common);
        // The version is stored in its long form, 2.5.2, to check that it is shortened to 2.05b
        // before it is compared with the package's 2.05c.
        maintenance_tests::writeIni(program + QStringLiteral("Duvedoredi.ini"),
                                    QStringLiteral("[Program]\nVerzioszam=2.5.2\nFelhasznalo=Kovács\n"));
        // The literal is split after \x7f because the following E is a hex digit and would
        // otherwise become part of the escape. The length 16 is that one byte plus the 15
        // characters after it. The mode gives rights to owner and group but none to others, which
        // the first test expects to find again after the update.
        testsupport::WriteFile(program + QStringLiteral("Duvedoredi"), QByteArray("\x7f" "ELF old program", 16),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        testsupport::WriteFile(program + QStringLiteral("Sablon/A0608.txt"), "old template");
        testsupport::WriteFile(program + QStringLiteral("olvass.txt"), "old readme");
        testsupport::WriteFile(common + QStringLiteral("Shared/talvexcom.so"), "old shared");

        InitKarbantartasAdatok(job);
        job.Program.ProgramKod = 10;
        job.Program.ProgramPath = program;
        job.Program.ProgramAzonosito = QStringLiteral("Duvedoredi");
        job.Karbantarto.ProgramPath = root + QStringLiteral("/Ostrel/");
        job.KarbantartasInfo.Karbantartas = kmUpdate;
        // A silent run asks no questions, so tests that expect a question must switch this off
        // themselves.
        job.KarbantartasInfo.Silent = true;
        job.KarbantartasInfo.FileName = package;
        job.KarbantartasInfo.SajatUtvonal = QStringLiteral("/media/frissites/");

        // The order matters, as tests address the files by index: 0 replaces the program, 1
        // replaces a template, 2 is new in a new subfolder, 3 replaces a shared file in the common
        // folder, and 4 is a new script.
        files = {
            {QString(), QStringLiteral("Duvedoredi"), QByteArray("\x7f" "ELF new program", 16)},
            {QStringLiteral("Sablon\\"), QStringLiteral("A0608.txt"), "new template"},
            {QStringLiteral("Sablon\\Uj\\"), QStringLiteral("A0708.txt"), "brand new template"},
            {QStringLiteral("{cf}\\Shared\\"), QStringLiteral("talvexcom.so"), "new shared"},
            {QString(), QStringLiteral("frissit.sh"), "#!/bin/sh\necho new\n"},
        };
    }
    void TearDown() override
    {
        SetUpdateCommonFilesFolder(QString());
        // The hook can hold references to local variables of the test that set it, so it must not
        // survive into the next one.
        SetUpdateStepHook({});
    }

    TKarbantartasAdatok job;
    QString program;
    QString common;
    QString package;
    QList<PackageFile> files;
    // Receives the messages of the update while a TMessageSinkScope for it is alive; it also holds
    // the prepared answers and the texts that were shown.
    library::TScriptedMessageSink sink;
};

} // namespace

TEST_F(ProgramUpdateRun, AppliesWithBackupAndHistory)
{
    writePackage(package, files);
    // The scope is created before the update object, so messages from its construction onwards
    // reach the sink.
    library::TMessageSinkScope scope(&sink);
    TProgramUpdate run(job, specOf(files), QString());
    ASSERT_TRUE(run.ApplyProgramUpdate()) << run.ErrorString().toStdString();
    EXPECT_EQ(run.ResultValue(), 1);
    EXPECT_EQ(run.ResultText(), QStringLiteral("A(z) Duvedoredi frissítése sikeresen befejeződött."));

    for (const PackageFile& f : files) {
        QString dest = f.Destination;
        dest.replace('\\', '/');
        // mid(5) cuts off "{cf}/", which is five characters long: "{cf}/Shared/" becomes "Shared/"
        // below the common folder.
        const QString target = dest.startsWith(QStringLiteral("{cf}")) ? common + dest.mid(5) + f.Name
                                                                         : program + dest + f.Name;
        EXPECT_TRUE(testsupport::ReadFile(target) == f.Bytes) << target.toStdString();
    }
    // A replaced program keeps its mode; a new script or program becomes executable.
    const QFileInfo replaced(program + "Duvedoredi");
    EXPECT_TRUE(replaced.permission(QFileDevice::ExeOwner) && replaced.permission(QFileDevice::ExeGroup));
    // The missing rights for others are checked as well, since giving the replaced program the
    // usual mode of a new executable would open it to everyone.
    EXPECT_FALSE(replaced.permission(QFileDevice::ExeOther) || replaced.permission(QFileDevice::ReadOther));
    EXPECT_TRUE(QFileInfo(program + "frissit.sh").permissions() & QFileDevice::ExeOther);
    EXPECT_FALSE(QFileInfo(program + "Sablon/A0608.txt").permissions() & QFileDevice::ExeOwner);

    // The history's section lists the files; the backup holds the old bytes.
    platform::TIniFile history(program + QStringLiteral("Frissitesek/Frissitesek.ini"));
    // The section name doubles as the backup folder's name, so the history and the folders on disk
    // can be matched to each other.
    platform::TStringList sections;
    history.ReadSections(sections);
    ASSERT_EQ(sections.Count(), 1);
    const QString section = sections[0];
    EXPECT_EQ(section, run.SectionName());
    const QString backup = history.ReadString(section, "BackupPath", QString());
    EXPECT_EQ(backup, program + QStringLiteral("Frissitesek/") + section + '/');
    EXPECT_EQ(history.ReadString(section, "UpdateFileName", QString()), backup + QStringLiteral("Frissites_205c.ams"));
    // The package itself is copied into the backup folder, and UpdateFileName refers to that copy
    // and not to the place it was installed from.
    EXPECT_TRUE(testsupport::ReadFile(backup + "Frissites_205c.ams") == testsupport::ReadFile(package));
    EXPECT_EQ(history.ReadString(section, "OldVersion", QString()), QStringLiteral("2.05b"));
    EXPECT_EQ(history.ReadString(section, "NewVersion", QString()), QStringLiteral("2.05c"));
    // The history uses slashes and keeps the {cf} prefix instead of the real common folder path.
    // The keys count from 1, so the list's index 0 is File1.
    const QStringList expected = {"Duvedoredi", "Sablon/A0608.txt", "Sablon/Uj/A0708.txt", "{cf}/Shared/talvexcom.so",
                                  "frissit.sh"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(history.ReadString(section, QStringLiteral("File%1").arg(i + 1), QString()), expected[i]);
    EXPECT_EQ(testsupport::ReadFile(backup + "Sablon/A0608.txt"), QByteArray("old template"));
    // {cf} is an ordinary folder name inside the backup, which keeps shared files apart from
    // program files with the same relative path.
    EXPECT_EQ(testsupport::ReadFile(backup + "{cf}/Shared/talvexcom.so"), QByteArray("old shared"));
    EXPECT_FALSE(QFileInfo::exists(backup + "Sablon/Uj/A0708.txt")); // new: nothing to keep
    EXPECT_EQ(testsupport::ReadFile(backup + "Duvedoredi"), QByteArray("\x7f" "ELF old program", 16));
    EXPECT_EQ(testsupport::ReadFile(backup + "olvass.txt"), QByteArray()); // not in the package

    // The program's INI carries the new version, its other lines stay.
    platform::TIniFile ini(program + "Duvedoredi.ini");
    EXPECT_EQ(ini.ReadString("Program", "Verzioszam", QString()), QStringLiteral("2.05c"));
    // A value that the update does not set must still be there, so the INI is edited and not
    // rewritten from nothing.
    EXPECT_EQ(ini.ReadString("Program", "Felhasznalo", QString()), QStringLiteral("Kovács"));
    EXPECT_EQ(ini.ReadString("Program", "SajatFrissitesiUtvonal", QString()), QStringLiteral("/media/frissites/"));
    EXPECT_FALSE(ini.ReadString("Program", "UtolsoFrissites", QString()).isEmpty());

    EXPECT_TRUE(temporaries(program).isEmpty()) << temporaries(program).join(' ').toStdString();
    EXPECT_TRUE(temporaries(common).isEmpty());
}

TEST_F(ProgramUpdateRun, FailuresChangeNothing)
{
    // Each case starts from a valid package and specification and changes one thing. Where a
    // destination or name is changed, both sides get the same value, so the refusal comes from the
    // path and not from an entry that cannot be found.
    struct Case
    {
        const char* what;
        std::function<void(QList<PackageFile>& packed, TUpdateSpec& spec)> change;
        int result;
    };
    const QList<Case> cases = {
        {"missing entry", [](QList<PackageFile>& packed, TUpdateSpec&) { packed.removeAt(3); }, 0},
        {"destination leading up",
         [](QList<PackageFile>& packed, TUpdateSpec& spec) {
             packed[2].Destination = QStringLiteral("..\\..\\x\\");
             spec.Files[2].FileDestination = packed[2].Destination;
         },
         0},
        {"absolute destination",
         [this](QList<PackageFile>& packed, TUpdateSpec& spec) {
             // The path points to an existing folder that the process can write to, so nothing but
             // the update's own check stops the file from landing there.
             packed[2].Destination = common + QStringLiteral("x/");
             spec.Files[2].FileDestination = packed[2].Destination;
         },
         0},
        {"common folder leading up",
         [](QList<PackageFile>& packed, TUpdateSpec& spec) {
             packed[3].Destination = QStringLiteral("{cf}\\..\\");
             spec.Files[3].FileDestination = packed[3].Destination;
         },
         0},
        {"name with a folder",
         [](QList<PackageFile>& packed, TUpdateSpec& spec) {
             packed[1].Name = QStringLiteral("..\\olvass.txt");
             spec.Files[1].FileNev = packed[1].Name;
         },
         0},
        {"another program's package", [](QList<PackageFile>&, TUpdateSpec& spec) { spec.ProgramKod = 3; }, 0},
        {"count beyond the list", [](QList<PackageFile>&, TUpdateSpec& spec) { spec.UpdateFileCount = 300; }, 0},
    };
    // A folder link that leads out of the program folder.
    QDir().mkpath(common + "elsewhere");
    // The link must exist before the snapshots are taken, or it would count as a change. Its
    // target lies in the common folder, so a file written through it would show up in that
    // snapshot.
    ASSERT_TRUE(QFile::link(common + "elsewhere", program + "Kimenet"));
    library::TMessageSinkScope scope(&sink);
    const QMap<QString, QString> before = snapshot(program);
    const QMap<QString, QString> commonBefore = snapshot(common);
    // Runs one silent update and requires three things: it fails with the given result and a
    // reason, the program folder is as before apart from an empty history folder, and the common
    // folder is untouched.
    auto check = [&](const QString& what, const TUpdateSpec& spec, int expected) {
        TProgramUpdate run(job, spec, QString());
        EXPECT_FALSE(run.ApplyProgramUpdate()) << what.toStdString();
        EXPECT_EQ(run.ResultValue(), expected) << what.toStdString();
        EXPECT_FALSE(run.ErrorString().isEmpty()) << what.toStdString();
        QMap<QString, QString> after = snapshot(program);
        // The history folder may stay, empty.
        after.remove(QStringLiteral("Frissitesek/"));
        EXPECT_EQ(after, before) << what.toStdString();
        EXPECT_EQ(snapshot(common), commonBefore) << what.toStdString();
    };
    for (const Case& c : cases) {
        // Works on copies, since the list of the fixture is the starting point for the following
        // cases too.
        QList<PackageFile> packed = files;
        TUpdateSpec spec = specOf(files);
        c.change(packed, spec);
        writePackage(package, packed);
        check(QString::fromUtf8(c.what), spec, c.result);
    }
    {
        QList<PackageFile> packed = files;
        packed[2].Destination = QStringLiteral("Kimenet\\");
        // The specification is built from the changed list, so it agrees with the archive and the
        // link is the one thing wrong.
        TUpdateSpec spec = specOf(packed);
        writePackage(package, packed);
        check(QStringLiteral("link leading out"), spec, 0);
    }
    {
        // A damaged entry: its compressed bytes no longer inflate to the recorded size.
        QList<PackageFile> packed = files;
        // The last entry is chosen so that four good files come before the damaged one; they must
        // not have been put in place when the damage is found.
        packed[4].Bytes = testsupport::MixedData(20000, 9);
        writePackage(package, packed);
        QByteArray bytes = testsupport::ReadFile(package);
        TAdvancedMediaStream ams;
        // Opened for reading to look up where the entry's data lies; the bytes are then changed in
        // the copy held in memory and written back after the stream is closed.
        ams.SetOpenMode(QIODevice::ReadOnly);
        ams.SetFileName(package);
        ams.Open();
        TAMSEntry entry;
        ASSERT_TRUE(ams.GetEntry(4, entry));
        ams.Close();
        // The stored data starts behind the long name block when the entry has one, so its size is
        // added before going to the middle of the data. Without it the change could hit the name
        // instead.
        const qint64 at = entry.DataOffset + (entry.HasLongName ? AMSLongNameSize : 0) + entry.StoredSize / 2;
        for (int i = 0; i < 64; ++i)
            bytes[at + i] = char(bytes[at + i] ^ 0x5a);
        testsupport::WriteFile(package, bytes);
        check(QStringLiteral("damaged entry"), specOf(packed), 0);
    }
}

TEST_F(ProgramUpdateRun, RenameFailingHalfWayIsUndone)
{
    writePackage(package, files);
    library::TMessageSinkScope scope(&sink);
    const QMap<QString, QString> before = snapshot(program);
    const QMap<QString, QString> commonBefore = snapshot(common);
    // The fourth file's temporary copy disappears before it is put in place:
    // three files are already new by then.
    const QString lost = common + QStringLiteral("Shared/talvexcom.so");
    // The index counts from 0, so 3 is the fourth file, talvexcom.so. Removing its temporary copy
    // makes this rename fail after files 0 to 2 have been replaced, which forces the update to
    // restore old files and to remove the new template.
    SetUpdateStepHook([&](const QString& step, int index) {
        if (step == QStringLiteral("rename") && index == 3) {
            QDir shared(common + QStringLiteral("Shared"));
            for (const QString& name : shared.entryList(QDir::Files | QDir::Hidden))
                if (name.contains(QStringLiteral(".frissites-"))) shared.remove(name);
        }
    });
    TProgramUpdate run(job, specOf(files), QString());
    EXPECT_FALSE(run.ApplyProgramUpdate());
    // A failure while files are being put in place gives -2, in contrast to the 0 of a refused
    // package and the -1 of a failed safety backup.
    EXPECT_EQ(run.ResultValue(), -2);
    EXPECT_TRUE(run.ResultText().startsWith(QStringLiteral("A frissítés során hiba történt (")));
    QMap<QString, QString> after = snapshot(program);
    // The history folder and its INI may remain after the failed run, so they are taken out of the
    // comparison. The checks at the end make sure that the INI has no section and the folder holds
    // no backup.
    after.remove(QStringLiteral("Frissitesek/"));
    after.remove(QStringLiteral("Frissitesek/Frissitesek.ini"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(snapshot(common), commonBefore);
    EXPECT_TRUE(temporaries(program).isEmpty());
    platform::TIniFile history(program + QStringLiteral("Frissitesek/Frissitesek.ini"));
    platform::TStringList sections;
    history.ReadSections(sections);
    EXPECT_EQ(sections.Count(), 0);
    EXPECT_EQ(QDir(program + QStringLiteral("Frissitesek")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

TEST_F(ProgramUpdateRun, KeepsTheTwoLatestRunsBeforeANewOne)
{
    writePackage(package, files);
    library::TMessageSinkScope scope(&sink);
    QStringList names;
    // Old runs are trimmed before a new one is recorded, so three remain after four runs: before
    // the fourth, run 1 is removed and runs 2 and 3 are kept, and then run 4 is added.
    for (int i = 0; i < 4; ++i) {
        // The clock is fixed for one pass of the loop and moves one day per run, which makes the
        // section names predictable: the first is 20261201_102030.
        platform::FixedClock clock(QDateTime(QDate(2026, 12, 1 + i), QTime(10, 20, 30)));
        TProgramUpdate run(job, specOf(files), QString());
        ASSERT_TRUE(run.ApplyProgramUpdate()) << run.ErrorString().toStdString();
        names << run.SectionName();
    }
    EXPECT_EQ(names.first(), QStringLiteral("20261201_102030"));
    platform::TIniFile history(program + QStringLiteral("Frissitesek/Frissitesek.ini"));
    platform::TStringList sections;
    history.ReadSections(sections);
    EXPECT_EQ(sections.ToQStringList(), names.mid(1));
    QStringList folders = QDir(program + QStringLiteral("Frissitesek")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The names are date and time with fixed widths, so sorting them as text puts them in the
    // order of the runs.
    folders.sort();
    EXPECT_EQ(folders, names.mid(1));

    // Two runs in the same second still get a backup each.
    platform::FixedClock clock(QDateTime(QDate(2026, 12, 9), QTime(8, 0, 0)));
    TProgramUpdate first(job, specOf(files), QString());
    ASSERT_TRUE(first.ApplyProgramUpdate());
    TProgramUpdate second(job, specOf(files), QString());
    ASSERT_TRUE(second.ApplyProgramUpdate());
    EXPECT_NE(first.SectionName(), second.SectionName());
    EXPECT_TRUE(QFileInfo(first.BackupFolder()).isDir());
}

TEST(ProgramUpdateVersions, ComparesNumbersWhereBothRead)
{
    // Parts are compared as numbers: 10.00 is above 9.99 although it sorts lower as text, 2.5
    // equals 2.05, and a missing fourth part counts as 0. A letter ranks above no letter, so 2.05
    // is below 2.05a. Texts that are not versions, such as abc and abd, are still ordered.
    const struct
    {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"2.05b", "2.05c", -1}, {"10.00", "9.99", 1},   {"2.05c", "2.05c", 0}, {"2.1.0.5", "2.1.0.4", 1},
        {"2.5", "2.05", 0},     {"", "2.05c", -1},      {"2.05", "2.05a", -1}, {"abc", "abd", -1},
        {"3.00", "2.99z", 1},   {"1.2.3", "1.2.3.0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.result) << c.a << " " << c.b;
}

TEST_F(ProgramUpdateRun, InstalledVersionIsShortened)
{
    // 2.5.2 reads as 2.05b, below the package's 2.05c: no question is asked.
    EXPECT_EQ(InstalledProgramVersion(job), QStringLiteral("2.05b"));
    writePackage(package, files);
    job.KarbantartasInfo.Silent = false;
    // With Silent off the update reports its success in a message, so an answer is prepared for
    // the text containing this word.
    sink.SetAnswer(QStringLiteral("sikeresen"), 1);
    library::TMessageSinkScope scope(&sink);
    TProgramUpdate run(job, specOf(files), QString());
    EXPECT_TRUE(run.ApplyProgramUpdate());
    EXPECT_FALSE(sink.ShownTexts().join('\n').contains(QStringLiteral("korábbi programot")));

    // An older package asks, and No leaves everything as it is.
    sink.ClearShown();
    // The first run raised the installed version to 2.05c, so a package marked 2.04 is older and
    // triggers the question. The answer 7 is the No.
    sink.SetAnswer(QStringLiteral("korábbi programot"), 7);
    // Taken after the successful run, so it contains that run's history; declining must not add a
    // section or trim an old backup.
    const QMap<QString, QString> before = snapshot(program);
    TProgramUpdate older(job, specOf(files, QStringLiteral("2.04")), QString());
    EXPECT_FALSE(older.ApplyProgramUpdate());
    EXPECT_EQ(older.ResultValue(), 0);
    EXPECT_EQ(snapshot(program), before);
}

TEST_F(ProgramUpdateRun, SafetyBackupFolderOnlyInsideTheHistory)
{
    // The subfolder x makes the backup folder non-empty, so the successful deletion further down
    // has to be recursive.
    QDir().mkpath(program + "Frissitesek/20260101_000000/x");
    QDir().mkpath(program + "Other/20260101_000000");
    // Has the same name form as a real backup but lies outside Frissitesek, so the place decides
    // and not the name. The history folder itself is refused too, as deleting it would take the
    // other backups with it.
    EXPECT_FALSE(DeleteSafetyBackupFolder(program, program + "Other/20260101_000000"));
    EXPECT_TRUE(QFileInfo(program + "Other/20260101_000000").isDir());
    EXPECT_FALSE(DeleteSafetyBackupFolder(program, program + "Frissitesek"));
    EXPECT_TRUE(DeleteSafetyBackupFolder(program, program + "Frissitesek/20260101_000000/"));
    EXPECT_FALSE(QFileInfo::exists(program + "Frissitesek/20260101_000000"));

    // A missing source counts as success and creates nothing, so a caller can back up files that
    // may not exist without checking first.
    EXPECT_TRUE(CopyFileIfExists(program + "nincs.txt", program + "masolat.txt"));
    EXPECT_FALSE(QFileInfo::exists(program + "masolat.txt"));
    EXPECT_TRUE(CopyFileIfExists(program + "olvass.txt", program + "masolat.txt"));
    EXPECT_EQ(testsupport::ReadFile(program + "masolat.txt"), QByteArray("old readme"));
}

TEST_F(ProgramUpdateRun, FailedSafetyBackupStopsASilentRun)
{
    writePackage(package, files);
    // The history file cannot be written: a folder stands in its place.
    QDir().mkpath(program + QStringLiteral("Frissitesek/Frissitesek.ini"));
    library::TMessageSinkScope scope(&sink);
    // The snapshot is taken after the blocking folder is made, so that folder is part of the
    // expected state. Unlike in the rename test nothing is removed from the later snapshot: a
    // half-made backup folder would fail the comparison.
    const QMap<QString, QString> before = snapshot(program);
    const QMap<QString, QString> commonBefore = snapshot(common);
    TProgramUpdate run(job, specOf(files), QString());
    EXPECT_FALSE(run.ApplyProgramUpdate());
    // The result -1 marks a failed safety backup. As the run is silent, nobody can be asked
    // whether to go on without one, so it stops before a program file is touched.
    EXPECT_EQ(run.ResultValue(), -1);
    EXPECT_TRUE(run.ResultText().startsWith(QStringLiteral("A biztonsági mentés készítése során hiba történt (")));
    EXPECT_FALSE(run.ErrorString().isEmpty());
    EXPECT_EQ(snapshot(program), before);
    EXPECT_EQ(snapshot(common), commonBefore);
}
