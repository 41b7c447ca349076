#pragma once

#include "installer/LinkUtil.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The removal dialog: shows the folder's uninstall map and, on the user's
// word, removes the links it names and the folder, then ends the program.
namespace installer
{

class TRemoveDialog : public QDialog
{
    Q_OBJECT
public:
    TRemoveDialog(QWidget* Owner, const QString& Folder);
    // Prepares the dialog for the folder and shows it modally.
    static int CreateForFolder(QWidget* Owner, const QString& Folder);

    QLabel* StopSign = nullptr;
    QLabel* WarningLabel = nullptr;
    QLabel* Warn2ndLabel = nullptr;
    QGroupBox* RemoveInfoGroup = nullptr;
    QLabel* RemoveDirLabel = nullptr;
    QPlainTextEdit* MapLogView = nullptr;
    QPushButton* BTNRemove = nullptr;
    QPushButton* BTNCancel = nullptr;
    TLinkUtil LinkMaker;

    const QString& Folder() const { return m_folder; }

public slots:
    void BTNRemoveClick();
    void BTNCancelClick();

private:
    QString m_folder;
};

} // namespace installer
