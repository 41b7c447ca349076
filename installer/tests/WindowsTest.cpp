// The wizard, the run window and the removal dialog as thin layers over the
// engine, driven offscreen with the message sink and the folder dialog seam.

#include "installer/InstallMain.h"
#include "installer/InstallProcess.h"
#include "installer/Removal.h"
#include "installer/RemoveDlg.h"
#include "installer/Telepites.h"
#include "InstallerTestSupport.h"
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/MessageUnit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace installer;
using namespace installertest;

namespace
{

// Each test builds a medium, opens its script and drives the real windows by clicking their
// buttons. Messages land in a scripted sink, so no dialog waits for a user. The current folder and
// the open script are shared by the whole process, so TearDown puts both back.
class WindowsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_cwd = QDir::currentPath(); }
    void TearDown() override
    {
        // The windows free themselves when closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Comes after the pending deletes, so the script is still open while the windows are
        // destroyed.
        CloseInstallScript();
        QDir::setCurrent(m_cwd);
    }
    // A medium with a script and a pair of one group.
    QString medium(const QStringList& installProg)
    {
        const QString dir = testsupport::NewTempFolder() + "/medium";
        PairBuilder b;
        b.folder(1, "prog");
        b.file(1, "a.txt", "alpha");
        b.write(dir);
        // The caller's lines are placed before `[PrgFull]`, so they still belong to
        // `[InstallProg]`. Tests use them to switch on the update and removal methods.
        const QStringList ini = QStringList{"[InstallProg]", "PrgName=Próba Bérszámfejtő", "PrgVersion=2.0.1",
                                            "PrgPackage=Data.mss"} +
                                installProg +
                                QStringList{"[PrgFull]", "ExtractGroup01=1", "DefaultDir=Proba", "FreeSpace=1500",
                                            "PreMsg01=Telepítés előtt", "PostMsg01=Telepítés után", "[PrgUpdate]",
                                            "ExtractGroup01=1", "DefaultDir=ProbaFriss", "[PrgRemove]",
                                            "DefaultDir=Proba"};
        testsupport::WriteFile(dir + "/Install.ini", platform::ToWin1250(ini.join("\r\n") + "\r\n"));
        // The process also moves into the medium, as if the installer had been started from there.
        QDir::setCurrent(dir);
        OpenInstallScript(dir);
        return dir;
    }
    QString m_cwd;
    // Declared before the scope that takes its address. Members are destroyed in reverse order, so
    // the scope ends while the sink still exists.
    library::TScriptedMessageSink m_sink;
    library::TMessageSinkScope m_scope{&m_sink};
};

TEST_F(WindowsTest, WizardPagesMethodsAndFolder)
{
    // Only the update is switched on, so its button must show while the removal button and its
    // label stay hidden.
    medium({"PrgUpdate=1"});
    TInstallerScreen screen;
    EXPECT_EQ(screen.ProgNameLabel->text(), "Próba Bérszámfejtő");
    EXPECT_EQ(screen.ProgVersionLabel->text(), "2.0.1");
    EXPECT_EQ(screen.InstallationFlow->tabText(0), "Kezdőlap");
    EXPECT_EQ(screen.InstallationFlow->tabPosition(), QTabWidget::South);
    screen.BTNGoInstallIt->click();
    ASSERT_EQ(screen.InstallationFlow->currentWidget(), screen.DirectorySelect);
    EXPECT_EQ(screen.PrgDirEdit->text(), DefaultInstallFolder("Proba"));
    // The script asks for 1500 bytes, and 1500 / 1024 = 1.46 is cut to 1. `[PrgUpdate]` gives no
    // FreeSpace, so after the switch below the label shows 1024k instead.
    EXPECT_EQ(screen.FreeSpaceLabel->text(), "1k");
    EXPECT_TRUE(screen.BTNInstallFull->isChecked());
    EXPECT_FALSE(screen.BTNInstallUpdate->isHidden());
    EXPECT_TRUE(screen.BTNInstallRemove->isHidden());
    EXPECT_TRUE(screen.InstallRemoveLabel->isHidden());
    screen.BTNInstallUpdate->click();
    EXPECT_EQ(screen.PrgDirEdit->text(), DefaultInstallFolder("ProbaFriss"));
    EXPECT_EQ(screen.FreeSpaceLabel->text(), "1024k");

    // Folder choice: a full path in the field is replaced by the choice.
    QString title;
    // Stands in for the folder dialog until the end of the test, so both clicks on the browse
    // button come here. Returning true means that the user accepted the choice.
    library::TDialogHandlerScope<library::TOpenDialog> folders([&](library::TOpenDialog& d) {
        title = d.Title();
        EXPECT_EQ(d.Kind(), library::TCommonDialogKind::Folder);
        // The doubled slash is deliberate: the field must end up with the cleaned path.
        d.SetFileName("/opt//valahol");
        return true;
    });
    screen.BTNDirSelect->click();
    EXPECT_EQ(title, "Adja meg a telepítendő program helyét!");
    EXPECT_EQ(screen.PrgDirEdit->text(), "/opt/valahol");
    // With no full path in the field, the choice serves as the parent and the default folder of
    // the selected method is appended. That is `ProbaFriss`, as update is still selected, and the
    // typed text is dropped.
    screen.PrgDirEdit->setText("relativ");
    screen.BTNDirSelect->click();
    EXPECT_EQ(screen.PrgDirEdit->text(), "/opt/valahol/ProbaFriss");

    // Back to the welcome page and forward again: full installation once more.
    screen.InstallationFlow->setCurrentWidget(screen.WelcomePage);
    // Entering this page resets the method and the folder, so the earlier update choice and the
    // edited path are both lost.
    screen.InstallationFlow->setCurrentWidget(screen.DirectorySelect);
    EXPECT_TRUE(screen.BTNInstallFull->isChecked());
    EXPECT_EQ(screen.PrgDirEdit->text(), DefaultInstallFolder("Proba"));
}

TEST_F(WindowsTest, ExistingFolderQuestionNoSwitchesToUpdate)
{
    medium({"PrgUpdate=1", "PrgRemove=1"});
    TInstallerScreen screen;
    screen.BTNGoInstallIt->click();
    const QString existing = testsupport::NewTempFolder();
    screen.PrgDirEdit->setText(existing);
    // The answer is queued before the click, because the question is asked and answered inside it.
    m_sink.AddNextAnswer(library::IDNO);
    screen.BTNGoInstallIt->click();
    ASSERT_EQ(m_sink.Shown().size(), 1);
    const auto& shown = m_sink.Shown()[0].Request;
    EXPECT_EQ(shown.PlainText(), "A megadott programkönyvtár már létezik!\nValóban felül kívánja írni az adatokat?");
    EXPECT_EQ(shown.Caption, "Pelrand Kft.  Telvora");
    EXPECT_EQ(shown.Flags, 16u | 4u);
    EXPECT_TRUE(screen.BTNInstallUpdate->isChecked());
    // The path typed by the user stays, although a click on the update button itself would put the
    // default folder there, as the wizard test above shows.
    EXPECT_EQ(screen.PrgDirEdit->text(), existing);
    // Answering No must leave the existing folder as it was, with nothing extracted into it.
    EXPECT_TRUE(snapshot(existing).empty());
}

TEST_F(WindowsTest, RemoveChecksTheFolderFirst)
{
    medium({"PrgRemove=1"});
    TInstallerScreen screen;
    screen.BTNGoInstallIt->click();
    screen.BTNInstallRemove->click();
    // The file system root, a folder directly under it and a relative path all get the same
    // warning, and no removal dialog is needed to see it.
    for (const QString& folder : {QString("/"), QString("/a"), QString("rel/ativ/mappa")}) {
        // Earlier messages are dropped so that the count of one below belongs to this folder
        // alone.
        m_sink.ClearShown();
        screen.PrgDirEdit->setText(folder);
        screen.BTNGoInstallIt->click();
        ASSERT_EQ(m_sink.Shown().size(), 1) << folder.toStdString();
        EXPECT_TRUE(m_sink.Shown()[0].Request.PlainText().startsWith("A megadott programkönyvtár valószínüleg\n"));
    }
    m_sink.ClearShown();
    // This path is full and deep enough to pass the check above, so it reaches the next one, which
    // has its own message for a folder that does not exist.
    screen.PrgDirEdit->setText(testsupport::NewTempFolder() + "/nincs");
    screen.BTNGoInstallIt->click();
    ASSERT_EQ(m_sink.Shown().size(), 1);
    EXPECT_TRUE(m_sink.Shown()[0].Request.PlainText().startsWith("A megadott programkönyvtár nem létezik!"));
}

TEST_F(WindowsTest, RunWindowShowsTheLinesAndInstalls)
{
    medium({});
    const QString target = testsupport::NewTempFolder() + "/Cél";
    // The installation is over when this call returns, so the result and the files can be checked
    // at once without running an event loop. The target folder does not exist yet and is created
    // on the way.
    TTelepitesDlg* dlg = TTelepitesDlg::CreateAndRun(nullptr, target, TInstallMethod::imFull, "Proba");
    EXPECT_TRUE(dlg->Succeeded());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), "   [  Programtelepítés folyamatban  ]");
    // The PreMsg and PostMsg lines of the script frame the fixed texts. The last empty item comes
    // from the line end after the final message.
    EXPECT_EQ(dlg->MessageMemo->toPlainText().split('\n'),
              (QStringList{"Telepítés előtt", "", "A telepítés folyamatban!", "Kis türelmet...", "",
                           "A telepítés sikeresen végetért!", "A program ikonját megtalálja az Asztalon!", "",
                           "Telepítés után", ""}));
    EXPECT_EQ(testsupport::ReadFile(target + "/prog/a.txt"), "alpha");
    // The window has no close box: closing it does nothing.
    EXPECT_FALSE(dlg->close());
    EXPECT_TRUE(dlg->isVisible());
    // The button is the way out that `close()` refuses. `dlg` can still be read afterwards,
    // because the window is deleted by a posted event that TearDown delivers.
    dlg->BTNContinue->click();
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(WindowsTest, RemovalDialogShowsTheMapAndRemoves)
{
    const QString folder = testsupport::NewTempFolder() + "/Prog";
    testsupport::WriteFile(folder + "/x.txt", "x");
    {
        // Without a map the dialog shows the note in place of the map and keeps removal disabled,
        // so Cancel is the way out and the file must survive it.
        auto* dlg = new TRemoveDialog(nullptr, folder);
        EXPECT_FALSE(dlg->BTNRemove->isEnabled());
        EXPECT_EQ(dlg->MapLogView->toPlainText().split('\n'), MissingMapNote());
        EXPECT_EQ(dlg->RemoveDirLabel->text(), folder);
        dlg->BTNCancel->click();
    }
    EXPECT_TRUE(QFileInfo::exists(folder + "/x.txt"));
    testsupport::WriteFile(folder + "/uninstall.map", platform::ToWin1250(";Pelrand Kft. Telvora\r\n;Létrehozva\r\n"));
    // A new dialog is opened now that the map exists, and this time the button is enabled.
    auto* dlg = new TRemoveDialog(nullptr, folder);
    EXPECT_TRUE(dlg->BTNRemove->isEnabled());
    EXPECT_EQ(dlg->MapLogView->toPlainText(), ";Pelrand Kft. Telvora\n;Létrehozva");
    dlg->BTNRemove->click();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // One message in all: the click removes the folder without a further question and then reports
    // the result.
    ASSERT_EQ(m_sink.Shown().size(), 1);
    EXPECT_EQ(m_sink.Shown()[0].Request.PlainText(),
              "A megadott programkönyvtár és a kapcsolódó\nállományok törlésre kerültek!");
    EXPECT_EQ(m_sink.Shown()[0].Request.Flags, 64u);
}

} // namespace
