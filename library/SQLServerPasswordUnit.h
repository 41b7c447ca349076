#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the database server administrator's name and password, and
// optionally the server name.
namespace library
{

class TSQLServerPasswordForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSQLServerPasswordForm(QWidget* Parent = nullptr);

    // Shows or hides the server-name row and puts the focus in the first edit.
    void LayoutForServerName(bool ShowServerName);

    void OKButtonClick();
    void CancelButtonClick();

    QFrame* LoginPanel;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* ServerNameEdit;
    QLineEdit* UserNameEdit;
    QLineEdit* PasswordEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void placeRows();

    int m_extraWidth = 0;
    int m_extraHeight = 0;
};

// True when the window closed with OK. The edits' contents come back in every
// case: user and server names trimmed, the password as typed. Without a
// QApplication no window can be shown: false, the values only trimmed.
bool ShowSQLServerLogin(QString& UserName, QString& Password, QString& ServerName, bool ShowServerName);

} // namespace library
