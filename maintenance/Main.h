#pragma once

// The maintenance program's window: a step-by-step wizard over the job
// record. Each step copies its controls into the record when left forward
// and fills its page from the record when entered; the last step hands the
// record to RunMaintenanceJob. The order of steps, the proposed names and
// the summaries come from WizardLogic; this window only shows them.

#include "library/Dialogs.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/WizardLogic.h"

#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStandardItem;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace library
{
class TCheckTreeView;
}

namespace maintenance
{

class TTalvexFBProgramOldRendszer;

// A page of the SQL-server operation shown inside the wizard: Enter fills it
// (Forward: coming from an earlier step), Leave checks it before the wizard
// moves (Forward: towards a later step); false keeps the wizard where it is.
struct TWizardPage
{
    QWidget* Widget = nullptr;
    std::function<bool(bool Forward)> Enter;
    std::function<bool(bool Forward)> Leave;
    // Runs on "Befejezés" when the page is the last step.
    std::function<bool()> Finish;
    // Takes the focus when the page is shown.
    QWidget* Focus = nullptr;
};
// The page of an SQL-server step (12 to 17) over the SQL-server page units;
// SaveAndStart is the window's "save and start" button, which acts for the
// configuration page.
TWizardPage MakeServerPage(int Step, QWidget* Parent, TKarbantartasAdatok& Job, QPushButton* SaveAndStart);

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // --- Steps ---
    void ShowStep(int Step);
    bool PrepareStep(int& Step);
    bool GoToStep(int Step);
    void NextStep();
    void PreviousStep();
    void StartWizard();
    void TovabbButtonClick();
    void VisszaButtonClick();

    // --- Login and companies ---
    bool ProgramLogin(bool AllowRetry);
    bool FillCompanyLists(TTalvexFBProgramOldRendszer& System);
    bool CollectChosenCompanies();
    bool RefreshRestoreTargets();
    void EgycegesRBClick();

    // --- Handlers ---
    bool DestinationFileSaveDialogCanClose(library::TOpenDialog& Dialog);
    bool SourceFileOpenDialogCanClose(library::TOpenDialog& Dialog);
    void RemoteMachineRBClick();
    void DatabasePathEditButtonClick();
    void BezarActionExecute();
    static void AppendRichLine(QTextEdit* RichEdit, const QString& Text, bool Underline);

    // StartWizard has run to its end.
    bool StartDone() const { return m_startDone; }
    int CurrentStep() const { return m_current; }
    int PreviousStepShown() const { return m_previous; }
    int FirstStep() const { return m_first; }
    int LastStep() const { return m_last; }
    bool ArchiveTree() const { return m_archiveTree; }
    const QList<TCompanyTreeNode>& TreeNodes() const { return m_nodes; }
    QStandardItem* TreeItem(int Node) const { return m_treeItems.value(Node); }

    // Welcome panel.
    QWidget* MainPanel;
    QRadioButton* MentesRB;
    QRadioButton* VisszatoltesRB;
    QRadioButton* ProgramMentesRB;
    QRadioButton* ProgramVisszatoltesRB;
    QRadioButton* FrissitesRB;
    QRadioButton* SQLServerRB;
    // Header, pages, buttons.
    QWidget* FelsoPanel;
    QLabel* FeladatLabel1;
    QLabel* FeladatLabel2;
    QStackedWidget* KarbantartoPageControl;
    QPushButton* VisszaButton;
    QPushButton* TovabbButton;
    QPushButton* BezarButton;
    QPushButton* MentesBezarasInditasButton;
    QAction* BezarAction;
    // Hidden: the job-record window (key from the settings).
    QAction* KarbantartasAdatokInfoAction;
    // Step 1.
    QTreeWidget* ProgramokLV;
    // Step 2.
    QRadioButton* LocalMachineRB;
    QRadioButton* RemoteMachineRB;
    QLineEdit* IPEdit;
    QLineEdit* PortNameEdit;
    QCheckBox* ConnectWithSysDBACB;
    QLineEdit* DatabasePathEdit;
    QToolButton* DatabasePathButton;
    // Step 3.
    QLabel* MentesSelectCegLabel;
    QGroupBox* MentesJellegGB;
    QRadioButton* EgycegesRB;
    QRadioButton* TobbcegesRB;
    QTreeWidget* CegekLV;
    library::TCheckTreeView* CegekTV;
    QPushButton* CegSelectAllButton;
    QPushButton* CegSelectTorlesButton;
    // Step 4.
    QRadioButton* MentesPrimaryPathRB;
    QRadioButton* MentesSecondaryPathRB;
    QRadioButton* MentesFloppyRB;
    QRadioButton* MentesPathRB;
    QRadioButton* MentesEMailRB;
    QLabel* PrimaryPathLabel;
    QLabel* SecondaryPathLabel;
    // Step 5.
    QRadioButton* ViszatoltesPrimaryRB;
    QRadioButton* VisszatoltesSecondaryRB;
    QRadioButton* VisszatoltesFloppyRB;
    QRadioButton* VisszatoltesPathRB;
    QLabel* PrimaryPathLabel2;
    QLabel* SecondaryPathLabel2;
    // Steps 6, 7, 9.
    QTextEdit* KarbantartasMemo;
    QTextEdit* VisszatoltesMemo;
    QTextEdit* FrissitesMemo;
    QPushButton* ValtozasokButton;
    // Step 8.
    QRadioButton* FrissitesFloppyRB;
    QComboBox* FrissitesFloppyCombo;
    QRadioButton* FrissitesCDRB;
    QComboBox* FrissitesCDCombo;
    QRadioButton* FrissitesPathRB;
    QRadioButton* FrissitesInternetRB;
    // Step 10.
    QWidget* ServicePanel;
    QRadioButton* ConfigServiceRB;
    QRadioButton* CegDBServiceRB;
    QRadioButton* RendszerDBServiceRB;
    QRadioButton* PortServiceRB;
    QRadioButton* PermissionServiceRB;
    QRadioButton* LastUpdateRB;
    QRadioButton* LogServiceRB;
    QRadioButton* SetupServiceRB;
    QRadioButton* SecurityServiceRB;
    QRadioButton* CsatlakozasHibakeresesRB;

    library::TSaveDialog* DestinationFileSaveDialog;
    library::TOpenDialog* SourceFileOpenDialog;
    library::TOpenDialog* FrissitesFileOpenDialog;

    // Per row of CegekLV.
    QStringList CegNevekLC;
    QList<qint32> CegekKodILC;
    QList<qint32> CegEvekILC;
    QStringList CegekFileNameLC;
    QStringList CegekEUAdoszamLC;
    // The installed programs of the program page.
    TInstalledProgramList Programs;
    QStringList DownloadedFiles;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* makeWelcomePanel();
    QWidget* makePage(int Step, const QStringList& Texts);
    void buildPages();
    QWidget* pageOf(int Step) const { return m_pages.value(Step); }
    void setFocusForStep(int Step);
    void fillProgramList();
    bool leaveProgramPage();
    bool leaveConnectionPage();
    void fillConnectionPage();
    bool leaveBackupDestination();
    bool leaveRestoreSource();
    bool leaveUpdateSource();
    void enterBackupDestination();
    void arrangeCompanyPage();
    void writeSummary(QTextEdit* Memo, const TSummary& Summary);
    bool loginNeeded() const;
    void refreshDriveCombos();
    void runPresetProgram(int& Step);

    TKarbantartasAdatok& job() const;

    int m_current = 0;
    int m_previous = 0;
    int m_first = 0;
    int m_last = 0;
    bool m_archiveTree = false;
    bool m_loggedIn = false;
    bool m_started = false;
    bool m_startDone = false;
    QPoint m_mouse;
    QList<TCompanyTreeNode> m_nodes;
    QList<QStandardItem*> m_treeItems;
    QMap<int, QWidget*> m_pages;
    QMap<int, TWizardPage> m_serverPages;
};

} // namespace maintenance
