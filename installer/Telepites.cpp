/*
 * Runs an installation inside CreateAndRun while a log window shows its progress, then leaves the
 * window open until its button is pressed. Lines from the run reach the text box through a
 * callback to addLine, and the process pumps events through another callback, so the window can
 * repaint although the work blocks this thread. Closing is guarded by one flag that only the
 * button's handler sets; other close requests are ignored.
 */
#include "installer/Telepites.h"

#include "installer/InstallProcess.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace installer
{

TTelepitesDlg::TTelepitesDlg(QWidget* Owner, const QString& InstallDir, TInstallMethod Method)
    : QDialog(Owner), m_method(Method), m_installDir(InstallDir)
{
    setObjectName(QStringLiteral("TelepitesDlg"));
    setWindowTitle(QStringLiteral("   [  Programtelepítés folyamatban  ]"));
    // No close box: only the button ends the program.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);
    MessageMemo = new QPlainTextEdit(this);
    MessageMemo->setObjectName(QStringLiteral("MessageMemo"));
    MessageMemo->setReadOnly(true);
    MessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BTNContinue = new QPushButton(QStringLiteral("Telepítés befejezése  >>"), this);
    BTNContinue->setObjectName(QStringLiteral("BTNContinue"));
    connect(BTNContinue, &QPushButton::clicked, this, &TTelepitesDlg::BTNContinueClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageMemo);
    layout->addWidget(BTNContinue, 0, Qt::AlignRight);
    setFixedSize(480, 360);
}

TTelepitesDlg* TTelepitesDlg::CreateAndRun(QWidget* Owner, const QString& InstallDir, TInstallMethod Method,
                                           const QString& MethodDefaultDir)
{
    auto* dlg = new TTelepitesDlg(Owner, InstallDir, Method);
    TInstallProcess process(Method, InstallDir, MethodDefaultDir);
    process.OnProcessMessages = [] { QApplication::processEvents(); };
    // By the time the dialog is returned the run is over and m_succeeded holds its outcome; the
    // window itself stays open for reading.
    dlg->m_succeeded = RunWithMessages(process, [dlg](const QString& l) { dlg->addLine(l); }, [dlg] {
        dlg->show();
        QApplication::processEvents();
    });
    return dlg;
}

void TTelepitesDlg::addLine(const QString& Line)
{
    MessageMemo->appendPlainText(Line);
}

void TTelepitesDlg::AddIniMessages(bool Before)
{
    for (const QString& l : IniMessages(m_method, Before))
        addLine(l);
}

void TTelepitesDlg::BTNContinueClick()
{
    // Must be set before close(), which calls closeEvent() at once and would otherwise be ignored.
    m_ending = true;
    close();
    QApplication::quit();
}

void TTelepitesDlg::closeEvent(QCloseEvent* event)
{
    if (m_ending)
        event->accept();
    else
        event->ignore();
}

} // namespace installer
