#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QWidget;

// The message routines of the unit Common and the message sink they all go
// through. The sink in effect is, in this order: the one set with
// SetMessageSink; the logging sink when there is no QApplication or the call
// is not on the GUI thread; else the dialog. So nothing ever waits for an
// answer where no window can be shown.
//
// Texts are markup for the box's formatted label: text taken from outside
// (error messages, paths, names) goes through PlainTextToMarkup first.
namespace library
{

struct TMessageRequest
{
    QString Text;
    QString Caption;
    quint32 Flags = 0;
    // ShowFixedFontMessage: fixed-pitch font, box up to 800 pixels wide.
    bool FixedFont = false;

    // The text without its markup.
    QString PlainText() const;
    // The answer of the button that has the focus when the box opens.
    int DefaultAnswer() const;
};

class TMessageSink
{
public:
    virtual ~TMessageSink();
    virtual int ShowMessage(const TMessageRequest& Request) = 0;
};

// Shows the program's TMessageForm (a box of its own when there is none yet
// or the program's box is already open).
class TDialogMessageSink : public TMessageSink
{
public:
    int ShowMessage(const TMessageRequest& Request) override;
};

// Writes each message as one block to stderr (or to Writer) and answers with
// the default button: unattended runs and runs without a display.
class TLoggingMessageSink : public TMessageSink
{
public:
    using TWriter = std::function<void(const QString& Line)>;
    explicit TLoggingMessageSink(TWriter Writer = {});
    int ShowMessage(const TMessageRequest& Request) override;

private:
    TWriter m_writer;
};

// Answers from a script and records what was shown: preset answers by message
// identifier (a piece of the message's plain text, or its caption), then a
// queue of next answers, else the default answer.
class TScriptedMessageSink : public TMessageSink
{
public:
    struct TShownMessage
    {
        TMessageRequest Request;
        int Answer;
    };

    void SetAnswer(const QString& Identifier, int Answer);
    void AddNextAnswer(int Answer);
    int ShowMessage(const TMessageRequest& Request) override;

    const QList<TShownMessage>& Shown() const { return m_shown; }
    // The plain texts shown, in order.
    QStringList ShownTexts() const;
    void ClearShown() { m_shown.clear(); }
    qsizetype PendingAnswers() const { return m_next.size(); }

private:
    QList<std::pair<QString, int>> m_answers;
    QList<int> m_next;
    QList<TShownMessage> m_shown;
};

// nullptr returns to the automatic choice. The sink is not owned.
void SetMessageSink(TMessageSink* Sink);
TMessageSink* CurrentMessageSink();
TDialogMessageSink& DialogMessageSink();
TLoggingMessageSink& LoggingMessageSink();

// Sets a sink for its lifetime and puts the previous one back.
class TMessageSinkScope
{
public:
    explicit TMessageSinkScope(TMessageSink* Sink);
    ~TMessageSinkScope();
    TMessageSinkScope(const TMessageSinkScope&) = delete;
    TMessageSinkScope& operator=(const TMessageSinkScope&) = delete;

private:
    TMessageSink* m_previous;
};

int ShowMessageRequest(const TMessageRequest& Request);

// The callers' captions.
inline const QString CaptionWarning = QStringLiteral("Figyelmeztetés");
inline const QString CaptionError = QStringLiteral("Hiba");
inline const QString CaptionInformation = QStringLiteral("Információ");
inline const QString CaptionQuestion = QStringLiteral("Kérdés");

// Information icon, OK.
void ShowInfoMessage(const QString& Text, const QString& Caption = CaptionInformation);
// The lowest byte of Flags becomes the information icon; higher bits (65536
// brings the box to the front) are kept.
void ShowInfoMessageEx(const QString& Text, quint32 Flags, const QString& Caption = CaptionInformation);
void ShowWarningMessage(const QString& Text, const QString& Caption = CaptionWarning);
void ShowErrorMessage(const QString& Text, const QString& Caption = CaptionError);
// Question icon, Yes and No; Flags 256 focuses No. 6 Yes, 7 No, 2 when Esc is
// allowed to close the box.
int AskQuestion(const QString& Text, quint32 Flags = 0, const QString& Caption = CaptionQuestion);
// Warns, then focuses Control (selecting an edit's whole text); returns Result.
bool ShowWarningAndFocus(const QString& Text, QWidget* Control, bool Result = false);
// The information box in a fixed-pitch font up to 800 pixels wide, for
// column-aligned lists; the box's font and width are restored afterwards.
void ShowFixedFontMessage(const QString& Text, const QString& Caption = CaptionInformation);

} // namespace library
