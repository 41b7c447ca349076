// The return workspace around the conversion: the payroll data's version, the
// yearly figures of a return read back, the main sheet brought up to date
// before an output, the ABEV version warning after an export, and the version
// hot key of the main window.
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/FormattedLabelUnit.h"
#include "library/MessageUnit.h"
#include "output/VerzioszamFormUnit.h"
#include "output/preview/ModalRunner.h"
#include "platform/BinaryIO.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/convert/k0608/Form_A0608.h"
#include "returns/convert/k06084/Form_A06084.h"
#include "returns_ui/Cegvalasztas.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/Main.h"
#include "returns_ui/tests/RunText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace returns_ui;
using testsupport::WriteFile;

namespace
{

// A yearly table of the payroll program: records of twelve little-endian
// 32-bit month values; cells not given are 0.
struct TCell
{
    // Row counts from 0 but Month from 1, so {2, 12, -5} is December of the third record.
    int Row, Month, Value;
};
QByteArray yearlyTable(int rows, std::initializer_list<TCell> cells)
{
    // One record is 12 * 4 = 48 bytes. The cell {2, 12, -5} lands at 2 * 48 + 11 * 4 = 140, the
    // last four bytes of a three-row table of 144. Row has to stay below rows and Month within 1
    // to 12, or the write leaves the buffer. A negative value keeps its two's complement bits
    // through the cast to quint32.
    QByteArray data(rows * 48, '\0');
    for (const TCell& c : cells)
        platform::putLE(data.data() + c.Row * 48 + (c.Month - 1) * 4, static_cast<quint32>(c.Value), 4);
    return data;
}

// Fixture that gives each case its own work folder, settings, registry and program files folder,
// and a sink that records messages and answers questions in place of message boxes. The demo
// company is made by an outside tool, so the tests start from export files on disk.
class WorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sink.ClearShown();
        library::SetMessageSink(&m_sink);
        // Settings() and ProgramFolder are shared by the process; both are set afresh so that
        // nothing an earlier case stored is carried over.
        Settings() = DefaultSettings(QStringLiteral("1.0.0"));
        m_work = testsupport::NewTempFolder();
        // The export remembers its folder in the settings file beside the program.
        ProgramFolder = m_work + QStringLiteral("/program/");
        QDir().mkpath(ProgramFolder);
        m_oldProgramFiles = qgetenv("TALVEX_PROGRAM_FILES");
        m_oldRegistry = qgetenv("TALVEX_REGISTRY_ROOT");
        // ABEV is looked for in a program files folder of this case only.
        QDir().mkpath(m_work + QStringLiteral("/registry"));
        QDir().mkpath(m_work + QStringLiteral("/pf"));
        qputenv("TALVEX_PROGRAM_FILES", QFile::encodeName(m_work + QStringLiteral("/pf")));
        qputenv("TALVEX_REGISTRY_ROOT", QFile::encodeName(m_work + QStringLiteral("/registry")));
    }
    void TearDown() override
    {
        // The sink is a member of the fixture and dies with it, so the global pointer has to be
        // withdrawn first.
        library::SetMessageSink(nullptr);
        qputenv("TALVEX_PROGRAM_FILES", m_oldProgramFiles);
        qputenv("TALVEX_REGISTRY_ROOT", m_oldRegistry);
        output::SetABevVersionHook({});
        output::SetVersionProgramKind(0);
    }

    // The demo company of the payroll program: 0608, March, three persons;
    // another kind's demo has that form's export files under Ruv2006.
    TCegRecord demoCompany(int kind = 1)
    {
        // The kind is part of the folder name, so demos of two kinds can exist side by side in one
        // case.
        const QString root = m_work + QStringLiteral("/companies%1").arg(kind);
        QStringList args = {QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool"),
                            QStringLiteral("demo"), root};
        if (kind != 1) args << QStringLiteral("--kind") << QString::number(kind);
        const TRun r = runProgram(QStringLiteral("python3"), args);
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        // A copy is pointed at the demo folders; the shared Settings() stay as SetUp left them.
        returns::TDuvedorediINISettings s = Settings();
        s.BerPath = root + QStringLiteral("/Ruv2006/");
        s.VordanPath = root + QStringLiteral("/Vord2006/");
        s.KelvarPath = root + QStringLiteral("/Kelv2006/");
        const TCompanyListing listing = ListCompanySources(kind, s);
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // record. The failure is noted and an empty record handed back instead of indexing an
        // empty list.
        EXPECT_FALSE(listing.Companies.empty());
        return listing.Companies.empty() ? TCegRecord() : listing.Companies[0];
    }

    // ABEV in its default folder; a null text leaves that file out.
    void installABev(const QByteArray& verzio, const QByteArray& ini)
    {
        const QString folder = m_work + QStringLiteral("/pf/ABev 2006");
        // The folder is emptied first, or an ABev.ini from the case before would survive one that
        // passes a null text for it.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (!verzio.isNull()) WriteFile(folder + QStringLiteral("/Verzio.txt"), verzio);
        if (!ini.isNull()) WriteFile(folder + QStringLiteral("/ABev.ini"), ini);
    }

    // Each message becomes caption, tab, text, in the order shown, so one list comparison checks
    // wording, number and order together.
    QStringList shown() const
    {
        QStringList out;
        for (const auto& m : m_sink.Shown())
            out << m.Request.Caption + QLatin1Char('\t') + m.Request.PlainText();
        return out;
    }

    library::TScriptedMessageSink m_sink;
    QString m_work;
    QByteArray m_oldProgramFiles;
    QByteArray m_oldRegistry;
};

QString mainValue(TEmbervalasztasForm& form, const QString& code)
{
    // An empty string stands for a missing main document or first sheet, so a comparison with an
    // expected figure fails instead of the test crashing.
    const returns::TDokumentum* main = form.Docs().Main();
    return main && main->Items(0) ? main->Items(0)->Values(code) : QString();
}

} // namespace

TEST_F(WorkspaceTest, DataOfAnOlderPayrollProgramIsRefused)
{
    const TCegRecord company = demoCompany();
    const QString versionFile = company.Folder + QStringLiteral("07BVER.DAT");
    const QString stored = company.Folder + QStringLiteral("060803.xml");
    struct Case
    {
        const char* File; // nullptr: no file
        int Result;
    };
    // -2 is the refusal, 3 a successful load. The limit is 15.12: 9.99 is refused although it
    // would sort above it as text, the space and line end around it do not matter, and a suffix as
    // in 15.12b is accepted. No version file counts as new enough.
    const Case cases[] = {{"15.11", -2},     {" 9.99\r\n", -2}, {"15.12", 3},
                          {"15.12b\r\n", 3}, {"16.01", 3},      {nullptr, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File ? c.File : "no file");
        // Both files go before each load, so the version comes from this case alone and a stored
        // return found afterwards was written by this load.
        QFile::remove(versionFile);
        QFile::remove(stored);
        if (c.File) WriteFile(versionFile, c.File);
        m_sink.ClearShown();
        TEmbervalasztasForm form;
        EXPECT_EQ(form.LoadReturn(1, company, QString(), -1, QString()), c.Result);
        if (c.Result < 0) {
            EXPECT_EQ(shown(), QStringList{QStringLiteral(
                                   "Figyelmeztetés\tA kiválasztott cég bevallás adatai nem a legfrissebb "
                                   "Bér/Vordan verzióval készültek! (Kovács és Társa Kft., 12345676241).\n"
                                   "Frissítse a Bér/Vordan programot, majd ismételje meg a bevallás "
                                   "készítés lépéseit.")});
            // Nothing was converted or stored.
            EXPECT_EQ(form.Docs().Count(), 0);
            EXPECT_FALSE(QFileInfo::exists(stored));
        } else {
            EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(QFileInfo::exists(stored));
        }
    }
}

TEST_F(WorkspaceTest, AReturnReadBackGetsTheYearlyFiguresOfItsFolder)
{
    const TCegRecord company = demoCompany();
    {
        TEmbervalasztasForm first;
        // This load is there for its side effect: it stores 060803.xml in the company folder,
        // which is copied below. The block ends the form before the file is reused.
        ASSERT_EQ(first.LoadReturn(1, company, QString(), -1, QString()), 3);
    }
    // The same return kept in another folder, whose payroll tables differ.
    const QString other = m_work + QStringLiteral("/earlier/");
    QDir().mkpath(other);
    ASSERT_TRUE(
        QFile::copy(company.Folder + QStringLiteral("060803.xml"), other + QStringLiteral("060803.xml")));
    WriteFile(other + QStringLiteral("BERKOT06.dat"), yearlyTable(3, {{0, 1, 4711}, {2, 12, -5}}));
    WriteFile(other + QStringLiteral("K0608AE.dat"), yearlyTable(53, {{15, 3, 999}}));
    // The company folder's own current-month table, read for a correction.
    WriteFile(company.Folder + QStringLiteral("K0608AE.dat"), yearlyTable(53, {{15, 3, 888}}));

    const QString d16 = QStringLiteral("0B0001D0016CA");
    {
        TEmbervalasztasForm form;
        // The third argument names the stored return to open. Below, it is empty and the last
        // argument names the return a correction starts from.
        ASSERT_EQ(form.LoadReturn(1, company, other + QStringLiteral("060803.xml"), -1, QString()), 3);
        const auto& berkot = form.Docs().BerkotRows();
        ASSERT_EQ(berkot.size(), 59u); // three records, padded
        EXPECT_EQ(berkot[0][0], 4711);
        EXPECT_EQ(berkot[2][11], -5);
        EXPECT_EQ(form.Docs().Months()->Count(), 2); // January and February
        // A stored return keeps its own current-month figures.
        EXPECT_NE(mainValue(form, d16), QStringLiteral("999"));
        EXPECT_NE(mainValue(form, d16), QStringLiteral("888"));
    }
    {
        // A correction started from that return takes the company folder's
        // tables and this month's figures, as a fresh conversion does.
        TEmbervalasztasForm form;
        ASSERT_EQ(form.LoadReturn(1, company, QString(), 0, other + QStringLiteral("060803.xml")), 3);
        EXPECT_EQ(form.Docs().CorrectionSerial(), 1);
        EXPECT_EQ(form.Docs().BerkotRows().size(), 59u);
        // 4711 here would mean the table beside the earlier return had been used.
        EXPECT_EQ(form.Docs().BerkotRows()[0][0], 0);
        EXPECT_EQ(mainValue(form, d16), QStringLiteral("888"));
        EXPECT_EQ(form.Docs().Months()->Count(), 2);
    }
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('\n')).toStdString();
}

TEST_F(WorkspaceTest, OutputsRecomputeTheTaxRowsOfTheMainSheet)
{
    const TCegRecord company = demoCompany();
    TEmbervalasztasForm form;
    ASSERT_EQ(form.LoadReturn(1, company, QString(), -1, QString()), 3);
    // Amounts entered on the persons' sheets, and tax rows spoilt with the
    // calculation list gone, as the sheet editors leave them.
    auto personSet = [&form](int person, const char* code, const char* value) {
        form.Docs().Items(person)->Items(0)->SetValues(QLatin1String(code), QLatin1String(value));
    };
    // Two persons' amounts of one row have to add up, 1500 + 1100 = 2600, while 1000 + 499 = 1499
    // is just short of rounding up to 2 thousand.
    personSet(0, "0C0001D0102AA", "1500");
    personSet(1, "0C0001D0102AA", "1100");
    personSet(0, "0E0001C0144CA", "1000");
    personSet(2, "0F0001C0179CA", "499");
    // These references are used again after PrepareReturn, so it has to update the documents in
    // place and not replace them.
    returns::TDokumentum& main = *form.Docs().Main();
    platform::TStringList& sheet = *main.Items(0);
    // Each target gets 7, a figure that none of the expected results below equals, so a row left
    // alone would stand out; 0B0001C0004CA must come back as 0.
    for (const auto& row : returns::Form_A0608::TaxRows)
        sheet.SetValues(QLatin1String(row.Target), QStringLiteral("7"));
    // With the list emptied, an ExtraCount of 1 below shows that PrepareReturn rebuilt it.
    main.ClearExtra();

    const QString stored = company.Folder + QStringLiteral("060803.xml");
    // Loading already stored this file; removing it makes its reappearance the work of
    // PrepareReturn.
    QFile::remove(stored);
    form.PrepareReturn();
    EXPECT_EQ(mainValue(form, QStringLiteral("0C0001C0033AA")), QStringLiteral("2600"));
    EXPECT_EQ(mainValue(form, QStringLiteral("0B0001C0001CA")), QStringLiteral("3")); // thousands, rounded
    EXPECT_EQ(mainValue(form, QStringLiteral("0B0001C0002CA")), QStringLiteral("1"));
    EXPECT_EQ(mainValue(form, QStringLiteral("0B0001C0004CA")), QStringLiteral("0"));
    ASSERT_EQ(main.ExtraCount(), 1); // the calculation list with the exact amounts
    EXPECT_EQ(main.ExtraItems(0)->Values(QStringLiteral("0B0001C0001CA")), QStringLiteral("2600"));
    EXPECT_EQ(main.ExtraItems(0)->Values(QStringLiteral("0B0001C0002CA")), QStringLiteral("1499"));
    // Brought up to date, the return is stored as it now stands.
    ASSERT_TRUE(QFileInfo::exists(stored));
    returns::TDokumentumok back;
    TCegRecord readCompany = company;
    ASSERT_TRUE(LoadReturnFile(stored, back, readCompany, true));
    EXPECT_EQ(back.Main()->Items(0)->Values(QStringLiteral("0B0001C0001CA")), QStringLiteral("3"));
}

TEST_F(WorkspaceTest, AnOlderABevIsWarnedAboutAfterTheExport)
{
    const TCegRecord company = demoCompany();
    TEmbervalasztasForm form;
    ASSERT_EQ(form.LoadReturn(1, company, QString(), -1, QString()), 3);
    const QString file = m_work + QStringLiteral("/out/export.xml");
    QDir().mkpath(m_work + QStringLiteral("/out"));
    // Takes the place of the file dialog for the rest of the test: it enters the path and accepts,
    // so each export goes to the same file.
    library::TDialogHandlerScope<library::TOpenDialog> files([&file](library::TOpenDialog& d) {
        d.SetFileName(file);
        return true;
    });
    const QString warning = QStringLiteral(
        "Figyelmeztetés\tAz ABev program (0708A, 0708M nyomtatványok) régebbi verziójú, mint amivel a most "
        "elkészült bevallás állományt hiba nélkül kezelni tudja!\nFrissítse az ABev programot és a 0708A, "
        "0708M nyomtatványokat! A bevallás állományt nem szükséges újra elkészítenie.");
    const QString done = QStringLiteral("Információ\tExportálás elkészült, állomány: ") + file;
    struct Case
    {
        const char* Verzio; // nullptr: ABEV not installed
        const char* Ini;
        bool Warned;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"Verzio: 6.4.44.9\r\n", "[Bev]\r\n0708A=3.5\r\n0708M=4.0\r\n", true},
        {"Verzio: 6.4.45.1\r\n", "[Bev]\r\n0708A=3.4\r\n0708M=4.0\r\n", true},
        {"Verzio: 6.4.45.1\r\n", "[Bev]\r\n0708A=3.5\r\n0708M=3.9\r\n", true},
        {"Verzio: 6.4.45.1\r\n", "[Bev]\r\n0708A=3.5\r\n0708M=4.0\r\n", false},
        {"Verzio: 7.0\r\n", "[Bev]\r\n0708A=3.10\r\n0708M=4.1\r\n", false},
        // Versions that cannot be read pass.
        {"Verzio: 7.0\r\n", nullptr, false},
        {"nincs\r\n", "[Bev]\r\n0708A=3.5\r\n0708M=4.0\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Verzio ? c.Verzio : "not installed");
        // installABev clears the folder itself; without a version text the folder is removed here,
        // so the case before leaves no installation.
        if (c.Verzio)
            installABev(c.Verzio, c.Ini ? QByteArray(c.Ini) : QByteArray());
        else
            QDir(m_work + QStringLiteral("/pf/ABev 2006")).removeRecursively();
        QFile::remove(file);
        m_sink.ClearShown();
        form.ExportActionExecute();
        EXPECT_TRUE(QFileInfo::exists(file));
        // The return is stored as exported.
        EXPECT_EQ(testsupport::ReadFile(company.Folder + QStringLiteral("060803.xml")),
                  testsupport::ReadFile(file));
        // The warning comes before the completion message, and the export is made either way.
        const QStringList expected = c.Warned ? QStringList{warning, done} : QStringList{done};
        EXPECT_EQ(shown(), expected);
    }
    EXPECT_TRUE(QString::fromLatin1(testsupport::ReadFile(ProgramFolder + QStringLiteral("Duvedoredi.ini")))
                    .contains(QStringLiteral("EXPORTPATH=") + m_work + QStringLiteral("/out/\r\n")));
}

// The export and the stored return come from one run of the writer: both hold
// exactly the writer's file; a stored return that cannot be made leaves the
// export alone, an export that cannot be made is reported and keeps the old
// stored return.
TEST_F(WorkspaceTest, TheExportAndTheStoredReturnAreOneRunOfTheWriter)
{
    const TCegRecord company = demoCompany();
    TEmbervalasztasForm form;
    ASSERT_EQ(form.LoadReturn(1, company, QString(), -1, QString()), 3);
    const QString bare = m_work + QStringLiteral("/bare.xml");
    // The writer's plain output serves as the measure, so the test checks that both files match it
    // byte for byte without fixing the format here.
    returns::CreateReturnWriter(1)->SaveReturn(company, form.Docs(), bare);
    const QByteArray expected = testsupport::ReadFile(bare);
    ASSERT_FALSE(expected.isEmpty());

    const QString exportFile = m_work + QStringLiteral("/export.xml");
    const QString stored = m_work + QStringLiteral("/stored.xml");
    bool storedWritten = false;
    m_sink.ClearShown();
    EXPECT_TRUE(WriteExportAndStoredFiles(1, company, form.Docs(), exportFile, stored, storedWritten));
    EXPECT_TRUE(storedWritten);
    EXPECT_EQ(testsupport::ReadFile(exportFile), expected);
    EXPECT_EQ(testsupport::ReadFile(stored), expected);
    EXPECT_TRUE(shown().isEmpty());

    QFile::remove(exportFile);
    // storedWritten is still true from the call before, so this also shows that the call resets
    // it. The missing folder makes the stored copy fail, which is reported through the flag and
    // not by a message.
    EXPECT_TRUE(WriteExportAndStoredFiles(1, company, form.Docs(), exportFile,
                                          m_work + QStringLiteral("/missing/stored.xml"), storedWritten));
    EXPECT_FALSE(storedWritten);
    EXPECT_EQ(testsupport::ReadFile(exportFile), expected);
    EXPECT_TRUE(shown().isEmpty());

    // Known content in the stored file makes any write to it visible when the export itself cannot
    // be made.
    WriteFile(stored, "old");
    const QString nowhere = m_work + QStringLiteral("/missing/export.xml");
    EXPECT_FALSE(WriteExportAndStoredFiles(1, company, form.Docs(), nowhere, stored, storedWritten));
    EXPECT_FALSE(storedWritten);
    EXPECT_EQ(testsupport::ReadFile(stored), "old");
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().at(0).startsWith(QStringLiteral("Hiba\tA bevallás állomány írása nem sikerült: ") +
                                         nowhere + QLatin1Char('\n')))
        << shown().at(0).toStdString();
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(m_work).entryList({QStringLiteral(".*.xml.*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(WorkspaceTest, The06084ReturnIsCheckedBeforeItIsPrintedOrExported)
{
    const TCegRecord company = demoCompany(6);
    TEmbervalasztasForm form;
    ASSERT_GT(form.LoadReturn(6, company, QString(), -1, QString()), 0);
    // Receives the difference report in place of a window and counts it; the PDF name is kept so
    // that its ending can be checked.
    struct TCapture : returns::Form_A06084::TDifferenceReportTarget
    {
        int Reports = 0;
        QString PdfName;
        void Show(const platform::TStringList&, const output::TTalvexPageInfo&, const QString& pdfFileName) override
        {
            ++Reports;
            PdfName = pdfFileName;
        }
    } capture;
    returns::Form_A06084::SetDifferenceReportTarget(&capture);
    // Declared after capture and so destroyed before it: the target is withdrawn while capture is
    // still alive, whichever way the test is left.
    struct TRestore
    {
        ~TRestore() { returns::Form_A06084::SetDifferenceReportTarget(nullptr); }
    } restore;
    int previews = 0;
    // Stands in for the print preview: each modal window is counted and closed with 0.
    output::TModalHandlerScope modal([&previews](QDialog&) {
        ++previews;
        return 0;
    });
    const QString file = m_work + QStringLiteral("/out/export06084.xml");
    QDir().mkpath(m_work + QStringLiteral("/out"));
    library::TDialogHandlerScope<library::TOpenDialog> files([&file](library::TOpenDialog& d) {
        d.SetFileName(file);
        return true;
    });
    const QString exportQuestion = QStringLiteral("Kérdés\tAz ellenőrzés feltehetően hibás adatokat talált! Kívánja "
                                                  "mégis exportálni a bevallást?");
    const QString printQuestion = QStringLiteral("Kérdés\tAz ellenőrzés feltehetően hibás adatokat talált! Kívánja "
                                                 "mégis nyomtatni a bevallást?");

    // The converted return agrees with its person sheets: no report, no question.
    form.ExportActionExecute();
    EXPECT_EQ(capture.Reports, 0);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(shown().contains(exportQuestion));

    // A person's sheet now holds 5 million of a row whose monthly amounts on
    // the main sheet add up to nothing.
    form.Docs().Items(0)->Items(0)->SetValues(QStringLiteral("0C0001D0104BA"), QStringLiteral("5000000"));
    QFile::remove(file);
    m_sink.ClearShown();
    m_sink.AddNextAnswer(library::IDNO);
    form.ExportActionExecute();
    // The report does not depend on the answer: it comes with No as with Yes, and Reports goes up
    // by one for each of the four attempts from here on.
    EXPECT_EQ(capture.Reports, 1);
    EXPECT_TRUE(capture.PdfName.endsWith(QLatin1String(".pdf"))) << capture.PdfName.toStdString();
    EXPECT_TRUE(shown().contains(exportQuestion)) << shown().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    m_sink.AddNextAnswer(library::IDYES);
    form.ExportActionExecute();
    EXPECT_EQ(capture.Reports, 2);
    EXPECT_TRUE(QFileInfo::exists(file));

    // Printing asks the same; No prints nothing, Yes opens the preview.
    m_sink.ClearShown();
    m_sink.AddNextAnswer(library::IDNO);
    form.NyomtatasActionExecute();
    EXPECT_EQ(capture.Reports, 3);
    EXPECT_TRUE(shown().contains(printQuestion)) << shown().join('|').toStdString();
    EXPECT_EQ(previews, 0);
    m_sink.AddNextAnswer(library::IDYES);
    form.NyomtatasActionExecute();
    EXPECT_EQ(capture.Reports, 4);
    EXPECT_GT(previews, 0);
}

TEST_F(WorkspaceTest, CtrlVAndF10OpenTheVersionWindowWhileTheMainWindowLives)
{
    installABev("Verzio: 6.4.45.1\r\n", "[Bev]\r\n0708A=3.5\r\n0708M=4.0\r\n");
    int opened = 0;
    QStringList lines;
    output::TModalHandlerScope modal([&](QDialog& dialog) {
        ++opened;
        auto& version = static_cast<output::TVerzioszamForm&>(dialog);
        lines = {version.ProgramLabel->text(), library::MarkupToPlainText(version.ABevLabel->Caption()),
                 library::MarkupToPlainText(version.Apeh0708MLabel->Caption())};
        return int(QDialog::Rejected);
    });
    // If the key slipped through to the edit, it would paste this text; an empty edit after Ctrl+V
    // shows that the key was taken first.
    QApplication::clipboard()->setText(QStringLiteral("beillesztés"));
    // A window of its own, not a child of the main window, to show that the hot key works outside
    // the form too while TMainForm exists.
    QLineEdit outside;
    outside.show();
    {
        // The block sets the life of the main window: at its end the form goes, its child edit
        // with it, and the hot key must be gone too.
        TMainForm form(m_work + QStringLiteral("/program"));
        auto* edit = new QLineEdit(&form);
        form.show();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(edit->text(), QString()); // nothing pasted
        EXPECT_EQ(output::VersionProgramKind(), output::ReturnsProgramKind);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[1], QStringLiteral("ABev:\t6.4.45.1"));
        EXPECT_EQ(lines[2], QStringLiteral("0708M:\t4.0"));
        // Ctrl+V opened the first window; F10 on the form and Alt+F10 on the other window add two,
        // which makes 3.
        QTest::keyClick(&form, Qt::Key_F10);
        QTest::keyClick(&outside, Qt::Key_F10, Qt::AltModifier);
        EXPECT_EQ(opened, 3);
        // An extra Shift makes it another key, so the count stays at 3.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(opened, 3);
    }
    // Gone with the main window.
    QTest::keyClick(&outside, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(opened, 3);
    // With the hot key gone, Ctrl+V is an ordinary paste again.
    EXPECT_EQ(outside.text(), QStringLiteral("beillesztés"));
}
