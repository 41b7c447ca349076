/*
 * Builds and runs a modal login window with fixed pixel positions that adapt to the desktop's
 * font. The constructor measures the captions and the explanation once and keeps the surplus over
 * the design size in m_extraWidth and m_extraHeight. placeRows derives each position from these
 * and the current height, so LayoutForServerName can drop a row by changing the height alone.
 * ShowSQLServerLogin ties it together: it lays out the form, fills the edits, runs it and copies
 * the edits back.
 */
#include "library/SQLServerPasswordUnit.h"

#include "library/CommonMessages.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace library
{

namespace
{

constexpr int kDesignWidth = 381;
constexpr int kDesignHeight = 222;
constexpr int kEditLeft = 176;
constexpr int kEditMaxLength = 50;
constexpr int kPanelHeight = 186;

// One caption with its edit; the tops are those at kDesignHeight, before placeRows adds its shift.
// The widgets belong to the form, not to the row.
struct TRow
{
    QLabel* label;
    QLineEdit* edit;
    int labelTop;
    int editTop;
};

QLabel* makeLabel(QWidget* Parent, const char* Name, const QString& Text, int Left, int Top)
{
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(QLatin1String(Name));
    // No layout manager sizes these widgets, so the label must take the size of its text itself.
    label->adjustSize();
    label->move(Left, Top);
    return label;
}

QLineEdit* makeEdit(QWidget* Parent, const char* Name, int Top)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    edit->setGeometry(kEditLeft, Top, 137, 21);
    // The limit also cuts text set from code, so a longer initial value comes back with its first
    // 50 characters.
    edit->setMaxLength(kEditMaxLength);
    return edit;
}

} // namespace

TSQLServerPasswordForm::TSQLServerPasswordForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("SQLServerPasswordForm"));
    setWindowTitle(QStringLiteral("Csatlakozás az adatbázis kiszolgálóhoz"));
    // With CustomizeWindowHint the window gets just the decorations listed here, so it has no
    // minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    LoginPanel = new QFrame(this);
    LoginPanel->setObjectName(QStringLiteral("LoginPanel"));
    LoginPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    LoginPanel->setLineWidth(2);

    Label1 = new QLabel(QStringLiteral("A továbbiakban szüksége lesz a Firebird SQL szerver adminisztrátori "
                                       "bejelentkezési adataira. A rendszergazdai felhasználónevet és a "
                                       "rendszergazdai jelszót a rendszergazdájától tudhatja meg."),
                        LoginPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(24, 18, 329, 42);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label4 = makeLabel(this, "Label4", QStringLiteral("Szervernév:"), 48, 79);
    ServerNameEdit = makeEdit(this, "ServerNameEdit", 74);
    Label2 = makeLabel(this, "Label2", QStringLiteral("Rendszergazda név:"), 48, 111);
    UserNameEdit = makeEdit(this, "UserNameEdit", 106);
    Label3 = makeLabel(this, "Label3", QStringLiteral("Rendszergazda jelszava:"), 48, 143);
    PasswordEdit = makeEdit(this, "PasswordEdit", 138);
    PasswordEdit->setEchoMode(QLineEdit::Password);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(209, 193, 80, 25);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Mégse"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(297, 193, 80, 25);
    // Without this, Cancel would become the default button while it has the focus; now Enter goes
    // to OK there too.
    CancelButton->setAutoDefault(false);

    setTabOrder(ServerNameEdit, UserNameEdit);
    setTabOrder(UserNameEdit, PasswordEdit);
    setTabOrder(PasswordEdit, OKButton);
    setTabOrder(OKButton, CancelButton);

    connect(OKButton, &QPushButton::clicked, this, &TSQLServerPasswordForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TSQLServerPasswordForm::CancelButtonClick);
    // The form's pixel layout was made for a small bitmap font: with the
    // desktop's font the edits move right of the longest caption and the
    // window grows until the explanation is shown whole.
    int captionWidth = 0;
    // Label4 is measured even if its row is hidden later, so the window width does not depend on
    // LayoutForServerName.
    for (QLabel* label : {Label2, Label3, Label4})
        captionWidth = std::max(captionWidth, label->sizeHint().width());
    // Captions start at 48 and need a gap of 8 before the edits. A widest caption of 120 just fits
    // (48 + 120 + 8 = 176, surplus 0); one of 150 gives 30, which moves the edits to 206 and
    // widens the window to 411.
    m_extraWidth = std::max(0, 48 + captionWidth + 8 - kEditLeft);
    Label1->resize(329 + m_extraWidth, 42);
    // The width has to be final before this, as the wrapped height depends on it. If the text
    // needs 70 pixels, the surplus is 28 and the window becomes 250 high.
    m_extraHeight = std::max(0, Label1->heightForWidth(Label1->width()) - 42);
    Label1->resize(Label1->width(), 42 + m_extraHeight);
    setFixedSize(kDesignWidth + m_extraWidth, kDesignHeight + m_extraHeight);
    placeRows();
}

void TSQLServerPasswordForm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    placeRows();
}

// Uses the current height, so it has to run after each size change. At the design height shift is
// 0; it is positive for a taller explanation and negative once the server row is dropped.
void TSQLServerPasswordForm::placeRows()
{
    // The rows and buttons keep their distance from the bottom edge; the panel
    // is aligned to the top and takes what the bottom rows leave.
    const int shift = height() - kDesignHeight;
    const int editLeft = kEditLeft + m_extraWidth;
    LoginPanel->setGeometry(0, 0, width(), kPanelHeight + shift);
    const TRow rows[] = {
        {Label4, ServerNameEdit, 79, 74}, {Label2, UserNameEdit, 111, 106}, {Label3, PasswordEdit, 143, 138}};
    for (const TRow& row : rows) {
        row.label->move(48, row.labelTop + shift);
        row.edit->move(editLeft, row.editTop + shift);
    }
    OKButton->move(209 + m_extraWidth, 193 + shift);
    CancelButton->move(297 + m_extraWidth, 193 + shift);
}

// Call it before the form is shown: Qt remembers the focus set on a hidden window and applies it
// on showing. The height is computed from the design size and not from the current one, so
// repeated calls do not add up.
void TSQLServerPasswordForm::LayoutForServerName(bool ShowServerName)
{
    Label4->setVisible(ShowServerName);
    ServerNameEdit->setVisible(ShowServerName);
    const int rowStep = 106 - 74;
    // Without the server row the window loses one row's height; the rows
    // below it follow the bottom edge up.
    const int height = kDesignHeight + m_extraHeight;
    // With no surplus the height falls from 222 to 190 and shift becomes -32, which puts the user
    // name edit at 106 - 32 = 74, the place of the hidden server edit.
    setFixedSize(width(), ShowServerName ? height : height - rowStep);
    // Qt holds back the resize event of a hidden window until it is shown, so the rows are placed
    // here directly.
    placeRows();
    (ShowServerName ? ServerNameEdit : UserNameEdit)->setFocus(Qt::OtherFocusReason);
}

void TSQLServerPasswordForm::OKButtonClick()
{
    // Just the user name is required, and blanks alone do not count as one. An empty password or
    // server name is accepted; on refusal the window stays open.
    if (UserNameEdit->text().trimmed().isEmpty()) {
        ShowWarningAndFocus(QStringLiteral("Nem adta meg a rendszergazda nevet!"), UserNameEdit, false);
        return;
    }
    accept();
}

void TSQLServerPasswordForm::CancelButtonClick()
{
    reject();
}

bool ShowSQLServerLogin(QString& UserName, QString& Password, QString& ServerName, bool ShowServerName)
{
    // The cast gives null both with no application object and with a plain QCoreApplication, under
    // which creating a widget would abort the program. Password is left as it came.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        UserName = UserName.trimmed();
        ServerName = ServerName.trimmed();
        return false;
    }
    auto form = std::make_unique<TSQLServerPasswordForm>();
    form->LayoutForServerName(ShowServerName);
    form->UserNameEdit->setText(UserName);
    form->PasswordEdit->setText(Password);
    form->ServerNameEdit->setText(ServerName);
    const bool ok = form->exec() == QDialog::Accepted;
    // exec has only hidden the form, so its edits can still be read; the form is destroyed on
    // return.
    UserName = form->UserNameEdit->text().trimmed();
    Password = form->PasswordEdit->text();
    ServerName = form->ServerNameEdit->text().trimmed();
    return ok;
}

} // namespace library
