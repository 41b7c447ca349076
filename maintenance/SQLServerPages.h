#pragma once

// The wizard's SQL-server pages: the task page and the pages it leads to.
// Each page is a self-contained widget working on the job record it is given:
// Enter() fills it from the job when the wizard shows it, Leave() copies what
// the job needs back. Everything the pages do is in SQLServerTasks.h; the
// pages only show and collect. Modal choices go through seams (message sink,
// file dialogs' handlers, and the std::function members below), so the pages
// run offscreen in tests.

#include "maintenance/SQLServerTasks.h"
#include "maintenance/UtvonalFigyelmezteto.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace library
{
class TTalvexListBox;
class TTalvexKeyMaskedEdit;
} // namespace library

namespace maintenance
{



// The task page "ServiceSelectTS": one radio button per task, the task in
// the button's "Tag" property.
class TServiceSelectPage : public QWidget
{
    Q_OBJECT

public:
    explicit TServiceSelectPage(TKarbantartasAdatok& Job, QWidget* Parent = nullptr);

    void Enter();
    void Leave();
    std::uint8_t SelectedTask() const;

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

signals:
    // A radio button was double-clicked: the wizard goes on as with "Tovább".
    void NextRequested();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TKarbantartasAdatok& m_job;
};

// "HibakeresesTS": two empty tabs.
class THibakeresesPage : public QWidget
{
    Q_OBJECT

public:
    explicit THibakeresesPage(QWidget* Parent = nullptr);
    void Enter() {}
    void Leave() {}
    QTabWidget* HibakeresesPC;
};

// "ConfigProgramTS".
class TConfigProgramPage : public QWidget
{
    Q_OBJECT

public:
    // The company picker: caption, names, preselected index; the chosen
    // index or -1.
    using TSelectCompany = std::function<int(const QString& Caption, const QStringList& Names, int Index)>;

    explicit TConfigProgramPage(TKarbantartasAdatok& Job, QWidget* Parent = nullptr);
    ~TConfigProgramPage() override;

    void Enter();
    void Leave();

    TConfigPageValues Values() const;
    void SetValues(const TConfigPageValues& Values);
    void UpdateEnabling();

    void PingButtonClick();
    void ConnectionTesztActionExecute();
    void CegKodEditChoose();
    void ConfigDBPathBrowse();
    // Writes the configuration (the wizard calls it when finished here).
    bool SaveConfigPage();
    void MentesBezarasInditasButtonClick();

    // The path warning under the database folder field (the program's one
    // unless set).
    void SetPathWarning(TUtvonalFigyelmeztetoForm* Warning) { m_warning = Warning; }
    TUtvonalFigyelmeztetoForm* PathWarning() const;

    TSelectCompany SelectCompany;

    QComboBox* ConfigProtocolCombo;
    QLineEdit* ConfigIPEdit;
    QPushButton* PingButton;
    QLineEdit* ConfigDBPathEdit;
    QToolButton* ConfigDBPathButton;
    QLineEdit* ConfigPortEdit;
    QLineEdit* ConfigUsernameEdit;
    QLineEdit* ConfigPasswordEdit;
    QCheckBox* ConfigLocalCB;
    QCheckBox* ConfigNetworkCB;
    QCheckBox* ConfigTelepitesKeszCB;
    QCheckBox* UpdateEveryCaseCB;
    QCheckBox* DebugModeCB;
    library::TTalvexKeyMaskedEdit* CegKodEdit;
    QAction* ConnectionTesztAction;
    QPushButton* ServerTestButton;
    QLabel* ConfigFileNameLabel;
    QPushButton* MentesBezarasInditasButton;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    void showWarningIfTcp();
    TKarbantartasAdatok& m_job;
    TConfigProgramLogic m_logic;
    QString m_configFileName;
    QPointer<TUtvonalFigyelmeztetoForm> m_warning;
};

// "UpdateDatabaseTS": reindex, sweep, version numbers and database updates
// of the task's database.
class TUpdateDatabasePage : public QWidget
{
    Q_OBJECT

public:
    // Asks for a value: caption, prompt, value in and out; false on cancel.
    using TInputValue = std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)>;

    explicit TUpdateDatabasePage(TKarbantartasAdatok& Job, QWidget* Parent = nullptr);

    void Enter();
    void Leave() {}

    void ReindexDBButtonClick();
    void SweepDBButtonClick();
    void DBVersionButtonClick();
    void PenztarDBVersionButtonClick();
    // Browses for an update file; the list is refilled from a readable one.
    void DBUpdateBrowse();
    // Fills the list from a file; false (with the warning shown) when the
    // file is no database update.
    bool ChooseUpdateFile(const QString& FileName);
    void DBUpdateButtonClick();

    const QList<TDBUpdateLine>& Lines() const { return m_lines; }

    TInputValue InputValue;

    QPushButton* ReindexDBButton;
    QPushButton* SweepDBButton;
    QPushButton* DBVersionButton;
    QPushButton* PenztarDBVersionButton;
    QLineEdit* DBUpdateFileNameEdit;
    QToolButton* DBUpdateBrowseButton;
    library::TTalvexListBox* DBUpdatesLB;
    QPushButton* DBUpdateButton;

private:
    void versionButton(const QString& Name, const QString& Prompt);
    TKarbantartasAdatok& m_job;
    QList<TDBUpdateLine> m_lines;
};

// "ChangePasswordTS".
class TChangePasswordPage : public QWidget
{
    Q_OBJECT

public:
    explicit TChangePasswordPage(TKarbantartasAdatok& Job, QWidget* Parent = nullptr);

    void Enter();
    void Leave() {}

    void Megvaltoztat1ButtonClick();
    void Megvaltoztat2ButtonClick();
    void UserUjButtonClick();
    void TorolButtonClick();

    QLineEdit* FBConfigSysDBAPasswordEdit;
    QLineEdit* FBConfigSysDBAPasswordEdit2;
    QPushButton* Megvaltoztat1Button;
    QLineEdit* FBConfigUserNameEdit;
    QPushButton* UserUjButton;
    QPushButton* TorolButton;
    QLineEdit* FBConfigPasswordEdit;
    QLineEdit* FBConfigPasswordEdit2;
    QPushButton* Megvaltoztat2Button;

private:
    bool checkSame(QLineEdit* First, QLineEdit* Second);
    TKarbantartasAdatok& m_job;
    TPasswordLogic m_logic;
};

// "SetupProgramTS".
class TSetupProgramPage : public QWidget
{
    Q_OBJECT

public:
    explicit TSetupProgramPage(QWidget* Parent = nullptr);

    void Enter();
    void Leave() {}
    // Acts on the check boxes changed since Enter (the wizard calls it when
    // finished here).
    void ApplySetupPage();
    void StartStopButtonClick();
    void FBClientCopyButtonClick();
    void VerzioInfoButtonClick();

    QCheckBox* FBServerAutoStartCB;
    QLabel* FBServerStatusLabel;
    QLabel* FBGuardianStatusLabel;
    QPushButton* StartStopButton;
    QCheckBox* FBManagerAutoStartCB;
    QLabel* IPLabel;
    QLabel* LoggedUserNameLabel;
    QLabel* IsAdminLabel;
    QLabel* FirebirdPathLabel;
    QLabel* FirebirdVersionLabel;
    QPushButton* VerzioInfoButton;
    QPushButton* FBClientCopyButton;
    QPushButton* InstallFirebirdButton;
    QPushButton* UninstallFirebirdButton;

private:
    void showStates(const TSetupInfo& Info);
    TSetupLogic m_logic;
};

// "ViewLogTS": the event log of the system database.
class TViewLogPage : public QWidget
{
    Q_OBJECT

public:
    explicit TViewLogPage(TKarbantartasAdatok& Job, QWidget* Parent = nullptr);
    ~TViewLogPage() override;

    void Enter();
    void Leave();
    void SaveKozosLogButtonClick();

    QRadioButton* KozosDBLogRB;
    QRadioButton* CegesDBLogRB;
    QLineEdit* LogCegDBKodEdit;
    QTableWidget* DBLogGrid;
    QPushButton* SaveKozosLogButton;

private:
    void updateHint();
    TLogLogic m_logic;
};

} // namespace maintenance
