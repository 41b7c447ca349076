#pragma once

#include "library/GraphicUnit.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The one modal message and question box of the programs. Message routines
// reach it through the message sink (CommonMessages.h); nothing else shows it.
namespace library
{

class TFormattedLabel;

// The flag word of a message: the old message-box style values.
constexpr quint32 MB_OK = 0;
constexpr quint32 MB_OKCANCEL = 1;
constexpr quint32 MB_YESNOCANCEL = 3;
constexpr quint32 MB_YESNO = 4;
constexpr quint32 MB_ICONERROR = 16;
constexpr quint32 MB_ICONQUESTION = 32;
constexpr quint32 MB_ICONWARNING = 48;
constexpr quint32 MB_ICONINFORMATION = 64;
constexpr quint32 MB_DEFBUTTON2 = 256;
constexpr quint32 MB_SETFOREGROUND = 65536;
// OK alone centred under the text; other button rows shifted by the text's indent.
constexpr quint32 MB_CENTEROKUNDERTEXT = 16777216;
// The box widens until the text's right margin equals its left margin.
constexpr quint32 MB_EQUALMARGINS = 33554432;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageForm(QWidget* Parent = nullptr);
    ~TMessageForm() override;

    // Shows the box modally; 1 OK, 2 Cancel (Esc where allowed, the close
    // box), 6 Yes, 7 No. Width and Height -1 are automatic.
    int Execute(const QString& Text, const QString& Caption, quint32 Flags, int Width = -1, int Height = -1);
    // Execute's steps before and after the modal run, for callers that show
    // the box themselves.
    void Prepare(const QString& Text, const QString& Caption, quint32 Flags, int Width = -1, int Height = -1);
    void Finish();

    void SetMessageText(const QString& Text);
    QString MessageText() const { return m_messageText; }
    quint32 Flags() const { return m_flags; }

    // An empty name, a zero size and SetStyle false keep the current value.
    void SetMessageFont(const QString& FontName, int Size, bool SetStyle, TFontStyles Style = 0);
    QString MessageFontName() const { return m_messageFontName; }
    // The box's maximum width; 0 restores 600.
    void SetMaxWidth(int Value);
    int MaxWidth() const { return m_maxWidth; }
    int MinWidth() const { return m_minWidth; }

    bool PageDownConfirms() const { return m_pageDownConfirms; }
    void SetPageDownConfirms(bool Value) { m_pageDownConfirms = Value; }
    bool EscClosesYesNo() const { return m_escClosesYesNo; }
    void SetEscClosesYesNo(bool Value) { m_escClosesYesNo = Value; }
    bool OKFirst() const { return m_okFirst; }
    void SetOKFirst(bool Value) { m_okFirst = Value; }
    // The three options of another box (a nested box takes the program's).
    void CopyOptions(const TMessageForm& Other);

    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);

    void MessageLabelClickLink(TFormattedLabel* Sender, const QString& Text, const QString& Link);
    void EscActionExecute();

    void reject() override;

    QLabel* InformationImage;
    QLabel* QuestionImage;
    QLabel* StopImage;
    QLabel* WarningImage;
    TFormattedLabel* MessageLabel;
    QPushButton* OKButton;
    QPushButton* NOButton;
    QPushButton* CancelButton;

signals:
    // The box has been shown (queued: the modal loop runs when it arrives).
    void Shown();

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool handleKeyPress(QKeyEvent* Event);
    bool handleKeyRelease(QKeyEvent* Event);
    void setClientSize(int Width, int Height);
    void setMinWidth(int Value);
    void placeControls();
    void setLabelAnchoredRight(bool Value);

    QString m_messageText;
    quint32 m_flags = 0;
    bool m_pageDownConfirms = false;
    bool m_escClosesYesNo = false;
    bool m_okFirst = false;
    QString m_messageFontName;
    int m_minWidth;
    int m_minHeight;
    int m_maxWidth;
    int m_maxHeight;
    int m_okResult;
    bool m_labelAnchoredRight = true;
    int m_labelRightGap;
    int m_rightMargin = 0;
};

// The program's box, created at start by the program (nullptr before and in
// runs without windows).
extern TMessageForm* MessageForm;
// Creates MessageForm when it does not exist yet.
TMessageForm* CreateMessageForm();

} // namespace library
