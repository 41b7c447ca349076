/*
 * Sends the program's messages to a replaceable receiver and hands back the number of the button
 * that answered. The convenience functions only put together text, caption and flag bits;
 * ShowMessageRequest then picks the receiver at each call, so a changed g_sink counts from the
 * next message on. Dialog, log and script receivers read the same request, and the latter two take
 * DefaultAnswer when nothing else decides. The override in g_sink is borrowed, so its object must
 * outlive its time as the current sink.
 */
#include "library/CommonMessages.h"

#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/MessageUnit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextEdit>
#include <QThread>

#include <cstdio>
#include <memory>

namespace library
{

namespace
{

TMessageSink* g_sink = nullptr;

bool canShowWindows()
{
    // The cast gives null for a console program's plain QCoreApplication as well as for no
    // application at all.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QString TMessageRequest::PlainText() const
{
    return MarkupToPlainText(Text);
}

int TMessageRequest::DefaultAnswer() const
{
    // The low three bits hold the button set. Flags 292 (256 + 32 + 4) leave 4, MB_YESNO, and the
    // 256 bit then makes the answer IDNO.
    switch (Flags & 7) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return (Flags & MB_DEFBUTTON2) ? IDNO : IDYES;
    default:
        return IDOK;
    }
}

TMessageSink::~TMessageSink() = default;

int TDialogMessageSink::ShowMessage(const TMessageRequest& Request)
{
    TMessageForm* form = MessageForm;
    std::unique_ptr<TMessageForm> own;
    // An open box is waiting for its own answer, so a nested message gets a temporary form with
    // the same options instead of overwriting it.
    if (!form || form->isVisible()) {
        own = std::make_unique<TMessageForm>();
        if (form) own->CopyOptions(*form);
        form = own.get();
    }
    if (Request.FixedFont) {
        form->SetMessageFont(QStringLiteral("Courier New"), 0, false);
        form->SetMaxWidth(800);
    }
    // The guard is declared after own, so it is destroyed first and still finds the form alive. It
    // matters for the shared form, which later messages use again.
    auto restore = qScopeGuard([&] {
        if (Request.FixedFont) {
            form->SetMessageFont(QStringLiteral("MS Sans Serif"), 0, false);
            form->SetMaxWidth(0);
        }
    });
    return form->Execute(Request.Text, Request.Caption, Request.Flags, -1, -1);
}

TLoggingMessageSink::TLoggingMessageSink(TWriter Writer) : m_writer(std::move(Writer)) {}

int TLoggingMessageSink::ShowMessage(const TMessageRequest& Request)
{
    const int answer = Request.DefaultAnswer();
    const QString line =
        QStringLiteral("[%1] %2 (answer %3)").arg(Request.Caption, Request.PlainText()).arg(answer);
    if (m_writer) {
        m_writer(line);
    } else {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }
    return answer;
}

void TScriptedMessageSink::SetAnswer(const QString& Identifier, int Answer)
{
    // Presets are kept in order and are not used up: the first match wins, so a later entry with
    // the same identifier has no effect.
    m_answers.append({Identifier, Answer});
}

void TScriptedMessageSink::AddNextAnswer(int Answer)
{
    m_next.append(Answer);
}

int TScriptedMessageSink::ShowMessage(const TMessageRequest& Request)
{
    const QString plain = Request.PlainText();
    int answer = 0;
    bool found = false;
    for (const auto& [identifier, preset] : m_answers) {
        if (plain.contains(identifier) || Request.Caption == identifier) {
            answer = preset;
            found = true;
            break;
        }
    }
    // The queue is touched only when no preset matched, so PendingAnswers tells how many queued
    // answers were not needed.
    if (!found && !m_next.isEmpty()) {
        answer = m_next.takeFirst();
        found = true;
    }
    if (!found) answer = Request.DefaultAnswer();
    m_shown.append({Request, answer});
    return answer;
}

QStringList TScriptedMessageSink::ShownTexts() const
{
    QStringList texts;
    for (const TShownMessage& m : m_shown)
        texts.append(m.Request.PlainText());
    return texts;
}

void SetMessageSink(TMessageSink* Sink)
{
    g_sink = Sink;
}

TMessageSink* CurrentMessageSink()
{
    // An explicit sink wins even off the GUI thread.
    if (g_sink) return g_sink;
    if (!canShowWindows()) return &LoggingMessageSink();
    return &DialogMessageSink();
}

TDialogMessageSink& DialogMessageSink()
{
    static TDialogMessageSink sink;
    return sink;
}

TLoggingMessageSink& LoggingMessageSink()
{
    static TLoggingMessageSink sink;
    return sink;
}

// The old sink is saved before the new one replaces it. Nested scopes must end in reverse order,
// or an outer sink comes back too early or too late.
TMessageSinkScope::TMessageSinkScope(TMessageSink* Sink) : m_previous(g_sink)
{
    g_sink = Sink;
}

TMessageSinkScope::~TMessageSinkScope()
{
    g_sink = m_previous;
}

int ShowMessageRequest(const TMessageRequest& Request)
{
    TMessageSink* sink = CurrentMessageSink();
    // The dialog cannot work off the GUI thread whatever was set.
    if (sink == &DialogMessageSink() && !canShowWindows()) sink = &LoggingMessageSink();
    return sink->ShowMessage(Request);
}

void ShowInfoMessage(const QString& Text, const QString& Caption)
{
    ShowMessageRequest({Text, Caption, MB_ICONINFORMATION});
}

void ShowInfoMessageEx(const QString& Text, quint32 Flags, const QString& Caption)
{
    // Clearing the low byte drops button bits too, so the box keeps a single OK: 65540 (65536 + 4)
    // becomes 65600 (65536 + 64).
    ShowMessageRequest({Text, Caption, (Flags & ~0xFFu) | MB_ICONINFORMATION});
}

void ShowWarningMessage(const QString& Text, const QString& Caption)
{
    ShowMessageRequest({Text, Caption, MB_ICONWARNING});
}

void ShowErrorMessage(const QString& Text, const QString& Caption)
{
    ShowMessageRequest({Text, Caption, MB_ICONERROR});
}

int AskQuestion(const QString& Text, quint32 Flags, const QString& Caption)
{
    return ShowMessageRequest({Text, Caption, Flags | MB_ICONQUESTION | MB_YESNO});
}

bool ShowWarningAndFocus(const QString& Text, QWidget* Control, bool Result)
{
    ShowWarningMessage(Text, CaptionWarning);
    SafeSetFocus(Control);
    // A compound edit hands its focus to the line edit inside it.
    QWidget* target = Control;
    // The proxy chain leads to the widget that really holds the text. A null Control ends the loop
    // at once and every cast below fails, so nothing is selected.
    while (target && target->focusProxy())
        target = target->focusProxy();
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(target))
        spin->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto* text = qobject_cast<QTextEdit*>(target))
        text->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        plain->selectAll();
    return Result;
}

void ShowFixedFontMessage(const QString& Text, const QString& Caption)
{
    TMessageRequest request{Text, Caption, MB_ICONINFORMATION};
    request.FixedFont = true;
    ShowMessageRequest(request);
}

} // namespace library
