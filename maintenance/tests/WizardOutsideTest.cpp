// The wizard window end to end on a kind-1 installation with two companies
// (embedded databases): a backup of company 1 chosen on the company page and
// saved through the destination dialog, read back with amstool and maintool,
// then restored through the source page and the confirmation dialog; and the
// Ostrel program itself, whose first step is read from its snapshot.

#include "maintenance/Main.h"
#include "maintenance/MentesInfo.h"

#include "library/CheckTreeView.h"
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/GeneralCommon.h"
#include "library/TalvexCrypt.h"
#include "maintenance/BackupEngine.h"
#include "maintenance/DMFBKarbantarto.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/TalvexProgramUnit.h"
#include "maintenance/tests/CompanyDatabases.h"
#include "maintenance/tests/DBUpdateFiles.h"
#include "maintenance/tests/UpdateServer.h"
#include "maintenance/ProgramUpdate.h"
#include "maintenance/TalvexNetwork.h"
#include "library/GeneralEditUnit.h"
#include "library/MessageUnit.h"
#include "library/SQLServerPasswordUnit.h"
#include "maintenance/SQLServerPages.h"
#include "maintenance/CegInfo.h"
#include "maintenance/MentesSzerkesztes.h"
#include "platform/RegistryStore.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItem>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QCheckBox>
#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

// Turns clear text into the hex form in which register_ stores the user name and the password of
// the registry key. Both values pass through the same key and the same two parameters, so one
// setting serves the whole registration.
QString scramble(const QString& clear)
{
    return library::ScrambleToHex(clear, ScramblerKey(), 1, 2);
}

// Appended to the kind-1 system script, so the company table gets a row with code 2 whose file
// name is the Brumaly2.fdb made in SetUpTestSuite. The generator moves to 2 so that the next
// generated code is 3 and does not collide with this row. The name sorts before that of company 1,
// which the multi-company test relies on.
const char* kSecondCompany = R"(
insert into CEGEK values (2, 0, 2, 0, 'Második Kft.', '87654321-2-08', '', 'Brumaly2.fdb', '', 0);
set generator CEGEK_GEN to 2;
commit;
)";

// A kind-1 program registered on this machine: its folder with its INI, the
// database folder with the system database and two companies.
class WizardOutside : public ::testing::Test
{
protected:
    // Runs once for the whole class, because creating databases from scripts is slower than
    // copying files. The pair given to companyData comes back in the tests: (30, 80) makes company
    // 1 with 30 partners and 80 documents, (5, 10) gives company 2 its 10 documents.
    static void SetUpTestSuite()
    {
        s_template = testsupport::NewTempFolder();
        newDatabase(QString::fromUtf8(kKind1SystemDdl) + kSecondCompany, s_template + "/BrumalyRendszer.fdb", "UTF8");
        newDatabase(QString::fromUtf8(kCompanyDdl) + companyData(30, 80), s_template + "/Brumaly1.fdb", "UTF8");
        newDatabase(QString::fromUtf8(kCompanyDdl) + companyData(5, 10), s_template + "/Brumaly2.fdb", "UTF8");
    }

    // Gives each test its own folder tree and its own copies of the three databases, so the rows
    // deleted or tables created by one test do not reach the next. A failed ASSERT in here keeps
    // the test body from running.
    void SetUp() override
    {
        m_root = testsupport::NewTempFolder();
        for (const char* sub : {"/maint/Plugin", "/program", "/data", "/out"})
            QDir().mkpath(m_root + sub);
        // The shipped login plug-in beside the maintenance program: without
        // a USERS table it lets the program's user in without asking.
        ASSERT_TRUE(QFile::copy(testsupport::ProgramPath(QStringLiteral("Plugin/Mordix.so")),
                                m_root + "/maint/Plugin/Mordix.so"));
        for (const char* f : {"BrumalyRendszer.fdb", "Brumaly1.fdb", "Brumaly2.fdb"})
            ASSERT_TRUE(QFile::copy(s_template + "/" + f, m_root + "/data/" + f));
        // Same folder as the copies above; a test that wants an unreachable database calls
        // register_ again with another path.
        register_(m_root + "/data/");
        SetMaintenanceProgramFolder(m_root + "/maint/");
        // Covers backup and restore. The engine for program updates is not registered here, so the
        // test that applies packages does it itself.
        RegisterBackupRestoreEngines();
    }

    // The handlers are static and hold lambdas that capture local variables of a test by
    // reference. Clearing them here keeps a later test from calling into variables that no longer
    // exist.
    void TearDown() override
    {
        SetMaintenanceProgramFolder(QString());
        TMentesInfoForm::SetShowHandler({});
        TCegInfoForm::SetHandler({});
        TMentesSzerkesztesForm::SetHandler({});
    }

    // Writes one database path to both places where the program is described, the registry key and
    // the INI in the program folder, so the two agree. It may be called again in the middle of a
    // test to move the installation. A failed ASSERT leaves this helper alone, not the test that
    // called it.
    void register_(const QString& databasePath)
    {
        platform::RegistryStore registry(platform::RegistryHive::LocalMachine);
        // Removes the parent key with all that an earlier call or test left under it. That is why
        // the program page lists exactly one program.
        registry.DeleteKey(QStringLiteral("SOFTWARE\\Pelrand"));
        const QString key = QStringLiteral("SOFTWARE\\Pelrand\\TalvexKettos");
        const QMap<QString, QString> values{{"ProgramAzonosito", QString::fromUtf8("TalvexKettős")},
                                            {"ProgramPath", m_root + "/program/"},
                                            {"ServerName", ""},
                                            {"DatabasePath", databasePath},
                                            {"UserInfo1", scramble("SYSDBA")},
                                            {"UserInfo2", scramble("masterkey")}};
        for (auto it = values.begin(); it != values.end(); ++it)
            ASSERT_TRUE(registry.WriteValue(key, it.key(), platform::RegistryValue::FromString(it.value())));
        // UtolsoCeg=1 makes company 1 the preselected one, and the out folder becomes the folder
        // the destination dialog starts in. With value 6 the proposed archive name is the company
        // name, "_" and the tax number: "Szőlőskerti Borház Kft." gives "Szőlőskerti Borház
        // Kft_12345678-2-08.ams", without the final dot of the name. Both paths are filled in by
        // one arg call, so a percent sign in the first path is not taken for a placeholder.
        writeIni(m_root + "/program/TalvexKettos.ini",
                 QStringLiteral("[SQLServer]\nServerName=\nDatabasePath=%1\nConnectionProtocol=Local\n"
                                "[Program]\nUtolsoCeg=1\nElsodlegesMentesiUtvonal=%2/out/\nMentesFileNameGenerate=6\n")
                     .arg(databasePath, m_root));
    }

    // A fresh job record as the command line leaves it.
    void startJob(const QStringList& args)
    {
        // The job record and its archive counterpart are shared by the whole process and outlive a
        // wizard. Both are reset before parsing, or the companies and file name of the previous
        // job would still be in them. Each test that builds a TMainForm calls this first.
        InitKarbantartasAdatok(KarbantartasAdatok());
        InitKarbantartasAdatok(ArchivKarbantartasAdatok());
        QString script;
        ParseCommandLine(args, KarbantartasAdatok(), script);
    }

    QString company(int n) const { return m_root + QStringLiteral("/data/Brumaly%1.fdb").arg(n); }

    // Folder of the three template databases, filled in SetUpTestSuite. Tests work on copies and
    // must not write here, because later tests copy from it again.
    static QString s_template;
    // Root of the current test: maint holds the maintenance program's files, program the INI, data
    // the databases and out the archives.
    QString m_root;
};

QString WizardOutside::s_template;

QString toolOutput(const QString& tool, const QStringList& args, int* exitCode = nullptr)
{
    // Runs a helper program to its end, waiting up to five minutes (300000 ms). Error output is
    // appended after the standard output, not interleaved with it, so a failed check can print
    // both. The exit code is stored when the caller passes a pointer.
    QProcess p;
    p.start(testsupport::ProgramPath(tool), args);
    p.waitForFinished(300000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// The value of an element or attribute of the information XML.
QString xmlValue(const QString& xml, const QString& name)
{
    // Tries the element form first; it matches a tag without attributes whose content holds no
    // further tag. An element that is present but empty gives an empty string, while "<absent>"
    // means the name was found in neither form, so the two cases stay apart in a failed
    // comparison.
    QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(name)).match(xml);
    // The word boundary keeps a short name from matching the end of a longer one: Szama does not
    // match in CegekSzama="1", while CegekSzama gives 1.
    if (!m.hasMatch()) m = QRegularExpression(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name)).match(xml);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<absent>");
}

} // namespace

// One archive goes the whole way round: the first wizard writes it, two command-line tools read
// it, the database is changed, and a second wizard restores it. The proof is a fingerprint of
// company 1 taken before the change and compared again at the end. The two halves have separate
// windows and separate startJob calls, so the restore cannot lean on what the backup left in the
// job record.
TEST_F(WizardOutside, BackupOfOneCompanyThenRestoreThroughTheSteps)
{
    // Messages go to this sink instead of opening boxes that would block the test. ShownTexts
    // gathers them, which is why most checks print it when they fail.
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    TKarbantartoDM dm;
    const QString out = m_root + "/out/";

    // --- Backup: P1 1 opens on the company page with the program preset. ---
    startJob({"P1", "1"});
    QString archive;
    {
        // The window lives in this block and is gone before the archive is read and restored, so
        // the archive path is kept in a variable outside.
        TMainForm wizard;
        wizard.StartWizard();
        ASSERT_EQ(wizard.CurrentStep(), wsCompanies) << sink.ShownTexts().join('|').toStdString();
        EXPECT_FALSE(wizard.VisszaButton->isEnabled());
        EXPECT_EQ(wizard.FeladatLabel1->text(), "Cégek kiválasztása");
        ASSERT_EQ(wizard.CegekLV->topLevelItemCount(), 2);
        // A right click on a company opens its information box.
        QStringList pageInfo;
        TCegInfoForm::SetHandler([&](TCegInfoForm& f) { pageInfo << f.CegnevLabel->text(); });
        // Item views receive mouse events on their viewport, and visualItemRect is given in
        // viewport coordinates, so the click is sent there and not to the tree widget itself.
        QTest::mouseClick(wizard.CegekLV->viewport(), Qt::RightButton, {},
                          wizard.CegekLV->visualItemRect(wizard.CegekLV->topLevelItem(1)).center());
        EXPECT_EQ(pageInfo, QStringList({wizard.CegekLV->topLevelItem(1)->text(1)}));
        // The last-used company is chosen; both companies are known for restores.
        EXPECT_EQ(wizard.CegekLV->currentItem()->text(1), QString::fromUtf8("Szőlőskerti Borház Kft."));
        EXPECT_EQ(KarbantartasAdatok().AdatbazisCegekSzama(), 2);
        // The tree of the multi-company view is prepared together with the list: the node of
        // company 1 is already checked although the single-company list is the one in use.
        EXPECT_EQ(library::checktree::GetNodeState(wizard.TreeItem(FindCompanyTreeNode(wizard.TreeNodes(), 1))),
                  library::csChecked);

        wizard.TovabbButton->click();
        ASSERT_EQ(wizard.CurrentStep(), wsBackupDestination) << sink.ShownTexts().join('|').toStdString();
        // The statistics follow from companyData(30, 80): 30 partners, 80 documents and two lines
        // for each document, hence 160. The reference points into the job's list, so it is valid
        // just as long as that list is not rebuilt.
        const TKarbantartasCegInfo& chosen = KarbantartasAdatok().Cegek.constFirst();
        EXPECT_EQ(chosen.Kod, 1);
        EXPECT_EQ(chosen.BizonylatokSzama, 80);
        EXPECT_EQ(chosen.BizonylatTetelekSzama, 160);
        EXPECT_EQ(chosen.PartnerekSzama, 30);
        EXPECT_EQ(chosen.MeglevoAdatok, 31);
        EXPECT_NE(chosen.UtolsoSzerkesztes, 0);
        // Value 6: name, "_", tax number.
        EXPECT_EQ(KarbantartasAdatok().KarbantartasInfo.FileName,
                  QString::fromUtf8("Szőlőskerti Borház Kft_12345678-2-08.ams"));

        // A sub-folder of the primary folder is refused, then the offered
        // folder is taken.
        QStringList answers{out + "al/x.ams", out + "mentes.ams"};
        // The sub-folder has to exist, so that the first answer is refused for its place and not
        // for a missing folder.
        QDir().mkpath(out + "al");
        // Hands out one answer each time the dialog opens. When the list is used up it returns
        // false, so an unexpected further dialog gets no file name and the test cannot go round in
        // a loop.
        library::TDialogHandlerScope<library::TOpenDialog> dialogs([&](library::TOpenDialog& d) {
            if (answers.isEmpty()) return false;
            // Both paths are normalised because out ends in a slash and the dialog's folder may
            // not.
            EXPECT_EQ(QDir::cleanPath(d.InitialDir()), QDir::cleanPath(out));
            d.SetFileName(answers.takeFirst());
            return true;
        });
        // This single click uses up both answers. The file in al is refused with the message
        // checked below, the dialog opens again, and mentes.ams leads on to the summary page.
        wizard.TovabbButton->click();
        ASSERT_EQ(wizard.CurrentStep(), wsBackupSummary) << sink.ShownTexts().join('|').toStdString();
        EXPECT_EQ(sink.ShownTexts(), QStringList({"Csak a felajánlott könyvtárba menthet."}));
        // The full path chosen in the dialog has replaced the proposed name in the job record.
        archive = KarbantartasAdatok().KarbantartasInfo.FileName;
        EXPECT_EQ(archive, out + "mentes.ams");
        EXPECT_EQ(wizard.TovabbButton->text(), "Mentés!");
        const QString summary = wizard.KarbantartasMemo->toPlainText();
        EXPECT_TRUE(summary.contains(QString::fromUtf8("    1. Szőlőskerti Borház Kft. /aktuális (12345678-2-08)")))
            << summary.toStdString();

        // Empties the list so that the messages printed by the next checks belong to the backup
        // run itself.
        sink.ClearShown();
        // The backup runs inside this click: when click returns, the page has already changed and
        // the archive can be looked for at once.
        wizard.TovabbButton->click();
        // An interactive backup comes back to the destination page.
        EXPECT_EQ(wizard.CurrentStep(), wsBackupDestination) << sink.ShownTexts().join('|').toStdString()
                                                             << library::LastErrorMessage().toStdString();
    }
    ASSERT_TRUE(QFileInfo(archive).isFile()) << sink.ShownTexts().join('|').toStdString();

    // The archive as the independent tools read it.
    int code = -1;
    // amstool lists the entries without going through the wizard. The pattern wants a tab before
    // ceg1.bak and a line end after it, so the name must be a whole last column, and ceg2.bak must
    // be missing because company 2 was not chosen.
    const QString list = toolOutput("amstool", {"list", archive}, &code);
    ASSERT_EQ(code, 0) << list.toStdString();
    EXPECT_TRUE(QRegularExpression("\\tceg1\\.bak\\n").match(list).hasMatch()) << list.toStdString();
    EXPECT_FALSE(list.contains("ceg2.bak"));
    const QString info = toolOutput("maintool", {"--folder", m_root + "/maint", "info", archive}, &code);
    ASSERT_EQ(code, 0) << info.toStdString();
    EXPECT_EQ(xmlValue(info, "CegekSzama"), "1") << info.toStdString();
    // The counts in the archive's information are compared with queries on the live database and
    // not with fixed numbers. This holds because nothing has changed company 1 since the backup.
    EXPECT_EQ(xmlValue(info, "BizonylatokSzama"),
              isqlValue(company(1), "select count(*) V from BIZONYLATFEJ;"));
    EXPECT_EQ(xmlValue(info, "PartnerekSzama"), isqlValue(company(1), "select count(*) V from PARTNERTORZS;"));
    EXPECT_EQ(xmlValue(info, "BizonylatTetelekSzama"),
              isqlValue(company(1), "select count(*) V from BIZONYLATTETELEK;"));

    // --- Restore: rows deleted, then P1 2 through steps 5 and 7. ---
    const QString before = companyFingerprint(company(1));
    changeCompany(company(1));
    // Guards the last check of the test. If the change had left the fingerprint as it was, a
    // restore that did nothing would pass too.
    ASSERT_NE(companyFingerprint(company(1)), before);
    sink.ClearShown();
    // Resets the job record as well, so the archive's path has to come from the source dialog and
    // not from the finished backup.
    startJob({"P1", "2"});
    {
        TMainForm wizard;
        wizard.StartWizard();
        ASSERT_EQ(wizard.CurrentStep(), wsRestoreSource) << sink.ShownTexts().join('|').toStdString();
        EXPECT_FALSE(wizard.VisszaButton->isEnabled());
        // The open dialog first gets a file that is no backup.
        const QString text = m_root + "/out/szoveg.ams";
        // The file carries the right extension but plain text inside, so its refusal must come
        // from the content and not from the name.
        testsupport::WriteFile(text, "nem mentés");
        QStringList answers{text, archive};
        library::TDialogHandlerScope<library::TOpenDialog> dialogs([&](library::TOpenDialog& d) {
            if (answers.isEmpty()) return false;
            d.SetFileName(answers.takeFirst());
            return true;
        });
        QStringList targets;
        QStringList infoBoxes;
        // Replaces the handler set in the backup half. That one captured pageInfo, which went out
        // of scope with its block, so it must not be called again.
        TCegInfoForm::SetHandler([&](TCegInfoForm& f) { infoBoxes << f.CegnevLabel->text() + "|" + f.BizonylatokSzamaLabel->text(); });
        QStringList repairs;
        // Answers the repair box as cancelled. The test needs to know that it opened, and the
        // archive is still to be restored afterwards.
        TMentesSzerkesztesForm::SetHandler([&](TMentesSzerkesztesForm& f) {
            repairs << f.VolumeCountLabel->text();
            return int(QDialog::Rejected);
        });
        // Runs while the click on TovabbButton is still in progress, in place of the user at the
        // confirmation dialog. The target names are collected and the two inner boxes opened
        // before OKButton is pressed, since that press ends the dialog.
        TMentesInfoForm::SetShowHandler([&](TMentesInfoForm& d) {
            for (int i = 0; i < d.VisszatoltesKeszitendoCegekLV->topLevelItemCount(); ++i)
                targets << d.VisszatoltesKeszitendoCegekLV->topLevelItem(i)->text(1);
            // A right click on a target opens its company information; the
            // hidden action opens the header repair of the archive.
            QTreeWidget* list = d.VisszatoltesKeszitendoCegekLV;
            QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                              list->visualItemRect(list->topLevelItem(0)).center());
            d.TitkosBabraloAction->trigger();
            d.OKButton->click();
        });
        // One click covers several stages: the text file is refused with a message, the dialog
        // opens again and gets the archive, the confirmation handler runs, and the summary page
        // follows.
        wizard.TovabbButton->click();
        ASSERT_EQ(wizard.CurrentStep(), wsRestoreSummary) << sink.ShownTexts().join('|').toStdString();
        EXPECT_EQ(sink.ShownTexts().value(0), "A kiválasztott állomány nem adat mentés, vagy megsérült.");
        EXPECT_EQ(targets, QStringList({QString::fromUtf8("Szőlőskerti Borház Kft.")}));
        ASSERT_EQ(infoBoxes.size(), 1);
        EXPECT_TRUE(infoBoxes[0].startsWith(QString::fromUtf8("Szőlőskerti Borház Kft.|"))) << infoBoxes[0].toStdString();
        EXPECT_EQ(repairs.size(), 1);
        EXPECT_TRUE(wizard.VisszatoltesMemo->toPlainText().contains("  állomány neve: " + archive));
        EXPECT_EQ(wizard.TovabbButton->text(), "Visszatöltés!");
        sink.ClearShown();
        // The answer is tied to the text of the question and has to be in place before the click,
        // because the question comes up while the click is still running.
        sink.SetAnswer(QStringLiteral("Kívánja megkezdeni a visszatöltést?"), 6);
        // A window that was never shown counts as invisible anyway. Showing it first gives meaning
        // to the later check that the finished restore closed it.
        wizard.show();
        wizard.TovabbButton->click();
        EXPECT_FALSE(wizard.isVisible()) << sink.ShownTexts().join('|').toStdString();
    }
    // Compared after the wizard is destroyed. Equality means the rows removed by changeCompany are
    // back and nothing else that the fingerprint covers differs.
    EXPECT_EQ(companyFingerprint(company(1)), before) << sink.ShownTexts().join('|').toStdString();
}

// The installation is registered again with a folder that does not exist, so the login at start
// fails and the wizard stops on the connection page instead of the company page. The path is then
// corrected in the window alone; registry and INI still hold the wrong one.
TEST_F(WizardOutside, UnreachableDatabaseOpensOnTheConnectionPage)
{
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    register_(m_root + "/nincs/");
    startJob({"P1", "1"});
    TMainForm wizard;
    wizard.StartWizard();
    EXPECT_EQ(wizard.CurrentStep(), wsConnection);
    EXPECT_FALSE(wizard.VisszaButton->isEnabled());
    EXPECT_EQ(wizard.FeladatLabel1->text(), "Csatlakozás");
    ASSERT_FALSE(sink.ShownTexts().isEmpty());
    // Just the beginning of the last message is compared, because the text in the brackets
    // describes the particular failure.
    EXPECT_TRUE(sink.ShownTexts().constLast().startsWith("A bejelentkezés sikertelen (")) << sink.ShownTexts().join('|').toStdString();

    // The right folder typed in: the login succeeds and the company page follows.
    wizard.DatabasePathEdit->setText(m_root + "/data/");
    wizard.TovabbButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsCompanies);
    // The connection page was the first step and had no way back. From the company page there is
    // one, so the button is enabled now.
    EXPECT_TRUE(wizard.VisszaButton->isEnabled());
    EXPECT_EQ(wizard.CegekLV->topLevelItemCount(), 2);
}

// Walks one window back and forth without command-line arguments, so no page is skipped: welcome,
// program, tasks, back to welcome, then program, connection and companies for the backup. The
// window is never shown, so visibility is asked with isVisibleTo, which tells whether a widget
// would appear if the wizard did.
TEST_F(WizardOutside, WelcomeToTheTaskPageAndMultiCompanyChoice)
{
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    startJob({});
    TMainForm wizard;
    wizard.StartWizard();
    EXPECT_EQ(wizard.CurrentStep(), wsWelcome);
    EXPECT_FALSE(wizard.VisszaButton->isEnabled());
    EXPECT_TRUE(wizard.MainPanel->isVisibleTo(&wizard));
    // The SQL-server operation: program list, then the task page, which a
    // disabled task cannot leave.
    wizard.SQLServerRB->setChecked(true);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsProgram);
    EXPECT_EQ(wizard.ProgramokLV->topLevelItemCount(), 1);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsTasks);
    EXPECT_FALSE(wizard.PortServiceRB->isEnabled());
    wizard.LastUpdateRB->setChecked(true);
    // setChecked works on a disabled button as well, which a mouse click would not, so the choice
    // can be put to the wizard in spite of its state. The step stays on the task page.
    wizard.TovabbButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsTasks);
    // Back to the welcome panel and into a multi-company backup.
    wizard.VisszaButton->click();
    // Two steps back, over the program page to the welcome panel; the two forward clicks below
    // cross the program page again and end on the connection page.
    wizard.VisszaButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsWelcome);
    wizard.MentesRB->setChecked(true);
    wizard.TovabbButton->click();
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsConnection);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsCompanies) << sink.ShownTexts().join('|').toStdString();
    EXPECT_TRUE(wizard.VisszaButton->isEnabled());
    wizard.TobbcegesRB->click();
    EXPECT_TRUE(wizard.CegekTV->isVisibleTo(&wizard));
    EXPECT_FALSE(wizard.CegekLV->isVisibleTo(&wizard));
    // Company 1 is checked from the start as the last-used one, so the selection has to be cleared
    // before the refusal of an empty choice can be seen.
    wizard.CegSelectTorlesButton->click();
    sink.ClearShown();
    wizard.TovabbButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsCompanies);
    EXPECT_EQ(sink.ShownTexts(), QStringList({"Nem választotta ki a menteni kívánt cége(ke)t!"}));
    wizard.CegSelectAllButton->click();
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsBackupDestination);
    EXPECT_EQ(KarbantartasAdatok().CegekSzama(), 2);
    // In the tree's order (by name), each with its own statistics.
    EXPECT_EQ(KarbantartasAdatok().Cegek[0].Kod, 2);
    // "Második Kft." sorts before "Szőlőskerti Borház Kft.", so index 0 is company 2 with its 10
    // documents and index 1 is company 1 with 80. A mix-up of the order or of the statistics would
    // show here.
    EXPECT_EQ(KarbantartasAdatok().Cegek[0].BizonylatokSzama, 10);
    EXPECT_EQ(KarbantartasAdatok().Cegek[1].BizonylatokSzama, 80);
    // Several companies: the catalogue's archive name, "_" and the (empty)
    // second name of value 6.
    EXPECT_EQ(KarbantartasAdatok().KarbantartasInfo.FileName, "TalvexKettos_.ams");
    // Back keeps the choice of the company page.
    wizard.VisszaButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsCompanies);
    EXPECT_TRUE(wizard.TobbcegesRB->isChecked());
}

// Start on behalf of another program: the arguments fix both the program and the operation, so the
// first step is already the update source and there is nothing to go back to. The message list
// must stay empty, which shows that no failed login was tried on the way.
TEST_F(WizardOutside, CallerStartOpensOnTheUpdateSource)
{
    // The tax-return program (no database of its own) asks for its update:
    // the program and connection pages are skipped.
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    writeIni(m_root + "/maint/Duvedoredi.ini", "[PROGRAM]\nVerzioszam=3.0\n");
    // The path names something that is never created under maint, while the INI written above does
    // lie in that folder.
    startJob({"P10", "3", m_root + "/maint/nincs"});
    TMainForm wizard;
    wizard.StartWizard();
    EXPECT_EQ(wizard.CurrentStep(), wsUpdateSource) << sink.ShownTexts().join('|').toStdString();
    EXPECT_EQ(wizard.FirstStep(), wsUpdateSource);
    EXPECT_FALSE(wizard.VisszaButton->isEnabled());
    EXPECT_EQ(wizard.FeladatLabel1->text(), QString::fromUtf8("Frissítés forrás"));
    EXPECT_EQ(wizard.LastStep(), wsUpdateSummary);
    EXPECT_TRUE(sink.ShownTexts().isEmpty()) << sink.ShownTexts().join('|').toStdString();
    // The hidden job-record key of the settings.
    EXPECT_EQ(wizard.KarbantartasAdatokInfoAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+I")));
}

// Counterpart of the walk in SqlServerTasksWorkOnTheirPages. There the same task, reached without
// arguments, passes through the connection page; here one click leads from the tasks directly to
// the database update.
TEST_F(WizardOutside, PresetSqlServerOperationOpensOnTheTasks)
{
    // "P1 6": the program is preset and the SQL-server operation chosen, so
    // the wizard opens on the task page; the system database's update goes
    // straight on to its page.
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    startJob({"P1", "6"});
    TMainForm wizard;
    wizard.StartWizard();
    ASSERT_EQ(wizard.CurrentStep(), wsTasks) << sink.ShownTexts().join('|').toStdString();
    EXPECT_EQ(wizard.FirstStep(), wsTasks);
    EXPECT_FALSE(wizard.VisszaButton->isEnabled());
    wizard.RendszerDBServiceRB->setChecked(true);
    wizard.TovabbButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsDatabaseUpdate) << sink.ShownTexts().join('|').toStdString();
    EXPECT_TRUE(wizard.VisszaButton->isEnabled());
}

// One window visits the task pages in turn and returns to the task page each time, so the test
// also checks that a page leaves nothing behind that disturbs the next. The number of clicks on
// VisszaButton follows the pages passed: three after the company update, two after the log, one
// after debugging.
TEST_F(WizardOutside, SqlServerTasksWorkOnTheirPages)
{
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    const QString file = m_root + "/frissites.xml";
    {
        // The number after each name decides where the query belongs: the page lists the one with
        // 1 for the system database and the one with 2 for a company database. Both are in the
        // same file, so choosing it twice must give different lists.
        TCommonTalvexUpdate update(1);
        addQuery(update, QStringLiteral("Rendszernek"), 1, "create table UJ_RENDSZER (N integer);");
        addQuery(update, QStringLiteral("Cegnek"), 2, "create table UJ_CEG (N integer);");
        update.SaveToFile(file);
    }
    // Counts a table in Firebird's own catalogue and returns "1" or "0" as text. Firebird stores
    // unquoted names in upper case, so the name must be passed in upper case.
    const auto tableCount = [](const QString& database, const char* table) {
        return isqlValue(database,
                         QStringLiteral("select count(*) as V from rdb$relations where rdb$relation_name = '%1';")
                             .arg(QLatin1String(table)));
    };
    startJob({});
    TMainForm wizard;
    wizard.StartWizard();
    wizard.SQLServerRB->setChecked(true);
    wizard.TovabbButton->click();
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsTasks);
    // The page is found by its type among the window's children. The same object serves the system
    // database and later the company database.
    auto* updatePage = wizard.findChild<TUpdateDatabasePage*>();
    ASSERT_NE(updatePage, nullptr);

    // The system database: login on the connection page, then the update page.
    wizard.RendszerDBServiceRB->setChecked(true);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsConnection);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsDatabaseUpdate) << sink.ShownTexts().join('|').toStdString();
    EXPECT_EQ(wizard.KarbantartoPageControl->currentWidget(), updatePage);
    EXPECT_EQ(wizard.FeladatLabel2->text(), QString::fromUtf8("Adatbázis frissítése"));
    EXPECT_EQ(wizard.TovabbButton->text(), QString::fromUtf8("Befejezés"));
    // Stays in force to the end of the test, so both browse clicks receive the same file.
    library::TDialogHandlerScope<library::TOpenDialog> dialogs([&](library::TOpenDialog& d) {
        d.SetFileName(file);
        return true;
    });
    updatePage->DBUpdateBrowseButton->click();
    ASSERT_EQ(updatePage->Lines().size(), 1);
    EXPECT_EQ(updatePage->Lines()[0].Name, QStringLiteral("Rendszernek"));
    sink.ClearShown();
    // The update asks for confirmation while its click is still running, so the answer has to be
    // queued first.
    sink.AddNextAnswer(library::IDYES);
    updatePage->DBUpdateButton->click();
    EXPECT_EQ(tableCount(m_root + "/data/BrumalyRendszer.fdb", "UJ_RENDSZER"), "1")
        << sink.ShownTexts().join('|').toStdString();

    // Back: the connection page, then the tasks; the company database goes
    // through the company page, and the update reaches the chosen company only.
    wizard.VisszaButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsConnection);
    wizard.VisszaButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsTasks);
    wizard.CegDBServiceRB->setChecked(true);
    // Two clicks, because the connection page comes between the tasks and the companies again,
    // even though a login has already succeeded in this window.
    wizard.TovabbButton->click();
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsCompanies) << sink.ShownTexts().join('|').toStdString();
    EXPECT_EQ(wizard.FeladatLabel1->text(), QString::fromUtf8("Cég kiválasztása"));
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsDatabaseUpdate) << sink.ShownTexts().join('|').toStdString();
    updatePage->DBUpdateBrowseButton->click();
    // Again a single line, now the other query: the list was rebuilt for the new target and the
    // system query is not carried over.
    ASSERT_EQ(updatePage->Lines().size(), 1);
    EXPECT_EQ(updatePage->Lines()[0].Name, QStringLiteral("Cegnek"));
    sink.AddNextAnswer(library::IDYES);
    updatePage->DBUpdateButton->click();
    EXPECT_EQ(tableCount(company(1), "UJ_CEG"), "1") << sink.ShownTexts().join('|').toStdString();
    // Company 2 is present and reachable too, so this shows that the update is limited to the
    // chosen company.
    EXPECT_EQ(tableCount(company(2), "UJ_CEG"), "0");
    wizard.VisszaButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsCompanies);
    wizard.VisszaButton->click();
    wizard.VisszaButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsTasks);

    // The event log of the system database.
    wizard.LogServiceRB->setChecked(true);
    wizard.TovabbButton->click();
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsLog) << sink.ShownTexts().join('|').toStdString();
    auto* logPage = wizard.findChild<TViewLogPage*>();
    ASSERT_NE(logPage, nullptr);
    // The log holds no events here, and the grid still has its six columns.
    EXPECT_EQ(logPage->DBLogGrid->columnCount(), 6);
    EXPECT_EQ(logPage->DBLogGrid->rowCount(), 0);
    wizard.VisszaButton->click();
    wizard.VisszaButton->click();

    // Connection debugging: its own page, with no login.
    wizard.CsatlakozasHibakeresesRB->setChecked(true);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsDebugging);
    EXPECT_EQ(wizard.KarbantartoPageControl->currentWidget()->objectName(), "HibakeresesTS");
    wizard.VisszaButton->click();

    // The configuration: no login; "Befejezés" writes it and closes the window.
    wizard.ConfigServiceRB->setChecked(true);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsConfig);
    auto* configPage = wizard.findChild<TConfigProgramPage*>();
    ASSERT_NE(configPage, nullptr);
    // The wizard and the page each have a button of this name. Inside the wizard just the wizard's
    // own may appear, so the page's one must be hidden.
    EXPECT_TRUE(wizard.MentesBezarasInditasButton->isVisibleTo(&wizard));
    EXPECT_FALSE(configPage->MentesBezarasInditasButton->isVisibleTo(&wizard));
    EXPECT_EQ(configPage->ConfigDBPathEdit->text(), m_root + "/data/");
    EXPECT_EQ(configPage->CegKodEdit->AsInteger(), 1);
    configPage->CegKodEdit->SetAsInteger(2);
    sink.ClearShown();
    wizard.show();
    // Esc takes away the path warning alone, then asks before closing.
    UtvonalFigyelmeztetoForm().ShowPathWarning();
    // The first trigger is used up by the warning: it disappears, the window stays open and no
    // question is asked. The second trigger reaches the closing question, which is answered with
    // no.
    wizard.BezarAction->trigger();
    EXPECT_FALSE(UtvonalFigyelmeztetoForm().WarningShown());
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(sink.ShownTexts().isEmpty());
    sink.AddNextAnswer(library::IDNO);
    wizard.BezarAction->trigger();
    EXPECT_EQ(sink.ShownTexts(), QStringList({"Valóban bezárja a karbantartás programot?"}));
    EXPECT_TRUE(wizard.isVisible());
    sink.ClearShown();
    wizard.TovabbButton->click();
    EXPECT_FALSE(wizard.isVisible()) << sink.ShownTexts().join('|').toStdString();
    // A fresh record that takes over nothing but the program. The code 2 read back below must
    // therefore come from the saved settings, not from the old page or the rest of the old job.
    TKarbantartasAdatok again;
    InitKarbantartasAdatok(again);
    again.Program = KarbantartasAdatok().Program;
    TConfigProgramPage reread(again);
    reread.Enter();
    EXPECT_EQ(reread.CegKodEdit->AsInteger(), 2);
    EXPECT_EQ(reread.ConfigDBPathEdit->text(), m_root + "/data/");
}

// The tax-return program asks for its update: a package chosen on the source
// page is applied by "Frissítés!", then a newer one is found on the update
// server, downloaded and applied; the downloaded file does not stay.
TEST_F(WizardOutside, ProgramUpdateFromAFileAndFromTheServer)
{
    // SetUp registers the backup and restore engines alone, so the engine that applies packages
    // has to be added before the wizard needs it.
    RegisterProgramUpdateEngine();
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    const QString program = m_root + "/maint/";
    writeIni(program + "Duvedoredi.ini", "[PROGRAM]\nVerzioszam=2.5.2\n");
    testsupport::WriteFile(program + "olvass.txt", "old readme");
    // Builds a package with one file and returns its path. Source and package get new folders on
    // each call, so the olvass.txt of one package does not overwrite that of another. The exit
    // code is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const auto makePackage = [&](const QString& version, const QByteArray& readme) {
        const QString src = testsupport::NewTempFolder() + "/olvass.txt";
        testsupport::WriteFile(src, readme);
        const QString package = testsupport::NewTempFolder() + "/Duvedoredi_" + version + ".ams";
        int code = -1;
        const QString out = toolOutput("maintool",
                                       {"mkupdate", package, "--kind", "10", "--version", version, "--name",
                                        "Duvedoredi", src + ":"},
                                       &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        return package;
    };

    // From a file.
    const QString package = makePackage("2.05c", "new readme");
    // The same start as in CallerStartOpensOnTheUpdateSource, so the wizard opens on the source
    // page and needs two clicks: one to choose the package, one to apply it.
    startJob({"P10", "3", m_root + "/maint/nincs"});
    {
        TMainForm wizard;
        wizard.StartWizard();
        ASSERT_EQ(wizard.CurrentStep(), wsUpdateSource) << sink.ShownTexts().join('|').toStdString();
        wizard.FrissitesPathRB->setChecked(true);
        library::TDialogHandlerScope<library::TOpenDialog> dialogs([&](library::TOpenDialog& d) {
            d.SetFileName(package);
            return true;
        });
        wizard.TovabbButton->click();
        ASSERT_EQ(wizard.CurrentStep(), wsUpdateSummary) << sink.ShownTexts().join('|').toStdString();
        EXPECT_EQ(wizard.TovabbButton->text(), QString::fromUtf8("Frissítés!"));
        EXPECT_TRUE(wizard.FrissitesMemo->toPlainText().contains(QString::fromUtf8("  verziószám: 2.05c")))
            << wizard.FrissitesMemo->toPlainText().toStdString();
        sink.ClearShown();
        wizard.show();
        wizard.TovabbButton->click();
        EXPECT_FALSE(wizard.isVisible()) << sink.ShownTexts().join('|').toStdString();
    }
    // The readme in the program folder was "old readme" before, so the new text proves that the
    // package was unpacked there.
    EXPECT_EQ(testsupport::ReadFile(program + "olvass.txt"), "new readme") << sink.ShownTexts().join('|').toStdString();

    // From the update server.
    UpdateServer server;
    // The links served below contain the port, so without a listening server the rest of the test
    // has no meaning.
    ASSERT_GT(server.Port(), 0);
    server.Serve("Duvedoredi_206.ams", testsupport::ReadFile(makePackage("2.06", "newer readme")));
    // The answer to the query for updates: PROGRAMKOD 10 is the kind given as P10 at the start,
    // and LINK leads back to the package served one line earlier.
    server.Serve("update_new.php", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Frissitesek>\n"
                                   "<Frissites><PROGRAMKOD>10</PROGRAMKOD><LINK>" +
                                       server.Url("/files/Duvedoredi_206.ams").toUtf8() +
                                       "</LINK></Frissites>\n</Frissitesek>\n");
    SetUpdateServerURL(server.Base());
    startJob({"P10", "3", m_root + "/maint/nincs"});
    // The list of downloaded files belongs to the wizard, so it is copied out before the window is
    // destroyed and checked after that.
    QStringList downloaded;
    {
        TMainForm wizard;
        wizard.StartWizard();
        ASSERT_EQ(wizard.CurrentStep(), wsUpdateSource) << sink.ShownTexts().join('|').toStdString();
        wizard.FrissitesInternetRB->setChecked(true);
        sink.ClearShown();
        wizard.TovabbButton->click();
        ASSERT_EQ(wizard.CurrentStep(), wsUpdateSummary) << sink.ShownTexts().join('|').toStdString();
        EXPECT_TRUE(wizard.FrissitesMemo->toPlainText().contains(QString::fromUtf8("  verziószám: 2.06")))
            << wizard.FrissitesMemo->toPlainText().toStdString();
        wizard.show();
        wizard.TovabbButton->click();
        EXPECT_FALSE(wizard.isVisible()) << sink.ShownTexts().join('|').toStdString();
        downloaded = wizard.DownloadedFiles;
    }
    // The address is shared by the process and the server ends with this test, so later tests must
    // not be left pointing at it.
    SetUpdateServerURL(QString());
    EXPECT_EQ(testsupport::ReadFile(program + "olvass.txt"), "newer readme") << sink.ShownTexts().join('|').toStdString();
    // Needed beside the loop below, which would pass on an empty list: the recorded request shows
    // that the package really was fetched.
    EXPECT_TRUE(server.Requests().contains("GET /files/Duvedoredi_206.ams -")) << server.Requests().join('|').toStdString();
    for (const QString& file : downloaded)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

// The administrator login of the connection page: the server login dialog
// offers "SysDBA" with the preset password of the settings; Cancel keeps the
// page, OK logs in with what was typed. The permission task always asks.
TEST_F(WizardOutside, AdministratorLoginThroughTheServerLoginDialog)
{
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    // What the dialog offered when it opened, noted before the test types anything into it.
    struct Seen
    {
        QString user;
        QString password;
    };
    QList<Seen> seen;
    // Owns the timers of answerDialog. It is declared after seen and therefore destroyed first, so
    // a timer that never met its dialog cannot write into a list that is gone.
    QObject timers;
    // Answers the next modal server login dialog once it is open.
    const auto answerDialog = [&](bool accept, const QString& password) {
        // The login dialog is modal and blocks the click that opens it, so its answer has to be
        // armed before that click. The timer then ticks every 20 ms in the dialog's own event loop
        // until the active modal window is the login form. One call answers one dialog.
        auto* timer = new QTimer(&timers);
        timer->setInterval(20);
        // accept and password are captured by value because the lambda runs after answerDialog has
        // returned.
        QObject::connect(timer, &QTimer::timeout, timer, [&seen, timer, accept, password] {
            auto* form = qobject_cast<library::TSQLServerPasswordForm*>(QApplication::activeModalWidget());
            if (!form) return;
            // Stopped before the button is pressed, so that one timer cannot answer twice. It is
            // deleted later and not at once, since it is just then delivering its own signal.
            timer->stop();
            timer->deleteLater();
            seen << Seen{form->UserNameEdit->text(), form->PasswordEdit->text()};
            form->PasswordEdit->setText(password);
            (accept ? form->OKButton : form->CancelButton)->click();
        });
        timer->start();
    };
    startJob({});
    TMainForm wizard;
    wizard.StartWizard();
    wizard.MentesRB->setChecked(true);
    wizard.TovabbButton->click();
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsConnection);
    EXPECT_TRUE(wizard.ConnectWithSysDBACB->isEnabled());
    EXPECT_FALSE(wizard.ConnectWithSysDBACB->isChecked());
    wizard.ConnectWithSysDBACB->setChecked(true);
    // The cancelled round: the dialog must have opened with the preset values, and the wizard must
    // remain on the connection page without logging in.
    answerDialog(false, QString());
    wizard.TovabbButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsConnection);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].user, "SysDBA");
    EXPECT_EQ(seen[0].password, DefaultAdminPassword());
    // A password longer than the 32 characters Firebird checks is cut.
    const QString typed = QStringLiteral("Ab3-%1").arg(QString(36, 'x'));
    // The typed text is 4 characters and 36 times x, 40 in all; after the cut to 32 the first 4
    // and 28 x remain. The invented password is accepted because an embedded Firebird connection
    // does not check it.
    answerDialog(true, typed);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsCompanies) << sink.ShownTexts().join('|').toStdString();
    EXPECT_EQ(KarbantartasAdatok().Connection.UserInfo1, "SysDBA");
    EXPECT_EQ(KarbantartasAdatok().Connection.UserInfo2, typed.left(32));
    // The shortened text must be in the connection settings as well as in the record, or the two
    // would disagree at the next login.
    EXPECT_EQ(KarbantartasAdatok().Connection.Settings.Password(), typed.left(32));

    // The permission task: the box is checked and cannot be cleared.
    wizard.VisszaButton->click();
    // Three steps back in all: from the companies over the connection and program pages to the
    // welcome panel.
    wizard.VisszaButton->click();
    wizard.VisszaButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsWelcome);
    wizard.SQLServerRB->setChecked(true);
    wizard.TovabbButton->click();
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsTasks);
    wizard.PermissionServiceRB->setChecked(true);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsConnection);
    EXPECT_TRUE(wizard.ConnectWithSysDBACB->isChecked());
    EXPECT_FALSE(wizard.ConnectWithSysDBACB->isEnabled());
    answerDialog(true, typed);
    wizard.TovabbButton->click();
    ASSERT_EQ(wizard.CurrentStep(), wsPasswords) << sink.ShownTexts().join('|').toStdString();
    // Three dialogs have been answered: the cancelled one, the accepted one and the one for the
    // permission task. The earlier login did not spare the user the third.
    EXPECT_EQ(seen.size(), 3);
    auto* page = wizard.findChild<TChangePasswordPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(wizard.KarbantartoPageControl->currentWidget(), page);
    // The page offers the preset password, not the one typed at the login.
    EXPECT_EQ(page->FBConfigSysDBAPasswordEdit->text(), DefaultAdminPassword());
}

// Shows that a reachable database is not enough to get in. Removing the plug-in from this test's
// own folder leaves the shipped file and the other tests untouched.
TEST_F(WizardOutside, LoginWithoutThePluginIsRefused)
{
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    ASSERT_TRUE(QFile::remove(m_root + "/maint/Plugin/Mordix.so"));
    startJob({"P1", "1"});
    TMainForm wizard;
    wizard.StartWizard();
    // The database is reachable, but nobody may work on it without the
    // plug-in: the connection page, with the plug-in's message alone.
    EXPECT_EQ(wizard.CurrentStep(), wsConnection);
    wizard.TovabbButton->click();
    EXPECT_EQ(wizard.CurrentStep(), wsConnection);
    // The same line twice, once for the login tried by StartWizard and once for the click. The
    // exact list also shows that no database error was reported beside it.
    EXPECT_EQ(sink.ShownTexts(), QStringList({"A bejelentkezéshez hiányzik egy állomány: Mordix.so",
                                              "A bejelentkezéshez hiányzik egy állomány: Mordix.so"}));
}

// --- The program -----------------------------------------------------------------

namespace
{

// Result of one run of the program. An exit code of -1 stands for a run that did not end normally,
// so a crash is not mistaken for a status of the program.
struct Snapshot
{
    int exitCode = -1;
    QString texts;
    QString err;
};

// Starts Ostrel as a separate process that writes its first step as text and picture to the path
// in OSTREL_SNAPSHOT. The changes to the environment apply to the child alone. The display
// variables of the machine are removed in both cases, so a run has either Qt's offscreen platform
// or nothing to draw on.
Snapshot snapshotOf(const QStringList& args, const QString& folder, bool display = true)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (display)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    else
        env.remove("QT_QPA_PLATFORM");
    env.insert("OSTREL_SNAPSHOT", folder + "/shot");
    p.setProcessEnvironment(env);
    p.start(testsupport::ProgramPath("Ostrel"), args);
    p.waitForFinished(120000);
    Snapshot s;
    s.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.err = QString::fromUtf8(p.readAllStandardError());
    s.texts = QString::fromUtf8(testsupport::ReadFile(folder + "/shot.txt"));
    return s;
}

} // namespace

// Runs the real program against the registration made by register_, which the child process reads
// for itself. The step number opens the text: 0 on the welcome panel, 3 on the company page and 2
// on the connection page. All runs share one folder, so each snapshot replaces the one before.
TEST_F(WizardOutside, ProgramOpensOnTheStepItsArgumentsName)
{
    const QString folder = testsupport::NewTempFolder();
    // No arguments: the welcome panel.
    Snapshot s = snapshotOf({}, folder);
    EXPECT_EQ(s.exitCode, 0) << s.err.toStdString();
    EXPECT_TRUE(s.texts.startsWith("step=0\n")) << s.texts.toStdString();
    EXPECT_TRUE(s.texts.contains(QString::fromUtf8("Üdvözöli a Talvex karbantartó segédprogram.")));
    EXPECT_TRUE(s.texts.contains(QString::fromUtf8("< &Vissza [disabled]")));
    // The size limit rules out a missing or practically empty picture; its content is not
    // examined.
    EXPECT_TRUE(QFileInfo(folder + "/shot.png").size() > 1000);

    // A preset kind-1 backup whose database is reachable: the company page.
    s = snapshotOf({"P1", "1"}, folder);
    EXPECT_EQ(s.exitCode, 0) << s.err.toStdString();
    EXPECT_TRUE(s.texts.startsWith("step=3\n")) << s.texts.toStdString();
    EXPECT_TRUE(s.texts.contains(QString::fromUtf8("Cégek kiválasztása")));
    EXPECT_TRUE(s.texts.contains(QString::fromUtf8("< &Vissza [disabled]")));

    // Unreachable: the connection page.
    register_(m_root + "/nincs/");
    s = snapshotOf({"P1", "1"}, folder);
    EXPECT_TRUE(s.texts.startsWith("step=2\n")) << s.texts.toStdString();
    EXPECT_TRUE(s.texts.contains(QString::fromUtf8("Csatlakozás\n")));

    // Without any display the wizard cannot open: one line and status 2.
    QFile::remove(folder + "/shot.txt");
    // The text file of the previous run was deleted just before, otherwise the last check would
    // find that one and fail.
    s = snapshotOf({}, folder, false);
    EXPECT_EQ(s.exitCode, 2);
    EXPECT_EQ(s.err.count('\n'), 1) << s.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/shot.txt"));
}
