/*
 * Shows the setup window and leads from the welcome page, through the choice of method and folder,
 * to installing or removing. The constructor builds the widgets and then fills in name and version
 * from the setup script. Opening the second page or clicking a method button loads that method's
 * default folder and required space. The continue button reads the pressed button and the folder
 * field and passes them to TTelepitesDlg or TRemoveDialog. The script has to be opened before the
 * window is built, or the labels show defaults.
 */
#include "installer/InstallMain.h"

#include "installer/InstallProcess.h"
#include "installer/RemoveDlg.h"
#include "installer/SetupMessages.h"
#include "installer/Telepites.h"
#include "library/Dialogs.h"
#include "library/MessageUnit.h"
#include "platform/Codecs.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace installer
{

namespace
{

// Repeats until no pair is left, because one pass only halves a run: "a////b" becomes "a//b" and
// then "a/b".
QString singleSeparators(QString path)
{
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

QPixmap logoPicture()
{
    QPixmap picture(150, 190);
    QPainter p(&picture);
    // The gradient runs from 0 to 190, the height of the picture; change both together.
    QLinearGradient g(0, 0, 0, 190);
    g.setColorAt(0, QColor(0x1F, 0x3A, 0x6E));
    g.setColorAt(1, QColor(0x6C, 0x9B, 0xD2));
    p.fillRect(picture.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Talvex"));
    return picture;
}

// The parent owns the label, so callers need not delete it.
QLabel* wrapped(const QString& text, QWidget* parent, const char* name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

// Checkable, so that the button stays down and can be asked later which method is chosen.
QToolButton* methodButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(32, 32));
    return b;
}

} // namespace

TInstallerScreen::TInstallerScreen(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("InstallerScreen"));
    setWindowTitle(QStringLiteral("     [  Talvex Kft. - Program Telepítő  ]"));
    // Replaces the whole set of window flags. With CustomizeWindowHint and no close button hint
    // the title bar has no close button, so the way out is BTNExit or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    ProgNameLabel = new QLabel(this);
    ProgNameLabel->setObjectName(QStringLiteral("ProgNameLabel"));
    // The text comes from the script; as plain text, any markup in it is shown literally instead
    // of being interpreted.
    ProgNameLabel->setTextFormat(Qt::PlainText);
    QFont big = ProgNameLabel->font();
    big.setPointSize(16);
    big.setBold(true);
    ProgNameLabel->setFont(big);
    ProgVersionLabel = new QLabel(this);
    ProgVersionLabel->setObjectName(QStringLiteral("ProgVersionLabel"));
    ProgVersionLabel->setTextFormat(Qt::PlainText);
    QFont mid = ProgVersionLabel->font();
    mid.setPointSize(12);
    ProgVersionLabel->setFont(mid);

    InstallationFlow = new QTabWidget(this);
    InstallationFlow->setObjectName(QStringLiteral("InstallationFlow"));
    InstallationFlow->setTabPosition(QTabWidget::South);

    // Made without a parent; addTab below hands the page to the tab widget, which then owns it.
    // The same goes for DirectorySelect.
    WelcomePage = new QWidget;
    WelcomePage->setObjectName(QStringLiteral("WelcomePage"));
    TalvexLogo = new QLabel(WelcomePage);
    TalvexLogo->setObjectName(QStringLiteral("TalvexLogo"));
    TalvexLogo->setPixmap(logoPicture());
    Label1 = wrapped(QStringLiteral("Üdvözöljük a programunk felhasználóinak táborában!"), WelcomePage, "Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label3 = wrapped(QStringLiteral("Ez a program segít Önnek a gyors és üzembiztos telepítésben!"), WelcomePage,
                     "Label3");
    Label4 = wrapped(QStringLiteral("Kérjük, hogy a programhoz mellékelt dokumentációt illetve súgó állományt "
                                    "figyelmesen olvassa el !"),
                     WelcomePage, "Label4");
    auto* welcome = new QHBoxLayout(WelcomePage);
    welcome->addWidget(TalvexLogo, 0, Qt::AlignTop);
    auto* welcomeTexts = new QVBoxLayout;
    welcomeTexts->addWidget(Label1);
    welcomeTexts->addWidget(Label3);
    welcomeTexts->addWidget(Label4);
    welcomeTexts->addStretch();
    welcome->addLayout(welcomeTexts, 1);

    DirectorySelect = new QWidget;
    DirectorySelect->setObjectName(QStringLiteral("DirectorySelect"));
    DirSelGroup = new QGroupBox(QStringLiteral("-=[  A telepítés helye  ]=-"), DirectorySelect);
    DirSelGroup->setObjectName(QStringLiteral("DirSelGroup"));
    Label2 = new QLabel(QStringLiteral("&Programkönyvtár :"), DirSelGroup);
    Label2->setObjectName(QStringLiteral("Label2"));
    PrgDirEdit = new QLineEdit(DirSelGroup);
    PrgDirEdit->setObjectName(QStringLiteral("PrgDirEdit"));
    // The limit also cuts text set by code, so a longer default or chosen folder would be
    // shortened.
    PrgDirEdit->setMaxLength(180);
    // Makes the "&" shortcut of the label move the focus to the edit field.
    Label2->setBuddy(PrgDirEdit);
    BTNDirSelect = new QToolButton(DirSelGroup);
    BTNDirSelect->setObjectName(QStringLiteral("BTNDirSelect"));
    BTNDirSelect->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Label5 = new QLabel(QStringLiteral("Szükséges szabad hely :"), DirSelGroup);
    Label5->setObjectName(QStringLiteral("Label5"));
    FreeSpaceLabel = new QLabel(DirSelGroup);
    FreeSpaceLabel->setObjectName(QStringLiteral("FreeSpaceLabel"));
    auto* dirGrid = new QGridLayout(DirSelGroup);
    dirGrid->addWidget(Label2, 0, 0);
    dirGrid->addWidget(PrgDirEdit, 0, 1);
    dirGrid->addWidget(BTNDirSelect, 0, 2);
    dirGrid->addWidget(Label5, 1, 0);
    dirGrid->addWidget(FreeSpaceLabel, 1, 1);

    InstallMethods = new QGroupBox(QStringLiteral("-=[  Telepítési művelet   ]=-"), DirectorySelect);
    InstallMethods->setObjectName(QStringLiteral("InstallMethods"));
    BTNInstallFull = methodButton(InstallMethods, "BTNInstallFull", QStringLiteral("Teljes telepítés"),
                                  QStyle::SP_DialogSaveButton);
    BTNInstallUpdate = methodButton(InstallMethods, "BTNInstallUpdate", QStringLiteral("Programfrissítés telepítése"),
                                    QStyle::SP_BrowserReload);
    BTNInstallRemove = methodButton(InstallMethods, "BTNInstallRemove", QStringLiteral("Eltávolítás"),
                                    QStyle::SP_TrashIcon);
    InstallFullLabel = wrapped(QStringLiteral("A teljes program telepítése (újratelepítése). (A már meglévő adatok "
                                              "megsemmisülnek, ha már létező programra telepít!)"),
                               InstallMethods, "InstallFullLabel");
    InstallUpdateLabel = wrapped(
        QStringLiteral("A program frissítésének telepítése. (A már meglévő adatok érintetlenül megmaradnak!)"),
        InstallMethods, "InstallUpdateLabel");
    InstallRemoveLabel = wrapped(QStringLiteral("Egy korábban telepített program eltávolítása."), InstallMethods,
                                 "InstallRemoveLabel");
    m_methodButtons = new QButtonGroup(this);
    // Pressing one button releases the others. PressedMethod relies on this when it tests them one
    // by one.
    m_methodButtons->setExclusive(true);
    m_methodButtons->addButton(BTNInstallFull);
    m_methodButtons->addButton(BTNInstallUpdate);
    m_methodButtons->addButton(BTNInstallRemove);
    BTNInstallFull->setChecked(true);
    // clicked is emitted for the user's clicks but not for setChecked, so code that presses a
    // button must fill the fields itself if they are to change.
    for (QToolButton* b : {BTNInstallFull, BTNInstallUpdate, BTNInstallRemove})
        connect(b, &QToolButton::clicked, this, &TInstallerScreen::InstDirChanger);
    auto* methodGrid = new QGridLayout(InstallMethods);
    methodGrid->addWidget(BTNInstallFull, 0, 0);
    methodGrid->addWidget(InstallFullLabel, 0, 1);
    methodGrid->addWidget(BTNInstallUpdate, 1, 0);
    methodGrid->addWidget(InstallUpdateLabel, 1, 1);
    methodGrid->addWidget(BTNInstallRemove, 2, 0);
    methodGrid->addWidget(InstallRemoveLabel, 2, 1);
    methodGrid->setColumnStretch(1, 1);
    auto* dirPage = new QVBoxLayout(DirectorySelect);
    dirPage->addWidget(DirSelGroup);
    dirPage->addWidget(InstallMethods);

    InstallationFlow->addTab(WelcomePage, QStringLiteral("Kezdőlap"));
    InstallationFlow->addTab(DirectorySelect, QStringLiteral("Könyvtárválasztás"));
    // Connected after both tabs are added. Adding the first tab makes it current and emits
    // currentChanged, and the handler would then use BTNExit, which does not exist yet.
    connect(InstallationFlow, &QTabWidget::currentChanged, this, &TInstallerScreen::InstallationFlowChange);

    BTNExit = new QPushButton(QStringLiteral("Kilépés telepítés nélkül  [Esc]"), this);
    BTNExit->setObjectName(QStringLiteral("BTNExit"));
    connect(BTNExit, &QPushButton::clicked, this, &TInstallerScreen::BTNExitClick);
    BTNGoInstallIt = new QPushButton(QStringLiteral("Folytatás"), this);
    BTNGoInstallIt->setObjectName(QStringLiteral("BTNGoInstallIt"));
    BTNGoInstallIt->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    // Puts the arrow on the right of the text.
    BTNGoInstallIt->setLayoutDirection(Qt::RightToLeft);
    // Makes Enter press this button.
    BTNGoInstallIt->setDefault(true);
    connect(BTNGoInstallIt, &QPushButton::clicked, this, &TInstallerScreen::BTNGoInstallItClick);
    connect(BTNDirSelect, &QToolButton::clicked, this, &TInstallerScreen::BTNDirSelectClick);

    ShortCut = new QMenu(this);
    ShortCut->setObjectName(QStringLiteral("ShortCut"));
    SC_Exit = ShortCut->addAction(QStringLiteral("Kilépés"));
    SC_Exit->setObjectName(QStringLiteral("SC_Exit"));
    SC_Exit->setShortcut(QKeySequence(Qt::Key_Escape));
    SC_Exit->setShortcutContext(Qt::WindowShortcut);
    // Added to the window as well as the menu, so Escape works while the menu is closed.
    addAction(SC_Exit);
    connect(SC_Exit, &QAction::triggered, this, &TInstallerScreen::BTNExitClick);
    SC_Continue = ShortCut->addAction(QStringLiteral("Tovább"));
    SC_Continue->setObjectName(QStringLiteral("SC_Continue"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a position inside the window, while popup needs one on the screen.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShortCut->popup(mapToGlobal(at)); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BTNExit);
    buttons->addStretch();
    buttons->addWidget(BTNGoInstallIt);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgNameLabel);
    layout->addWidget(ProgVersionLabel);
    layout->addWidget(InstallationFlow, 1);
    layout->addLayout(buttons);
    setFixedSize(600, 460);

    // Needs the labels made above, so it comes after them.
    FormCreate();
    BTNGoInstallIt->setFocus();
}

void TInstallerScreen::FormCreate()
{
    // Without a script these show "*****" and "0:0".
    ProgNameLabel->setText(GetPrgName());
    ProgVersionLabel->setText(GetPrgVersion());
}

// Full is the answer when neither of the other two is pressed.
TInstallMethod TInstallerScreen::PressedMethod() const
{
    if (BTNInstallUpdate->isChecked()) return TInstallMethod::imUpdate;
    if (BTNInstallRemove->isChecked()) return TInstallMethod::imRemove;
    return TInstallMethod::imFull;
}

// Each change to the second page starts again with the full method, so a folder typed on an
// earlier visit is replaced by the default.
void TInstallerScreen::InstallationFlowChange(int)
{
    if (InstallationFlow->currentWidget() == WelcomePage) {
        BTNExit->setFocus();
        return;
    }
    PrepareMethodPage();
    // PrepareMethodPage has pressed the full button; this brings folder and space in line with it.
    SelectMethod(TInstallMethod::imFull);
}

void TInstallerScreen::PrepareMethodPage()
{
    const TInstallMethods methods = GetInstallMethods();
    PrgDirEdit->setFocus();
    // Pressed before the others are hidden, so a hidden button cannot remain the chosen method.
    BTNInstallFull->setChecked(true);
    // Disabled as well as hidden when the script does not allow the method; its label disappears
    // with it.
    BTNInstallUpdate->setEnabled(methods.Update);
    BTNInstallUpdate->setVisible(methods.Update);
    InstallUpdateLabel->setVisible(methods.Update);
    BTNInstallRemove->setEnabled(methods.Remove);
    BTNInstallRemove->setVisible(methods.Remove);
    InstallRemoveLabel->setVisible(methods.Remove);
}

void TInstallerScreen::InstDirChanger()
{
    SelectMethod(PressedMethod());
}

// Loads the method's values into the fields and keeps them in members. BTNDirSelectClick and
// StartInstall use the kept default folder later. Text already in the folder field is overwritten.
void TInstallerScreen::SelectMethod(TInstallMethod Method)
{
    m_methodFreeSpace = GetFreeSpace(Method);
    m_methodDefaultDir = GetDefaultDir(Method);
    PrgDirEdit->setText(DefaultInstallFolder(m_methodDefaultDir));
    // Whole-number division by 1000: the default 1024000 is shown as "1024k", and 1999 would be
    // "1k".
    FreeSpaceLabel->setText(QString::number(m_methodFreeSpace / 1000) + QLatin1Char('k'));
}

void TInstallerScreen::BTNDirSelectClick()
{
    library::TOpenDialog dialog(this, library::TCommonDialogKind::Folder);
    dialog.SetTitle(QStringLiteral("Adja meg a telepítendő program helyét!"));
    dialog.SetInitialDir(QDir::rootPath());
    // On cancel the field keeps its text.
    if (!dialog.Execute(this)) return;
    // A full path in the field is replaced by the choice; anything else gets
    // the method's own folder below the chosen one.
    const QString chosen = dialog.FileName();
    // In the second case a chosen root "/" followed by the added "/" makes a double separator,
    // which singleSeparators removes.
    if (QDir::isAbsolutePath(PrgDirEdit->text()))
        PrgDirEdit->setText(singleSeparators(chosen));
    else
        PrgDirEdit->setText(singleSeparators(chosen + QLatin1Char('/') + platform::ToNativeSeparators(m_methodDefaultDir)));
}

void TInstallerScreen::BTNGoInstallItClick()
{
    // On the first page the button just turns the page. That change emits currentChanged, so
    // InstallationFlowChange prepares the second page.
    if (InstallationFlow->currentWidget() == WelcomePage) {
        InstallationFlow->setCurrentWidget(DirectorySelect);
        return;
    }
    switch (PressedMethod()) {
    case TInstallMethod::imFull:
        // Asked only for a full install into a folder that exists, since that destroys the data
        // there, as the label beside the button says. Any answer but Yes stops here.
        if (QFileInfo(PrgDirEdit->text()).isDir() &&
            SetupMessage(QStringLiteral("A megadott programkönyvtár már létezik!\rValóban felül kívánja írni az adatokat?"),
                         library::MB_ICONERROR | library::MB_YESNO) != library::IDYES) {
            // After a refusal the update button is pressed, if the script allows updates. No
            // clicked signal follows, so the folder the user gave stays in the field, and nothing
            // starts until the user continues again.
            if (GetInstallMethods().Update) BTNInstallUpdate->setChecked(true);
            return;
        }
        StartInstall(TInstallMethod::imFull);
        break;
    case TInstallMethod::imUpdate:
        StartInstall(TInstallMethod::imUpdate);
        break;
    case TInstallMethod::imRemove:
        StartRemove();
        break;
    }
}

void TInstallerScreen::StartInstall(TInstallMethod Method)
{
    // Takes the folder as it stands in the field, typed or chosen, together with the default
    // folder kept by the last SelectMethod.
    TTelepitesDlg::CreateAndRun(this, PrgDirEdit->text(), Method, m_methodDefaultDir);
}

// Checks the folder before the remove dialog opens; every refusal shows a message and leaves the
// window as it was.
void TInstallerScreen::StartRemove()
{
    // The length and the full path are tested on trimmed text: "/ab" has three characters and is
    // refused, while "/opt" has four and passes. The later steps get the text as typed.
    const QString folder = PrgDirEdit->text();
    // Three characters were a drive's root on the old system; here a root or
    // a relative name gets the same answer.
    if (folder.trimmed().size() <= 3 || !QDir::isAbsolutePath(folder.trimmed())) {
        SetupMessage(QStringLiteral("A megadott programkönyvtár valószínüleg\rgyökérkönyvtár, vagy relatív "
                                    "könyvtárnév!\rAdjon meg teljes elérési útvonalat!"),
                     library::MB_ICONERROR);
        return;
    }
    // A plain file of that name gets the same answer as a missing folder.
    if (!QFileInfo(folder).isDir()) {
        SetupMessage(QStringLiteral("A megadott programkönyvtár nem létezik!\rJavítsa az adatot, majd próbálja újta!"),
                     library::MB_ICONERROR);
        return;
    }
    TRemoveDialog::CreateForFolder(this, folder);
}

// Shared by the exit button and the Escape action.
void TInstallerScreen::BTNExitClick()
{
    close();
}

} // namespace installer
