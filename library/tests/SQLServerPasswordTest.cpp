/*
 * Checks the administrator login window: how its values go in and come back, how OK refuses an
 * empty user name, and how the rows move when the server name is hidden. ShowSQLServerLogin blocks
 * in a modal loop, so a TLoginDriver has to exist before the call; it waits for the window to
 * appear and then plays the user. Each driver function must end by closing the window, or the call
 * would not return. What it sees is copied into local variables and checked afterwards. The layout
 * test uses a form directly, without the loop.
 */
#include "library/CommonMessages.h"
#include "library/SQLServerPasswordUnit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace library;

namespace
{

// Runs Driver inside the login window's modal loop, once it is shown.
class TLoginDriver : public QObject
{
public:
    explicit TLoginDriver(std::function<void(TSQLServerPasswordForm*)> Driver) : m_driver(std::move(Driver))
    {
        // The window is created inside the blocking call, so the test has no pointer to it
        // beforehand; a filter on the application sees its events anyway.
        qApp->installEventFilter(this);
    }
    ~TLoginDriver() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        auto* form = qobject_cast<TSQLServerPasswordForm*>(Watched);
        if (form && Event->type() == QEvent::Show && m_driver) {
            // Emptied before use, so a second Show event can't run the driver twice. The lambda
            // holds its own copy.
            auto driver = std::exchange(m_driver, {});
            // The Show event arrives while the window is still being opened. Queuing delays the
            // driver until the event loop runs, and the call is dropped if the form is destroyed
            // first.
            QMetaObject::invokeMethod(
                form, [form, driver] { driver(form); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(TSQLServerPasswordForm*)> m_driver;
};

} // namespace

TEST(SQLServerLogin, ValuesGoInAndComeBackTrimmed)
{
    QString user = QStringLiteral("  SYSDBA "), password = QStringLiteral(" titok "),
            server = QStringLiteral(" 127.0.0.1 ");
    QString seenUser, seenPassword, seenServer;
    bool echoHidden = false;
    TLoginDriver driver([&](TSQLServerPasswordForm* form) {
        seenUser = form->UserNameEdit->text();
        seenPassword = form->PasswordEdit->text();
        seenServer = form->ServerNameEdit->text();
        echoHidden = form->PasswordEdit->echoMode() == QLineEdit::Password;
        QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowSQLServerLogin(user, password, server, true));
    EXPECT_EQ(seenUser, QStringLiteral("  SYSDBA "));
    EXPECT_EQ(seenPassword, QStringLiteral(" titok "));
    EXPECT_EQ(seenServer, QStringLiteral(" 127.0.0.1 "));
    EXPECT_TRUE(echoHidden);
    // User name and server come back trimmed even after Escape, so only the return value tells
    // whether the login was accepted. The password keeps its blanks, as they may belong to it.
    EXPECT_EQ(user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(password, QStringLiteral(" titok "));
    EXPECT_EQ(server, QStringLiteral("127.0.0.1"));
}

TEST(SQLServerLogin, EmptyUserNameIsRefusedWithAWarning)
{
    // Catches the warning, so no real message box waits for an answer. The sink is declared before
    // the scope and therefore outlives it.
    TScriptedMessageSink sink;
    TMessageSinkScope scope(&sink);
    QString user, password, server = QStringLiteral(" srv ");
    bool stillOpen = false;
    QString focusAfterWarning;
    int height = 0;
    bool serverShown = true;
    TLoginDriver driver([&](TSQLServerPasswordForm* form) {
        height = form->height();
        serverShown = form->ServerNameEdit->isVisible();
        // The first click meets an empty name and must leave the window open; the second one, with
        // a name, closes it.
        QTest::mouseClick(form->OKButton, Qt::LeftButton);
        stillOpen = form->isVisible();
        focusAfterWarning = form->focusWidget() ? form->focusWidget()->objectName() : QString();
        form->UserNameEdit->setText(QStringLiteral("admin"));
        QTest::mouseClick(form->OKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowSQLServerLogin(user, password, server, false));
    EXPECT_TRUE(stillOpen);
    // An ASSERT, because the next check reads element 0.
    ASSERT_EQ(sink.ShownTexts(), QStringList{QStringLiteral("Nem adta meg a rendszergazda nevet!")});
    EXPECT_EQ(sink.Shown()[0].Request.Caption, QStringLiteral("Figyelmeztetés"));
    EXPECT_EQ(focusAfterWarning, QStringLiteral("UserNameEdit"));
    // A new form has the full height; hiding the server row takes away one row of 32 pixels.
    EXPECT_EQ(height, TSQLServerPasswordForm().height() - 32);
    EXPECT_FALSE(serverShown);
    EXPECT_EQ(user, QStringLiteral("admin"));
    EXPECT_EQ(password, QString());
    EXPECT_EQ(server, QStringLiteral("srv"));
}

TEST(SQLServerLogin, ServerRowLayout)
{
    TSQLServerPasswordForm form;
    form.LayoutForServerName(true);
    // At least the designed size; more when the desktop's font needs it.
    const int fullHeight = form.height();
    EXPECT_GE(fullHeight, 222);
    EXPECT_GE(form.width(), 381);
    const int serverTop = form.ServerNameEdit->y();
    const int userTop = form.UserNameEdit->y();
    EXPECT_EQ(userTop - serverTop, 32);
    EXPECT_EQ(form.focusWidget(), form.ServerNameEdit);
    // The explanation is shown whole and the captions end before the edits.
    EXPECT_GE(form.Label1->height(), form.Label1->heightForWidth(form.Label1->width()));
    EXPECT_LE(form.Label1->geometry().bottom(), serverTop);
    for (QLabel* caption : {form.Label2, form.Label3, form.Label4})
        EXPECT_LT(caption->x() + caption->sizeHint().width(), form.UserNameEdit->x());

    // The remaining rows move up by one: with the server at y 100 and the user name at 132, the
    // user name goes to 100 and the password to 132.
    form.LayoutForServerName(false);
    EXPECT_EQ(form.height(), fullHeight - 32);
    EXPECT_EQ(form.UserNameEdit->y(), serverTop);
    EXPECT_EQ(form.PasswordEdit->y(), userTop);
    // QRect::bottom() is the last pixel inside, hence the extra 1: a height of 190 gives 185 and
    // leaves 4 free pixels.
    EXPECT_EQ(form.OKButton->geometry().bottom(), form.height() - 4 - 1);
    EXPECT_EQ(form.focusWidget(), form.UserNameEdit);
    EXPECT_EQ(form.UserNameEdit->maxLength(), 50);
}
