/*
 * Drives the message routines in two ways: through sinks that answer at once and record or log the
 * request, and through the real modal box, operated by simulated keys and clicks. A
 * TMessageSinkScope chooses who answers. Since an open box blocks its caller, the dialog tests
 * register a driver with whenShown before they ask, and that driver has to close the box from
 * inside the modal loop. They share one box, MessageForm, whose options outlast a message, so the
 * fixture sets them before each test. The layout tests build a TMessageForm of their own and
 * inspect it between Prepare and Finish.
 */
#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/MessageUnit.h"
#include "library/TalvexApplication.h"
#include "platform/Exceptions.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace library;

namespace
{

// Runs Driver once the program's box is open (inside its modal loop).
void whenShown(const std::function<void(TMessageForm*)>& Driver)
{
    // Has to be called before the routine that opens the box, because that routine returns only
    // after the box has closed. The connection fires once, so a later message on the same form
    // does not run an old driver again. Driver is copied into the lambda, but whatever it captures
    // by reference must still exist when the box opens.
    TMessageForm* form = CreateMessageForm();
    QObject::connect(
        form, &TMessageForm::Shown, form, [form, Driver] { Driver(form); }, Qt::SingleShotConnection);
}

void key(QWidget* w, Qt::Key k)
{
    // Qt passes unhandled keys from a child up to its parent, not down, so a key sent to the form
    // itself would miss the focused button.
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, k);
}

struct MessageDialog : ::testing::Test
{
    TMessageSinkScope scope{&DialogMessageSink()};
    void SetUp() override
    {
        // The box is shared between tests and keeps its options. Without this reset, a test that
        // switches Escape or PageDown on would change the outcome of the ones after it.
        TMessageForm* form = CreateMessageForm();
        form->SetOKFirst(false);
        form->SetEscClosesYesNo(false);
        form->SetPageDownConfirms(false);
    }
};

class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices looks the handler up by its name, "open", through the meta-object, so this
    // must remain a slot of a Q_OBJECT class.
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

TEST(MessageRoutines, FlagsCaptionsAndScriptedAnswers)
{
    TScriptedMessageSink sink;
    TMessageSinkScope scope(&sink);

    ShowInfoMessage(QStringLiteral("info"), QStringLiteral("Információ"));
    // The button bits of the caller are dropped and the information icon is added: 65536 + 4 goes
    // in, 65536 + 64 is recorded.
    ShowInfoMessageEx(QStringLiteral("ex"), 65536 + 4, QStringLiteral("Információ"));
    ShowWarningMessage(QStringLiteral("warn"));
    ShowErrorMessage(QStringLiteral("error"));
    ShowFixedFontMessage(QStringLiteral("fixed"), QStringLiteral("Lista"));

    const struct
    {
        quint32 flags;
        const char* caption;
        bool fixed;
    } expected[] = {{64, "Információ", false},
                    {65536 + 64, "Információ", false},
                    {48, "Figyelmeztetés", false},
                    {16, "Hiba", false},
                    {64, "Lista", true}};
    ASSERT_EQ(sink.Shown().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sink.Shown()[i].Request.Flags, expected[i].flags) << i;
        EXPECT_EQ(sink.Shown()[i].Request.Caption, QString::fromUtf8(expected[i].caption)) << i;
        EXPECT_EQ(sink.Shown()[i].Request.FixedFont, expected[i].fixed) << i;
        EXPECT_EQ(sink.Shown()[i].Answer, IDOK) << i;
    }

    // Presets by identifier win over the queue; the queue over the default.
    sink.SetAnswer(QStringLiteral("megszakítja"), IDYES);
    sink.AddNextAnswer(IDNO);
    // The preset matches a part of the text and leaves the queue alone, so the queued No is still
    // there for the next question. That one gets No although its default would be Yes. After it
    // the queue is empty, and the default decides: No with 256, Yes with 0.
    EXPECT_EQ(AskQuestion(QStringLiteral("Valóban <BOLD>megszakítja</BOLD> a mentés folyamatát?"), 256),
              IDYES);
    EXPECT_EQ(AskQuestion(QStringLiteral("Folytatja?")), IDNO);
    EXPECT_EQ(AskQuestion(QStringLiteral("Folytatja?"), 256), IDNO);
    EXPECT_EQ(AskQuestion(QStringLiteral("Folytatja?"), 0), IDYES);
    // 36 is the question icon, 32, plus the Yes/No buttons, 4.
    EXPECT_EQ(sink.Shown().back().Request.Flags, 36u);
    EXPECT_EQ(sink.Shown().back().Request.Caption, QStringLiteral("Kérdés"));
    EXPECT_EQ(sink.ShownTexts()[5], QStringLiteral("Valóban megszakítja a mentés folyamatát?"));
}

TEST(MessageRoutines, SinkChoiceAndLogging)
{
    // With an application and nothing set, the dialog answers.
    EXPECT_EQ(CurrentMessageSink(), &DialogMessageSink());

    QStringList lines;
    TLoggingMessageSink log([&](const QString& line) { lines.append(line); });
    TMessageSinkScope scope(&log);
    EXPECT_EQ(AskQuestion(QStringLiteral("Törli?"), 256), IDNO);
    EXPECT_EQ(AskQuestion(QStringLiteral("Törli?")), IDYES);
    // Escaping the file name keeps its angle brackets from being read as markup; the logged line
    // shows them literally.
    ShowErrorMessage(QStringLiteral("Nem írható: ") + PlainTextToMarkup(QStringLiteral("<a.txt>")));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].contains(QStringLiteral("[Hiba] Nem írható: <a.txt>"))) << lines[2].toStdString();
}

TEST(MessageRoutines, OtherThreadsNeverWaitForTheDialog)
{
    int answer = 0;
    // The main thread blocks in wait and runs no event loop, so a box could not be operated from
    // there. The worker must get the default answer, No because of 256, without one. The time
    // limit turns a hang into a failure, and answer is read only after the thread has ended.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { answer = AskQuestion(QStringLiteral("Háttérből kérdez?"), 256); }));
    worker->start();
    ASSERT_TRUE(worker->wait(30000));
    EXPECT_EQ(answer, IDNO);
}

TEST(MessageRoutines, WarningAndFocusSelectsTheEdit)
{
    {
        TScriptedMessageSink sink;
        TMessageSinkScope scope(&sink);
        QWidget window;
        auto* compound = new QWidget(&window);
        auto* inner = new QLineEdit(QStringLiteral("abc"), compound);
        // Focus given to the compound widget goes on to the inner edit, so that is where the
        // selection has to appear.
        compound->setFocusProxy(inner);
        window.show();
        ShowWarningAndFocus(QStringLiteral("Hibás érték!"), compound);
        EXPECT_EQ(inner->selectedText(), QStringLiteral("abc"));
    }
    TScriptedMessageSink sink;
    TMessageSinkScope scope(&sink);
    QWidget window;
    auto* edit = new QLineEdit(QStringLiteral("  "), &window);
    window.show();
    // The third argument comes back as the result, whatever the box answered; the focus and the
    // selection are set either way.
    EXPECT_FALSE(ShowWarningAndFocus(QStringLiteral("Nem adta meg!"), edit, false));
    EXPECT_TRUE(ShowWarningAndFocus(QStringLiteral("x"), edit, true));
    EXPECT_EQ(sink.Shown()[0].Request.Caption, QStringLiteral("Figyelmeztetés"));
    EXPECT_EQ(window.focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("  "));
}

TEST(MessageRoutines, EscapedExceptionsReachTheErrorBox)
{
    TScriptedMessageSink sink;
    TMessageSinkScope scope(&sink);
    // An EAbort ends silently, so three exceptions give only two boxes. The texts of the other two
    // must arrive unchanged, including the angle brackets that would otherwise count as markup.
    TTalvexApplication::ShowException(std::make_exception_ptr(platform::EAbort(QStringLiteral("csendes"))));
    TTalvexApplication::ShowException(
        std::make_exception_ptr(platform::Exception(QStringLiteral("Hibás sor: <x> a<b"))));
    TTalvexApplication::ShowException(std::make_exception_ptr(std::runtime_error("bad")));
    ASSERT_EQ(sink.Shown().size(), 2);
    EXPECT_EQ(sink.Shown()[0].Request.Flags, MB_ICONERROR);
    EXPECT_EQ(sink.ShownTexts()[0], QStringLiteral("Hibás sor: <x> a<b"));
    EXPECT_EQ(sink.ShownTexts()[1], QStringLiteral("bad"));
}

TEST_F(MessageDialog, EnterOnFocusedNoAnswersNo)
{
    QWidget* focused = nullptr;
    whenShown([&](TMessageForm* form) {
        // Read while the box is open, because the comparison below runs after it has closed.
        focused = form->focusWidget();
        key(form, Qt::Key_Return);
    });
    EXPECT_EQ(AskQuestion(QStringLiteral("Valóban megszakítja a letöltést?"), 256), IDNO);
    EXPECT_EQ(focused, MessageForm->NOButton);
    EXPECT_EQ(MessageForm->windowTitle(), QStringLiteral("Kérdés"));

    whenShown([&](TMessageForm* form) { key(form, Qt::Key_Return); });
    EXPECT_EQ(AskQuestion(QStringLiteral("Folytatja?")), IDYES);
}

TEST_F(MessageDialog, MessageWhileTheBoxIsOpenGetsABoxOfItsOwn)
{
    // Answers any box that is not the program's own, once it is shown.
    struct TNestedAnswerer : QObject
    {
        QString caption;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // The filter is installed on the application and sees the events of every object in
            // this thread; the cast gives null for those that are not message boxes.
            auto* form = qobject_cast<TMessageForm*>(watched);
            if (form && form != MessageForm && event->type() == QEvent::Show) {
                caption = form->windowTitle();
                // The filter runs before the box has handled its own Show event. Queuing the key
                // press delays it until the event loop runs again, when the box can take it.
                QMetaObject::invokeMethod(
                    form, [form] { QTest::keyClick(form->OKButton, Qt::Key_Space); }, Qt::QueuedConnection);
            }
            return false;
        }
    } answerer;
    qApp->installEventFilter(&answerer);
    MessageForm->SetOKFirst(true);
    QString outerText;
    whenShown([&](TMessageForm* form) {
        ShowErrorMessage(QStringLiteral("Belső hiba"));
        // Taken after the nested message has been answered: the outer box must still hold its own
        // text.
        outerText = form->MessageText();
        QTest::mouseClick(form->NOButton, Qt::LeftButton);
    });
    EXPECT_EQ(AskQuestion(QStringLiteral("Külső kérdés?")), IDNO);
    qApp->removeEventFilter(&answerer);
    EXPECT_EQ(answerer.caption, QStringLiteral("Hiba"));
    EXPECT_EQ(outerText, QStringLiteral("Külső kérdés?"));
}

TEST_F(MessageDialog, EscapeDependsOnTheButtonsAndTheOption)
{
    // OK box: Esc answers Cancel.
    whenShown([](TMessageForm* form) { key(form, Qt::Key_Escape); });
    // The answer is not returned here, so it is read from the form's result.
    ShowInfoMessage(QStringLiteral("x"));
    EXPECT_EQ(MessageForm->result(), IDCANCEL);

    // Yes/No box: Esc does nothing, the box stays open.
    bool openAfterEsc = false;
    whenShown([&](TMessageForm* form) {
        key(form, Qt::Key_Escape);
        openAfterEsc = form->isVisible();
        // Escape has left the box open, so the driver has to close it, or AskQuestion would not
        // return.
        QTest::mouseClick(form->NOButton, Qt::LeftButton);
    });
    EXPECT_EQ(AskQuestion(QStringLiteral("Kilép?")), IDNO);
    EXPECT_TRUE(openAfterEsc);

    MessageForm->SetEscClosesYesNo(true);
    whenShown([](TMessageForm* form) { key(form, Qt::Key_Escape); });
    // The answer is Cancel although the box has no such button. A caller that tests only for IDNO
    // would take Escape as consent.
    EXPECT_EQ(AskQuestion(QStringLiteral("Kilép?")), IDCANCEL);
}

TEST_F(MessageDialog, PageDownConfirmsWhenSet)
{
    MessageForm->SetPageDownConfirms(true);
    whenShown([](TMessageForm* form) { key(form, Qt::Key_PageDown); });
    // PageDown answers Yes even though 256 has put the focus on No; Enter would have answered No.
    EXPECT_EQ(AskQuestion(QStringLiteral("Mehet?"), 256), IDYES);

    MessageForm->SetPageDownConfirms(false);
    bool openAfterPageDown = false;
    whenShown([&](TMessageForm* form) {
        key(form, Qt::Key_PageDown);
        openAfterPageDown = form->isVisible();
        key(form, Qt::Key_Return);
    });
    EXPECT_EQ(AskQuestion(QStringLiteral("Mehet?"), 256), IDNO);
    EXPECT_TRUE(openAfterPageDown);
}

TEST_F(MessageDialog, FixedFontMessageRestoresFontAndWidth)
{
    // The second round would reveal a width or font that the first one failed to put back.
    for (int round = 0; round < 2; ++round) {
        int widthWhileShown = 0;
        bool fixedWhileShown = false;
        whenShown([&](TMessageForm* form) {
            widthWhileShown = form->MaxWidth();
            // QFontInfo describes the font really in use, which can differ from the one requested.
            fixedWhileShown = QFontInfo(form->MessageLabel->font()).fixedPitch();
            key(form, Qt::Key_Return);
        });
        ShowFixedFontMessage(QStringLiteral("Számla      Bér  Bevallás"), QStringLiteral("Eltérések"));
        EXPECT_EQ(widthWhileShown, 800);
        EXPECT_TRUE(fixedWhileShown);
        EXPECT_EQ(MessageForm->MessageFontName(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(MessageForm->MaxWidth(), 600);
        EXPECT_FALSE(QFontInfo(MessageForm->MessageLabel->font()).fixedPitch());
    }
}

TEST(MessageForm, ButtonOrderCaptionsAndLayouts)
{
    TMessageForm form;
    struct Case
    {
        quint32 flags;
        bool okFirst;
        const char* okCaption;
        bool noShown;
        bool cancelShown;
        int okLeftOf; // -1: OK left of the other shown button, 1: right of it, 0: alone
    } cases[] = {
        {MB_YESNO, true, "&Igen", true, false, -1},
        {MB_YESNO, false, "&Igen", true, false, 1},
        {MB_OKCANCEL, true, "OK", false, true, -1},
        {MB_OKCANCEL, false, "OK", false, true, 1},
        {MB_YESNOCANCEL, true, "&Igen", true, true, -1},
        {MB_YESNOCANCEL, false, "&Igen", true, true, 1},
        {MB_OK, false, "OK", false, false, 0},
        // Sets the box does not define take the OK layout, whatever came before.
        {6, false, "OK", false, false, 0},
    };
    for (const Case& c : cases) {
        form.SetOKFirst(c.okFirst);
        // Prepare lays the box out without showing it. The checks therefore use isHidden, which
        // reports the explicit state, as isVisible would be false for each button.
        form.Prepare(QStringLiteral("Szöveg"), QStringLiteral("Kérdés"), c.flags | MB_ICONQUESTION);
        const QString label = QString::number(c.flags) + (c.okFirst ? " first" : "");
        EXPECT_EQ(form.OKButton->text(), QString::fromUtf8(c.okCaption)) << label.toStdString();
        EXPECT_EQ(!form.NOButton->isHidden(), c.noShown) << label.toStdString();
        EXPECT_EQ(!form.CancelButton->isHidden(), c.cancelShown) << label.toStdString();
        // No is the neighbour only in a plain Yes/No box. For a lone OK this picks the hidden
        // Cancel button, which is then not compared.
        QPushButton* other = c.noShown && !c.cancelShown ? form.NOButton : form.CancelButton;
        if (c.okLeftOf < 0) {
            EXPECT_LT(form.OKButton->x(), other->x()) << label.toStdString();
        } else if (c.okLeftOf > 0) {
            EXPECT_GT(form.OKButton->x(), other->x()) << label.toStdString();
        } else {
            EXPECT_EQ(form.OKButton->x(), form.width() / 2 - form.OKButton->width() / 2);
        }
        if (c.noShown && c.cancelShown) {
            // No sits in the middle.
            EXPECT_GT(form.NOButton->x(), std::min(form.OKButton->x(), form.CancelButton->x()));
            EXPECT_LT(form.NOButton->x(), std::max(form.OKButton->x(), form.CancelButton->x()));
        }
        // QRect::bottom() is top + height - 1. In a form 119 high the last pixel row of each
        // button, hidden ones included, must be 119 - 32 + 22 = 109.
        for (QPushButton* b : {form.OKButton, form.NOButton, form.CancelButton})
            EXPECT_EQ(b->geometry().bottom(), form.height() - 32 + 22);
        form.Finish();
    }
    // isVisibleTo tells whether the image would show if the form did, so it works on a form that
    // has not been shown.
    EXPECT_FALSE(form.InformationImage->isVisibleTo(&form));
    EXPECT_TRUE(form.QuestionImage->isVisibleTo(&form));
}

TEST(MessageForm, SizesFollowTheText)
{
    TMessageForm form;
    form.Prepare(QStringLiteral("Rövid."), QStringLiteral("x"), MB_OK);
    EXPECT_GE(form.width(), 120);
    EXPECT_GE(form.height(), 119);
    const int shortHeight = form.height();
    form.Finish();

    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("nagyon hosszú szöveg ");
    // Sixty repetitions of 21 characters make 1260, far too many for one line, so the width stops
    // at 600 and the text wraps into more height.
    form.Prepare(longText, QStringLiteral("x"), MB_OK | MB_ICONWARNING);
    EXPECT_EQ(form.width(), 600);
    EXPECT_GT(form.height(), shortHeight);
    EXPECT_LE(form.height(), 600);
    EXPECT_GT(form.MessageLabel->MeasureHeight(longText, form.MessageLabel->width()), 40);
    EXPECT_TRUE(form.WarningImage->isVisibleTo(&form));
    form.Finish();

    // Equal margins widen the box; centring moves OK under the text.
    form.Prepare(QStringLiteral("Szöveg, ami elég hosszú"), QStringLiteral("x"),
                 MB_EQUALMARGINS | MB_CENTEROKUNDERTEXT);
    const QRect label = form.MessageLabel->geometry();
    // QRect::right() is left + width - 1, hence the extra 1: a label at 10 that is 100 wide ends
    // at 109, and in a form 120 wide it leaves a margin of 10 on both sides.
    EXPECT_EQ(form.width() - label.right() - 1, label.left());
    EXPECT_EQ(form.OKButton->x(), label.left() + label.width() / 2 - form.OKButton->width() / 2);
    form.Finish();
    // Equal margins last for one message; Finish brings the right margin back to 8.
    EXPECT_EQ(form.width() - form.MessageLabel->geometry().right() - 1, 8);
}

TEST(MessageForm, LinksOpenOnlyForWebAndMail)
{
    TUrlCatcher catcher;
    // ftp gets a handler too, so a wrongly accepted link would be counted here instead of starting
    // an outside program.
    for (const char* scheme : {"http", "https", "mailto", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    TMessageForm form;
    form.MessageLabelClickLink(form.MessageLabel, QStringLiteral("írjon"),
                               QStringLiteral("mailto:info@example.org"));
    // The leading blank and the capital letters must not keep a web link from being recognised.
    form.MessageLabelClickLink(form.MessageLabel, QStringLiteral("web"),
                               QStringLiteral(" HTTP://example.org/a"));
    form.MessageLabelClickLink(form.MessageLabel, QStringLiteral("ftp"), QStringLiteral("ftp:host/file"));
    form.MessageLabelClickLink(form.MessageLabel, QStringLiteral("x"), QStringLiteral("help"));
    // The handlers point to a local object, so they are removed before the assertion below, which
    // leaves the test at once when it fails.
    for (const char* scheme : {"http", "https", "mailto", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(catcher.urls[1].host(), QStringLiteral("example.org"));
}

#include "MessageTest.moc"
