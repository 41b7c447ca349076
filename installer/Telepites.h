#pragma once

#include "installer/IniOrbiter.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The run window: shows the script's lines and the outcome of the install
// run, which happens while the window is being created.
namespace installer
{

class TTelepitesDlg : public QDialog
{
    Q_OBJECT
public:
    // Constructs the window and runs the installation at once. The window is
    // modeless and frees itself when closed.
    static TTelepitesDlg* CreateAndRun(QWidget* Owner, const QString& InstallDir, TInstallMethod Method,
                                       const QString& MethodDefaultDir);

    QPlainTextEdit* MessageMemo = nullptr;
    QPushButton* BTNContinue = nullptr;

    TInstallMethod Method() const { return m_method; }
    const QString& InstallDir() const { return m_installDir; }
    bool Succeeded() const { return m_succeeded; }

public slots:
    void BTNContinueClick();

protected:
    virtual void AddIniMessages(bool Before);
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    TTelepitesDlg(QWidget* Owner, const QString& InstallDir, TInstallMethod Method);
    void addLine(const QString& Line);

    TInstallMethod m_method;
    QString m_installDir;
    bool m_succeeded = false;
    bool m_ending = false;
};

} // namespace installer
