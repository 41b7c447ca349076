/*
 * Builds one reusable modal box and refits it for each message. Execute runs Prepare, the modal
 * loop and Finish in that order; Prepare measures the text, picks the icon, lays out the buttons
 * and sets the focus, and Finish takes back the margin change that Prepare may have made. Size
 * changes go through setClientSize, which clamps them and has placeControls refit the label and
 * the button row. Buttons, Esc, PageDown and the close box all end in done(), whose value exec()
 * returns.
 */
#include "library/MessageUnit.h"

#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <cmath>

namespace library
{

TMessageForm* MessageForm = nullptr;

namespace
{

// Design geometry of the box (client pixels).
constexpr int kDesignClientWidth = 177;
constexpr int kDesignClientHeight = 92;
constexpr int kImageLeft = 13;
constexpr int kImageTop = 14;
constexpr int kImageSize = 32;
constexpr int kLabelLeft = 62;
constexpr int kLabelTop = 2;
constexpr int kLabelWidth = 107;
constexpr int kLabelHeight = 56;
constexpr int kButtonWidth = 74;
constexpr int kButtonHeight = 23;
constexpr int kButtonTop = 60;
// The two gaps hold the distances to the lower edge, 92 - 2 - 56 = 34 under the label and 92 - 60
// = 32 from the button tops, so placeControls can keep them at any height.
constexpr int kLabelBottomGap = kDesignClientHeight - kLabelTop - kLabelHeight;
constexpr int kButtonBottomGap = kDesignClientHeight - kButtonTop;
constexpr int kDefaultMaxWidth = 600;

// Round() of the old run-time library: halves to the even neighbour.
int roundEven(double Value)
{
    // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(Value));
}

QLabel* makeImage(QWidget* Parent, const char* Name, QStyle::StandardPixmap Pixmap)
{
    auto* image = new QLabel(Parent);
    image->setObjectName(QLatin1String(Name));
    image->setGeometry(kImageLeft, kImageTop, kImageSize, kImageSize);
    image->setPixmap(QApplication::style()->standardIcon(Pixmap).pixmap(kImageSize, kImageSize));
    // An explicitly hidden child stays hidden when its parent is shown, so no icon appears until
    // Prepare shows one.
    image->hide();
    return image;
}

QPushButton* makeButton(QWidget* Parent, const char* Name, const QString& Caption, int Left)
{
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(QLatin1String(Name));
    button->setGeometry(Left, kButtonTop, kButtonWidth, kButtonHeight);
    // Enter then presses the focused button, so moving the focus to NOButton also moves what Enter
    // answers.
    button->setAutoDefault(true);
    return button;
}

} // namespace

// The label starts anchored to the right edge with a gap of 177 - 62 - 107 = 8 pixels, which later
// widths keep.
TMessageForm::TMessageForm(QWidget* Parent)
    : QDialog(Parent), m_messageFontName(QStringLiteral("MS Sans Serif")), m_minWidth(120), m_minHeight(119),
      m_maxWidth(kDefaultMaxWidth), m_maxHeight(600), m_okResult(IDOK),
      m_labelRightGap(kDesignClientWidth - kLabelLeft - kLabelWidth)
{
    setObjectName(QStringLiteral("MessageForm"));
    setWindowTitle(QStringLiteral("MessageForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    InformationImage = makeImage(this, "InformationImage", QStyle::SP_MessageBoxInformation);
    QuestionImage = makeImage(this, "QuestionImage", QStyle::SP_MessageBoxQuestion);
    StopImage = makeImage(this, "StopImage", QStyle::SP_MessageBoxCritical);
    WarningImage = makeImage(this, "WarningImage", QStyle::SP_MessageBoxWarning);

    MessageLabel = new TFormattedLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setGeometry(kLabelLeft, kLabelTop, kLabelWidth, kLabelHeight);
    MessageLabel->SetTransparent(true);
    MessageLabel->SetLayout(tlCenter);
    MessageLabel->OnClickLink = [this](TFormattedLabel* Sender, const QString& Text, const QString& Link) {
        MessageLabelClickLink(Sender, Text, Link);
    };

    OKButton = makeButton(this, "OKButton", QStringLiteral("OK"), 11);
    OKButton->setDefault(true);
    NOButton = makeButton(this, "NOButton", QStringLiteral("&Nem"), 52);
    CancelButton = makeButton(this, "CancelButton", QStringLiteral("Mégse"), 92);
    setTabOrder(OKButton, NOButton);
    setTabOrder(NOButton, CancelButton);

    // m_okResult is read at the click, not here, so the same button can answer IDOK or IDYES
    // depending on the last Prepare.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(m_okResult); });
    connect(NOButton, &QPushButton::clicked, this, [this] { done(IDNO); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

    // Key preview: the box sees Esc and PageDown before the focused control.
    for (QWidget* w : {static_cast<QWidget*>(MessageLabel), static_cast<QWidget*>(OKButton),
                       static_cast<QWidget*>(NOButton), static_cast<QWidget*>(CancelButton)})
        w->installEventFilter(this);

    // The minimum height of 119 wins over the design height of 92, so the box starts at 177 by 119
    // with the buttons at 119 - 32 = 87.
    setClientSize(kDesignClientWidth, kDesignClientHeight);
}

TMessageForm::~TMessageForm()
{
    // Clearing the global keeps it from dangling when the program's box is destroyed; a nested box
    // leaves it alone.
    if (MessageForm == this) MessageForm = nullptr;
}

TMessageForm* CreateMessageForm()
{
    CreateFormIfNil(MessageForm);
    return MessageForm;
}

void TMessageForm::CopyOptions(const TMessageForm& Other)
{
    m_pageDownConfirms = Other.m_pageDownConfirms;
    m_escClosesYesNo = Other.m_escClosesYesNo;
    m_okFirst = Other.m_okFirst;
}

int TMessageForm::ClientWidth() const
{
    return width();
}

int TMessageForm::ClientHeight() const
{
    return height();
}

void TMessageForm::setClientSize(int Width, int Height)
{
    // std::clamp needs its lower bound not above the upper one, so a minimum larger than the
    // maximum wins here.
    const int w = std::clamp(Width, m_minWidth, std::max(m_minWidth, m_maxWidth));
    const int h = std::clamp(Height, m_minHeight, std::max(m_minHeight, m_maxHeight));
    // The user does not resize the box; the constraints are ours.
    setFixedSize(w, h);
    // Qt delays the resize event of a hidden widget and sends none for an unchanged size, yet
    // Prepare reads the label's width straight after sizing. The controls are therefore placed
    // here as well as in resizeEvent.
    placeControls();
}

void TMessageForm::SetClientWidth(int Value)
{
    setClientSize(Value, height());
}

void TMessageForm::SetClientHeight(int Value)
{
    setClientSize(width(), Value);
}

void TMessageForm::setMinWidth(int Value)
{
    // Raising the minimum widens a narrower box at once; lowering it does not shrink the box.
    m_minWidth = Value;
    if (width() < Value) SetClientWidth(Value);
}

void TMessageForm::SetMaxWidth(int Value)
{
    m_maxWidth = Value == 0 ? kDefaultMaxWidth : Value;
    if (width() > m_maxWidth) SetClientWidth(m_maxWidth);
}

void TMessageForm::setLabelAnchoredRight(bool Value)
{
    // Changes the mode alone. The gap is measured again by the next placeControls that runs
    // unanchored, so a width change has to come between switching this off and on.
    m_labelAnchoredRight = Value;
}

void TMessageForm::placeControls()
{
    const int w = width();
    const int h = height();
    int labelWidth = MessageLabel->width();
    // Anchored, the label stretches and the gap stays: width 185 with gap 8 gives a label of 185 -
    // 62 - 8 = 115. Unanchored, the label keeps its width and the new gap is recorded for later
    // anchored layouts.
    if (m_labelAnchoredRight)
        labelWidth = std::max(0, w - kLabelLeft - m_labelRightGap);
    else
        m_labelRightGap = w - kLabelLeft - labelWidth;
    MessageLabel->setGeometry(kLabelLeft, kLabelTop, labelWidth,
                              std::max(0, h - kLabelTop - kLabelBottomGap));
    for (QPushButton* b : {OKButton, NOButton, CancelButton})
        b->move(b->x(), h - kButtonBottomGap);
}

void TMessageForm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    placeControls();
}

void TMessageForm::SetMessageText(const QString& Text)
{
    m_messageText = Text;
    MessageLabel->SetCaption(Text);
    // Width comes first, because the label's final width, after clamping, decides how high the
    // text is. The 62 is the label's left edge.
    SetClientWidth(MessageLabel->MeasureWidth(Text, 600) + kLabelLeft + 20);
    const int h = MessageLabel->MeasureHeight(Text, MessageLabel->width());
    // Room for the button row and the space around it: a text height of 80 gives 80 + 23 + 35 =
    // 138, while 30 gives 86, which the minimum raises to 119.
    SetClientHeight(h + OKButton->height() + (h > 40 ? 35 : 33));
}

void TMessageForm::SetMessageFont(const QString& FontName, int Size, bool SetStyle, TFontStyles Style)
{
    // Changes how the text measures but does not resize the box, so set the font before Prepare or
    // SetMessageText.
    QFont font = FontByName(MessageLabel->font(), FontName, Size);
    if (SetStyle) ApplyFontStyles(font, Style);
    if (!FontName.isEmpty()) m_messageFontName = FontName;
    MessageLabel->setFont(font);
}

void TMessageForm::Prepare(const QString& Text, const QString& Caption, quint32 Flags, int Width, int Height)
{
    m_flags = Flags;
    // Starting size for automatic values: 74 * 1.25 * 2 = 185 wide and 120 high. SetMessageText
    // then fits the box to the text.
    setClientSize(Width != -1 ? Width : roundEven(OKButton->width() * 1.25 * 2), Height == -1 ? 120 : Height);
    setWindowTitle(Caption);

    SetMessageText(Text);
    // SetMessageText has just replaced the height, so an explicit one is applied again.
    if (Height >= 0) SetClientHeight(Height);

    for (QLabel* image : {InformationImage, QuestionImage, StopImage, WarningImage})
        image->hide();
    // MB_ICONWARNING (48) is the question bit (32) and the error bit (16) together. It needs the
    // full mask comparison and must be tested before those two, or a warning would show the
    // question icon.
    if (Flags & MB_ICONINFORMATION)
        InformationImage->show();
    else if ((Flags & MB_ICONWARNING) == MB_ICONWARNING)
        WarningImage->show();
    else if (Flags & MB_ICONQUESTION)
        QuestionImage->show();
    else if (Flags & MB_ICONERROR)
        StopImage->show();

    // Moves the button row right by 62 - (13 + 32) + 4 = 21 pixels.
    const int shift = (Flags & MB_CENTEROKUNDERTEXT)
                          ? kLabelLeft - (InformationImage->x() + InformationImage->width()) + 4
                          : 0;
    // Remembered for Finish, which restores this margin after the widening below.
    m_rightMargin = width() - kLabelLeft - MessageLabel->width();
    if ((Flags & MB_EQUALMARGINS) && m_rightMargin < kLabelLeft) {
        // Unanchored, the label keeps its width while the box grows, so the added space becomes
        // right margin. With a label of 200 the box becomes 2 * 62 + 200 = 324, unless the maximum
        // cuts it.
        setLabelAnchoredRight(false);
        SetClientWidth(2 * kLabelLeft + MessageLabel->width());
        setLabelAnchoredRight(true);
    }

    const int okWidth = OKButton->width();
    auto placeTwo = [&](QPushButton* second) {
        // The minimum may widen the box, so it has to be set before the width is read for placing.
        setMinWidth(roundEven(okWidth * 1.25 * 2));
        const int w = width();
        // The pair sits 6 pixels apart around the middle: at width 185 and no shift the buttons go
        // to 92 - 74 - 3 = 15 and 92 + 3 = 95.
        const int leftPlace = w / 2 - okWidth - 3 + shift;
        const int rightPlace = w / 2 + 3 + shift;
        OKButton->move(m_okFirst ? leftPlace : rightPlace, OKButton->y());
        second->move(m_okFirst ? rightPlace : leftPlace, second->y());
        second->show();
        setTabOrder(OKButton, NOButton);
        setTabOrder(NOButton, CancelButton);
    };

    // The low three bits select the button set; icon and option flags lie above them.
    switch (Flags & 7) {
    case MB_OKCANCEL:
        OKButton->setText(QStringLiteral("OK"));
        m_okResult = IDOK;
        NOButton->hide();
        placeTwo(CancelButton);
        break;
    case MB_YESNO:
        OKButton->setText(QStringLiteral("&Igen"));
        m_okResult = IDYES;
        CancelButton->hide();
        placeTwo(NOButton);
        break;
    case MB_YESNOCANCEL: {
        // 74 * 1.17 * 3 = 259.74, rounded to 260.
        setMinWidth(roundEven(okWidth * 1.17 * 3));
        OKButton->setText(QStringLiteral("&Igen"));
        m_okResult = IDYES;
        CancelButton->show();
        NOButton->show();
        const int needed = OKButton->width() + NOButton->width() + CancelButton->width() + 38;
        if (Width == -1 && needed > width()) SetClientWidth(needed);
        const int w = width();
        const int noWidth = NOButton->width();
        // NOButton takes the middle and the others stand 6 pixels from its sides. At width 260
        // without shift it is at 130 - 37 = 93, with its neighbours at 87 - 74 = 13 and 130 + 6 +
        // 37 = 173.
        NOButton->move(w / 2 - noWidth / 2 + shift, NOButton->y());
        const int leftPlace = w / 2 - 6 - noWidth / 2 + shift;
        const int rightPlace = w / 2 + 6 + noWidth / 2 + shift;
        if (m_okFirst) {
            OKButton->move(leftPlace - OKButton->width(), OKButton->y());
            CancelButton->move(rightPlace, CancelButton->y());
            // Tab order follows the buttons from left to right in both arrangements.
            setTabOrder(OKButton, NOButton);
            setTabOrder(NOButton, CancelButton);
        } else {
            CancelButton->move(leftPlace - CancelButton->width(), CancelButton->y());
            OKButton->move(rightPlace, OKButton->y());
            setTabOrder(CancelButton, NOButton);
            setTabOrder(NOButton, OKButton);
        }
        // Comes after the placing, so the buttons keep their positions and the extra 6 pixels fall
        // on the right.
        if (Width == -1) SetClientWidth(width() + 6);
        break;
    }
    default:
        // OK alone; button sets the box does not know get this layout too, so
        // that no call inherits the buttons of the one before.
        setMinWidth(roundEven(okWidth * 1.62));
        OKButton->setText(QStringLiteral("OK"));
        m_okResult = IDOK;
        NOButton->hide();
        CancelButton->hide();
        if (Flags & MB_CENTEROKUNDERTEXT)
            OKButton->move(kLabelLeft + MessageLabel->width() / 2 - okWidth / 2, OKButton->y());
        else
            OKButton->move(width() / 2 - okWidth / 2, OKButton->y());
        break;
    }
    OKButton->show();

    // Centring needs the final size, so it follows every width and height change above.
    CenterFormOnWorkArea(this);
    // The box is not shown yet, so isVisible() would be false for every button; isHidden() tells
    // whether this layout uses NOButton. Without it the focus goes to OKButton.
    if ((Flags & MB_DEFBUTTON2) && !NOButton->isHidden())
        NOButton->setFocus(Qt::OtherFocusReason);
    else
        OKButton->setFocus(Qt::OtherFocusReason);
    MessageLabel->UpdateLayout();
}

void TMessageForm::Finish()
{
    // Undoes MB_EQUALMARGINS: unanchored, the box returns to the saved right margin and
    // placeControls records that gap again. Skipping this would carry the wide margin into the
    // next message.
    setLabelAnchoredRight(false);
    SetClientWidth(kLabelLeft + MessageLabel->width() + m_rightMargin);
    setLabelAnchoredRight(true);
}

int TMessageForm::Execute(const QString& Text, const QString& Caption, quint32 Flags, int Width, int Height)
{
    Prepare(Text, Caption, Flags, Width, Height);
    const int result = exec();
    Finish();
    return result;
}

void TMessageForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Raising pumps events; that waits until the modal loop runs.
    if (m_flags & MB_SETFOREGROUND)
        QMetaObject::invokeMethod(
            this, [this] { BringWindowToFront(this, true); }, Qt::QueuedConnection);
    if (m_flags & (MB_ICONINFORMATION | MB_ICONWARNING | MB_ICONQUESTION | MB_ICONERROR))
        QApplication::beep();
    // Posted after the raise and to the same object, so Shown arrives after it.
    QMetaObject::invokeMethod(this, &TMessageForm::Shown, Qt::QueuedConnection);
}

void TMessageForm::EscActionExecute()
{
    // A Yes/No box ignores Esc unless m_escClosesYesNo is set; with it, the answer is IDCANCEL
    // although the box shows no Cancel button.
    if ((m_flags & 7) == MB_YESNO && !m_escClosesYesNo) return;
    done(IDCANCEL);
}

// QDialog's own reject would end with 0, which is none of the box's answers.
void TMessageForm::reject()
{
    // The close box answers Cancel in every layout.
    done(IDCANCEL);
}

bool TMessageForm::handleKeyPress(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape &&
        !(Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        // Esc counts as handled even when the box stays open. Passed on, it would reach QDialog,
        // which calls reject() and would close a Yes/No box anyway.
        EscActionExecute();
        return true;
    }
    return false;
}

bool TMessageForm::handleKeyRelease(QKeyEvent* Event)
{
    // A held key also sends auto-repeat releases; skipping them lets just the real release
    // confirm. The click goes through OKButton, so the answer is the current m_okResult.
    if (Event->key() == Qt::Key_PageDown && m_pageDownConfirms && !Event->isAutoRepeat()) {
        OKButton->click();
        return true;
    }
    return false;
}

void TMessageForm::keyPressEvent(QKeyEvent* Event)
{
    if (!handleKeyPress(Event)) QDialog::keyPressEvent(Event);
}

void TMessageForm::keyReleaseEvent(QKeyEvent* Event)
{
    if (!handleKeyRelease(Event)) QDialog::keyReleaseEvent(Event);
}

bool TMessageForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Catches keys sent to the label or a button; keys sent to the box itself come through
    // keyPressEvent and keyReleaseEvent.
    if (Event->type() == QEvent::KeyPress && handleKeyPress(static_cast<QKeyEvent*>(Event))) return true;
    if (Event->type() == QEvent::KeyRelease && handleKeyRelease(static_cast<QKeyEvent*>(Event))) return true;
    return QDialog::eventFilter(Watched, Event);
}

void TMessageForm::MessageLabelClickLink(TFormattedLabel*, const QString&, const QString& Link)
{
    // The text before the first colon, in lower case, so "HTTPS:" counts as https. Links with
    // other schemes, such as file, do nothing.
    const QString scheme = Link.trimmed().section(QLatin1Char(':'), 0, 0).toLower();
    // https is the web link of today; the old box knew only http.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(QUrl(Link.trimmed()));
}

} // namespace library
