/*
 * Declares a Qt dialog that gathers an installation folder and one TInstallMethod. Its widgets are
 * public members, while the button group and the values kept for the method are private and read
 * through const accessors. The steps that take a method are virtual, so a subclass can replace
 * them and leave the slots as they are.
 */
#pragma once

#include "installer/IniOrbiter.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QAction;

// The setup program's wizard: a welcome page and the page on which the user
// picks the installation folder and the install method.
namespace installer
{

class TInstallerScreen : public QDialog
{
    Q_OBJECT
public:
    explicit TInstallerScreen(QWidget* Parent = nullptr);

    // The widget pointers start null, so none of them may be used before it has been created and
    // assigned.
    QLabel* ProgNameLabel = nullptr;
    QLabel* ProgVersionLabel = nullptr;
    QTabWidget* InstallationFlow = nullptr;
    QWidget* WelcomePage = nullptr;
    QWidget* DirectorySelect = nullptr;
    QLabel* TalvexLogo = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* BTNExit = nullptr;
    QGroupBox* DirSelGroup = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* PrgDirEdit = nullptr;
    QToolButton* BTNDirSelect = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* FreeSpaceLabel = nullptr;
    QGroupBox* InstallMethods = nullptr;
    QToolButton* BTNInstallFull = nullptr;
    QToolButton* BTNInstallUpdate = nullptr;
    QToolButton* BTNInstallRemove = nullptr;
    QLabel* InstallFullLabel = nullptr;
    QLabel* InstallUpdateLabel = nullptr;
    QLabel* InstallRemoveLabel = nullptr;
    QPushButton* BTNGoInstallIt = nullptr;
    QMenu* ShortCut = nullptr;
    QAction* SC_Exit = nullptr;
    QAction* SC_Continue = nullptr;

    int MethodFreeSpace() const { return m_methodFreeSpace; }
    // Returns a reference to the dialog's own string: it is empty until assigned, follows later
    // changes, and must not be kept longer than the dialog.
    const QString& MethodDefaultDir() const { return m_methodDefaultDir; }
    // The method of the pressed button.
    TInstallMethod PressedMethod() const;

public slots:
    void InstallationFlowChange(int Index);
    void InstDirChanger();
    void BTNDirSelectClick();
    void BTNGoInstallItClick();
    void BTNExitClick();

public:
    virtual void PrepareMethodPage();
    virtual void SelectMethod(TInstallMethod Method);
    virtual void StartInstall(TInstallMethod Method);
    virtual void StartRemove();

private:
    void FormCreate();

    QButtonGroup* m_methodButtons = nullptr;
    int m_methodFreeSpace = 0;
    QString m_methodDefaultDir;
};

} // namespace installer
