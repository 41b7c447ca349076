/*
 * Builds a modal window that shows a folder's uninstall map and, when the remove button is
 * pressed, hands the shown text to RemoveByMap. The text view is the only store of the map lines
 * between loading and removal, so it has to stay read-only. Without a map the view holds a note
 * instead and the button is disabled. A refusal closes just the dialog; a removal that was carried
 * out, fully or in part, also quits the application.
 */
#include "installer/RemoveDlg.h"

#include "installer/InstallProcess.h"
#include "installer/Removal.h"
#include "installer/SetupMessages.h"
#include "library/CommonMessages.h"
#include "library/MessageUnit.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace installer
{

TRemoveDialog::TRemoveDialog(QWidget* Owner, const QString& Folder) : QDialog(Owner), m_folder(Folder)
{
    setObjectName(QStringLiteral("RemoveDialog"));
    setWindowTitle(QStringLiteral("   [  Telepített program eltávolítása  ]"));
    // With these hints the window has a title bar but no close box. Escape still rejects the
    // dialog, because QDialog's own handling isn't overridden.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);

    StopSign = new QLabel(this);
    StopSign->setObjectName(QStringLiteral("StopSign"));
    StopSign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    WarningLabel =
        new QLabel(QStringLiteral("Figyelem! Ön most egy korábban telepített program eltávolítására készül!"), this);
    WarningLabel->setObjectName(QStringLiteral("WarningLabel"));
    QFont bold = WarningLabel->font();
    bold.setBold(true);
    WarningLabel->setFont(bold);
    WarningLabel->setWordWrap(true);
    Warn2ndLabel = new QLabel(
        QStringLiteral(" A program eltávolításával a programkönyvtár megsemmisül az összes adattal együtt! Ha adatait "
                       "később használni akarja, készítsen az eltávolítás előtt róluk biztonsági másolatot!"),
        this);
    Warn2ndLabel->setObjectName(QStringLiteral("Warn2ndLabel"));
    Warn2ndLabel->setWordWrap(true);
    RemoveInfoGroup = new QGroupBox(QStringLiteral("-=[ Eltávolítandó programkönyvtár ]=-"), this);
    RemoveInfoGroup->setObjectName(QStringLiteral("RemoveInfoGroup"));
    RemoveDirLabel = new QLabel(RemoveInfoGroup);
    RemoveDirLabel->setObjectName(QStringLiteral("RemoveDirLabel"));
    // Keeps Qt from reading a folder name that contains tags as rich text, so the path shows
    // exactly as it is.
    RemoveDirLabel->setTextFormat(Qt::PlainText);
    MapLogView = new QPlainTextEdit(RemoveInfoGroup);
    MapLogView->setObjectName(QStringLiteral("MapLogView"));
    MapLogView->setReadOnly(true);
    MapLogView->setLineWrapMode(QPlainTextEdit::NoWrap);
    MapLogView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MapLogView->setFocusPolicy(Qt::NoFocus);
    BTNRemove = new QPushButton(QStringLiteral("Eltávolítás"), this);
    BTNRemove->setObjectName(QStringLiteral("BTNRemove"));
    BTNCancel = new QPushButton(QStringLiteral("Mégsem"), this);
    BTNCancel->setObjectName(QStringLiteral("BTNCancel"));
    connect(BTNRemove, &QPushButton::clicked, this, &TRemoveDialog::BTNRemoveClick);
    connect(BTNCancel, &QPushButton::clicked, this, &TRemoveDialog::BTNCancelClick);

    auto* top = new QHBoxLayout;
    top->addWidget(StopSign, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(WarningLabel);
    texts->addWidget(Warn2ndLabel);
    top->addLayout(texts, 1);
    auto* group = new QVBoxLayout(RemoveInfoGroup);
    group->addWidget(RemoveDirLabel);
    group->addWidget(MapLogView);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BTNRemove);
    buttons->addWidget(BTNCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(RemoveInfoGroup, 1);
    layout->addLayout(buttons);
    resize(520, 400);

    RemoveDirLabel->setText(m_folder);
    QStringList lines;
    if (LoadUninstallMap(m_folder, lines)) {
        MapLogView->setPlainText(lines.join(QLatin1Char('\n')));
    } else {
        MapLogView->setPlainText(MissingMapNote().join(QLatin1Char('\n')));
        BTNRemove->setEnabled(false);
    }
}

int TRemoveDialog::CreateForFolder(QWidget* Owner, const QString& Folder)
{
    auto* dlg = new TRemoveDialog(Owner, Folder);
    // WA_DeleteOnClose makes exec() delete the dialog before it returns, so the dialog has to live
    // on the heap and dlg must not be used after this call.
    return dlg->exec();
}

void TRemoveDialog::BTNRemoveClick()
{
    // Undoes the join from the constructor: three map lines shown as three rows come back as three
    // entries, with the first still first, which RefuseRemoval checks.
    const QStringList lines = MapLogView->toPlainText().split(QLatin1Char('\n'));
    const TRemovalReport report = RemoveByMap(m_folder, lines, LinkMaker);
    if (!report.Refusal.isEmpty()) {
        SetupMessage(report.Refusal, library::MB_ICONERROR);
        // Nothing has been deleted at this point, so the program keeps running.
        reject();
        return;
    }
    if (report.Ok()) {
        SetupMessage(QStringLiteral("A megadott programkönyvtár és a kapcsolódó\rállományok törlésre kerültek!"),
                     library::MB_ICONINFORMATION);
    } else {
        // At most 20 entries are shown: 25 kept items give 20 rows and a final "...", while
        // exactly 20 give no dots.
        QStringList kept = report.Kept.mid(0, 20);
        if (report.Kept.size() > kept.size()) kept << QStringLiteral("...");
        SetupMessage(QStringLiteral("A programkönyvtár eltávolítása nem volt teljes, megmaradt:\r") +
                         kept.join(QLatin1Char('\r')),
                     library::MB_ICONWARNING);
    }
    // accept() ends the modal loop with its own result before quit() asks the application to end;
    // an incomplete removal takes this path too.
    accept();
    QApplication::quit();
}

void TRemoveDialog::BTNCancelClick()
{
    reject();
}

} // namespace installer
