/*
 * Runs a step-by-step maintenance wizard over one shared job record: the pages write the user's
 * choices into the record, and the button of the last page starts the work. A move normally goes
 * through PrepareStep, which checks the page being left, fills the page to be shown and may
 * redirect the target; ShowStep then displays it. PrepareStep takes m_current as the page being
 * left, so ShowStep, which changes it, must come second. m_first and m_last bound the route and
 * move when steps are preset or skipped. A chosen backup's description is loaded into a second
 * record, the archive, during the file dialog.
 */
#include "maintenance/Main.h"

#include "library/CheckTreeView.h"
#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/ProgramCatalogue.h"
#include "library/ProgressUnit.h"
#include "library/SQLServerPasswordUnit.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/CegInfo.h"
#include "maintenance/CommonSecurity.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/KarbantartasAdatokInfo.h"
#include "maintenance/MentesInfo.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/RestoreTargets.h"
#include "maintenance/SQLServerPages.h"
#include "maintenance/TalvexNetwork.h"
#include "platform/StringList.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace maintenance
{

namespace
{

const QString ContinueText = QStringLiteral("A folytatáshoz kattintson a Tovább gombra, a visszalépéshez a Vissza gombra.");

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// With a null layout the caller places the button itself, as the pages with a grid do. The tag is
// kept as the dynamic property "Tag", so the choice number travels with the button.
QRadioButton* radio(const QString& text, QWidget* parent, QLayout* layout, int tag = 0)
{
    auto* r = new QRadioButton(text, parent);
    r->setProperty("Tag", tag);
    if (layout) layout->addWidget(r);
    return r;
}

QString folderOf(const QString& file)
{
    // The name is made absolute first, so a bare file name gives the current directory instead of
    // an empty folder.
    return IncludeTrailingSlash(QFileInfo(file).absolutePath());
}

// A folder as the destination check compares it: its canonical path when it
// exists, its cleaned absolute path otherwise, with one trailing "/".
QString comparableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // The canonical path has symbolic links and ".." resolved, so two spellings of one existing
    // folder compare equal. It is empty for a folder that does not exist, hence the second form.
    const QString canonical = info.canonicalFilePath();
    return IncludeTrailingSlash(canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical);
}

QString firstRemovableDrive()
{
    platform::TStringList drives;
    library::ListRemovableDrives(&drives);
    // Empty when no drive is listed. The backup and restore pages test for that to disable their
    // floppy choice.
    return drives.Count() > 0 ? IncludeTrailingSlash(drives.Strings(0)) : QString();
}

void fillDriveCombo(QComboBox* combo, bool cd)
{
    platform::TStringList drives;
    if (cd)
        library::ListCDRomDrives(&drives);
    else
        library::ListRemovableDrives(&drives);
    // The combo is refilled from scratch. With no drives it ends up empty and disabled, and its
    // current text is an empty string; refreshDriveCombos relies on the item count to disable the
    // matching radio button.
    combo->clear();
    for (int i = 0; i < drives.Count(); ++i)
        combo->addItem(drives.Strings(i));
    combo->setEnabled(drives.Count() > 0);
    if (drives.Count() > 0) combo->setCurrentIndex(0);
}

// Kinds whose programs keep no database of their own.
bool needsNoDatabase(std::uint8_t kind)
{
    // For these kinds loginNeeded asks for no login, and a preset program passes the connection
    // page without one.
    return kind == 9 || kind == 10 || kind == 12 || (kind >= 16 && kind <= 19);
}

// The folder of a backup destination or restore source (0 primary, 1
// secondary, 2 removable medium, 3 the user's own), made when missing.
QString offeredFolder(const TKarbantartasInfo& k, int choice)
{
    // Every choice other than 0, 1 and 2 ends at the user's own path. Sending by e-mail, choice 4,
    // has no folder, so leaveBackupDestination returns before it gets here.
    const QString folder = choice == 0   ? k.PrimaryPath
                           : choice == 1 ? k.SecondaryPath
                           : choice == 2 ? firstRemovableDrive()
                                         : k.SajatUtvonal;
    // mkpath also succeeds for a folder that already exists, so repeating this on each visit does
    // no harm. An empty path is skipped and returned as it is.
    if (!folder.isEmpty()) QDir().mkpath(folder);
    return folder;
}

QString withAmsExtension(const QString& file)
{
    // Replaces the last extension of the name and leaves the folder part alone: "/m/ceg.2020.bak"
    // becomes "/m/ceg.2020.ams", and "/m.d/ceg" becomes "/m.d/ceg.ams", because the dot is
    // searched in the file name and not in the whole path.
    const QFileInfo info(file);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf('.');
    const QString base = dot < 0 ? name : name.left(dot);
    return file.left(file.size() - name.size()) + base + QStringLiteral(".ams");
}

} // namespace

TKarbantartasAdatok& TMainForm::job() const
{
    // The record lives outside the window, so a const method can still hand out a modifiable
    // reference. Changes made through it are seen by the page classes that were given the same
    // record.
    return KarbantartasAdatok();
}

// The order of construction matters: buildPages uses the page stack, the Tovább button and the
// save-and-start button, so those exist first, and the drive combos are filled afterwards because
// buildPages creates them. The constructor does not start the wizard; showEvent does.
TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("MainForm"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    FelsoPanel = new QWidget(central);
    FelsoPanel->setObjectName(QStringLiteral("FelsoPanel"));
    FelsoPanel->setAutoFillBackground(true);
    {
        QPalette p = FelsoPanel->palette();
        p.setColor(QPalette::Window, Qt::white);
        FelsoPanel->setPalette(p);
        auto* h = new QVBoxLayout(FelsoPanel);
        FeladatLabel1 = new QLabel(FelsoPanel);
        QFont f = FeladatLabel1->font();
        f.setBold(true);
        FeladatLabel1->setFont(f);
        FeladatLabel2 = new QLabel(FelsoPanel);
        h->addWidget(FeladatLabel1);
        h->addWidget(FeladatLabel2);
    }
    layout->addWidget(FelsoPanel);
    // The welcome panel and the page stack take the same place in the layout. ShowStep makes one
    // of them visible and hides the other, depending on whether the step is wsWelcome.
    MainPanel = makeWelcomePanel();
    layout->addWidget(MainPanel, 1);
    KarbantartoPageControl = new QStackedWidget(central);
    layout->addWidget(KarbantartoPageControl, 1);

    auto* buttons = new QHBoxLayout;
    // The button belongs to the window but is handed to the server pages in buildPages. ShowStep
    // hides it on every change of page, and setFocusForStep brings it back for wsConfig.
    MentesBezarasInditasButton = new QPushButton(QStringLiteral("Beállítások mentése és program indítása"), central);
    MentesBezarasInditasButton->hide();
    buttons->addWidget(MentesBezarasInditasButton);
    buttons->addStretch(1);
    VisszaButton = new QPushButton(QStringLiteral("< &Vissza"), central);
    TovabbButton = new QPushButton(QStringLiteral("&Tovább >"), central);
    BezarButton = new QPushButton(QStringLiteral("Bezár"), central);
    buttons->addWidget(VisszaButton);
    buttons->addWidget(TovabbButton);
    buttons->addSpacing(12);
    buttons->addWidget(BezarButton);
    layout->addLayout(buttons);
    setCentralWidget(central);

    BezarAction = new QAction(QStringLiteral("Bezár"), this);
    BezarAction->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(BezarAction);
    KarbantartasAdatokInfoAction = new QAction(this);
    KarbantartasAdatokInfoAction->setShortcut(QKeySequence(BuiltInSettings().JobRecordKey));
    addAction(KarbantartasAdatokInfoAction);
    connect(KarbantartasAdatokInfoAction, &QAction::triggered, this,
            [this] { ShowJobRecordInfo(job(), QStringLiteral("KarbantartasAdatok")); });

    DestinationFileSaveDialog = new library::TSaveDialog(this);
    DestinationFileSaveDialog->SetDefaultExt(QStringLiteral(".ams"));
    DestinationFileSaveDialog->SetFilter(QStringLiteral("Mentés állományok (*.ams)|*.ams"));
    DestinationFileSaveDialog->SetTitle(QStringLiteral("Mentés fájlnév megadása"));
    DestinationFileSaveDialog->SetPathMustExist(true);
    DestinationFileSaveDialog->OnCanClose = [this](library::TOpenDialog& d) {
        return DestinationFileSaveDialogCanClose(d);
    };
    SourceFileOpenDialog = new library::TOpenDialog(this);
    SourceFileOpenDialog->SetDefaultExt(QStringLiteral(".ams"));
    SourceFileOpenDialog->SetFilter(QStringLiteral("Mentés állományok (*.ams)|*.ams"));
    SourceFileOpenDialog->SetTitle(QStringLiteral("Mentés állomány kijelölése visszatöltéshez"));
    SourceFileOpenDialog->SetPathMustExist(true);
    // Besides judging the file, this check loads the backup's description into the archive record.
    // leaveRestoreSource reads that record once Execute has returned, so the check must not be
    // dropped or replaced by a plain test for existence.
    SourceFileOpenDialog->OnCanClose = [this](library::TOpenDialog& d) { return SourceFileOpenDialogCanClose(d); };
    FrissitesFileOpenDialog = new library::TOpenDialog(this);
    FrissitesFileOpenDialog->SetDefaultExt(QStringLiteral(".ams"));
    FrissitesFileOpenDialog->SetFilter(QStringLiteral("Frissítés állományok (*.ams)|*.ams"));
    FrissitesFileOpenDialog->SetTitle(QStringLiteral("Frissítés állomány kijelölése"));
    FrissitesFileOpenDialog->OnCanClose = [this](library::TOpenDialog& d) {
        // An empty text from the check counts as acceptance, any other text as refusal.
        return CheckChosenUpdateFile(job(), d.FileName()).isEmpty();
    };

    buildPages();

    connect(TovabbButton, &QPushButton::clicked, this, [this] { TovabbButtonClick(); });
    connect(VisszaButton, &QPushButton::clicked, this, [this] { VisszaButtonClick(); });
    // The button closes at once, while Esc goes through BezarActionExecute, which may only hide a
    // warning and otherwise asks first.
    connect(BezarButton, &QPushButton::clicked, this, &QWidget::close);
    connect(BezarAction, &QAction::triggered, this, [this] { BezarActionExecute(); });

    // Window creation: drives, first and last step, caption.
    fillDriveCombo(FrissitesFloppyCombo, false);
    fillDriveCombo(FrissitesCDCombo, true);
    // A preset operation and its automation level decide where the wizard begins and ends. m_last
    // is provisional: NextStep sets it again after a choice on the welcome page, and the task page
    // sets it from the chosen task's route.
    const TWizardEnds ends =
        WizardInitialSteps(job().KarbantartasInfo.Karbantartas, job().KarbantartasInfo.SemiAutomaticLevel);
    m_first = ends.First;
    m_last = ends.Last;
    setWindowTitle(QStringLiteral("Talvex karbantartó segédprogram (") +
                   library::GetFileVersionInfoValue(QCoreApplication::applicationFilePath(),
                                                    QStringLiteral("FILEVERSION")) +
                   QLatin1Char(')'));
    resize(620, 460);
    FelsoPanel->hide();
    KarbantartoPageControl->hide();
    VisszaButton->setEnabled(false);
}

TMainForm::~TMainForm() = default;

QWidget* TMainForm::makeWelcomePanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("MainPanel"));
    auto* v = new QVBoxLayout(panel);
    auto* title = new QLabel(QStringLiteral("Üdvözöli a Talvex karbantartó segédprogram."), panel);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    title->setFont(f);
    v->addWidget(title);
    v->addWidget(wrapped(QStringLiteral("A segédprogrammal a következő műveleteket végezheti el:"), panel));
    MentesRB = radio(QStringLiteral("Adatok mentése"), panel, v);
    VisszatoltesRB = radio(QStringLiteral("Adatok visszatöltése"), panel, v);
    ProgramMentesRB = radio(QStringLiteral("Program mentése"), panel, v);
    ProgramVisszatoltesRB = radio(QStringLiteral("Program visszatöltése"), panel, v);
    FrissitesRB = radio(QStringLiteral("Program frissítése"), panel, v);
    SQLServerRB = radio(QStringLiteral("SQL szerver beállítások és karbantartás"), panel, v);
    MentesRB->setChecked(true);
    ProgramMentesRB->setEnabled(false);
    ProgramVisszatoltesRB->setEnabled(false);
    v->addWidget(wrapped(QStringLiteral("Válassza ki a kívánt funkciót, majd nyomja meg a Tovább gombot! A folytatás "
                                        "előtt ajánlott minden más futó alkalmazást bezárni (ez igaz a hálózaton "
                                        "futó Talvex programokra is)."),
                         panel));
    v->addStretch(1);
    // The window watches these buttons so that a double-click both chooses the operation and
    // presses Tovább; see eventFilter.
    for (QRadioButton* r : {MentesRB, VisszatoltesRB, ProgramMentesRB, ProgramVisszatoltesRB, FrissitesRB, SQLServerRB})
        r->installEventFilter(this);
    return panel;
}

// Gives the page a vertical layout with one wrapped label per text and registers it under its step
// number. The position in the stack therefore need not equal the step, and pages can be added in
// any order.
QWidget* TMainForm::makePage(int Step, const QStringList& Texts)
{
    auto* page = new QWidget(KarbantartoPageControl);
    auto* v = new QVBoxLayout(page);
    for (const QString& t : Texts)
        v->addWidget(wrapped(t, page));
    KarbantartoPageControl->addWidget(page);
    m_pages.insert(Step, page);
    return page;
}

// Creates the pages once. Apart from fixed texts and default choices they stay empty here;
// PrepareStep fills them when they are entered, so values are current even after going back and
// forth.
void TMainForm::buildPages()
{
    // Step 1: the installed programs.
    {
        QWidget* page = makePage(wsProgram, {QStringLiteral("Az alábbiakban a számítógépre telepített, Firebird SQL "
                                                            "szervert használó Talvex programokat látja. Kérem válassza "
                                                            "ki, melyik programmal szeretni foglalkozni.")});
        ProgramokLV = new QTreeWidget(page);
        ProgramokLV->setRootIsDecorated(false);
        ProgramokLV->setHeaderLabels({QStringLiteral("Program"), QStringLiteral("Verzió"),
                                      QStringLiteral("Utolsó mentés"), QStringLiteral("Adatbázis")});
        page->layout()->addWidget(ProgramokLV);
        page->layout()->addWidget(
            wrapped(QStringLiteral("A folytatáshoz nyomja meg a Tovább, a visszalépéshez a Vissza gombot!"), page));
        // One click on a row counts as choosing it and pressing Tovább, so the choice still passes
        // through leaveProgramPage.
        connect(ProgramokLV, &QTreeWidget::itemClicked, this, [this] {
            if (ProgramokLV->currentItem()) TovabbButton->click();
        });
    }
    // Step 2: the connection.
    {
        QWidget* page = makePage(wsConnection, {QStringLiteral("Az adatokat tároló SQL szerver")});
        // makePage gives each page a QVBoxLayout, which is what makes this cast valid; changing
        // the layout type there would break the casts in this method.
        auto* v = static_cast<QVBoxLayout*>(page->layout());
        auto* g = new QGridLayout;
        LocalMachineRB = new QRadioButton(QStringLiteral("Ezen a gépen fut"), page);
        RemoteMachineRB = new QRadioButton(QStringLiteral("Másik gépen fut a hálózatban"), page);
        LocalMachineRB->setChecked(true);
        g->addWidget(LocalMachineRB, 0, 0, 1, 2);
        g->addWidget(RemoteMachineRB, 1, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("az adatokat tároló számítógép neve vagy IP címe:"), page), 2, 0);
        IPEdit = new QLineEdit(page);
        IPEdit->setMaxLength(100);
        g->addWidget(IPEdit, 2, 1);
        g->addWidget(new QLabel(QStringLiteral("portszáma:"), page), 3, 0);
        PortNameEdit = new QLineEdit(page);
        PortNameEdit->setMaxLength(24);
        g->addWidget(PortNameEdit, 3, 1);
        ConnectWithSysDBACB = new QCheckBox(QStringLiteral("Kapcsolódás rendszeradminisztátorként"), page);
        g->addWidget(ConnectWithSysDBACB, 4, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Az adatbázisok a következő kiszolgálói útvonalon találhatóak:"), page),
                     5, 0, 1, 2);
        auto* pathRow = new QHBoxLayout;
        DatabasePathEdit = new QLineEdit(page);
        DatabasePathButton = new QToolButton(page);
        DatabasePathButton->setText(QStringLiteral("..."));
        pathRow->addWidget(DatabasePathEdit, 1);
        pathRow->addWidget(DatabasePathButton);
        g->addLayout(pathRow, 6, 0, 1, 2);
        v->addLayout(g);
        v->addWidget(wrapped(QStringLiteral("Miután megadta az adatok eléréséhez szükséges információkat, nyomja meg a "
                                            "Tovább gombot."),
                             page));
        v->addWidget(wrapped(QStringLiteral("Amennyiben az itt megadott adatok alapján nem sikerül beléptetni az "
                                            "adatbázisba, a következő képrenyőn meg kell adnia az SQL szerver "
                                            "bejelentkezési adatokat."),
                             page));
        v->addWidget(wrapped(QStringLiteral("Az előző lapra való visszalépéshez nyomja meg a Vissza gombot."), page));
        connect(LocalMachineRB, &QRadioButton::clicked, this, [this] { RemoteMachineRBClick(); });
        connect(RemoteMachineRB, &QRadioButton::clicked, this, [this] { RemoteMachineRBClick(); });
        connect(DatabasePathButton, &QToolButton::clicked, this, [this] { DatabasePathEditButtonClick(); });
    }
    // Step 3: the companies.
    {
        QWidget* page = makePage(wsCompanies, {});
        auto* v = static_cast<QVBoxLayout*>(page->layout());
        MentesSelectCegLabel = wrapped(
            QStringLiteral("Az alábbiakban a menteni kívánt cége(ke)t adhatja meg. Első lépésben kattintson a mentés "
                           "jellegének megfelelő jelölőnégyzetre aszerint, hogy egycéges vagy többcéges mentést "
                           "szeretne készíteni. Ezután egycéges mentés esetén jelölje ki a menteni kívánt céget, "
                           "többcéges mentés esetén pedig ikszelje be a menteni kívánt cégeket!"),
            page);
        v->addWidget(MentesSelectCegLabel);
        MentesJellegGB = new QGroupBox(QStringLiteral("Mentés jellege"), page);
        auto* gb = new QHBoxLayout(MentesJellegGB);
        EgycegesRB = radio(QStringLiteral("&Egycéges mentés"), MentesJellegGB, gb);
        TobbcegesRB = radio(QStringLiteral("&Archív vagy többcéges mentés"), MentesJellegGB, gb);
        EgycegesRB->setChecked(true);
        v->addWidget(MentesJellegGB);
        // Two views share this page: the flat list for a single company and the check tree for
        // several. They are filled together by FillCompanyLists, and EgycegesRBClick shows the one
        // that fits the chosen kind of backup.
        CegekLV = new QTreeWidget(page);
        CegekLV->setRootIsDecorated(false);
        CegekLV->setSelectionBehavior(QAbstractItemView::SelectRows);
        CegekLV->setHeaderLabels({QStringLiteral("Adószám"), QStringLiteral("Cégnév"), QStringLiteral("EU adószám")});
        CegekLV->setColumnWidth(0, 94);
        CegekLV->setColumnWidth(1, 261);
        CegekLV->setColumnWidth(2, 85);
        // An item view receives its mouse events on the viewport, so a filter on the tree widget
        // itself would not see the clicks that eventFilter handles.
        CegekLV->viewport()->installEventFilter(this);
        v->addWidget(CegekLV, 1);
        CegekTV = new library::TCheckTreeView(page);
        CegekTV->setHeaderHidden(true);
        CegekTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
        CegekTV->SetStateChangeOnText(true);
        CegekTV->hide();
        v->addWidget(CegekTV, 1);
        auto* row = new QHBoxLayout;
        CegSelectAllButton = new QPushButton(QStringLiteral("Összes kijelölése"), page);
        CegSelectTorlesButton = new QPushButton(QStringLiteral("Kijelölések törlése"), page);
        CegSelectAllButton->hide();
        CegSelectTorlesButton->hide();
        row->addWidget(CegSelectAllButton);
        row->addWidget(CegSelectTorlesButton);
        row->addStretch(1);
        v->addLayout(row);
        v->addWidget(wrapped(QStringLiteral("A folytatáshoz nyomja meg a Tovább gombot!"), page));
        connect(EgycegesRB, &QRadioButton::clicked, this, [this] { EgycegesRBClick(); });
        connect(TobbcegesRB, &QRadioButton::clicked, this, [this] { EgycegesRBClick(); });
        // Visits the top-level nodes only, in the same way as FillCompanyLists sets the starting
        // state. The effect on the nodes below them is left to SetNodeState.
        const auto setAll = [this](bool checked) {
            QStandardItemModel* model = CegekTV->Items();
            for (int i = 0; i < model->rowCount(); ++i)
                library::checktree::SetNodeState(model->item(i),
                                                 checked ? library::csChecked : library::csUnchecked);
        };
        connect(CegSelectAllButton, &QPushButton::clicked, this, [setAll] { setAll(true); });
        connect(CegSelectTorlesButton, &QPushButton::clicked, this, [setAll] { setAll(false); });
    }
    // Step 4: backup destination.
    {
        QWidget* page = makePage(wsBackupDestination, {QStringLiteral("Kérem adja meg a mentés céljának útvonalát.")});
        auto* v = static_cast<QVBoxLayout*>(page->layout());
        auto* gb = new QGroupBox(page);
        gb->setObjectName(QStringLiteral("MentesDestinationGB"));
        auto* g = new QGridLayout(gb);
        // The tags equal the values leaveBackupDestination stores in MentesDestination: 0 primary
        // path, 1 secondary path, 2 floppy, 3 a path of the user's own, 4 e-mail. setFocusForStep
        // also uses the stored value as an index, so the order must stay the same in all three
        // places.
        MentesPrimaryPathRB = radio(QStringLiteral("Elsődleges mentési útvonalra"), gb, nullptr, 0);
        PrimaryPathLabel = new QLabel(gb);
        MentesSecondaryPathRB = radio(QStringLiteral("Másodlagos mentési útvonalra"), gb, nullptr, 1);
        SecondaryPathLabel = new QLabel(gb);
        MentesFloppyRB = radio(QStringLiteral("Floppy lemezre"), gb, nullptr, 2);
        MentesPathRB = radio(QStringLiteral("Mentés megadott útvonalra"), gb, nullptr, 3);
        MentesEMailRB = radio(QStringLiteral("Mentés küldése e-mailben"), gb, nullptr, 4);
        g->addWidget(MentesPrimaryPathRB, 0, 0);
        g->addWidget(PrimaryPathLabel, 0, 1);
        g->addWidget(MentesSecondaryPathRB, 1, 0);
        g->addWidget(SecondaryPathLabel, 1, 1);
        g->addWidget(MentesFloppyRB, 2, 0);
        g->addWidget(MentesPathRB, 3, 0);
        g->addWidget(MentesEMailRB, 4, 0);
        MentesPrimaryPathRB->setChecked(true);
        v->addWidget(gb);
        v->addStretch(1);
        v->addWidget(wrapped(ContinueText, page));
        for (QRadioButton* r : {MentesPrimaryPathRB, MentesSecondaryPathRB, MentesFloppyRB, MentesPathRB, MentesEMailRB})
            r->installEventFilter(this);
    }
    // Step 5: restore source.
    {
        QWidget* page = makePage(wsRestoreSource, {QStringLiteral("Kérem adja meg a visszatöltés forrás útvonalát.")});
        auto* v = static_cast<QVBoxLayout*>(page->layout());
        auto* g = new QGridLayout;
        // Tags 0 to 3 match VisszatoltesSource and the choice numbers offeredFolder understands,
        // in the same order as the backup destinations. There is no counterpart to sending by
        // e-mail.
        ViszatoltesPrimaryRB = radio(QStringLiteral("Elsődleges mentési útvonalról"), page, nullptr, 0);
        PrimaryPathLabel2 = new QLabel(page);
        VisszatoltesSecondaryRB = radio(QStringLiteral("Másodlagos mentési útvonalról"), page, nullptr, 1);
        SecondaryPathLabel2 = new QLabel(page);
        VisszatoltesFloppyRB = radio(QStringLiteral("Floppy lemezről"), page, nullptr, 2);
        VisszatoltesPathRB = radio(QStringLiteral("Visszatöltés megadott útvonalról"), page, nullptr, 3);
        g->addWidget(ViszatoltesPrimaryRB, 0, 0);
        g->addWidget(PrimaryPathLabel2, 0, 1);
        g->addWidget(VisszatoltesSecondaryRB, 1, 0);
        g->addWidget(SecondaryPathLabel2, 1, 1);
        g->addWidget(VisszatoltesFloppyRB, 2, 0);
        g->addWidget(VisszatoltesPathRB, 3, 0);
        ViszatoltesPrimaryRB->setChecked(true);
        v->addLayout(g);
        v->addStretch(1);
        v->addWidget(wrapped(ContinueText, page));
        for (QRadioButton* r : {ViszatoltesPrimaryRB, VisszatoltesSecondaryRB, VisszatoltesFloppyRB, VisszatoltesPathRB})
            r->installEventFilter(this);
    }
    const QString backText = QStringLiteral("Amennyiben módosítana a megadott adatokon, nyomja meg a Vissza gombot az "
                                            "előző lapra való visszalépéshez!");
    const auto memo = [](QWidget* page) {
        auto* m = new QTextEdit(page);
        // Read-only stops typing by the user but not changes made through a text cursor, so
        // writeSummary can still fill the memo.
        m->setReadOnly(true);
        m->setLineWrapMode(QTextEdit::NoWrap);
        page->layout()->addWidget(m);
        return m;
    };
    {
        QWidget* page = makePage(wsBackupSummary, {QStringLiteral("Az alábbiakban a mentéssel kapcsolatos "
                                                                  "információk vannak összefoglalva:")});
        KarbantartasMemo = memo(page);
        page->layout()->addWidget(wrapped(QStringLiteral("A mentés megkezdéséhez kattintson a Mentés! gombra!"), page));
        page->layout()->addWidget(wrapped(backText, page));
    }
    {
        QWidget* page = makePage(wsRestoreSummary, {QStringLiteral("Az alábbiakban a visszatöltéssel kapcsolatos "
                                                                   "információk vannak összefoglalva:")});
        VisszatoltesMemo = memo(page);
        page->layout()->addWidget(
            wrapped(QStringLiteral("A visszatöltés megkezdéséhez kattintson a Visszatöltés! gombra!"), page));
        page->layout()->addWidget(wrapped(backText, page));
    }
    // Step 8: update source.
    {
        QWidget* page = makePage(wsUpdateSource, {QStringLiteral("Kérem válassza ki a programfrissítés forrását.")});
        auto* v = static_cast<QVBoxLayout*>(page->layout());
        auto* g = new QGridLayout;
        // These tags match FrissitesSource and do not follow the order on the page: 1 floppy, 3
        // CD, 0 a downloaded file, 2 the internet. refreshDriveCombos maps the stored value back
        // to the button by the same numbers.
        FrissitesFloppyRB = radio(QStringLiteral("Floppy lemezes:"), page, nullptr, 1);
        FrissitesFloppyCombo = new QComboBox(page);
        FrissitesCDRB = radio(QStringLiteral("CD lemezes frissítés:"), page, nullptr, 3);
        FrissitesCDCombo = new QComboBox(page);
        FrissitesPathRB = radio(QStringLiteral("Letöltött frissítés (útvonalmegadással)"), page, nullptr, 0);
        FrissitesInternetRB = radio(QStringLiteral("Internetről letöltés"), page, nullptr, 2);
        g->addWidget(FrissitesFloppyRB, 0, 0);
        g->addWidget(FrissitesFloppyCombo, 0, 1);
        g->addWidget(FrissitesCDRB, 1, 0);
        g->addWidget(FrissitesCDCombo, 1, 1);
        g->addWidget(FrissitesPathRB, 2, 0, 1, 2);
        g->addWidget(FrissitesInternetRB, 3, 0, 1, 2);
        FrissitesFloppyRB->setChecked(true);
        v->addLayout(g);
        v->addStretch(1);
        v->addWidget(wrapped(ContinueText, page));
        for (QRadioButton* r : {FrissitesFloppyRB, FrissitesCDRB, FrissitesPathRB, FrissitesInternetRB})
            r->installEventFilter(this);
    }
    {
        QWidget* page =
            makePage(wsUpdateSummary, {QStringLiteral("Az alábbiakban a frissítés jellemzőit látja:")});
        FrissitesMemo = memo(page);
        ValtozasokButton = new QPushButton(QStringLiteral("&Változások..."), page);
        page->layout()->addWidget(ValtozasokButton);
        page->layout()->addWidget(
            wrapped(QStringLiteral("A frissítés megkezdéséhez kattintson a Frissítés! gombra!"), page));
        page->layout()->addWidget(wrapped(backText, page));
        connect(ValtozasokButton, &QPushButton::clicked, this, [this] {
            // The stream is looked up at the click and not when the page is built, so notes loaded
            // later are found. Without a stream the click does nothing.
            if (QBuffer* stream = job().FrissitesInfo.Stream) ShowChangeNotes(stream->data(), this);
        });
    }
    // Step 10: the SQL-server tasks.
    {
        // The task page makes and owns its radio buttons. The window copies the pointers because
        // PrepareStep reads the checked task from ServicePanel and setFocusForStep puts the focus
        // on the task stored in the job.
        auto* tasks = new TServiceSelectPage(job(), KarbantartoPageControl);
        KarbantartoPageControl->addWidget(tasks);
        m_pages.insert(wsTasks, tasks);
        ServicePanel = tasks->ServicePanel;
        ConfigServiceRB = tasks->ConfigServiceRB;
        CegDBServiceRB = tasks->CegDBServiceRB;
        RendszerDBServiceRB = tasks->RendszerDBServiceRB;
        PortServiceRB = tasks->PortServiceRB;
        PermissionServiceRB = tasks->PermissionServiceRB;
        LastUpdateRB = tasks->LastUpdateRB;
        LogServiceRB = tasks->LogServiceRB;
        SetupServiceRB = tasks->SetupServiceRB;
        SecurityServiceRB = tasks->SecurityServiceRB;
        CsatlakozasHibakeresesRB = tasks->CsatlakozasHibakeresesRB;
        connect(tasks, &TServiceSelectPage::NextRequested, TovabbButton, &QPushButton::click);
    }
    // Steps 12 to 17: the pages of the SQL-server operation.
    for (int step : {wsConfig, wsDatabaseUpdate, wsPasswords, wsSetup, wsLog, wsDebugging}) {
        // Each of these pages brings its widget together with its own Enter, Leave and Finish
        // functions and a widget for the focus. Any of them may be unset, so each place that uses
        // one tests it first.
        TWizardPage page = MakeServerPage(step, KarbantartoPageControl, job(), MentesBezarasInditasButton);
        KarbantartoPageControl->addWidget(page.Widget);
        m_pages.insert(step, page.Widget);
        m_serverPages.insert(step, page);
    }
}

// Returning true consumes the event; whatever is not handled goes on to the base class. Two kinds
// of objects are watched: the radio buttons of the choice pages, and the viewport of the company
// list, where a right press shows details and a left release moves on.
bool TMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonDblClick && qobject_cast<QRadioButton*>(Watched)) {
        TovabbButton->click();
        return true;
    }
    if (Watched == CegekLV->viewport()) {
        if (Event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            if (mouse->button() == Qt::LeftButton) m_mouse = mouse->position().toPoint();
            if (mouse->button() == Qt::RightButton) {
                QTreeWidgetItem* item = CegekLV->itemAt(mouse->position().toPoint());
                // The row number is also the index into the parallel company lists, which
                // FillCompanyLists fills in the same order. A click below the last row gives no
                // item and so -1, and nothing is shown.
                const int row = item ? CegekLV->indexOfTopLevelItem(item) : -1;
                if (row >= 0 && row < CegekKodILC.size())
                    ShowCompanyInfo(CegekFileNameLC[row], CegNevekLC[row], item->text(0), CegekKodILC[row]);
                // Consumed even when no company was hit, so a right click does not change the
                // selected row.
                return true;
            }
        } else if (Event->type() == QEvent::MouseButtonRelease || Event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            // Moving on applies to a single-company choice only; with several companies the tree
            // is in use and the list is hidden.
            if (mouse->button() == Qt::LeftButton && EgycegesRB->isChecked()) {
                // Let the list select the row first.
                QTimer::singleShot(0, this, [this] {
                    // Both conditions are tested again when the timer fires. A double-click
                    // delivers press, release, double-click and release, so several of these calls
                    // may be queued; after the first has left the company page, the test of
                    // m_current keeps the others from skipping further pages.
                    if (CegekLV->currentItem() && m_current == wsCompanies) TovabbButton->click();
                });
            }
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // A window can get more than one show event, for instance after being hidden and shown again.
    // Only the first may start the wizard.
    if (m_started) return;
    m_started = true;
    const std::uint8_t op = job().KarbantartasInfo.Karbantartas;
    if (op == kmNone || op == kmUpdate || op == kmProgramBackup || op == kmProgramRestore)
        library::BringWindowToFront(this);
    // The zero timer lets the show event finish first. Starting the wizard may log in to the
    // database and open message windows, which should not run inside the event that shows this
    // window.
    QTimer::singleShot(0, this, [this] { StartWizard(); });
}

void TMainForm::StartWizard()
{
    // Set here as well, so that calling this method directly before the window is shown does not
    // lead to a second start from showEvent.
    m_started = true;
    int step = m_first;
    // PrepareStep receives the variable by reference and may move it on, for example past the
    // program and connection pages of a preset program. If the first step is refused, the wizard
    // opens on the welcome page instead.
    if (PrepareStep(step))
        ShowStep(step);
    else
        ShowStep(wsWelcome);
    m_startDone = true;
}

void TMainForm::setFocusForStep(int Step)
{
    const TKarbantartasInfo& k = job().KarbantartasInfo;
    switch (Step) {
    case wsWelcome:
        switch (k.Karbantartas) {
        case kmRestore:
            VisszatoltesRB->setFocus();
            break;
        case kmUpdate:
            FrissitesRB->setFocus();
            break;
        case kmProgramBackup:
            ProgramMentesRB->setFocus();
            break;
        case kmProgramRestore:
            ProgramVisszatoltesRB->setFocus();
            break;
        case kmSQLServer:
            break;
        default:
            MentesRB->setFocus();
            break;
        }
        break;
    case wsProgram:
        ProgramokLV->setFocus();
        break;
    case wsConnection:
        (RemoteMachineRB->isChecked() ? RemoteMachineRB : LocalMachineRB)->setFocus();
        break;
    case wsCompanies:
        (TobbcegesRB->isChecked() ? static_cast<QWidget*>(CegekTV) : CegekLV)->setFocus();
        break;
    case wsBackupDestination: {
        QRadioButton* radios[] = {MentesPrimaryPathRB, MentesSecondaryPathRB, MentesFloppyRB, MentesPathRB,
                                  MentesEMailRB};
        // Clamps the stored value to the last button, so a value outside the range, say 9, gives
        // index 4 and does not read past the array.
        radios[std::min<int>(k.MentesDestination, 4)]->setFocus();
        break;
    }
    case wsRestoreSource: {
        QRadioButton* radios[] = {ViszatoltesPrimaryRB, VisszatoltesSecondaryRB, VisszatoltesFloppyRB,
                                  VisszatoltesPathRB};
        // The same clamp with one button fewer: a stored 4, valid as a backup destination, would
        // end at index 3 here.
        radios[std::min<int>(k.VisszatoltesSource, 3)]->setFocus();
        break;
    }
    case wsBackupSummary:
    case wsRestoreSummary:
    case wsUpdateSummary:
        TovabbButton->setFocus();
        break;
    case wsTasks: {
        TovabbButton->setFocus();
        // Tasks without a case of their own keep this default, including a job in which no task
        // has been chosen yet.
        QRadioButton* r = ConfigServiceRB;
        switch (k.SzerverFeladat) {
        case 2:
            r = RendszerDBServiceRB;
            break;
        case 3:
            r = CegDBServiceRB;
            break;
        case 5:
            r = PermissionServiceRB;
            break;
        case 7:
            r = LogServiceRB;
            break;
        case 8:
            r = SetupServiceRB;
            break;
        case 10:
            r = CsatlakozasHibakeresesRB;
            break;
        default:
            break;
        }
        r->setFocus();
        break;
    }
    case wsConfig:
        // ShowStep has hidden this button shortly before, so it must be shown again here, after
        // that call. The fall-through then gives the focus to the page's own widget like on the
        // other server pages.
        MentesBezarasInditasButton->setVisible(true);
        [[fallthrough]];
    default:
        if (m_serverPages.contains(Step) && m_serverPages[Step].Focus) m_serverPages[Step].Focus->setFocus();
        break;
    }
}

void TMainForm::refreshDriveCombos()
{
    // The drives are listed again on each display of the page, so a medium connected after the
    // program was started appears. This replaces the lists filled in the constructor.
    fillDriveCombo(FrissitesFloppyCombo, false);
    fillDriveCombo(FrissitesCDCombo, true);
    FrissitesCDRB->setEnabled(FrissitesCDCombo->count() > 0);
    FrissitesFloppyRB->setEnabled(FrissitesFloppyCombo->count() > 0);
    // A source without a drive must not stay checked once it is disabled. The path choice takes
    // over because it needs no drive.
    if (!FrissitesCDRB->isEnabled() && FrissitesCDRB->isChecked()) FrissitesPathRB->setChecked(true);
    if (!FrissitesFloppyRB->isEnabled() && FrissitesFloppyRB->isChecked()) FrissitesPathRB->setChecked(true);
    QRadioButton* r = FrissitesPathRB;
    switch (job().KarbantartasInfo.FrissitesSource) {
    case 1:
        r = FrissitesFloppyRB;
        break;
    case 2:
        r = FrissitesInternetRB;
        break;
    case 3:
        r = FrissitesCDRB;
        break;
    default:
        break;
    }
    // The stored source wins over the button checked so far, unless its drive has gone: a stored 3
    // with no CD drive finds FrissitesCDRB disabled and ends at the path choice.
    if (!r->isEnabled()) r = FrissitesPathRB;
    r->setChecked(true);
    r->setFocus();
}

void TMainForm::ShowStep(int Step)
{
    // Display only: no page is checked or filled from the job here, apart from the drive lists of
    // the update source. Callers that need preparation call PrepareStep first, while m_current
    // still names the old page.
    m_previous = m_current;
    m_current = Step;
    const std::uint8_t op = job().KarbantartasInfo.Karbantartas;
    // Going back stops at m_first, which is not always the welcome page; a preset program moves it
    // forward to the first page really shown.
    VisszaButton->setEnabled(Step != m_first);
    MentesBezarasInditasButton->hide();
    TovabbButton->setText(WizardNextCaption(op, Step, m_last));
    MainPanel->setVisible(Step == wsWelcome);
    KarbantartoPageControl->setVisible(Step != wsWelcome);
    FelsoPanel->setVisible(Step != wsWelcome);
    // Handles the pending show, hide and layout events before the page is switched and the focus
    // is set.
    QCoreApplication::processEvents();
    if (Step != wsWelcome) {
        if (QWidget* page = pageOf(Step)) KarbantartoPageControl->setCurrentWidget(page);
        const TStepHeader header = WizardStepHeader(Step, op);
        FeladatLabel1->setText(header.Title);
        FeladatLabel2->setText(header.Subtitle);
    }
    // Done after the page has become visible, because the method also sets the focus.
    // setFocusForStep has no case for this step, so that focus stays.
    if (Step == wsUpdateSource) refreshDriveCombos();
    setFocusForStep(Step);
}

void TMainForm::fillProgramList()
{
    ProgramokLV->clear();
    FillInstalledProgramList(Programs, job());
    for (const TInstalledProgram& p : Programs.Items)
        new QTreeWidgetItem(ProgramokLV, {p.Caption, p.Verzioszam, p.UtolsoMentes, p.ConnectionString});
    // The error row comes after the programs, so its index is not below the number of programs.
    // With two programs it is row 2, and leaveProgramPage, which accepts rows 0 and 1, does not
    // mistake it for one of them.
    if (!Programs.Error.isEmpty()) new QTreeWidgetItem(ProgramokLV, {QStringLiteral("Hiba"), Programs.Error});
    if (Programs.Selected >= 0 && Programs.Selected < ProgramokLV->topLevelItemCount())
        ProgramokLV->setCurrentItem(ProgramokLV->topLevelItem(Programs.Selected));
}

// Copies the chosen program's settings line into the job: connection data, program data, backup
// folders and the way file names are built. Later pages read these from the job and not from the
// list, so this has to succeed before the connection page is prepared. It fails only when there is
// no program at all.
bool TMainForm::leaveProgramPage()
{
    TKarbantartasAdatok& j = job();
    const int count = static_cast<int>(Programs.Items.size());
    QTreeWidgetItem* current = ProgramokLV->currentItem();
    // An item can be current without being selected, as after the selection was cleared. Both are
    // required for it to count as the user's choice.
    int row = current && current->isSelected() ? ProgramokLV->indexOfTopLevelItem(current) : -1;
    const bool explicitChoice = row >= 0 && row < count;
    // Without a valid choice the first program is used: with two programs, a click on the error
    // row gives row 0 and is not treated as explicit. An empty list gives -1 and the warning
    // below.
    if (!explicitChoice) row = count > 0 ? 0 : -1;
    if (row < 0)
        return library::ShowWarningAndFocus(QStringLiteral("Nem választotta ki a programot!"), ProgramokLV, false);
    const QString line = Programs.Items[row].SettingsLine;
    const auto value = [&line](const char* name) { return GetSettingsLineValue(line, QString::fromLatin1(name)); };
    const auto number = [&value](const char* name, int fallback) {
        bool ok = false;
        const int n = value(name).trimmed().toInt(&ok);
        // A missing or non-numeric value gives the fallback: "12" gives 12, while an empty text
        // for MentesTipus gives 1.
        return ok ? n : fallback;
    };
    j.Connection.ServerName = value("ServerName");
    j.Connection.DatabasePath = value("DBPath");
    j.Connection.UserInfo1 = value("UserName");
    j.Connection.UserInfo2 = value("Password");
    j.Connection.PortName = value("PortName");
    j.Connection.ConnectionProtocol = IsTCPProtocolName(value("ConnectionProtocol")) ? 1 : 0;
    j.Connection.CutToLimits();
    const int lineKind = number("Program", 0);
    const std::uint8_t op = j.KarbantartasInfo.Karbantartas;
    TKezeltProgramInfo& p = j.Program;
    // An update job preset for a different kind than the chosen line takes the maintained
    // program's own folder. In this branch the name, database folder and version in the job keep
    // their earlier values; only the path and possibly the kind change.
    if (lineKind != p.ProgramKod && p.ProgramKod != 0 && op == kmUpdate) {
        p.ProgramPath = j.Karbantarto.ProgramPath;
        const int kind = p.ProgramKod;
        const bool ownKind = (kind >= 1 && kind <= 8) || (kind >= 13 && kind <= 15);
        // The preset kind survives only when the first row was chosen explicitly and the kind lies
        // outside 1 to 8 and 13 to 15. Preset 10 with row 0 chosen stays 10; preset 10 with row 1
        // takes the line's kind, and preset 3 takes it with any row.
        if (!(explicitChoice && row == 0 && !ownKind)) p.ProgramKod = static_cast<std::uint8_t>(lineKind);
    } else {
        p.ProgramKod = static_cast<std::uint8_t>(lineKind);
        const library::TProgramKindInfo& info = library::ProgramKindInfo(lineKind);
        p.ProgramAzonosito = info.ProductName.left(30);
        p.ProgramNev = info.Description.left(100);
        p.ProgramExeName = info.ExeFile;
        p.ProgramPath = IncludeTrailingSlash(value("ProgramPath"));
        p.DatabasePath = IncludeTrailingSlash(value("DBPath"));
        p.Verzioszam = value("Verzioszam").left(12);
        // This version is read from the program file on disk, whereas Verzioszam above is what the
        // settings line records. The two are kept apart because they can differ.
        p.FileVersionString =
            library::GetFileVersionInfoValue(p.ProgramPath + p.ProgramExeName, QStringLiteral("FILEVERSION")).left(12);
        p.UtolsoCegKod = number("UtolsoCegKod", 0);
    }
    TKarbantartasInfo& k = j.KarbantartasInfo;
    k.PrimaryPath = IncludeTrailingSlash(value("MentesPath1"));
    k.SecondaryPath = IncludeTrailingSlash(value("MentesPath2"));
    k.FileNameUsing = static_cast<std::uint8_t>(number("MentesTipus", 1));
    k.FileNameGenerate = static_cast<std::uint8_t>(number("MentesFileNameGenerate", 0));
    static const char* const custom[] = {"CustomMentesPath", "CustomVisszatoltesPath", "CustomFrissitesPath",
                                         "CustomProgramMentesPath", "CustomProgramVisszatoltesPath"};
    // Operations 1 to 5 pick the settings name at op - 1, so operation 3 takes custom[2],
    // CustomFrissitesPath. Any other operation has no entry, and its own path becomes empty; the
    // range test also protects the index.
    k.SajatUtvonal = op >= 1 && op <= 5 ? IncludeTrailingSlash(value(custom[op - 1])) : QString();
    // These return references to values shared beyond this window, so from here on other code
    // works with the chosen program's folders.
    ProgramFolder() = p.ProgramPath;
    DefaultDatabasePath() = p.DatabasePath;
    // Kind 10 leaves the selected credentials as they are.
    if (p.ProgramKod != 10) SelectBuiltInCredentials(p.ProgramKod, true);
    LoadProgramKonfiguracio(j.ProgramKonfiguracio, p.ProgramKod);
    return true;
}

void TMainForm::RemoteMachineRBClick()
{
    const bool remote = RemoteMachineRB->isChecked();
    IPEdit->setEnabled(remote);
    PortNameEdit->setEnabled(remote);
    QCoreApplication::processEvents();
    // The handler also runs while the page is still being prepared and another page is current.
    // The focus moves only when the user is really on the connection page, otherwise it would be
    // taken from the page in use.
    if (remote && m_current == wsConnection && RemoteMachineRB->isVisible()) IPEdit->setFocus();
}

void TMainForm::fillConnectionPage()
{
    TKarbantartasAdatok& j = job();
    // The name "localhost", in any mix of upper and lower case, selects the local choice. Any
    // other name or address selects the remote one.
    const bool local = j.Connection.ServerName.toLower() == u"localhost";
    LocalMachineRB->setChecked(local);
    RemoteMachineRB->setChecked(!local);
    // setChecked does not emit clicked, so the handler is called directly to bring the enabled
    // state of the two edits in line with the choice.
    RemoteMachineRBClick();
    DatabasePathEdit->setText(j.Connection.DatabasePath);
    IPEdit->setText(j.Connection.ServerName);
    PortNameEdit->setText(j.Connection.PortName);
    const bool admin = j.KarbantartasInfo.Karbantartas == kmSQLServer && j.KarbantartasInfo.SzerverFeladat == 5;
    // Task 5 of the SQL-server operation works with an administrator login: the box is checked and
    // locked, so leaveConnectionPage asks for that login and the user cannot opt out.
    ConnectWithSysDBACB->setChecked(admin);
    ConnectWithSysDBACB->setEnabled(!admin);
    j.Connection.DatabaseFile = library::ProgramKindInfo(j.Program.ProgramKod).SystemDatabase.left(50);
    j.Connection.Settings = JobConnectionSettings(j);
    m_loggedIn = false;
}

bool TMainForm::leaveConnectionPage()
{
    TKarbantartasAdatok& j = job();
    j.Connection.ServerName = IPEdit->text();
    j.Connection.PortName = PortNameEdit->text();
    j.Connection.DatabasePath = DatabasePathEdit->text();
    j.Connection.DatabaseFile = library::ProgramKindInfo(j.Program.ProgramKod).SystemDatabase.left(50);
    j.Connection.CutToLimits();
    // Settings is built from the fields above. It must be rebuilt after they change and after they
    // have been cut to their limits, or the login would use older values than the ones shown.
    j.Connection.Settings = JobConnectionSettings(j);
    if (ConnectWithSysDBACB->isChecked()) {
        QString user = QStringLiteral("SysDBA");
        QString password = DefaultAdminPassword();
        QString server = j.Connection.Settings.ServerName();
        // The dialog changes the three local strings in place, so cancelling leaves the job as it
        // was filled from the page, and the wizard stays here.
        if (!library::ShowSQLServerLogin(user, password, server, false)) return false;
        // Firebird's Srp checks 32 characters; the stored and the used
        // password are the same.
        j.Connection.Settings.SetUserName(user);
        j.Connection.Settings.SetPassword(password.left(32));
        j.Connection.Settings.SetServerName(server);
        j.Connection.UserInfo1 = user.left(32);
        j.Connection.UserInfo2 = password.left(32);
        j.Connection.ServerName = server;
        // The login data have just changed, so an earlier successful login no longer proves
        // anything and loginNeeded must ask again.
        m_loggedIn = false;
    }
    if (loginNeeded()) return ProgramLogin(true);
    return true;
}

bool TMainForm::loginNeeded() const
{
    // A login already made for the page's data is not repeated; coming back
    // to the page and leaving it again logs in anew.
    return !m_loggedIn && !needsNoDatabase(job().Program.ProgramKod);
}

// Connects to the system database to test the login and, while connected, collects what later
// pages need: the company lists and the server version. Each stage runs only if the one before
// succeeded. The connection is closed again on success and on failure, and m_loggedIn records the
// result.
bool TMainForm::ProgramLogin(bool AllowRetry)
{
    TKarbantartasAdatok& j = job();
    // Declared before the object that receives its address, so it is destroyed after it.
    platform::FbDatabase db;
    TTalvexFBProgramOldRendszer system(&db, nullptr, JobConfiguration(j), j.Program.ProgramKod);
    // Connect works on a copy. The job takes the settings over only after success, so a failed
    // attempt does not overwrite them.
    TFBConnectionSettings settings = j.Connection.Settings;
    bool ok = system.Connect(settings, true, AllowRetry);
    bool pluginFailed = false;
    if (ok) {
        j.Connection.Settings = settings;
        j.Connection.UserInfo1 = settings.UserName();
        j.Connection.UserInfo2 = settings.Password();
        // Task 2 of the SQL-server operation goes on without the company lists; for other work a
        // failure to read them counts as a failed login.
        if (!(j.KarbantartasInfo.Karbantartas == kmSQLServer && j.KarbantartasInfo.SzerverFeladat == 2))
            ok = FillCompanyLists(system);
        // An embedded connection has no server to describe.
        if (ok && !j.Connection.ServerName.trimmed().isEmpty())
            GetServerVersionInfo(nullptr, j.ServerVersionInfo, j.Connection.ServerName,
                                 j.Connection.ConnectionProtocol, j.Connection.UserInfo1, j.Connection.UserInfo2);
    }
    // Closed before the next login and the warning below, so the progress window does not stand in
    // front of them, whatever the result so far.
    library::CloseProgress();
    if (ok) {
        ok = LoginToSystemDatabase(system, j.ProgramKonfiguracio.Felhasznalo, QString(), true);
        // A refused program login is kept apart from a failed connection, because the connection
        // warning below and its last-error text would not fit it.
        pluginFailed = !ok;
    }
    if (!ok && !pluginFailed) {
        library::ShowWarningMessage(library::PlainTextToMarkup(QStringLiteral("A bejelentkezés sikertelen (") +
                                                               library::LastErrorMessage() + QStringLiteral(")!")));
        // The focus is moved only if the user came here with the Tovább button. The server name is
        // offered for correction when it can be edited, otherwise the database path.
        if (TovabbButton->hasFocus()) {
            QLineEdit* edit = IPEdit->isEnabled() ? IPEdit : DatabasePathEdit;
            edit->setFocus();
            edit->selectAll();
        }
    }
    system.Disconnect();
    m_loggedIn = ok;
    return ok;
}

bool TMainForm::FillCompanyLists(TTalvexFBProgramOldRendszer& System)
{
    TKarbantartasAdatok& j = job();
    // The lists below run parallel to the rows of CegekLV: index i in each describes row i.
    // eventFilter and CollectChosenCompanies depend on that, so they are cleared and filled
    // together, and the list must not be sorted on its own.
    CegekLV->clear();
    CegNevekLC.clear();
    CegekKodILC.clear();
    CegEvekILC.clear();
    CegekFileNameLC.clear();
    CegekEUAdoszamLC.clear();
    j.AdatbazisCegek.clear();
    TCompanyListing listing;
    if (!ReadCompanyListing(System, listing)) return false;

    QList<QTreeWidgetItem*> rows;
    rows.reserve(listing.Active.size());
    for (const TCompanyRow& r : listing.Active) {
        CegNevekLC << r.Cegnev;
        CegekKodILC << r.Kod;
        CegEvekILC << r.Ev;
        CegekFileNameLC << r.DBFileNev;
        CegekEUAdoszamLC << r.EUAdoszam;
        rows << new QTreeWidgetItem({r.Adoszam, r.Cegnev, r.EUAdoszam});
    }
    CegekLV->addTopLevelItems(rows);
    if (!rows.isEmpty()) {
        int chosen = static_cast<int>(CegekKodILC.indexOf(j.Program.UtolsoCegKod));
        // The company used last may be missing from the active ones; indexOf then gives -1 and the
        // first row is chosen.
        if (chosen < 0) chosen = 0;
        CegekLV->setCurrentItem(rows[chosen]);
        // Scrolls to the row after the chosen one, so the chosen one is not left at the very edge.
        // The last row is the limit: with 5 rows and row 4 chosen, the smaller of 5 and 4 is 4.
        CegekLV->scrollToItem(rows[std::min<int>(chosen + 1, static_cast<int>(rows.size()) - 1)]);
    }

    // Painting is switched off while the tree is rebuilt and must be switched on again before
    // returning.
    CegekTV->setUpdatesEnabled(false);
    CegekTV->ClearNodes();
    m_nodes = BuildCompanyTree(listing.All, listing.Active);
    m_treeItems.clear();
    m_treeItems.reserve(m_nodes.size());
    for (const TCompanyTreeNode& n : m_nodes) {
        // Parent is an index into the same node list and must name an earlier node, because
        // m_treeItems holds just the items made so far. A negative index means a top-level node.
        // Afterwards item i belongs to node i, which CollectChosenCompanies uses to find the check
        // state.
        QStandardItem* parent = n.Parent < 0 ? nullptr : m_treeItems[n.Parent];
        QStandardItem* item = CegekTV->AddNode(parent, n.Text);
        item->setEditable(false);
        m_treeItems << item;
    }
    QStandardItemModel* model = CegekTV->Items();
    // The starting state is set before the preselection below, which would otherwise be wiped out
    // again.
    for (int i = 0; i < model->rowCount(); ++i)
        library::checktree::SetNodeState(model->item(i), library::csUnchecked);
    for (const TCompanyRow& r : listing.All)
        j.AdatbazisCegek.append(CompanyEntry(r));
    m_archiveTree = false;
    const int node = FindCompanyTreeNode(m_nodes, j.Program.UtolsoCegKod);
    if (node >= 0) {
        // Remembers whether the company used last lies in the archive branch. PrepareStep uses
        // this to open the company page of a backup with the several-companies choice. If the
        // company is not in the tree, nothing is checked and the flag stays false.
        m_archiveTree = IsArchiveBranch(m_nodes, node);
        CegekTV->setCurrentIndex(m_treeItems[node]->index());
        library::checktree::SetNodeState(m_treeItems[node], library::csChecked);
    }
    CegekTV->expandAll();
    CegekTV->setUpdatesEnabled(true);
    return true;
}

void TMainForm::EgycegesRBClick()
{
    const bool single = EgycegesRB->isChecked();
    CegekLV->setEnabled(single);
    CegekLV->setVisible(single);
    CegekTV->setEnabled(!single);
    CegekTV->setVisible(!single);
    // Brings the preselected company into view when the tree is the view being shown; without a
    // current node there is nothing to scroll to.
    if (!single && CegekTV->currentIndex().isValid()) CegekTV->scrollTo(CegekTV->currentIndex());
    // Lets the change of visibility take effect before the view that has just appeared is given
    // the focus.
    QCoreApplication::processEvents();
    (single ? static_cast<QWidget*>(CegekLV) : CegekTV)->setFocus();
    CegSelectAllButton->setVisible(!single);
    CegSelectAllButton->setEnabled(!single);
    CegSelectTorlesButton->setVisible(!single);
    CegSelectTorlesButton->setEnabled(!single);
}

void TMainForm::arrangeCompanyPage()
{
    const bool backup = job().KarbantartasInfo.Karbantartas == kmBackup;
    MentesSelectCegLabel->setVisible(backup);
    MentesJellegGB->setVisible(backup);
    // Outside a backup the choice of kind is hidden, so a setting left over from an earlier visit
    // must be undone; otherwise the tree would appear for an operation that works with one
    // company.
    if (!backup) EgycegesRB->setChecked(true);
    EgycegesRBClick();
}

bool TMainForm::CollectChosenCompanies()
{
    TKarbantartasAdatok& j = job();
    library::ShowProgress(QStringLiteral("Céginformációk összegyűjtése..."), QStringLiteral("Folyamat"), false, false);
    // Keeps the user from starting another move while the statistics are read. There is no early
    // return between here and setEnabled(true); keep it so, or the window would stay locked.
    setEnabled(false);
    bool ok = false;
    if (TobbcegesRB->isChecked() && j.KarbantartasInfo.Karbantartas == kmBackup) {
        j.Cegek.clear();
        for (int i = 0; i < m_nodes.size(); ++i) {
            const TCompanyTreeNode& n = m_nodes[i];
            // Takes nodes of level 1 that are fully checked. Grouping nodes are skipped even when
            // they are checked, so a group does not enter the job as if it were a company.
            if (n.Level() != 1 || library::checktree::GetNodeState(m_treeItems[i]) != library::csChecked) continue;
            TKarbantartasCegInfo c = CompanyEntry(n);
            FillCompanyStatistics(j, c, c.DBFileNev);
            j.Cegek.append(c);
        }
        // With nothing checked the job's list is left empty and the page is not left.
        ok = !j.Cegek.isEmpty();
    } else if (QTreeWidgetItem* item = CegekLV->currentItem()) {
        const int row = CegekLV->indexOfTopLevelItem(item);
        TKarbantartasCegInfo c;
        // value(row) gives an empty or zero default for a row outside the list, where operator[]
        // would require a valid index.
        c.Kod = CegekKodILC.value(row);
        c.Cegnev = CegNevekLC.value(row).left(100);
        c.Adoszam = item->text(0).left(20);
        c.EUAdoszam = CegekEUAdoszamLC.value(row).left(20);
        c.DBFileNev = CegekFileNameLC.value(row);
        c.Ev = CegEvekILC.value(row);
        c.ArchivKod = 0;
        FillCompanyStatistics(j, c, c.DBFileNev);
        // Replaces the whole list, so companies from an earlier backup choice do not remain in the
        // job.
        j.Cegek = {c};
        ok = true;
    }
    setEnabled(true);
    QCoreApplication::processEvents();
    library::CloseProgress();
    if (!ok)
        library::ShowWarningAndFocus(QStringLiteral("Nem választotta ki a menteni kívánt cége(ke)t!"), CegekLV);
    return ok;
}

bool TMainForm::RefreshRestoreTargets()
{
    TKarbantartasAdatok& j = job();
    library::ShowProgress(QStringLiteral("Céginformációk összegyűjtése..."), QStringLiteral("Folyamat"), false, false);
    setEnabled(false);
    // The namespace has to be named: inside this method the member of the same name hides the
    // function, and an unqualified call would not reach it. The callback fills the statistics of
    // each target it is given.
    const bool ok = maintenance::RefreshRestoreTargets(
        j, ArchivKarbantartasAdatok(), [&j](TKarbantartasCegInfo& t) { FillCompanyStatistics(j, t, t.DBFileNev); });
    setEnabled(true);
    library::CloseProgress();
    return ok;
}

void TMainForm::enterBackupDestination()
{
    TKarbantartasAdatok& j = job();
    // At automation level 1 the companies already in the job are brought up to date from the
    // database first, because the file name proposed next is made from the job.
    if (j.KarbantartasInfo.SemiAutomaticLevel == 1)
        for (TKarbantartasCegInfo& c : j.Cegek)
            RefreshCompanyFromDatabase(j, c.Kod, c);
    j.KarbantartasInfo.FileName = ProposeBackupFileName(j);
    PrimaryPathLabel->setText(j.KarbantartasInfo.PrimaryPath);
    SecondaryPathLabel->setText(j.KarbantartasInfo.SecondaryPath);
    MentesFloppyRB->setEnabled(!firstRemovableDrive().isEmpty());
    const QFileInfo name(j.KarbantartasInfo.FileName);
    // A proposed name without a folder leaves the starting folder alone; path() of a bare name
    // would be ".", the current directory.
    if (j.KarbantartasInfo.FileName.contains('/')) DestinationFileSaveDialog->SetInitialDir(name.path());
    DestinationFileSaveDialog->SetFileName(name.fileName());
    // The dialog's own overwrite question is turned off because DestinationFileSaveDialogCanClose
    // asks instead, after looking at what the existing file contains.
    DestinationFileSaveDialog->SetOverwritePrompt(false);
}

bool TMainForm::leaveBackupDestination()
{
    TKarbantartasAdatok& j = job();
    TKarbantartasInfo& k = j.KarbantartasInfo;
    const std::uint8_t kind = j.Program.ProgramKod;
    // Keeps the bare name of the last proposal or choice. The folder is decided anew by the
    // destination button, so switching from the primary to the secondary path keeps the name and
    // changes the place.
    const QString fileName = QFileInfo(DestinationFileSaveDialog->FileName()).fileName();
    k.FileName = fileName;
    k.MentesDestination = static_cast<std::uint8_t>(
        MentesSecondaryPathRB->isChecked() ? 1
        : MentesFloppyRB->isChecked()      ? 2
        : MentesPathRB->isChecked()        ? 3
        : MentesEMailRB->isChecked()       ? 4
                                           : 0);
    // A backup sent by mail has no folder of the user's to choose, so the dialog and the checks
    // attached to it are skipped.
    if (k.MentesDestination == 4) {
        k.FileName = BackupFileNameWithSuffix(fileName, kind);
        return true;
    }
    const QString folder = offeredFolder(k, k.MentesDestination);
    DestinationFileSaveDialog->SetInitialDir(folder);
    DestinationFileSaveDialog->SetFileName(fileName);
    DestinationFileSaveDialog->SetOverwritePrompt(false);
    if (!DestinationFileSaveDialog->Execute(this)) return false;
    k.FileName = BackupFileNameWithSuffix(DestinationFileSaveDialog->FileName(), kind);
    // The folder really chosen becomes the user's own path, so the next visit offers it again. The
    // other destinations do not change it.
    if (k.MentesDestination == 3) k.SajatUtvonal = folderOf(DestinationFileSaveDialog->FileName());
    return true;
}

// Decides whether the chosen backup file is acceptable. The place is checked first; the question
// about overwriting comes only if the place is allowed, so the user is not asked about a file that
// would be refused anyway.
bool TMainForm::DestinationFileSaveDialogCanClose(library::TOpenDialog& Dialog)
{
    TKarbantartasAdatok& j = job();
    const QString chosen = Dialog.FileName();
    const QString folder = comparableFolder(QFileInfo(chosen).absolutePath());
    bool allowed = true;
    // For the floppy choice any removable drive will do, not just the one offered.
    if (MentesFloppyRB->isChecked()) {
        allowed = library::IsRemovableDrivePath(folder);
        if (!allowed) library::ShowInfoMessage(QStringLiteral("Floppy meghajtót kell kiválasztania."));
    } else {
        QString offered;
        if (MentesPrimaryPathRB->isChecked()) offered = j.KarbantartasInfo.PrimaryPath;
        if (MentesSecondaryPathRB->isChecked()) offered = j.KarbantartasInfo.SecondaryPath;
        // The primary and secondary paths accept exactly the offered folder: with "/mentes/"
        // offered, "/mentes/2020/" is refused. A path of the user's own is not limited.
        if ((MentesPrimaryPathRB->isChecked() || MentesSecondaryPathRB->isChecked()) &&
            folder != comparableFolder(offered)) {
            allowed = false;
            library::ShowInfoMessage(QStringLiteral("Csak a felajánlott könyvtárba menthet."));
        }
    }
    // The test for an existing file uses the name that leaveBackupDestination will store, with its
    // suffix, and not the name as typed. Testing the typed name could miss the file that is about
    // to be overwritten.
    const QString name = BackupFileNameWithSuffix(chosen, j.Program.ProgramKod);
    if (allowed && QFileInfo(name).isFile()) {
        // The existing file is read into a local record, so neither the job nor the archive record
        // changes while the user decides. A file not recognised as a data backup gets the plain
        // question instead of the comparison.
        TKarbantartasAdatok existing;
        InitKarbantartasAdatok(existing);
        ReadBackupInfoFromFile(name, existing, true);
        if (existing.KarbantartasInfo.Info.Tipus == itBackup) {
            TMentesInfoForm form(this);
            allowed = form.ConfirmBackupOverwrite(j, name);
        } else {
            allowed = library::AskQuestion(QStringLiteral("Valóban felülírja a kiválasztott állományt?")) == 6;
        }
    }
    return allowed;
}

bool TMainForm::SourceFileOpenDialogCanClose(library::TOpenDialog& Dialog)
{
    TKarbantartasAdatok& j = job();
    TKarbantartasAdatok& archive = ArchivKarbantartasAdatok();
    // Nothing of an archive chosen before may survive into this one.
    InitKarbantartasAdatok(archive);
    const bool read = ReadBackupInfoFromFile(Dialog.FileName(), archive, true);
    if (!read || archive.KarbantartasInfo.Info.Tipus != itBackup) {
        library::ShowInfoMessage(QStringLiteral("A kiválasztott állomány nem adat mentés, vagy megsérült."));
        return false;
    }
    // A valid backup of another program kind is refused as well. The archive record then holds the
    // refused file's data until the next attempt clears it, so it may be used only after this
    // check has returned true.
    if (archive.Program.ProgramKod != j.Program.ProgramKod) {
        library::ShowInfoMessage(library::PlainTextToMarkup(
            QStringLiteral("A kiválasztott állomány nem ") +
            library::ProgramKindInfo(j.Program.ProgramKod).ProductName + QStringLiteral(" mentés.")));
        return false;
    }
    return true;
}

bool TMainForm::leaveRestoreSource()
{
    TKarbantartasAdatok& j = job();
    TKarbantartasInfo& k = j.KarbantartasInfo;
    TKarbantartasAdatok& archive = ArchivKarbantartasAdatok();
    const QString fileName = QFileInfo(SourceFileOpenDialog->FileName()).fileName();
    k.FileName = fileName;
    k.VisszatoltesSource = static_cast<std::uint8_t>(VisszatoltesSecondaryRB->isChecked() ? 1
                                                     : VisszatoltesFloppyRB->isChecked()  ? 2
                                                     : VisszatoltesPathRB->isChecked()    ? 3
                                                                                          : 0);
    // The proposed folder follows the chosen source button, and a missing one is created so that
    // the dialog can open in it.
    const QString folder = offeredFolder(k, k.VisszatoltesSource);
    SourceFileOpenDialog->SetInitialDir(folder);
    SourceFileOpenDialog->SetFileName(fileName);
    if (!SourceFileOpenDialog->Execute(this)) return false;
    const QString chosen = SourceFileOpenDialog->FileName();
    k.FileName = withAmsExtension(chosen);
    j.MentettKarbantartasInfo = archive.KarbantartasInfo;
    // From here on the stages depend on each other: the source is checked, the targets are built,
    // then the user confirms. A failed stage skips the rest. The progress window is closed and the
    // window enabled again before the confirmation form opens.
    bool ok = CheckRestoreSource(j, archive);
    if (ok) {
        // A description that carries no file name gets the chosen one, so the pages that read the
        // archive record have a name to work with.
        if (archive.KarbantartasInfo.FileName.isEmpty()) archive.KarbantartasInfo.FileName = k.FileName;
        library::ShowProgress(QStringLiteral("Céginformációk összegyűjtése..."), QStringLiteral("Folyamat"), false,
                              false);
        setEnabled(false);
        ok = BuildRestoreTargets(j, archive,
                                 [&j](TKarbantartasCegInfo& t) { FillCompanyStatistics(j, t, t.DBFileNev); });
        setEnabled(true);
        library::CloseProgress();
    }
    if (ok) {
        TMentesInfoForm form(this);
        ok = form.ConfirmRestore(j, archive);
    }
    // Taken over only after the confirmation, so a refused restore leaves the job's data as they
    // were.
    if (ok) j.KozosAdatok = archive.KozosAdatok;
    // Remembered even when the restore was refused, so the next attempt starts in the same folder.
    // A cancelled dialog has returned earlier and changes nothing here.
    if (k.VisszatoltesSource == 3) k.SajatUtvonal = folderOf(chosen);
    return ok;
}

bool TMainForm::leaveUpdateSource()
{
    TKarbantartasAdatok& j = job();
    TKarbantartasInfo& k = j.KarbantartasInfo;
    const QString fileName = QFileInfo(FrissitesFileOpenDialog->FileName()).fileName();
    k.FileName = fileName;
    k.FrissitesSource = static_cast<std::uint8_t>(FrissitesFloppyRB->isChecked()   ? 1
                                                  : FrissitesCDRB->isChecked()     ? 3
                                                  : FrissitesInternetRB->isChecked() ? 2
                                                                                     : 0);
    QString folder;
    switch (k.FrissitesSource) {
    case 1:
        folder = FrissitesFloppyCombo->currentText();
        break;
    case 3:
        folder = FrissitesCDCombo->currentText();
        break;
    default:
        // Both the downloaded file and the internet choice come here; the internet choice returns
        // before the folder is used.
        folder = k.SajatUtvonal;
        break;
    }
    // The internet search settles this source alone; no file dialog is opened, and the download
    // itself waits until the last page.
    if (k.FrissitesSource == 2) return SearchUpdateOnInternet(j);
    QString found;
    // A package found on the medium is taken without asking. Only if none is found does the file
    // dialog open, starting in that drive's folder.
    if (k.FrissitesSource == 1 || k.FrissitesSource == 3) found = FindUpdateInFolder(j, folder);
    if (!found.isEmpty()) {
        k.FileName = found;
    } else {
        // Only the user's own folder is created when missing; nothing is created on a removable
        // drive or a CD.
        if (k.FrissitesSource == 0 && !folder.isEmpty()) QDir().mkpath(folder);
        FrissitesFileOpenDialog->SetInitialDir(folder);
        FrissitesFileOpenDialog->SetFileName(fileName);
        if (!FrissitesFileOpenDialog->Execute(this)) return false;
        k.FileName = FrissitesFileOpenDialog->FileName();
        if (k.FrissitesSource == 0) k.SajatUtvonal = folderOf(k.FileName);
    }
    // A package found automatically and one chosen by hand pass the same header check before the
    // summary page.
    return CheckUpdatePackageHeader(j);
}

void TMainForm::writeSummary(QTextEdit* Memo, const TSummary& Summary)
{
    Memo->clear();
    // AppendRichLine uses this property to recognise the first line. Without the reset, a second
    // summary in the same memo would begin with an empty line.
    Memo->setProperty("hasLines", false);
    for (const TSummaryLine& line : Summary)
        AppendRichLine(Memo, line.Text, line.Heading);
    // The lines are appended at the end, so the memo is moved back to show the beginning of a long
    // summary.
    Memo->moveCursor(QTextCursor::Start);
    Memo->ensureCursorVisible();
}

void TMainForm::AppendRichLine(QTextEdit* RichEdit, const QString& Text, bool Underline)
{
    QTextCursor cursor(RichEdit->document());
    cursor.movePosition(QTextCursor::End);
    // The first line goes into the empty document's only block.
    const bool first = !RichEdit->property("hasLines").toBool() && RichEdit->document()->isEmpty();
    QTextCharFormat format;
    format.setFontUnderline(Underline);
    if (!first) cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(Text, format);
    RichEdit->setProperty("hasLines", true);
    // Further typing starts plain.
    QTextCharFormat plain;
    cursor.setCharFormat(plain);
    RichEdit->setCurrentCharFormat(plain);
}

// Passes the program page for a job that already names its program. It selects the matching row,
// runs the preparation of the following page as if the user had pressed Tovább, and changes Step
// only if that succeeds; otherwise the program page is shown.
void TMainForm::runPresetProgram(int& Step)
{
    TKarbantartasAdatok& j = job();
    const QString product = library::ProgramKindInfo(j.Program.ProgramKod).ProductName;
    for (int i = 0; i < ProgramokLV->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ProgramokLV->topLevelItem(i);
        const bool match = item->text(0).compare(product, Qt::CaseInsensitive) == 0;
        // Each row's selection is set explicitly, because leaveProgramPage requires the current
        // row to be selected too. With no match nothing stays selected, and that method falls back
        // to the first program.
        item->setSelected(match);
        if (match) ProgramokLV->setCurrentItem(item);
    }
    // PrepareStep checks the page named by m_current. Setting it here makes the nested call leave
    // the program page, and so copies the selected program's data into the job.
    m_current = wsProgram;
    if (j.KarbantartasInfo.Karbantartas == kmSQLServer) {
        m_first = wsTasks;
        int s = wsTasks;
        if (PrepareStep(s)) Step = s;
        return;
    }
    int s = wsConnection;
    if (!PrepareStep(s)) return;
    // In both cases the first step becomes the page that was reached, so the Vissza button does
    // not lead to pages that were passed over.
    if (s != wsConnection) {
        m_first = s;
    } else {
        m_first = wsConnection;
    }
    Step = s;
}

// Checks the page named by m_current and prepares Step, which is passed by reference because it
// can be redirected. On false the caller must not show the step. It calls itself for preset
// programs, and those calls may move m_current and m_first.
bool TMainForm::PrepareStep(int& Step)
{
    TKarbantartasAdatok& j = job();
    TKarbantartasInfo& k = j.KarbantartasInfo;
    const int from = m_current;
    // Compared by step number. On the way back the pages of this window are left without checks,
    // so unfinished input does not hold the user there.
    bool forward = Step > from;
    bool ok = true;
    // The checks of the page being left.
    switch (from) {
    case wsProgram:
        if (forward) ok = leaveProgramPage();
        break;
    case wsConnection:
        // In the SQL-server operation the task page comes before the connection page although its
        // number is higher, so going back to it looks like forward. The exception lets the user
        // return without logging in.
        if (forward && Step != wsTasks) ok = leaveConnectionPage();
        break;
    case wsCompanies:
        if (forward) ok = CollectChosenCompanies();
        break;
    case wsBackupDestination:
        if (forward) ok = leaveBackupDestination();
        break;
    case wsRestoreSource:
        if (forward) ok = leaveRestoreSource();
        break;
    case wsUpdateSource:
        if (forward) ok = leaveUpdateSource();
        break;
    case wsTasks:
        if (Step >= wsTasks) {
            k.SzerverFeladat = static_cast<std::uint8_t>(library::GetCheckedRadioTag(ServicePanel, 0));
            const TTaskRoute route = WizardTaskRoute(k.SzerverFeladat);
            // The chosen task decides where the operation ends. A negative value means the route
            // sets no last step, and the present one is kept.
            if (route.Last >= 0) m_last = route.Last;
            // Replaces the step asked for: whatever the caller passed, the page of the chosen task
            // is entered.
            Step = route.Target;
            // The task's page is entered forward even when it lies before
            // the task page (the connection page).
            forward = true;
        }
        break;
    default:
        // Unlike the pages above, a server page is asked in both directions and may refuse even
        // the way back.
        if (m_serverPages.contains(from) && m_serverPages[from].Leave) ok = m_serverPages[from].Leave(forward);
        break;
    }
    // A refusal leaves before the new page is touched.
    if (!ok) return false;

    // The preparation of the page to show.
    switch (Step) {
    case wsProgram:
        if (forward) {
            fillProgramList();
            // A program kind already in the job, together with a start beyond the welcome page,
            // marks a preset run. In an ordinary run the list is filled and waits for the user.
            if (j.Program.ProgramKod != 0 && m_first != 0) runPresetProgram(Step);
        }
        break;
    case wsConnection:
        fillConnectionPage();
        // Coming back to the page shows it; only the way forward logs in at once.
        if (m_first != 0 && forward) {
            // A preset program logs in at once; on success the wizard moves on.
            const bool loggedIn = needsNoDatabase(j.Program.ProgramKod) || ProgramLogin(false);
            if (loggedIn) {
                // The nested call below leaves the connection page through leaveConnectionPage.
                // With this flag set, and as long as the administrator box is not checked, it does
                // not log in a second time. The line is needed for kinds without a database, for
                // which ProgramLogin was not called.
                m_loggedIn = true;
                m_current = wsConnection;
                if (m_first >= 1) m_first = wsConnection;
                // An update goes straight to its source page; the other operations follow the
                // normal route from the connection page.
                int next = k.Karbantartas == kmUpdate ? wsUpdateSource
                                                      : WizardNextStep(k.Karbantartas, k.SzerverFeladat, wsConnection);
                // Step changes only if the next page could be prepared; otherwise the connection
                // page itself is shown, filled and ready.
                if (next > 0 && PrepareStep(next)) Step = next;
            }
        }
        break;
    case wsCompanies:
        if (forward) {
            // If the company used last is in the archive branch, a backup starts with the
            // several-companies choice. Other operations start with the single one, and going back
            // keeps what the user chose.
            const bool archive = CegekTV->currentIndex().isValid() && m_archiveTree;
            (archive && k.Karbantartas == kmBackup ? TobbcegesRB : EgycegesRB)->setChecked(true);
        }
        arrangeCompanyPage();
        break;
    case wsBackupDestination:
        if (forward) enterBackupDestination();
        break;
    case wsRestoreSource:
        if (forward) {
            PrimaryPathLabel2->setText(k.PrimaryPath);
            SecondaryPathLabel2->setText(k.SecondaryPath);
            VisszatoltesFloppyRB->setEnabled(!firstRemovableDrive().isEmpty());
            // Forgets the file of an earlier visit, so leaveRestoreSource does not propose it
            // again. Going back keeps it.
            SourceFileOpenDialog->SetFileName(QString());
        }
        break;
    case wsBackupSummary:
        // The summaries are written again on each entry, in both directions, so they reflect what
        // was changed on earlier pages.
        writeSummary(KarbantartasMemo, BackupSummary(j, m_first));
        break;
    case wsRestoreSummary:
        writeSummary(VisszatoltesMemo, RestoreSummary(j, ArchivKarbantartasAdatok()));
        VisszatoltesMemo->setFocus();
        break;
    case wsUpdateSummary:
        // The change notes can be opened only if the package brought some; a stream without data
        // counts as none.
        ValtozasokButton->setEnabled(j.FrissitesInfo.Stream && !j.FrissitesInfo.Stream->data().isEmpty());
        writeSummary(FrissitesMemo, UpdateSummary(j));
        break;
    default:
        // A server page may refuse to be entered; the wizard then stays on the page it was
        // leaving.
        if (m_serverPages.contains(Step) && m_serverPages[Step].Enter) ok = m_serverPages[Step].Enter(forward);
        break;
    }
    return ok;
}

bool TMainForm::GoToStep(int Step)
{
    // Step is this method's own copy and PrepareStep may change it, so the page shown next can
    // differ from the one asked for.
    if (!PrepareStep(Step)) return false;
    ShowStep(Step);
    return true;
}

void TMainForm::NextStep()
{
    TKarbantartasInfo& k = job().KarbantartasInfo;
    if (m_current == wsWelcome) {
        k.Karbantartas = MentesRB->isChecked()                 ? kmBackup
                         : VisszatoltesRB->isChecked()         ? kmRestore
                         : ProgramMentesRB->isChecked()        ? kmProgramBackup
                         : ProgramVisszatoltesRB->isChecked()  ? kmProgramRestore
                         : FrissitesRB->isChecked()            ? kmUpdate
                         : SQLServerRB->isChecked()            ? kmSQLServer
                                                               : kmNone;
        // The last step depends on the operation just chosen. A result of 0 leaves m_last
        // unchanged.
        if (const int last = WizardLastStepOf(k.Karbantartas)) m_last = last;
    }
    const int to = WizardNextStep(k.Karbantartas, k.SzerverFeladat, m_current);
    // A negative result means there is no step in that direction, and the wizard stays where it
    // is.
    if (to < 0) return;
    GoToStep(to);
}

void TMainForm::PreviousStep()
{
    const TKarbantartasInfo& k = job().KarbantartasInfo;
    const int to = WizardPreviousStep(k.Karbantartas, k.SzerverFeladat, m_current);
    if (to < 0) return;
    GoToStep(to);
}

void TMainForm::VisszaButtonClick()
{
    PreviousStep();
}

void TMainForm::TovabbButtonClick()
{
    TKarbantartasAdatok& j = job();
    TKarbantartasInfo& k = j.KarbantartasInfo;
    // The welcome page leads on even if m_last happens to equal it, because the operation and its
    // last step are set when that page is left.
    if (m_current != m_last || m_current == wsWelcome) {
        NextStep();
        return;
    }
    if (k.Karbantartas == kmUpdate && k.FrissitesSource == 2) {
        // The job runs only after a complete download, and the window closes only if both succeed.
        // The downloaded files are deleted in either case, so another attempt downloads them
        // again.
        if (DownloadUpdate(j, DownloadedFiles) && RunMaintenanceJob(j, JobScriptFileName())) close();
        DeleteDownloadedFiles(DownloadedFiles);
        return;
    }
    if (k.Karbantartas == kmSQLServer) {
        // For the SQL-server operation no maintenance job is run here. The page's own Finish does
        // the work and can keep the window open by returning false; a page without Finish simply
        // closes.
        if (m_serverPages.contains(m_current) && m_serverPages[m_current].Finish &&
            !m_serverPages[m_current].Finish())
            return;
        close();
        return;
    }
    if (!RunMaintenanceJob(j, JobScriptFileName())) return;
    // After an interactive backup the wizard returns to the destination page, where the same
    // companies can be saved to another place. ShowStep is called directly, so the proposals on
    // the page are not made anew. Automatic and silent runs close instead, as do the other
    // operations.
    if (k.Karbantartas == kmBackup && !k.Automatikus && !k.Silent) {
        ShowStep(wsBackupDestination);
        library::BringWindowToFront(this);
        return;
    }
    close();
}

void TMainForm::DatabasePathEditButtonClick()
{
    library::TOpenDialog dialog(this, library::TCommonDialogKind::Folder);
    dialog.SetTitle(QStringLiteral("Az adatbázisokat tároló mappa kiválasztása"));
    dialog.SetInitialDir(DatabasePathEdit->text());
    // Cancelling leaves the typed path as it was. The chosen folder only fills the edit; it
    // reaches the job when the connection page is left.
    if (!dialog.Execute(this)) return;
    DatabasePathEdit->setText(IncludeTrailingSlash(dialog.FileName()));
    QCoreApplication::processEvents();
    DatabasePathEdit->setFocus();
    DatabasePathEdit->selectAll();
}

void TMainForm::BezarActionExecute()
{
    // Esc first takes away the path warning of the configuration page.
    if (UtvonalFigyelmeztetoForm().WarningShown()) {
        UtvonalFigyelmeztetoForm().HidePathWarning();
        return;
    }
    if (library::AskQuestion(QStringLiteral("Valóban bezárja a karbantartás programot?")) == 6) close();
}

} // namespace maintenance
