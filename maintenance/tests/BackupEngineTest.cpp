// The backup engine in this process, with the windows and questions a user
// sees answered through the message sink: Esc in the progress window,
// delivery by e-mail through a stand-in xdg-email, and removable media that
// take one volume per disk.

#include "maintenance/BackupEngine.h"

#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "library/TalvexCrypt.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/MailCommon.h"
#include "maintenance/TalvexProgramUnit.h"
#include "maintenance/tests/CompanyDatabases.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

// Reads the UtolsoMentes setting straight from the database file with isqlValue, independently of
// the engine. An empty result means the company carries no backup stamp, which is what the tests
// expect after a run that did not deliver.
QString stampOf(const QString& database)
{
    return isqlValue(database, "select ERTEKSTRING V from BEALLITASOK where AZONOSITO = 'UtolsoMentes';");
}

QString pythonReader()
{
    // The script is taken from the source tree through a compile-time macro, so the tests need
    // that tree in place when they run.
    return QStringLiteral(TALVEX_SOURCE_DIR "/maintenance/tests/ams_reader.py");
}

// Two companies of a kind-1 installation, made once; each test works on copies.
class BackupEngine : public ::testing::Test
{
protected:
    // GoogleTest calls this once before the suite's first test. The databases made here are only
    // copied afterwards, so the fingerprint taken at the end stays valid as the reference for a
    // restored Brumaly1.
    static void SetUpTestSuite()
    {
        s_template = testsupport::NewTempFolder();
        newDatabase(kKind1SystemDdl, s_template + "/BrumalyRendszer.fdb", "UTF8");
        newDatabase(QString::fromUtf8(kCompanyDdl) + companyData(30, 80, 40), s_template + "/Brumaly1.fdb",
                    "UTF8");
        newDatabase(QString::fromUtf8(kCompanyDdl) + companyData(5, 10), s_template + "/Brumaly2.fdb", "UTF8");
        s_fingerprint = companyFingerprint(s_template + "/Brumaly1.fdb");
    }

    // Runs before each test, and tests also call it themselves to start another case from clean
    // copies. Each call moves m_root to a new folder, so paths built from company(), system() or
    // programIni() must be taken after it.
    void SetUp() override
    {
        m_root = testsupport::NewTempFolder();
        // The folders have to exist before the copies below, because QFile::copy does not create
        // missing directories.
        for (const char* sub : {"/maint", "/program", "/data", "/out"})
            QDir().mkpath(m_root + sub);
        for (const char* f : {"BrumalyRendszer.fdb", "Brumaly1.fdb", "Brumaly2.fdb"})
            ASSERT_TRUE(QFile::copy(s_template + "/" + f, m_root + "/data/" + f));
        // The file starts without UtolsoMentes, so finding that key later shows that the run under
        // test wrote it.
        writeIni(m_root + "/program/TalvexKettos.ini", "[Program]\nUtolsoCeg=1\n");
        SetMaintenanceProgramFolder(m_root + "/maint/");
    }

    // The probe of the disk tests holds a pointer to a DiskDrive that is local to the test body.
    // Installing an empty one keeps the next test from calling into a destroyed object.
    void TearDown() override { SetBackupMediaProbe({}); }

    QString company(int n) const { return m_root + QStringLiteral("/data/Brumaly%1.fdb").arg(n); }
    QString system() const { return m_root + "/data/BrumalyRendszer.fdb"; }
    QString programIni() const { return m_root + "/program/TalvexKettos.ini"; }

    // The job of a backup of the given companies into FileName.
    TKarbantartasAdatok job(const QString& fileName, int destination, bool silent, int companies = 1) const
    {
        // The job is written as a script and read back through ParseCommandLine, so it takes the
        // parser's path instead of filling the structure by hand. The three-string arg() fills %1
        // to %3 in one pass; each later arg() takes the lowest marker left. For a silent job to
        // destination 4, %4 becomes 1, %5 the file name, %6 becomes 4 and %7 the gbak path.
        QString text =
            QStringLiteral("[Program]\nProgramKod=1\nProgramPath=%1/program/\nDatabasePath=%1/data/\n"
                           "[Connection]\nServerName=\nDatabasePath=%1/data/\nProtocol=0\nUserInfo1=%2\n"
                           "UserInfo2=%3\n"
                           "[KarbantartasInfo]\nKarbantartas=1\nSilent=%4\nFileName=%5\nMentesDestination=%6\n"
                           "GBakPath=%7\n")
                .arg(m_root, library::ScrambleToHex("SYSDBA", ScramblerKey(), 1, 2),
                     library::ScrambleToHex("masterkey", ScramblerKey(), 1, 2))
                .arg(silent ? 1 : 0)
                .arg(fileName)
                .arg(destination)
                .arg(FindGBakPath(QString()));
        text += QStringLiteral("[CEG1]\nKod=1\nDBFileNev=Brumaly1.fdb\nCegnev=Szőlőskerti Borház Kft.\n"
                               "Adoszam=12345678-2-08\n");
        // One or two companies can be asked for; a larger number would still write two sections
        // and fail the count check below.
        if (companies > 1)
            text += QStringLiteral("[CEG2]\nKod=2\nDBFileNev=Brumaly2.fdb\nCegnev=Második Kft.\n"
                                   "Adoszam=87654321-2-08\n");
        const QString script = m_root + "/job.ini";
        writeIni(script, text);
        TKarbantartasAdatok j;
        // The structure is initialised before parsing, since the parser fills in an existing job.
        InitKarbantartasAdatok(j);
        QString name;
        ParseCommandLine({QStringLiteral("-S"), script}, j, name);
        // Checks the parsed job here, so that a misread script shows up as such and not as a
        // puzzling backup result.
        EXPECT_EQ(j.CegekSzama(), companies);
        return j;
    }

    // Counts all rows of this root's system database. The tests expect one row for each company
    // whose backup ran, even when the run as a whole was stopped later.
    int backupLogRows() const { return isqlValue(system(), "select count(*) V from LOGTABLE;").toInt(); }

    // Shared by the whole suite and written only in SetUpTestSuite; m_root below belongs to the
    // single test.
    static QString s_template, s_fingerprint;
    QString m_root;
};

QString BackupEngine::s_template, BackupEngine::s_fingerprint;

// Presses Esc in the progress window as it is shown, before the first
// company's run: a timer could fire only after that run when gbak finishes a
// small database between two looks at the event queue. The key is queued,
// since showing the window clears an earlier Esc; the window's own look at
// the queue right after it is shown takes it.
class EscPresser : public QObject
{
public:
    // A filter on the application object sees the events of all objects in its thread, so the
    // window can be caught although it does not exist yet when this object is made.
    EscPresser() { qApp->installEventFilter(this); }
    ~EscPresser() override { qApp->removeEventFilter(this); }
    bool Pressed() const { return m_pressed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ProgressForm is tested for null because Show events of other widgets can arrive before
        // the window exists. m_pressed limits the filter to a single key press, even if the window
        // is shown again.
        if (!m_pressed && event->type() == QEvent::Show && library::ProgressForm &&
            watched == library::ProgressForm) {
            m_pressed = true;
            // postEvent takes ownership of the event and deletes it after delivery, so it must
            // come from the heap.
            QCoreApplication::postEvent(library::ProgressForm,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
        // False lets the event travel on, so the window is still shown normally.
        return false;
    }

private:
    bool m_pressed = false;
};

} // namespace

TEST_F(BackupEngine, EscInTheProgressWindowAsksAndYesStopsTheRun)
{
    // Answer 6 is yes and ends the run without an archive; answer 7 is no and lets it finish. Both
    // cases use two companies, so that the question falls between the two gbak runs.
    const struct
    {
        int answer;
        bool delivered;
    } cases[] = {{6, false}, {7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        SetUp();
        const QString archive = m_root + "/out/mentes.ams";
        // Destination 3 delivers to the file named in the job. The job must not be silent, since
        // the test depends on the progress window and its question.
        TKarbantartasAdatok j = job(archive, 3, false, 2);
        library::TScriptedMessageSink sink;
        sink.SetAnswer(QStringLiteral("Valóban megszakítja a mentés folyamatát?"), c.answer);
        library::TMessageSinkScope scope(&sink);
        // Must be alive before BackupCompanies shows the window, and is removed again at the end
        // of each case.
        EscPresser esc;
        EXPECT_EQ(BackupCompanies(j), c.delivered) << library::LastErrorMessage().toStdString();
        EXPECT_TRUE(esc.Pressed());
        // Asked once, after the first company's gbak run.
        EXPECT_EQ(sink.ShownTexts().count(QStringLiteral("Valóban megszakítja a mentés folyamatát?")), 1)
            << sink.ShownTexts().join(" | ").toStdString();
        EXPECT_EQ(QFile::exists(archive), c.delivered);
        if (c.delivered) {
            EXPECT_EQ(backupLogRows(), 2);
            EXPECT_FALSE(stampOf(company(1)).isEmpty());
            EXPECT_FALSE(stampOf(company(2)).isEmpty());
            EXPECT_TRUE(sink.ShownTexts().contains(QStringLiteral("A mentés sikeresen befejeződött.")));
        } else {
            // The first company was backed up before the question; the second never started.
            EXPECT_EQ(backupLogRows(), 1);
            // The first company has its log row but no stamp: an interrupted run must not leave a
            // company looking backed up.
            EXPECT_EQ(stampOf(company(1)), "");
            EXPECT_EQ(stampOf(company(2)), "");
            EXPECT_TRUE(library::LastErrorMessage().contains("megszakadt"))
                << library::LastErrorMessage().toStdString();
            EXPECT_FALSE(platform::TIniFile(programIni()).ValueExists("Program", "UtolsoMentes"));
        }
        EXPECT_FALSE(library::IsProgressVisible());
    }
}

TEST_F(BackupEngine, DeliveryByMailHandsTheArchiveToTheMailProgram)
{
    const QString bin = testsupport::NewTempFolder();
    PathScope path(bin, true);
    const QString destination = m_root + "/out/Heti mentés.ams";

    // The second argument sets how the fake program ends: 0 here for success, 3 further down for a
    // failure.
    fakeMailProgram(bin, 0);
    TKarbantartasAdatok j = job(destination, 4, true);
    ASSERT_TRUE(BackupCompanies(j)) << library::LastErrorMessage().toStdString();
    const QStringList args = recordedArgs(bin);
    // Six is the least a complete call can have: --utf8, --subject, the subject, --attach, the
    // path and the address. It also guards the indexing below.
    ASSERT_GE(args.size(), 6) << args.join(" ").toStdString();
    EXPECT_EQ(args.mid(0, 2), QStringList({"--utf8", "--subject"}));
    EXPECT_TRUE(args[2].startsWith(QStringLiteral("Szőlőskerti Borház Kft. mentése 20"))) << args[2].toStdString();
    EXPECT_FALSE(args.contains("--body")); // no text
    EXPECT_EQ(args.count("--attach"), 1);
    EXPECT_EQ(args.last(), BuiltInSettings().BackupEMail);
    // The path is the argument after the flag. Without --attach, indexOf would give -1 and entry 0
    // would be taken, which the file name check then rejects.
    const QString attachment = args[args.indexOf("--attach") + 1];
    EXPECT_EQ(QFileInfo(attachment).fileName(), "Heti mentés.ams");
    EXPECT_TRUE(attachment.startsWith(MailAttachmentFolder())) << attachment.toStdString();
    // The mail program may read it after it returned: it stays, for us alone.
    ASSERT_TRUE(QFileInfo(attachment).isFile());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masks out the owner's bits; nothing may remain of the group and other permissions.
    EXPECT_EQ(QFileInfo(attachment).permissions() & others, QFileDevice::Permissions());
    // A whole archive by the independent reader, with the company in folder 5.
    QProcess reader;
    reader.start("python3", {pythonReader(), "list", attachment});
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(reader.readAllStandardOutput()).contains(QRegularExpression("\\b3\\t5\\t.*ceg1\\.bak")));
    // Nothing was written at the file destination; the stamps are in place.
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_FALSE(stampOf(company(1)).isEmpty());
    EXPECT_TRUE(platform::TIniFile(programIni()).ValueExists("Program", "UtolsoMentes"));

    // A mail program that fails: not delivered, the company's stamp put back.
    SetUp();
    // destination still points into the first root, but the run above showed that mail delivery
    // uses its file name and writes nothing there.
    PathScope again(bin, true);
    fakeMailProgram(bin, 3);
    TKarbantartasAdatok failing = job(destination, 4, true);
    EXPECT_FALSE(BackupCompanies(failing));
    EXPECT_TRUE(library::LastErrorMessage().contains(QStringLiteral("nincs telepített levelezőprogram")))
        << library::LastErrorMessage().toStdString();
    EXPECT_EQ(stampOf(company(1)), "");
    EXPECT_FALSE(platform::TIniFile(programIni()).ValueExists("Program", "UtolsoMentes"));
}

namespace
{

// A removable disk of Capacity bytes at Disk: each prompt for the next disk
// takes the written volumes off to Shelf (unless told to show the same full
// disk once more) and answers with Answer.
class DiskDrive : public library::TMessageSink
{
public:
    DiskDrive(QString disk, QString shelf, qint64 capacity) : m_disk(disk), m_shelf(shelf), m_capacity(capacity) {}

    // The lambdas capture this, so the drive must outlive every use of the probe it returns.
    TBackupMediaProbe Probe()
    {
        TBackupMediaProbe p;
        // Any path beginning with the disk folder counts as removable; the program, data and shelf
        // folders do not.
        p.IsRemovable = [this](const QString& path) { return path.startsWith(m_disk); };
        p.FreeSpace = [this](const QString& folder) -> qint64 {
            if (!folder.startsWith(m_disk)) return platform::DiskFreeSpace(folder);
            // Free space is worked out from the files present at each call, so moving volumes to
            // the shelf frees the disk with no counter to maintain. With a capacity of 4096, a
            // volume of 4000 bytes leaves 96, and 4096 again once it is moved.
            qint64 used = 0;
            for (const QFileInfo& f : QDir(m_disk).entryInfoList(QDir::Files))
                used += f.size();
            return m_capacity - used;
        };
        return p;
    }

    int ShowMessage(const library::TMessageRequest& Request) override
    {
        const QString text = Request.PlainText();
        m_texts << text;
        // Messages other than the disk prompt are recorded and get their default answer, so they
        // do not disturb the prompt count.
        if (!text.contains(QStringLiteral("tegyen be egy üres lemezt"))) return Request.DefaultAnswer();
        // Counted before the comparisons, so prompts are numbered from 1 and a value of 0 in
        // m_refuseAt or m_sameDiskAt never matches.
        ++m_prompts;
        if (m_prompts == m_refuseAt) return 7;
        // Says yes but leaves the files where they are, so the engine finds the disk as full as
        // before.
        if (m_prompts == m_sameDiskAt) return 6;
        // QFile::rename does not overwrite, so two volumes with the same name would fail here
        // instead of one silently replacing the other.
        for (const QString& f : QDir(m_disk).entryList(QDir::Files))
            EXPECT_TRUE(QFile::rename(m_disk + "/" + f, m_shelf + "/" + f));
        return 6;
    }

    int m_refuseAt = 0;
    int m_sameDiskAt = 0;
    int m_prompts = 0;
    QStringList m_texts;

private:
    QString m_disk, m_shelf;
    qint64 m_capacity;
};

} // namespace

TEST_F(BackupEngine, RemovableMediaTakeOneVolumePerDisk)
{
    const QString disk = m_root + "/disk";
    const QString shelf = m_root + "/shelf";
    QDir().mkpath(disk);
    QDir().mkpath(shelf);
    const QString destination = disk + "/mentes.ams";
    // 4096 bytes per disk is small enough to split this company's archive into at least three
    // volumes, as checked below.
    constexpr qint64 capacity = 4 * 1024;
    DiskDrive drive(disk, shelf, capacity);
    drive.m_sameDiskAt = 1; // the first prompt is answered without changing the disk
    SetBackupMediaProbe(drive.Probe());
    // The same object answers the prompts and reports the free space, which is how a yes changes
    // what the probe sees next.
    library::TMessageSinkScope scope(&drive);
    TKarbantartasAdatok j = job(destination, 3, false);
    ASSERT_TRUE(BackupCompanies(j)) << library::LastErrorMessage().toStdString();

    // No prompt follows the last volume, so it is still on the disk and has to join the others on
    // the shelf by hand.
    for (const QString& f : QDir(disk).entryList(QDir::Files))
        ASSERT_TRUE(QFile::rename(disk + "/" + f, shelf + "/" + f));
    const QStringList volumes = QDir(shelf).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(volumes.size(), 3) << volumes.join(" ").toStdString();
    for (const QString& v : volumes)
        EXPECT_LE(QFileInfo(shelf + "/" + v).size(), capacity) << v.toStdString();
    // One prompt per further volume, plus the one repeated for the disk that
    // was still full.
    EXPECT_EQ(drive.m_prompts, volumes.size());
    QStringList prompts;
    for (const QString& t : drive.m_texts)
        if (t.contains(QStringLiteral("tegyen be"))) prompts << t;
    ASSERT_GE(prompts.size(), 2);
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("A mentés 2. részének átmásolásához tegyen be egy üres lemezt")))
        << prompts[0].toStdString();
    // The repeated prompt must say why it came back and still ask for part 2, as the part number
    // may not advance until a disk has room.
    EXPECT_TRUE(prompts[1].startsWith(QStringLiteral("A behelyezett lemezen nincs elég szabad hely.")))
        << prompts[1].toStdString();
    EXPECT_TRUE(prompts[1].contains(QStringLiteral("A mentés 2. részének"))) << prompts[1].toStdString();

    // The volumes together are the archive: the independent reader joins the
    // company backup's parts, and gbak restores what it inflated.
    const QString out = m_root + "/extracted";
    QDir().mkpath(out);
    QProcess reader;
    reader.start("python3", {pythonReader(), "extract", shelf + "/mentes.ams", out});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QProcess lister;
    lister.start("python3", {pythonReader(), "list", shelf + "/mentes.ams"});
    ASSERT_TRUE(lister.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(lister.readAllStandardOutput()).split('\n');
    int bakIndex = -1;
    // The extracted files are named by position in the listing, so the line index gives the file
    // name: ceg1.bak on the third line is 2.bin. The first match is kept.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].endsWith("\tceg1.bak") && bakIndex < 0) bakIndex = i;
    ASSERT_GE(bakIndex, 0) << lines.join('\n').toStdString();
    const QString restored = m_root + "/restored.fdb";
    QProcess gbak;
    gbak.start(FindGBakPath(QString()),
               {"-c", "-user", "SYSDBA", out + QStringLiteral("/%1.bin").arg(bakIndex), restored});
    ASSERT_TRUE(gbak.waitForFinished(120000));
    EXPECT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();
    // Compares the restored data with the template the backed-up copy was made from, closing the
    // circle from database through volumes and back.
    EXPECT_EQ(companyFingerprint(restored), s_fingerprint);
}

TEST_F(BackupEngine, RemovableMediaRefusedOrSilentEndWithoutDelivery)
{
    // Two ways to run out of disks: the user refuses the first prompt, or a silent run may not ask
    // at all. Each has its own error text.
    const struct
    {
        const char* name;
        bool silent;
        int refuseAt;
        const char* error;
    } cases[] = {
        {"No at the first prompt", false, 1, "A mentés másolása megszakadt."},
        {"silent runs ask for no disk", true, 0, "Nincs elég szabad hely"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QString disk = m_root + "/disk";
        const QString shelf = m_root + "/shelf";
        QDir().mkpath(disk);
        QDir().mkpath(shelf);
        // Declared before the message scope, so it is destroyed after it. The next case installs a
        // new probe before its own backup starts.
        DiskDrive drive(disk, shelf, 4 * 1024);
        drive.m_refuseAt = c.refuseAt;
        SetBackupMediaProbe(drive.Probe());
        library::TMessageSinkScope scope(&drive);
        TKarbantartasAdatok j = job(disk + "/mentes.ams", 3, c.silent);
        EXPECT_FALSE(BackupCompanies(j));
        EXPECT_TRUE(library::LastErrorMessage().contains(QString::fromUtf8(c.error)))
            << library::LastErrorMessage().toStdString();
        // A refusal must end the run after one prompt instead of asking again; a silent run must
        // show none.
        EXPECT_EQ(drive.m_prompts, c.silent ? 0 : 1);
        // The backup itself was made before the copying failed, yet neither the company nor the
        // program settings may record it as done.
        EXPECT_EQ(stampOf(company(1)), "");
        EXPECT_FALSE(platform::TIniFile(programIni()).ValueExists("Program", "UtolsoMentes"));
    }
}
