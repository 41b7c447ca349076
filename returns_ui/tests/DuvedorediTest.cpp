// The tax-return program's start, settings, company chooser, workspace file
// names and checks, and sheet printing, on real windows and sample company trees.
#include "library/CommonMessages.h"
#include "library/PendingUpdate.h"
#include "output/TalvexControls.h"
#include "output/TalvexReportUnit.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "returns_ui/Cegvalasztas.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/Main.h"
#include "returns_ui/PrPreview.h"
#include "returns_ui/Utalandok.h"
#include "returns_ui/tests/RunText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace returns_ui;
using returns::TDokumentum;
using returns::TDokumentumok;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace
{

// The path is joined at compile time, so TALVEX_SOURCE_DIR has to be defined as a string literal.
// The tests therefore run the script that lies in the source tree, handed to python3 as its first
// argument.
QString companyTool()
{
    return QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool");
}

// A sample company tree of the demo command.
QString demoTree(int persons = 3)
{
    // Each call builds its tree under a new temporary folder, so a test may overwrite or add
    // company files without changing what another test or table case reads.
    const QString root = testsupport::NewTempFolder() + QStringLiteral("/companies");
    const TRun r =
        runProgram(QStringLiteral("python3"), {companyTool(), QStringLiteral("demo"), root,
                                               QStringLiteral("--persons"), QString::number(persons)});
    // An EXPECT is used because the fatal ASSERT macros of GoogleTest need a function returning
    // void. After a failed run the root is still returned, and the caller's own checks then fail
    // as well.
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return root;
}

// Starts from the defaults and redirects just the three 2006 paths into the tree. Other folders,
// such as Vordan2007Path, keep their default until a test sets them.
returns::TDuvedorediINISettings settingsFor(const QString& root)
{
    returns::TDuvedorediINISettings s = DefaultSettings(QStringLiteral("1.0.0"));
    s.BerPath = root + QStringLiteral("/Ruv2006/");
    s.VordanPath = root + QStringLiteral("/Vord2006/");
    s.KelvarPath = root + QStringLiteral("/Kelv2006/");
    return s;
}

// An accounting company file: name at 0, tax number at 189, DOS 852 letters.
void writeAccountingCompany(const QString& file, const QByteArray& name852,
                            const QByteArray& tax = QByteArray())
{
    // Both texts are stored as a length byte followed by the letters: "alfa kft" puts 8 in byte 0
    // and its letters in bytes 1 to 8. Each replace swaps equal lengths, so the record stays 268
    // bytes. A name may have at most 188 bytes, or it would run into the tax length at 189.
    // Without a tax number that length stays 0.
    QByteArray record(268, '\0');
    record[0] = static_cast<char>(name852.size());
    record.replace(1, name852.size(), name852);
    record[189] = static_cast<char>(tax.size());
    record.replace(190, tax.size(), tax);
    WriteFile(file, record);
}

// Title rows are kept along with company rows, so comparing the result checks titles, grouping and
// sort order in one go.
QStringList captions(const TCompanyListing& listing)
{
    QStringList out;
    for (const TCompanyListRow& row : listing.Rows)
        out << row.Caption;
    return out;
}

// Settings, DeveloperMode and the message sink are shared by the whole process, so they are set
// again before each test. ProgramFolder is not reset here: a test that depends on it sets it
// itself or starts a TMainForm on its own folder.
class DuvedorediTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sink.ClearShown();
        library::SetMessageSink(&m_sink);
        Settings() = DefaultSettings(QStringLiteral("1.0.0"));
        DeveloperMode = false;
    }
    // The sink is a member and dies with the fixture, so the library must let go of its address
    // first.
    void TearDown() override { library::SetMessageSink(nullptr); }
    library::TScriptedMessageSink m_sink;
};

} // namespace

TEST_F(DuvedorediTest, FirstStartWritesOnlyTheVersionAndKeepsTheVersionReadBefore)
{
    const QString folder = testsupport::NewTempFolder();
    {
        // The form lives in an inner block so that it is gone before the second start on the same
        // folder.
        TMainForm form(folder);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Talvex - APEH bevallások ") + ProductVersion);
        EXPECT_FALSE(ProductVersion.isEmpty());
        const QByteArray text = ReadFile(folder + QStringLiteral("/Duvedoredi.ini"));
        // The whole file is compared, not single keys: a first start may write the section and the
        // version, but none of the default paths or options it holds in memory.
        EXPECT_EQ(text, "[PROGRAM]\r\nVERZIOSZAM=" + ProductVersion.toLatin1() + "\r\n");
        EXPECT_EQ(Settings().Verzioszam, ProductVersion);
        EXPECT_TRUE(Settings().AltalanosNyomtatasiMod);
        EXPECT_TRUE(Settings().BerPath.endsWith(QStringLiteral("/Ruv2006/")));
    }
    // A version written by the maintenance program is what the record keeps;
    // the file holds the running version afterwards. Stored "\" paths read with "/".
    WriteFile(folder + QStringLiteral("/Duvedoredi.ini"),
              platform::ToWin1250(QStringLiteral("[program]\r\nVerzioszam=0.9\r\nBERPATH=C:\\Bér\\Adat\\\r\n"
                                                 "FAJLNEVKEPZES=2\r\n")));
    // The stored section and key names are in another letter case than the program's own, so this
    // start also shows that they are matched without regard to case, both when read and when the
    // version is replaced.
    TMainForm form(folder);
    EXPECT_EQ(Settings().Verzioszam, QStringLiteral("0.9"));
    EXPECT_EQ(Settings().BerPath, QStringLiteral("C:/Bér/Adat/"));
    EXPECT_EQ(Settings().FajlnevKepzes, 2);
    platform::TIniFile ini(folder + QStringLiteral("/Duvedoredi.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("VERZIOSZAM"), QString()),
              ProductVersion);
}

TEST_F(DuvedorediTest, WriteSettingsWritesTwelveKeysAndReportsAFailure)
{
    const QString folder = testsupport::NewTempFolder();
    // The window has to be started first: its start writes the VERZIOSZAM key, which makes the
    // count below thirteen instead of twelve.
    TMainForm form(folder);
    Settings().ExportPath = QStringLiteral("/export/ő/");
    Settings().FajlnevKepzes = 1;
    ASSERT_TRUE(WriteSettings());
    platform::TStringList keys;
    platform::TIniFile ini(SettingsFileName());
    ini.ReadSection(QStringLiteral("PROGRAM"), keys);
    EXPECT_EQ(keys.Count(), 13); // the twelve and the version stamp of the start
    EXPECT_EQ(ini.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("EXPORTPATH"), QString()),
              QStringLiteral("/export/ő/"));
    // Reading the value back through the ini class would also succeed with another reversible
    // coding. Counting the raw byte F5 settles it, since UTF-8 would have stored ő as the two
    // bytes C5 91.
    EXPECT_EQ(ReadFile(SettingsFileName()).count("\xF5"), 1) << "Windows-1250 ő";
    EXPECT_EQ(ini.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("ALTALANOSNYOMTATASIMOD"), QString()),
              QStringLiteral("1"));

    // A file where the folder should be: nothing can be written there.
    WriteFile(folder + QStringLiteral("/blocked"), "x");
    // A path that leads through a plain file cannot be opened by any user, whereas a folder
    // without write permission would still let an administrator account write.
    ProgramFolder = folder + QStringLiteral("/blocked/");
    m_sink.ClearShown();
    EXPECT_FALSE(WriteSettings());
    // Exactly one message is allowed for one failed write. The check is fatal because the next
    // line takes the first element of the list.
    ASSERT_EQ(m_sink.Shown().size(), 1);
    EXPECT_EQ(m_sink.Shown().first().Request.Caption, library::CaptionError);
}

TEST_F(DuvedorediTest, MainWindowHasTheTenReturnButtons)
{
    TMainForm form(testsupport::NewTempFolder());
    // The tag of a correction button is the kind of its return plus 128: 7 becomes 135, 5 becomes
    // 133 and 1 becomes 129. KindOfTag and CorrectionOfTag, checked further down, take that sum
    // apart again, so 130 gives kind 2 and correction.
    const QList<std::pair<QString, int>> buttons = {
        {"Button0708", 7},     {"Button06082", 5},   {"Button0608", 1},     {"Button06081", 2},
        {"Button06084", 6},    {"Button0708R", 135}, {"Button06082R", 133}, {"Button0608R", 129},
        {"Button06081R", 130}, {"Button06084R", 134}};
    int found = 0;
    // The count guards against extra buttons, which the lookup by name below would not notice. A
    // new return button needs an entry in the list and a new total here.
    for (QPushButton* b : form.DuvedorediGB->findChildren<QPushButton*>()) {
        ++found;
        EXPECT_NE(b->text(), QStringLiteral("0658 havi bevallás"));
    }
    EXPECT_EQ(found, 10);
    for (const auto& [name, tag] : buttons) {
        auto* b = form.findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        EXPECT_EQ(b->property("Tag").toInt(), tag);
    }
    EXPECT_EQ(KindOfTag(130), 2);
    EXPECT_TRUE(CorrectionOfTag(130));
    EXPECT_EQ(KindOfTag(5), 5);
    EXPECT_FALSE(CorrectionOfTag(5));
    EXPECT_EQ(form.TitkosDeveloperModeAction->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    // SetUp left the mode off, so after two triggers it has to be off again.
    form.TitkosDeveloperModeAction->trigger();
    form.TitkosDeveloperModeAction->trigger();
    EXPECT_FALSE(DeveloperMode);
}

TEST_F(DuvedorediTest, F12StartsTheMaintenanceProgramWithThreeArguments)
{
    const QString folder = testsupport::NewTempFolder();
    // The folder holds no maintenance program yet, so the hand-over has to fail with a single
    // message and leave this window in charge. The message names Ostrel.exe although the file
    // started further down is called plain Ostrel.
    TMainForm missing(folder);
    missing.FrissitAction->trigger();
    EXPECT_FALSE(missing.HandedOver());
    ASSERT_EQ(m_sink.Shown().size(), 1);
    EXPECT_TRUE(m_sink.ShownTexts().first().contains(QStringLiteral("(Ostrel.exe)")));

    const QString out = folder + QStringLiteral("/args.txt");
    WriteFile(folder + QStringLiteral("/Ostrel"),
              QStringLiteral(
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                  .arg(out)
                  .toUtf8(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TMainForm form(folder);
    // Shown first, so that the later check for an invisible window proves that the hand-over
    // closed it.
    form.show();
    form.FrissitAction->trigger();
    EXPECT_TRUE(form.HandedOver());
    EXPECT_FALSE(form.isVisible());
    QElapsedTimer t;
    t.start();
    // The script runs as a separate process and may finish later than the trigger returns. The
    // loop polls every 20 ms and gives up after 20 seconds, after which the comparison of the
    // arguments fails instead of the test hanging.
    while (!QFileInfo::exists(out) && t.elapsed() < 20000)
        QTest::qWait(20);
    const QStringList args = QString::fromUtf8(ReadFile(out)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(args, (QStringList{QStringLiteral("P10"), QStringLiteral("3"),
                                 QCoreApplication::applicationFilePath()}));
    // The hand-over ended the application while no event loop ran: every
    // later loop (a modal dialog of another test) would end at once. A run
    // of the application's own loop clears that.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(DuvedorediTest, CompanyListingOfTheDemoTree)
{
    const QString root = demoTree();
    DeveloperMode = true;
    // The trace read at the end is Duvedoredi.log in this folder. A new folder, set before the
    // listing, keeps lines from other listings out of it.
    ProgramFolder = testsupport::NewTempFolder() + QLatin1Char('/');
    const TCompanyListing listing = ListCompanySources(1, settingsFor(root));
    DeveloperMode = false;
    // Each program's companies follow two title rows with the same caption. Rows and Companies
    // therefore have different indexes: company 0 is row 2, and company 2 is row 8.
    EXPECT_EQ(captions(listing), (QStringList{"Rov2006 cégek", "Rov2006 cégek", "Kovács és Társa Kft.",
                                              "Vordan2006 cégek", "Vordan2006 cégek", "Alfa Kft",
                                              "Kelvar2006 cégek", "Kelvar2006 cégek", "béta kft"}));
    ASSERT_EQ(listing.Companies.size(), 3u);
    const TCegRecord& kovacs = listing.Companies[0];
    EXPECT_EQ(kovacs.TaxNumber, QStringLiteral("12345676241"));
    // The record keeps the eleven digits as stored, while the row groups them 8-1-2: 12345676241
    // is shown as 12345676-2-41. A company without a tax number gets an empty text, not bare
    // hyphens, as row 8 shows.
    EXPECT_EQ(listing.Rows[2].TaxNumber, QStringLiteral("12345676-2-41"));
    EXPECT_EQ(listing.Rows[2].FolderName, QStringLiteral("Dat0001"));
    EXPECT_TRUE(kovacs.Flag);
    EXPECT_EQ(kovacs.SourceProgram, 1);
    EXPECT_EQ(kovacs.Folder, root + QStringLiteral("/Ruv2006/Dat0001/"));
    const TCegRecord& beta = listing.Companies[2];
    // Kelvar companies lie one level deeper, in a data folder below the program's own folder.
    // Folder and ProgramFolder therefore differ by more than the DatNNNN part, whose digits give
    // the Number 3.
    EXPECT_EQ(beta.Folder, root + QStringLiteral("/Kelv2006/KelvarAdat/Dat0003/"));
    EXPECT_EQ(beta.ProgramFolder, root + QStringLiteral("/Kelv2006/"));
    EXPECT_EQ(beta.Number, 3);
    EXPECT_FALSE(beta.Flag);
    EXPECT_TRUE(listing.Rows[8].TaxNumber.isEmpty());
    // The trace of the listing, one line per step.
    const QString log = platform::FromWin1250(ReadFile(ProgramFolder + QStringLiteral("Duvedoredi.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("\tCégek listázása: kelvar datok.ini")));
    EXPECT_TRUE(log.contains(QStringLiteral("\tCégek listázása: sorrendezés")));
    EXPECT_TRUE(log.contains(QStringLiteral("\tCégek listázása: Kelvar2006 cégek (") + root +
                             QStringLiteral("/Kelv2006/KelvarAdat/Dat*.*)")));
}

TEST_F(DuvedorediTest, CompanyListingEdgeCases)
{
    struct Case
    {
        const char* name;
        // Runs on a fresh demo tree and its settings before the listing, and may change both. A
        // path to a folder that does not exist, or an empty path, takes that program out of the
        // list together with its titles.
        std::function<void(const QString& root, returns::TDuvedorediINISettings& s)> prepare;
        int kind;
        QStringList expected;
    };
    // Byte 82 is é in DOS code page 852. A hex escape swallows every hex digit after it, so the
    // letter that follows one in these names must not be 0-9 or a-f.
    const QByteArray beta852 = QByteArray("b\x82ta kft");
    const std::vector<Case> cases = {
        {"only Kelvar companies: their titles come first",
         [](const QString& root, returns::TDuvedorediINISettings& s) {
             s.BerPath = root + "/none/";
             s.VordanPath = QString();
         },
         1,
         {"Kelvar2006 cégek", "Kelvar2006 cégek", "béta kft"}},
        {"equal upper-case captions keep the order found",
         [&](const QString& root, returns::TDuvedorediINISettings& s) {
             s.BerPath = root + "/none/";
             s.KelvarPath = root + "/none/";
             writeAccountingCompany(root + "/Vord2006/Dat0001/06ceg.dat", beta852);
             // Both names become ALFA KFT in upper case, so just a stable sort keeps the demo's
             // Alfa Kft ahead of this one. The béta kft of Dat0001 still moves to the end.
             writeAccountingCompany(root + "/Vord2006/Dat0003/06ceg.dat", "alfa kft");
         },
         1,
         {"Vordan2006 cégek", "Vordan2006 cégek", "Alfa Kft", "alfa kft", "béta kft"}},
        {"folders and files found in any case, Windows-1250 order puts Ő before Ö",
         [&](const QString& root, returns::TDuvedorediINISettings& s) {
             s.BerPath = root + "/none/";
             s.KelvarPath = root + "/none/";
             writeAccountingCompany(root + "/Vord2006/DAT0009/06CEG.DAT", "\x99rs Kft"); // Örs
             writeAccountingCompany(root + "/Vord2006/dat0010/06Ceg.dat", "\x8Ars Kft"); // Őrs
             // The name contains "dat" but does not begin with it, so the folder must not match
             // Dat*.*. In the two folders above, Örs is numbered before Őrs. The sort has to turn
             // them round, as Ő is D5 and Ö is D6 in Windows-1250.
             writeAccountingCompany(root + "/Vord2006/Adat0011/06ceg.dat", "Not listed");
         },
         1,
         {"Vordan2006 cégek", "Vordan2006 cégek", "Alfa Kft", "Őrs Kft", "Örs Kft"}},
        {"a datok.ini naming a missing folder is passed over",
         [](const QString& root, returns::TDuvedorediINISettings& s) {
             s.BerPath = root + "/none/";
             s.VordanPath = QString();
             // Replaces the demo's datok.ini, which leads to the Kelvar data folder. With the
             // other two programs switched off the result is an empty list, without titles and
             // without an exception.
             WriteFile(root + "/Kelv2006/datok.ini", "Nincs\\\r\n");
         },
         1,
         {}},
        {"a 0708 return reads the 2007 folders",
         [&](const QString& root, returns::TDuvedorediINISettings& s) {
             // The path is given without its closing slash and must still work. The 2006 paths
             // remain set, yet none of their companies may appear for kind 7.
             s.Vordan2007Path = root + "/Vord2007";
             writeAccountingCompany(root + "/Vord2007/Dat0001/07ceg.dat", "Hetes Kft", "11111111111");
         },
         7,
         {"Vordan2007 cégek", "Vordan2007 cégek", "Hetes Kft"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is built again for each case because the prepare functions overwrite files in
        // it.
        const QString root = demoTree(1);
        returns::TDuvedorediINISettings s = settingsFor(root);
        c.prepare(root, s);
        EXPECT_EQ(captions(ListCompanySources(c.kind, s)), c.expected);
    }
}

TEST_F(DuvedorediTest, AShortCompanyFileStopsTheListingWithTheScanError)
{
    const QString root = demoTree(1);
    // 200 bytes are 68 short of the 268-byte record that writeAccountingCompany produces, so the
    // read of this company fails.
    WriteFile(root + QStringLiteral("/Vord2006/Dat0002/06ceg.dat"), QByteArray(200, 'x'));
    // The user sees a message and the caller also gets the exception, so a caller need not show
    // the error again. No partial list is returned.
    EXPECT_THROW(ListCompanySources(1, settingsFor(root)), platform::Exception);
    ASSERT_EQ(m_sink.Shown().size(), 1);
    EXPECT_EQ(m_sink.Shown().first().Request.Caption, library::CaptionError);
    EXPECT_TRUE(m_sink.ShownTexts().first().startsWith(
        QStringLiteral("Ismeretlen hiba történt a cégek beolvasása során: ")));
    EXPECT_TRUE(m_sink.ShownTexts().first().endsWith(QStringLiteral("Útvonal: 06ceg.dat")));
}

TEST_F(DuvedorediTest, ChooserWindowCaptionsRowsAndSelection)
{
    const QString root = demoTree();
    // The window is given no settings of its own, so the sample paths go into the shared record
    // before it lists.
    Settings() = settingsFor(root);
    struct Case
    {
        quint8 kind;
        bool correction;
        QString caption, uj, korabbi;
    };
    const Case cases[] = {
        {1, false, "Cég kiválasztása (3 db. cég)  -  0608 bevallás", "Új bevallás [F3]",
         "Korábbi bevallások [F4]"},
        {2, true, "Cég kiválasztása (3 db. cég)  -  06081K helyesbítés", "Új helyesbítés [F3]",
         "Korábbi helyesbítés [F4]"},
        {1, true, "Cég kiválasztása (3 db. cég)  -  0608 helyesbítés / önellenőrzés",
         "Új helyesb./önellenőrz. [F3]", "Korábbi helyesb./önell. [F4]"},
    };
    for (const Case& c : cases) {
        TCegvalasztasForm form;
        form.Prepare(c.kind, c.correction);
        EXPECT_EQ(form.ListCompanies(), 3);
        EXPECT_EQ(form.Caption(), c.caption);
        EXPECT_EQ(form.UjButton->text(), c.uj);
        EXPECT_EQ(form.KorabbiButton->text(), c.korabbi);
        EXPECT_EQ(form.KorabbibolAction->isEnabled(), c.correction);
        // Rows 0 and 1 are titles, so the first company, row 2, is preselected. Row 3 is the
        // Vordan title, and the attempt to select it further down has to leave the selection at 2.
        EXPECT_EQ(form.CegekLV->ItemIndex(), 2);
        EXPECT_FALSE(form.CegekLV->ItemEnabled(0));
        // A title row can never become the selected one.
        form.CegekLV->SetItemIndex(3);
        EXPECT_EQ(form.CegekLV->ItemIndex(), 2);
    }
}

TEST_F(DuvedorediTest, ReturnFileNames)
{
    TCegRecord company;
    company.Name = QStringLiteral("Kovács és Társa Kft.");
    company.TaxNumber = QStringLiteral("12345676241");
    TDokumentumok docs;
    // Serial -1 stands for a return that is not a correction. Setting it to 2 later adds _onrev to
    // the export name and changes the pattern of the stored name.
    docs.SetCorrectionSerial(-1);
    docs.Main()->SetPeriodFrom(platform::EncodeDate(2006, 3, 1));
    // The name loses its accents, spaces and full stop: "Kovács és Társa Kft." becomes
    // KovacsesTarsaKft. The last argument picks the company part: 0 the name, 1 the tax number, 2
    // both.
    EXPECT_EQ(ExportFileName(1, docs, company, QString(), 0), QStringLiteral("0608_03_KovacsesTarsaKft.xml"));
    EXPECT_EQ(PdfFileNameOf(ExportFileName(1, docs, company, QString(), 0)),
              QStringLiteral("0608_03_KovacsesTarsaKft.pdf"));
    EXPECT_EQ(PdfFileNameOf(ExportFileName(1, docs, company, QStringLiteral("M"), 0)),
              QStringLiteral("0608M_03_KovacsesTarsaKft.pdf"));
    EXPECT_EQ(ExportFileName(1, docs, company, QString(), 1), QStringLiteral("0608_03_12345676241.xml"));
    EXPECT_EQ(ExportFileName(1, docs, company, QString(), 2),
              QStringLiteral("0608_03_12345676241_KovacsesTarsaKft.xml"));
    EXPECT_EQ(StoredReturnFileName(1, docs), QStringLiteral("060803.xml"));
    docs.SetCorrectionSerial(2);
    EXPECT_EQ(ExportFileName(1, docs, company, QString(), 2),
              QStringLiteral("0608_03_12345676241_KovacsesTarsaKft_onrev.xml"));
    // An original return is stored under its form number and month, 0608 and 03. A correction is
    // stored as 08, month 03 and serial 02, so several corrections of one month can lie side by
    // side.
    EXPECT_EQ(StoredReturnFileName(1, docs), QStringLiteral("080302.xml"));
    const struct
    {
        int kind, serial;
        platform::TDateTime from;
        const char* name;
    } stored[] = {
        {7, -1, platform::EncodeDate(2007, 11, 5), "070811.xml"},
        {7, -1, platform::EncodeDate(2006, 12, 1), "070801.xml"}, // before the kind's year: month 1
        {6, 1, platform::EncodeDate(2006, 12, 31), "0841201.xml"},
        {2, 12, 0, "081K0112.xml"},
    };
    // For a correction of kind 6, 084, month 12 and serial 01 give 0841201. For kind 2 the date 0
    // counts as earlier than the kind's year, so 081K is followed by month 01 and then serial 12.
    for (const auto& c : stored)
        EXPECT_EQ(BuildStoredFileName(c.kind, c.serial, c.from), QString::fromUtf8(c.name));
}

TEST_F(DuvedorediTest, CorrectionChecksBeforeTheExport)
{
    struct Case
    {
        int kind;
        QStringList sheet;
        int ticked;
        QString warning;
        QString countField, count;
    };
    const QString both = QStringLiteral("Az \"A\" bevalláson be kell jelölnie a \"Helyesbítés\" és/vagy az "
                                        "\"Önellenőrzés\" jelölőnégyzetet!");
    // For kind 1, C030A is the "Helyesbítés" box and C032A the "Önellenőrzés" box. Ticked persons
    // need the first box, and the first box needs at least one person. An empty warning means that
    // the export may go on. The other kinds keep box and count in other fields: C032A and C037A
    // for kind 7, E030A and E035A for kind 6.
    const std::vector<Case> cases = {
        {1, {}, 1, both, {}, {}},
        {1, {"0A0001C030A=H"}, 0, "Helyesbítéshez legalább egy dolgozót ki kell jelölnie!", {}, {}},
        {1,
         {"0A0001C032A=H"},
         2,
         "Be kell jelölnie a \"Helyesbítés\" jelölőnégyzetet az \"A\" bevalláson!",
         {},
         {}},
        {1, {"0A0001C030A=H"}, 3, {}, "0A0001C034A", "3"},
        {1, {"0A0001C032A=H", "0A0001C034A=9"}, 0, {}, "0A0001C034A", {}},
        {7, {"0A0001C032A=X"}, 2, {}, "0A0001C037A", "2"},
        {2,
         {"0A0001C032A=H"},
         1,
         "Az \"A\" bevalláson be kell jelölnie a \"Helyesbítés\" jelölőnégyzetet!",
         {},
         {}},
        {6, {"0A0001E030A=H"}, 1, {}, "0A0001E035A", "1"},
    };
    for (const Case& c : cases) {
        TDokumentum main;
        main.Add(platform::TStringList(c.sheet));
        EXPECT_EQ(CheckCorrectionExport(c.kind, main, c.ticked), c.warning)
            << c.kind << " " << c.sheet.join(',').toStdString();
        // A check that passes also writes the number of ticked persons into the main sheet. With
        // nobody ticked it has to clear an old value, so the 9 of the fifth case ends up empty.
        if (!c.countField.isEmpty()) {
            EXPECT_EQ(main.Items(0)->Values(c.countField), c.count);
        }
    }
}

TEST_F(DuvedorediTest, WrongTaxIdentifiersAreListedByKind)
{
    TDokumentumok docs;
    // The tenth digit of a Hungarian tax identifier is the sum of the first nine, each times its
    // position, modulo 11. 8000000008 gives 8 and is right. 8123456789 gives 248, which leaves 6
    // and not 9, so it is wrong.
    docs.Main()->Add(platform::TStringList(QStringList{"@0A0001C561A=8123456789", "0A0001C004A=8000000008"}));
    docs.Main()->SetName(QStringLiteral("Fő Kft"));
    auto person = [&docs](const QString& name, const QString& line) {
        TDokumentum d;
        d.SetName(name);
        d.Add(platform::TStringList(QStringList{line}));
        docs.Add(d);
    };
    person(QStringLiteral("Jó Péter"), QStringLiteral("0A0001C003A=8000000008"));
    // The leading space is dropped and the first ten digits count, so the list shows 8123456789.
    // The empty field of the next person is not reported at all.
    person(QStringLiteral("Rossz Pál"), QStringLiteral("0A0001C003A= 81234567891234"));
    person(QStringLiteral("Üres Ede"), QStringLiteral("0A0001C003A="));
    // 06081K reads the person field C003A and the main sheet's kept "@0A0001C561A".
    EXPECT_EQ(WrongTaxIdentifierLines(2, docs), (QStringList{"Rossz Pál (Adóazonosító: 8123456789)", "-",
                                                             "Fő Kft (Adóazonosító: 8123456789)"}));
    // The "-" parts persons from the main sheet and is there even when neither side has an error.
    // Kind 3 returns no lines at all, not even the "-".
    EXPECT_EQ(WrongTaxIdentifierLines(1, docs), QStringList{"-"});
    EXPECT_TRUE(WrongTaxIdentifierLines(3, docs).isEmpty());

    platform::FixedClock clock(QDateTime(QDate(2007, 3, 14), QTime(9, 5, 31)));
    output::TTalvexStringPageList pages;
    BuildTaxIdentifierReport(2, docs, WrongTaxIdentifierLines(2, docs), pages);
    ASSERT_EQ(pages.Count(), 1);
    const QStringList page = pages.Pages(0)->Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(page.contains(QStringLiteral("mtext=40;220;1600;left;[06081KM]")));
    EXPECT_TRUE(page.contains(QStringLiteral("mtext=40;260;1600;left;Rossz Pál (Adóazonosító: 8123456789)")));
    EXPECT_TRUE(page.contains(QStringLiteral("mtext=40;340;1600;left;[06081KA]")));
    EXPECT_TRUE(page.contains(QStringLiteral("mtext=40;420;1600;left;Fő Kft (Adóazonosító: 8123456789)")));
    EXPECT_TRUE(page.contains(QStringLiteral("text=40;2890;left;Készült: 2007. 03. 14. 09:05:31")));
    EXPECT_TRUE(page.contains(QStringLiteral("text=2060;2890;right;1. oldal")));

    // The field's name in any case; its first line counts.
    TDokumentum twice;
    // The wrong first line is reported although the second holds a valid number. Were the last
    // line used, this person would be missing from the list.
    twice.SetName(QStringLiteral("Kis Ádám"));
    twice.Add(platform::TStringList(QStringList{"0a0001c003a=8000000009 ", "0A0001C003A=8000000008"}));
    docs.Add(twice);
    EXPECT_EQ(WrongTaxIdentifierLines(2, docs).at(1), QStringLiteral("Kis Ádám (Adóazonosító: 8000000009)"));
}

TEST_F(DuvedorediTest, BuildPagesGoldenLinesAndPageBreak)
{
    platform::FixedClock clock(QDateTime(QDate(2007, 3, 14), QTime(9, 5, 31)));
    Settings().Verzioszam = QStringLiteral("2.1");
    library::SetProgramVersion(QStringLiteral("1.0.0.7"));
    TDokumentum doc;
    doc.Add(platform::TStringList());
    doc.Add(platform::TStringList(QStringList{"<*>\tCím\ta\tb", "\t1. sor\t100\t200", "<#>\tHavi\t1\t2"}));
    TPrPreview p(doc);
    p.BuildPages(*p.Docs().Items(0));
    ASSERT_EQ(p.Report().Pages().Count(), 1);
    // The order of the lines counts too. The last value ends at x 2060 and the one before it 190
    // further left, at 1870. The caption gets the rest: 2020 less 190 per value, so 1640 for two
    // values and 1830 for one. A <#> row puts its values 60 below its caption instead, from x 130
    // in steps of 160.
    const QStringList expected = {
        "SetFontName=Times New Roman",
        "SetFontSize=11",
        "Text=40;2820;Left;" + PrintCreditLine(),
        "Text=40;2870;Left;Készült: 2007. 03. 14. 09:05:31",
        "Text=2060;2870;Right;1. oldal",
        "SetFontStyle=Bold",
        "Text=2060;115;Right;b",
        "Text=1870;115;Right;a",
        "MText=40;115;1640;Left;Cím",
        "SetFontSize=11",
        "SetFontStyle=Normal",
        "Text=2060;165;Right;200",
        "Text=1870;165;Right;100",
        "MText=40;165;1640;Left;1. sor",
        "Line=40;160;2060;160;1",
        "MText=40;215;2000;Left;Havi",
        "Text=130;275;Right;1",
        "Text=290;275;Right;2",
        "Line=40;210;2060;210;1",
    };
    EXPECT_EQ(p.Report().Pages().Pages(0)->Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
              expected);
    EXPECT_TRUE(PrintCreditLine().contains(QStringLiteral("v2.1 (v1.0.0.7)")));

    // 60 rows: the page ends after the row at y 2700, the next page goes on at 100.
    QStringList rows;
    // Plain rows begin at y 100 and are 50 apart, so row 53 stands at 100 + 52 * 50 = 2700 and is
    // the last on its page. The other seven go to page two.
    for (int i = 1; i <= 60; ++i)
        rows << QStringLiteral("\tsor %1\t%1").arg(i);
    TDokumentum longDoc;
    longDoc.Add(platform::TStringList());
    longDoc.Add(platform::TStringList(rows));
    TPrPreview q(longDoc);
    q.BuildPages(*q.Docs().Items(0));
    ASSERT_EQ(q.Report().Pages().Count(), 2);
    const QString first = q.Report().Pages().Pages(0)->Text();
    EXPECT_TRUE(first.contains(QStringLiteral("MText=40;2700;1830;Left;sor 53\r\n")));
    EXPECT_FALSE(first.contains(QStringLiteral("sor 54")));
    EXPECT_TRUE(
        q.Report().Pages().Pages(1)->Text().contains(QStringLiteral("MText=40;100;1830;Left;sor 54\r\n")));
    EXPECT_TRUE(
        q.Report().Pages().Pages(1)->Text().contains(QStringLiteral("Text=2060;2870;Right;2. oldal")));
}
